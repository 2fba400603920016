/*
 * Picks the serial port implementation and answers, through Qt Serial Port, which adapters are
 * present and whether one can be opened.
 */
#include "USB/SerialAPI/SerialAPI.h"

#include "USB/SerialAPI/QtSerial/QtSerial.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace Ostrel::USB {

std::shared_ptr<SerialAPI> SerialAPI::Create(API, const SerialPort& port, QObject* parent)
{
    // The API argument is ignored; QtSerial looks the port up by serial number and leaves it
    // closed.
    return std::make_shared<QtSerial>(port, parent);
}

QList<SerialAPI::SerialPort> SerialAPI::GetAllPorts()
{
    QList<SerialPort> ports;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available) {
        // QtSerial matches no port to an empty serial number, so such a record could not be opened
        // through Create.
        if (info.serialNumber().isEmpty())
            continue;
        ports.append({ info.description(), info.manufacturer(), info.portName(), info.serialNumber(), info.isBusy() });
    }
    return ports;
}

bool SerialAPI::CanOpen(const SerialPort& port)
{
    if (port.portName.isEmpty())
        return false;
    QSerialPort probe;
    probe.setPortName(port.portName);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}

} // namespace Ostrel::USB
