// The DMX monitor under load: the Art-Net engine on a real socket in a
// private namespace, a peer flooding it with ArtDmx for universes the
// monitor does not show, at about the rate a gigabit link carries
// (210,000 datagrams per second). The display must keep ticking and the
// window keep answering.
#include "FakeDmxEngines.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXView/UIDMXView.h"
#include "UI/DMXView/UIDMXViewForm.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Ostrel;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::NetworkNamespace;

namespace {

// One ArtDmx for a 15-bit Port-Address, all 512 levels at `level`.
QByteArray artDmx(quint16 portAddress, quint8 level)
{
    QByteArray p("Art-Net", 8);                              // 0   ID
    p += QByteArray::fromHex("0050");                        // 8   OpCode 0x5000, little-endian
    p += QByteArray::fromHex("000e");                        // 10  ProtVer 14
    p += char(1);                                            // 12  Sequence
    p += char(0);                                            // 13  Physical
    p += char(portAddress & 0xFF);                           // 14  SubUni
    p += char((portAddress >> 8) & 0x7F);                    // 15  Net
    p += QByteArray::fromHex("0200");                        // 16  Length 512, big-endian
    p += QByteArray(512, char(level));                       // 18  Data
    return p;
}

constexpr int kFloodRatePerSecond = 210000;
constexpr int kFloodMs = 2000;

} // namespace

class tst_UIDMXViewFlood : public QObject {
    Q_OBJECT

private slots:
    void floodForOtherUniverses()
    {
        Log::init(false);
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        InterfaceController::Init();
        Test::StubCorvane corvane;
        Test::TestArtNet artNet(&corvane);
        Test::FakeSacn sacn;
        UI::UIDMXView view(&artNet, &sacn, nullptr);
        view.show();
        auto peer = bed.openPeerSocket(0);
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        const QHostAddress target = bed.link(0).localAddress;

        // The shown universe first, so the window has something to show.
        QVERIFY(peer->send(artDmx(0, 200), target, 6454));
        QTRY_COMPARE_WITH_TIMEOUT(view.channels().at(0)->value(), uchar(200), 3000);

        std::atomic<bool> stop { false };
        std::atomic<long> sent { 0 };
        std::thread flood([&] {
            QVector<QByteArray> packets;
            for (int u = 0; u < 64; ++u)
                packets << artDmx(quint16(1000 + u), quint8(u)); // far outside page 0
            const auto start = std::chrono::steady_clock::now();
            long n = 0;
            while (!stop.load()) {
                // Paced in 1 ms steps; a slower sender just sends flat out.
                const auto elapsed = std::chrono::steady_clock::now() - start;
                const long due = long(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count())
                    * kFloodRatePerSecond / 1000000;
                if (n >= due) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                for (; n < due && !stop.load(); ++n)
                    peer->send(packets[int(n % packets.size())], target, 6454);
            }
            sent = n;
        });

        QSignalSpy displayTicks(&view.displayTimer(), &QTimer::timeout);
        QSignalSpy mergeTicks(&view.mergeTimer(), &QTimer::timeout);
        // How long a posted call waits for the event loop: the window's
        // answer time to a click.
        qint64 worstWaitMs = 0;
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < kFloodMs) {
            QElapsedTimer waited;
            waited.start();
            bool answered = false;
            QTimer::singleShot(0, &view, [&] { answered = true; });
            while (!answered && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            worstWaitMs = qMax(worstWaitMs, waited.elapsed());
            QTest::qWait(50);
        }
        stop = true;
        flood.join();
        const double seconds = double(run.elapsed()) / 1000.0;
        qInfo("flood: %ld datagrams in %.1f s; %d display and %d merge ticks; worst wait %lld ms", sent.load(), seconds,
            int(displayTicks.size()), int(mergeTicks.size()), worstWaitMs);

        // 16 ms and 25 ms timers: at least a third of their ticks, and an
        // answer within a quarter second.
        QVERIFY2(displayTicks.size() >= int(seconds * 1000 / 16 / 3), qPrintable(QString::number(displayTicks.size())));
        QVERIFY2(mergeTicks.size() >= int(seconds * 1000 / 25 / 3), qPrintable(QString::number(mergeTicks.size())));
        QVERIFY2(worstWaitMs < 250, qPrintable(QString::number(worstWaitMs)));
        // The universe shown is still served (sent again until it arrives:
        // the kernel drops what a full receive buffer cannot take).
        QElapsedTimer after;
        after.start();
        while (view.channels().at(0)->value() != 77 && after.elapsed() < 3000) {
            QVERIFY(peer->send(artDmx(0, 77), target, 6454));
            QTest::qWait(100);
        }
        QCOMPARE(view.channels().at(0)->value(), uchar(77));
    }
};

QTEST_MAIN(tst_UIDMXViewFlood)
#include "tst_UIDMXViewFlood.moc"
