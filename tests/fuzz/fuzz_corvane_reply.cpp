// Feeds arbitrary datagrams to the node-family engine's two receive slots,
// to each of the destinations that change how a reply is read, twice in a
// row so both the new-node and the known-node paths run; then writes every
// node it made back out, which runs the block encoder on fuzzed records.
//
// The engine binds ports 6554 and 5668. So that nothing ever opens a socket
// on this computer's real network, the target moves itself into a private,
// empty network namespace first and refuses to run where it cannot.
#include "Config/I_DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Network/SocketTransport.h"
#include "Time/Clock.h"
#include "fuzz_setup.h"

#include <QNetworkDatagram>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Ostrel::Corvane;

namespace {

Corvane* g_engine = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetup::start("fuzz_corvane_reply", argc, argv, { "CORVANE", "CORVANEDEVICE", "NETWORK" });
    g_engine = new Corvane(Ostrel::Network::SocketTransport::instance(), Ostrel::Time::Clock::steady());
    g_engine->pollTimer()->stop();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QHostAddress kDestinations[] = {
        QHostAddress("10.77.0.1"), QHostAddress(QHostAddress::Broadcast), QHostAddress("239.255.0.0"),
        QHostAddress("239.255.1.2"),
    };
    // The first byte steers: destination, port, and whether the datagram
    // starts with an accepted magic, opcode and version, so the fuzzer gets
    // past the header checks to the blocks behind them.
    const uint8_t steer = data[0];
    const QHostAddress& destination = kDestinations[steer % 4];
    const quint16 port = (steer & 0x80) ? 5668 : 6554;
    QByteArray bytes;
    if (steer & 0x40)
        bytes = QByteArray::fromHex(steer & 0x20 ? "436F7276616E32001030" : "436F7276616E65001030");
    bytes.append(reinterpret_cast<const char*>(data + 1), int(size - 1));

    // A copy of exactly the datagram's bytes, so ASan sees any read past it.
    QNetworkDatagram datagram(QByteArray(bytes.constData(), bytes.size()));
    datagram.setSender(QHostAddress("10.77.0.2"), port);
    datagram.setDestination(destination, port);

    for (int pass = 0; pass < 2; ++pass) {
        g_engine->cvmcast_receive_packet(datagram);
        g_engine->cv_receive_packet(datagram);
    }

    QList<I_CorvaneDevice*>& devices = g_engine->getDevices();
    if (devices.size() > 1)
        std::abort(); // one datagram names one node
    for (I_CorvaneDevice* device : devices) {
        g_engine->sendCorvaneConfig(device);
        device->deviceOnlineTimerTimeout();
        for (int layout = 0; layout < 8; ++layout) {
            if (device->getConfig(CorvaneDeviceConfigType(layout)).size() != 1024)
                std::abort();
        }
    }
    qDeleteAll(devices);
    devices.clear();
    return 0;
}
