/*
 * Holds the state of one real node: addresses, versions and flags as plain members, and its
 * settings in a record the device owns. The static functions need no device, so a model can be
 * looked up before one is built. Only setOnline and the watchdog slot change m_online. setEngine
 * should be called before the first timeout, or the engine does not announce the cleared counts.
 */
#pragma once

#include "Corvane/Device/I_CorvaneDevice.h"
#include "Corvane/I_Corvane.h"

#include <QPointer>
#include <QString>
#include <optional>

class QTimer;

namespace Ostrel::Config {
// Only declared here, which is why the destructor lives in the .cpp: deleting the record needs the
// full type.
class DynamicConfig;
}

namespace Ostrel::Corvane {

class CorvaneDevice : public I_CorvaneDevice {
    Q_OBJECT
public:
    CorvaneDevice(CorvaneDeviceType type, quint16 protocolVersion, bool legacy);
    ~CorvaneDevice() override;
    // A copy would share m_config, and the record would be deleted twice.
    CorvaneDevice(const CorvaneDevice&) = delete;
    CorvaneDevice& operator=(const CorvaneDevice&) = delete;

    // The model table.
    static QString DeviceTypeName(CorvaneDeviceType type, I_CorvaneDevice* device);
    static QString DeviceClassName(CorvaneDeviceType type, I_CorvaneDevice* device);
    static CorvaneDeviceType ToDeviceType(quint16 code);
    // The layout a reply of the model is decoded in, and the one a write to
    // it is encoded in; empty for a model without one.
    static std::optional<CorvaneDeviceConfigType> LayoutOnReceipt(CorvaneDeviceType type);
    static std::optional<CorvaneDeviceConfigType> LayoutOnWrite(CorvaneDeviceType type);

    void setConfig(const Corvane416CONFIG* config) override;
    void setConfig(const Corvane44DRCONFIG* config) override;
    void setConfig(const Corvane1616CONFIG* config) override;
    void setConfig(const CorvaneNewCONFIG* config) override;
    void setConfig(const CorvaneMicroCONFIG* config) override;
    void setConfig(const CorvaneRGBX6CONFIG* config) override;
    void setConfig(const BriselCONFIG* config) override;
    QByteArray getConfig(CorvaneDeviceConfigType type) override;

    // Returns the member itself, so writing through the reference changes the address the node is
    // known by.
    QByteArray& getMACAddress() override { return m_macAddress; }
    QHostAddress getIPAddress() const override { return m_ipAddress; }
    QHostAddress getIPAddress_Secondary() const override { return m_ipAddressSecondary; }
    void setMACAddress(const QByteArray& mac) override { m_macAddress = mac; }
    void setIPAddress(QHostAddress address) override { m_ipAddress = address; }
    void setIPAddress_Secondary(QHostAddress address) override { m_ipAddressSecondary = address; }
    // Compares length as well as bytes: a shortened address matches nothing but itself.
    bool compareMACAddress(const QByteArray& mac) override { return m_macAddress == mac; }
    bool compareIPAddress(QHostAddress address) override;
    bool compareIPAddress_Secondary(QHostAddress address) override;
    // The record stays owned by the device and must not be used after it is gone.
    Config::I_DynamicConfig* getRawConfig() override;
    CorvaneDeviceType getDeviceType() const override { return m_deviceType; }
    quint16 getFirmwareVersion() const override { return m_firmwareVersion; }
    void setFirmwareVersion(const quint16& version) override { m_firmwareVersion = version; }
    quint16 getCorvaneVersion() const override { return m_corvaneVersion; }
    void setCorvaneVersion(const quint16& version) override { m_corvaneVersion = version; }
    bool isCorvaneLegacy() const override { return m_legacy; }
    bool isOnline() const override { return m_online; }
    void setOnline(bool online) override;
    bool IsVirtualDevice() override { return false; }

    // The engine that announces this node's changes. Every engine tells the
    // nodes it creates; a device never told announces nothing.
    void setEngine(I_Corvane* engine) { m_engine = engine; }
    // The watchdog, for tests that check it runs or drive it by hand.
    QTimer* onlineTimer() const { return m_onlineTimer; }

public slots:
    void deviceOnlineTimerTimeout() override;

private:
    void decodeBlock(CorvaneDeviceConfigType type, const uchar* block, int size);
    I_Corvane* engine();

    QByteArray m_macAddress;
    QHostAddress m_ipAddress;
    QHostAddress m_ipAddressSecondary;
    // Created in the constructor and never replaced, so it is not null while the device lives.
    Config::DynamicConfig* m_config = nullptr;
    // Has no setter: a node that turns out to be another model needs a new device.
    CorvaneDeviceType m_deviceType;
    // Stays 0 until setFirmwareVersion is called.
    quint16 m_firmwareVersion = 0;
    quint16 m_corvaneVersion;
    bool m_legacy;
    QTimer* m_onlineTimer = nullptr;
    bool m_online = true;
    // In milliseconds, and read at each start of the timer, so a changed value takes effect with
    // the next setOnline(true).
    int m_onlineTimeout = 5000;
    // Becomes null by itself when the engine is destroyed, so a device that outlives its engine
    // calls nothing stale.
    QPointer<I_Corvane> m_engine;
};

} // namespace Ostrel::Corvane
