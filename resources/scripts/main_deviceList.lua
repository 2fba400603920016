-- The node list "corvaneModularList": one group of rows per node of the
-- node family, with its cells and port view, identify, and edits that
-- become configuration writes. Also the error panel; the port selection and
-- the port settings panel "corvaneModularListSidePanel" are modules of
-- their own (ostrel/PortSelection, ostrel/PortPanel) sharing this script's
-- globals.

include("device/device_profile")
include("ostrel/PortPanel")
include("ostrel/PortSelection")

CV_LIST_ITEM_HEIGHT = Corvane.CV_LIST_ITEM_HEIGHT

local NODE_LIST = "corvaneModularList"
local ERROR_PANEL = "corvaneErrorPanel"
local COLUMN_WIDTHS = { 45, 250, 250, 175, 150, 50, 26, 134 }
local IDENTIFY_COLUMN = 6

local PORT_SELECTED = { 255, 0, 255 }
local PORT_NO_UNIVERSE = { 255, 160, 0 }
local PORT_NORMAL = { 200, 200, 200 }

deviceList = nil
cvErrorPanel = nil

-- Node handle to node row object.
cvDevices = {}
-- Row or port-view handle to node row object; configuration row handle to
-- its row number; additional-configuration rows.
DeviceUIMap = {}
DeviceUIIndexMap = {}
DeviceUIAdditionalRows = {}

local editContext = { active = false }
local tickCounter = 0
-- Nodes already reported as not shown, so each is reported once.
local skippedNodes = {}

-------------------------------------------------------------------------------
-- Entry points

function main(...)
    print("DeviceList script loaded")
    DeviceProfile.loadSelection(...)
end

function init()
    deviceList = ModularList(NODE_LIST)
    deviceList:setDefaultHeight(CV_LIST_ITEM_HEIGHT)
    -- The sections must exist before they take a width.
    deviceList:setColumnCount(#COLUMN_WIDTHS)
    for column, width in ipairs(COLUMN_WIDTHS) do
        deviceList:setColumnSize(column, width)
    end

    cvErrorPanel = ModularList(ERROR_PANEL)
    cvErrorPanel:setColumnCount(1)

    BuildPortPanel()
end

local handlers = {
    TIMER_60 = function() return TimerTick() end,
    _cv_deviceAdded = function(node) return _cv_deviceAdded(node) end,
    _cv_deviceOnline = function(node) return _cv_deviceOnline(node) end,
    _cv_deviceOffline = function(node) return _cv_deviceOffline(node) end,
    _cv_deviceConfigChanged = function(node)
        _cv_deviceConfigChanged(node)
        -- The panel shows the selected node's name and port values; a
        -- rename or a write must show there at once, not at the next press.
        local device = cvDevices[node]
        if device ~= nil and PortSelection.hasPortsOf(device) then
            _selection_update()
        end
    end,
    CorvaneListRefresh = function() return RefreshHeaders() end,
    NetworkInterfaceSelectionChanged = function() return RefreshInterfaces() end,
    StartEdit = function(row, column) return StartEditEvent(row, column) end,
    EndEdit = function(...) return EndEditEvent(...) end,
    ButtonPress = function(data) return IdentifyButtonPress(data) end,
    list_clear = function() return ClearOfflineNodes() end,
    ClearPortSelection = function()
        ClearPortSelection()
        _selection_update()
    end,
    GLMousePress = function(...) return GLMousePress(...) end,
    GLMouseMove = function(...) return GLMouseMove(...) end,
    GLMouseRelease = function(...) return GLMouseRelease(...) end,
}

function EventHandler(event, ...)
    local handler = handlers[event]
    if handler then
        handler(...)
    end
end

-------------------------------------------------------------------------------
-- Nodes

-- A node is shown only when its class has a profile; "UNKNOWN" and missing
-- classes are reported once per node and never get a row.
local function nodeIsShown(node)
    if type(node) ~= "userdata" then
        return false
    end
    local class = Corvane.getRawProperty(node, "DEVICE_CLASS")
    local profile = nil
    if type(class) == "string" and class:lower() ~= "unknown" then
        profile = DeviceProfile.forClass("dmx_nodes", class)
    end
    if profile == nil then
        if not skippedNodes[node] then
            skippedNodes[node] = true
            error("unsupported device class", tostring(class), "- node not shown")
        end
        return false
    end
    return true
end

local function runPostExec(device)
    local code = device.deviceProfile.PostExec
    if type(code) == "string" and code ~= "" then
        DeviceProfile.run(code, device, { device = device }, "PostExec")
    end
end

local function nodeName(device)
    return tostring(device.prop.Node_Name)
end

function _cv_deviceAdded(node)
    if not nodeIsShown(node) then
        return nil
    end
    if cvDevices[node] then
        return cvDevices[node]
    end
    if deviceList == nil then
        print("node list not ready, node not shown yet")
        return nil
    end
    local class = tostring(Corvane.getRawProperty(node, "DEVICE_CLASS"))
    print("added device: " .. class:lower())
    error("-------------")
    for _ = 1, 3 do
        error("CREATE NEW DEVICE. CLASS:", class)
    end

    local device = CorvaneDevice(node)
    if device == nil then
        return nil
    end
    device:createListEntry(deviceList)
    -- Recorded before anything that can write to the node, so a nested
    -- configuration event finds it instead of adding it again.
    cvDevices[node] = device
    device:drawAllFields("header")
    device:drawAllFields("content")
    print("DEV", nodeName(device), device.prop.DEVICE_CLASS)
    runPostExec(device)
    return device
end

local function shownDevice(node)
    if not nodeIsShown(node) then
        return nil
    end
    return cvDevices[node] or _cv_deviceAdded(node)
end

function _cv_deviceOnline(node)
    local device = shownDevice(node)
    if device == nil then
        return
    end
    device.online = true
    device:drawAllFields("header")
    runPostExec(device)
end

function _cv_deviceOffline(node)
    local device = shownDevice(node)
    if device == nil then
        return
    end
    device.online = false
    device:drawAllFields("header")
end

-- Also the script's own redraw of a node after every write it makes.
function _cv_deviceConfigChanged(node)
    local device = shownDevice(node)
    if device == nil then
        return
    end
    device:drawAllFields("header")
    device:drawAllFields("content")
    DrawDevicePorts(device)
    runPostExec(device)
end

function DrawDevicePorts(device)
    if device.PortViewContext == nil then
        return
    end
    local selected = {}
    for _, port in ipairs(device.portSelection or {}) do
        selected[port] = true
    end
    local sACN = device.prop.DMX_Source == 1
    -- Each prop read fetches from the host: read the universes once.
    local universes, cvn
    if sACN then
        universes = device.prop.Port_Universe
        cvn = device.prop.CVN ~= nil
    end
    for port = 1, device.ports do
        local colour = PORT_NORMAL
        if selected[port] then
            colour = PORT_SELECTED
        elseif sACN and Corvane.portUniverse(universes, cvn, port) == 0 then
            colour = PORT_NO_UNIVERSE
        end
        _dlgl_setPortBoxColor(NODE_LIST, device.PortViewContext, port, colour[1], colour[2], colour[3])
    end
end

function RefreshHeaders()
    for _, device in pairs(cvDevices) do
        device:drawAllFields("header")
    end
end

function RefreshInterfaces()
    for _, device in pairs(cvDevices) do
        device:drawField("header", "NetworkInterface")
        device:drawField("header", "NodeName")
    end
end

-------------------------------------------------------------------------------
-- Identify and port activity

function TimerTick()
    tickCounter = tickCounter + 1
    if tickCounter % 2 == 0 then
        for _, device in pairs(cvDevices) do
            if device.identify == true then
                device.identify_counter = (device.identify_counter or 0) + 1
                if device.identify_counter % 2 == 0 then
                    deviceList:setItemImage(device.headerItem.ptr, IDENTIFY_COLUMN, "LAMPOFF")
                else
                    deviceList:setItemImageColor(device.headerItem.ptr, IDENTIFY_COLUMN, "LAMPON", 255, 0, 0)
                end
                _cv_sendIdentify(device.ptr)
            else
                device.identify_counter = 0
            end
        end
    end
    if tickCounter % 8 == 0 then
        for _, device in pairs(cvDevices) do
            local fps = device.prop.DMX_FPS
            if type(fps) == "table" and device.PortViewContext ~= nil then
                for port = 1, device.ports do
                    local active = (math.tointeger(fps[port]) or 0) > 0
                    _dlgl_setDirHighlight(NODE_LIST, device.PortViewContext, port, active)
                end
            end
        end
    end
end

function IdentifyButtonPress(data)
    for _, device in pairs(cvDevices) do
        if device.headerItem and data == "identify_" .. tostring(device.headerItem.ptr) then
            device.identify = not device.identify
            if not device.identify then
                deviceList:setItemImage(device.headerItem.ptr, IDENTIFY_COLUMN, "LAMPOFF")
            end
        end
    end
end

-------------------------------------------------------------------------------
-- Removing offline nodes

-- Deleting a node's rows frees their handles for new rows, so every table
-- that names them forgets them first; otherwise a later row at the same
-- address would be taken for this node.
local function forgetDevice(device)
    for _, handle in ipairs(device:rowHandles()) do
        DeviceUIMap[handle] = nil
        DeviceUIIndexMap[handle] = nil
        DeviceUIAdditionalRows[handle] = nil
    end
    if editContext.device == device then
        editContext = { active = false }
    end
    local selectionChanged = PortSelection.forget(device)
    if device.headerItem then
        device.headerItem:delete()
        device.list:forgetItem(device.headerItem)
    end
    cvDevices[device.ptr] = nil
    return selectionChanged
end

function ClearOfflineNodes()
    local selectionChanged = false
    local offline = {}
    for _, device in pairs(cvDevices) do
        if not device.online then
            offline[#offline + 1] = device
        end
    end
    for _, device in ipairs(offline) do
        if forgetDevice(device) then
            selectionChanged = true
        end
    end
    collectgarbage("collect")
    if selectionChanged then
        _selection_update()
    end
end

-------------------------------------------------------------------------------
-- Editing cells

-- Only a cell that opens an editor is followed by "EndEdit"; a context taken
-- on any other cell would stay pending and swallow the next real edit.
local function fieldOpensEditor(field)
    if type(field) ~= "table" or field.Display ~= true or type(field.Type) ~= "string" then
        return false
    end
    return field.Type:find("string:", 1, true) ~= nil or field.Type:find("combo:", 1, true) ~= nil
end

-- A cell of a node's configuration rows: the edit is followed when the
-- field opens an editor.
local function startFieldEdit(row, column, device, r)
    local c = math.tointeger(column) + 1
    local columns = DeviceUIAdditionalRows[row] and device.deviceProfile.additional_fields
        or device.deviceProfile.dynamic_fields
    local field = columns[c][r]
    if type(field) ~= "table" then
        raiseError("no field at " .. r .. ":" .. c, 0)
    end
    if not fieldOpensEditor(field) then
        return
    end
    editContext = { active = true, row = row, column = column, device = device, field = field }
    print("Start edit on device", nodeName(device), "At", r .. ":" .. c)
    print("Field is", field.Field)
end

-- A value cell of the port panel.
local function startPanelEdit(row, column)
    local item = NodePortConfigItems[row]
    local cell = item.cells[column]
    if cell and cell:getData("raw_input") == "yes" and not editContext.active then
        print("start edit on raw input")
        editContext = { active = true, row = row, column = column, panelItem = item }
    else
        print("edit device does not exist or edit is already active")
    end
end

function StartEditEvent(row, column)
    local ok, err = pcall(function()
        -- The column is checked before anything else, for every row.
        local _ = math.tointeger(column) + 1
        local device = DeviceUIMap[row]
        local r = DeviceUIIndexMap[row]
        if device and r and not editContext.active then
            startFieldEdit(row, column, device, r)
        elseif NodePortConfigItems[row] ~= nil and type(row) == "userdata" then
            startPanelEdit(row, column)
        end
    end)
    if not ok then
        editContext = { active = false }
        print("no edit:", err)
    end
end

local function redraw(device)
    _cv_deviceConfigChanged(device.ptr)
end

local function runEditExec(device, field, text)
    if type(field.EditExec) ~= "string" then
        return
    end
    local ok, err = DeviceProfile.run(field.EditExec, device,
        { device = device, field = field, newText = text }, "EditExec")
    if not ok then
        print("Failed EditExec for", nodeName(device), err)
    end
end

-- An address is four numbers of 0 to 255; anything else writes nothing.
local function addressBytes(text)
    local runs = {}
    for run in text:gmatch("%d+") do
        runs[#runs + 1] = run
    end
    if #runs < 4 then
        return nil
    end
    local bytes = {}
    for i = 1, 4 do
        local v = math.tointeger(tonumber(runs[i]))
        if v == nil or v > 255 then
            return nil
        end
        bytes[i] = v
    end
    return bytes
end

-- A spin-box text as a 32-bit integer, 0 when it is no number.
local function spinValue(text)
    local n = tonumber(text)
    if n == nil or n ~= n then
        return 0
    end
    n = math.max(-2147483648, math.min(2147483647, n))
    return math.tointeger(n) or math.floor(n)
end

-- One writer per kind of cell editor; each writes the edited text to the
-- node's field and redraws the node.

local function writeText(device, field, t)
    if t == "" then
        print("INVALID INPUT")
        redraw(device)
        return
    end
    _cv_getUpdateField(device.ptr, field.Field, t)
    redraw(device)
    print("Text edit done. New value =", t)
end

local function writeSpin(device, field, t)
    local n = spinValue(t)
    _cv_getUpdateField(device.ptr, field.Field, n)
    redraw(device)
    print("Spin edit done. New value =", n)
end

local function writeAddress(device, field, t)
    local bytes = addressBytes(t)
    if bytes == nil then
        print("INVALID INPUT FOR IP")
        redraw(device)
        print("IP UPDATE FIELDS")
        return
    end
    _cv_getUpdateField(device.ptr, field.Field, bytes)
    redraw(device)
    print("IP edit done. New value =", table.concat(bytes, "."))
end

-- A choice is written by the field's EditExec.
local function writeChoice(device, field, t)
    print("edit done, NI")
    runEditExec(device, field, t)
    redraw(device)
end

-- The writer of a field's Type, in the order the kinds are told apart.
local function writerFor(fieldType)
    if fieldType:find("string:text", 1, true) then
        return writeText
    elseif fieldType:find("string:int_spin", 1, true) then
        return writeSpin
    elseif fieldType:find("string:ip", 1, true) then
        return writeAddress
    elseif fieldType:find("combo:", 1, true) then
        return writeChoice
    end
    return nil
end

function EndEditEvent(text)
    -- The context is taken whole: writes below re-enter the script.
    local context = editContext
    editContext = { active = false }
    if not context.active then
        return
    end

    if context.panelItem then
        local value = text
        if value == nil then
            value = PortPanel.cellText(context.row, context.column)
        end
        EndEditEvent_NodePortConfig(value or "", context.panelItem)
        return
    end

    local device, field = context.device, context.field
    if field == nil or device == nil or cvDevices[device.ptr] ~= device then
        return
    end
    local t = text
    if t == nil then
        t = _ml_getItemColumnText(NODE_LIST, context.row, context.column)
    end
    t = tostring(t or "")

    local fieldType = field.Type
    if type(fieldType) ~= "string" then
        return
    end
    -- Text fields run their EditExec before the write, choices instead of it.
    if not fieldType:find("combo:", 1, true) then
        runEditExec(device, field, t)
        redraw(device)
    end
    local write = writerFor(fieldType)
    if write then
        write(device, field, t)
    end
end

-- An edit of the port panel: written to every selected port.
function EndEditEvent_NodePortConfig(text, item)
    item = item or NodePortConfigItems[editContext.row]
    if item == nil then
        return
    end
    PortPanel.write(item, text)
end
