#include "sACN/sACNStream.h"

#include "sACN/I_sACN.h"
#include "sACN/sACNDataPacket.h"

#include <QPointer>

namespace Ostrel::sACN {

namespace {

// Listeners and the packet builder rely on exactly one universe of levels:
// cut or zero-filled to 512 (exactly 512 shares the caller's bytes).
QByteArray toUniverse(const QByteArray& data)
{
    return data.leftJustified(sACNLayout::SlotCount, '\0', true);
}

} // namespace

sACNStream::sACNStream(QHostAddress address, quint16 universe, quint16 sendRate, QByteArray data, I_sACN* engine)
    : m_address(std::move(address))
    , m_universe(universe)
    , m_sendRate(sendRate)
    , m_dmxData(toUniverse(data))
    // A CID of its own for every stream and every run: receivers merge and
    // time out sources by CID, so two streams must never share one.
    , m_cid(QUuid::createUuid())
    , m_engine(engine)
{
    connect(&m_timer, &QTimer::timeout, this, &sACNStream::streamSend);
}

sACNStream::~sACNStream() = default;

QHostAddress sACNStream::getIP() const { return m_address; }
quint16 sACNStream::getPort() { return m_port; }
quint16 sACNStream::getUni() const { return m_universe; }
quint16 sACNStream::getSendRate() { return m_sendRate; }
void sACNStream::setIP(QHostAddress address) { m_address = std::move(address); }
void sACNStream::setPort(quint16 port) { m_port = port; }
void sACNStream::setUni(quint16 universe)
{
    if (m_live && universe != m_liveUniverse)
        terminate();
    m_universe = universe;
}
// Takes effect at the next startStream.
void sACNStream::setSendRate(quint16 sendRate) { m_sendRate = sendRate; }

void sACNStream::stopStream()
{
    m_timer.stop();
    terminate();
}

void sACNStream::startStream()
{
    m_timer.start(m_sendRate);
}

const QByteArray& sACNStream::getDmxData() const { return m_dmxData; }

void sACNStream::UpdateDMXData(const QByteArray& data)
{
    m_dmxData = toUniverse(data);
}

void sACNStream::streamSend()
{
    if (m_engine)
        m_engine->sendDataPacket(*this);
    m_live = true;
    m_liveAddress = m_address;
    m_liveUniverse = m_universe;
    // The next number is taken now: a listener that stops or removes the
    // stream from inside the signal terminates it with the numbers that
    // follow this packet's. Listeners still see this packet's (Sequence).
    ++m_sequence; // wraps 255 -> 0
    QPointer<sACNStream> alive(this);
    m_announcing = true;
    emit send(*this);
    if (alive)
        m_announcing = false;
}

void sACNStream::terminate()
{
    if (!m_live)
        return;
    m_live = false;
    if (!m_engine)
        return;
    for (int i = 0; i < kTerminationPackets; ++i) {
        m_engine->sendStreamTerminated(*this, m_sequence, m_liveAddress, m_liveUniverse);
        ++m_sequence; // each one a packet of the stream: the next number
    }
}

const QUuid& sACNStream::CID() const { return m_cid; }
quint8 sACNStream::Sequence() const
{
    return m_announcing ? quint8(m_sequence - 1) : m_sequence;
}

} // namespace Ostrel::sACN
