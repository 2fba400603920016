// The raw RDM request dialog against the request processor over a stand-in
// engine: what each tab sends, the pending list, the response dialogs, the
// time-out box and the refusals.
#include "Config/DynamicConfig.h"
#include "FakeArtNet.h"
#include "MessageBoxCloser.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "RdmPids.h"
#include "UI/CustomRDM/CustomPID.h"
#include "UI/CustomRDM/CustomRDMResponse.h"
#include "UI/HexEdit/HexEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::FakeArtNet;
using Ostrel::Test::MessageBoxCloser;
using Ostrel::UI::CustomPID;
using Ostrel::UI::CustomRDMResponse;
using Ostrel::UI::HexEdit;

namespace {

// DEVICE_INFO parameter data, one line per field.
const QByteArray kDeviceInfo = QByteArray::fromHex(
    "0100"     // RDM Protocol Version 1.0
    "1234"     // Device Model ID
    "0509"     // Product Category
    "00000007" // Software Version ID
    "0004"     // DMX Footprint
    "01"       // DMX Personality
    "03"       // Number of Personalities
    "0001"     // DMX Start Address
    "0000"     // Sub-Device Count
    "00");     // Sensor Count

// Walks the application's top-level widgets, since a response dialog is a window of its own and
// need not be a child of the request dialog. Hidden dialogs count too as long as they exist, so
// the result is only meaningful because cleanup() deletes the dialogs of the test before.
QList<CustomRDMResponse*> responseDialogs()
{
    QList<CustomRDMResponse*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CustomRDMResponse*>(widget))
            found.append(dialog);
    }
    return found;
}

QString labelText(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

// Each test works the dialog through its widgets, found by object name, and plays the network side
// through the fake: a press leaves an entry in fake->requests, and fake->answer() delivers the
// reply for it. Qt Test calls init() before and cleanup() after every test function and every data
// row, so no request, dialog or processor carries over.
class tst_CustomPID : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeArtNet> fake;
    // Built on the raw pointer of fake, so it has to go first. cleanup() keeps that order, and so
    // does the declaration order here, as members are destroyed in reverse.
    std::unique_ptr<RDMProcessor> processor;
    // Borrowed pointers, set again by every init(). The tests do not delete them.
    ArtRdmDevice* first = nullptr;
    ArtRdmDevice* second = nullptr;

    // The dialog has no parent and lives on the heap, as its delete-on-close attribute requires;
    // whatever is still open is deleted by cleanup(). It takes the processor that exists at the
    // time of the call, so a test that swaps the processor must do so before calling this.
    CustomPID* open(ArtRdmDevice* device)
    {
        auto* dialog = new CustomPID(device, processor.get(), nullptr);
        dialog->show();
        return dialog;
    }
    // Sets the text in code, but the field's limit of six characters still applies: "0x00F0" just
    // fits, while anything longer would be cut before the dialog reads it.
    void setPid(CustomPID* dialog, const QString& text)
    {
        dialog->findChild<QLineEdit*>(QStringLiteral("PIDEdit"))->setText(text);
    }
    // The click is delivered synchronously, so the button's handler has run when this returns.
    // That is why tests can look at fake->requests and pendingRequests() on the very next line.
    void press(CustomPID* dialog, const char* button)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

private slots:
    // Qt Test runs this once, before the first init(), so the protocol set-up is done before any
    // processor or device is made.
    void initTestCase() { RDM::RDMProtocol::Init(); }

    // Builds a fresh fake, a processor on top of it and two labelled responders. The processor has
    // to exist before the announcements, because its greetings are what the loop below answers.
    // That loop walks a copy of the request list, so it stays valid even if answering changes the
    // original.
    void init()
    {
        fake = std::make_unique<FakeArtNet>();
        // A long tick: tests that want time-outs drive them.
        RDM::RDMProcessorTimings timings;
        // 100000 ms is 100 seconds, far longer than a test runs, so neither a tick nor a poll adds
        // requests or time-outs of its own.
        timings.tickMs = 100000;
        timings.pollMs = 100000;
        processor = std::make_unique<RDMProcessor>(fake.get(), timings);
        first = fake->announce(QByteArray::fromHex("7a70ffffff00"));
        second = fake->announce(QByteArray::fromHex("7a70ffffff01"));
        // The explicit length of 10 keeps the two zero bytes behind the eight characters; without
        // it the array would end at the first zero. The titles and labels expected below are plain
        // "Dimmer 1", so this padding must not show up in them.
        first->properties->getField(QStringLiteral("Device Label"))->setData(QByteArray("Dimmer 1\0\0", 10));
        second->properties->getField(QStringLiteral("Device Label"))->setData(QByteArray("Spot 2"));
        // Each greeting (GET DEVICE_INFO) refused, so the queues start empty.
        for (const FakeArtNet::Request& request : QVector<FakeArtNet::Request>(fake->requests))
            fake->answer(request, QByteArray::fromHex("0000"), false);
        // From here on the list holds only what a test causes, which lets the tests compare its
        // size with 0 or 1.
        fake->requests.clear();
    }

    // Takes things down from the top: the dialogs were given the processor, and the processor was
    // given the fake. Reversing the order would leave pointers to destroyed objects behind.
    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Also catches dialogs left open by a failed check, since QCOMPARE and QVERIFY return
            // from the test at once and skip the rest of it.
            if (qobject_cast<QDialog*>(widget))
                delete widget;
        }
        // Before the fake, whose raw pointer it was built with.
        processor.reset();
        fake.reset();
    }

    void form()
    {
        CustomPID* dialog = open(first);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Custom PID - Dimmer 1"));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("  Raw  "));
        // Six characters hold "0x" and four digits. The ten of the next check hold the largest
        // 4-byte value in either notation, 0xFFFFFFFF or 4294967295.
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("PIDEdit"))->maxLength(), 6);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("byteEditQuad"))->maxLength(), 10);
        auto* amount = dialog->findChild<QSpinBox*>(QStringLiteral("byteAmount"));
        // The count reaches the 231 bytes one RDM message carries.
        QCOMPARE(amount->maximum(), 231);
        QCOMPARE(amount->value(), 0);
    }

    // What was typed is sent as typed, or refused with a message before
    // anything is sent: the PID in hexadecimal, each tab's number in its
    // own width.
    void whatIsSent_data()
    {
        // The tab column is the index in the tab widget: 0 sends one byte, 1 two bytes, 2 four
        // bytes and 3 the raw bytes. A sentPid of -1 marks a refusal, and only then is the message
        // column checked.
        QTest::addColumn<QString>("pid");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sentPid"); // -1: refused
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message"); // a part of the refusal
        // 0x01FE goes out most significant byte first, as 01 fe. The next row types the same value
        // in decimal, 510 = 1 * 256 + 254, and expects the same bytes.
        QTest::newRow("PID as the tables write it") << "00F0" << 1 << "0x01FE" << 0x00F0 << QByteArray::fromHex("01fe") << "";
        QTest::newRow("PID with 0x") << "0x00F0" << 1 << "510" << 0x00F0 << QByteArray::fromHex("01fe") << "";
        QTest::newRow("1 byte 0x1F") << "1000" << 0 << "0x1F" << 0x1000 << QByteArray::fromHex("1f") << "";
        QTest::newRow("1 byte 255") << "1000" << 0 << "255" << 0x1000 << QByteArray::fromHex("ff") << "";
        QTest::newRow("4 bytes 1") << "0400" << 2 << "1" << 0x0400 << QByteArray::fromHex("00000001") << "";
        // No bytes at all is a valid request on the raw tab, whereas an empty number tab is
        // refused further down.
        QTest::newRow("raw, no bytes") << "0082" << 3 << "" << 0x0082 << QByteArray() << "";
        // 257 is 0x101, so keeping only its low byte would quietly send 01.
        QTest::newRow("1 byte 257: refused, not sent as 1")
            << "1000" << 0 << "257" << -1 << QByteArray() << "\"257\" does not fit the 1 Byte tab";
        QTest::newRow("1 byte 0X1F: no number") << "1000" << 0 << "0X1F" << -1 << QByteArray() << "\"0X1F\" does not fit";
        QTest::newRow("2 bytes 65536") << "00F0" << 1 << "65536" << -1 << QByteArray() << "2 Bytes tab";
        QTest::newRow("an empty tab") << "00F0" << 1 << "" << -1 << QByteArray() << "The 2 Bytes tab is empty";
        // The rows with a bad PID use the raw tab without bytes, so nothing but the PID can cause
        // the refusal.
        QTest::newRow("PID not hexadecimal") << "00G0" << 3 << "" << -1 << QByteArray() << "\"00G0\" is not a PID";
        // Five digits without "0x", because "0x10082" has seven characters and the field would cut
        // it to "0x1008", a valid PID.
        QTest::newRow("PID wider than 16 bits") << "10082" << 3 << "" << -1 << QByteArray() << "\"10082\" is not a PID";
        QTest::newRow("no PID") << "" << 3 << "" << -1 << QByteArray() << "No PID was typed";
    }
    // Fills the form, presses Set and then takes one of two paths: a refusal must leave no request
    // and no pending entry and show one warning, while a success must hand the fake exactly one
    // SET and show no box.
    void whatIsSent()
    {
        QFETCH(QString, pid);
        QFETCH(int, tab);
        QFETCH(QString, text);
        QFETCH(int, sentPid);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        // Has to exist before the press, so that it is there when a box appears.
        MessageBoxCloser closer;
        CustomPID* dialog = open(first);
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        tabs->setCurrentIndex(tab);
        // The same text goes into all three number fields, so only the selected tab decides what
        // is read. For "510" on tab 1, the one-byte field holds a number too wide for it, and this
        // must not cause a refusal.
        for (const char* name : { "byteEdit", "byteEditDouble", "byteEditQuad" })
            dialog->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
        setPid(dialog, pid);
        press(dialog, "setButton");
        if (sentPid < 0) {
            QCOMPARE(fake->requests.size(), 0);
            QCOMPARE(dialog->pendingRequests().size(), 0);
            // Retries while events are processed, because the box need not have been seen and
            // closed when the press returns.
            QTRY_COMPARE(closer.count(), 1);
            QCOMPARE(closer.boxes().first().icon, int(QMessageBox::Warning));
            QCOMPARE(closer.boxes().first().title, QStringLiteral("Custom PID - Dimmer 1"));
            QVERIFY2(closer.boxes().first().text.contains(message), qPrintable(closer.boxes().first().text));
            QVERIFY(closer.boxes().first().text.endsWith(QStringLiteral("Nothing was sent.")));
            return;
        }
        QCOMPARE(fake->requests.size(), 1);
        QCOMPARE(fake->last().device, first);
        QCOMPARE(fake->last().pid, quint16(sentPid));
        QCOMPARE(fake->last().isGet, false);
        QCOMPARE(fake->last().data, data);
        QCOMPARE(closer.count(), 0);
    }

    // Follows the byte count and the hex editor as they change each other: growing adds zero bytes
    // at the end, shrinking drops bytes from the end, and what was typed stays in front.
    void rawBytes()
    {
        CustomPID* dialog = open(first);
        auto* amount = dialog->findChild<QSpinBox*>(QStringLiteral("byteAmount"));
        auto* hex = dialog->findChild<HexEdit*>(QStringLiteral("hexEdit"));
        amount->setValue(3);
        QCOMPARE(hex->data(), QByteArray(3, '\0'));
        hex->setFocus();
        // Four hex digits overwrite the first two of the three zero bytes, which gives 12 ab 00
        // and leaves the length alone.
        QTest::keyClicks(hex, "12ab");
        QCOMPARE(dialog->rawBytes(), QByteArray::fromHex("12ab00"));
        amount->setValue(4);
        QCOMPARE(dialog->rawBytes(), QByteArray::fromHex("12ab0000"));
        amount->setValue(1);
        QCOMPARE(dialog->rawBytes(), QByteArray::fromHex("12"));
        QCOMPARE(hex->data(), QByteArray::fromHex("12"));
        // The legal lengths up to 231 bytes can be made, no more.
        amount->setValue(231);
        QCOMPARE(dialog->rawBytes().size(), 231);
        // The spin box limits the value to its maximum, so 300 becomes 231.
        amount->setValue(300);
        QCOMPARE(dialog->rawBytes().size(), 231);
        amount->setValue(1);
        setPid(dialog, QStringLiteral("00F0"));
        // No tab is selected first because the dialog opens on the raw one. The check below also
        // shows that a GET carries the typed data, not only a SET.
        press(dialog, "getButton");
        QCOMPARE(fake->last().pid, quint16(0x00F0));
        QCOMPARE(fake->last().data, QByteArray::fromHex("12"));
    }

    // An answer opens one response dialog with what came back.
    void responses_data()
    {
        QTest::addColumn<bool>("isGet");
        QTest::addColumn<bool>("ack");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reason"); // beside NACK; <none> without a label
        QTest::newRow("GET ACK") << true << true << kDeviceInfo << "GET RESPONSE" << "<none>";
        QTest::newRow("GET NACK with its reason") << true << false << QByteArray::fromHex("0000") << "GET RESPONSE"
                                                  << "UNKNOWN_PID (the responder does not know this parameter)";
        QTest::newRow("SET ACK, no data") << false << true << QByteArray() << "SET RESPONSE" << "<none>";
        QTest::newRow("SET NACK, out of range") << false << false << QByteArray::fromHex("0006") << "SET RESPONSE"
                                                << "DATA_OUT_OF_RANGE (value out of range)";
        // The two data bytes are read most significant first, so 01 00 is shown as 0x0100. An
        // unknown code still gets a text, and the next row expects one even where the reason bytes
        // are absent.
        QTest::newRow("SET NACK, a code the standard lacks") << false << false << QByteArray::fromHex("0100")
                                                             << "SET RESPONSE" << "unknown reason 0x0100";
        QTest::newRow("SET NACK without data") << false << false << QByteArray() << "SET RESPONSE" << "no reason given";
    }
    // One press, one answer, one dialog. The pending entry has to be there before the answer and
    // gone right after it.
    void responses()
    {
        QFETCH(bool, isGet);
        QFETCH(bool, ack);
        QFETCH(QByteArray, data);
        QFETCH(QString, type);
        QFETCH(QString, reason);
        CustomPID* dialog = open(first);
        setPid(dialog, QStringLiteral("0x60"));
        press(dialog, isGet ? "getButton" : "setButton");
        QCOMPARE(dialog->pendingRequests().size(), 1);
        // The answer takes effect within this call, so the pending list and the response dialog
        // are checked without waiting for events.
        fake->answer(fake->last(), data, ack);
        QCOMPARE(dialog->pendingRequests().size(), 0);

        const auto dialogs = responseDialogs();
        QCOMPARE(dialogs.size(), 1);
        CustomRDMResponse* response = dialogs.first();
        QCOMPARE(response->windowTitle(), QStringLiteral("Response"));
        QVERIFY(response->isVisible());
        QCOMPARE(labelText(response, "deviceLabel"), QStringLiteral("Dimmer 1"));
        QCOMPARE(labelText(response, "pidLabel"), QStringLiteral("0x60"));
        QCOMPARE(labelText(response, "responseTypeLabel"), type);
        QCOMPARE(labelText(response, "ackLabel"), ack ? QStringLiteral("ACK") : QStringLiteral("NACK"));
        QCOMPARE(labelText(response, "reasonLabel"), reason);
        auto* hex = response->findChild<HexEdit*>(QStringLiteral("hexData"));
        QCOMPARE(hex->data(), data);
        QVERIFY(hex->isReadOnly());
        QVERIFY(!hex->hexCaps());
        QCOMPARE(hex->bytesPerLine(), 16);
    }

    // Both presses ask for the same PID on the same device with the same empty data, so the second
    // one duplicates a request that is still unanswered. The single answer then has to clear the
    // list and open one dialog, not two.
    void twiceBeforeTheAnswerSendsOnce()
    {
        CustomPID* dialog = open(first);
        setPid(dialog, QStringLiteral("0x60"));
        press(dialog, "getButton");
        press(dialog, "getButton");
        QCOMPARE(fake->requests.size(), 1);
        // The refused second press is not kept as pending.
        QCOMPARE(dialog->pendingRequests().size(), 1);
        fake->answer(fake->last(), kDeviceInfo);
        QCOMPARE(responseDialogs().size(), 1);
        QCOMPARE(dialog->pendingRequests().size(), 0);
    }

    void refusedRequestsAreNotPending()
    {
        // No node holds the responder: nothing goes out, nothing waits.
        fake->unheld.insert(first);
        CustomPID* dialog = open(first);
        setPid(dialog, QStringLiteral("0x60"));
        press(dialog, "getButton");
        QCOMPARE(dialog->pendingRequests().size(), 0);
        // Nor for a responder the processor does not know.
        std::unique_ptr<ArtRdmDevice> stranger = std::make_unique<ArtRdmDevice>(QByteArray::fromHex("000100000001"));
        // This dialog gets a device that was never announced to the fake.
        CustomPID* other = open(stranger.get());
        setPid(other, QStringLiteral("0x60"));
        press(other, "getButton");
        QCOMPARE(other->pendingRequests().size(), 0);
        // Deleted here instead of in cleanup(), because the stranger it points to is destroyed
        // when this function returns.
        delete other;
    }

    // Both dialogs ask for the same PID, so the PID cannot tell the answers apart. Answering only
    // the first request must open one response, for Dimmer 1, and leave the second dialog waiting.
    void answersGoToTheirOwnDialog()
    {
        CustomPID* a = open(first);
        CustomPID* b = open(second);
        setPid(a, QStringLiteral("0x60"));
        setPid(b, QStringLiteral("0x60"));
        press(a, "getButton");
        // A copy, since last() refers to the other dialog's request after the next press.
        const FakeArtNet::Request toFirst = fake->last();
        press(b, "getButton");
        fake->answer(toFirst, kDeviceInfo);
        const auto dialogs = responseDialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(labelText(dialogs.first(), "deviceLabel"), QStringLiteral("Dimmer 1"));
        QCOMPARE(a->pendingRequests().size(), 0);
        QCOMPARE(b->pendingRequests().size(), 1);
    }

    void oversizedDataIsRefused()
    {
        MessageBoxCloser closer;
        CustomPID* dialog = open(first);
        auto* hex = dialog->findChild<HexEdit*>(QStringLiteral("hexEdit"));
        // Set directly on the editor, as the byte count field stops at 231 and could not produce
        // 300 bytes.
        hex->setData(QByteArray(300, '\0'));
        hex->setFocus();
        QTest::keyClicks(hex, "1"); // an edit hands the editor's bytes to the dialog
        QCOMPARE(dialog->rawBytes().size(), 300);
        setPid(dialog, QStringLiteral("0x82"));
        press(dialog, "setButton");
        QCOMPARE(fake->requests.size(), 0);
        QCOMPARE(dialog->pendingRequests().size(), 0);
        QTRY_COMPARE(closer.count(), 1);
        // The refusal has to name the limit of 231 bytes.
        QVERIFY(closer.boxes().first().text.contains(QStringLiteral("231")));
        QCOMPARE(closer.boxes().first().icon, int(QMessageBox::Warning));
    }

    // Emits the time-out signal by hand instead of waiting for a tick, which init() has put 100
    // seconds away. This allows a look at the state between the signal and the box.
    void timeoutBoxAfterTheTick()
    {
        MessageBoxCloser closer;
        CustomPID* dialog = open(first);
        setPid(dialog, QStringLiteral("0x00E0"));
        press(dialog, "getButton");
        const FakeArtNet::Request request = fake->last();
        QCOMPARE(dialog->pendingRequests().size(), 1);

        // The signal as the processor's tick sends it: the entry goes at
        // once, the box only once the tick is over.
        bool boxDuringSignal = true;
        // Starting from true makes the test fail if this lambda never runs. It records whether a
        // message box is visible while the signal is still being delivered.
        connect(processor.get(), &RDMProcessor::CustomMessageTimeout, this, [&] {
            boxDuringSignal = false;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                    boxDuringSignal = true;
            }
        });
        // The dialog finds its entry by the send ID, so the ID must come from the request that was
        // really made.
        emit processor->CustomMessageTimeout(request.sendID, DMX_PERSONALITY);
        QVERIFY(!boxDuringSignal);
        QCOMPARE(dialog->pendingRequests().size(), 0);
        QTRY_COMPARE(closer.count(), 1);
        QCOMPARE(closer.boxes().first().title, QStringLiteral("Message Timeout - Dimmer 1"));
        // The PID was typed as 0x00E0 but appears as 0xe0, in lower case and without leading
        // zeros.
        QCOMPARE(closer.boxes().first().text, QStringLiteral("Custom RDM message timeout. PID: 0xe0\nPlease try again."));
        QCOMPARE(closer.boxes().first().icon, int(QMessageBox::Critical));

        // Once only, and never for another dialog's request.
        emit processor->CustomMessageTimeout(request.sendID, DMX_PERSONALITY);
        emit processor->CustomMessageTimeout(request.sendID + 100, DMX_PERSONALITY);
        // Gives a box that is put off to the event loop time to appear; without the wait the count
        // would still be 1 even if another box were on its way.
        QTest::qWait(50);
        QCOMPARE(closer.count(), 1);
    }

    // Here the whole path runs by itself, from the processor's timer to the message box, with no
    // signal emitted by the test.
    void timeoutThroughTheQueue()
    {
        // The processor's own tick: armed, unanswered for 20 ticks.
        processor.reset();
        RDM::RDMProcessorTimings timings;
        // At 5 ms a tick, 20 ticks take about 100 ms, well inside the 5000 ms allowed below.
        timings.tickMs = 5;
        timings.pollMs = 100000;
        processor = std::make_unique<RDMProcessor>(fake.get(), timings);
        fake->announce(QByteArray::fromHex("7a70ffffff02"))
            ->properties->getField(QStringLiteral("Device Label"))
            ->setData(QByteArray("Wash 3"));
        // The responder just announced is taken from the end of the device list.
        ArtRdmDevice* third = fake->GetRDMDevices().last();
        MessageBoxCloser closer;
        CustomPID* dialog = open(third);
        // A PID other than that of the greeting, so the press makes a request of its own instead
        // of repeating one that is pending.
        setPid(dialog, QStringLiteral("0xc0")); // its greeting, GET DEVICE_INFO, is still pending
        press(dialog, "getButton");
        // Reports the dialog's request as sent, which arms it; the ticks then count towards its
        // time-out.
        fake->sent(fake->last().sendID);
        QTRY_COMPARE_WITH_TIMEOUT(closer.count(), 1, 5000);
        QCOMPARE(closer.boxes().first().title, QStringLiteral("Message Timeout - Wash 3"));
        QCOMPARE(dialog->pendingRequests().size(), 0);
        Q_UNUSED(DEVICE_INFO);
    }
};

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(tst_CustomPID)
#include "tst_CustomPID.moc"
