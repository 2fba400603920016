-- Core module: loaded into every script state by the host before the
-- script's own file runs.

local function joinArgs(...)
    local parts = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if v ~= nil then
            parts[#parts + 1] = tostring(v)
        end
    end
    return table.concat(parts, " ")
end

function print(...)
    _print("[" .. tostring(__scriptname) .. "]: " .. joinArgs(...))
end

function error(...)
    _error("[" .. tostring(__scriptname) .. "]: " .. joinArgs(...))
end

function msgbox(...)
    _msgbox(tostring(__scriptname), joinArgs(...))
end

function exec(code)
    local chunk, err = load(" " .. tostring(code))
    if not chunk then
        error(err)
        return
    end
    chunk()
end
