// A USB interface behind the real Art-Net engine, its worker on its own
// thread over a simulated line: the engine lists the responders the worker
// discovers, hands RDM requests to it and gets the replies back in the same
// form as from a node; forced discovery, the engine's responder clock
// running beside the worker, and removal. The engine binds port 6454: run
// only inside a private network namespace (scripts/test does).
#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/ResponderLock.h"
#include "EngineEvents.h"
#include "FakeSerialPort.h"
#include "Log/Log.h"
#include "SimulatedBus.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "USB/RdmFrame.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"

#include <QtTest>

using namespace Ostrel;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::Test::EngineEvents;
using Ostrel::Test::FakeSerialPort;
using Ostrel::Test::SimulatedBus;

class tst_USBArtNetRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        USB::USBArtNetDevice::installNodeFactory();
    }

    void road()
    {
        Test::StubCorvane corvane;
        Test::TestArtNet engine(&corvane);
        SimulatedBus bus(ArtNet::RMD_CONTROLLET_UD);
        bus.add(0x7A7000000010);
        bus.add(0x7A7000000011);
        auto serial = std::make_shared<FakeSerialPort>(&bus, nullptr);
        // GET and SET answered with ACK, the request's PID and transaction.
        serial->setRequestHandler([](const QByteArray& f) {
            const quint64 dest = USB::RdmFrame::uidToNumber(f.mid(3, 6));
            const quint16 pid = quint16((quint8(f.at(21)) << 8) | quint8(f.at(22)));
            return SimulatedBus::responseFrame(dest, ArtNet::RMD_CONTROLLET_UD, quint8(f.at(15)), 0x00,
                quint8(quint8(f.at(20)) + 1), pid, QByteArray::fromHex("BEEF"));
        });
        auto settings = std::make_unique<USB::USBSettings>(&engine);
        settings->setSerialFactory([serial](const USB::SerialAPI::SerialPort&) { return serial; });
        EngineEvents events(&engine);

        USB::SerialAPI::SerialPort port;
        port.serialNumber = QStringLiteral("ROAD1");
        USB::USBArtDevice* entry = settings->CreateDevice(port);
        QCOMPARE(engine.getDevices(), QList<ArtNet::I_ArtNetDevice*> { entry->artDev });
        QVERIFY(entry->dev->Start(0));

        // The engine's responder clock keeps running on this thread while the
        // worker discovers on its own.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                engine.RDMDeviceTimeout();
                ArtNet::ResponderLocker lock;
                return engine.GetRDMDevices().size() == 2;
            }(),
            10000);
        QTRY_COMPARE_WITH_TIMEOUT(events.added.size(), 2, 10000);
        ArtRdmDevice* r = events.added.first();

        // A request through the engine reaches the line and its reply comes
        // back as the engine's own signal, PID bytes exchanged.
        int sendID = -1;
        QCOMPARE(engine.RDM_GET(r, 0x0060, QByteArray(), sendID, 21), quint8(21));
        QVERIFY(sendID >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(events.replies.size(), 1, 10000);
        QCOMPARE(events.replies.first().device, r);
        QCOMPARE(events.replies.first().pid, quint16(0x6000));
        QCOMPARE(events.replies.first().data, QByteArray::fromHex("BEEF"));
        QVERIFY(events.replies.first().ack);
        QCOMPARE(events.replies.first().transID, quint8(21));
        QVERIFY(events.sent.contains(sendID));
        {
            ArtNet::ResponderLocker lock;
            QCOMPARE(r->timeToLive, quint8(120));
        }

        // Forced discovery from the engine starts a new pass on the line.
        const int before = events.sent.size();
        engine.ArtToDControl();
        QTRY_VERIFY_WITH_TIMEOUT(events.sent.size() > before + 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(events.online.size() + events.added.size(), 2, 10000);

        settings->RemoveDevice(entry);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(engine.getDevices().isEmpty());
        ArtNet::ResponderLocker lock;
        QCOMPARE(engine.GetRDMDevices().size(), 2);
        for (ArtRdmDevice* record : engine.GetRDMDevices())
            QVERIFY(record->owner == nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_USBArtNetRoad)
#include "tst_USBArtNetRoad.moc"
