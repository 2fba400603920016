-- Text helpers that the host runs for the rest of the program
-- (Lua::match and Lua::englishify). This script receives no events.

-- The captures of `source` matched against the Lua pattern `pattern`, as an
-- array: the whole match when the pattern has no captures, an empty array
-- when nothing matches.
function match(source, pattern)
    return { string.match(source, pattern) }
end

-- Display text for an upper-case name whose words are joined by underscores:
-- DEVICE_LABEL -> Device Label, DMX_START_ADDRESS -> DMX Start Address.
function englishify(text)
    if text == nil then
        return "str error"
    end
    local s = string.lower(tostring(text))
    s = (s:gsub("_", " "))
    s = (s:gsub("^.", string.upper))
    s = (s:gsub(" (.)", function(c) return " " .. string.upper(c) end))

    -- Abbreviations and short words, each over the whole text in this order.
    s = (s:gsub("Rdm", "RDM"))
    s = (s:gsub("Dmx", "DMX"))
    s = (s:gsub("%sOf%s", " of "))
    s = (s:gsub("%sAnd%s", " and "))
    s = (s:gsub("%sAt%s", " at "))
    s = (s:gsub("%sAc%s", " AC "))
    s = (s:gsub("%sDc%s", " DC "))
    s = (s:gsub("%sCs%s", " CS "))
    s = (s:gsub("%sId%s", " ID "))
    s = (s:gsub("%sId", " ID"))
    s = (s:gsub("%sPid", " PID"))
    return s
end
