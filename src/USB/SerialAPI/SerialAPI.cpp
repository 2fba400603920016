#include "USB/SerialAPI/SerialAPI.h"

#include "USB/SerialAPI/QtSerial/QtSerial.h"

#include <QSerialPortInfo>

namespace Ostrel::USB {

std::shared_ptr<SerialAPI> SerialAPI::Create(API, const SerialPort& port, QObject* parent)
{
    return std::make_shared<QtSerial>(port, parent);
}

QList<SerialAPI::SerialPort> SerialAPI::GetAllPorts()
{
    QList<SerialPort> ports;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available) {
        if (info.serialNumber().isEmpty())
            continue;
        ports.append({ info.description(), info.manufacturer(), info.portName(), info.serialNumber(), info.isBusy() });
    }
    return ports;
}

} // namespace Ostrel::USB
