-- The side panel's script: it loads the device profiles into its own state
-- and has no list behaviour of its own; the port settings panel is driven
-- by the device-list script.

include("device/device_profile")

function main(...)
    print("DeviceListSidePanel script loaded")
    DeviceProfile.loadSelection(...)
end

function init()
end

function EventHandler(event, ...)
end
