-- Device profiles: how the node list shows and edits each model of the node
-- family. A profile file returns one table; a profile built on a base
-- profile repeats only what it changes.

DevProfiles = {
    dmx_nodes = { base_profiles = {} },
    led_nodes = { base_profiles = {} },
    eth_switches = { base_profiles = {} },
    __loaded = {},
}

local PROFILE_ROOT = "device/device_profiles/"

-- Profile files and the code texts they carry (DrawAction, EditExec,
-- PostExec) see only these globals: what drawing a cell and writing a field
-- need, and nothing that reaches files, the process or the compiler.
local profileGlobals = {
    "Utils", "Colors", "Corvane", "TextAlignment", "Englishify", "ProfileCode",
    "count_keys", "pow", "print", "error",
    "_cv_getUpdateField", "_net_isInterfaceUp",
    "_ml_setHidden", "_ml_expand", "_ml_isExpanded",
    "tostring", "tonumber", "type", "pairs", "ipairs", "next", "select",
    "pcall", "rawequal", "rawlen", "math", "string", "table", "utf8",
}
local profileGlobalSet = {}
for _, name in ipairs(profileGlobals) do
    profileGlobalSet[name] = true
end

-- A fresh global table for one piece of profile code. Reads of the listed
-- names reach the script's own values; everything the code defines stays
-- in its own table.
local function profileEnvironment()
    return setmetatable({}, {
        __index = function(_, key)
            if profileGlobalSet[key] then
                return _G[key]
            end
            return nil
        end,
    })
end

-- A value as Lua source that can only ever be that value. Text from a node
-- goes through %q, so no name or field can end the literal and become code;
-- the "[" of "prop:[" and "loadstring:[" inside it is written as an escape so
-- no later substitution finds a placeholder there. The escape has all three
-- digits: a decimal escape takes up to three, so a shorter one would swallow
-- a digit that follows ("prop:[1]" would read "\911").
local function literalOf(v)
    local kind = type(v)
    if kind == "number" then
        if math.type(v) == "integer" then
            return string.format("%d", v)
        end
        if v ~= v or v == math.huge or v == -math.huge then
            return string.format("%q", v)
        end
        return tostring(v)
    elseif kind == "string" then
        local q = string.format("%q", v)
        q = q:gsub("prop:%[", "prop:\\091")
        q = q:gsub("loadstring:%[", "loadstring:\\091")
        return q
    elseif kind == "boolean" then
        return tostring(v)
    end
    return "nil"
end

local function tableEntries(t)
    local parts = {}
    for i = 1, #t do
        parts[i] = literalOf(t[i])
    end
    return table.concat(parts, ",")
end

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

-- Replaces prop:[Name] and prop:[raw:Name] by the node's current values.
function process_prop_commands(code, node)
    if code == nil or not code:find("prop:[", 1, true) then
        return code
    end

    -- The last placeholder of a name decides whether it is inserted raw.
    local rawByName = {}
    for inner in code:gmatch("prop:%[([^%]]*)%]") do
        if inner:sub(1, 4) == "raw:" then
            rawByName[inner:sub(5)] = true
        else
            rawByName[inner] = false
        end
    end
    code = code:gsub("raw:", "")

    local replacement = {}
    for name, raw in pairs(rawByName) do
        local v = node.prop[name]
        if type(v) == "string" then
            -- The property proxy doubles "%"; the cell shows it single, as
            -- the node has it.
            replacement[name] = literalOf((v:gsub("%%%%", "%%")))
        elseif type(v) == "table" then
            if raw then
                replacement[name] = tableEntries(v)
            else
                replacement[name] = "{" .. tableEntries(v) .. "}"
            end
        elseif v ~= nil then
            replacement[name] = literalOf(v)
        end
    end

    -- One pass: inserted values are never scanned again. A name without a
    -- value keeps its placeholder, and the code then fails to compile.
    return (code:gsub("prop:%[([^%]]*)%]", function(name)
        return replacement[name]
    end))
end

-- Replaces loadstring:[expression] by the expression's value.
function process_loadstring_commands(code)
    if code == nil or not code:find("loadstring:[", 1, true) then
        return code
    end
    return (code:gsub("loadstring:%[([^%]]*)%]", function(expression)
        local chunk, err = load("return " .. expression, "=loadstring", "t", profileEnvironment())
        if not chunk then
            raiseError(err, 0)
        end
        return literalOf(chunk())
    end))
end

-- Substitutes the placeholders of a profile code text for this node,
-- compiles it and calls it with args. Returns true, or false, the error and
-- the code after substitution. Expressions are evaluated on the profile's
-- own text, before any node value is inserted.
local function runProfileCode(code, node, args, name)
    local ok, result = pcall(function()
        local text = process_loadstring_commands(code or "")
        return process_prop_commands(text, node)
    end)
    if not ok then
        return false, result, code
    end
    local text = result
    local chunk, err = load("local args = ...; " .. text, "=" .. (name or "profile code"), "t", profileEnvironment())
    if not chunk then
        return false, err, text
    end
    local ran, runErr = pcall(chunk, args)
    if not ran then
        return false, runErr, text
    end
    return true, nil, text
end

DeviceProfile = {
    processPropCommands = process_prop_commands,
    processLoadstringCommands = process_loadstring_commands,
    run = runProfileCode,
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
    local chunk, err = Resource.loadString(path, profileEnvironment())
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
