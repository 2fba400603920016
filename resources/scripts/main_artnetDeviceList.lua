function main(...)
end

function init()
end

function EventHandler(event, ...)
end
