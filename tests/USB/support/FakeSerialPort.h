#pragma once
// A serial port layer that records every line call (what, baud rate, bytes,
// thread, line time) and hands each RDM request to a simulated responder
// bus; replies a test scripts are heard before the bus's own.

#include "USB/SerialAPI/SerialAPI.h"

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>

class QThread;

namespace Ostrel::Test {

class SimulatedBus;
class VirtualLineClock;

class FakeSerialPort : public USB::SerialAPI {
    Q_OBJECT
public:
    enum class Call { Open, Close, Baud, Write, Drain, Read };
    struct LineCall {
        Call call;
        int baud = 0;       // the rate in force (the new one for Baud)
        QByteArray bytes;   // written or read
        QThread* thread = nullptr;
        qint64 timeUs = 0;  // line time when the call ended
    };

    // `clock` null: the line takes no time (the worker then runs on the
    // system clock). `bus` null: nobody answers.
    FakeSerialPort(SimulatedBus* bus, VirtualLineClock* clock, QObject* parent = nullptr);

    bool Write(const char* data, unsigned int length) override;
    bool Write(const QByteArray& data) override;
    // With a clock: a write returns at once, as a driver takes the bytes;
    // they are on the line for 11 bits each at the rate in force, and a
    // drain waits until the last has left.
    bool Drain() override;
    int Read(QByteArray& data) override;
    bool SetBaudRate(int baudRate) override;
    bool SetStopBits(int) override { return true; }
    bool IsOpen() override { return m_open.load(); }
    bool OpenSerial() override;
    void CloseSerial() override;

    // Test controls (any thread).
    void setOpenable(bool can) { m_openable = can; }
    // Each read blocks its thread this long first (a slow or hung driver).
    void setReadDelayMs(int ms) { m_readDelayMs = ms; }
    // Opening blocks its thread this long first (a driver that takes its time).
    void setOpenDelayMs(int ms) { m_openDelayMs = ms; }
    // Writes fail from the n-th on (counting from 1; 0: never).
    void failWritesFrom(int n) { m_failFrom = n; }
    // The next reads return these, one each, before the bus is asked.
    void scriptReply(const QByteArray& bytes);
    // Answers GET/SET requests (the bus answers discovery only).
    void setRequestHandler(std::function<QByteArray(const QByteArray& frame)> handler);

    QVector<LineCall> calls() const;
    void clearCalls();
    // The frames written at 250000 baud, in order.
    QVector<QByteArray> frames() const;
    int writeCount() const { return m_writes.load(); }
    // Baud rate changes made while written bytes were still going out: each
    // one garbles the bytes it cut into.
    int cutWrites() const { return m_cutWrites.load(); }

private:
    void record(Call call, const QByteArray& bytes = QByteArray());
    void lineTime(int bytes);

    SimulatedBus* m_bus;
    VirtualLineClock* m_clock;
    mutable std::mutex m_mutex; // guards everything below it
    QVector<LineCall> m_calls;
    QVector<QByteArray> m_scripted;
    QByteArray m_pending; // what the next read hears
    qint64 m_pendingDelayUs = 0; // when it starts to arrive
    qint64 m_lineFreeUs = 0;     // when the last byte written has left
    std::function<QByteArray(const QByteArray&)> m_handler;
    int m_baud = 9600;
    std::atomic<bool> m_open { false };
    std::atomic<bool> m_openable { true };
    std::atomic<int> m_failFrom { 0 };
    std::atomic<int> m_writes { 0 };
    std::atomic<int> m_cutWrites { 0 };
    std::atomic<int> m_readDelayMs { 0 };
    std::atomic<int> m_openDelayMs { 0 };
};

} // namespace Ostrel::Test
