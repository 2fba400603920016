// The RDM device list and its configuration panel, driven by the request
// processor over a stand-in engine: the rows and their texts, the
// personality combo, identify, online and offline, the panel's values and
// formatters, and the SETs that edits send.
#include "../ModularList/ScriptRecorder.h"
#include "ByteList.h"
#include "Config/DynamicConfig.h"
#include "FakeArtNet.h"
#include "ProgramHost.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "RdmPids.h"
#include "UI/ModularList/ModularCellDelegate.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMConfigFormat.h"
#include "UI/RDMList/RDMList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <QHeaderView>

#include <functional>
#include <optional>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using Ostrel::Test::be16;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::FakeArtNet;
using Ostrel::UI::RDMList;
using Ostrel::UI::UIModularList;

namespace {

// A responder as the stand-in answers for it.
struct Responder {
    int start = 1;
    int footprint = 16;
    // Counted from 1, as RDM numbers personalities: 1 is personalities.at(0), and 0 stands for
    // none.
    int personality = 1;
    QStringList personalities { QStringLiteral("8 bit"), QStringLiteral("16 bit") };
    QString label = QStringLiteral("Dimmer 1");
    // Decides what the panel asks for: a PID missing here ends as Not Supported in its row without
    // a request.
    QVector<quint16> supported { DEVICE_LABEL, DMX_PERSONALITY, DMX_START_ADDRESS };
    // Shown in the panel byte by byte in decimal: 0x12 and 0x34 give 18.52.
    int modelId = 0x1234;
    int category = 0x0101; // FIXTURE_FIXED
    QMap<quint16, QByteArray> extra; // answers to the panel's GETs

    // Lays the fields out in the order of a DEVICE_INFO answer, 19 bytes in all, with the two-byte
    // numbers high byte first. Order and widths must stay, because the reader finds each field by
    // its place.
    QByteArray deviceInfo() const
    {
        QByteArray d;
        d += be16(0x0100);                      // RDM Protocol Version
        d += be16(modelId);                     // Device Model ID
        d += be16(category);                    // Product Category
        d += QByteArray::fromHex("01020304");   // Software Version ID
        d += be16(footprint);                   // DMX Footprint
        d += char(personality);                 // DMX Personality
        d += char(personalities.size());        // Number of Personalities
        // 65535 stands for a responder without a DMX address, which the list shows as a dash.
        d += be16(start);                       // DMX Start Address
        d += be16(0);                           // Sub-Device Count
        d += char(0);                           // Sensor Count
        return d;
    }
    // The answer to a GET, or nothing (no answer).
    std::optional<QByteArray> answer(quint16 pid, const QByteArray& request) const
    {
        // No value and an empty value differ: nullopt leaves the request unanswered, while an
        // empty QByteArray is an answer without data, as one row of optionOutsideTheList uses.
        switch (pid) {
        case DEVICE_INFO: return deviceInfo();
        case SUPPORTED_PARAMETERS: {
            QByteArray d;
            for (quint16 p : supported)
                d += be16(p);
            return d;
        }
        case MANUFACTURER_LABEL: return QByteArray("Open Lighting");
        case DEVICE_MODEL_DESCRIPTION: return QByteArray("Dummy Model");
        case DEVICE_LABEL: return label.toUtf8();
        case DMX_PERSONALITY_DESCRIPTION: {
            const int number = request.isEmpty() ? 0 : quint8(request.at(0));
            // Numbers run from 1 to the size of the list, so an empty request, read as 0, and a 3
            // to a responder with two modes get no answer.
            if (number < 1 || number > personalities.size())
                return std::nullopt;
            // Number, footprint and name in that order. Each mode reports the same footprint, the
            // responder's one.
            return QByteArray(1, char(number)) + be16(footprint) + personalities.at(number - 1).toUtf8();
        }
        default:
            // Checked with contains() because value() gives an empty array for an absent PID,
            // which would count as an answer.
            if (extra.contains(pid))
                return extra.value(pid);
            return std::nullopt;
        }
    }
};

// The two lists side by side in one window on screen, as the RDM tab
// shows them; they go back to the fixture afterwards.
struct OnScreen {
    QWidget window;
    // Borrowed from the fixture, whose unique_ptr keeps owning both lists.
    UIModularList* devices;
    UIModularList* panel;
    OnScreen(UIModularList* d, UIModularList* p)
        : devices(d)
        , panel(p)
    {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(devices, 3);
        layout->addWidget(panel, 1);
        window.resize(1500, 500);
        window.show();
        window.activateWindow();
    }
    // Runs before the window member is destroyed. A widget deletes its children, so lists still
    // parented to it would be deleted here and again by the fixture.
    ~OnScreen()
    {
        devices->setParent(nullptr);
        panel->setParent(nullptr);
    }
};

} // namespace

class tst_RDMList : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeArtNet> fake;
    std::unique_ptr<UIModularList> devices;
    std::unique_ptr<UIModularList> panel;
    // Uses the other three, so it is made last and torn down first.
    std::unique_ptr<RDMList> list;
    // Holds copies: a test that changes a responder later does it through peers[device], as
    // personalityCombo does, and not through the object it passed to add().
    QMap<ArtRdmDevice*, Responder> peers;
    // Index of the first request serve() has not looked at yet; what lies below it is not answered
    // again.
    int served = 0;

    // Answers every GET handed to the stand-in so far, and those the answers
    // cause, as each responder would.
    void serve()
    {
        // The size is read anew on each turn, because an answer can make the processor send
        // further GETs.
        while (served < fake->requests.size()) {
            // A copy, not a reference: answering can append to fake->requests and move its
            // elements. The index moves on first, so a request that is skipped is not met again.
            const FakeArtNet::Request request = fake->requests.at(served++);
            // SETs are passed over without an answer; tests that need a refusal answer them by
            // hand.
            if (!request.isGet || !peers.contains(request.device))
                continue;
            if (const auto data = peers.value(request.device).answer(request.pid, request.data))
                fake->answer(request, *data);
        }
    }
    // With answer set to false the requests stay in the queue and the row stays without data until
    // a later serve().
    ArtRdmDevice* add(const QByteArray& uid, const Responder& responder, bool answer = true)
    {
        ArtRdmDevice* device = fake->makeResponder(uid);
        // Registered before serve() runs, which skips devices it does not find in peers.
        peers.insert(device, responder);
        emit fake->ArtRDMDeviceAdded(device, nullptr);
        if (answer)
            serve();
        return device;
    }
    QTreeWidgetItem* rowOf(ArtRdmDevice* device) const
    {
        // Gives null when no row holds the device. With two records of one UID it still finds the
        // right row, as it compares the pointer.
        for (const UI::RDMListRow& row : RDMList::rdmDeviceRows) {
            if (row.device == device)
                return row.item;
        }
        return nullptr;
    }
    // The value cell of a panel row, by its label.
    QTreeWidgetItem* panelRow(const QString& label) const
    {
        // Labels are compared in column 0; column 1 holds the value. The first match over the
        // groups wins, so the labels must be unique, and an unknown one gives null.
        for (const UI::RDMConfigRow& group : RDMList::rdmConfigRows) {
            for (QTreeWidgetItem* row : group.rows) {
                if (row->text(0) == label)
                    return row;
            }
        }
        return nullptr;
    }
    // The cell's state travels as a map under Qt::UserRole: btn_state, the kind of editor, the
    // combo items and the upper limit. A key that is not set reads as an empty value.
    static QVariantMap cell(QTreeWidgetItem* item, int column) { return item->data(column, Qt::UserRole).toMap(); }
    static QString state(QTreeWidgetItem* item, int column)
    {
        return cell(item, column).value(QStringLiteral("btn_state")).toString();
    }
    // The SETs handed over since `from`, as "pid:data".
    QStringList setsSince(int from) const
    {
        // Callers note fake->requests.size() before they act and pass it as the start. An address
        // edit to 100 reads 00f0:0064: the PID in four hex digits, then the bytes sent. GETs are
        // left out.
        QStringList out;
        for (int i = from; i < fake->requests.size(); ++i) {
            const auto& r = fake->requests.at(i);
            if (!r.isGet)
                out << QStringLiteral("%1:%2").arg(r.pid, 4, 16, QLatin1Char('0')).arg(QString::fromLatin1(r.data.toHex()));
        }
        return out;
    }
    // An editor of the list closing as the delegate reports it: the typed
    // text is already in the cell.
    void edit(UIModularList* where, QTreeWidgetItem* item, int column, const QString& text, int index = -1)
    {
        // Set before the signal, so that a slot reading the cell finds the new text. The index is
        // the combo entry chosen, -1 for editors without entries.
        item->setText(column, text);
        emit where->EditEvent(text, index, 0, column, item);
    }

private slots:
    void initTestCase()
    {
        Test::ScriptRecorder::install(); // the "regex" script names table values
    }

    void init()
    {
        // Engine and widgets first: the RDMList built below takes pointers to them.
        fake = std::make_unique<FakeArtNet>();
        devices = std::make_unique<UIModularList>();
        Ostrel::Test::useProgramHost(devices.get());
        panel = std::make_unique<UIModularList>();
        Ostrel::Test::useProgramHost(panel.get());
        RDM::RDMProcessorTimings timings;
        // 100 seconds for each timer, far longer than a test takes, so no tick, poll or blink
        // comes between the steps; tests call serve() and IdentifyAnimation() themselves.
        timings.tickMs = 100000;
        timings.pollMs = 100000;
        timings.identifyMs = 100000;
        list = std::make_unique<RDMList>(devices.get(), panel.get(), nullptr, fake.get(), timings);
        // The keys point to responders of the last test's engine, and the new request list starts
        // at 0.
        peers.clear();
        served = 0;
    }

    void cleanup()
    {
        // The list goes while the widgets and the engine it points to still exist. Its destructor
        // has to clear the static pointer and the rows, or the next test's first row would not be
        // row 0.
        list.reset();
        QCOMPARE(RDMList::RDM, nullptr);
        QVERIFY(RDMList::rdmDeviceRows.isEmpty());
        devices.reset();
        panel.reset();
        fake.reset();
    }

    void header()
    {
        QTreeWidget* tree = devices->getContent();
        QCOMPARE(tree->columnCount(), 11);
        const int widths[] = { 24, 24, 24, 175, 175, 175, 190, 190, 95, 110, 10 };
        for (int c = 0; c < 11; ++c)
            QCOMPARE(tree->header()->sectionSize(c), widths[c]);
        QTreeWidgetItem* head = list->deviceHeader();
        const QStringList labels { "", "", "", "RDM UID", "Label", "Manufacturer", "Model", "Mode", "Address", "Footprint", "" };
        for (int c = 0; c < 11; ++c)
            QCOMPARE(head->text(c), labels.at(c));
        QCOMPARE(head->foreground(3).color(), QColor(255, 230, 100));
        QCOMPARE(list->configHeader()->text(0), QStringLiteral("No Selection"));
        QCOMPARE(RDMList::rdmConfigRows.size(), 3);
        QStringList groups;
        for (const auto& g : RDMList::rdmConfigRows)
            groups << g.groupItem->text(0) + QLatin1Char('/') + QString::number(g.rows.size());
        // Each group's name and its number of rows, 17 in all; panelValues goes through the same
        // 17.
        QCOMPARE(groups, (QStringList { "Device Info/8", "Lamp/4", "Config/5" }));
    }

    void rowTexts()
    {
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), Responder());
        QTreeWidgetItem* row = rowOf(device);
        QVERIFY(row);
        // The header is an item of the tree and the parent of the device rows, which is why
        // GetRDMDeviceFromWidget() is tried with it below.
        QCOMPARE(row->parent(), list->deviceHeader());
        QCOMPARE(row->text(3), QStringLiteral("7A:70:FF:FF:FF:00"));
        QCOMPARE(row->text(4), QStringLiteral("Dimmer 1"));
        QCOMPARE(row->text(5), QStringLiteral("Open Lighting"));
        QCOMPARE(row->text(6), QStringLiteral("Dummy Model"));
        QCOMPARE(row->text(7), QStringLiteral("8 bit"));
        QCOMPARE(row->text(8), QStringLiteral("1"));
        // The last slot is start + footprint - 1, here 1 + 16 - 1 = 16.
        QCOMPARE(row->text(9), QStringLiteral("16 [1-16]"));
        QCOMPARE(cell(row, 0).value(QStringLiteral("rdm_device")), QVariant(true));
        for (int column : { 4, 7, 8 })
            QCOMPARE(state(row, column), QStringLiteral("enabled"));
        auto* button = qobject_cast<QPushButton*>(devices->getContent()->itemWidget(row, 1));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("ID"));
        QCOMPARE(RDMList::GetRDMDeviceFromWidget(row), device);
        QCOMPARE(RDMList::GetRDMDeviceFromWidget(list->deviceHeader()), nullptr);
        QCOMPARE(RDMList::GetRDMDeviceFromWidget(list->configHeader()), nullptr);
    }

    void newRowWaitsForData()
    {
        // Nothing is served, so the row has to do without DEVICE_INFO: its texts are empty and its
        // editors stay locked until answers come.
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), Responder(), false);
        QTreeWidgetItem* row = rowOf(device);
        for (int column : { 4, 7, 8 })
            QCOMPARE(state(row, column), QStringLiteral("disabled"));
        for (int column : { 4, 5, 6, 7, 8, 9 })
            QCOMPARE(row->text(column), QString());
    }

    void footprint_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("footprint");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("beyond");
        QTest::addColumn<QString>("addressState");
        QTest::newRow("16 at 1") << 1 << 16 << "1" << "16 [1-16]" << false << "enabled";
        // 497 + 16 - 1 is 512, the last slot of a universe; one address further ends at 513 and
        // turns the text red, bold and to >512.
        QTest::newRow("16 at 497: ends on 512") << 497 << 16 << "497" << "16 [497-512]" << false << "enabled";
        QTest::newRow("16 at 498: past 512") << 498 << 16 << "498" << "16 [>512]" << true << "enabled";
        QTest::newRow("24 at 500") << 500 << 24 << "500" << "24 [>512]" << true << "enabled";
        // Without an address the range has no start, so both texts are a dash and there is nothing
        // to edit, although the footprint is 4.
        QTest::newRow("no DMX address") << 0xFFFF << 4 << "-" << "-" << false << "disabled";
    }
    void footprint()
    {
        QFETCH(int, start);
        QFETCH(int, footprint);
        QFETCH(QString, address);
        QFETCH(QString, text);
        QFETCH(bool, beyond);
        QFETCH(QString, addressState);
        Responder r;
        r.start = start;
        r.footprint = footprint;
        QTreeWidgetItem* row = rowOf(add(QByteArray::fromHex("7a70ffffff00"), r));
        QCOMPARE(row->text(8), address);
        QCOMPARE(row->text(9), text);
        QCOMPARE(state(row, 8), addressState);
        if (start != 0xFFFF) {
            QCOMPARE(row->foreground(9).color(), beyond ? QColor(255, 0, 0) : QColor(220, 220, 220));
            QCOMPARE(row->font(9).bold(), beyond);
        }
    }

    void personalityCombo()
    {
        Responder r;
        r.personalities = QStringList { "1 channel", "RGB, 8 bit", "RGB, 16 bit", "CMY" };
        r.personality = 3;
        // As add() does it, but without serve(), because one answer has to be held back.
        ArtRdmDevice* device = fake->makeResponder(QByteArray::fromHex("7a70ffffff00"));
        peers.insert(device, r);
        emit fake->ArtRDMDeviceAdded(device, nullptr);
        // Everything but the fourth description.
        while (served < fake->requests.size()) {
            const FakeArtNet::Request request = fake->requests.at(served++);
            // The request counts as served but gets no answer. With three of four names the cell
            // must stay disabled and empty until the last one is there.
            if (request.pid == DMX_PERSONALITY_DESCRIPTION && quint8(request.data.at(0)) == 4)
                continue;
            if (const auto data = r.answer(request.pid, request.data))
                fake->answer(request, *data);
        }
        QTreeWidgetItem* row = rowOf(device);
        QCOMPARE(state(row, 7), QStringLiteral("disabled"));
        QCOMPARE(row->text(7), QString());

        // serve() would not come back to the held-back request, as served has passed it, so it is
        // looked up among all requests.
        for (const auto& request : fake->requests) {
            if (request.pid == DMX_PERSONALITY_DESCRIPTION && quint8(request.data.at(0)) == 4)
                fake->answer(request, *r.answer(request.pid, request.data));
        }
        QCOMPARE(state(row, 7), QStringLiteral("enabled"));
        // One item per personality, commas and all.
        QCOMPARE(cell(row, 7).value(QStringLiteral("combo_items")).toStringList(), r.personalities);
        QCOMPARE(row->text(7), QStringLiteral("RGB, 16 bit"));
        // The editor the list opens on the cell offers the four of them.
        devices->show();
        QVERIFY(QTest::qWaitForWindowExposed(devices.get()));
        // Goes through the delegate, which is where the stored items become a real combo box; a
        // name with a comma must not be split there.
        devices->getContent()->editItem(row, 7);
        auto* combo = devices->getContent()->findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(1), QStringLiteral("RGB, 8 bit"));
        QCOMPARE(combo->currentText(), QStringLiteral("RGB, 16 bit"));
        devices->getContent()->closePersistentEditor(row, 7);

        // Each item maps back to its own personality number.
        list->SelectRow(row);
        // The index counts from 0 and the personality from 1: entry 0 sends 00e0:01 and entry 3
        // sends 00e0:04.
        for (int index = 0; index < 4; ++index) {
            const int from = fake->requests.size();
            edit(devices.get(), row, 7, r.personalities.at(index), index);
            QCOMPARE(setsSince(from), QStringList { QStringLiteral("00e0:%1").arg(index + 1, 2, 10, QLatin1Char('0')) });
        }
        // The DEVICE_INFO asked for after the SET names the new personality.
        peers[device].personality = 4;
        // Answers the DEVICE_INFO requests that the four SETs left behind; each now reports
        // personality 4, the fourth name, CMY.
        serve();
        QCOMPARE(row->text(7), QStringLiteral("CMY"));
    }

    // A responder without personalities has nothing to choose: its mode cell
    // stays a disabled, empty cell, also after later DEVICE_INFO answers.
    void noPersonalitiesNoCombo()
    {
        Responder r;
        // An empty list and number 0 go together in DEVICE_INFO; the cell may then neither fill
        // nor unlock.
        r.personalities.clear();
        r.personality = 0;
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff01"), r);
        QTreeWidgetItem* row = rowOf(device);
        QVERIFY(row);
        QCOMPARE(state(row, 7), QStringLiteral("disabled"));
        QVERIFY(cell(row, 7).value(QStringLiteral("combo_items")).toStringList().isEmpty());
        QCOMPARE(row->text(7), QString());
    }

    void deviceListEdits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("sets");
        // 100 is 0x0064, sent as two bytes, high byte first; 512 in the next row is 0x0200 and
        // needs the high byte.
        QTest::newRow("address 100") << 8 << "100" << -1 << QStringList { "00f0:0064" };
        QTest::newRow("address 512") << 8 << "512" << -1 << QStringList { "00f0:0200" };
        QTest::newRow("first mode") << 7 << "8 bit" << 0 << QStringList { "00e0:01" };
        // One byte for each letter: the u with dots is fc in Latin-1, where UTF-8 would send two
        // bytes.
        QTest::newRow("label, Latin-1 bytes") << 4 << QString::fromUtf8("Bühne") << -1
                                             << QStringList { "0082:42fc686e65" };
        // 40 letters go in and 32 go out, the longest label RDM allows.
        QTest::newRow("label cut to 32") << 4 << QString(40, QLatin1Char('a')) << -1
                                        << QStringList { "0082:" + QString::fromLatin1(QByteArray(32, 'a').toHex()) };
        QTest::newRow("a column without editor") << 5 << "x" << -1 << QStringList {};
    }
    void deviceListEdits()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QStringList, sets);
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), Responder());
        QTreeWidgetItem* row = rowOf(device);
        // The press selects the row, without which the edit would be dropped.
        emit devices->listItemPressed(row, column);
        QCOMPARE(list->selectedRowIndex(), 0);
        const int from = fake->requests.size();
        edit(devices.get(), row, column, text, index);
        QCOMPARE(setsSince(from), sets);
        if (!sets.isEmpty()) {
            // Each SET is followed by a GET of DEVICE_INFO.
            QCOMPARE(fake->last().pid, DEVICE_INFO);
            QCOMPARE(fake->last().isGet, true);
            QCOMPARE(fake->last().device, device);
        }
    }

    // An edit belongs to its own row: only the selected responder's row is
    // written, any other edit is dropped and its cell shows the responder's
    // value again.
    void editsOutsideTheSelectedRow_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("label") << 4 << "Renamed" << -1;
        QTest::newRow("address") << 8 << "200" << -1;
        QTest::newRow("mode") << 7 << "16 bit" << 1;
    }
    void editsOutsideTheSelectedRow()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, index);
        Responder r;
        ArtRdmDevice* a = add(QByteArray::fromHex("7a70ffffff00"), r);
        // add() copied r into peers, so changing it here leaves A as it was and makes B different
        // in label and address.
        r.label = QStringLiteral("Dimmer 2");
        r.start = 17;
        ArtRdmDevice* b = add(QByteArray::fromHex("7a70ffffff01"), r);
        QTreeWidgetItem* rowA = rowOf(a);
        QTreeWidgetItem* rowB = rowOf(b);
        const QString before = rowB->text(column);

        // Nothing selected yet.
        int from = fake->requests.size();
        // No row is selected, so even an online responder's own row sends nothing.
        edit(devices.get(), rowB, column, text, index);
        QCOMPARE(setsSince(from), QStringList());
        QCOMPARE(rowB->text(column), before);

        // A selected, edit made in B's row (an offline row whose editors
        // stayed enabled): nothing reaches A, nor B.
        list->SelectRow(rowA);
        // The flag is set before the signal, as the list may read it while handling the signal.
        b->online = false;
        emit fake->ArtRDMDeviceOffline(b, nullptr);
        from = fake->requests.size();
        edit(devices.get(), rowB, column, text, index);
        QCOMPARE(setsSince(from), QStringList());
        QCOMPARE(rowB->text(column), before);
        QCOMPARE(list->selectedRowIndex(), 0);

        // The same edit in A's own row goes to A.
        from = fake->requests.size();
        edit(devices.get(), rowA, column, text, index);
        QCOMPARE(setsSince(from).size(), 1);
        // Covers the GET after the SET too: neither may go to B.
        for (int i = from; i < fake->requests.size(); ++i)
            QCOMPARE(fake->requests.at(i).device, a);
    }

    void identify()
    {
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), Responder());
        QTreeWidgetItem* row = rowOf(device);
        QSignalSpy spy(list.get(), &RDMList::RDMIdentifyDevice);
        auto* button = qobject_cast<QPushButton*>(devices->getContent()->itemWidget(row, 1));
        const int from = fake->requests.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(RDMList::rdmDeviceRows.at(0).identify);
        // Called by hand, since the timer is set to 100 seconds. The animation must neither send a
        // SET nor end the identify state: the next click still has to switch it off.
        list->IdentifyAnimation();
        list->IdentifyAnimation();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(1).toBool(), true);
        QCOMPARE(spy.at(1).at(1).toBool(), false);
        QVERIFY(!RDMList::rdmDeviceRows.at(0).identify);
        QCOMPARE(setsSince(from), (QStringList { "1000:01", "1000:00" }));
        // Another row's data, or anything else, identifies nothing.
        emit devices->ButtonPressed(QStringLiteral("rdm_identify_0"));
        // Row 0 exists and still does not react: the number after the prefix is not the row index.
        // The real text comes from identifyButtonData().
        QCOMPARE(spy.count(), 2);
        Q_UNUSED(IDENTIFY_DEVICE);
    }

    // The selected responder drops out (a node's port unpatched, the link
    // switched off) and comes back: while it is away the panel is cleared
    // and keeps its UID; once it is back the panel is live again, filled by
    // the next answers, and its buttons ask the responder again. A responder
    // chosen meanwhile keeps the panel.
    void offlineAndBack_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("takenUpAgain");
        QTest::newRow("back online") << "" << true;
        QTest::newRow("offline rows cleared, then back") << "clear" << true;
        QTest::newRow("every responder away, the other back first") << "all away" << true;
        QTest::newRow("another responder chosen meanwhile") << "choose other" << false;
    }
    void offlineAndBack()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, takenUpAgain);
        Responder r;
        // Both lines are needed: supported makes the panel ask, extra gives the answer, 0x80,
        // which is shown as 128.
        r.supported << DISPLAY_LEVEL;
        r.extra.insert(DISPLAY_LEVEL, QByteArray::fromHex("80"));
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), r);
        ArtRdmDevice* other = add(QByteArray::fromHex("7a70ffffff01"), r);
        QTreeWidgetItem* row = rowOf(device);
        list->SelectRow(row);
        serve();
        QCOMPARE(list->selectedRowIndex(), 0);
        QCOMPARE(list->configHeader()->text(0), QStringLiteral("7A:70:FF:FF:FF:00"));
        QCOMPARE(row->foreground(3).color(), QColor(255, 0, 255));
        QVERIFY(!panelRow(QStringLiteral("RDM Version"))->text(1).isEmpty());
        QCOMPARE(panelRow(QStringLiteral("Display Level"))->text(1), QStringLiteral("128"));

        // The order is flag, then signal, in both helpers: the list is told after the responder's
        // state has changed.
        const auto away = [&](ArtRdmDevice* d) {
            d->online = false;
            emit fake->ArtRDMDeviceOffline(d, nullptr);
        };
        const auto back = [&](ArtRdmDevice* d) {
            d->online = true;
            emit fake->ArtRDMDeviceOnline(d, nullptr);
        };
        away(device);
        // Offline ends the selection at once, but the panel keeps the UID in its header, so the
        // responder can be taken up again.
        QCOMPARE(list->selectedRowIndex(), -1);
        QVERIFY(!RDMList::rdmDeviceRows.at(0).selected);
        QCOMPARE(row->foreground(3).color(), QColor(220, 220, 220));
        for (const auto& group : RDMList::rdmConfigRows) {
            for (QTreeWidgetItem* value : group.rows) {
                QCOMPARE(value->text(1), QString());
                QCOMPARE(state(value, 1), QStringLiteral("disabled"));
            }
        }
        QCOMPARE(list->configHeader()->text(0), QStringLiteral("7A:70:FF:FF:FF:00"));
        QVERIFY(!row->isHidden());
        // Pressing an offline row selects nothing, and the buttons of an
        // empty panel ask nobody.
        emit devices->listItemPressed(row, 3);
        QCOMPARE(list->selectedRowIndex(), -1);
        int from = fake->requests.size();
        emit panel->ButtonPressed(QStringLiteral("refresh_all"));
        QCOMPARE(fake->requests.size(), from);

        if (meanwhile == QLatin1String("clear")) {
            // Hides the row and does not delete it, so the pointer and row index 0 hold until the
            // responder returns.
            list->ClearOfflineDevices();
            QVERIFY(row->isHidden());
        } else if (meanwhile == QLatin1String("all away")) {
            // The other responder leaves and returns first. It was not the selected one, so its
            // return must not take the panel.
            away(other);
            back(other);
        } else if (meanwhile == QLatin1String("choose other")) {
            list->SelectRow(rowOf(other));
            serve();
        }

        // Counted from here, because choosing the other responder has sent requests of its own.
        from = fake->requests.size();
        back(device);
        QVERIFY(!row->isHidden());
        // The panel stays with the row chosen meanwhile, index 1, and the returned row gets the
        // plain colour.
        if (!takenUpAgain) {
            QCOMPARE(list->selectedRowIndex(), 1);
            QCOMPARE(list->configHeader()->text(0), QStringLiteral("7A:70:FF:FF:FF:01"));
            QCOMPARE(row->foreground(3).color(), QColor(220, 220, 220));
            QCOMPARE(panelRow(QStringLiteral("Display Level"))->text(1), QStringLiteral("128"));
            return;
        }
        QCOMPARE(list->selectedRowIndex(), 0);
        QVERIFY(RDMList::rdmDeviceRows.at(0).selected);
        QCOMPARE(row->foreground(3).color(), QColor(255, 0, 255));
        QCOMPARE(list->configHeader()->text(0), QStringLiteral("7A:70:FF:FF:FF:00"));
        // The panel asks the responder again and fills with its answers.
        QVERIFY(fake->requests.size() > from);
        QCOMPARE(fake->last().device, device);
        serve();
        QVERIFY(!panelRow(QStringLiteral("RDM Version"))->text(1).isEmpty());
        QCOMPARE(panelRow(QStringLiteral("Display Level"))->text(1), QStringLiteral("128"));
        QCOMPARE(state(panelRow(QStringLiteral("Display Level")), 1), QStringLiteral("enabled"));
        // And Refresh All asks again.
        from = fake->requests.size();
        emit panel->ButtonPressed(QStringLiteral("refresh_all"));
        QCOMPARE(panelRow(QStringLiteral("Display Level"))->text(1), QString());
        QVERIFY(fake->requests.size() > from);
        QCOMPARE(fake->last().device, device);
        // Display Level is the single supported PID in the panel's last group, so its GET comes
        // last.
        QCOMPARE(fake->last().pid, DISPLAY_LEVEL);
        serve();
        QCOMPARE(panelRow(QStringLiteral("Display Level"))->text(1), QStringLiteral("128"));
    }

    void formatters_data()
    {
        QTest::addColumn<bool>("four");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.0") << false << 0x0100u << "1.0";
        QTest::newRow("model 0x1234") << false << 0x1234u << "18.52";
        // 0x56 is 86 and 0x78 is 120; the upper half 0x1234 is dropped.
        QTest::newRow("only the low two bytes") << false << 0x12345678u << "86.120";
        QTest::newRow("1.2.3.4") << true << 0x01020304u << "1.2.3.4";
        // A value with the top bit set, which must be split as unsigned: a signed shift would give
        // -1 for the first part.
        QTest::newRow("255.0.0.255") << true << 0xFF0000FFu << "255.0.0.255";
    }
    void formatters()
    {
        QFETCH(bool, four);
        QFETCH(uint, value);
        QFETCH(QString, text);
        QCOMPARE(four ? UI::RDMConfigFormat::fourByteDotted(value) : UI::RDMConfigFormat::twoByteDotted(value), text);
    }

    void panelValues()
    {
        Responder r;
        r.supported << SOFTWARE_VERSION_LABEL << DEVICE_HOURS << DISPLAY_LEVEL << PAN_INVERT << LAMP_STATE;
        r.extra.insert(SOFTWARE_VERSION_LABEL, QByteArray("v2.1"));
        // Four bytes, high byte first: 0x00010000 is 65536.
        r.extra.insert(DEVICE_HOURS, QByteArray::fromHex("00010000"));
        r.extra.insert(DISPLAY_LEVEL, QByteArray::fromHex("80"));
        r.extra.insert(PAN_INVERT, QByteArray::fromHex("01"));
        // Value 3 becomes a name through the lamp table, here Standby.
        r.extra.insert(LAMP_STATE, QByteArray::fromHex("03"));
        QTreeWidgetItem* row = rowOf(add(QByteArray::fromHex("7a70ffffff00"), r));
        list->SelectRow(row);
        serve();

        struct Expect {
            const char* label;
            QString text;
            QString editor; // "edit_field", empty for none
        };
        const Expect expected[] = {
            { "RDM Version", "1.0", "" },
            { "Model", "Dummy Model", "" },
            { "Model ID", "18.52", "" },
            { "Category", "Fixture Fixed", "" },
            { "Software", "v2.1", "" },
            { "Software ID", "1.2.3.4", "" },
            { "Device Hours", "65536", "int_spin" },
            { "Power Cycles", "Not Supported", "" },
            { "Lamp State", "Standby", "combobox" },
            { "Lamp On Mode", "Not Supported", "" },
            { "Lamp Hours", "Not Supported", "" },
            { "Lamp Strikes", "Not Supported", "" },
            { "Invert Display", "Not Supported", "" },
            { "Display Level", "128", "int_spin" },
            { "Invert Pan", "On", "combobox" },
            { "Invert Tilt", "Not Supported", "" },
            { "Swap Pan/Tilt", "Not Supported", "" },
        };
        // One pass over every row: text, editor kind, and then either the locked red italic look
        // or an enabled cell, which read-only rows without an editor have as well.
        for (const Expect& e : expected) {
            QTreeWidgetItem* value = panelRow(QLatin1String(e.label));
            QVERIFY2(value, e.label);
            QCOMPARE(value->text(1), e.text);
            QCOMPARE(cell(value, 1).value(QStringLiteral("edit_field")).toString(), e.editor);
            if (e.text == QLatin1String("Not Supported")) {
                QCOMPARE(state(value, 1), QStringLiteral("disabled"));
                QCOMPARE(value->foreground(1).color(), QColor(255, 0, 0));
                QVERIFY(value->font(1).italic());
            } else {
                QCOMPARE(state(value, 1), QStringLiteral("enabled"));
            }
        }
        QTreeWidgetItem* lamp = panelRow(QStringLiteral("Lamp State"));
        // The names are in alphabetical order, not in the order of their values: Standby is value
        // 3 but entry 4.
        QCOMPARE(cell(lamp, 1).value(QStringLiteral("combo_items")).toString(),
            QStringLiteral("Error,Not Present,Off,On,Standby,Strike"));
        QCOMPARE(cell(panelRow(QStringLiteral("Display Level")), 1).value(QStringLiteral("edit_field_max")).toInt(), 255);
        // 2147483647 is the largest value an int spin box can hold, though the parameter has 32
        // bits.
        QCOMPARE(cell(panelRow(QStringLiteral("Device Hours")), 1).value(QStringLiteral("edit_field_max")).toInt(),
            2147483647);
        QCOMPARE(cell(panelRow(QStringLiteral("Invert Pan")), 1).value(QStringLiteral("combo_items")).toString(),
            QStringLiteral("Off,On"));

        // Edits: a table name, an option, a number.
        int from = fake->requests.size();
        // Table rows are sent by name: Strike is entry 5, yet the SET carries 02.
        edit(panel.get(), lamp, 1, QStringLiteral("Strike"), 5);
        // For an Off/On row entry and value agree: On is entry 1 and goes out as 01.
        edit(panel.get(), panelRow(QStringLiteral("Invert Pan")), 1, QStringLiteral("On"), 1);
        edit(panel.get(), panelRow(QStringLiteral("Display Level")), 1, QStringLiteral("200"));
        // A name missing from the table sends nothing, even with a valid index; the list of SETs
        // below ends with the level, 200 as c8.
        edit(panel.get(), lamp, 1, QStringLiteral("No Such State"), 0);
        QCOMPARE(setsSince(from), (QStringList { "0403:02", "0600:01", "0501:c8" }));
    }

    // A change the responder refuses: the cell it was made in says why in
    // its tool tip, while the cell shows the responder's value again, until
    // that cell is changed again. No other cell says anything.
    void refusedChangeTellsItsCell_data()
    {
        QTest::addColumn<QString>("where");
        // Two bytes, high byte first, as a refusal carries them; empty for a refusal without a
        // reason.
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("tip");
        QTest::newRow("address 510 on a 16-slot fixture")
            << "address" << QByteArray::fromHex("0006") << "Refused by the responder: DATA_OUT_OF_RANGE (value out of range)";
        QTest::newRow("mode") << "mode" << QByteArray::fromHex("0004")
                              << "Refused by the responder: WRITE_PROTECT (the parameter is write-protected now)";
        QTest::newRow("label") << "label" << QByteArray::fromHex("0005")
                               << "Refused by the responder: UNSUPPORTED_COMMAND_CLASS (this parameter cannot be read or "
                                  "set this way)";
        QTest::newRow("identify, on its button") << "identify" << QByteArray::fromHex("0002")
                                                 << "Refused by the responder: HARDWARE_FAULT (internal hardware fault)";
        QTest::newRow("panel: display level") << "panel" << QByteArray::fromHex("0006")
                                              << "Refused by the responder: DATA_OUT_OF_RANGE (value out of range)";
        QTest::newRow("no reason given") << "address" << QByteArray() << "Refused by the responder: no reason given";
    }
    void refusedChangeTellsItsCell()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, reason);
        QFETCH(QString, tip);
        Responder r;
        // An address of its own, so that the value coming back, 60, cannot be taken for a default.
        r.start = 60;
        r.supported << DISPLAY_LEVEL;
        r.extra.insert(DISPLAY_LEVEL, QByteArray::fromHex("80"));
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), r);
        QTreeWidgetItem* row = rowOf(device);
        list->SelectRow(row);
        serve();
        QTreeWidgetItem* displayLevel = panelRow(QStringLiteral("Display Level"));

        // The cell the change is made in, and the change.
        QTreeWidgetItem* item = row;
        int column = 1;
        std::function<void()> change;
        if (where == QLatin1String("address")) {
            column = 8;
            change = [&] { edit(devices.get(), row, 8, QStringLiteral("510")); };
        } else if (where == QLatin1String("mode")) {
            column = 7;
            change = [&] { edit(devices.get(), row, 7, QStringLiteral("16 bit"), 1); };
        } else if (where == QLatin1String("label")) {
            column = 4;
            change = [&] { edit(devices.get(), row, 4, QStringLiteral("Stage left")); };
        } else if (where == QLatin1String("identify")) {
            change = [&] { emit devices->ButtonPressed(RDMList::identifyButtonData(RDMList::rdmDeviceRows.at(0))); };
        } else {
            item = displayLevel;
            change = [&] { edit(panel.get(), displayLevel, 1, QStringLiteral("200")); };
        }
        // The identify cell is covered by its button, so there the tip is read from the button.
        QWidget* button = where == QLatin1String("identify") ? devices->getContent()->itemWidget(row, 1) : nullptr;
        const auto tipNow = [&] { return button ? button->toolTip() : item->toolTip(column); };
        const auto othersSilent = [&] {
            for (int c = 0; c < RDMList::ColumnCount; ++c) {
                // Leaves out the one cell under test. For the panel case item is not row, so every
                // column of the device row is checked.
                if ((item != row || c != column) && !row->toolTip(c).isEmpty())
                    return false;
            }
            for (const auto& group : RDMList::rdmConfigRows) {
                for (QTreeWidgetItem* value : group.rows) {
                    if (value != item && !value->toolTip(1).isEmpty())
                        return false;
                }
            }
            return true;
        };

        int from = fake->requests.size();
        change();
        FakeArtNet::Request set;
        // A GET follows the SET, so the last request is not the one to refuse; the loop keeps the
        // latest SET instead.
        for (int i = from; i < fake->requests.size(); ++i) {
            if (!fake->requests.at(i).isGet)
                set = fake->requests.at(i);
        }
        QVERIFY(set.device == device);
        // The false turns the answer into a refusal, with reason as its data.
        fake->answer(set, reason, false);
        QCOMPARE(tipNow(), tip);
        QVERIFY(othersSilent());

        // The GET after the SET brings the responder's own value back; the
        // tip stays with it.
        serve();
        // For the address: 510 was typed, the responder still says 60, and that is what the cell
        // must show next to the tip.
        if (where == QLatin1String("address"))
            QCOMPARE(row->text(8), QStringLiteral("60"));
        QCOMPARE(tipNow(), tip);

        // The next change of the cell starts without it.
        change();
        // Gone with the edit itself, before any answer to it.
        QCOMPARE(tipNow(), QString());
    }

    // A refusal for a responder the panel no longer shows leaves the panel
    // alone; a new selection clears what the panel said.
    void refusalsBelongToTheSelectedResponder()
    {
        Responder r;
        r.supported << DISPLAY_LEVEL;
        r.extra.insert(DISPLAY_LEVEL, QByteArray::fromHex("80"));
        ArtRdmDevice* a = add(QByteArray::fromHex("7a70ffffff00"), r);
        ArtRdmDevice* b = add(QByteArray::fromHex("7a70ffffff01"), r);
        list->SelectRow(rowOf(a));
        serve();
        QTreeWidgetItem* displayLevel = panelRow(QStringLiteral("Display Level"));
        edit(panel.get(), displayLevel, 1, QStringLiteral("200"));
        // An edit hands over two requests, the SET and a GET after it, so the SET is the last but
        // one.
        const FakeArtNet::Request toA = fake->requests.at(fake->requests.size() - 2);
        QVERIFY(!toA.isGet);
        fake->answer(toA, QByteArray::fromHex("0006"), false);
        QVERIFY(!displayLevel->toolTip(1).isEmpty());

        list->SelectRow(rowOf(b));
        // Checked before serve(): the selection clears the tip, not the answers.
        QCOMPARE(displayLevel->toolTip(1), QString());
        serve();
        edit(panel.get(), displayLevel, 1, QStringLiteral("201"));
        const FakeArtNet::Request toB = fake->requests.at(fake->requests.size() - 2);
        // B's SET is still open when the panel moves to A. Its refusal arrives late and must not
        // mark a cell that now shows A's value.
        list->SelectRow(rowOf(a));
        serve();
        fake->answer(toB, QByteArray::fromHex("0006"), false);
        QCOMPARE(displayLevel->toolTip(1), QString());
    }

    void optionOutsideTheList_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 is the first option") << QByteArray::fromHex("00") << "Off";
        QTest::newRow("1 is the second") << QByteArray::fromHex("01") << "On";
        // The cell goes empty rather than showing the nearest option, which would claim a state
        // the responder did not report.
        QTest::newRow("2: no such option") << QByteArray::fromHex("02") << "";
        QTest::newRow("255: no such option") << QByteArray::fromHex("ff") << "";
        // An answer without data is read as 0.
        QTest::newRow("no data: the first") << QByteArray() << "Off";
    }
    void optionOutsideTheList()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        Responder r;
        r.supported << PAN_INVERT;
        r.extra.insert(PAN_INVERT, stored);
        QTreeWidgetItem* row = rowOf(add(QByteArray::fromHex("7a70ffffff00"), r));
        list->SelectRow(row);
        serve();
        QTreeWidgetItem* value = panelRow(QStringLiteral("Invert Pan"));
        QCOMPARE(value->text(1), text);
        // Enabled in each case, so a value outside the list can still be replaced by a valid one.
        QCOMPARE(state(value, 1), QStringLiteral("enabled"));
    }

    void refreshOneGroup()
    {
        Responder r;
        r.supported << LAMP_STATE << DEVICE_HOURS;
        r.extra.insert(LAMP_STATE, QByteArray::fromHex("01"));
        r.extra.insert(DEVICE_HOURS, QByteArray::fromHex("00000005"));
        QTreeWidgetItem* row = rowOf(add(QByteArray::fromHex("7a70ffffff00"), r));
        list->SelectRow(row);
        serve();
        QCOMPARE(panelRow(QStringLiteral("Lamp State"))->text(1), QStringLiteral("On"));

        const int from = fake->requests.size();
        // The number is the group's index from 0: 1 is Lamp, after Device Info.
        emit panel->ButtonPressed(QStringLiteral("refresh_model_1"));
        // The lamp rows start over (the unsupported ones are known at
        // once), the others keep their values.
        QCOMPARE(panelRow(QStringLiteral("Lamp State"))->text(1), QString());
        QCOMPARE(state(panelRow(QStringLiteral("Lamp State")), 1), QStringLiteral("disabled"));
        QCOMPARE(panelRow(QStringLiteral("Lamp Hours"))->text(1), QStringLiteral("Not Supported"));
        QCOMPARE(panelRow(QStringLiteral("Device Hours"))->text(1), QStringLiteral("5"));
        QStringList asked;
        for (int i = from; i < fake->requests.size(); ++i)
            asked << QString::number(fake->requests.at(i).pid, 16);
        // One GET, 0x403 for the lamp state: the unsupported lamp rows are answered from what is
        // known and cost no request.
        QCOMPARE(asked, QStringList { "403" });
        serve();
        QCOMPARE(panelRow(QStringLiteral("Lamp State"))->text(1), QStringLiteral("On"));
        QCOMPARE(panelRow(QStringLiteral("Lamp Hours"))->text(1), QStringLiteral("Not Supported"));
    }



    // A selected responder with its address or mode editor open, the user
    // halfway through a change, while the engine reports on the other rows
    // (and repeats itself about the selected one): the selection, the panel,
    // the editor and what is typed in it all stay, and nothing is sent.
    void selectionAndEditorSurviveOtherRows_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("event");
        const char* const events[] = {
            "another responder added",
            "other rows updated",
            "another row offline",
            "another row offline twice",
            "another row offline, then online",
            "offline rows cleared",
            "another row identifying",
            "the selected row reported online again",
            "the selected row polled, changed at the fixture",
        };
        // Each of the nine events runs once with the address editor, column 8, and once with the
        // mode editor, column 7.
        for (int column : { 8, 7 }) {
            for (const char* event : events)
                QTest::addRow("%s: %s", column == 8 ? "address" : "mode", event) << column << QString::fromLatin1(event);
        }
    }
    void selectionAndEditorSurviveOtherRows()
    {
        QFETCH(int, column);
        QFETCH(QString, event);
        // Lives in this function, so it hands the lists back before cleanup() deletes them.
        OnScreen screen(devices.get(), panel.get());
        QVERIFY(QTest::qWaitForWindowActive(&screen.window));
        Responder r;
        // A third mode gives the combo an entry 2 that differs both from the responder's first
        // mode and from the second one, which the poll event reports.
        r.personalities << QStringLiteral("24 bit");
        ArtRdmDevice* a = add(QByteArray::fromHex("7a70ffffff00"), r);
        r.start = 17;
        ArtRdmDevice* b = add(QByteArray::fromHex("7a70ffffff01"), r);
        r.start = 33;
        ArtRdmDevice* c = add(QByteArray::fromHex("7a70ffffff02"), r);
        QTreeWidgetItem* rowA = rowOf(a);
        QTreeWidget* tree = devices->getContent();

        // A press on the cell opens its editor and selects the row.
        tree->editItem(rowA, column);
        emit devices->listItemPressed(rowA, column);
        serve();
        QWidget* editor = tree->itemWidget(rowA, column);
        QVERIFY(editor);
        QCOMPARE(list->selectedRowIndex(), 0);
        const QString version = panelRow(QStringLiteral("RDM Version"))->text(1);
        QCOMPARE(version, QStringLiteral("1.0"));
        // Column 8 opens a spin box and column 7 a combo box; the lambda reads whichever it is, so
        // the text can be compared before and after the event.
        auto typed = [&] {
            if (auto* spin = qobject_cast<QSpinBox*>(editor))
                return spin->text();
            return qobject_cast<QComboBox*>(editor)->currentText();
        };
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(200);
        else
            qobject_cast<QComboBox*>(editor)->setCurrentIndex(2);
        const QString mine = typed();
        // An editor that closed or committed during the event would show as an EditEvent.
        QSignalSpy edits(devices.get(), &UIModularList::EditEvent);
        const int from = fake->requests.size();

        // A copy, taken before the event, since some events hand it back to UpdateRDMDevice().
        const RDMProcessor::RDMDeviceModel model = *RDMList::GetRDMProcessor()->GetDeviceModel(a);
        // The cache key changes when another icon is set, so it shows whether the online mark was
        // touched.
        const qint64 indicator = rowA->icon(3).cacheKey();
        if (event == QLatin1String("another responder added")) {
            add(QByteArray::fromHex("7a70ffffff03"), r);
        } else if (event == QLatin1String("other rows updated")) {
            for (ArtRdmDevice* other : { b, c }) {
                for (int pid : { DEVICE_INFO, DEVICE_LABEL, MANUFACTURER_LABEL, DEVICE_MODEL_DESCRIPTION,
                         DMX_PERSONALITY_DESCRIPTION, SOFTWARE_VERSION_LABEL })
                    list->UpdateRDMDevice(other, model, pid);
            }
        } else if (event == QLatin1String("another row offline")) {
            b->online = false;
            emit fake->ArtRDMDeviceOffline(b, nullptr);
        } else if (event == QLatin1String("another row offline twice")) {
            b->online = false;
            emit fake->ArtRDMDeviceOffline(b, nullptr);
            emit fake->ArtRDMDeviceOffline(b, nullptr);
        } else if (event == QLatin1String("another row offline, then online")) {
            b->online = false;
            emit fake->ArtRDMDeviceOffline(b, nullptr);
            QCoreApplication::processEvents();
            b->online = true;
            emit fake->ArtRDMDeviceOnline(b, nullptr);
        } else if (event == QLatin1String("offline rows cleared")) {
            b->online = false;
            emit fake->ArtRDMDeviceOffline(b, nullptr);
            list->ClearOfflineDevices();
            QVERIFY(rowOf(b)->isHidden());
        } else if (event == QLatin1String("another row identifying")) {
            // Row 2 belongs to c. This is the one event that sends a SET.
            emit devices->ButtonPressed(RDMList::identifyButtonData(RDMList::rdmDeviceRows.at(2)));
            list->IdentifyAnimation();
        } else if (event == QLatin1String("the selected row reported online again")) {
            emit fake->ArtRDMDeviceOnline(a, nullptr);
            emit fake->ArtRDMDeviceOnline(a, nullptr);
        } else if (event == QLatin1String("the selected row polled, changed at the fixture")) {
            // Another controller moved it meanwhile: start 5, the second mode.
            a->properties->getField(QStringLiteral("DMX Start Address"))->setData(QByteArray("\x05\x00", 2));
            // The stored field is set, not the wire data. The start address above has its low byte
            // first, 05 00 for 5, and needs the length 2 because of the zero byte.
            a->properties->getField(QStringLiteral("DMX Personality"))->setData(QByteArray("\x02", 1));
            list->UpdateRDMDevice(a, model, DEVICE_INFO);
            list->UpdateRDMDevice(a, model, DMX_PERSONALITY_DESCRIPTION);
        } else {
            // Stops a row whose text matches no branch, which would otherwise pass without an
            // event.
            QFAIL("no such event");
        }
        QCoreApplication::processEvents();

        QCOMPARE(list->selectedRowIndex(), 0);
        QVERIFY(RDMList::rdmDeviceRows.at(0).selected);
        QCOMPARE(rowA->foreground(3).color(), QColor(255, 0, 255));
        QCOMPARE(list->configHeader()->text(0), QStringLiteral("7A:70:FF:FF:FF:00"));
        QCOMPARE(panelRow(QStringLiteral("RDM Version"))->text(1), version);
        // The same pointer: an editor closed and opened again would have lost what was typed.
        QCOMPARE(tree->itemWidget(rowA, column), editor);
        QVERIFY(editor->isVisible());
        // The editor still lies over its own row, also when rows below were hidden or added.
        QVERIFY(tree->visualItemRect(rowA).contains(editor->geometry().center()));
        QCOMPARE(typed(), mine);
        QCOMPARE(edits.count(), 0);
        // Nothing for A; another row identifying sends its own SET.
        const bool identifying = event == QLatin1String("another row identifying");
        QCOMPARE(setsSince(from), identifying ? QStringList { QStringLiteral("1000:01") } : QStringList());
        QCOMPARE(rowA->icon(3).cacheKey(), indicator);

        // The edit then goes to the selected responder as typed.
        const int before = fake->requests.size();
        tree->closePersistentEditor(rowA, column);
        edit(devices.get(), rowA, column, mine, column == 7 ? 2 : -1);
        // The address 200 is 0x00c8; entry 2 of the modes is personality 3.
        QCOMPARE(setsSince(before), QStringList { column == 8 ? QStringLiteral("00f0:00c8") : QStringLiteral("00e0:03") });
        QCOMPARE(fake->requestsFor(a).last().pid, DEVICE_INFO);
    }

    // The engine says "online" at every table of devices and "offline" at
    // every tick while a responder stays silent: only a change shows.
    void repeatedOnlineAndOfflineChangeNothing()
    {
        ArtRdmDevice* a = add(QByteArray::fromHex("7a70ffffff00"), Responder());
        QTreeWidgetItem* row = rowOf(a);
        // The model reports each changed cell, so a count that stands still means that no cell
        // changed.
        QSignalSpy changes(devices->getContent()->model(), &QAbstractItemModel::dataChanged);
        emit fake->ArtRDMDeviceOnline(a, nullptr);
        QCOMPARE(changes.count(), 0);
        a->online = false;
        emit fake->ArtRDMDeviceOffline(a, nullptr);
        const int afterFirst = changes.count();
        // The first report must show; without this the equal counts below would prove nothing.
        QVERIFY(afterFirst > 0);
        const qint64 red = row->icon(3).cacheKey();
        emit fake->ArtRDMDeviceOffline(a, nullptr);
        emit fake->ArtRDMDeviceOffline(a, nullptr);
        QCOMPARE(changes.count(), afterFirst);
        a->online = true;
        emit fake->ArtRDMDeviceOnline(a, nullptr);
        QVERIFY(changes.count() > afterFirst);
        QVERIFY(row->icon(3).cacheKey() != red);
    }

    // Every announcement finds its row through the UID, and a row's item
    // leads back to its responder, without walking the rows.
    void rowsFoundByUid()
    {
        // The base 0x10000000 keeps the number at eight hex digits, so four bytes come out for
        // each i: 10 gives 10 00 00 0a behind 7a 70.
        auto uid = [](int i) { return QByteArray::fromHex("7a70") + QByteArray::fromHex(QByteArray::number(0x10000000 + i, 16)); };
        QVector<ArtRdmDevice*> added;
        for (int i = 0; i < 50; ++i)
            added << add(uid(i), Responder(), false);
        for (int i : { 0, 7, 49 }) {
            QCOMPARE(RDMList::rowsOfUid(uid(i)), QVector<int> { i });
            QCOMPARE(RDMList::GetRDMDeviceFromWidget(RDMList::rdmDeviceRows.at(i).item), added.at(i));
        }
        // A UID not in the list, and an empty one, give an empty result.
        QCOMPARE(RDMList::rowsOfUid(uid(50)), QVector<int>());
        QCOMPARE(RDMList::rowsOfUid(QByteArray()), QVector<int>());

        // A second record with the same UID (a responder heard through a USB
        // interface too) has a row of its own, and its news go there.
        ArtRdmDevice* twin = add(uid(7), Responder(), false);
        // Both records are found, in row order; the new one is row 50 behind the fifty.
        QCOMPARE(RDMList::rowsOfUid(uid(7)), (QVector<int> { 7, 50 }));
        twin->online = false;
        emit fake->ArtRDMDeviceOffline(twin, nullptr);
        // The news is matched by device among the rows of the UID, so row 7 stays online.
        QVERIFY(!RDMList::rdmDeviceRows.at(50).online);
        QVERIFY(RDMList::rdmDeviceRows.at(7).online);
        QCOMPARE(RDMList::GetRDMDeviceFromWidget(RDMList::rdmDeviceRows.at(50).item), twin);

        // Identify buttons are told apart by their row, also for a row
        // whose token names no row.
        QSignalSpy identify(list.get(), &RDMList::RDMIdentifyDevice);
        emit devices->ButtonPressed(RDMList::identifyButtonData(RDMList::rdmDeviceRows.at(49)));
        QCOMPARE(identify.count(), 1);
        QCOMPARE(identify.at(0).at(0).value<ArtRdmDevice*>(), added.at(49));
        emit devices->ButtonPressed(QStringLiteral("rdm_identify_12345"));
        emit devices->ButtonPressed(QStringLiteral("rdm_identify_"));
        emit devices->ButtonPressed(QStringLiteral("rdm_identify_x"));
        // A number no row has, no number at all and a letter: each is ignored.
        QCOMPARE(identify.count(), 1);
    }

    // A table of many responders while the list is on screen: one row per
    // turn of the event loop, as each table-of-devices datagram brings them.
    // The list measures a few cells per row, not every row per row.
    void manyRespondersOnScreen()
    {
        OnScreen screen(devices.get(), panel.get());
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        // Flushes the first layout, so its measuring is not counted below.
        QCoreApplication::processEvents();
        auto* delegate = qobject_cast<const UI::ModularCellDelegate*>(devices->getContent()->itemDelegate());
        QVERIFY(delegate);
        const int measuredBefore = delegate->cellsMeasured();
        const int rows = 150;
        for (int i = 0; i < rows; ++i) {
            fake->announce(QByteArray::fromHex("7a70") + QByteArray::fromHex(QByteArray::number(0x10000000 + i, 16)));
            // Without this turn the view would lay out once for all the rows, and the count would
            // say nothing about the cost of each.
            QCoreApplication::processEvents();
        }
        QCOMPARE(RDMList::rdmDeviceRows.size(), rows);
        const int measured = delegate->cellsMeasured() - measuredBefore;
        // Twice the cells, with 11 columns 3300 for 150 rows. Measuring all rows at each addition
        // would take 11 * (1 + 2 + ... + 150), which is 124575.
        QVERIFY2(measured <= 2 * rows * RDMList::ColumnCount, qPrintable(QString::number(measured)));
        // Every row 24 high, the last one in place below the others.
        QTreeWidget* tree = devices->getContent();
        QTreeWidgetItem* last = RDMList::rdmDeviceRows.last().item;
        tree->scrollToItem(last);
        QCOMPARE(tree->visualItemRect(last).height(), 24);
        // Tops 24 apart: no gap and no overlap, even though few cells were measured.
        QCOMPARE(tree->visualItemRect(last).top() - tree->visualItemRect(RDMList::rdmDeviceRows.at(rows - 2).item).top(), 24);
    }

    void selectionBeforeTheAnswers()
    {
        ArtRdmDevice* device = add(QByteArray::fromHex("7a70ffffff00"), Responder(), false);
        // Selected while the processor has no data of the responder, so there is nothing to fill
        // the panel with.
        list->SelectRow(rowOf(device));
        for (const auto& group : RDMList::rdmConfigRows) {
            for (QTreeWidgetItem* r : group.rows)
                QCOMPARE(r->text(1), QString());
        }
        serve();
        // The answers alone leave the panel empty; it is the refresh below that makes it fill.
        QCOMPARE(panelRow(QStringLiteral("RDM Version"))->text(1), QString());
        emit panel->ButtonPressed(QStringLiteral("refresh_all"));
        serve();
        QCOMPARE(panelRow(QStringLiteral("RDM Version"))->text(1), QStringLiteral("1.0"));
        QCOMPARE(panelRow(QStringLiteral("Lamp State"))->text(1), QStringLiteral("Not Supported"));
    }
};

QTEST_MAIN(tst_RDMList)
#include "tst_RDMList.moc"
