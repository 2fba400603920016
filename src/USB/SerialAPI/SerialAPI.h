#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace Ostrel::USB {

// The serial port layer: lists the USB-serial adapters (by their USB serial
// number, their identity) and talks to one of them.
class SerialAPI : public QObject {
    Q_OBJECT
public:
    // One available port.
    struct SerialPort {
        QString description;
        QString manufacturer;
        QString portName;
        QString serialNumber; // never empty in a listed record
        bool isBusy = false;
    };

    enum class API { QtSerialPort = 0 };

    // Longest a write may take before the adapter counts as gone: a DMX
    // frame is 513 bytes, about 21 ms at 250000 baud.
    static constexpr int kWriteTimeoutMs = 500;
    // A read ends when the line has been quiet for one wait of 15 ms then
    // one of 5 ms; it never runs longer or collects more than this, so a
    // chattering line cannot hold the worker's thread.
    static constexpr int kReadQuietMs = 15;
    static constexpr int kReadTailMs = 5;
    static constexpr int kMaxReadMs = 250;
    static constexpr int kMaxReadBytes = 1024;

    using QObject::QObject;
    ~SerialAPI() override = default;

    virtual bool Write(const char* data, unsigned int length) = 0;
    virtual bool Write(const QByteArray& data) = 0;
    // Waits (bounded by kWriteTimeoutMs) until everything written has left
    // the line, not just reached the driver: the break, the marks and the
    // baud rate switches of the line's timing must not cut into bytes still
    // going out. False when the adapter did not send them in time.
    virtual bool Drain() = 0;
    virtual int Read(QByteArray& data) = 0;
    virtual bool SetBaudRate(int baudRate) = 0;
    virtual bool SetStopBits(int stopBits) = 0;
    virtual bool IsOpen() = 0;
    virtual bool OpenSerial() = 0;
    virtual void CloseSerial() = 0;

    static std::shared_ptr<SerialAPI> Create(API api, const SerialPort& port, QObject* parent = nullptr);
    // Ports that report a USB serial number, in the order the system lists them.
    static QList<SerialPort> GetAllPorts();
    // Whether the port can be opened now (present, free, permitted): opens
    // and closes it with a port object of the calling thread's own. Blocks
    // for as long as the driver takes: call it off the GUI thread.
    static bool CanOpen(const SerialPort& port);
};

} // namespace Ostrel::USB

Q_DECLARE_METATYPE(Ostrel::USB::SerialAPI::SerialPort)
