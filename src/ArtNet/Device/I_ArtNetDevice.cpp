/*
 * Keeps what network nodes and USB interfaces share: the property set, the responder list and a
 * watchdog that reports a silent device to the engine. The watchdog and the code that sets `seen`
 * work as a pair, while the responder lock guards the list and its count.
 */
#include "ArtNet/Device/I_ArtNetDevice.h"

#include "ArtNet/I_ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"

#include <QTimer>

namespace Ostrel::ArtNet {

namespace {
const QString kMAC = QStringLiteral("MAC");
const QString kRDMDeviceCount = QStringLiteral("RDMDeviceCount");
} // namespace

I_ArtNetDevice::I_ArtNetDevice(DeviceType type, I_ArtNet* engineToUse)
    : QObject(nullptr)
    , engine(engineToUse)
    , properties(new Config::DynamicConfig)
    , watchdog(new QTimer(this))
    , deviceType(type)
{
    if (engine)
        connect(this, &I_ArtNetDevice::deviceOffline, engine, &I_ArtNet::ArtOfflineSlot);
    connect(watchdog, &QTimer::timeout, this, &I_ArtNetDevice::deviceOnlineTimerTimeout);
    watchdog->start(watchdogInterval);
}

I_ArtNetDevice::~I_ArtNetDevice()
{
    delete properties;
}

void I_ArtNetDevice::ForceDiscovery() { }

// Does nothing by default: requests to network nodes wait in the engine's own queue, which
// ArtNet::CancelPacket searches first.
void I_ArtNetDevice::CancelPacket(int) { }

void I_ArtNetDevice::deviceOnlineTimerTimeout()
{
    // `seen` must be set again within each interval. Stopping the timer keeps deviceOffline from
    // being emitted at every further timeout.
    if (!seen) {
        emit deviceOffline(this);
        LOG_DEBUG("ARTNETDEVICE", "ArtNet device took the easy way out - {0}", address);
        watchdog->stop();
    }
    seen = false;
}

QByteArray I_ArtNetDevice::getMACAddress() const
{
    // Locked: on a USB node the worker adds to the same record
    // ("RDMDeviceCount"), and this read may create the field.
    ResponderLocker lock;
    return properties->getField(kMAC)->getValue();
}

void I_ArtNetDevice::addToRdmList(ArtRdmDevice* device)
{
    // List and count change under one lock. Duplicates are not checked: a device added twice is
    // counted twice.
    ResponderLocker lock;
    responders.append(device);
    Config::DynamicConfigField* count = properties->getField(kRDMDeviceCount);
    count->setData(count->getValueInt() + 1);
}

} // namespace Ostrel::ArtNet
