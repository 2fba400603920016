#pragma once

#include "DisplayFormat.h"

#include <QObject>

namespace Ostrel::ArtNet {
class I_ArtNetDevice;
class ArtRdmDevice;
}
namespace Ostrel::Corvane {
class I_CorvaneDevice;
}

namespace Ostrel {

// The hub between the protocol engines and the scripted device lists: every
// device event becomes one EventHandler call in the script of its list. It
// also holds the display format of the port boxes.
class I_Manager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~I_Manager() override = default;

    virtual DisplayFormat currentDisplayFormat() = 0;
    // Stores the format and always announces it, changed or not.
    virtual void changeDisplayFormat(DisplayFormat format) = 0;

    // The process-wide hub once it is built (Manager::getInstance); null
    // before. Port boxes follow its display format unless given another.
    static I_Manager* processWide();
    static void setProcessWide(I_Manager* hub);

signals:
    void displayFormatChanged(Ostrel::DisplayFormat format);

public slots:
    virtual void artnetDeviceAdded(Ostrel::ArtNet::I_ArtNetDevice* device) = 0;
    virtual void artnetDeviceOnline(Ostrel::ArtNet::I_ArtNetDevice* device) = 0;
    virtual void artnetDeviceOffline(Ostrel::ArtNet::I_ArtNetDevice* device) = 0;
    virtual void artnetRDMDeviceAdded(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice) = 0;
    virtual void artnetRDMDeviceOnline(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice) = 0;
    virtual void artnetRDMDeviceOffline(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice) = 0;
    virtual void corvaneDeviceAdded(Ostrel::Corvane::I_CorvaneDevice* device) = 0;
    virtual void corvaneDeviceOnline(Ostrel::Corvane::I_CorvaneDevice* device) = 0;
    virtual void corvaneDeviceOffline(Ostrel::Corvane::I_CorvaneDevice* device) = 0;
    virtual void corvaneDeviceConfigChanged(Ostrel::Corvane::I_CorvaneDevice* device) = 0;
};

} // namespace Ostrel
