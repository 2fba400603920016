#include "USB/USBSettings.h"

#include "ArtNet/ArtNet.h"
#include "ArtNet/Device/I_ArtNetDevice.h"
#include "Log/Log.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBDevice.h"

#include <QThread>

namespace Ostrel::USB {

USBSettings* USBSettings::getInstance()
{
    static USBSettings* settings = new USBSettings();
    return settings;
}

USBSettings::USBSettings(ArtNet::I_ArtNet* artNet, QObject* parent)
    : QObject(parent)
    , m_engine(artNet)
{
    qRegisterMetaType<USBDevice*>();
    qRegisterMetaType<USBArtDevice*>();
    // The engine presents interfaces through the node factory this library
    // installs (the start-up code does too; installing twice is harmless).
    USBArtNetDevice::installNodeFactory();
}

USBSettings::~USBSettings()
{
    while (!devices.isEmpty())
        RemoveDevice(devices.first());
}

ArtNet::I_ArtNet* USBSettings::engine()
{
    if (!m_engine)
        m_engine = ArtNet::ArtNet::getInstance();
    return m_engine;
}

USBArtDevice* USBSettings::findDevice(const QString& serialNumber) const
{
    for (USBArtDevice* entry : devices) {
        if (entry->dev->port.serialNumber == serialNumber)
            return entry;
    }
    return nullptr;
}

USBArtDevice* USBSettings::CreateDevice(const SerialAPI::SerialPort& port)
{
    if (USBArtDevice* existing = findDevice(port.serialNumber))
        return existing;
    auto* entry = new USBArtDevice;
    entry->dev = m_factory ? new USBDevice(m_factory(port), port, this) : new USBDevice(port, this);
    connect(entry->dev, &USBDevice::DestroyDevice, this, &USBSettings::DestroyDevice);
    entry->artDev = engine()->CreateUSBArtDevice(entry->dev);
    devices.append(entry);
    return entry;
}

void USBSettings::DestroyDevice(USBDevice* dev)
{
    for (USBArtDevice* entry : qAsConst(devices)) {
        if (entry->dev == dev) {
            emit DeviceFailed(entry);
            RemoveDevice(entry);
            return;
        }
    }
}

void USBSettings::RemoveDevice(USBArtDevice* entry)
{
    if (!devices.contains(entry))
        return;
    devices.removeOne(entry);
    if (entry->artDev)
        engine()->getDevices().removeOne(entry->artDev);
    // The thread ends first (bounded wait); the worker uses the node object
    // until then.
    const bool ended = entry->dev->StopAndWait();
    QThread* thread = entry->dev->thread;
    delete entry->dev;
    if (entry->artDev) {
        // Signals the worker queued with this node object are still on their
        // way to the GUI thread: delete it after they are delivered, and
        // after a hung thread has finally ended.
        if (ended)
            entry->artDev->deleteLater();
        else
            connect(thread, &QThread::finished, entry->artDev, &QObject::deleteLater);
    }
    delete entry;
}

void USBSettings::StartDMXOutput()
{
    for (USBArtDevice* entry : qAsConst(devices))
        emit entry->dev->StartDMXOutput();
}

void USBSettings::StopDMXOutput()
{
    for (USBArtDevice* entry : qAsConst(devices))
        emit entry->dev->StopDMXOutput();
}

} // namespace Ostrel::USB
