// sACN against an independent implementation: OLA's E1.31 plugin runs in a
// peer namespace. OLA sends a universe to us, receives our stream, and
// tshark decodes everything that crossed the link.
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"
#include "sACN/sACN.h"
#include "sACN/sACNStream.h"
#include "sACNFixtures.h"

#include <QtTest>

#include <QElapsedTimer>

#include <memory>

// Lets a QVariant carry a QHostAddress, which QSignalSpy needs to record the sender's address for
// args.at(6).
Q_DECLARE_METATYPE(QHostAddress)

using Ostrel::Network::InterfaceController;
using Ostrel::sACN::I_sACN;
using Ostrel::sACN::I_sACNStream;
using Ostrel::sACN::sACN;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;

namespace {

// OLA's own CID, fixed in its configuration so the test can recognise it.
const char* const kOlaCid = "1a2b3c4d-5e6f-4a0b-8c1d-2e3f4a5b6c7d";

} // namespace

// Qt Test runs the slots in the order they are declared, and here that order matters:
// captureDecodes() reads the traffic that the two tests before it put on the link, so it cannot
// pass when run alone.
class tst_sACNOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<OlaPeer> m_ola;

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        qRegisterMetaType<QHostAddress>();
        // Asked before anything is set up, so a machine without these tools skips the tests
        // instead of failing them.
        const QString unavailable = OlaPeer::unavailable(
            { "ola_set_priority", "ola_streaming_client", "ola_recorder", "tshark" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));

        // The namespace has to stand before the interfaces are read and the engine is first asked
        // for, because the engine then binds its socket and joins its discovery group.
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();
        sACN::getInstance();

        m_ola = std::make_unique<OlaPeer>(*m_bed);
        // The CID is configured before OLA starts, so its packets carry it from the first one on.
        m_ola->enableE131(kOlaCid);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        // The name is a pattern, hence the escaped dot. A negative id means no such device, and
        // the failure then prints OLA's own device list.
        const int e131 = m_ola->deviceId(QStringLiteral("E1\\.31"));
        QVERIFY2(e131 >= 0, m_ola->deviceListing().constData());

        // OLA universe 2 goes out as sACN universe 2, with priority 150;
        // OLA universe 3 listens to sACN universe 3.
        QVERIFY(m_ola->patch(e131, 0, OlaPeer::Output, 2));
        // 150 differs from the 100 our own packets carry, so olaSendsToUs() can tell that the
        // priority was really read from OLA's packet.
        QCOMPARE(m_ola->run({ "ola_set_priority", "-d", QString::number(e131), "-p", "0", "-o", "150" }), 0);
        QVERIFY(m_ola->patch(e131, 0, OlaPeer::Input, 3));

        // Started after OLA is patched but before either test sends, so the capture holds the
        // traffic of both.
        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 5568")));
    }

    void cleanupTestCase()
    {
        // OLA was set up on the namespace, so it goes first. Resetting an empty pointer does
        // nothing, so this also works when the setup stopped early.
        m_ola.reset();
        m_bed.reset();
    }

    // Levels, universe, priority, CID and sender as OLA sent them.
    void olaSendsToUs()
    {
        auto* engine = sACN::getInstance();
        engine->sACNJoinUniverse(2);
        QSignalSpy spy(engine, &I_sACN::sACNDmxData);
        // OLA sends on every change; send again until one arrives.
        const QByteArray levels = sACNFixture::bytes({ 0, 255, 128, 64, 32, 16, 8, 4, 2, 1, 100, 200 });
        QStringList csv;
        // The cast matters where char is signed: level 255 would otherwise be written as -1.
        for (char level : levels)
            csv << QString::number(uchar(level));
        QElapsedTimer clock;
        clock.start();
        // Each round sends once and waits up to 500 ms for the signal. The 10 second limit is
        // checked only between rounds, so the loop can run somewhat past it.
        while (spy.isEmpty() && clock.elapsed() < 10000) {
            QCOMPARE(m_ola->run({ "ola_streaming_client", "-u", "2", "-d", csv.join(QLatin1Char(',')) }), 0);
            spy.wait(500);
        }
        QVERIFY2(!spy.isEmpty(), "nothing arrived from OLA");
        const QList<QVariant> args = spy.takeLast();
        // OLA was given 12 levels, so the expected data is the START code, those 12 and 500 zeros,
        // 513 bytes in all.
        QCOMPARE(args.at(0).toByteArray(), QByteArray(1, '\0') + levels + QByteArray(512 - levels.size(), '\0'));
        QCOMPARE(int(args.at(1).value<quint16>()), 2);
        QCOMPARE(args.at(2).toByteArray(), QUuid(QString::fromLatin1(kOlaCid)).toRfc4122());
        QCOMPARE(args.at(3).toByteArray().size(), 64);
        QCOMPARE(int(args.at(5).value<uchar>()), 150);
        QCOMPARE(args.at(6).value<QHostAddress>(), m_bed->link(0).peerAddress);
    }

    // Our stream, as OLA's universe 3 holds it.
    void olaReceivesOurStream()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels(512, '\0');
        // Neighbouring slots differ by 3 modulo 256, so data shifted by one slot would not match.
        // Index 0 gives 1, index 84 gives 253 and index 85 wraps to 0.
        for (int i = 0; i < levels.size(); ++i)
            levels[i] = char((i * 3 + 1) & 0xFF);
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("239.255.0.3")), 3, 33,
            reinterpret_cast<uchar*>(levels.data()));
        stream->startStream();
        // At a period of 33 ms about nine packets go out before the recording begins.
        QTest::qWait(300);

        QString failed;
        const QStringList got = m_ola->recordUniverse(3, 1000, &failed);
        // Stopped and removed before the checks, because a failing QVERIFY2 returns at once and
        // would leave the stream running into the next test.
        stream->stopStream();
        engine->removeStream(stream);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(!got.isEmpty(), "OLA recorded nothing on universe 3");
        QCOMPARE(got.size(), 512);
        for (int i = 0; i < 512; ++i)
            QVERIFY2(got.at(i).toInt() == uchar(levels.at(i)), qPrintable(QStringLiteral("slot %1: %2").arg(i + 1).arg(got.at(i))));
    }

    // Everything on the link decodes as E1.31 without a complaint; our
    // packets carry our name and universe 3.
    void captureDecodes()
    {
        QVERIFY(m_bed->stopCapture());
        const QStringList acn { "-r", m_bed->capturePath(), "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE",
            "-T", "fields", "-E", "separator=/t" };
        QByteArray output;
        // This tshark flags valid packets of 1 to 5 slots as malformed; OLA's
        // and ours carry more.
        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + acn
                + QStringList { "-Y", "(_ws.malformed || _ws.expert.severity >= \"warning\") && !(acn && acn.dmx.count < 7)",
                      "-e", "frame.number", "-e", "_ws.col.Info" },
                     &output, 60000),
            0);
        // The filter prints only packets with a complaint, so any output is a failure. The count
        // it tests includes the START code: 5 slots count as 6 and are left out, 6 slots count as
        // 7 and are checked.
        QVERIFY2(output.trimmed().isEmpty(), output.constData());

        // The -e fields come out in this order, separated by tabs, and the loop below picks them
        // by position.
        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + acn
                + QStringList { "-Y", "acn.dmx.universe", "-e", "ip.src", "-e", "acn.dmx.universe",
                      "-e", "acn.dmx.source_name", "-e", "acn.dmx.priority", "-e", "acn.dmx.count" },
                     &output, 60000),
            0);
        int ours = 0;
        int olas = 0;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            // Passes over the empty piece that split() leaves after the last newline.
            if (f.size() < 5)
                continue;
            if (f.at(0) == m_bed->link(0).localAddress.toString().toLatin1()) {
                ++ours;
                QCOMPARE(f.at(1), QByteArray("3"));
                QCOMPARE(f.at(2), QByteArray("Varnick Ostrel 2"));
                QCOMPARE(f.at(3), QByteArray("100"));
                // The START code and 512 levels.
                QCOMPARE(f.at(4), QByteArray("513"));
            } else if (f.at(0) == m_bed->link(0).peerAddress.toString().toLatin1() && f.at(1) == "2") {
                ++olas;
            }
        }
        // Without these two counts a capture with no packets would pass, since the loop would have
        // compared nothing. More than ten of ours means the stream also ran on after the first 300
        // ms.
        QVERIFY2(ours > 10, qPrintable(QString::number(ours)));
        QVERIFY(olas > 0);
    }
};

// The application object made here provides the event loop that spy.wait() and qWait() run while
// packets arrive.
QTEST_GUILESS_MAIN(tst_sACNOla)
#include "tst_sACNOla.moc"
