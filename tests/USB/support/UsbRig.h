#pragma once
// One USB interface's worker driven on the test's own thread, one
// transaction at a time: a simulated line (fake port, responder bus,
// virtual clock), a stub engine and the interface's node object.

#include "FakeSerialPort.h"
#include "SimulatedBus.h"
#include "StubArtNetEngine.h"
#include "VirtualLineClock.h"

#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBWorker.h"

#include <memory>

namespace Ostrel::Test {

struct UsbRig {
    VirtualLineClock clock;
    SimulatedBus bus { ArtNet::RMD_CONTROLLET_UD };
    std::shared_ptr<FakeSerialPort> serial;
    std::unique_ptr<StubArtNetEngine> ownEngine; // unless the engine is shared
    StubArtNetEngine& engine;
    USB::USBArtNetDevice* node = nullptr;
    std::unique_ptr<USB::USBWorker> worker;

    // `shared`: the engine of another rig, for interfaces side by side.
    explicit UsbRig(int workType = USB::USBWorker::kDmxAndRdm, StubArtNetEngine* shared = nullptr,
        const QString& serialNumber = QStringLiteral("SIM0001"))
        : serial(std::make_shared<FakeSerialPort>(&bus, &clock))
        , ownEngine(shared ? nullptr : std::make_unique<StubArtNetEngine>())
        , engine(shared ? *shared : *ownEngine)
    {
        serial->OpenSerial();
        USB::SerialAPI::SerialPort port;
        port.serialNumber = serialNumber;
        worker = std::make_unique<USB::USBWorker>(serial, port, nullptr);
        worker->SetLineClock(&clock);
        worker->SetWorkType(workType);
        node = new USB::USBArtNetDevice(nullptr, &engine);
        node->setObjectName(serialNumber);
        worker->SetUSBArtNet(node);
        engine.getDevices().append(node);
    }
    ~UsbRig()
    {
        worker.reset();
        engine.getDevices().removeOne(node);
        delete node;
    }

    // A responder already known to this interface.
    ArtNet::ArtRdmDevice* addResponder(const QByteArray& uid)
    {
        auto* r = new ArtNet::ArtRdmDevice(uid);
        r->owner = node;
        node->addToRdmList(r);
        ArtNet::ResponderLocker lock;
        engine.GetRDMDevices().append(r);
        return r;
    }

    // Sends queued frames until the queue is empty or `max` went out.
    int drain(int max = 100)
    {
        int n = 0;
        while (!worker->pendingPackets().isEmpty() && n < max) {
            worker->ProcessRDMQueue();
            ++n;
        }
        return n;
    }

    // One whole discovery pass; returns the transactions it took, or -1
    // when it had not ended after `max`.
    int discover(int max = 400000)
    {
        worker->StartDiscovery();
        int n = 0;
        while (worker->isDiscovering()) {
            if (n == max || worker->pendingPackets().isEmpty())
                return -1;
            worker->ProcessRDMQueue();
            ++n;
        }
        return n;
    }

    QSet<quint64> foundUIDs() const
    {
        QSet<quint64> out;
        ArtNet::ResponderLocker lock;
        for (ArtNet::ArtRdmDevice* r : node->responders) {
            quint64 v = 0;
            for (char c : r->UID)
                v = (v << 8) | quint8(c);
            out.insert(v);
        }
        return out;
    }
};

} // namespace Ostrel::Test
