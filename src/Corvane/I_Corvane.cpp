/*
 * Announces record changes made outside the poll replies. One function stores a port's count
 * before it emits; the other only emits, as its caller has already edited the record.
 */
#include "Corvane/I_Corvane.h"

#include "Config/I_DynamicConfig.h"
#include "Corvane/Device/CorvanePorts.h"

namespace Ostrel::Corvane {

void I_Corvane::setRdmDeviceCount(I_CorvaneDevice* device, int port, quint32 count)
{
    Config::I_DynamicConfig* record = device ? device->getRawConfig() : nullptr;
    if (!record || port < 1 || port > CorvanePorts::kRdmCountPorts)
        return;
    const QString name = QStringLiteral("RDM_Device_Count");
    const QByteArray counts = record->fieldExists(name) ? record->getField(name)->getValue() : QByteArray();
    // Here getField may add the field, which is why bad ports return earlier.
    record->getField(name)->setData(CorvanePorts::withRdmDeviceCount(counts, port, count));
    emit deviceConfigChanged(device);
}

void I_Corvane::announceRecordChange(I_CorvaneDevice* device)
{
    emit deviceConfigChanged(device);
}

} // namespace Ostrel::Corvane
