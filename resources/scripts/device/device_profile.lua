-- Device profiles: how the node list shows and edits each model of the node
-- family. A profile file returns one table; a profile built on a base
-- profile repeats only what it changes.

DevProfiles = {
    dmx_nodes = { base_profiles = {} },
    led_nodes = { base_profiles = {} },
    eth_switches = { base_profiles = {} },
    __loaded = {},
}

include("device/profile_code")

local PROFILE_ROOT = "device/device_profiles/"

-- Builders of the code texts that most profile fields share.
ProfileCode = {}

-- A label cell: the text, italic unless asked otherwise.
function ProfileCode.label(text, italic)
    return string.format("args.cell:setText(%q):setTextStyle({ italic = %s })", text, tostring(italic ~= false))
end

-- A choice cell: the text of the field's value, "???" for a value without one.
function ProfileCode.comboDraw(fieldName, texts)
    local entries = {}
    for value, text in pairs(texts) do
        entries[#entries + 1] = string.format("[%d] = %q", value, text)
    end
    table.sort(entries)
    return string.format([==[
local texts = { %s }
args.cell:setText(texts[args.device.prop[%q]] or "???")
]==], table.concat(entries, ", "), fieldName)
end

-- The choice the user made, written as its value; other texts write nothing.
function ProfileCode.comboEdit(fieldName, values)
    local entries = {}
    for text, value in pairs(values) do
        entries[#entries + 1] = string.format("[%q] = %d", text, value)
    end
    table.sort(entries)
    return string.format([[
local values = { %s }
local v = values[args.newText]
if v ~= nil then
    _cv_getUpdateField(args.device.ptr, %q, v)
end
]], table.concat(entries, ", "), fieldName)
end

-- The protocol cell: the source in its colour, and the matching lamp at the
-- right of the header's MAC cell. Models that also take Art-Net and sACN
-- together show that third choice; a value without a choice leaves the cell
-- and the lamp as they were.
function ProfileCode.protocolDraw(withBoth)
    local both = ""
    if withBoth then
        both = [[
elseif source == 2 then
    args.cell:setText("ArtNet and sACN"):setTextColor(Colors.ArtNetsACN)
    d.headerItem:getCell(4):setIcon("IND_GREEN_RIGHT")
]]
    end
    return [[
local d = args.device
local source = d.prop.DMX_Source
if source == 0 then
    args.cell:setText("ArtNet"):setTextColor(Colors.ArtNet)
    d.headerItem:getCell(4):setIcon("IND_PURPLE_RIGHT")
elseif source == 1 then
    args.cell:setText("sACN"):setTextColor(Colors.sACN)
    d.headerItem:getCell(4):setIcon("IND_GOLD_RIGHT")
]] .. both .. "end\n"
end

DeviceProfile = {
    processPropCommands = process_prop_commands,
    processLoadstringCommands = process_loadstring_commands,
    run = ProfileCodeRunner.run,
}

-- The profile of a node's class in the group, or nil when the group has no
-- profile of that name.
function DeviceProfile.forClass(group, class)
    local profiles = DevProfiles[group]
    if type(profiles) ~= "table" or type(class) ~= "string" or class == "" or class == "base_profiles" then
        return nil
    end
    local profile = profiles[class]
    if type(profile) ~= "table" then
        return nil
    end
    return profile
end

local function luaFilesIn(folder)
    local files = {}
    for _, name in ipairs(Resource.getFilesInFolder(folder) or {}) do
        if type(name) == "string" and name:match("%.lua$") then
            files[#files + 1] = name
        end
    end
    return files
end

local function runProfileFile(path)
    local chunk, err = Resource.loadString(path, ProfileCodeRunner.environment())
    if not chunk then
        raiseError(err, 0)
    end
    local t = chunk()
    if t == nil then
        t = {}
    end
    if type(t) ~= "table" then
        raiseError(path .. " does not return a profile table", 0)
    end
    return t
end

function loadDeviceProfiles(group)
    local folder = PROFILE_ROOT .. group
    if not Resource.folderExists(folder) then
        error("Device profile group", group, "does not exist")
        return
    end
    if DevProfiles.__loaded[group] then
        print("Device profile group", group, "already loaded")
        return
    end
    DevProfiles.__loaded[group] = true
    DevProfiles[group] = DevProfiles[group] or { base_profiles = {} }
    local profiles = DevProfiles[group]
    print("Loading", group, "profiles")

    local baseFiles = luaFilesIn(folder .. "/base")
    local files = luaFilesIn(folder)
    if #baseFiles == 0 and #files == 0 then
        print("\t", "profile group", group, "is empty")
        return
    end
    print("Base profiles:   ", #baseFiles)
    print("Device profiles: ", #files)

    local function loadBases(log)
        for _, file in ipairs(baseFiles) do
            local name = file:match("^(.-)%.lua$")
            if log then
                print("\t", "Loading base profile", "[" .. name .. "]")
            end
            profiles.base_profiles[name] = runProfileFile(folder .. "/base/" .. file)
        end
    end
    loadBases(true)

    for _, file in ipairs(files) do
        local name = file:match("^(.-)%.lua$")
        -- Merging writes into the base's tables, so each profile starts
        -- from a freshly loaded base.
        loadBases(false)
        print("\t", "Loading profile", "[" .. name .. "]")
        local profile = runProfileFile(folder .. "/" .. file)
        profiles[name] = profile
        if profile.base ~= nil then
            print("\t\t", "- Copying base profile ", "[" .. tostring(profile.base) .. "] to [" .. name .. "]")
            local base = profiles.base_profiles[profile.base]
            if type(base) ~= "table" then
                raiseError("profile " .. name .. ": no base profile " .. tostring(profile.base), 0)
            end
            local merged = merge_tables(merge_tables({}, base), profile)
            profiles[name] = deep_copy_table(merged)
            profiles.base_profiles[name] = deep_copy_table(merged)
        end
    end
    print("")
end

-- "load_profiles:" followed by group names separated by "|"; a name that
-- begins with "!" is skipped.
function DeviceProfile.loadSelection(...)
    for i = 1, select("#", ...) do
        local arg = select(i, ...)
        if type(arg) == "string" and arg:sub(1, 14) == "load_profiles:" then
            for name in (arg:sub(15) .. "|"):gmatch("([^|]*)|") do
                if name ~= "" and name:sub(1, 1) ~= "!" then
                    loadDeviceProfiles(name)
                end
            end
        end
    end
end
