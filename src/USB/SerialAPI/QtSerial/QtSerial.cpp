#include "USB/SerialAPI/QtSerial/QtSerial.h"

#include "Log/Log.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace Ostrel::USB {

QtSerial::QtSerial(const SerialPort& record, QObject* parent)
    : SerialAPI(parent)
    , serialPort(std::make_shared<QSerialPort>(this))
    , port(record)
{
    // A record without serial number names no adapter: matching it against
    // ports that report none would open some unrelated serial port.
    if (!port.serialNumber.isEmpty()) {
        const auto available = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo& info : available) {
            if (info.serialNumber() == port.serialNumber) {
                serialPort->setPort(info);
                portFound = true;
                break;
            }
        }
    }
    watchErrors();
}

QtSerial::QtSerial(const QString& portName, QObject* parent)
    : SerialAPI(parent)
    , serialPort(std::make_shared<QSerialPort>(this))
{
    port.portName = portName;
    serialPort->setPortName(portName);
    portFound = true;
    watchErrors();
}

QtSerial::~QtSerial()
{
    if (serialPort->isOpen())
        serialPort->close();
}

void QtSerial::watchErrors()
{
    connect(serialPort.get(), &QSerialPort::errorOccurred, this, [](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError)
            return;
        OSTREL_CORE_LOG(spdlog::level::err, "Error occured {0}", static_cast<int>(error));
    });
}

bool QtSerial::OpenSerial()
{
    if (portFound && serialPort->isOpen())
        serialPort->close();
    const bool ok = portFound && serialPort->open(QIODevice::ReadWrite);
    if (ok) {
        serialPort->setDataBits(QSerialPort::Data8);
        serialPort->setStopBits(QSerialPort::TwoStop);
    } else {
        LOG_CRITICAL("USB", "COULD NOT OPEN PORT {0}, {1}, {2}, error - {3}", port.description.toStdString(),
            port.manufacturer.toStdString(), port.serialNumber.toStdString(), static_cast<int>(serialPort->error()));
    }
    opened = ok;
    return ok;
}

void QtSerial::CloseSerial()
{
    if (serialPort->isOpen())
        serialPort->close();
    opened = false;
}

bool QtSerial::Write(const char* data, unsigned int length)
{
    if (!opened)
        return false;
    const qint64 written = serialPort->write(data, static_cast<qint64>(length));
    if (written != static_cast<qint64>(length))
        return false;
    // Bounded: an unplugged adapter must not hold the line's thread for long.
    QDeadlineTimer deadline(kWriteTimeoutMs);
    while (serialPort->bytesToWrite() > 0) {
        if (deadline.hasExpired() || !serialPort->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return serialPort->bytesToWrite() == 0;
    }
    return true;
}

bool QtSerial::Drain()
{
    if (!opened)
        return false;
    // Write returns once Qt has handed the bytes to the driver; they may
    // still sit in its output queue and in the adapter. First the driver's
    // queue, polled with a bound (tcdrain alone could wait for ever on an
    // adapter that stopped sending), then tcdrain for the last bytes in the
    // UART, which the driver accounts for.
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(serialPort->handle());
    if (fd < 0)
        return false;
    QDeadlineTimer deadline(kWriteTimeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            return errno == ENOTTY || errno == EINVAL; // no output queue to wait for
        if (queued <= 0)
            break;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(100);
    }
    while (::tcdrain(fd) != 0) {
        if (errno != EINTR)
            return errno == ENOTTY || errno == EINVAL;
    }
#endif
    return true;
}

bool QtSerial::Write(const QByteArray& data)
{
    return Write(data.constData(), static_cast<unsigned int>(data.size()));
}

int QtSerial::Read(QByteArray& data)
{
    data.clear();
    if (!opened)
        return 0;
    QDeadlineTimer deadline(kMaxReadMs);
    auto full = [&] { return data.size() >= kMaxReadBytes || deadline.hasExpired(); };
    auto take = [&] { data.append(serialPort->read(kMaxReadBytes - data.size())); };
    // While bytes keep coming, keep taking them.
    while (!full() && serialPort->waitForReadyRead(kReadQuietMs)) {
        while (!full() && serialPort->bytesAvailable() > 0)
            take();
    }
    // Then a short tail for the last bytes of a reply.
    while (!full() && (serialPort->bytesAvailable() > 0 || serialPort->waitForReadyRead(kReadTailMs)))
        take();
    return data.size();
}

bool QtSerial::SetBaudRate(int baudRate)
{
    return serialPort->setBaudRate(baudRate, QSerialPort::AllDirections);
}

bool QtSerial::SetStopBits(int stopBits)
{
    return serialPort->setStopBits(static_cast<QSerialPort::StopBits>(stopBits));
}

} // namespace Ostrel::USB
