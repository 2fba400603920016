#pragma once

#include "Corvane/Device/CorvaneConfigBlocks.h"
#include "Corvane/Device/CorvaneDeviceType.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

namespace Ostrel::Config {
class I_DynamicConfig;
}

namespace Ostrel::Corvane {

// One node of the family: its identity, its online state and its
// configuration record, into which every poll reply's block is decoded.
class I_CorvaneDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~I_CorvaneDevice() override = default;

    // Decode a received block of the layout into the record.
    virtual void setConfig(const Corvane416CONFIG* config) = 0;
    virtual void setConfig(const Corvane44DRCONFIG* config) = 0;
    virtual void setConfig(const Corvane1616CONFIG* config) = 0;
    virtual void setConfig(const CorvaneNewCONFIG* config) = 0;
    virtual void setConfig(const CorvaneMicroCONFIG* config) = 0;
    virtual void setConfig(const CorvaneRGBX6CONFIG* config) = 0;
    virtual void setConfig(const BriselCONFIG* config) = 0;
    // The record encoded in a layout: always 1024 bytes.
    virtual QByteArray getConfig(CorvaneDeviceConfigType type) = 0;

    virtual QByteArray& getMACAddress() = 0;
    virtual QHostAddress getIPAddress() const = 0;
    virtual QHostAddress getIPAddress_Secondary() const = 0;
    virtual void setMACAddress(const QByteArray& mac) = 0;
    virtual void setIPAddress(QHostAddress address) = 0;
    virtual void setIPAddress_Secondary(QHostAddress address) = 0;
    virtual bool compareMACAddress(const QByteArray& mac) = 0;
    virtual bool compareIPAddress(QHostAddress address) = 0;
    virtual bool compareIPAddress_Secondary(QHostAddress address) = 0;
    virtual Config::I_DynamicConfig* getRawConfig() = 0;
    virtual CorvaneDeviceType getDeviceType() const = 0;
    virtual quint16 getFirmwareVersion() const = 0;
    virtual void setFirmwareVersion(const quint16& version) = 0;
    virtual quint16 getCorvaneVersion() const = 0;
    virtual void setCorvaneVersion(const quint16& version) = 0;
    virtual bool isCorvaneLegacy() const = 0;
    virtual bool isOnline() const = 0;
    virtual void setOnline(bool online) = 0;
    virtual bool IsVirtualDevice() = 0;

public slots:
    // The watchdog: a node silent for a whole interval goes offline.
    virtual void deviceOnlineTimerTimeout() = 0;

signals:
    void deviceOffline(Ostrel::Corvane::I_CorvaneDevice* device);
};

} // namespace Ostrel::Corvane
