-- Port selection of the node list: pressing and dragging over a node's port
-- view selects its ports. Included by "main_deviceList", whose globals it
-- keeps: globalPortSelection (the selected ports as { device, port } pairs,
-- in the order they were picked, each pair once), portSelectionDevices (the
-- nodes pressed since the selection was last cleared), portSelectionDevice
-- (the node pressed last) and each node row object's portSelection. The
-- port panel (ostrel/PortPanel) shows and writes what is selected.

globalPortSelection = {}
portSelectionDevices = {}
portSelectionDevice = nil

PortSelection = {}

-- A press starts a drag over one node's view; moves select more of its
-- ports until the release.
local drag = { running = false, device = nil }

function PortSelection.hasPortsOf(device)
    for _, pair in ipairs(globalPortSelection) do
        if pair[1] == device then
            return true
        end
    end
    return false
end

-- Forgets a node whose rows are going. True when the panel must show the
-- selection again.
function PortSelection.forget(device)
    local kept = {}
    for _, pair in ipairs(globalPortSelection) do
        if pair[1] ~= device then
            kept[#kept + 1] = pair
        end
    end
    local changed = #kept ~= #globalPortSelection
    globalPortSelection = kept

    local devices = {}
    for _, d in ipairs(portSelectionDevices) do
        if d ~= device then
            devices[#devices + 1] = d
        end
    end
    portSelectionDevices = devices
    if portSelectionDevice == device then
        portSelectionDevice = nil
        changed = true
    end
    if drag.device == device then
        drag.running = false
        drag.device = nil
    end
    return changed
end

-- The selected ports of each node still listed: the nodes in the order
-- their first port was picked, and per node its ports in picking order.
function PortSelection.byDevice()
    local order, ports = {}, {}
    for _, pair in ipairs(globalPortSelection) do
        local device, port = pair[1], pair[2]
        if cvDevices[device.ptr] == device then
            if ports[device] == nil then
                ports[device] = {}
                order[#order + 1] = device
            end
            table.insert(ports[device], port)
        end
    end
    return order, ports
end

-- The port under a point of the node's port view, or nil outside its ports.
-- Views of split layouts hold the second half of the ports in a second row.
local function portAt(device, x, y)
    if type(x) ~= "number" or type(y) ~= "number" then
        return nil
    end
    if not (x > 0 and x < (device.gl_sizeX or 0) and y > 0 and y < (device.gl_sizeY or 0)) then
        return nil
    end
    local scale = device.glscale or 80
    local column = math.floor(x / scale) + 1
    local row = math.floor(y / scale) + 1
    local port = column
    if row == 2 then
        port = device.ports // 2 + column
    end
    if port < 1 or port > device.ports then
        return nil
    end
    return port
end

local function isSelected(device, port)
    for _, pair in ipairs(globalPortSelection) do
        if pair[1] == device and pair[2] == port then
            return true
        end
    end
    return false
end

function SelectPort(device, x, y)
    local port = portAt(device, x, y)
    if port == nil then
        return
    end
    device.portSelection = device.portSelection or {}
    if not Utils.tableContains(device.portSelection, port) then
        device.portSelection[#device.portSelection + 1] = port
    end
    if not isSelected(device, port) then
        globalPortSelection[#globalPortSelection + 1] = { device, port }
    end
    _cv_deviceConfigChanged(device.ptr)
end

function ClearPortSelection()
    for _, device in pairs(cvDevices) do
        device.portSelection = {}
    end
    PortPanel.setRowHidden("BriselMode", true)
    PortPanel.setRowHidden("BriselTestMode", true)
    portSelectionDevice = nil
    portSelectionDevices = {}
    globalPortSelection = {}
end

function GLMousePress(view, x, y, button)
    if drag.running then
        return
    end
    ClearPortSelection()
    drag.running = true
    local device = DeviceUIMap[view]
    if device == nil or device.PortViewContext ~= view then
        drag.running = false
        drag.device = nil
        _selection_update()
        return
    end
    drag.device = device
    if not Utils.tableContains(portSelectionDevices, device) then
        portSelectionDevices[#portSelectionDevices + 1] = device
    end
    portSelectionDevice = device
    SelectPort(device, x, y)
    _selection_update()
end

function GLMouseMove(view, x, y, button)
    if drag.running and drag.device then
        SelectPort(drag.device, x, y)
        _selection_update()
    end
end

function GLMouseRelease(view, x, y, button)
    if drag.running then
        drag.running = false
        drag.device = nil
        _selection_update()
    end
end
