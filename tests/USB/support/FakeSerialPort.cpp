/*
 * Stands in for a serial line in tests: a write picks the answer, and the next read hands it over
 * once. Answers come from scripted replies first, then the request handler, then the simulated
 * bus. With a virtual clock, writes reserve time on the line, and draining or reading moves the
 * clock past it. One mutex guards the state, since tests inspect the call log while a worker uses
 * the port.
 */
#include "FakeSerialPort.h"

#include "SimulatedBus.h"
#include "VirtualLineClock.h"

#include <QThread>

namespace Ostrel::Test {

FakeSerialPort::FakeSerialPort(SimulatedBus* bus, VirtualLineClock* clock, QObject* parent)
    : SerialAPI(parent)
    , m_bus(bus)
    , m_clock(clock)
{
}

// Callers hold m_mutex. Without a clock the time stamp is 0.
void FakeSerialPort::record(Call call, const QByteArray& bytes)
{
    m_calls.append({ call, m_baud, bytes, QThread::currentThread(), m_clock ? m_clock->nowUs() : 0 });
}

void FakeSerialPort::lineTime(int bytes)
{
    // 11 bits a byte: start, 8 data, 2 stop.
    if (m_clock && m_baud > 0)
        m_clock->advanceUs(qint64(bytes) * 11 * 1000000 / m_baud);
}

bool FakeSerialPort::Drain()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clock && m_clock->nowUs() < m_lineFreeUs)
        m_clock->advanceUs(m_lineFreeUs - m_clock->nowUs());
    record(Call::Drain);
    return m_open;
}

bool FakeSerialPort::OpenSerial()
{
    // Sleeps before taking the lock, so another thread can still call calls() while the port is
    // opening.
    if (m_openDelayMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_openDelayMs.load()));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = m_openable.load();
    record(Call::Open);
    return m_open;
}

void FakeSerialPort::CloseSerial()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    record(Call::Close);
}

bool FakeSerialPort::SetBaudRate(int baudRate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The last write is still leaving the line, so this change cuts it short; calling Drain()
    // first avoids that.
    if (m_clock && m_clock->nowUs() < m_lineFreeUs)
        ++m_cutWrites;
    m_baud = baudRate;
    record(Call::Baud);
    return true;
}

bool FakeSerialPort::Write(const char* data, unsigned int length)
{
    return Write(QByteArray(data, int(length)));
}

bool FakeSerialPort::Write(const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Failed writes count too: with m_failFrom at 1 every write fails, at 0 none does for that
    // reason.
    const int n = ++m_writes;
    if (!m_open || (m_failFrom > 0 && n >= m_failFrom)) {
        record(Call::Write, QByteArray());
        return false;
    }
    if (m_clock && m_baud > 0) {
        // Writes queue behind each other without moving the clock: two of 25 bytes at 250000 baud,
        // begun at 0, free the line at 2200 us.
        const qint64 start = qMax(m_clock->nowUs(), m_lineFreeUs);
        m_lineFreeUs = start + qint64(data.size()) * 11 * 1000000 / m_baud;
    }
    record(Call::Write, data);
    if (m_baud != 250000 || data.isEmpty() || quint8(data.at(0)) != 0xCC)
        return true; // a break or a DMX frame: nobody answers
    if (!m_scripted.isEmpty()) {
        m_pending = m_scripted.takeFirst();
        return true;
    }
    // Byte 20 is the RDM command class; discovery (0x10) bypasses the handler and goes to the bus.
    const quint8 cc = data.size() > 20 ? quint8(data.at(20)) : 0;
    if (cc != 0x10 && m_handler) {
        const auto handler = m_handler;
        // Runs with m_mutex held, so a handler that calls a locking method of this port would
        // deadlock.
        m_pending = handler(data);
        return true;
    }
    m_pending = m_bus ? m_bus->transact(data) : QByteArray();
    m_pendingDelayUs = m_bus ? m_bus->lastAnswerDelayUs : 0;
    return true;
}

int FakeSerialPort::Read(QByteArray& data)
{
    if (m_readDelayMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_readDelayMs.load()));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing answers before the request has left the line.
    if (m_clock && m_clock->nowUs() < m_lineFreeUs)
        m_clock->advanceUs(m_lineFreeUs - m_clock->nowUs());
    // A closed port loses its pending answer.
    data = m_open ? m_pending : QByteArray();
    m_pending.clear();
    // A late answer starts later; then the reply's own bytes, then the
    // quiet gap that ends a read (15 + 5 ms).
    if (m_clock && !data.isEmpty())
        m_clock->advanceUs(m_pendingDelayUs);
    m_pendingDelayUs = 0;
    lineTime(data.size());
    if (m_clock)
        m_clock->advanceUs(20000);
    record(Call::Read, data);
    return data.size();
}

void FakeSerialPort::scriptReply(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripted.append(bytes);
}

void FakeSerialPort::setRequestHandler(std::function<QByteArray(const QByteArray&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

QVector<FakeSerialPort::LineCall> FakeSerialPort::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void FakeSerialPort::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

QVector<QByteArray> FakeSerialPort::frames() const
{
    QVector<QByteArray> out;
    // calls() locks and returns a copy, so no lock is taken here. Failed writes appear as empty
    // frames.
    for (const LineCall& c : calls())
        if (c.call == Call::Write && c.baud == 250000)
            out.append(c.bytes);
    return out;
}

} // namespace Ostrel::Test
