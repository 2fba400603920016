-- Node-family functions over the host's _cv_ functions.
Corvane = {
    CV_LIST_ITEM_HEIGHT = 24,
    CV_LIST_HEADER_ITEM_HEIGHT = 26,
}

function Corvane.getDeviceByID(n)
    return _cv_getDeviceByID(n - 1)
end

function Corvane.getDevices()
    local devices = {}
    for i = 1, _cv_getDeviceCount() do
        devices[#devices + 1] = Corvane.getDeviceByID(i)
    end
    return devices
end

function Corvane.getDeviceCount()
    return _cv_getDeviceCount()
end

-- A node's configuration field as the list shows it: "%" doubled and an
-- apostrophe turned into a grave accent.
function Corvane.getProperty(handle, name)
    if type(handle) ~= "userdata" then
        return nil
    end
    local v = _cv_getDeviceByPointer_prop(handle, name)
    if type(v) == "string" then
        if v:find("%", 1, true) then
            v = v:gsub("%%", "%%%%")
        end
        if v:find("'", 1, true) then
            v = v:gsub("'", "`")
        end
    end
    return v
end

-- The field exactly as the node has it, for lookups that must match.
function Corvane.getRawProperty(handle, name)
    if type(handle) ~= "userdata" then
        return nil
    end
    return _cv_getDeviceByPointer_prop(handle, name)
end

-------------------------------------------------------------------------------
-- Ports, as a node's record describes them. Nodes of the New layout (their
-- record has "CVN") keep the direction in bit 0 and RDM in bit 1 of each
-- "Port_State" entry and one byte per port in "Port_Universe"; the others
-- keep them in bits 1 and 2 and a 16-bit little-endian universe per port.
-- "RDM_Device_Count" holds a 32-bit little-endian count per port. The host
-- reads the ports the same way for Art-Net; every reader and writer of the
-- scripts goes through these. `cvn` is whether the node has "CVN"; a list
-- that is no table reads as all zeros.

local function portBits(cvn)
    if cvn then
        return 1, 2
    end
    return 2, 4
end

local function portEntry(t, port)
    if type(t) ~= "table" then
        return 0
    end
    return math.tointeger(t[port]) or 0
end

function Corvane.portUniverse(universes, cvn, port)
    if cvn then
        return portEntry(universes, port)
    end
    return Utils.access_short(universes, port)
end

function Corvane.portIsOutput(states, cvn, port)
    local direction = portBits(cvn)
    return portEntry(states, port) & direction ~= 0
end

function Corvane.portRdmEnabled(states, cvn, port)
    local _, rdm = portBits(cvn)
    return portEntry(states, port) & rdm ~= 0
end

function Corvane.portRdmDeviceCount(counts, port)
    return Utils.access_int(counts, port)
end

-- The universes a port can follow: one byte, or the 15 bits of a
-- Port-Address.
function Corvane.portUniverseRange(cvn)
    if cvn then
        return 0, 255
    end
    return 0, 32767
end

-- The setters change the list in place; the caller writes it back to the
-- node with _cv_getUpdateField. A universe list of 16-bit entries is two
-- entries per port.
function Corvane.setPortUniverse(universes, cvn, port, universe)
    if cvn then
        universes[port] = universe
    else
        Utils.write_short(universes, port, universe)
    end
end

local function setPortBit(states, port, bit, on)
    local v = portEntry(states, port)
    if on then
        states[port] = v | bit
    else
        states[port] = v & ~bit
    end
end

function Corvane.setPortOutput(states, cvn, port, output)
    local direction = portBits(cvn)
    setPortBit(states, port, direction, output)
end

function Corvane.setPortRdmEnabled(states, cvn, port, enabled)
    local _, rdm = portBits(cvn)
    setPortBit(states, port, rdm, enabled)
end

-- The entries a port list needs for `ports` ports.
function Corvane.portUniverseEntries(cvn, ports)
    if cvn then
        return ports
    end
    return 2 * ports
end

-------------------------------------------------------------------------------

-- The model text of a node's version cell.
function Corvane.decodeDeviceType(deviceType, class, defaultName, name, isLedNode)
    if isLedNode then
        return defaultName
    end
    local dn = string.lower(tostring(defaultName or ""))
    local prefix
    if dn:find("kestin one%+ mini") then
        return "Kestin One+ Mini"
    elseif dn:find("kestin one") then
        prefix = "Kestin One "
    elseif dn:find("kestin two") then
        prefix = "Kestin Two "
    elseif dn:find("stavik node 1x6") then
        return "Stavik Node 1x6"
    else
        prefix = "Corvane "
    end

    if string.lower(tostring(class or "")):find("micro", 1, true) then
        return prefix .. "Micro"
    end
    local t = string.lower(tostring(deviceType or ""))
    local a, b = t:match("(%d+)u(%d+)[io]")
    if a then
        return prefix .. a .. b
    end
    local digits = t:match("%d+")
    if digits then
        return prefix .. digits
    end
    return deviceType
end

-- Called once for each node's top-level row.
function Corvane.configureListItem(row)
end
