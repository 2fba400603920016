// Feeds arbitrary datagrams to the Art-Net engine's receive path, from a
// sender that is a known node, the node family's node, or a stranger, and
// runs the periodic work after each: no read past a datagram, and what the
// engine hands on keeps the sizes its listeners rely on.
//
// The engine binds port 6454. So that nothing ever opens a socket on this
// computer's real network, the target moves itself into a private, empty
// network namespace first and refuses to run where it cannot.
#include "fuzz_artnet_engine.h"
#include "fuzz_setup.h"

#include <QNetworkDatagram>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Ostrel::ArtNet;

namespace {

std::unique_ptr<Ostrel::Test::StubCorvane> g_corvane;
std::unique_ptr<FuzzArtNet::Engine> g_engine;
int g_runs = 0;

void buildEngine()
{
    g_engine.reset();
    g_engine = std::make_unique<FuzzArtNet::Engine>(g_corvane.get());
    QObject::connect(g_engine.get(), &I_ArtNet::ArtDmxData, [](QByteArray levels, quint16, QHostAddress, quint8) {
        if (levels.size() != 512)
            std::abort();
    });
    // An answer is never longer than the bound on one ACK_OVERFLOW answer.
    const int maxAnswer = g_engine->replies().limits().maxOverflowBytes;
    QObject::connect(g_engine.get(), &I_ArtNet::RDM_REQUEST_REPLY,
        [maxAnswer](ArtRdmDevice* device, quint16, QByteArray data, bool, quint8, bool) {
            if (!device || data.size() > maxAnswer)
                std::abort();
        });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetup::start("fuzz_artnet", argc, argv, { "ARTNET", "ARTNETDEVICE", "NETWORK", "KESTINCORE" });
    g_corvane = FuzzArtNet::nodeFamilyWithOneNode();
    buildEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Nodes and responders are never forgotten: start afresh now and then so
    // a long run does not just measure memory.
    if (++g_runs % 20000 == 0)
        buildEngine();

    static const QHostAddress kSenders[] = {
        QHostAddress(QStringLiteral("10.77.0.2")), QHostAddress(QStringLiteral("10.77.0.3")),
        QHostAddress(QStringLiteral("192.168.7.7")), QHostAddress(QStringLiteral("10.77.0.2")),
    };
    static const quint16 kOpCodes[] = { 0x2100, 0x5000, 0x8100, 0x8300, 0x2000, 0x8000, 0x8200, 0x9999 };
    // The first byte steers: the sender, whether the datagram gets a valid
    // ID and which OpCode, so the fuzzer reaches the handlers behind the
    // header test; the repeat memory is cleared so every datagram counts.
    const uint8_t steer = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (steer & 0x04) {
        const quint16 op = kOpCodes[(steer >> 3) & 0x07];
        const char header[10] = { 'A', 'r', 't', '-', 'N', 'e', 't', '\0', char(op & 0xFF), char(op >> 8) };
        bytes.replace(0, qMin(bytes.size(), 10), QByteArray(header, qMin(bytes.size(), 10)));
    }
    // A copy of exactly the datagram's bytes, so ASan sees any read past it.
    QNetworkDatagram datagram(QByteArray(bytes.constData(), bytes.size()), QHostAddress(QStringLiteral("10.77.0.255")), 6454);
    datagram.setSender(kSenders[steer & 0x03], 6454);

    if (steer & 0x40)
        g_engine->forgetLastDatagram();
    g_engine->art_receive_packet(datagram);
    if (steer & 0x80) {
        // The same datagram from the node once more (moves responders).
        datagram.setSender(kSenders[(steer + 1) & 0x03], 6454);
        g_engine->forgetLastDatagram();
        g_engine->art_receive_packet(datagram);
    }

    g_engine->RDMDeviceTimeout();
    g_engine->timerFunc();
    g_engine->sendFunc();
    if (g_runs % 64 == 0) {
        g_engine->ArtToDRequest();
        g_engine->ArtToDControl();
    }
    while (g_engine->sendQueue().size() > 4096)
        g_engine->sendFunc();
    return 0;
}
