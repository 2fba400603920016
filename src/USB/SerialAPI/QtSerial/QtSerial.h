#pragma once

#include "USB/SerialAPI/SerialAPI.h"

#include <QSerialPort>

#include <atomic>
#include <memory>

namespace Ostrel::USB {

// The serial port layer over Qt Serial Port. The object belongs to the
// thread of the worker that uses it: it is opened, used and closed there.
class QtSerial : public SerialAPI {
public:
    // Finds the present port with the record's serial number; opening is
    // left to the thread that will use the port (OpenSerial).
    QtSerial(const SerialPort& port, QObject* parent = nullptr);
    // Opens the port by its device path instead (tests: a pseudo-terminal).
    QtSerial(const QString& portName, QObject* parent = nullptr);
    ~QtSerial() override;

    bool Write(const char* data, unsigned int length) override;
    bool Write(const QByteArray& data) override;
    bool Drain() override;
    int Read(QByteArray& data) override;
    bool SetBaudRate(int baudRate) override;
    bool SetStopBits(int stopBits) override;
    bool IsOpen() override { return opened.load(); }
    bool OpenSerial() override;
    void CloseSerial() override;

    // Whether a present port matched the record.
    bool hasPort() const { return portFound; }

private:
    void watchErrors();

    std::shared_ptr<QSerialPort> serialPort; // child of this object
    SerialPort port;
    std::atomic<bool> opened { false };
    bool portFound = false;
};

} // namespace Ostrel::USB
