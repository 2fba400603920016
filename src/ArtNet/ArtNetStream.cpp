#include "ArtNet/ArtNetStream.h"

#include "ArtNet/I_ArtNet.h"

namespace Ostrel::ArtNet {

namespace {

constexpr int kSlotCount = 512;

// The engine copies the first 512 levels into every ArtDmx; keep exactly
// one universe so it never sends stale or missing slots: cut or zero-filled
// to 512 (exactly 512 shares the caller's bytes).
QByteArray toUniverse(const QByteArray& data)
{
    return data.leftJustified(kSlotCount, '\0', true);
}

} // namespace

ArtNetStream::ArtNetStream(QHostAddress address, quint16 port, quint16 universe, quint16 sendRate,
    QByteArray data, I_ArtNet* engine)
    : m_address(std::move(address))
    , m_port(port)
    , m_universe(universe)
    , m_sendRate(sendRate)
    , m_dmxData(toUniverse(data))
{
    connect(&m_timer, &QTimer::timeout, this, &ArtNetStream::timerSlot);
    // Made before anyone else can connect, so the packet leaves before other
    // listeners (the DMX monitor's loop-back) run.
    if (engine)
        connect(this, &I_ArtNetStream::send, engine, &I_ArtNet::ArtSendSlot);
}

ArtNetStream::~ArtNetStream() = default;

void ArtNetStream::startStream()
{
    m_timer.start(m_sendRate);
}

void ArtNetStream::stopStream()
{
    m_timer.stop();
}

void ArtNetStream::setIP(QHostAddress address) { m_address = std::move(address); }
void ArtNetStream::setUni(quint16 universe) { m_universe = universe; }
void ArtNetStream::setPort(quint16 port) { m_port = port; }
// Takes effect at the next startStream.
void ArtNetStream::setSendRate(quint16 sendRate) { m_sendRate = sendRate; }
QHostAddress ArtNetStream::getIP() const { return m_address; }
quint16 ArtNetStream::getPort() const { return m_port; }
quint16 ArtNetStream::getUni() const { return m_universe; }
quint16 ArtNetStream::getSendRate() const { return m_sendRate; }
const QByteArray& ArtNetStream::getDmxData() const { return m_dmxData; }

void ArtNetStream::updateDmxData(const QByteArray& data)
{
    m_dmxData = toUniverse(data);
}

void ArtNetStream::timerSlot()
{
    emit send(this);
}

} // namespace Ostrel::ArtNet
