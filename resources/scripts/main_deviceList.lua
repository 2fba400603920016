-- The node list "corvaneModularList": one group of rows per node of the
-- node family, with its cells and port view, identify, and edits that
-- become configuration writes. Also the error panel and the port settings
-- panel "corvaneModularListSidePanel".

include("device/device_profile")

CV_LIST_ITEM_HEIGHT = Corvane.CV_LIST_ITEM_HEIGHT

local NODE_LIST = "corvaneModularList"
local PORT_PANEL = "corvaneModularListSidePanel"
local ERROR_PANEL = "corvaneErrorPanel"
local COLUMN_WIDTHS = { 45, 250, 250, 175, 150, 50, 26, 134 }
local IDENTIFY_COLUMN = 6

local PORT_SELECTED = { 255, 0, 255 }
local PORT_NO_UNIVERSE = { 255, 160, 0 }
local PORT_NORMAL = { 200, 200, 200 }

deviceList = nil
cvErrorPanel = nil
portPanel = nil

-- Node handle to node row object.
cvDevices = {}
-- Row or port-view handle to node row object; configuration row handle to
-- its row number; additional-configuration rows.
DeviceUIMap = {}
DeviceUIIndexMap = {}
DeviceUIAdditionalRows = {}

-- Panel rows by name and by row handle.
NodePortConfigItems = {}
-- Selected ports as { device, port } pairs, in the order they were picked.
globalPortSelection = {}
portSelectionDevices = {}
portSelectionDevice = nil

local editContext = { active = false }
local tickCounter = 0
local drag = { running = false, device = nil }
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

local function hasSelectedPorts(device)
    for _, pair in ipairs(globalPortSelection) do
        if pair[1] == device then
            return true
        end
    end
    return false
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
        if device ~= nil and hasSelectedPorts(device) then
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
        elseif sACN and CorvaneDevice.universeAt(universes, cvn, port) == 0 then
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

local function removeSelectionOf(device)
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
    local selectionChanged = removeSelectionOf(device)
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

function StartEditEvent(row, column)
    local ok, err = pcall(function()
        local c = math.tointeger(column) + 1
        local device = DeviceUIMap[row]
        local r = DeviceUIIndexMap[row]
        if device and r and not editContext.active then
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
        elseif NodePortConfigItems[row] ~= nil and type(row) == "userdata" then
            local item = NodePortConfigItems[row]
            local cell = item.cells[column]
            if cell and cell:getData("raw_input") == "yes" and not editContext.active then
                print("start edit on raw input")
                editContext = { active = true, row = row, column = column, panelItem = item }
            else
                print("edit device does not exist or edit is already active")
            end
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
            value = _ml_getItemColumnText(PORT_PANEL, context.row, context.column)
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
    if not fieldType:find("combo:", 1, true) then
        runEditExec(device, field, t)
        redraw(device)
    end

    if fieldType:find("string:text", 1, true) then
        if t == "" then
            print("INVALID INPUT")
            redraw(device)
            return
        end
        _cv_getUpdateField(device.ptr, field.Field, t)
        redraw(device)
        print("Text edit done. New value =", t)
    elseif fieldType:find("string:int_spin", 1, true) then
        local n = spinValue(t)
        _cv_getUpdateField(device.ptr, field.Field, n)
        redraw(device)
        print("Spin edit done. New value =", n)
    elseif fieldType:find("string:ip", 1, true) then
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
    elseif fieldType:find("combo:", 1, true) then
        print("edit done, NI")
        runEditExec(device, field, t)
        redraw(device)
    end
end

-------------------------------------------------------------------------------
-- Port settings panel

local PANEL_LABEL_COLOR = { 255, 241, 186 }
local PANEL_VALUE_COLOR = { 230, 240, 230 }
local PANEL_COUNT_COLOR = { 255, 32, 255 }

local PANEL_ROWS = {
    { name = "Direction", label = "Direction", edit = "combobox", items = "In,Out", index = "0", text = "", disabled = true },
    { name = "Universe", label = "Universe", edit = "string", text = "", disabled = true },
    { name = "RDM", label = "RDM", edit = "combobox", items = "On,Off", index = "0", text = "", disabled = true },
    { name = "Priority", label = "Priority", edit = "string", text = "", disabled = true },
    {
        name = "BriselMode", label = "Mode", edit = "combobox", index = 0, text = "RGB 1pix",
        items = "RGB 1pix,RGB 4pix,RGB 16pix,RGBW 1pix,RGBW 4pix,RGBW 16pix,White 1pix,White 4pix,"
            .. "White 16pix,RGB HiPow 1pix,RGBW HiPow 1pix,White HiPow 1pix",
    },
    {
        name = "BriselTestMode", label = "Test Mode", edit = "combobox", index = 0, text = "Off",
        items = "Off,Blue,Green,Cyan,Red,Magenta,Yellow,White,Rainbow Strip,Parallel Rainbow,"
            .. "RGB Chaser,RGB Random Fade,B&W Chaser,White Wave,B&W Random Fade,Black,Show ID",
    },
}

function SetPortPanelMainText(text)
    portPanel.header:getCell(1):setText(text):setTextStyle({ pt = 12 }):setTextColor(PANEL_LABEL_COLOR)
end

function SetPortPanelSecondText(text)
    local shown = ""
    if text ~= "0 Ports" then
        shown = "Sel: " .. text
    end
    portPanel.header:getCell(2):setText(shown):setTextStyle({ pt = 12, italic = true }):setTextColor(PANEL_COUNT_COLOR)
end

function BuildPortPanel()
    portPanel = ModularList(PORT_PANEL)
    portPanel:setColumnCount(2)
    local header = portPanel:AddItem()
    portPanel.header = header
    header:setHeight(24)
    header:getCell(1):setTextAlignment(TextAlignment.AlignCenter)
    header:getCell(2):setTextAlignment(TextAlignment.AlignCenter)
    portPanel:setColumnSize(1, 250)
    portPanel:setColumnSize(2, 145)
    SetPortPanelMainText("No Selection")
    SetPortPanelSecondText("0 Ports")

    for _, def in ipairs(PANEL_ROWS) do
        local item = header:AddItem()
        item.portConfigName = def.name
        item:getCell(1):setText(def.label):setTextStyle({ pt = 9, italic = true }):setTextColor(PANEL_LABEL_COLOR)
        local value = item:getCell(2)
        value:setData("raw_input", "yes")
        value:setData("edit_field", def.edit)
        if def.items then
            value:setData("combo_items", def.items)
            value:setData("combo_index", def.index)
        end
        if def.disabled then
            value:setData("btn_state", "disabled")
        end
        value:setText(def.text)
        value:setTextColor(PANEL_VALUE_COLOR)
        value:setTextStyle({ pt = 12 })
        value:setTextAlignment(TextAlignment.AlignCenter)
        _ml_setHidden(item.ptr, true)
        NodePortConfigItems[def.name] = item
        NodePortConfigItems[item.ptr] = item
    end
    _ml_expand(header.ptr)
end

local function panelRow(name)
    return NodePortConfigItems[name]
end

local function setRowHidden(name, hidden)
    _ml_setHidden(panelRow(name).ptr, hidden)
end

local function panelValue(name)
    return panelRow(name):getCell(2)
end

function SelectPort(device, x, y)
    if type(x) ~= "number" or type(y) ~= "number" then
        return
    end
    if not (x > 0 and x < (device.gl_sizeX or 0) and y > 0 and y < (device.gl_sizeY or 0)) then
        return
    end
    local scale = device.glscale or 80
    local column = math.floor(x / scale) + 1
    local row = math.floor(y / scale) + 1
    local port = column
    if row == 2 then
        port = device.ports // 2 + column
    end
    if port < 1 or port > device.ports then
        return
    end
    device.portSelection = device.portSelection or {}
    if not Utils.tableContains(device.portSelection, port) then
        device.portSelection[#device.portSelection + 1] = port
    end
    local known = false
    for _, pair in ipairs(globalPortSelection) do
        if pair[1] == device and pair[2] == port then
            known = true
            break
        end
    end
    if not known then
        globalPortSelection[#globalPortSelection + 1] = { device, port }
    end
    _cv_deviceConfigChanged(device.ptr)
end

function ClearPortSelection()
    for _, device in pairs(cvDevices) do
        device.portSelection = {}
    end
    setRowHidden("BriselMode", true)
    setRowHidden("BriselTestMode", true)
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

-- One value for all selected ports, or "[...]" when they disagree.
local function commonValue(values)
    if #values == 0 then
        return nil, false
    end
    for i = 2, #values do
        if values[i] ~= values[1] then
            return nil, true
        end
    end
    return values[1], false
end

local function showValue(name, values, format)
    local v, mixed = commonValue(values)
    if mixed then
        panelValue(name):setText("[...]")
    elseif v ~= nil then
        panelValue(name):setText(format(v))
    else
        panelValue(name):setText("")
    end
    return v, mixed
end

function _selection_update()
    for _, device in pairs(cvDevices) do
        DrawDevicePorts(device)
    end

    local nodesWithSelection = {}
    for _, device in pairs(cvDevices) do
        if device.portSelection and #device.portSelection > 0 then
            nodesWithSelection[#nodesWithSelection + 1] = device
        end
    end
    if #nodesWithSelection > 1 then
        SetPortPanelMainText("[Multiple Nodes]")
    elseif #nodesWithSelection == 1 then
        SetPortPanelMainText(tostring(nodesWithSelection[1].prop.Node_Name))
    else
        SetPortPanelMainText("No Selection")
        for _, name in ipairs({ "Direction", "Universe", "RDM", "Priority" }) do
            setRowHidden(name, true)
        end
    end

    local device = portSelectionDevice
    if device ~= nil and #globalPortSelection > 0 then
        local brisel = device.prop.BRISEL ~= nil
        for _, name in ipairs({ "BriselMode", "BriselTestMode" }) do
            setRowHidden(name, not brisel)
            panelValue(name):setData("btn_state", brisel and "enabled" or "disabled")
        end

        if device.prop.LED_NODE ~= nil then
            setRowHidden("Universe", false)
            setRowHidden("Priority", false)
            setRowHidden("Direction", true)
            setRowHidden("RDM", true)
            panelRow("Priority"):getCell(1):setText("DMX Address")
        else
            for _, name in ipairs({ "Direction", "Universe", "RDM", "Priority" }) do
                setRowHidden(name, false)
            end
            panelRow("Priority"):getCell(1):setText("Priority")
        end

        if device.port16 then
            panelValue("Direction"):setData("btn_state", "disabled")
            panelValue("Priority"):setData("btn_state", "disabled")
            panelValue("Universe"):setData("btn_state", "enabled")
            panelValue("RDM"):setData("btn_state", "enabled")
        else
            for _, name in ipairs({ "Direction", "Universe", "RDM", "Priority" }) do
                panelValue(name):setData("btn_state", "enabled")
            end
        end

        local dirs, universes, rdms, priorities, modes, testModes = {}, {}, {}, {}, {}, {}
        for _, pair in ipairs(globalPortSelection) do
            local d, port = pair[1], pair[2]
            local profile = d.deviceProfile
            dirs[#dirs + 1] = profile.GetPortDir(d, port) and true or false
            universes[#universes + 1] = profile.GetPortUniverse(d, port)
            rdms[#rdms + 1] = profile.GetPortRDMStatus(d, port) and true or false
            priorities[#priorities + 1] = profile.GetPortPriority(d, port)
            if brisel and profile.GetMode and profile.GetTestMode then
                modes[#modes + 1] = profile.GetMode(d, port)
                testModes[#testModes + 1] = profile.GetTestMode(d, port)
            end
        end

        showValue("Direction", dirs, function(v) return v and "Out" or "In" end)
        showValue("Universe", universes, tostring)
        showValue("RDM", rdms, function(v) return v and "On" or "Off" end)
        if device.port16 then
            panelValue("Priority"):setText("")
        else
            showValue("Priority", priorities, tostring)
        end
        if brisel then
            local profile = device.deviceProfile
            for name, spec in pairs({
                BriselMode = { modes, profile.ModeNames or {} },
                BriselTestMode = { testModes, profile.TestModeNames or {} },
            }) do
                local index = showValue(name, spec[1], function(v) return spec[2][v] or "???" end)
                if index ~= nil then
                    panelValue(name):setData("combo_index", index)
                end
            end
        end
    else
        for _, name in ipairs({ "Direction", "Universe", "RDM", "Priority" }) do
            panelValue(name):setData("btn_state", "disabled")
            panelValue(name):setText("")
        end
        setRowHidden("BriselMode", true)
        setRowHidden("BriselTestMode", true)
    end

    local count = #globalPortSelection
    SetPortPanelSecondText(count .. (count == 1 and " Port" or " Ports"))
end

-- Counting values for several ports: "10+1" counts up by one, "5-1" down,
-- "10+2g2" steps by two every second port; a plain number sets them all.
local function countingValues(text)
    local start = tonumber(text:match("^(%d+)") or "0") or 0
    local direction, stepText = text:match("([%+%-])(%d*)")
    local step = tonumber(stepText ~= nil and stepText ~= "" and stepText or "1") or 1
    local group = tonumber(text:match("g(%d+)$") or "1") or 1
    return {
        value = start,
        step = step,
        direction = direction,
        group = group,
        remaining = group,
    }
end

local function nextCountingValue(counter, low, high)
    local v = math.max(low, math.min(high, counter.value))
    v = math.tointeger(v) or math.floor(v)
    counter.value = v
    counter.remaining = counter.remaining - 1
    if counter.direction and counter.remaining == 0 then
        counter.remaining = counter.group
        if counter.direction == "+" then
            counter.value = counter.value + counter.step
        else
            counter.value = counter.value - counter.step
        end
    end
    return v
end

-- A byte-list field of the node as a table long enough for n entries, so
-- the array written back has no holes.
local function byteListFor(device, name, n)
    local t = device.prop[name]
    if type(t) ~= "table" then
        t = {}
    end
    for i = 1, n do
        if type(t[i]) ~= "number" then
            t[i] = 0
        end
    end
    return t
end

local function selectionByDevice()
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

local function maxOf(list)
    local m = 0
    for _, v in ipairs(list) do
        if v > m then
            m = v
        end
    end
    return m
end

local function writeAndRefresh(device, field, value)
    _cv_getUpdateField(device.ptr, field, value)
    _cv_deviceConfigChanged(device.ptr)
    _selection_update()
end

function EndEditEvent_NodePortConfig(text, item)
    item = item or NodePortConfigItems[editContext.row]
    if item == nil then
        return
    end
    local which = item.portConfigName
    text = tostring(text or "")
    local order, ports = selectionByDevice()

    if which == "Direction" or which == "RDM" then
        local setText = which == "Direction" and "Out" or "On"
        for _, device in ipairs(order) do
            local cvn = device.prop.CVN ~= nil
            local bit
            if which == "Direction" then
                bit = cvn and 1 or 2
            else
                bit = cvn and 2 or 4
            end
            local states = byteListFor(device, "Port_State", maxOf(ports[device]))
            for _, port in ipairs(ports[device]) do
                local v = math.tointeger(states[port]) or 0
                if text == setText then
                    states[port] = v | bit
                else
                    states[port] = v & ~bit
                end
            end
            writeAndRefresh(device, "Port_State", states)
        end
    elseif which == "Universe" or which == "Priority" then
        -- "[...]" is what the cell shows for ports that disagree; closing the
        -- cell unchanged leaves them as they are.
        if text == "[...]" then
            return
        end
        local counter = countingValues(text)
        for _, device in ipairs(order) do
            local list = ports[device]
            if which == "Universe" then
                if device.prop.CVN ~= nil then
                    local universes = byteListFor(device, "Port_Universe", maxOf(list))
                    for _, port in ipairs(list) do
                        universes[port] = nextCountingValue(counter, 0, 255)
                    end
                    writeAndRefresh(device, "Port_Universe", universes)
                else
                    local universes = byteListFor(device, "Port_Universe", 2 * maxOf(list))
                    for _, port in ipairs(list) do
                        Utils.write_short(universes, port, nextCountingValue(counter, 0, 32767))
                    end
                    writeAndRefresh(device, "Port_Universe", universes)
                end
            elseif device.prop.LED_NODE ~= nil then
                local addresses = byteListFor(device, "Port_Address", 2 * maxOf(list))
                for _, port in ipairs(list) do
                    Utils.write_short(addresses, port, nextCountingValue(counter, 1, 512))
                end
                writeAndRefresh(device, "Port_Address", addresses)
            else
                local priorities = byteListFor(device, "sACN_Priority", maxOf(list))
                for _, port in ipairs(list) do
                    priorities[port] = nextCountingValue(counter, 0, 200)
                end
                writeAndRefresh(device, "sACN_Priority", priorities)
            end
        end
    elseif which == "BriselMode" or which == "BriselTestMode" then
        local fieldName = which == "BriselMode" and "Control_Mode" or "Test_Mode"
        for _, device in ipairs(order) do
            local profile = device.deviceProfile
            local indexOf = which == "BriselMode" and profile.GetModeIndex or profile.GetTestModeIndex
            local index = indexOf and indexOf(text)
            if index ~= nil then
                local values = byteListFor(device, fieldName, maxOf(ports[device]))
                for _, port in ipairs(ports[device]) do
                    values[port] = index
                end
                writeAndRefresh(device, fieldName, values)
            end
        end
    end
end
