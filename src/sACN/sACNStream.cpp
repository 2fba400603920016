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
void sACNStream::setUni(quint16 universe) { m_universe = universe; }
// Takes effect at the next startStream.
void sACNStream::setSendRate(quint16 sendRate) { m_sendRate = sendRate; }

void sACNStream::stopStream()
{
    m_timer.stop();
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
    // Listeners see the number of the packet that just left. One of them may
    // remove the stream from inside the signal.
    QPointer<sACNStream> alive(this);
    emit send(*this);
    if (alive)
        ++m_sequence; // wraps 255 -> 0
}

const QUuid& sACNStream::CID() const { return m_cid; }
quint8 sACNStream::Sequence() const { return m_sequence; }

} // namespace Ostrel::sACN
