// USB interfaces on their real threads over a simulated line: start, stop
// and remove cycles, line work only on the interface's thread, engine
// signals arriving on the GUI thread, DMX output by work type, whole DMX
// frames while the generator writes, and a failing adapter. Any "Cannot
// queue arguments" warning fails the test.
#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/ResponderLock.h"
#include "EngineEvents.h"
#include "FakeSerialPort.h"
#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "SimulatedBus.h"
#include "StubArtNetEngine.h"
#include "USB/DmxOutput.h"
#include "USB/RdmFrame.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"
#include "USB/USBWorker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace Ostrel;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::Test::EngineEvents;
using Ostrel::Test::FakeSerialPort;
using Ostrel::Test::SimulatedBus;
using Ostrel::Test::StubArtNetEngine;
using Ostrel::USB::USBArtDevice;
using Ostrel::USB::USBSettings;
using Call = FakeSerialPort::Call;

namespace {

std::atomic<int> g_queueWarnings { 0 };
QtMessageHandler g_previous = nullptr;

void failOnUnqueueable(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Cannot queue arguments")))
        ++g_queueWarnings;
    if (g_previous)
        g_previous(type, context, message);
}

USB::SerialAPI::SerialPort record(const QString& serial)
{
    USB::SerialAPI::SerialPort port;
    port.serialNumber = serial;
    port.description = QStringLiteral("Simulated DMX interface");
    return port;
}

// A type nobody registered, to show the guard below catches a queued
// signal Qt cannot deliver.
struct NotRegistered {
    int value = 0;
};

class Unqueueable : public QObject {
    Q_OBJECT
signals:
    void carry(NotRegistered item);
};

} // namespace

class tst_USBThreads : public QObject {
    Q_OBJECT

    // One simulated line per serial number.
    struct Line {
        std::shared_ptr<SimulatedBus> bus;
        std::shared_ptr<FakeSerialPort> serial;
        bool taken = false; // an interface was made with `serial`
    };
    QHash<QString, Line> lines;
    std::unique_ptr<StubArtNetEngine> engine;
    std::unique_ptr<USBSettings> settings;

    Line& line(const QString& serial)
    {
        Line& l = lines[serial];
        if (!l.bus) {
            l.bus = std::make_shared<SimulatedBus>(ArtNet::RMD_CONTROLLET_UD);
            l.serial = std::make_shared<FakeSerialPort>(l.bus.get(), nullptr);
        }
        return l;
    }

    static bool allOnThread(const QVector<FakeSerialPort::LineCall>& calls, QThread* thread)
    {
        for (const auto& c : calls)
            if (c.thread != thread)
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        RDM::RDMProtocol::Init();
        g_previous = qInstallMessageHandler(failOnUnqueueable);
    }
    void init()
    {
        engine = std::make_unique<StubArtNetEngine>();
        settings = std::make_unique<USBSettings>(engine.get());
        // A new interface gets a new port object, as a new adapter object would.
        settings->setSerialFactory([this](const USB::SerialAPI::SerialPort& port) {
            Line& l = line(port.serialNumber);
            if (l.taken)
                l.serial = std::make_shared<FakeSerialPort>(l.bus.get(), nullptr);
            l.taken = true;
            return l.serial;
        });
    }
    void cleanup()
    {
        settings.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        engine.reset();
        lines.clear();
        QCOMPARE(g_queueWarnings.load(), 0);
    }

    // The guard every test of this file ends with: an unregistered type in
    // a queued signal is caught.
    void unregisteredTypesAreCaught()
    {
        Unqueueable sender;
        QThread other;
        QObject receiver;
        receiver.moveToThread(&other);
        connect(&sender, &Unqueueable::carry, &receiver, [](NotRegistered) {});
        other.start();
        NotRegistered item;
        emit sender.carry(item);
        other.quit();
        other.wait();
        QCOMPARE(g_queueWarnings.load(), 1);
        g_queueWarnings = 0;
    }

    void createTwiceGivesOneInterface()
    {
        USBArtDevice* a = settings->CreateDevice(record("A1"));
        USBArtDevice* again = settings->CreateDevice(record("A1"));
        QCOMPARE(again, a);
        QCOMPARE(settings->Devices().size(), 1);
        QCOMPARE(engine->getDevices().size(), 1);
        QCOMPARE(a->artDev, engine->getDevices().first());
        QVERIFY(!a->dev->IsOpen()); // opened on its own thread when started
    }

    void startFailsWhenThePortCannotOpen()
    {
        line("B1").serial->setOpenable(false);
        USBArtDevice* entry = settings->CreateDevice(record("B1"));
        QVERIFY(!entry->dev->Start(0));
        QVERIFY(!entry->dev->IsRunning());
        QVERIFY(!entry->dev->IsOpen());
        line("B1").serial->setOpenable(true);
        QVERIFY(entry->dev->Start(0));
        QVERIFY(entry->dev->IsOpen());
        QVERIFY(entry->dev->StopAndWait());
    }

    void startStopCycles()
    {
        Line& l = line("C1");
        for (quint64 uid : { quint64(0x7A7000000001), quint64(0x7A7000000002), quint64(0x0001FFFFFFFF) })
            l.bus->add(uid);
        USBArtDevice* entry = settings->CreateDevice(record("C1"));
        EngineEvents events(engine.get());

        for (int cycle = 0; cycle < 4; ++cycle) {
            QVERIFY(entry->dev->Start(cycle % 2 ? 1 : 0));
            QCOMPARE(entry->dev->CurrentWorkType(), cycle % 2 ? 1 : 0);
            QVERIFY(entry->dev->IsOpen());
            {
                ArtNet::ResponderLocker lock;
                QCOMPARE(entry->artDev->address, QHostAddress(QHostAddress::LocalHost));
            }
            // Discovery runs 1 ms after the start; found again, each is online.
            QTRY_COMPARE_WITH_TIMEOUT(events.added.size(), 3, 10000);
            if (cycle > 0)
                QTRY_COMPARE_WITH_TIMEOUT(events.online.size(), 3 * cycle, 10000);
            QVERIFY(entry->dev->StopAndWait());
            QVERIFY(!entry->dev->IsOpen());
            QTRY_COMPARE(events.offline.size(), 3 * (cycle + 1)); // all reported offline when it stops
            ArtNet::ResponderLocker lock;
            for (ArtRdmDevice* r : entry->artDev->responders)
                QVERIFY(!r->online);
        }
        QVERIFY(!events.sent.isEmpty());
        for (int id : qAsConst(events.sent))
            QCOMPARE(id, -1); // the worker's own frames
        // Opened, driven and closed on the interface's thread only.
        const auto calls = l.serial->calls();
        QVERIFY(!calls.isEmpty());
        QVERIFY(allOnThread(calls, entry->dev->thread));
        QCOMPARE(calls.first().call, Call::Open);
        QCOMPARE(calls.last().call, Call::Close);
    }

    void requestsRoundTripAcrossThreads()
    {
        Line& l = line("D1");
        l.bus->add(0x7A7000000009);
        l.serial->setRequestHandler([](const QByteArray& frame) {
            return SimulatedBus::responseFrame(0x7A7000000009, ArtNet::RMD_CONTROLLET_UD, quint8(frame.at(15)), 0x00,
                quint8(quint8(frame.at(20)) + 1), 0x0060, QByteArray::fromHex("0100"));
        });
        USBArtDevice* entry = settings->CreateDevice(record("D1"));
        EngineEvents events(engine.get());
        QVERIFY(entry->dev->Start(1));
        QTRY_COMPARE_WITH_TIMEOUT(events.added.size(), 1, 10000);
        ArtRdmDevice* r = events.added.first();
        QByteArray uid;
        {
            ArtNet::ResponderLocker lock;
            uid = r->UID;
        }
        emit engine->GET_SIGNAL(r, uid, 0x0060, QByteArray(), 33, 1234);
        QTRY_COMPARE_WITH_TIMEOUT(events.replies.size(), 1, 10000);
        QCOMPARE(events.replies.first().device, r);
        QCOMPARE(events.replies.first().transID, quint8(33));
        QVERIFY(events.sent.contains(1234));
        QVERIFY(entry->dev->StopAndWait());
    }

    // Requests for a responder whose interface is stopped are not kept for
    // it: restarted, the interface sends none of them (they used to wait,
    // queued to the stopped thread, and all go out on its next start).
    void requestsWhileStoppedAreNotReplayed()
    {
        Line& l = line("R1");
        l.bus->add(0x7A7000000021);
        std::atomic<int> asked { 0 };
        l.serial->setRequestHandler([&asked](const QByteArray& frame) {
            if (quint8(frame.at(21)) == 0x80 && quint8(frame.at(22)) == 0x01)
                ++asked;
            return QByteArray();
        });
        USBArtDevice* entry = settings->CreateDevice(record("R1"));
        USBArtDevice* idle = settings->CreateDevice(record("R2")); // never started
        EngineEvents events(engine.get());
        QVERIFY(entry->dev->Start(1));
        QTRY_COMPARE_WITH_TIMEOUT(events.added.size(), 1, 10000);
        ArtRdmDevice* r = events.added.first();
        QByteArray uid;
        {
            ArtNet::ResponderLocker lock;
            uid = r->UID;
        }
        QVERIFY(entry->dev->StopAndWait());

        for (int i = 0; i < 2000; ++i)
            emit engine->GET_SIGNAL(r, uid, 0x8001, QByteArray(), quint16(i & 0xFF), 5000 + i);
        QVERIFY(!idle->dev->IsRunning());

        QVERIFY(entry->dev->Start(1));
        QTRY_COMPARE_WITH_TIMEOUT(events.online.size(), 1, 10000); // found again
        QTest::qWait(200);
        QVERIFY(entry->dev->StopAndWait());
        QCOMPARE(asked.load(), 0);
        for (int id : qAsConst(events.sent))
            QVERIFY(id < 5000);

        // Running, the owner alone sends it, once.
        QVERIFY(entry->dev->Start(1));
        QVERIFY(idle->dev->Start(1));
        QTRY_COMPARE_WITH_TIMEOUT(events.online.size(), 2, 10000);
        emit engine->GET_SIGNAL(r, uid, 0x8001, QByteArray(), 1, 9000);
        QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 1, 10000);
        QTRY_VERIFY(events.sent.contains(9000));
        QVERIFY(entry->dev->StopAndWait());
        QVERIFY(idle->dev->StopAndWait());
        QCOMPARE(line("R2").serial->frames().size() > 0, true); // it ran its own discovery
        for (const QByteArray& f : line("R2").serial->frames())
            QVERIFY(!(quint8(f.at(21)) == 0x80 && quint8(f.at(22)) == 0x01));
    }

    // The request queue on this thread, the worker on its own: requests
    // keep coming (polls, custom requests, ACK_TIMER waits) while the
    // interface is stopped and started again. Nothing from a stopped run
    // leaves later, answers reach the queue, and ThreadSanitizer sees no
    // race (this file runs in its stage).
    void processorWithStopAndStartWhileRequestsAreInFlight()
    {
        Line& l = line("P1");
        constexpr quint64 kOne = 0x7A7000000031;
        constexpr quint64 kTwo = 0x7A7000000032;
        l.bus->add(kOne);
        l.bus->add(kTwo);
        std::atomic<int> answered { 0 };
        l.serial->setRequestHandler([&answered](const QByteArray& f) {
            const quint64 dest = USB::RdmFrame::uidToNumber(f.mid(3, 6));
            const quint16 pid = quint16((quint8(f.at(21)) << 8) | quint8(f.at(22)));
            ++answered;
            // Every fourth custom request is answered ACK_TIMER first.
            const quint8 type = pid >= 0x8000 && pid % 4 == 0 ? 0x01 : 0x00;
            const QByteArray data = type == 0x01 ? QByteArray::fromHex("0001") : QByteArray::fromHex("0100");
            return SimulatedBus::responseFrame(
                dest, ArtNet::RMD_CONTROLLET_UD, quint8(f.at(15)), type, quint8(quint8(f.at(20)) + 1), pid, data);
        });
        USBArtDevice* entry = settings->CreateDevice(record("P1"));
        EngineEvents events(engine.get());
        RDM::RDMProcessor rdm(engine.get(), { 20, 150, 3600000 });
        QSignalSpy custom(&rdm, &RDM::RDMProcessor::CustomMessageGetResponse);

        quint16 pid = 0x8000;
        for (int cycle = 0; cycle < 4; ++cycle) {
            QVERIFY(entry->dev->Start(1));
            QTRY_COMPARE_WITH_TIMEOUT(rdm.deviceCount(), 2, 10000);
            for (int i = 0; i < 20; ++i) {
                for (int d = 0; d < rdm.deviceCount(); ++d) {
                    ArtRdmDevice* r = events.added.value(d);
                    if (r)
                        rdm.QueueCustomRDMPacket(rdm.GetRDMDevice(r), pid++, QByteArray(), true);
                }
                QTest::qWait(5);
            }
            // Stopped with requests queued, on the line and waiting.
            entry->dev->Stop();
            for (int i = 0; i < 10; ++i) {
                if (ArtRdmDevice* r = events.added.value(0))
                    rdm.QueueCustomRDMPacket(rdm.GetRDMDevice(r), pid++, QByteArray(), true);
                QTest::qWait(5);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!entry->dev->IsRunning(), 5000);
        }
        QVERIFY(entry->dev->Start(1));
        QTRY_VERIFY_WITH_TIMEOUT(custom.count() > 0, 10000);
        QVERIFY(answered.load() > 0);
        QVERIFY(entry->dev->StopAndWait());
        QCoreApplication::processEvents();
    }

    void dmxOutputByWorkType()
    {
        QList<USBArtDevice*> entries;
        for (int type = 0; type < 3; ++type) {
            USBArtDevice* entry = settings->CreateDevice(record(QStringLiteral("E%1").arg(type)));
            QVERIFY(entry->dev->Start(type));
            entries << entry;
        }
        settings->StartDMXOutput();
        QTest::qWait(300);
        settings->StopDMXOutput();
        for (USBArtDevice* entry : entries)
            QVERIFY(entry->dev->StopAndWait());
        auto dmxFrames = [&](const QString& serial) {
            int n = 0;
            for (const QByteArray& f : line(serial).serial->frames())
                n += f.size() == 513 && f.at(0) == '\0';
            return n;
        };
        QVERIFY(dmxFrames("E0") > 0);
        QCOMPARE(dmxFrames("E1"), 0);
        QVERIFY(dmxFrames("E2") > 0);
        // DMX only: no RDM request and no discovery frame ever.
        for (const QByteArray& f : line("E2").serial->frames())
            QVERIFY(quint8(f.at(0)) != 0xCC);
    }

    void dmxFramesAreWholeWhileTheGeneratorWrites()
    {
        USBArtDevice* entry = settings->CreateDevice(record("F1"));
        QVERIFY(entry->dev->Start(2));
        emit entry->dev->StartDMXOutput();
        QElapsedTimer t;
        t.start();
        int step = 0;
        while (t.elapsed() < 300)
            USB::setDmxLevels(QByteArray(512, char(++step & 0xFF)));
        QVERIFY(entry->dev->StopAndWait());
        int frames = 0;
        for (const QByteArray& f : line("F1").serial->frames()) {
            if (f.size() != 513)
                continue;
            ++frames;
            QCOMPARE(f.mid(1), QByteArray(512, f.at(1))); // one generator step per frame
        }
        QVERIFY(frames > 0);
    }

    void failedWriteRemovesTheInterface()
    {
        Line& l = line("G1");
        l.bus->add(0x0102);
        USBArtDevice* entry = settings->CreateDevice(record("G1"));
        QSignalSpy failed(settings.get(), &USBSettings::DeviceFailed);
        EngineEvents events(engine.get());
        QVERIFY(entry->dev->Start(0));
        QTRY_COMPARE_WITH_TIMEOUT(events.added.size(), 1, 10000);
        ArtRdmDevice* r = events.added.first();
        l.serial->failWritesFrom(l.serial->writeCount() + 1);
        emit entry->dev->ForceUSBDiscovery(); // the next frame fails
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QVERIFY(settings->Devices().isEmpty());
        QVERIFY(engine->getDevices().isEmpty());
        QTRY_VERIFY(!events.offline.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ArtNet::ResponderLocker lock;
        QVERIFY(r->owner == nullptr); // the record stays, without owner
        QCOMPARE(engine->GetRDMDevices().size(), 1);
    }

    void removeWhileRunning()
    {
        Line& l = line("H1");
        for (int i = 0; i < 5; ++i)
            l.bus->add(0x100 + i);
        for (int round = 0; round < 3; ++round) {
            USBArtDevice* entry = settings->CreateDevice(record("H1"));
            QVERIFY(entry->dev->Start(0));
            emit entry->dev->StartDMXOutput();
            QTest::qWait(20 + 30 * round);
            QElapsedTimer t;
            t.start();
            settings->RemoveDevice(entry);
            QVERIFY(t.elapsed() < USB::USBDevice::kStopTimeoutMs);
            QVERIFY(settings->Devices().isEmpty());
            QVERIFY(engine->getDevices().isEmpty());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        ArtNet::ResponderLocker lock;
        for (ArtRdmDevice* r : engine->GetRDMDevices())
            QVERIFY(r->owner == nullptr);
    }

    // Stopping waits for the transaction on the line, never longer than the
    // bound; a thread hung beyond it is logged and released when it ends,
    // and the window that removed it is not held.
    void stopIsBounded_data()
    {
        QTest::addColumn<int>("readMs");
        QTest::addColumn<bool>("stopsInTime");
        QTest::newRow("slowest bounded read") << USB::SerialAPI::kMaxReadMs << true;
        QTest::newRow("a driver hung past the bound") << USB::USBDevice::kStopTimeoutMs + 1500 << false;
    }
    void stopIsBounded()
    {
        QFETCH(int, readMs);
        QFETCH(bool, stopsInTime);
        Line& l = line(QStringLiteral("J%1").arg(readMs));
        l.bus->add(0x0203);
        USBArtDevice* entry = settings->CreateDevice(record(QStringLiteral("J%1").arg(readMs)));
        QVERIFY(entry->dev->Start(1));
        QTest::qWait(20); // a transaction is under way
        l.serial->setReadDelayMs(readMs);
        QTest::qWait(20);
        QElapsedTimer t;
        t.start();
        settings->RemoveDevice(entry);
        QVERIFY2(t.elapsed() < USB::USBDevice::kStopTimeoutMs + 500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(settings->Devices().isEmpty());
        if (!stopsInTime) {
            // The hung read ends after a while; the thread and its worker go then.
            QTest::qWait(readMs - int(t.elapsed()) + 300);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

QTEST_GUILESS_MAIN(tst_USBThreads)
#include "tst_USBThreads.moc"
