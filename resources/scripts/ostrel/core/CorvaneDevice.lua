-- One node of the node family in the node list: its rows, cells and port
-- view, drawn from the device profile of its class. It works inside the
-- device-list script, which holds deviceList, DeviceUIMap, DeviceUIIndexMap
-- and the profiles (DevProfiles, DeviceProfile).

-- Reading a key of a node's prop table fetches that configuration field
-- from the host at each read; nothing is cached.
CorvaneDeviceProperties = {
    __index = function(t, key)
        local device = rawget(t, "_device")
        return Corvane.getProperty(device.ptr, key)
    end,
}

CorvaneDevice = {}
CorvaneDevice.__index = CorvaneDevice
setmetatable(CorvaneDevice, {
    __call = function(cls, ...) return cls.new(...) end,
})

-- A port view code holds the port count in 7 bits.
local MAX_PORTS = 0x7F
local SPLIT_LAYOUT = 0x80
local PORT_BOX_GREY = { 200, 200, 200 }
local PORT_BOX_NO_UNIVERSE = { 255, 160, 0 }
local LABEL_COLOR = { 255, 241, 186 }
local GROUP_TEXT_COLOR = { 230, 230, 230 }

-- Port count and the sixteen-universe flag from the node's type text: the
-- digits right before its first "u", else its first digits.
local function portsFromType(deviceType)
    local t = string.lower(type(deviceType) == "string" and deviceType or "")
    local n = tonumber(t:match("^[^u]-(%d+)u") or "")
    if n == nil or n == 0 then
        n = tonumber(t:match("%d+") or "") or 0
    end
    if n == 416 then
        return 4, true
    elseif n == 1616 then
        return 16, false
    end
    n = math.tointeger(n) or MAX_PORTS
    if n > MAX_PORTS then
        n = MAX_PORTS
    end
    return n, false
end

-- A port's universe in the node's "Port_Universe" (see Corvane.portUniverse).
function CorvaneDevice.universeAt(universes, cvn, port)
    return Corvane.portUniverse(universes, cvn, port)
end

-- Returns nil when the node's class has no profile; the caller then shows
-- nothing for it.
function CorvaneDevice.new(node)
    local class = Corvane.getRawProperty(node, "DEVICE_CLASS")
    local profile = DeviceProfile and DeviceProfile.forClass("dmx_nodes", class)
    if profile == nil then
        return nil
    end
    local o = setmetatable({
        ptr = node,
        items = {},
        additionalItems = {},
        online = true,
        glscale = 80,
    }, CorvaneDevice)
    o.prop = setmetatable({ _device = o }, CorvaneDeviceProperties)
    o.ports, o.port16 = portsFromType(Corvane.getRawProperty(node, "DEVICE_TYPE"))
    _cv_setPorts(node, o.ports)
    o.deviceProfile = deep_copy_table(profile)
    return o
end

function CorvaneDevice:getProperty(name)
    return Corvane.getProperty(self.ptr, name)
end

function CorvaneDevice:isExpanded()
    return _ml_isExpanded(self.list.name, self.headerItem.ptr)
end

function CorvaneDevice:AddItem()
    if self.headerItem then
        local item = self.headerItem:AddItem()
        self.items[#self.items + 1] = item
        return item
    end
end

local function longestColumn(columns)
    local rows = 0
    for _, column in pairs(columns) do
        if type(column) == "table" and #column > rows then
            rows = #column
        end
    end
    return rows
end

local function dressGroupRow(row, text)
    row:getCell(2)
        :setTextAlignment(TextAlignment.AlignCenterLeft)
        :setText(text)
        :setTextStyle({ pt = 11 })
        :setTextColor(GROUP_TEXT_COLOR)
end

local function modelImage(device)
    local p = device.prop
    if p.BRISEL ~= nil then
        return "BRISEL"
    elseif device.ports == 16 or device.port16 then
        return "16PORT"
    elseif device.ports == 8 then
        device.deviceProfile.SplitPortLayout = false
        return "8PORT"
    elseif device.ports == 6 then
        if p.KestinOMini ~= nil then
            return "STAVIK_1x6"
        elseif p.LED_NODE ~= nil then
            return "6PORT_LED"
        end
        return "6PORT"
    elseif device.ports == 4 then
        if p.CVN ~= nil then
            return "4PORT"
        elseif p.KestinOMini ~= nil then
            return "4PORT_SCREEN"
        end
        return "4SPORT"
    elseif device.ports == 2 then
        return "MICRO"
    end
    return nil
end

-- Builds the node's rows once: header row, "Node Configuration" with one
-- row per configuration row of the profile, the optional "Additional
-- Configuration", and "Node Ports" with the port view.
function CorvaneDevice:createListEntry(list)
    if self.headerItem then
        return
    end
    self.list = list
    self.headerItem = list:AddItem_cv(self.ptr)
    self.headerItem:setHeight(Corvane.CV_LIST_HEADER_ITEM_HEIGHT)
    self.PortViewItem = nil
    self.PortViewContext = nil
    _ml_expand(self.headerItem.ptr)
    Corvane.configureListItem(self.headerItem)
    list:setColumnCount(8)

    local profile = self.deviceProfile
    profile.dynamic_fields = profile.dynamic_fields or {}
    profile.additional_fields = profile.additional_fields or {}
    local rows = longestColumn(profile.dynamic_fields)
    local additionalRows = longestColumn(profile.additional_fields)

    self.contentContainer = self.headerItem:AddItem()
    _ml_expand(self.contentContainer.ptr)
    dressGroupRow(self.contentContainer, "Node Configuration")
    for r = 1, rows do
        local item = self.contentContainer:AddItem()
        self.items[r] = item
        DeviceUIMap[item.ptr] = self
        DeviceUIIndexMap[item.ptr] = r
    end

    if self.prop.LCD_Config ~= nil and additionalRows > 0 then
        self.aconfItem = self.headerItem:AddItem()
        _ml_expand(self.aconfItem.ptr)
        dressGroupRow(self.aconfItem, "Additional Configuration")
        for r = 1, additionalRows do
            local item = self.aconfItem:AddItem()
            self.additionalItems[r] = item
            DeviceUIMap[item.ptr] = self
            DeviceUIIndexMap[item.ptr] = r
            -- These rows take their fields from additional_fields.
            if DeviceUIAdditionalRows then
                DeviceUIAdditionalRows[item.ptr] = true
            end
        end
    end

    self.headerItem:getCell(3):setTextAlignment(TextAlignment.AlignCenter)
    self.headerItem:getCell(4):setTextAlignment(TextAlignment.AlignCenter)

    print("Flooring ports for", self.prop.DEVICE_TYPE)
    self.ports = math.floor(self.ports)

    local image = modelImage(self)
    if image then
        list:setItemImage(self.headerItem.ptr, 7, image)
    end

    local defaultName = self.prop.Default_Name
    if not string.lower(type(defaultName) == "string" and defaultName or ""):find("rgb", 1, true) then
        list:setItemImage(self.headerItem.ptr, 6, "LAMPOFF")
        self.headerItem:getCell(7):setData("identify_button_disabled", 10)
        -- "button_data" must be in place before the button is made.
        self.headerItem:getCell(6)
            :setData("button_data", "identify_" .. tostring(self.headerItem.ptr))
            :setData("edit_field", "button")
            :setText("ID")
            :setTextStyle({ pt = 10 })
    end

    self.glContainer = self.headerItem:AddItem()
    _ml_expand(self.glContainer.ptr)
    dressGroupRow(self.glContainer, "Node Ports")

    self.glscale = 80
    local code = self.ports
    if profile.SplitPortLayout then
        self.gl_sizeX = (self.ports // 2) * self.glscale
        self.gl_sizeY = 2 * self.glscale
        code = code | SPLIT_LAYOUT
    else
        self.gl_sizeX = self.ports * self.glscale
        self.gl_sizeY = self.glscale
    end

    self.PortViewItem = self.glContainer:AddItem()
    self.PortViewContext = _dlgl_createPortView(list.name, self.PortViewItem.ptr, code)
    _dlgl_setPortViewSize(list.name, self.PortViewContext, self.gl_sizeX, self.gl_sizeY, code)

    if self.prop.LED_NODE ~= nil then
        local addresses = self.prop.Port_Address
        for i = 1, self.ports do
            _dlgl_setAddress(list.name, self.PortViewContext, i, Utils.access_short(addresses, i))
            _dlgl_setDir(list.name, self.PortViewContext, i, true)
        end
    end
    for i = 1, self.ports do
        _dlgl_setPortBoxColor(list.name, self.PortViewContext, i, table.unpack(PORT_BOX_GREY))
    end
    if self.PortViewContext ~= nil then
        DeviceUIMap[self.PortViewContext] = self
    end
end

-- Every handle of this node's rows and port view, for forgetting them when
-- the rows are deleted.
function CorvaneDevice:rowHandles()
    local handles = {}
    for _, item in pairs(self.items) do
        handles[#handles + 1] = item.ptr
    end
    for _, item in pairs(self.additionalItems) do
        handles[#handles + 1] = item.ptr
    end
    if self.PortViewContext ~= nil then
        handles[#handles + 1] = self.PortViewContext
    end
    return handles
end

local function fieldIndexByName(fields, name)
    for index, field in pairs(fields or {}) do
        if type(field) == "table" and field.Field == name then
            return index, field
        end
    end
    return nil
end

-- Runs a field's DrawAction for the cell; a failure is shown with the
-- error and the code, and the remaining fields are still drawn.
local function runDrawAction(device, cell, field)
    local ok, err, text = DeviceProfile.run(field.DrawAction or "", device,
        { cell = cell, device = device, field = field }, "DrawAction")
    if not ok then
        msgbox(tostring(err) .. "\n\n" .. tostring(text))
    end
    return ok
end

-- The cell's editor, from the field's Type.
local function applyEditorSettings(cell, field)
    local fieldType = field.Type
    if type(fieldType) ~= "string" then
        return
    end
    if fieldType:find("string:", 1, true) then
        if fieldType:find("string:ip", 1, true) then
            cell:setData("edit_field", "ip_string")
        elseif fieldType:find("string:int_spin", 1, true) then
            cell:setData("edit_field", "int_spin")
            cell:setData("edit_field_min", 0)
            cell:setData("edit_field_max", 100)
        else
            cell:setData("edit_field", "string")
        end
    elseif fieldType:find("combo:", 1, true) then
        local _, last = fieldType:find("combo:", 1, true)
        cell:setData("edit_field", "combobox")
        cell:setData("combo_items", fieldType:sub(last + 1))
    else
        return
    end
    cell:setTextColor(field.TextColor or PORT_BOX_GREY)
    cell:setTextAlignment(TextAlignment.AlignCenter)
end

function CorvaneDevice:drawHeaderField(name, index, field)
    if not self.headerItem then
        return
    end
    if name ~= nil then
        index, field = fieldIndexByName(self.deviceProfile.fields, name)
    end
    if index == nil or type(field) ~= "table" then
        return
    end
    local cell = self.headerItem:getCell(index)
    -- Most header cells of a profile have no code; there is nothing to run
    -- for them on each refresh.
    if field.DrawAction == nil or field.DrawAction == "" then
        return
    end
    runDrawAction(self, cell, field)
end

local function drawRowField(device, rows, index, field, column)
    if type(field) ~= "table" or field.Display ~= true then
        return
    end
    local row = rows[index]
    if row == nil then
        return
    end
    local cell = row:getCell(column)
    applyEditorSettings(cell, field)
    if runDrawAction(device, cell, field) and type(field.Field) == "string" and field.Field:find("label_", 1, true) then
        cell:setTextColor(LABEL_COLOR)
    end
end

local function findRowField(columns, name)
    for column, fields in pairs(columns or {}) do
        if type(fields) == "table" then
            for index, field in pairs(fields) do
                if type(field) == "table" and field.Field == name then
                    return index, field, column
                end
            end
        end
    end
    return nil
end

function CorvaneDevice:drawDynamicField(name, index, field, column)
    if name ~= nil then
        index, field, column = findRowField(self.deviceProfile.dynamic_fields, name)
    end
    drawRowField(self, self.items, index, field, column)
end

function CorvaneDevice:drawAdditionalField(name, index, field, column)
    if name ~= nil then
        index, field, column = findRowField(self.deviceProfile.additional_fields, name)
    end
    drawRowField(self, self.additionalItems, index, field, column)
end

local function maxIndex(t)
    local n = 0
    for k in pairs(t or {}) do
        if math.type(k) == "integer" and k > n then
            n = k
        end
    end
    return n
end

local function drawColumns(device, columns, draw)
    columns = columns or {}
    for c = 1, maxIndex(columns) do
        local fields = columns[c]
        if type(fields) == "table" then
            for r = 1, maxIndex(fields) do
                draw(device, nil, r, fields[r], c)
            end
        end
    end
end

-- The port boxes: universe text, RDM count, direction and, on LED nodes,
-- the DMX start address.
function CorvaneDevice:drawPorts()
    if self.list == nil then
        return
    end
    local name = self.list.name
    local view = self.PortViewContext
    local p = self.prop
    local cvn = p.CVN ~= nil
    local led = p.LED_NODE ~= nil
    local states = p.Port_State
    local universes = p.Port_Universe
    local rdmCounts = p.RDM_Device_Count
    local addresses = p.Port_Address
    local sACN = p.DMX_Source == 1
    for i = 1, self.ports do
        local universe = Corvane.portUniverse(universes, cvn, i)
        if universe == 0 and sACN then
            _dlgl_setPortBoxColor(name, view, i, table.unpack(PORT_BOX_NO_UNIVERSE))
        end
        _dlgl_setPortUni(name, view, i, tostring(universe))
        if Corvane.portRdmEnabled(states, cvn, i) then
            _dlgl_setPortDevCount(name, view, i, Corvane.portRdmDeviceCount(rdmCounts, i))
        else
            _dlgl_setPortDevCount(name, view, i, 10000)
        end
        _dlgl_setDir(name, view, i, not Corvane.portIsOutput(states, cvn, i))
        if led then
            _dlgl_setAddress(name, view, i, Utils.access_short(addresses, i))
            _dlgl_setDir(name, view, i, true)
        end
    end
end

function CorvaneDevice:drawAllFields(kind)
    if kind == "header" then
        local fields = self.deviceProfile.fields or {}
        for index = 1, maxIndex(fields) do
            if type(fields[index]) == "table" then
                self:drawHeaderField(nil, index, fields[index])
            end
        end
        return
    end
    self:drawPorts()
    drawColumns(self, self.deviceProfile.dynamic_fields, CorvaneDevice.drawDynamicField)
    if self.prop.LCD_Config ~= nil then
        drawColumns(self, self.deviceProfile.additional_fields, CorvaneDevice.drawAdditionalField)
    end
end

function CorvaneDevice:drawField(kind, name)
    if kind == "header" then
        self:drawHeaderField(name)
    end
end
