// Feeds arbitrary acknowledged GET answers, of any PID and length, to the
// RDM processor behind a stand-in engine: the catalogue's decoders, the
// model cache and its sweep, and the follow-ups they trigger (a fuzzed
// personality count asks for up to 255 descriptions) all run on fuzzed
// bytes. Input: records of responder (1 byte), PID (2 bytes, wire order),
// length (1 byte) and that many data bytes, cut at the end of the input.
#include "FakeArtNet.h"
#include "fuzz_setup.h"

#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<Ostrel::Test::FakeArtNet> g_engine;
std::unique_ptr<Ostrel::RDM::RDMProcessor> g_rdm;
QVector<Ostrel::ArtNet::ArtRdmDevice*> g_responders;
int g_runs = 0;

void build()
{
    g_rdm.reset();
    g_engine = std::make_unique<Ostrel::Test::FakeArtNet>();
    g_rdm = std::make_unique<Ostrel::RDM::RDMProcessor>(
        g_engine.get(), Ostrel::RDM::RDMProcessor::Timings { 3600000, 3600000, 3600000 });
    g_responders.clear();
    // Two of one maker, one of another: models are shared and kept apart.
    for (const char* uid : { "7a70ffffff00", "7a70ffffff01", "12340000000a" })
        g_responders << g_engine->announce(QByteArray::fromHex(uid));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetup::start("fuzz_rdm_replies", argc, argv, { "RDM" });
    Ostrel::RDM::RDMProtocol::Init();
    build();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (++g_runs % 500 == 0)
        build(); // keeps the records and queues from growing without end
    size_t at = 0;
    while (at + 4 <= size) {
        auto* responder = g_responders.at(data[at] % g_responders.size());
        const ushort pid = ushort((data[at + 1] << 8) | data[at + 2]);
        const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
        const QByteArray reply(reinterpret_cast<const char*>(data + at + 4), int(length));
        at += 4 + length;
        QMetaObject::invokeMethod(g_rdm.get(), "ProcessCurrentPID", Qt::DirectConnection,
            Q_ARG(Ostrel::ArtNet::ArtRdmDevice*, responder), Q_ARG(ushort, pid), Q_ARG(QByteArray, reply));
        QMetaObject::invokeMethod(g_rdm.get(), "ProcessNextMessage", Qt::DirectConnection,
            Q_ARG(Ostrel::ArtNet::ArtRdmDevice*, responder), Q_ARG(ushort, pid));
    }
    QMetaObject::invokeMethod(g_rdm.get(), "ProcessTimeout", Qt::DirectConnection);
    g_engine->requests.clear();
    return 0;
}
