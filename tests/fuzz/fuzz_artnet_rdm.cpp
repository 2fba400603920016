// Feeds arbitrary RDM response frames inside ArtRdm to the engine, from the
// node that lists the responders, between requests whose PID and data the
// input also chooses: checksums, lengths, ACK_TIMER, ACK_OVERFLOW gathering
// and queued-message follow-ups all run on fuzzed bytes. The frame's
// message length and checksum can be made right, so the decoder behind the
// frame checks is reached too.
//
// The engine binds port 6454. So that nothing ever opens a socket on this
// computer's real network, the target moves itself into a private, empty
// network namespace first and refuses to run where it cannot.
#include "fuzz_artnet_engine.h"
#include "fuzz_setup.h"

#include "ArtNet/Device/ArtRdmDevice.h"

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

const QHostAddress kNode(QStringLiteral("10.77.0.2"));
const QByteArray kUids[] = { QByteArray::fromHex("7a70ffffff00"), QByteArray::fromHex("7a70ffffff01") };

QNetworkDatagram fromNode(const QByteArray& data)
{
    QNetworkDatagram datagram(QByteArray(data.constData(), data.size()), QHostAddress(QStringLiteral("10.77.0.1")), 6454);
    datagram.setSender(kNode, 6454);
    return datagram;
}

void buildEngine()
{
    g_engine.reset();
    g_engine = std::make_unique<FuzzArtNet::Engine>(g_corvane.get());
    // An answer is never longer than the bound on one ACK_OVERFLOW answer.
    const int maxAnswer = g_engine->replies().limits().maxOverflowBytes;
    QObject::connect(g_engine.get(), &I_ArtNet::RDM_REQUEST_REPLY,
        [maxAnswer](ArtRdmDevice* device, quint16, QByteArray data, bool, quint8, bool) {
            if (!device || data.size() > maxAnswer)
                std::abort();
        });
    // The node and its two responders, as a poll reply and a table of
    // devices for Port-Address 1 bring them.
    QByteArray reply = QByteArray("Art-Net\0", 8) + QByteArray::fromHex("0021") + QByteArray::fromHex("0a4d0002");
    reply.append(QByteArray(239 - reply.size(), '\0'));
    reply.replace(201, 6, QByteArray::fromHex("02000a4d0002"));
    g_engine->art_receive_packet(fromNode(reply));
    QByteArray tod = QByteArray("Art-Net\0", 8) + QByteArray::fromHex("0081000e0101") + QByteArray(7, '\0')
        + QByteArray::fromHex("0000010002" "0002") + kUids[0] + kUids[1];
    g_engine->art_receive_packet(fromNode(tod));
    if (g_engine->GetRDMDevices().size() != 2)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetup::start("fuzz_artnet_rdm", argc, argv, { "ARTNET", "ARTNETDEVICE", "NETWORK", "KESTINCORE" });
    g_corvane = FuzzArtNet::nodeFamilyWithOneNode();
    buildEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // Start afresh now and then so a long run does not just walk the
    // requests and ACK_TIMER waits kept.
    if (++g_runs % 20000 == 0 || g_engine->replies().waitCount() > 1000)
        buildEngine();

    // Byte 0 steers; bytes 1 and 2 are the PID of a request sent first; the
    // rest is the RDM frame from its sub-start code on.
    const uint8_t steer = data[0];
    ArtRdmDevice* responder = g_engine->GetRDMDevices().value(steer & 0x01);
    if (steer & 0x02) {
        const quint16 pid = quint16(data[1] << 8 | data[2]);
        const QByteArray requestData(reinterpret_cast<const char*>(data + 3), int(qMin<size_t>(size - 3, steer >> 2)));
        int sendID = -1;
        if (steer & 0x04)
            g_engine->RDM_SET(responder, pid, requestData, sendID, data[1]);
        else
            g_engine->RDM_GET(responder, pid, requestData, sendID, data[2]);
    }
    QByteArray frame(reinterpret_cast<const char*>(data + 3), int(size - 3));
    if ((steer & 0x08) && frame.size() >= 23) {
        // Right source UID, message length and checksum.
        frame.replace(8, 6, kUids[steer & 0x01]);
        const int pdl = quint8(frame.at(22));
        if (frame.size() < 23 + pdl + 2)
            frame.append(QByteArray(23 + pdl + 2 - frame.size(), '\0'));
        frame[1] = char(24 + pdl);
        quint32 sum = 0xCC;
        for (int i = 0; i < 23 + pdl; ++i)
            sum += quint8(frame.at(i));
        frame[23 + pdl] = char((sum >> 8) & 0xFF);
        frame[23 + pdl + 1] = char(sum & 0xFF);
    }
    const QByteArray packet = QByteArray("Art-Net\0", 8) + QByteArray::fromHex("0083000e01") + QByteArray(8, '\0')
        + QByteArray::fromHex("000001") + frame;
    g_engine->forgetLastDatagram();
    g_engine->art_receive_packet(fromNode(packet));

    g_engine->timerFunc();
    g_engine->RDMDeviceTimeout();
    g_engine->sendFunc();
    while (g_engine->sendQueue().size() > 256)
        g_engine->sendFunc();
    // The tables stay within their bounds whatever arrives.
    const auto& replies = g_engine->replies();
    if (replies.outstandingCount() > replies.limits().maxTotal || replies.waitCount() > replies.limits().maxWaits)
        std::abort();
    return 0;
}
