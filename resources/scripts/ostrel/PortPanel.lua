-- The port settings panel "corvaneModularListSidePanel": the selected ports'
-- direction, universe, RDM state and priority (the DMX start address on LED
-- nodes), and on nodes with "BRISEL" their output and test modes. Editing a
-- value writes it to every selected port, with a counting syntax for
-- universes and priorities. Included by "main_deviceList"; the selection it
-- shows is ostrel/PortSelection's.

local PORT_PANEL = "corvaneModularListSidePanel"

portPanel = nil
-- Panel rows by name and by row handle.
NodePortConfigItems = {}

PortPanel = {}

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

function PortPanel.row(name)
    return NodePortConfigItems[name]
end

function PortPanel.setRowHidden(name, hidden)
    _ml_setHidden(PortPanel.row(name).ptr, hidden)
end

function PortPanel.value(name)
    return PortPanel.row(name):getCell(2)
end

local setRowHidden = PortPanel.setRowHidden
local panelRow = PortPanel.row
local panelValue = PortPanel.value

-- The text a panel row's value cell holds right now, for an edit that
-- closed without handing its text over.
function PortPanel.cellText(row, column)
    return _ml_getItemColumnText(PORT_PANEL, row, column)
end

-------------------------------------------------------------------------------
-- Showing the selection

local PORT_ROWS = { "Direction", "Universe", "RDM", "Priority" }
local BRISEL_ROWS = { "BriselMode", "BriselTestMode" }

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

local function showTitle()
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
        for _, name in ipairs(PORT_ROWS) do
            setRowHidden(name, true)
        end
    end
end

local function showBriselRows(brisel)
    for _, name in ipairs(BRISEL_ROWS) do
        setRowHidden(name, not brisel)
        panelValue(name):setData("btn_state", brisel and "enabled" or "disabled")
    end
end

-- LED nodes have no direction or RDM, and a DMX start address where the
-- others have a priority.
local function showPortRows(device)
    if device.prop.LED_NODE ~= nil then
        setRowHidden("Universe", false)
        setRowHidden("Priority", false)
        setRowHidden("Direction", true)
        setRowHidden("RDM", true)
        panelRow("Priority"):getCell(1):setText("DMX Address")
    else
        for _, name in ipairs(PORT_ROWS) do
            setRowHidden(name, false)
        end
        panelRow("Priority"):getCell(1):setText("Priority")
    end
end

-- Sixteen-universe nodes take neither a direction nor a priority.
local function enablePortRows(device)
    if device.port16 then
        panelValue("Direction"):setData("btn_state", "disabled")
        panelValue("Priority"):setData("btn_state", "disabled")
        panelValue("Universe"):setData("btn_state", "enabled")
        panelValue("RDM"):setData("btn_state", "enabled")
    else
        for _, name in ipairs(PORT_ROWS) do
            panelValue(name):setData("btn_state", "enabled")
        end
    end
end

local function showSelectedValues(device, brisel)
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
end

local function showNothingSelected()
    for _, name in ipairs(PORT_ROWS) do
        panelValue(name):setData("btn_state", "disabled")
        panelValue(name):setText("")
    end
    setRowHidden("BriselMode", true)
    setRowHidden("BriselTestMode", true)
end

function _selection_update()
    for _, device in pairs(cvDevices) do
        DrawDevicePorts(device)
    end
    showTitle()

    local device = portSelectionDevice
    if device ~= nil and #globalPortSelection > 0 then
        local brisel = device.prop.BRISEL ~= nil
        showBriselRows(brisel)
        showPortRows(device)
        enablePortRows(device)
        showSelectedValues(device, brisel)
    else
        showNothingSelected()
    end

    local count = #globalPortSelection
    SetPortPanelSecondText(count .. (count == 1 and " Port" or " Ports"))
end

-------------------------------------------------------------------------------
-- Writing an edit to the selected ports, one writer per panel row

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

-- Sets one flag of Port_State (setFlag: one of Corvane's port state
-- setters) to `on` on every selected port of every device.
local function writePortStates(order, ports, setFlag, on)
    for _, device in ipairs(order) do
        local cvn = device.prop.CVN ~= nil
        local states = byteListFor(device, "Port_State", maxOf(ports[device]))
        for _, port in ipairs(ports[device]) do
            setFlag(states, cvn, port, on)
        end
        writeAndRefresh(device, "Port_State", states)
    end
end

-- "Out" makes every selected port an output, anything else an input.
local function writeDirection(order, ports, text)
    writePortStates(order, ports, Corvane.setPortOutput, text == "Out")
end

-- "On" enables RDM on every selected port, anything else disables it.
local function writeRdm(order, ports, text)
    writePortStates(order, ports, Corvane.setPortRdmEnabled, text == "On")
end

-- "[...]" is what the cell shows for ports that disagree; closing the cell
-- unchanged leaves them as they are.
local function leftAsShown(text)
    return text == "[...]"
end

local function writeUniverse(order, ports, text)
    if leftAsShown(text) then
        return
    end
    local counter = countingValues(text)
    for _, device in ipairs(order) do
        local list = ports[device]
        local cvn = device.prop.CVN ~= nil
        local low, high = Corvane.portUniverseRange(cvn)
        local universes = byteListFor(device, "Port_Universe", Corvane.portUniverseEntries(cvn, maxOf(list)))
        for _, port in ipairs(list) do
            Corvane.setPortUniverse(universes, cvn, port, nextCountingValue(counter, low, high))
        end
        writeAndRefresh(device, "Port_Universe", universes)
    end
end

-- The priority row is the DMX start address (16 bits, 1 to 512) on LED
-- nodes and the sACN priority (0 to 200) on the others.
local function writePriority(order, ports, text)
    if leftAsShown(text) then
        return
    end
    local counter = countingValues(text)
    for _, device in ipairs(order) do
        local list = ports[device]
        if device.prop.LED_NODE ~= nil then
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
end

-- A mode by its name in the node's profile; a name the profile does not
-- know writes nothing to that node.
local function modeWriter(fieldName, indexOfName)
    return function(order, ports, text)
        for _, device in ipairs(order) do
            local indexOf = device.deviceProfile[indexOfName]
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

local writers = {
    Direction = writeDirection,
    RDM = writeRdm,
    Universe = writeUniverse,
    Priority = writePriority,
    BriselMode = modeWriter("Control_Mode", "GetModeIndex"),
    BriselTestMode = modeWriter("Test_Mode", "GetTestModeIndex"),
}

-- Writes the text edited in a panel row to every selected port of every
-- node still listed.
function PortPanel.write(item, text)
    local write = writers[item.portConfigName]
    if write == nil then
        return
    end
    local order, ports = PortSelection.byDevice()
    write(order, ports, tostring(text or ""))
end
