// The generator against an independent receiver: OLA in a peer namespace
// takes our Art-Net and sACN output into two of its universes; tshark
// decodes what crossed the link.
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "UI/DMXChannel/GraphicsTextItem.h"
#include "UI/DMXGenerator/DMXGeneratorWindow.h"
#include "UI/DMXGenerator/DMXGeneratorWindowForm.h"
#include "sACN/sACN.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;
using Ostrel::UI::DMXGeneratorWindow;

namespace {

// Passed to the peer's E1.31 setup before it starts. An sACN CID is a UUID naming one component.
const char* const kOlaCid = "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b";
// The two protocols feed different OLA universes, so a level recorded for one cannot have come
// from the other.
constexpr int kArtNetUniverse = 1; // Port-Address 1: OLA's Art-Net input port on OLA universe 1
constexpr int kSacnUniverse = 3;   // OLA's E1.31 input port on OLA universe 3

// One effect and the slots OLA must hold for it (1-based, level).
struct Effect {
    const char* name;
    // Index into the form's tabWidget. artNetReachesOla also picks its screenshot by it, so
    // reordering the tabs affects both.
    int tab;
    int manual;
    bool chaseFill;
    // Only these sample slots are compared. Slots count from 1, so slot 1 is element 0 of the
    // recorded list.
    QVector<QPair<int, int>> expected;
};

// The sine row fits 127 + 127 * sin(2π * (slot - 1) / 512). Slot 129 is 128 slots in, a quarter
// period, hence 254; slot 257 is back at the midpoint, 127; slot 385, at three quarters, is the
// trough, 0.
const Effect kEffects[] = {
    { "manual 255", 0, 255, false, { { 1, 255 }, { 200, 255 }, { 512, 255 } } },
    // Speed 0 freezes the wave at its start: the edges of one period.
    { "sine", 1, 0, false, { { 1, 127 }, { 129, 254 }, { 257, 127 }, { 385, 0 } } },
    // Speed 0: the chase rests on its first step, channel 1.
    { "chase step", 2, 0, false, { { 1, 255 }, { 2, 0 }, { 256, 0 }, { 512, 0 } } },
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and these depend on it: the
// capture begun in initTestCase spans both output tests and is read in captureDecodes. The last
// test then records a capture of its own.
class tst_DMXGeneratorOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    // The order of these members matters: the window is given a raw pointer to m_artNet, which is
    // given one to m_corvane, and the peer is built on m_bed. Destruction in reverse order keeps
    // each of them alive for its user.
    std::unique_ptr<OlaPeer> m_ola;
    std::unique_ptr<Test::StubCorvane> m_corvane;
    std::unique_ptr<Test::TestArtNet> m_artNet;
    std::unique_ptr<DMXGeneratorWindow> m_gen;

    // Does nothing unless OSTREL_SHOT_DIR is set, so an ordinary run writes no pictures. With a
    // DISPLAY it also takes the whole screen through the external import command, whose result is
    // ignored.
    void shot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("OSTREL_SHOT_DIR");
        if (dir.isEmpty())
            return;
        m_gen->grab().save(QStringLiteral("%1/%2.png").arg(dir, name));
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            QProcess::execute(QStringLiteral("import"), { "-window", "root", QStringLiteral("%1/%2-screen.png").arg(dir, name) });
    }

    // Sets the controls of every tab, not just the one selected, so no value from the previous
    // effect is left over. Both speeds are 0 because the pattern must stand still to be compared
    // slot by slot.
    void setEffect(const Effect& e)
    {
        UI::Ui_DMXGeneratorWindow* ui = m_gen->form();
        ui->tabWidget->setCurrentIndex(e.tab);
        ui->manualValueSlider->setValue(e.manual);
        ui->sineSpeedSlider->setValue(0);
        ui->sineWidthSlider->setValue(100);
        ui->chaseSpeedSlider->setValue(0);
        ui->chaseFillCheckbox->setChecked(e.chaseFill);
    }

    // Returns at the first recording that matches; after five misses it reports on the last one.
    // The QVERIFY macros return from this helper only, so the test is marked as failed but the
    // caller goes on with its next effect.
    void checkOlaHolds(int olaUniverse, const Effect& e)
    {
        QStringList got;
        QString failed;
        // A few tries: the first frames after a change may still be in flight.
        for (int attempt = 0; attempt < 5; ++attempt) {
            got = m_ola->recordUniverse(olaUniverse, 600, &failed);
            // The size has to be checked too: value() gives an empty string beyond the end, which
            // toInt() turns into 0, so an empty recording would otherwise match every slot
            // expected to be 0.
            bool all = got.size() == 512;
            for (const auto& [slot, level] : e.expected)
                all = all && got.value(slot - 1).toInt() == level;
            if (all)
                return;
        }
        // The recorder's own error goes first, as it explains more than a wrong size would. The
        // size check then makes at() valid for slots up to 512.
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(got.size(), 512);
        for (const auto& [slot, level] : e.expected)
            QVERIFY2(got.at(slot - 1).toInt() == level,
                qPrintable(QStringLiteral("%1: slot %2 holds %3, expected %4").arg(e.name).arg(slot).arg(got.at(slot - 1)).arg(level)));
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // A QSKIP in initTestCase skips all the tests, so a machine without the tools reports a
        // skip and not a failure.
        const QString unavailable = OlaPeer::unavailable({ "ola_recorder", "tshark" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();

        // The protocols are configured before start(); device ids and patching come after it,
        // because they are asked of the running peer.
        m_ola = std::make_unique<OlaPeer>(*m_bed);
        m_ola->enableArtNet("OLA Peer", "OLA DMX receiver");
        m_ola->enableE131(kOlaCid);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        const int artnet = m_ola->deviceId(QStringLiteral("ArtNet"));
        const int e131 = m_ola->deviceId(QStringLiteral("E1\\.31"));
        // A negative id means the device was not found; the listing in the message shows what the
        // peer offered instead.
        QVERIFY2(artnet >= 0 && e131 >= 0, m_ola->deviceListing().constData());
        QVERIFY(m_ola->patch(artnet, 0, OlaPeer::Input, kArtNetUniverse));
        QVERIFY(m_ola->patch(e131, 0, OlaPeer::Input, kSacnUniverse));

        // Built from the bottom up, as each object takes a pointer to the one before. The sACN
        // instance is shared and not owned here.
        m_corvane = std::make_unique<Test::StubCorvane>();
        m_artNet = std::make_unique<Test::TestArtNet>(m_corvane.get(), true);
        m_gen = std::make_unique<DMXGeneratorWindow>(m_artNet.get(), sACN::sACN::getInstance(), nullptr);
        m_gen->setWindowTitle(QStringLiteral("DMX Generator"));
        m_gen->show();
        // Started last and left running through the output tests, with both the Art-Net port
        // (6454) and the sACN port (5568) in the filter.
        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 6454 or udp port 5568")));
    }

    // Releases users before what they use. It also runs when the setup stopped early; reset() on
    // an empty pointer does nothing.
    void cleanupTestCase()
    {
        m_gen.reset();
        m_artNet.reset();
        m_corvane.reset();
        m_ola.reset();
        m_bed.reset();
    }

    // Has to come before the tests that press start, since the banner is wanted in the stopped
    // state.
    void stoppedBannerBlinks()
    {
        // Wait for a shown phase of the banner for the picture.
        QTRY_VERIFY_WITH_TIMEOUT(m_gen->banner()->draws(), 3000);
        shot(QStringLiteral("generator-stopped"));
    }

    void artNetReachesOla()
    {
        UI::Ui_DMXGeneratorWindow* ui = m_gen->form();
        ui->protField->setCurrentIndex(0);
        ui->uniField->setValue(kArtNetUniverse);
        // The peer's own address makes this unicast; captureDecodes later expects it as the
        // destination of each ArtDmx packet.
        ui->ipField->setText(m_bed->link(0).peerAddress.toString());
        QTest::mouseClick(ui->startBtn, Qt::LeftButton);
        // Output is started once and the effects change while it runs, so this also covers
        // switching on the fly.
        for (const Effect& e : kEffects) {
            setEffect(e);
            checkOlaHolds(kArtNetUniverse, e);
            if (e.tab == 1)
                shot(QStringLiteral("generator-running-sine"));
        }
        // Reached even when an effect failed, because the checks return from the helper alone; the
        // next test thus finds the generator stopped.
        QTest::mouseClick(ui->stopBtn, Qt::LeftButton);
    }

    void sacnReachesOla()
    {
        UI::Ui_DMXGeneratorWindow* ui = m_gen->form();
        ui->protField->setCurrentIndex(1);
        ui->uniField->setValue(kSacnUniverse);
        // The address is not typed in: choosing sACN and the universe must fill it. The group's
        // last two bytes are the universe number, so 3 gives 0.3.
        QCOMPARE(ui->ipField->text(), QStringLiteral("239.255.0.3"));
        QTest::mouseClick(ui->startBtn, Qt::LeftButton);
        for (const Effect& e : kEffects) {
            setEffect(e);
            checkOlaHolds(kSacnUniverse, e);
        }
        QTest::mouseClick(ui->stopBtn, Qt::LeftButton);
    }

    // ArtDmx of 530 bytes every 33 ms or so to OLA's address, sACN data
    // packets of 638 bytes to the universe's group with priority 100 and
    // our source name; nothing tshark would call malformed.
    void captureDecodes()
    {
        // The file is read only after the capture has ended.
        QVERIFY(m_bed->stopCapture());
        const QStringList read { "-r", m_bed->capturePath(), "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE",
            "-T", "fields", "-E", "separator=/t" };
        QByteArray output;
        // Prints one line per packet flagged as malformed or as a warning or worse, leaving out
        // ACN packets with a count below 7. The exit code must be 0 as well, or a tshark that
        // failed to run would pass for an empty result.
        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + read
                + QStringList { "-Y", "(_ws.malformed || _ws.expert.severity >= \"warning\") && !(acn && acn.dmx.count < 7)",
                      "-e", "frame.number", "-e", "_ws.col.Info" },
                     &output, 60000),
            0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());

        // Filtering on our own source address keeps anything the peer sends out of the counts.
        const QString local = m_bed->link(0).localAddress.toString();
        const QVector<QStringList> artDmx = m_bed->captureFields(
            { "frame.time_relative", "ip.dst", "udp.length", "artnet.output.universe" },
            QStringLiteral("artnet.header.opcode == 0x5000 && ip.src == %1").arg(local));
        QVERIFY2(artDmx.size() > 30, qPrintable(QString::number(artDmx.size())));
        QVector<double> gaps;
        for (int i = 0; i < artDmx.size(); ++i) {
            const QStringList& f = artDmx[i];
            QCOMPARE(f.value(1), m_bed->link(0).peerAddress.toString());
            // udp.length includes the 8-byte UDP header: 538 - 8 = 530, which is 18 bytes of
            // Art-Net header and 512 slots.
            QCOMPARE(f.value(2).toInt() - 8, 530);
            QCOMPARE(f.value(3).toInt(), kArtNetUniverse);
            if (i > 0)
                gaps << (f.value(0).toDouble() - artDmx[i - 1][0].toDouble()) * 1000.0;
        }
        // The median ignores a few long or short gaps that would pull a mean. More than 30 packets
        // were required above, so the list is not empty; 31 packets give 30 gaps and index 15.
        std::sort(gaps.begin(), gaps.end());
        const double median = gaps.at(gaps.size() / 2);
        qInfo("ArtDmx: %d packets, median gap %.1f ms", int(artDmx.size()), median);
        QVERIFY2(median > 25.0 && median < 45.0, qPrintable(QStringLiteral("median gap %1 ms").arg(median)));

        // sACN decodes only with the heuristic dissector switched on.
        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + read
                + QStringList { "-Y", QStringLiteral("acn.dmx.universe && ip.src == %1").arg(local), "-e", "ip.dst", "-e",
                      "udp.length", "-e", "acn.dmx.universe", "-e", "acn.dmx.priority", "-e", "acn.dmx.source_name" },
                     &output, 60000),
            0);
        QVector<QStringList> sacn;
        // The output ends in a newline, so split() yields an empty last piece, which must not
        // count as a packet.
        for (const QByteArray& line : output.split('\n')) {
            if (!line.trimmed().isEmpty())
                sacn << QString::fromUtf8(line).split(QLatin1Char('\t'));
        }
        QVERIFY2(sacn.size() > 30, qPrintable(QString::number(sacn.size())));
        for (const QStringList& f : sacn) {
            QCOMPARE(f.value(0), QStringLiteral("239.255.0.3"));
            // Again without the UDP header: 638 is 126 bytes of sACN headers and start code plus
            // 512 slots.
            QCOMPARE(f.value(1).toInt() - 8, 638);
            QCOMPARE(f.value(2).toInt(), kSacnUniverse);
            QCOMPARE(f.value(3).toInt(), 100);
            QCOMPARE(f.value(4), QStringLiteral("Varnick Ostrel 2"));
        }
    }

    // Stopping sACN output, and changing its universe while it runs, send
    // three packets with the Stream_Terminated option (tshark's "Stream
    // Terminated" flag) for the universe left, to its group, numbered on
    // from the stream's last packet, so receivers release it at once.
    void sacnStopAndUniverseChangeTerminate()
    {
        UI::Ui_DMXGeneratorWindow* ui = m_gen->form();
        ui->protField->setCurrentIndex(1);
        ui->uniField->setValue(kSacnUniverse);
        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 5568")));
        QTest::mouseClick(ui->startBtn, Qt::LeftButton);
        // Leaves time for data packets; without them the expected "data" entry for this universe
        // would be missing.
        QTest::qWait(300);
        ui->uniField->setValue(kSacnUniverse + 1); // while running
        QTest::qWait(300);
        QTest::mouseClick(ui->stopBtn, Qt::LeftButton);
        QTest::qWait(300); // nothing may follow the last termination
        QVERIFY(m_bed->stopCapture());

        QByteArray output;
        QCOMPARE(NetworkNamespace::runLocal({ "tshark", "-r", m_bed->capturePath(), "--enable-heuristic", "acn", "-o",
                                                "acn.dmx_enable:TRUE", "-Y",
                                                QStringLiteral("acn.dmx.universe && ip.src == %1")
                                                    .arg(m_bed->link(0).localAddress.toString()),
                                                "-T", "fields", "-E", "separator=/t", "-e", "ip.dst", "-e",
                                                "acn.dmx.universe", "-e", "acn.dmx.seq_number", "-e",
                                                "acn.dmx.option_s" },
                     &output, 60000),
            0);
        // "data" or "term", the universe and the group it went to.
        QStringList packets;
        // -1 stands for no packet yet, so the first sequence number may be anything.
        int lastSequence = -1;
        for (const QByteArray& line : output.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
            // tshark may print a boolean field as 1 or as True, so both are accepted.
            const bool terminated = f.value(3) == QLatin1String("1") || f.value(3).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            const QString packet = QStringLiteral("%1 %2 %3").arg(terminated ? "term" : "data", f.value(1), f.value(0));
            // A run of data packets reads as one line; each termination counts.
            if (terminated || packets.isEmpty() || packets.last() != packet)
                packets << packet;
            // One stream: every packet takes the next number.
            const int sequence = f.value(2).toInt();
            // Sequence numbers are one byte: after 255 comes (255 + 1) % 256 = 0. The check runs
            // across the universe change too, so both universes must share one count.
            if (lastSequence >= 0)
                QCOMPARE(sequence, (lastSequence + 1) % 256);
            lastSequence = sequence;
        }
        const QString first = QString::number(kSacnUniverse);
        const QString second = QString::number(kSacnUniverse + 1);
        // The full list is compared, so a fourth termination, or a data packet after the third,
        // adds an entry and fails the test.
        QCOMPARE(packets,
            (QStringList { "data " + first + " 239.255.0.3", "term " + first + " 239.255.0.3", "term " + first + " 239.255.0.3",
                "term " + first + " 239.255.0.3", "data " + second + " 239.255.0.4", "term " + second + " 239.255.0.4",
                "term " + second + " 239.255.0.4", "term " + second + " 239.255.0.4" }));
    }
};

// Creates the QApplication that the widgets need.
QTEST_MAIN(tst_DMXGeneratorOla)
#include "tst_DMXGeneratorOla.moc"
