-- Core module: the host includes it into every script state before the
-- script's own file runs, so every script carries its own copy of it.

include("ostrel/TableUtils")
include("ostrel/Color")

-- The core replaces print and error with versions that log through the
-- host; code that must really stop keeps Lua's own error under this name.
raiseError = raiseError or error

local function joinArguments(...)
    local parts = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if v ~= nil then
            parts[#parts + 1] = tostring(v)
        end
    end
    return table.concat(parts, " ")
end

local function scriptPrefix()
    return "[" .. tostring(__scriptname) .. "]: "
end

function print(...)
    _print(scriptPrefix() .. joinArguments(...))
end

-- Logs and returns; it never raises.
function error(...)
    _error(scriptPrefix() .. joinArguments(...))
end

function msgbox(...)
    _msgbox(tostring(__scriptname), joinArguments(...))
end

-- The Lua console hands its text here; a text that does not compile is
-- reported to the console user like any other failure of the call.
function exec(code)
    local chunk, err = load(" " .. tostring(code), "=console", "t")
    if not chunk then
        raiseError(err, 0)
    end
    chunk()
end

function count_keys(t)
    local n = 0
    for _ in pairs(t) do
        n = n + 1
    end
    return n
end

-- Squares a, b times: a to the power 2^b.
function pow(a, b)
    local r = a
    for _ = 1, b do
        r = r * r
    end
    return r
end

-- Compiles a file of the script folder. With env the chunk sees only that
-- table as its globals.
function _loadString(path, env)
    local text = _readString(path)
    if text == nil then
        raiseError("no such script file: " .. tostring(path), 2)
    end
    if env ~= nil then
        return load(text, "=" .. tostring(path), "t", env)
    end
    return load(text, "=" .. tostring(path), "t")
end

function table.reverse(t)
    local i, j = 1, #t
    while i < j do
        t[i], t[j] = t[j], t[i]
        i = i + 1
        j = j - 1
    end
end

-- DEVICE_LABEL becomes "Device Label".
function Englishify(text)
    if text == nil then
        return "str error"
    end
    local s = string.lower(tostring(text)):gsub("_", " ")

    local out = {}
    local afterSpace = true
    for i = 1, #s do
        local ch = s:sub(i, i)
        if afterSpace then
            ch = ch:upper()
        end
        out[i] = ch
        afterSpace = (ch == " ")
    end
    s = table.concat(out)

    s = s:gsub("Rdm", "RDM")
    s = s:gsub("Dmx", "DMX")
    s = s:gsub("%sOf%s", " of ")
    s = s:gsub("%sAnd%s", " and ")
    s = s:gsub("%sAt%s", " at ")
    s = s:gsub("%sAc%s", " AC ")
    s = s:gsub("%sDc%s", " DC ")
    s = s:gsub("%sCs%s", " CS ")
    s = s:gsub("%sId%s", " ID ")
    s = s:gsub("%sId", " ID")
    s = s:gsub("%sPid", " PID")
    return s
end

-- Timed tasks: a queue driven by whoever calls process with the time.
TaskManager = {}
TaskManager.__index = TaskManager

local repeatingTaskCount = 0

function TaskManager.new()
    return setmetatable({ tasks = {}, time = 0 }, TaskManager)
end

function TaskManager:Queue(f, args, delay)
    self.tasks[#self.tasks + 1] = { f, args or {}, Timer = self.time + (delay or 0) }
end

function TaskManager:RepQueue(f, args, period)
    repeatingTaskCount = repeatingTaskCount + 1
    self.tasks[#self.tasks + 1] = {
        f, args or {},
        Timer = self.time + period,
        Rep = true,
        Period = period,
        task_id = repeatingTaskCount,
    }
    return repeatingTaskCount
end

function TaskManager:RemoveTask(number)
    for i, task in ipairs(self.tasks) do
        if task.Rep and task.task_id == number then
            table.remove(self.tasks, i)
            return
        end
    end
end

function TaskManager:process(now)
    self.time = now
    local tasks = self.tasks
    local i = 1
    while i <= #tasks do
        local task = tasks[i]
        if task.Timer < now then
            if task.Rep then
                task.Timer = now + task.Period
                if task[1] then
                    task[1](table.unpack(task[2] or {}))
                end
            else
                if task[1] then
                    task[1](table.unpack(task[2] or {}))
                end
                -- The last task takes this place and is not looked at
                -- again in this pass.
                local last = #tasks
                tasks[i] = tasks[last]
                tasks[last] = nil
            end
        end
        i = i + 1
    end
end

include("ostrel/core/Resource")
include("ostrel/core/Utils")
include("ostrel/core/Corvane")
include("ostrel/core/ModularListItemCell")
include("ostrel/core/ModularListItem")
include("ostrel/core/ModularList")
include("ostrel/core/CorvaneDevice")
