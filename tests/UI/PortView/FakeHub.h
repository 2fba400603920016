/*
 * Stands in for I_Manager with one stored display format: a change is stored, then announced
 * through displayFormatChanged, and the device notifications are swallowed.
 */
#pragma once
// A hub that holds only a display format, for port boxes under test.

#include "Manager.h"

namespace Ostrel::Test {

class FakeHub : public I_Manager {
public:
    // Public, so a test can set it without emitting the signal.
    DisplayFormat format = DisplayFormat::Decimal;

    DisplayFormat currentDisplayFormat() override { return format; }
    void changeDisplayFormat(DisplayFormat f) override
    {
        // Stored before the signal goes out, so a directly connected slot that asks
        // currentDisplayFormat() reads the new value already.
        format = f;
        emit displayFormatChanged(f);
    }
    void artnetDeviceAdded(ArtNet::I_ArtNetDevice*) override {}
    void artnetDeviceOnline(ArtNet::I_ArtNetDevice*) override {}
    void artnetDeviceOffline(ArtNet::I_ArtNetDevice*) override {}
    void artnetRDMDeviceAdded(ArtNet::ArtRdmDevice*, ArtNet::I_ArtNetDevice*) override {}
    void artnetRDMDeviceOnline(ArtNet::ArtRdmDevice*, ArtNet::I_ArtNetDevice*) override {}
    void artnetRDMDeviceOffline(ArtNet::ArtRdmDevice*, ArtNet::I_ArtNetDevice*) override {}
    void corvaneDeviceAdded(Corvane::I_CorvaneDevice*) override {}
    void corvaneDeviceOnline(Corvane::I_CorvaneDevice*) override {}
    void corvaneDeviceOffline(Corvane::I_CorvaneDevice*) override {}
    void corvaneDeviceConfigChanged(Corvane::I_CorvaneDevice*) override {}
};

} // namespace Ostrel::Test
