-- The Art-Net list's script. The list is filled by the RDM device list, so
-- its entry points and events do nothing here.

function main(...)
end

function init()
end

function EventHandler(event, ...)
end
