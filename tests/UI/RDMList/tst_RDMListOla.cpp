// The RDM device list against independent responders: OLA's dummy
// responders behind OLA's Art-Net node in a peer namespace, reached through
// our Art-Net engine. Every row shows what ola_rdm_get prints; renaming,
// readdressing and a mode change made in the list are read back through
// ola_rdm_get; identify switches OLA's identify state; a raw GET of
// DEVICE_INFO shows OLA's bytes in the response dialog.
#include "../ModularList/ScriptRecorder.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ByteList.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "MessageBoxCloser.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"
#include "ProgramHost.h"
#include "RDM/RDMProcessor.h"
#include "RdmPids.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "UI/CustomRDM/CustomPID.h"
#include "UI/CustomRDM/CustomRDMResponse.h"
#include "UI/HexEdit/HexEdit.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMList.h"
#include "Utils/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using Ostrel::Test::be16;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;
using Ostrel::UI::RDMList;
using Ostrel::UI::UIModularList;

// Qt Test runs the private slots in declaration order against one shared bed, so the tests form a
// chain. initTestCase builds the network, OLA, the engine and the two lists once, and
// cleanupTestCase takes them down. The rename test turns "Dummy Moving Light" into "Stage Left
// Spot", and the selection and identify tests find the responder by that new label. The stop and
// restart test needs the row those tests left selected. Expected values mostly come from asking
// OLA again at the moment of comparison, while actual ones are read from the tree cells and from
// RDMList's static row table.
class tst_RDMListOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    // The members stand in the order they are set up. Members are destroyed in reverse, so even
    // without cleanupTestCase each object would go before the ones it was built on.
    std::unique_ptr<OlaPeer> m_ola;
    std::unique_ptr<StubCorvane> m_corvane;
    std::unique_ptr<TestArtNet> m_engine;
    // The two lists side by side, as the program's RDM tab shows them.
    std::unique_ptr<QWidget> m_window;
    // Both lists are also Qt children of m_window, so they must be reset before it.
    std::unique_ptr<UIModularList> m_devices;
    std::unique_ptr<UIModularList> m_panel;
    std::unique_ptr<RDMList> m_list;

    // The lock covers only the fetch. Callers go through the returned list after it has been
    // released, so they can wait on the event loop without holding it.
    QList<ArtRdmDevice*> responders()
    {
        ArtNet::ResponderLocker lock;
        return m_engine->GetRDMDevices();
    }
    // Searches the list's static row table by device pointer. The result is null while the list
    // has made no row for the device, which callers that run during discovery must check.
    QTreeWidgetItem* rowOf(ArtRdmDevice* device)
    {
        for (const UI::RDMListRow& row : RDMList::rdmDeviceRows) {
            if (row.device == device)
                return row.item;
        }
        return nullptr;
    }
    // Nothing is kept between calls: each one asks OLA again, which is what lets the QTRY macros
    // below see a value change.
    QByteArray olaRaw(ArtRdmDevice* device, const QStringList& what)
    {
        return m_ola->rdmGet(device->UID, what);
    }
    // Trimmed because the tool's output is compared directly with a cell text, where a trailing
    // line break would count as a difference.
    QString olaText(ArtRdmDevice* device, const char* pid) { return QString::fromUtf8(olaRaw(device, { pid })).trimmed(); }
    QMap<QString, QString> olaGet(ArtRdmDevice* device, const QStringList& what)
    {
        return OlaPeer::keyValues(olaRaw(device, what));
    }
    // A row is complete once its label, manufacturer, model and address are
    // in and, where the responder describes personalities, its Mode.
    bool rowComplete(ArtRdmDevice* device)
    {
        QTreeWidgetItem* row = rowOf(device);
        // Columns 4, 5, 6 and 8 hold label, manufacturer, model and start address; column 7 holds
        // the mode and column 3 the UID.
        if (!row || row->text(4).isEmpty() || row->text(5).isEmpty() || row->text(6).isEmpty() || row->text(8).isEmpty())
            return false;
        const RDM::RDMProcessor::RDMDeviceModel* model = RDMList::RDM->GetDeviceModel(device);
        if (model && model->supportedPIDs.contains(DMX_PERSONALITY_DESCRIPTION) && model->personalityCount > 0)
            return !row->text(7).isEmpty();
        // With no model yet, no support for the description PID or a personality count of 0, the
        // empty Mode cell does not hold the row back.
        return true;
    }
    // Matches the text shown in the list, not OLA's answer, and returns the first hit if two rows
    // share a label. A responder without a row is passed over.
    ArtRdmDevice* byLabel(const QString& label)
    {
        for (ArtRdmDevice* r : responders()) {
            if (QTreeWidgetItem* row = rowOf(r); row && row->text(4) == label)
                return r;
        }
        return nullptr;
    }
    // With OSTREL_SHOT_DIR set, a picture of the widget for the closing
    // notes; nothing otherwise.
    static void shot(QWidget* widget, const char* name)
    {
        const QString folder = qEnvironmentVariable("OSTREL_SHOT_DIR");
        if (folder.isEmpty())
            return;
        widget->show();
        // The wait runs the event loop, so layout and painting can settle before the grab.
        QTest::qWait(200);
        widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // Plays the part of a finished cell edit: the text goes into the cell and the list's EditEvent
    // is emitted directly, without opening an editor. The index is for columns where a choice is
    // made from several entries; -1 means there is none.
    void edit(QTreeWidgetItem* row, int column, const QString& text, int index = -1)
    {
        row->setText(column, text);
        emit m_devices->EditEvent(text, index, 0, column, row);
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // Registers the pointer type so that it can travel in queued signals and be recorded by a
        // signal spy.
        qRegisterMetaType<ArtRdmDevice*>();
        // An empty text means the tools can be used; otherwise it is the reason given for the
        // skip. This comes before anything is built, so a skip leaves only empty pointers for
        // cleanupTestCase.
        const QString unavailable = OlaPeer::unavailable({ "ola_rdm_get", "ola_rdm_set" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        Test::ScriptRecorder::install(); // the "regex" script names the panel's table values
        if (qEnvironmentVariableIsSet("OSTREL_SHOT_DIR")) {
            // Pictures in a dark look like the program's: its cell texts are
            // light.
            QApplication::setStyle(QStringLiteral("Fusion"));
            QPalette dark;
            dark.setColor(QPalette::Window, QColor(45, 45, 45));
            dark.setColor(QPalette::Base, QColor(30, 30, 30));
            dark.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
            dark.setColor(QPalette::Text, QColor(220, 220, 220));
            dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
            dark.setColor(QPalette::Button, QColor(60, 60, 60));
            dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
            QApplication::setPalette(dark);
        }

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        Network::InterfaceController::Init();

        m_ola = std::make_unique<OlaPeer>(*m_bed);
        // The peer is configured before start(); serving the dummy responders on Art-Net is asked
        // for once it runs.
        m_ola->enableArtNet("OLA RDM", "OLA RDM peer");
        m_ola->enableDummyResponders(1, 0);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        QVERIFY2(m_ola->serveDummyRespondersOnArtNet(), m_ola->deviceListing().constData());

        // A node of the node family with RDM on Port-Address 1: the engine
        // asks that port for its table of devices.
        m_corvane = std::make_unique<StubCorvane>();
        m_corvane->addRdmNodeOnPortAddress1(QHostAddress(QStringLiteral("10.99.0.5")));
        // The engine gets a bare pointer to the stub, so the stub has to outlive it.
        m_engine = std::make_unique<TestArtNet>(m_corvane.get(), true);
        m_window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(m_window.get());
        m_devices = std::make_unique<UIModularList>(m_window.get());
        Ostrel::Test::useProgramHost(m_devices.get());
        m_panel = std::make_unique<UIModularList>(m_window.get());
        Ostrel::Test::useProgramHost(m_panel.get());
        layout->addWidget(m_devices.get(), 3);
        layout->addWidget(m_panel.get(), 1);
        m_window->resize(1700, 420);
        // The list is handed bare pointers to both widgets and to the engine and owns none of them
        // here.
        m_list = std::make_unique<RDMList>(m_devices.get(), m_panel.get(), nullptr, m_engine.get());
        // Polling comes last, so the list already exists when the first responders are found.
        m_engine->ArtPollSend();
    }

    void cleanupTestCase()
    {
        // Dialogs left open by a test go first, while the engine and its devices still exist.
        // topLevelWidgets() returns a list of its own, so deleting inside the loop does not
        // disturb the iteration.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(widget))
                delete widget;
        }
        // The list goes before the widgets and the engine it points to. The two widgets go before
        // their parent window: if the window went first it would delete them as its children, and
        // the unique_ptrs would then delete them a second time.
        m_list.reset();
        m_devices.reset();
        m_panel.reset();
        m_window.reset();
        m_engine.reset();
        m_corvane.reset();
        m_ola.reset();
        m_bed.reset();
    }

    void rowsEqualOla()
    {
        // Three stages: the engine knows six responders, the list has six rows, then each row
        // fills up. A timeout thus tells at which stage things stopped, and the last one names the
        // responder's UID.
        QTRY_COMPARE_WITH_TIMEOUT(responders().size(), 6, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(RDMList::rdmDeviceRows.size(), 6, 5000);
        for (ArtRdmDevice* r : responders())
            QTRY_VERIFY2_WITH_TIMEOUT(rowComplete(r), qPrintable(OlaPeer::uidText(r->UID)), 30000);

        for (ArtRdmDevice* r : responders()) {
            const QString who = OlaPeer::uidText(r->UID);
            QTreeWidgetItem* row = rowOf(r);
            // toHex() gives lower-case digits without a separator, so the cell is brought to that
            // form: "12AB:00000001" becomes "12ab00000001".
            QCOMPARE(row->text(3).remove(QLatin1Char(':')).toLower(), QString::fromLatin1(r->UID.toHex()));
            QCOMPARE(row->text(4), olaText(r, "device_label"));
            QCOMPARE(row->text(5), olaText(r, "manufacturer_label"));
            QCOMPARE(row->text(6), olaText(r, "device_model_description"));
            const auto info = olaGet(r, { "device_info" });
            const QString start = info.value("DMX Start Address");
            QVERIFY2(!start.isEmpty(), qPrintable(who));
            // 65535 is what RDM reports for a responder without a DMX start address, and the list
            // shows it as a dash. Other numbers appear as they are, so "1" stays "1".
            QCOMPARE(row->text(8), start == QLatin1String("65535") ? QStringLiteral("-") : start);
            const RDM::RDMProcessor::RDMDeviceModel* model = RDMList::RDM->GetDeviceModel(r);
            // The same condition as in rowComplete, so Mode is compared only where the wait above
            // also covered it.
            if (model && model->supportedPIDs.contains(DMX_PERSONALITY_DESCRIPTION) && model->personalityCount > 0) {
                const QString current = info.value("Current Personality");
                // The current personality's number becomes the argument of the second GET: if
                // DEVICE_INFO says "2", OLA is asked to describe personality 2, and its Name must
                // be the text in the cell.
                const auto described = olaGet(r, { "dmx_personality_description", current });
                QCOMPARE(row->text(7), described.value("Name"));
            }
        }
    }

    void renameReaddressAndModeReadBack()
    {
        ArtRdmDevice* light = byLabel(QStringLiteral("Dummy Moving Light"));
        QVERIFY(light);
        QTreeWidgetItem* row = rowOf(light);
        emit m_devices->listItemPressed(row, 3);
        QCOMPARE(RDMList::GetRDMDeviceFromWidget(row), light);

        edit(row, 4, QStringLiteral("Stage Left Spot"));
        // Each try runs a new GET, so this passes only once the label has reached the responder,
        // whatever the list itself shows.
        QTRY_COMPARE_WITH_TIMEOUT(olaText(light, "device_label"), QStringLiteral("Stage Left Spot"), 10000);

        const QString before = olaGet(light, { "device_info" }).value("DMX Start Address");
        // The new address must differ from the old one, or the read-back would pass without any
        // SET: 77 becomes 78, and anything else becomes 77.
        const QString wanted = before == QLatin1String("77") ? QStringLiteral("78") : QStringLiteral("77");
        edit(row, 8, wanted);
        QTRY_COMPARE_WITH_TIMEOUT(olaGet(light, { "dmx_start_address" }).value("DMX Address"), wanted, 10000);
        // The list shows it again after its DEVICE_INFO.
        QTRY_COMPARE_WITH_TIMEOUT(row->text(8), wanted, 10000);

        const RDM::RDMProcessor::RDMDeviceModel* model = RDMList::RDM->GetDeviceModel(light);
        // With fewer than two personalities there would be no other mode to switch to.
        QVERIFY(model && model->personalityCount >= 2);
        const int current = olaGet(light, { "device_info" }).value("Current Personality").toInt();
        // The index counts from 0 and personalities from 1. If 1 is current, index 1 selects
        // personality 2; if 3 is current, index 0 selects personality 1. The checks below
        // therefore use index + 1.
        const int index = current == 1 ? 1 : 0; // another personality
        // The index alone carries the choice. The empty text also clears the Mode cell, so the
        // list has to write the new name itself before the last comparison can match it.
        edit(row, 7, QString(), index);
        QTRY_COMPARE_WITH_TIMEOUT(olaGet(light, { "device_info" }).value("Current Personality"), QString::number(index + 1), 10000);
        const QString name = olaGet(light, { "dmx_personality_description", QString::number(index + 1) }).value("Name");
        QTRY_COMPARE_WITH_TIMEOUT(row->text(7), name, 15000);
        shot(m_window.get(), "rdm-list-and-panel");
    }

    // The user selects a responder and opens its address editor while the
    // list goes on polling every responder: two poll rounds later the row
    // is still selected, the panel still shows it, and the editor is the
    // same one with what the user typed, not yet sent.
    void selectionAndEditorSurviveTwoPollRounds()
    {
        ArtRdmDevice* light = byLabel(QStringLiteral("Stage Left Spot"));
        QVERIFY(light);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTreeWidgetItem* row = rowOf(light);
        QTreeWidget* tree = m_devices->getContent();
        tree->editItem(row, 8);
        emit m_devices->listItemPressed(row, 8);
        QTRY_VERIFY(tree->itemWidget(row, 8));
        auto* editor = qobject_cast<QSpinBox*>(tree->itemWidget(row, 8));
        QVERIFY(editor);
        const int selected = m_list->selectedRowIndex();
        QVERIFY(selected >= 0);
        // Picks a number the editor does not show yet, so an editor filled again from the device's
        // address would be noticed.
        const int typed = editor->value() == 300 ? 301 : 300;
        editor->setValue(typed);
        // The spies start after the value is typed, so they count only what happens during the
        // wait.
        QSignalSpy edits(m_devices.get(), &UIModularList::EditEvent);
        QSignalSpy polls(m_engine.get(), &ArtNet::I_ArtNet::RDM_REQUEST_REPLY);

        // Two rounds of 8000 ms and 1000 ms to spare, 17 seconds in all, with the event loop
        // running.
        QTest::qWait(2 * 8000 + 1000);
        // Without a reply in this time the comparisons below would prove nothing about polling.
        QVERIFY(polls.count() > 0); // the responders answered polls meanwhile
        QCOMPARE(m_list->selectedRowIndex(), selected);
        // Compares the widget pointer, since a new editor holding the same number would still have
        // cost the user focus and cursor.
        QCOMPARE(tree->itemWidget(row, 8), editor);
        QCOMPARE(editor->value(), typed);
        QCOMPARE(edits.count(), 0);
        QVERIFY(m_panel->getContent()->topLevelItemCount() > 0); // the panel still shows it
        // In Qt's item views Escape closes an editor without committing it, so the typed address
        // is not meant to reach the responder.
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    void identifySwitchesOla()
    {
        ArtRdmDevice* light = byLabel(QStringLiteral("Stage Left Spot"));
        QVERIFY(light);
        auto* button = qobject_cast<QPushButton*>(m_devices->getContent()->itemWidget(rowOf(light), 1));
        QVERIFY(button);
        // "Identify State: true" or "... false", as ola_rdm_get prints it.
        const auto identifyState = [&] {
            return olaGet(light, { "identify_device" }).value(QStringLiteral("Identify State"));
        };
        // The clicks toggle, so the sequence only makes sense from "false". The second click puts
        // the responder back in that state.
        QCOMPARE(identifyState(), QStringLiteral("false"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(identifyState(), QStringLiteral("true"), 10000);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(identifyState(), QStringLiteral("false"), 10000);
    }

    void rawDeviceInfoEqualsOla()
    {
        Test::MessageBoxCloser closer;
        // Relies on the responders found by the first test; first() needs a list that is not
        // empty.
        ArtRdmDevice* dimmer = responders().first();
        const auto info = olaGet(dimmer, { "device_info" });
        // OLA's DEVICE_INFO, field by field, as it goes on the wire.
        QByteArray expected;
        // The order of appending is the wire order, high byte first: protocol 2 bytes, model 2,
        // category 2, software version 4, footprint 2, current personality 1, personality count 1,
        // start address 2, sub-devices 2, sensors 1, which makes 19.
        expected += char(info.value("Protocol Major").toInt());
        expected += char(info.value("Protocol Minor").toInt());
        expected += be16(info.value("Device Model").toUInt());
        QByteArray stored;
        {
            // Held only while the stored answer is read, and released before the dialog starts
            // waiting for a reply.
            ArtNet::ResponderLocker lock;
            stored = dimmer->properties->getField(QStringLiteral("Device Info"))->getValue();
        }
        QCOMPARE(stored.size(), 19);
        // OLA prints the category by name; take those two bytes from the
        // stored answer and check every printed number against the rest.
        expected += stored.mid(4, 2);
        uchar sw[4];
        // Writes the most significant byte first whatever the host's byte order: version 3 gives
        // 00 00 00 03.
        qToBigEndian(quint32(info.value("Software Version").toUInt()), sw);
        expected += QByteArray(reinterpret_cast<const char*>(sw), 4);
        expected += be16(info.value("DMX Footprint").toUInt());
        expected += char(info.value("Current Personality").toInt());
        expected += char(info.value("Personality Count").toInt());
        expected += be16(info.value("DMX Start Address").toUInt());
        expected += be16(info.value("Sub Device Count").toUInt());
        expected += char(info.value("Sensor Count").toInt());
        QCOMPARE(expected.size(), 19);

        auto* dialog = new UI::CustomPID(dimmer, nullptr);
        dialog->show();
        dialog->findChild<QLineEdit*>(QStringLiteral("PIDEdit"))->setText(QStringLiteral("0x0060"));
        // The processor's own poll may hold a DEVICE_INFO GET for a moment;
        // the same request is then refused, and pressing again later works.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // QTRY evaluates this lambda repeatedly, so it presses the button only while
                // nothing is pending. Once a request has been accepted, further evaluations send
                // no second one.
                if (dialog->pendingRequests().isEmpty())
                    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("getButton")), Qt::LeftButton);
                return !dialog->pendingRequests().isEmpty();
            }(),
            10000);
        UI::CustomRDMResponse* response = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The response window is opened by the program, not by this test, so it is looked
                // for by type among the top-level widgets. The pointer is declared outside the
                // lambda to remain usable afterwards.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* r = qobject_cast<UI::CustomRDMResponse*>(w))
                        response = r;
                }
                return response != nullptr;
            }(),
            10000);
        QCOMPARE(response->findChild<QLabel*>(QStringLiteral("pidLabel"))->text(), QStringLiteral("0x60"));
        QCOMPARE(response->findChild<QLabel*>(QStringLiteral("ackLabel"))->text(), QStringLiteral("ACK"));
        QCOMPARE(response->findChild<UI::HexEdit*>(QStringLiteral("hexData"))->data(), expected);
        // No message box may have appeared since the closer was created at the start of the test.
        QCOMPARE(closer.count(), 0);
        // These settings only prepare the pictures; no check follows them.
        dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(3);
        dialog->findChild<QSpinBox*>(QStringLiteral("byteAmount"))->setValue(40);
        shot(dialog, "raw-request-dialog");
        shot(response, "raw-response-dialog");
    }

    // OLA's node stops: every row turns red and can be cleared away; it
    // starts again: the rows come back green, and the panel, which showed
    // one of them, is live again: filled by its answers, Refresh All asks
    // again.
    void nodeStopsAndComesBack()
    {
        // A panel row filled only by an answer to the panel's own GET.
        const auto panelValue = [&](const QString& label) {
            for (const UI::RDMConfigRow& group : RDMList::rdmConfigRows) {
                for (QTreeWidgetItem* row : group.rows) {
                    if (row->text(0) == label)
                        return row->text(1);
                }
            }
            // A missing row gets a text of its own, so an empty string always means a row that
            // exists but has no value yet.
            return QStringLiteral("<no row>");
        };
        // Needs the selection made by the earlier tests; the index is also the position in
        // rdmDeviceRows.
        const int selected = m_list->selectedRowIndex();
        QVERIFY(selected >= 0);
        ArtRdmDevice* shown = RDMList::rdmDeviceRows.at(selected).device;
        QTRY_VERIFY_WITH_TIMEOUT(!panelValue(QStringLiteral("Software")).isEmpty(), 10000);

        const auto showsIcon = [](QTreeWidgetItem* row, const char* name) {
            const QIcon expected(QStringLiteral(":/img/theme/") + QLatin1String(name) + QStringLiteral(".png"));
            const QImage want = expected.pixmap(16).toImage();
            // Icons are compared by their pixels at size 16. The null check matters because two
            // null images are equal, so a picture that failed to load would otherwise match a row
            // without an icon.
            return !want.isNull() && row->icon(3).pixmap(16).toImage() == want;
        };
        // The device pointers are kept across the outage, so the checks after the restart also
        // require the same device objects to be in use again.
        const QList<ArtRdmDevice*> all = responders();
        for (ArtRdmDevice* r : all)
            QVERIFY(showsIcon(rowOf(r), "IND_GREEN_RIGHT"));

        m_ola->stop();
        for (ArtRdmDevice* r : all)
            QTRY_VERIFY_WITH_TIMEOUT(showsIcon(rowOf(r), "IND_RED_RIGHT"), 30000);
        QCOMPARE(m_list->selectedRowIndex(), -1);
        // Clearing hides the rows but leaves them in the table, which is why rowOf() still finds
        // them here and after the restart.
        m_list->ClearOfflineDevices();
        for (ArtRdmDevice* r : all)
            QVERIFY(rowOf(r)->isHidden());

        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        m_ola->serveDummyRespondersOnArtNet();
        for (ArtRdmDevice* r : all) {
            QTRY_VERIFY_WITH_TIMEOUT(showsIcon(rowOf(r), "IND_GREEN_RIGHT"), 30000);
            QVERIFY(!rowOf(r)->isHidden());
        }
        // Returning responders must take up their old rows; an extra row per device would make
        // this 12 instead of 6.
        QCOMPARE(RDMList::rdmDeviceRows.size(), all.size());

        QCOMPARE(m_list->selectedRowIndex(), selected);
        QCOMPARE(m_list->configHeader()->text(0), Utils::Format::UIDToString(shown->UID));
        QElapsedTimer waited;
        // Timed from here, after every row has turned green, so the figure does not include the
        // wait for the node itself.
        waited.start();
        QTRY_COMPARE_WITH_TIMEOUT(panelValue(QStringLiteral("Software")), olaText(shown, "software_version_label"), 15000);
        qInfo("panel filled %lld ms after the responder came back", waited.elapsed());
        emit m_panel->ButtonPressed(QStringLiteral("refresh_all"));
        // Checked before the event loop runs again: the refresh has to blank the value within the
        // signal call. The match that follows can then only come from a new answer.
        QCOMPARE(panelValue(QStringLiteral("Software")), QString());
        waited.restart();
        QTRY_COMPARE_WITH_TIMEOUT(panelValue(QStringLiteral("Software")), olaText(shown, "software_version_label"), 15000);
        qInfo("Refresh All answered in %lld ms", waited.elapsed());
    }
};

// Supplies main() with an application object and runs the slots. The moc include below is needed
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_RDMListOla)
#include "tst_RDMListOla.moc"
