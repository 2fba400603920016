-- Address formatting, byte-array access and small table tests. Byte arrays
-- are tables of byte values indexed from 1.
Utils = {}

-- An entry of a byte array as an integer, or nil when it is missing or not
-- a whole number.
local function entry(t, i)
    if type(t) ~= "table" then
        return nil
    end
    local v = t[i]
    if type(v) ~= "number" then
        return nil
    end
    return math.tointeger(v)
end

local function bytesOr0(t, ...)
    local out = {}
    for n, i in ipairs({ ... }) do
        local v = entry(t, i)
        if v == nil then
            return nil
        end
        out[n] = v & 0xFF
    end
    return out
end

function Utils.IPToString(v, reverse)
    if type(v) == "table" then
        if reverse then
            table.reverse(v)
        end
        return string.format("%d.%d.%d.%d", entry(v, 1) or 0, entry(v, 2) or 0, entry(v, 3) or 0, entry(v, 4) or 0)
    end
    local n = math.tointeger(v) or 0
    local b = { n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF }
    if reverse then
        return string.format("%d.%d.%d.%d", b[4], b[3], b[2], b[1])
    end
    return string.format("%d.%d.%d.%d", b[1], b[2], b[3], b[4])
end

function Utils.MACToString(t, reverse)
    if type(t) ~= "table" then
        t = {}
    end
    if reverse then
        table.reverse(t)
    end
    local b = {}
    for i = 1, 6 do
        b[i] = (entry(t, i) or 0) & 0xFF
    end
    return string.format("%02X:%02X:%02X:%02X:%02X:%02X", b[1], b[2], b[3], b[4], b[5], b[6])
end

function Utils.StringToIP(s)
    if type(s) ~= "string" or not s:match("%d+.%d+.%d+.%d+") then
        return nil
    end
    local runs = {}
    for run in s:gmatch("%d+") do
        runs[#runs + 1] = run
    end
    return runs
end

function Utils.trim_ends(s)
    if s == nil then
        return nil
    end
    return string.sub(s, 2, -2)
end

function Utils.trim_ends_safe(s)
    if s == nil then
        return ""
    end
    return string.sub(s, 2, -2)
end

function Utils.tableContains(t, v)
    for _, x in pairs(t) do
        if x == v then
            return true
        end
    end
    return false
end

function Utils.tableContainsDifferent(t)
    local first = t[1]
    for _, x in pairs(t) do
        if x ~= first then
            return true
        end
    end
    return false
end

function Utils.findSubkeyInTable(t, key, value)
    for k, v in pairs(t) do
        if type(v) == "table" and v[key] == value then
            return k, v
        end
    end
    return false, nil
end

function Utils.access_short(t, i)
    local b = bytesOr0(t, 2 * i - 1, 2 * i)
    if not b then
        return 0
    end
    return b[1] | (b[2] << 8)
end

function Utils.access_short_unaligned(t, i)
    local b = bytesOr0(t, i, i + 1)
    if not b then
        return 0
    end
    return b[1] | (b[2] << 8)
end

function Utils.access_short_unaligned_hton(t, i)
    local b = bytesOr0(t, i, i + 1)
    if not b then
        return 0
    end
    return (b[1] << 8) | b[2]
end

function Utils.access_int(t, i)
    local b = bytesOr0(t, 4 * i - 3, 4 * i - 2, 4 * i - 1, 4 * i)
    if not b then
        return 0
    end
    return b[1] | (b[2] << 8) | (b[3] << 16) | (b[4] << 24)
end

function Utils.access_int_unaligned(t, i)
    local b = bytesOr0(t, i, i + 1, i + 2, i + 3)
    if not b then
        return 0
    end
    return b[1] | (b[2] << 8) | (b[3] << 16) | (b[4] << 24)
end

function Utils.access_int_unaligned_hton(t, i)
    local b = bytesOr0(t, i, i + 1, i + 2, i + 3)
    if not b then
        return 0
    end
    return (b[1] << 24) | (b[2] << 16) | (b[3] << 8) | b[4]
end

function Utils.HTONS(n)
    n = math.tointeger(n) or 0
    return ((n & 0xFF) << 8) | ((n >> 8) & 0xFF)
end

-- The host keeps the low 8 bits of each entry when the array is written
-- back, so the low entry is stored as given.
function Utils.write_short(t, i, v)
    t[2 * i - 1] = v
    t[2 * i] = v >> 8
end

function Utils.ArrayToString(t, start, max)
    local chars = {}
    for i = start + 1, start + max do
        local v = entry(t, i)
        if v == nil or v == 0 then
            break
        end
        chars[#chars + 1] = string.char(v & 0xFF)
    end
    return table.concat(chars)
end

function Utils.StringToArray(s)
    local t = { string.byte(s, 1, -1) }
    t[math.min(#s + 1, 32)] = 0
    return t
end

local function numberIn(s)
    local n = tonumber(s == nil and "0" or s)
    if n == nil then
        return 0
    end
    return math.tointeger(n) or 0
end

function Utils.StringToShort(s)
    local n = numberIn(s)
    return { (n >> 8) & 0xFF, n & 0xFF }
end

function Utils.StringToLong(s)
    local n = numberIn(s)
    return { (n >> 24) & 0xFF, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF }
end
