-- Text helpers that the host runs for the rest of the program
-- (Lua::match and Lua::englishify). This script receives no events.

-- The captures of `source` matched against the Lua pattern `pattern`, as an
-- array: the whole match when the pattern has no captures, an empty array
-- when nothing matches.
function match(source, pattern)
    return { string.match(source, pattern) }
end

-- Display text for an upper-case name whose words are joined by underscores:
-- DEVICE_LABEL -> Device Label, DMX_START_ADDRESS -> DMX Start Address. The
-- RDM list shows the same names as the scripts do, so this is the core
-- module's Englishify itself, not a second copy of its steps.
function englishify(text)
    return Englishify(text)
end
