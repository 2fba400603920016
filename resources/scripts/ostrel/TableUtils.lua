-- Table copy and merge helpers shared by every script.

local function deepCopy(t, seen)
    if type(t) ~= "table" then
        return t
    end
    if seen[t] then
        return seen[t]
    end
    local copy = {}
    seen[t] = copy
    for k, v in pairs(t) do
        copy[k] = deepCopy(v, seen)
    end
    return setmetatable(copy, getmetatable(t))
end

function deep_copy_table(t)
    return deepCopy(t, {})
end

function basic_copy_table(t)
    if type(t) ~= "table" then
        return t
    end
    local copy = {}
    for k, v in pairs(t) do
        copy[k] = v
    end
    return setmetatable(copy, getmetatable(t))
end

-- Tables merge key by key and entry by entry; any other value of t2
-- replaces t1's. A profile built on a base relies on this: an empty table
-- keeps the base's entry, a partial field table changes only its keys.
function merge_tables(t1, t2)
    for k, v in pairs(t2) do
        if type(v) == "table" and type(t1[k]) == "table" then
            merge_tables(t1[k], v)
        else
            t1[k] = v
        end
    end
    return t1
end
