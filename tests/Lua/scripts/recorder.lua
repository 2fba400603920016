-- Records every call so the test can read what arrived.
calls = {}
function record(name, ...)
    local entry = { name = name, n = select("#", ...), args = { ... } }
    calls[#calls + 1] = entry
end
function main(...) record("main", ...) end
function init(...) record("init", ...) end
function EventHandler(...) record("EventHandler", ...) end
