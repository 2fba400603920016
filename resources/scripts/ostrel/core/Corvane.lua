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
        v = v:gsub("%%", "%%%%")
        v = v:gsub("'", "`")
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
