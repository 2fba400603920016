-- Running the code texts of device profiles (DrawAction, EditExec,
-- PostExec): loadstring:[...] and prop:[...] placeholders replaced, the text
-- compiled in a global table of its own and called with its arguments.
-- Included by device/device_profile, which also loads the profile files in
-- the same kind of global table.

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
local profileEnvironmentMeta = {
    __index = function(_, key)
        if profileGlobalSet[key] then
            return _G[key]
        end
        return nil
    end,
}

local function profileEnvironment()
    return setmetatable({}, profileEnvironmentMeta)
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
        if q:find("prop:[", 1, true) then
            q = q:gsub("prop:%[", "prop:\\091")
        end
        if q:find("loadstring:[", 1, true) then
            q = q:gsub("loadstring:%[", "loadstring:\\091")
        end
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

local PLACEHOLDER = "prop:%[([^%]]*)%]"

-- What replacing the placeholders of a code text needs of the text itself:
-- the text without its "raw:" markers, the placeholder names in the order
-- they first appear and, per name, whether it is inserted raw (the last
-- placeholder of a name decides). Worked out once per text: the node list
-- runs the same few texts for every node on every refresh. Texts come from
-- the profiles, so there are few; the table is emptied should a script feed
-- it many.
local parsedTexts = {}
local parsedCount = 0
local MAX_PARSED = 4096

local function parsePropCommands(code)
    local parsed = parsedTexts[code]
    if parsed ~= nil then
        return parsed
    end
    local names, rawByName = {}, {}
    for inner in code:gmatch(PLACEHOLDER) do
        local name, raw = inner, false
        if inner:sub(1, 4) == "raw:" then
            name, raw = inner:sub(5), true
        end
        if rawByName[name] == nil then
            names[#names + 1] = name
        end
        rawByName[name] = raw
    end
    parsed = { stripped = (code:gsub("raw:", "")), names = names, rawByName = rawByName }
    if parsedCount >= MAX_PARSED then
        parsedTexts = {}
        parsedCount = 0
    end
    parsedTexts[code] = parsed
    parsedCount = parsedCount + 1
    return parsed
end

-- The Lua text each placeholder name is replaced by, from the node's current
-- values; a name without a value has none.
local function propReplacement(parsed, node)
    local replacement = {}
    for _, name in ipairs(parsed.names) do
        local v = node.prop[name]
        if type(v) == "string" then
            -- The property proxy doubles "%"; the cell shows it single, as
            -- the node has it.
            if v:find("%", 1, true) then
                v = v:gsub("%%%%", "%%")
            end
            replacement[name] = literalOf(v)
        elseif type(v) == "table" then
            if parsed.rawByName[name] then
                replacement[name] = tableEntries(v)
            else
                replacement[name] = "{" .. tableEntries(v) .. "}"
            end
        elseif v ~= nil then
            replacement[name] = literalOf(v)
        end
    end
    return replacement
end

-- One pass: inserted values are never scanned again. A name without a value
-- keeps its placeholder, and the code then fails to compile.
local function replacePlaceholders(parsed, replacement)
    return (parsed.stripped:gsub(PLACEHOLDER, replacement))
end

-- Replaces prop:[Name] and prop:[raw:Name] by the node's current values.
function process_prop_commands(code, node)
    if code == nil or not code:find("prop:[", 1, true) then
        return code
    end
    local parsed = parsePropCommands(code)
    return replacePlaceholders(parsed, propReplacement(parsed, node))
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

-- Compiled profile code, by the text before substitution and the values put
-- into it. The node list redraws every node's header every 1500 ms with the
-- same few texts, and compiling them again each time cost more than
-- everything they draw. Keying by the values instead of the substituted text
-- matters as much: texts that differ only in a node's name are long, and
-- Lua tells long strings apart by a sample of their characters. The compiled
-- chunk takes its global table as an argument, so every run still gets a
-- fresh one and nothing one run defines is seen by the next. The values
-- carry node data (names, addresses), so the cache is emptied when it has
-- grown past what a large rig needs.
local compiledCode = {}
local compiledCount = 0
local MAX_COMPILED = 8192
local NO_VALUE = "\1"

local function compile(text, name)
    -- One line, like the "local args = ...; " it replaces: error messages
    -- keep their line numbers, and a global of the code still reads as one.
    return load("local args, _ENV = ...; " .. text, "=" .. name, "t", {})
end

local function remember(byText, text, key, chunk)
    if compiledCount >= MAX_COMPILED then
        compiledCode = {}
        compiledCount = 0
        return
    end
    local byValues = byText[text]
    if byValues == nil then
        byValues = {}
        byText[text] = byValues
    end
    byValues[key] = chunk
    compiledCount = compiledCount + 1
end

-- The code after its loadstring expressions, with what its placeholders take
-- from the node: the parsed text, the replacements and a key naming them.
local function prepare(code, node)
    local text = process_loadstring_commands(code)
    if text == nil or not text:find("prop:[", 1, true) then
        return text
    end
    local parsed = parsePropCommands(text)
    local replacement = propReplacement(parsed, node)
    local parts = {}
    for i, name in ipairs(parsed.names) do
        parts[i] = replacement[name] or NO_VALUE
    end
    return text, parsed, replacement, table.concat(parts, "\0")
end

-- Substitutes the placeholders of a profile code text for this node,
-- compiles it and calls it with args. Returns true, or false, the error and
-- the code after substitution (what the user is shown with the error). Expressions are evaluated on the profile's
-- own text, before any node value is inserted.
local function runProfileCode(code, node, args, name)
    code = code or ""
    -- A field without code (most cells of a profile) has nothing to run.
    if code == "" then
        return true, nil, code
    end
    name = name or "profile code"
    local ok, text, parsed, replacement, key = pcall(prepare, code, node)
    if not ok then
        return false, text, code
    end
    key = key or ""

    local byText = compiledCode[name]
    if byText == nil then
        byText = {}
        compiledCode[name] = byText
    end
    local byValues = byText[text]
    local chunk = byValues and byValues[key]
    local source = nil
    if chunk == nil then
        source = parsed and replacePlaceholders(parsed, replacement) or text
        local err
        chunk, err = compile(source, name)
        if not chunk then
            return false, err, source
        end
        remember(byText, text, key, chunk)
    end
    local ran, runErr = pcall(chunk, args, profileEnvironment())
    if not ran then
        return false, runErr, source or (parsed and replacePlaceholders(parsed, replacement) or text)
    end
    return true
end

ProfileCodeRunner = {
    environment = profileEnvironment,
    run = runProfileCode,
}
