#pragma once

#include "USB/SerialAPI/SerialAPI.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace Ostrel::ArtNet {
class I_ArtNet;
class I_ArtNetDevice;
}

namespace Ostrel::USB {

class USBDevice;

// One interface with the node object that presents it to the Art-Net
// engine; both owned by the entry.
struct USBArtDevice {
    ArtNet::I_ArtNetDevice* artDev = nullptr;
    USBDevice* dev = nullptr;
};

// The process-wide list of USB interfaces. GUI thread only.
class USBSettings : public QObject {
    Q_OBJECT
public:
    using SerialFactory = std::function<std::shared_ptr<SerialAPI>(const SerialAPI::SerialPort&)>;

    // Made on first use, over the process-wide Art-Net engine.
    static USBSettings* getInstance();

    // `engine` null: the process-wide one, taken when first needed.
    explicit USBSettings(ArtNet::I_ArtNet* engine = nullptr, QObject* parent = nullptr);
    // Stops and releases every interface.
    ~USBSettings() override;
    USBSettings(const USBSettings&) = delete;
    USBSettings& operator=(const USBSettings&) = delete;

    // The entry of the adapter with this serial number, made on first call.
    USBArtDevice* CreateDevice(const SerialAPI::SerialPort& port);
    // Stops the interface (bounded wait), takes its node object out of the
    // engine and releases both. Nothing for an entry not in the list.
    void RemoveDevice(USBArtDevice* entry);
    // Every interface whose work type includes DMX starts / stops sending.
    void StartDMXOutput();
    void StopDMXOutput();

    const QList<USBArtDevice*>& Devices() const { return devices; }
    USBArtDevice* findDevice(const QString& serialNumber) const;

    // Tests: the serial port layer new interfaces are made with.
    void setSerialFactory(SerialFactory factory) { m_factory = std::move(factory); }

signals:
    // A worker lost its adapter; the entry is removed right after this
    // returns (the USB list drops or flags its row).
    void DeviceFailed(Ostrel::USB::USBArtDevice* entry);

public slots:
    void DestroyDevice(Ostrel::USB::USBDevice* dev);

private:
    ArtNet::I_ArtNet* engine();

    QList<USBArtDevice*> devices;
    ArtNet::I_ArtNet* m_engine;
    SerialFactory m_factory;
};

} // namespace Ostrel::USB

Q_DECLARE_METATYPE(Ostrel::USB::USBArtDevice*)
