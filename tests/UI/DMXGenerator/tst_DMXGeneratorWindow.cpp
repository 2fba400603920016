// The DMX generator driven one step at a time (its own 33 ms timer is
// stopped): the effects' levels, the protocol, universe and address rules,
// Start and Stop per protocol, the banner's blink and the clean-up.
#include "FakeSerialPort.h"
#include "GeneratorEngines.h"
#include "LogCapture.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "StubArtNetEngine.h"

#include "Log/Log.h"
#include "Log/Notice.h"

#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/GraphicsTextItem.h"
#include "UI/DMXGenerator/DMXGeneratorWindow.h"
#include "UI/DMXGenerator/DMXGeneratorWindowForm.h"
#include "UI/DMXGenerator/GeneratorStreams.h"
#include "USB/DmxOutput.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"
#include "USB/USBWorker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test;
using UI::DMXGeneratorWindow;

// One setting of the form, applied through its widget as a user would.
struct Setting {
    // For Effect the value is a tab index: 0 manual, 1 sine, 2 chase. For Fill any non-zero value
    // ticks the box. For the other kinds it goes straight to the spin box or slider. A list of
    // settings is applied in order, and the order counts, because Start and End can push each
    // other.
    enum Kind { Effect, Start, End, Manual, SineSpeed, SineWidth, ChaseSpeed, ChaseWidth, Fill } kind;
    int value;
};
using Settings = QVector<Setting>;
// (channel, level) pairs a case expects after its steps.
using Levels = QVector<QPair<int, int>>;
// The data tables store these types in a QVariant, so addColumn and QFETCH need them known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(Levels)

class tst_DMXGeneratorWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingArtNet> artNet;
    std::unique_ptr<RecordingSacn> sacn;
    // The USB settings get an engine of their own, so nothing they do with it can show up in the
    // stream lists and counters the tests read from artNet.
    std::unique_ptr<StubArtNetEngine> usbEngine;
    std::unique_ptr<USB::USBSettings> usb;
    std::unique_ptr<DMXGeneratorWindow> gen;

    // value(0) gives a null pointer when the list is empty, as it is once the window has been
    // destroyed, so use this and sacnStream() only while a generator exists.
    RecordingArtNetStream* artStream() const { return artNet->streams.value(0); }
    RecordingSacnStream* sacnStream() const { return sacn->streams.value(0); }

    static void apply(UI::Ui_DMXGeneratorWindow* ui, const Setting& s)
    {
        switch (s.kind) {
        case Setting::Effect: ui->tabWidget->setCurrentIndex(s.value); break;
        case Setting::Start: ui->startChSpin->setValue(s.value); break;
        case Setting::End: ui->endChSpin->setValue(s.value); break;
        case Setting::Manual: ui->manualValueSlider->setValue(s.value); break;
        case Setting::SineSpeed: ui->sineSpeedSlider->setValue(s.value); break;
        case Setting::SineWidth: ui->sineWidthSlider->setValue(s.value); break;
        case Setting::ChaseSpeed: ui->chaseSpeedSlider->setValue(s.value); break;
        case Setting::ChaseWidth: ui->chaseWidthSlider->setValue(s.value); break;
        case Setting::Fill: ui->chaseFillCheckbox->setChecked(s.value != 0); break;
        }
    }

    static int count(const QByteArray& levels, quint8 level)
    {
        // QByteArray holds char, which is signed on some platforms. Converting the wanted level to
        // char as well makes 255 match there too, where both sides become -1.
        return int(std::count(levels.begin(), levels.end(), char(level)));
    }
    // Runs of consecutive 255s.
    static int blocks(const QByteArray& levels)
    {
        int n = 0;
        for (int i = 0; i < levels.size(); ++i) {
            // A run is counted at its first 255, the one whose left neighbour is something else:
            // 0, 255, 255, 0, 255 gives 2. The test for i == 0 comes first so that nothing before
            // the array is read. An empty array gives 0.
            if (quint8(levels[i]) == 255 && (i == 0 || quint8(levels[i - 1]) != 255))
                ++n;
        }
        return n;
    }

private slots:
    void initTestCase() { Log::init(false); }
    void init()
    {
        // The engines come first because the window takes plain pointers to them and makes its
        // streams in them while it is being constructed.
        artNet = std::make_unique<RecordingArtNet>();
        sacn = std::make_unique<RecordingSacn>();
        usbEngine = std::make_unique<StubArtNetEngine>();
        usb = std::make_unique<USB::USBSettings>(usbEngine.get());
        // Set before any test calls CreateDevice, so that a port a device opens is a fake one
        // whatever port it asks for, and no hardware is needed.
        usb->setSerialFactory([](const USB::SerialAPI::SerialPort&) { return std::make_shared<FakeSerialPort>(nullptr, nullptr); });
        gen = std::make_unique<DMXGeneratorWindow>(artNet.get(), sacn.get(), usb.get());
        // With the timer stopped, one call of updateFunction() is exactly one step. Left running,
        // it would add steps of its own whenever a test lets the event loop run, and the phase and
        // blink counts would drift.
        gen->stepTimer()->stop();
    }
    void cleanup()
    {
        // The window goes first: its destructor removes its streams from both engines and stops
        // the USB output, so all three must still be alive. The USB settings go before the engine
        // they were given for the same reason of lifetime.
        gen.reset();
        usb.reset();
        usbEngine.reset();
        sacn.reset();
        artNet.reset();
    }

    void constructionMakesTwoIdleStreams()
    {
        QCOMPARE(artNet->streams.size(), 1);
        QCOMPARE(sacn->streams.size(), 1);
        // The global pointers must name the very streams recorded by the fakes, since other
        // windows, such as the DMX monitor, reach the generator through them.
        QCOMPARE(UI::dmxGenStream, static_cast<ArtNet::I_ArtNetStream*>(artStream()));
        QCOMPARE(UI::dmxSacnGen, static_cast<sACN::I_sACNStream*>(sacnStream()));
        QCOMPARE(artStream()->ip, QHostAddress(QStringLiteral("255.255.255.255")));
        QCOMPARE(artStream()->port, quint16(6454));
        QCOMPARE(artStream()->getUni(), quint16(1));
        // sACN derives the multicast group from the universe: 239.255, then its high byte and its
        // low byte. Universe 1 gives 239.255.0.1.
        QCOMPARE(sacnStream()->ip, QHostAddress(QStringLiteral("239.255.0.1")));
        QCOMPARE(sacnStream()->getUni(), quint16(1));
        QVERIFY(!artStream()->started);
        QVERIFY(!sacnStream()->started);
        QCOMPARE(artStream()->getDmxData(), QByteArray(512, '\0'));
        QCOMPARE(gen->stepTimer()->interval(), 33);
        QCOMPARE(gen->form()->ipField->text(), QStringLiteral("255.255.255.255"));
        QCOMPARE(gen->form()->uniField->value(), 1);
        QCOMPARE(gen->size(), QSize(1010, 586));
        QVERIFY(!(gen->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void effects_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<int>("steps");
        QTest::addColumn<Levels>("expected");
        QTest::addColumn<int>("lit");    // how many levels are 255; -1: not checked
        QTest::addColumn<int>("blocks"); // runs of 255; -1: not checked

        QTest::newRow("manual 255 over 1-512") << Settings { { Setting::Manual, 255 } } << 1
                                               << Levels { { 1, 255 }, { 256, 255 }, { 512, 255 } } << 512 << 1;
        // The level is 77, so no channel is at 255 and both counts are 0. The pairs check both
        // edges of the range, 9 against 10 and 20 against 21.
        QTest::newRow("manual value outside the range is 0")
            << Settings { { Setting::Manual, 77 }, { Setting::Start, 10 }, { Setting::End, 20 } } << 1
            << Levels { { 9, 0 }, { 10, 77 }, { 20, 77 }, { 21, 0 } } << 0 << 0;
        // The four channels are 128 apart, a quarter of 512, so at width 100 one full wave fills
        // the range: middle, top, middle, bottom. The middle, 127.5, is cut to 127. Three steps
        // are run to show that speed 0 leaves the wave in place.
        QTest::newRow("sine frozen (speed 0), width 100: the wave's edges")
            << Settings { { Setting::Effect, 1 }, { Setting::SineSpeed, 0 } } << 3
            << Levels { { 1, 127 }, { 129, 254 }, { 257, 127 }, { 385, 0 } } << -1 << -1;
        // Channel 7 lies 6 places after channel 1, which is 6 * 360 / 512 = 4.2 degrees. Less the
        // 4 degrees moved, it sits just past the middle of the wave, at 127.98, which is cut to
        // 127.
        QTest::newRow("sine speed 400 moves the wave 4 degrees a step")
            << Settings { { Setting::Effect, 1 }, { Setting::SineSpeed, 400 } } << 1
            // channel 1 at -4 degrees: 127.5 - 127.5 * sin(4 deg) = 118.6
            << Levels { { 1, 118 }, { 7, 127 } } << -1 << -1;
        // No speed is set, so this case and the next two rest on the chase speed the form opens
        // with, which gives 4 a step: phase 4 after one step and 12 after three.
        QTest::newRow("chase, no fill, phase 4: channel 1 lit")
            << Settings { { Setting::Effect, 2 } } << 1 << Levels { { 1, 255 }, { 2, 0 }, { 512, 0 } } << 1 << 1;
        QTest::newRow("chase, no fill, phase 12: channel 2 lit")
            << Settings { { Setting::Effect, 2 } } << 3 << Levels { { 1, 0 }, { 2, 255 }, { 3, 0 } } << 1 << 1;
        // Phase 12 again lights the second channel, now 101, so the chase counts from the start of
        // the range and not from channel 1.
        QTest::newRow("chase, no fill, inside a range")
            << Settings { { Setting::Effect, 2 }, { Setting::Start, 100 }, { Setting::End, 103 } } << 3
            << Levels { { 100, 0 }, { 101, 255 }, { 102, 0 } } << 1 << 1;
        // A third of 512 is 170.7. The lit block runs from 44 to 214, both included, which is 214
        // - 44 + 1 = 171 channels. Speed 0 keeps the phase at 0, so the block's place is fixed.
        QTest::newRow("chase with fill, width 100: a third of the range")
            << Settings { { Setting::Effect, 2 }, { Setting::Fill, 1 }, { Setting::ChaseSpeed, 0 } } << 1
            << Levels { { 1, 0 }, { 43, 0 }, { 44, 255 }, { 214, 255 }, { 215, 0 } } << 171 << 1;
        // The list of levels is empty, so this case checks the number of blocks alone, not where
        // they lie.
        QTest::newRow("chase with fill, width 400: four blocks")
            << Settings { { Setting::Effect, 2 }, { Setting::Fill, 1 }, { Setting::ChaseSpeed, 0 }, { Setting::ChaseWidth, 400 } } << 1
            << Levels {} << -1 << 4;
        // The end is set first on purpose. With the start at 300 first and the end then set to
        // 200, the start would follow down instead and channel 200 would be the one lit.
        QTest::newRow("start above end: end follows, one channel")
            << Settings { { Setting::Manual, 255 }, { Setting::End, 200 }, { Setting::Start, 300 } } << 1
            << Levels { { 299, 0 }, { 300, 255 }, { 301, 0 } } << 1 << 1;
        QTest::newRow("end below start: start follows")
            << Settings { { Setting::Manual, 255 }, { Setting::Start, 50 }, { Setting::End, 10 } } << 1
            << Levels { { 10, 255 }, { 11, 0 } } << 1 << 1;
        // The wave begins at the start of the range, so the single channel gets the middle level,
        // 127, as channel 1 does over the full range. A range of length one must still give a
        // usable level.
        QTest::newRow("one-channel range under the sine")
            << Settings { { Setting::Effect, 1 }, { Setting::SineSpeed, 0 }, { Setting::Start, 512 }, { Setting::End, 512 } } << 1
            << Levels { { 511, 0 }, { 512, 127 } } << 0 << 0;
    }
    void effects()
    {
        QFETCH(Settings, settings);
        QFETCH(int, steps);
        QFETCH(Levels, expected);
        QFETCH(int, lit);
        QFETCH(int, blocks);

        // The cells are compared at the end, so the window is shown before stepping.
        // phaseGrowsBySpeed needs no show, as it reads nothing but the phase.
        gen->show();
        for (const Setting& s : settings)
            apply(gen->form(), s);
        for (int i = 0; i < steps; ++i)
            gen->updateFunction();

        // Taken once after the last step, so that the streams, the USB buffer and the cells below
        // are all compared with the same snapshot.
        const QByteArray levels = gen->levels();
        QCOMPARE(levels.size(), 512);
        // Channels count from 1 and the array from 0, hence channel - 1. The cast to quint8 is
        // needed where char is signed: a level of 255 would otherwise read as -1 and never match.
        for (const auto& [channel, level] : expected)
            QVERIFY2(quint8(levels[channel - 1]) == level,
                qPrintable(QStringLiteral("channel %1: %2, expected %3").arg(channel).arg(quint8(levels[channel - 1])).arg(level)));
        if (lit >= 0)
            QCOMPARE(count(levels, 255), lit);
        // The fetched int named blocks hides the helper function of the same name, so the call has
        // to go through this.
        if (blocks >= 0)
            QCOMPARE(this->blocks(levels), blocks);

        // The same levels reach both streams, the USB buffer and the cells,
        // whatever the protocol.
        QCOMPARE(artStream()->getDmxData(), levels);
        QCOMPARE(sacnStream()->getDmxData(), levels);
        QCOMPARE(USB::dmxLevelsForOutput(), levels);
        QCOMPARE(gen->cells().size(), 512);
        // These are channels 1, 43, 129, 300 and 512. Several are the points where a case has an
        // edge: 43 is the last dark channel before the filled block, 129 the top of the sine, 300
        // the single channel left when the start passes the end.
        for (int i : { 0, 42, 128, 299, 511 })
            QCOMPARE(gen->cells()[i]->value(), quint8(levels[i]));
    }

    void phaseGrowsBySpeed_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("steps");
        QTest::addColumn<float>("phase");

        // The phase grows by speed / 100 a step: 400 over 5 steps gives 20, 1 over 100 steps gives
        // 1, and 800 over 3 steps gives 24. Under the manual effect it stays at 0 even with both
        // speed sliders at 800.
        QTest::newRow("manual leaves it") << 0 << 800 << 5 << 0.0f;
        QTest::newRow("sine 400") << 1 << 400 << 5 << 20.0f;
        QTest::newRow("sine 0 freezes") << 1 << 0 << 5 << 0.0f;
        QTest::newRow("sine 1: hundredths") << 1 << 1 << 100 << 1.0f;
        QTest::newRow("chase 800") << 2 << 800 << 3 << 24.0f;
    }
    void phaseGrowsBySpeed()
    {
        QFETCH(int, effect);
        QFETCH(int, speed);
        QFETCH(int, steps);
        QFETCH(float, phase);

        gen->form()->tabWidget->setCurrentIndex(effect);
        // Both speed sliders get the same value, so the chosen tab alone decides whether the phase
        // moves.
        gen->form()->sineSpeedSlider->setValue(speed);
        gen->form()->chaseSpeedSlider->setValue(speed);
        for (int i = 0; i < steps; ++i)
            gen->updateFunction();
        // The phase is a sum of floats, and a hundred additions of 0.01 do not land exactly on 1,
        // so a small difference is allowed.
        QVERIFY2(qAbs(gen->phase() - phase) < 1e-3f, qPrintable(QString::number(double(gen->phase()))));
    }

    void protocolAndUniverse_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("universe"); // set before the protocol
        QTest::addColumn<int>("universeAfter");
        QTest::addColumn<QString>("ipText");
        QTest::addColumn<bool>("ipEnabled");
        QTest::addColumn<bool>("universeEnabled");
        QTest::addColumn<QString>("sacnAddress");
        QTest::addColumn<QList<quint16>>("joined");

        QTest::newRow("sACN, universe 0 becomes 1") << 1 << 0 << 1 << "239.255.0.1" << false << true << "239.255.0.1"
                                                   << QList<quint16> { 1 };
        // 300 is 1 * 256 + 44, hence 239.255.1.44. Universe 65535 has both bytes at 255.
        QTest::newRow("sACN, universe 300") << 1 << 300 << 300 << "239.255.1.44" << false << true << "239.255.1.44"
                                           << QList<quint16> { 300 };
        QTest::newRow("sACN, universe 65535") << 1 << 65535 << 65535 << "239.255.255.255" << false << true << "239.255.255.255"
                                             << QList<quint16> { 65535 };
        // Universe 7 reaches both streams, yet the sACN stream keeps the address of universe 1:
        // the multicast address is worked out when sACN is chosen, not while another protocol is.
        QTest::newRow("USB empties and disables the address") << 2 << 7 << 7 << "" << false << false << "239.255.0.1"
                                                              << QList<quint16> {};
        QTest::newRow("Art-Net keeps universe 0") << 0 << 0 << 0 << "255.255.255.255" << true << true << "239.255.0.1"
                                                  << QList<quint16> {};
    }
    void protocolAndUniverse()
    {
        QFETCH(int, protocol);
        QFETCH(int, universe);
        QFETCH(int, universeAfter);
        QFETCH(QString, ipText);
        QFETCH(bool, ipEnabled);
        QFETCH(bool, universeEnabled);
        QFETCH(QString, sacnAddress);
        QFETCH(QList<quint16>, joined);

        gen->form()->uniField->setValue(universe);
        // Setting the universe may already have asked for a join. Clearing the record here leaves
        // just what the change of protocol causes.
        sacn->joined.clear();
        gen->form()->protField->setCurrentIndex(protocol);
        QCOMPARE(gen->protocol(), protocol);
        QCOMPARE(gen->universe(), universeAfter);
        QCOMPARE(gen->form()->uniField->value(), universeAfter);
        QCOMPARE(gen->form()->ipField->text(), ipText);
        QCOMPARE(gen->form()->ipField->isEnabled(), ipEnabled);
        QCOMPARE(gen->form()->uniField->isEnabled(), universeEnabled);
        // sACN has no universe 0, so the field's minimum rises to 1 under it, which is what turns
        // a 0 already there into 1. The other protocols go back to a minimum of 0.
        QCOMPARE(gen->form()->uniField->minimum(), protocol == 1 ? 1 : 0);
        QCOMPARE(sacnStream()->ip, QHostAddress(sacnAddress));
        QCOMPARE(artStream()->getUni(), quint16(universeAfter));
        QCOMPARE(sacnStream()->getUni(), quint16(universeAfter));
        // The last join is compared and not the whole list, because one change of protocol may
        // correct the universe on its way and join more than once.
        if (!joined.isEmpty())
            QCOMPARE(sacn->joined.last(), joined.last());
        else
            QVERIFY(sacn->joined.isEmpty());
    }

    // The universe is never touched: whatever protocols are chosen in turn,
    // both streams send on the universe the window shows.
    void streamsFollowTheShownUniverse_data()
    {
        QTest::addColumn<QList<int>>("protocols");
        QTest::addColumn<int>("shown");
        // With no protocol in the list nothing is changed at all, so this row checks the state the
        // constructor leaves.
        QTest::newRow("as opened") << QList<int> {} << 1;
        QTest::newRow("USB, then Art-Net") << QList<int> { 2, 0 } << 1;
        QTest::newRow("USB, then sACN") << QList<int> { 2, 1 } << 1;
        QTest::newRow("sACN, USB, Art-Net") << QList<int> { 1, 2, 0 } << 1;
        QTest::newRow("USB only") << QList<int> { 2 } << 1;
    }
    void streamsFollowTheShownUniverse()
    {
        QFETCH(QList<int>, protocols);
        QFETCH(int, shown);
        for (int protocol : protocols)
            gen->form()->protField->setCurrentIndex(protocol);
        QCOMPARE(gen->form()->uniField->value(), shown);
        QCOMPARE(gen->universe(), shown);
        QCOMPARE(artStream()->getUni(), quint16(shown));
        QCOMPARE(sacnStream()->getUni(), quint16(shown));
    }

    void artNetAddressIsKeptAcrossProtocols()
    {
        gen->form()->ipField->setText(QStringLiteral("10.77.0.2"));
        QCOMPARE(artStream()->ip, QHostAddress(QStringLiteral("10.77.0.2")));
        gen->form()->protField->setCurrentIndex(1);
        // The multicast address written under sACN reaches the Art-Net stream too.
        QCOMPARE(artStream()->ip, QHostAddress(QStringLiteral("239.255.0.1")));
        // The window keeps the Art-Net address apart from the stream's current one, which sACN has
        // just overwritten. That copy is what makes the way back possible.
        QCOMPARE(gen->artNetAddress(), QHostAddress(QStringLiteral("10.77.0.2")));
        // The way back goes through USB, which empties the field. The empty text must not replace
        // the kept address, or Art-Net would come back with nothing to send to.
        gen->form()->protField->setCurrentIndex(2);
        gen->form()->protField->setCurrentIndex(0);
        QCOMPARE(gen->form()->ipField->text(), QStringLiteral("10.77.0.2"));
        QCOMPARE(artStream()->ip, QHostAddress(QStringLiteral("10.77.0.2")));
        QCOMPARE(gen->destinationAddress(), QHostAddress(QStringLiteral("10.77.0.2")));
    }

    void partlyTypedAddressKeepsTheLastValidOne_data()
    {
        QTest::addColumn<QStringList>("typed"); // each text the field holds in turn
        QTest::addColumn<QString>("address");   // where the Art-Net stream sends afterwards

        QTest::newRow("typing 10.77.0.2 character by character")
            << QStringList { "1", "10", "10.", "10.7", "10.77", "10.77.", "10.77.0", "10.77.0.", "10.77.0.2" } << "10.77.0.2";
        QTest::newRow("field emptied") << QStringList { "" } << "255.255.255.255";
        QTest::newRow("stopped half-way") << QStringList { "10.77.0.2", "10.77.0.", "10.77." } << "10.77.0.2";
        // The text is set in one go, so the field never held the address without its dot. The
        // broadcast address from the start therefore remains.
        QTest::newRow("trailing dot") << QStringList { "192.168.1.1." } << "255.255.255.255";
    }
    void partlyTypedAddressKeepsTheLastValidOne()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, address);

        for (const QString& text : typed) {
            gen->form()->ipField->setText(text);
            // Never a null address on the wire, at any point of the typing.
            QVERIFY2(!artStream()->ip.isNull(), qPrintable(text));
        }
        QCOMPARE(artStream()->ip, QHostAddress(address));
        QCOMPARE(gen->artNetAddress(), QHostAddress(address));
        // Switching away and back restores the last valid address.
        gen->form()->protField->setCurrentIndex(1);
        gen->form()->protField->setCurrentIndex(0);
        QCOMPARE(artStream()->ip, QHostAddress(address));
    }

    void ipFieldAcceptsOnlyIPv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");

        QTest::newRow("address") << "10.0.0.1" << int(QValidator::Acceptable);
        QTest::newRow("broadcast") << "255.255.255.255" << int(QValidator::Acceptable);
        QTest::newRow("octet 256") << "256.0.0.1" << int(QValidator::Invalid);
        QTest::newRow("letters") << "a.b.c.d" << int(QValidator::Invalid);
        QTest::newRow("five octets") << "1.2.3.4.5" << int(QValidator::Invalid);
        // Intermediate is what lets a user go on typing. If a half-written address were Invalid,
        // the line edit would refuse the keystrokes that lead to a whole one.
        QTest::newRow("partial") << "10.0." << int(QValidator::Intermediate);
    }
    void ipFieldAcceptsOnlyIPv4()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        // validate() takes the text and the cursor position by reference, since a validator may
        // change both, so each needs a variable.
        int pos = 0;
        QCOMPARE(int(gen->form()->ipField->validator()->validate(text, pos)), state);
    }

    void startAndStopPerProtocol_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("artNetStarted");
        QTest::addColumn<bool>("sacnStarted");
        QTest::addColumn<int>("usbStarts");

        QTest::newRow("Art-Net") << 0 << true << false << 0;
        QTest::newRow("sACN") << 1 << false << true << 0;
        QTest::newRow("USB starts the USB output and neither stream") << 2 << false << false << 1;
    }
    void startAndStopPerProtocol()
    {
        QFETCH(int, protocol);
        QFETCH(bool, artNetStarted);
        QFETCH(bool, sacnStarted);
        QFETCH(int, usbStarts);

        USB::SerialAPI::SerialPort port;
        port.portName = QStringLiteral("ttyUSB0");
        port.serialNumber = QStringLiteral("GEN0001");
        USB::USBArtDevice* entry = usb->CreateDevice(port);
        QVERIFY(entry);
        // The interface is switched on in a mode that sends DMX, because Start under USB is
        // refused without one. It is done in all three rows, so the Art-Net and sACN rows prove
        // that an interface which is ready is still left alone.
        QVERIFY(entry->dev->Start(USB::USBWorker::kDmxAndRdm));
        QSignalSpy starts(entry->dev, &USB::USBDevice::StartDMXOutput);
        QSignalSpy stops(entry->dev, &USB::USBDevice::StopDMXOutput);

        gen->form()->protField->setCurrentIndex(protocol);
        QTest::mouseClick(gen->form()->startBtn, Qt::LeftButton);
        QVERIFY(gen->running());
        QVERIFY(!gen->form()->startBtn->isEnabled());
        QVERIFY(gen->form()->stopBtn->isEnabled());
        QVERIFY(!gen->form()->protField->isEnabled());
        // The universe can still be changed while Art-Net or sACN is running. The protocol cannot,
        // so the stream that was started is also the one in use when Stop is pressed.
        QVERIFY(gen->form()->uniField->isEnabled() == (protocol != 2));
        QCOMPARE(artStream()->started, artNetStarted);
        QCOMPARE(sacnStream()->started, sacnStarted);
        QCOMPARE(starts.count(), usbStarts);

        QTest::mouseClick(gen->form()->stopBtn, Qt::LeftButton);
        QVERIFY(!gen->running());
        QVERIFY(gen->form()->startBtn->isEnabled());
        QVERIFY(!gen->form()->stopBtn->isEnabled());
        QVERIFY(gen->form()->protField->isEnabled());
        QVERIFY(!artStream()->started);
        QVERIFY(!sacnStream()->started);
        // Stop tells the USB devices to stop whichever protocol was running, so the count is 1 in
        // the Art-Net and sACN rows too.
        QCOMPARE(stops.count(), 1);
    }

    // Start under USB needs an interface that is switched on and sends DMX;
    // without one it is refused with a box and a log line that say so, and
    // the generator stays stopped: Start lit, Stop grey, the banner blinks.
    void usbStartNeedsAnInterface_data()
    {
        QTest::addColumn<QList<int>>("interfaces"); // work types; -1: made, not switched on
        QTest::addColumn<bool>("starts");
        QTest::newRow("no interface") << QList<int> {} << false;
        QTest::newRow("one made, not switched on") << QList<int> { -1 } << false;
        QTest::newRow("one switched on for RDM only") << QList<int> { USB::USBWorker::kRdmOnly } << false;
        QTest::newRow("one switched on for DMX") << QList<int> { USB::USBWorker::kDmxOnly } << true;
        QTest::newRow("one for RDM/DMX") << QList<int> { USB::USBWorker::kDmxAndRdm } << true;
        // One interface that can send DMX is enough. StartDMXOutput is then emitted for all three
        // devices, the RDM-only and the idle one included, as the loop over the spies checks.
        QTest::newRow("RDM only and an idle one, then DMX")
            << QList<int> { USB::USBWorker::kRdmOnly, -1, USB::USBWorker::kDmxOnly } << true;
    }
    void usbStartNeedsAnInterface()
    {
        QFETCH(QList<int>, interfaces);
        QFETCH(bool, starts);
        // Notices are turned into message boxes for this test, and the closer watches for them.
        // The reporter is process-wide, so the last line of the test removes it again; otherwise
        // later tests would raise boxes too.
        showNoticesAsBoxes();
        MessageBoxCloser closer;
        LogCapture log;
        log.attach(Log::getLogger("USB"));
        QList<QSignalSpy*> spies;
        for (int i = 0; i < interfaces.size(); ++i) {
            USB::SerialAPI::SerialPort port;
            port.portName = QStringLiteral("ttyUSB%1").arg(i);
            port.serialNumber = QStringLiteral("GENUSB%1").arg(i);
            USB::USBArtDevice* entry = usb->CreateDevice(port);
            if (interfaces.at(i) >= 0)
                QVERIFY(entry->dev->Start(interfaces.at(i)));
            spies << new QSignalSpy(entry->dev, &USB::USBDevice::StartDMXOutput);
        }

        gen->show();
        gen->form()->protField->setCurrentIndex(2);
        // A refused start must leave the Stop button exactly as it was, so its state is noted
        // before the click.
        const bool stopBefore = gen->form()->stopBtn->isEnabled();
        QTest::mouseClick(gen->form()->startBtn, Qt::LeftButton);
        QCOMPARE(gen->running(), starts);
        QCOMPARE(gen->form()->startBtn->isEnabled(), !starts);
        QCOMPARE(gen->form()->stopBtn->isEnabled(), starts ? true : stopBefore);
        QCOMPARE(gen->form()->protField->isEnabled(), !starts);
        // The button must not stay drawn as pressed after a start that was refused.
        QVERIFY(!gen->form()->startBtn->isDown());
        for (QSignalSpy* spy : spies)
            QCOMPARE(spy->count(), starts ? 1 : 0);
        QVERIFY(!artStream()->started);
        QVERIFY(!sacnStream()->started);
        if (starts) {
            // A box could appear a little after the click, so the event loop runs for a moment
            // before the count of 0 means anything.
            QTest::qWait(50);
            QCOMPARE(closer.count(), 0);
        } else {
            QTRY_COMPARE(closer.count(), 1);
            QCOMPARE(closer.boxes().first().title, QStringLiteral("DMX Generator"));
            QVERIFY(closer.boxes().first().text.startsWith(QStringLiteral("No USB interface is switched on to send DMX")));
            QCOMPARE(closer.boxes().first().icon, int(QMessageBox::Critical));
            QCOMPARE(log.texts(QStringLiteral("USB")).filter(QStringLiteral("DMX generator not started")).size(), 1);
            // Still stopped: the banner goes on blinking.
            for (int i = 0; i < DMXGeneratorWindow::kBlinkSteps * 2; ++i)
                gen->updateFunction();
            // The banner is hidden for one blink period and shown for the next, so a single look
            // could fall in the hidden half. Two periods cover both, wherever the step count
            // stands, and one sighting is enough.
            bool shown = false;
            for (int i = 0; i < DMXGeneratorWindow::kBlinkSteps * 2; ++i) {
                gen->updateFunction();
                shown = shown || gen->banner()->draws();
            }
            QVERIFY(shown);
        }
        qDeleteAll(spies);
        Log::setNoticeReporter({});
    }

    void bannerBlinksWhileStopped()
    {
        gen->show();
        UI::GraphicsTextItem* banner = gen->banner();
        QCOMPARE(banner->text(), QStringLiteral("GENERATOR\nSTOPPED"));
        QCOMPARE(banner->color(), QColor(255, 0, 0));
        QCOMPARE(banner->zValue(), 1000.0);
        QVERIFY(!banner->draws());

        // Stopped: the banner changes only on steps divisible by 23, every
        // time: 23 steps shown, 23 hidden.
        QVector<int> toggles;
        bool last = banner->draws();
        // Any 138 steps in a row contain six multiples of 23. The first may ask for the state the
        // banner is already in and change nothing, so at least five changes are expected. The step
        // count is static and carries on from earlier tests, which is why the changes are checked
        // by divisibility and not from 0.
        for (int i = 0; i < 23 * 6; ++i) {
            gen->updateFunction();
            if (banner->draws() != last) {
                toggles << DMXGeneratorWindow::stepCount();
                last = banner->draws();
            }
        }
        QVERIFY(toggles.size() >= 5);
        for (int i = 0; i < toggles.size(); ++i) {
            QCOMPARE(toggles[i] % 23, 0);
            if (i > 0)
                QCOMPARE(toggles[i] - toggles[i - 1], 23);
        }

        // Running: hidden at the next blink step and stays hidden.
        gen->startGen();
        // These 92 steps pass four blink points, enough to hide a banner that was showing when the
        // generator started. After that it must be hidden at every single step.
        for (int i = 0; i < 23 * 4; ++i)
            gen->updateFunction();
        QVERIFY(!banner->draws());
        for (int i = 0; i < 23 * 4; ++i) {
            gen->updateFunction();
            QVERIFY(!banner->draws());
        }
    }

    void destructorRemovesStreamsAndStopsUsb()
    {
        USB::SerialAPI::SerialPort port;
        // This device is never switched on, and the stop signal is still expected from it: the
        // destructor tells the devices to stop without asking whether they were sending.
        port.serialNumber = QStringLiteral("GEN0002");
        USB::USBArtDevice* entry = usb->CreateDevice(port);
        QSignalSpy stops(entry->dev, &USB::USBDevice::StopDMXOutput);
        gen->show();
        // A monitor sets these flags when it connects the generator's streams. None is open here,
        // so the test sets them by hand to see them cleared. Flags left set would tell the next
        // monitor that the streams of a new generator were already connected.
        UI::dmxArtnetGenInited = true;
        UI::dmxSACNGenInited = true;
        gen->startGen();

        gen.reset();
        QCOMPARE(artNet->removed, 1);
        QCOMPARE(sacn->removed, 1);
        QVERIFY(artNet->streams.isEmpty());
        QVERIFY(sacn->streams.isEmpty());
        // The globals must go back to null with the streams, since a monitor opened later would
        // otherwise use pointers to streams that have been removed.
        QVERIFY(!UI::dmxGenStream);
        QVERIFY(!UI::dmxSacnGen);
        QVERIFY(!UI::dmxArtnetGenInited);
        QVERIFY(!UI::dmxSACNGenInited);
        QCOMPARE(stops.count(), 1);

        // A new generator builds its cells again.
        gen = std::make_unique<DMXGeneratorWindow>(artNet.get(), sacn.get(), usb.get());
        // The second window has a timer of its own, running from construction, so it is stopped
        // like the one in init().
        gen->stepTimer()->stop();
        gen->show();
        QCOMPARE(gen->cells().size(), 512);
        QCOMPARE(gen->cells()[511]->indexText(), QStringLiteral("512"));
    }

    void stepTimerDrivesTheLevels()
    {
        gen->form()->manualValueSlider->setValue(200);
        // The step count is shared by all generator windows and does not start from 0 here, so the
        // test compares it with its value just before the timer starts.
        const int before = DMXGeneratorWindow::stepCount();
        gen->stepTimer()->start();
        QTRY_VERIFY(DMXGeneratorWindow::stepCount() > before);
        // The window opens on the manual effect over the full range, so one timer step is enough
        // to put the slider's 200 on channel 1.
        QCOMPARE(quint8(gen->levels()[0]), quint8(200));
    }
};

// QTEST_MAIN creates the application object the widgets need. The class is declared in this .cpp,
// so the moc output has to be included below it.
QTEST_MAIN(tst_DMXGeneratorWindow)
#include "tst_DMXGeneratorWindow.moc"
