-- The New layout: one-byte universes, direction in bit 1 and RDM in bit 2 of
-- "Port_State", a second IP address on nodes with more than four ports,
-- and its own source-loss and DMX timing settings.
local comboDraw = ProfileCode.comboDraw
local comboEdit = ProfileCode.comboEdit

local function portEntry(values, port)
    return type(values) == "table" and (math.tointeger(values[port]) or 0) or 0
end

return {
    base = "corvane",
    SplitPortLayout = false,
    PostExec = "",

    GetPortDir = function(node, port)
        return Corvane.portIsOutput(node.prop.Port_State, true, port)
    end,
    GetPortUniverse = function(node, port)
        return Corvane.portUniverse(node.prop.Port_Universe, true, port)
    end,
    GetPortRDMStatus = function(node, port)
        return Corvane.portRdmEnabled(node.prop.Port_State, true, port)
    end,
    GetPortPriority = function(node, port)
        return portEntry(node.prop.sACN_Priority, port)
    end,

    fields = {
        {},
        {},
        {
            DrawAction = [[
local d = args.device
local p = d.prop
local fw = math.tointeger(p.FirmwareVersion) or 0
local slave = math.tointeger(p.Slave_Firmware_Version) or 0
local defaultName = string.lower(type(p.Default_Name) == "string" and p.Default_Name or "")
local deviceType = string.lower(type(p.DEVICE_TYPE) == "string" and p.DEVICE_TYPE or "")
local family = defaultName:find("corvane", 1, true) and "Corvanework" or "Kestin One"
if slave == 0 then
    local model = family
    if deviceType:find("truss", 1, true) then
        model = model .. " Truss"
    end
    model = model .. " " .. d.ports
    args.cell:setText(string.format("%s v%d.%d", model, (fw >> 8) & 0xFF, fw & 0xFF))
else
    args.cell:setText(string.format("%s v%d.%d/v%d.%d", family .. " " .. d.ports,
        (fw >> 8) & 0xFF, fw & 0xFF, (slave >> 8) & 0xFF, slave & 0xFF))
end
args.cell:setTextStyle({ pt = 9 })
]],
        },
    },

    dynamic_fields = {
        {},
        {
            {},
            {},
            {
                Display = true, Field = "label_IPAddress_Secondary",
                DrawAction = [[
if args.device.ports == 4 then
    args.cell:setText("  ")
else
    args.cell:setText("  IP Address #2"):setTextStyle({ italic = true })
end
]],
            },
            {},
            { Display = false },
        },
        {
            {},
            {},
            {
                Display = true, Field = "IPAddress_Secondary", Type = "string:ip",
                DrawAction = [[
if args.device.ports == 4 then
    args.cell:setText("  ")
    args.cell:setData("btn_state", "disabled")
else
    args.cell:setText(Utils.IPToString(args.device.prop.IPAddress_Secondary))
    args.cell:setData("btn_state", "k")
end
]],
            },
            {
                DrawAction = "args.cell:setText(Utils.IPToString(args.device.prop.Network_Mask))",
            },
            { Display = false },
        },
        {},
        {
            {},
            {},
            {},
            {
                Field = "ArtNet_Loss_Drop_time", Type = "combo:Hold Values,Blackout After:",
                DrawAction = [[
local v = math.tointeger(args.device.prop.ArtNet_Loss_Drop_time) or 0
args.cell:setText(v == 0 and "Hold Values" or "Blackout After:")
]],
                EditExec = comboEdit("ArtNet_Loss_Drop_time", { ["Hold Values"] = 0, ["Blackout After:"] = 5 }),
            },
            {
                Field = "DMX_Timing_Index", Type = "combo:25 FPS,30 FPS,35 FPS,40 FPS",
                DrawAction = comboDraw("DMX_Timing_Index", { [0] = "25 FPS", [1] = "30 FPS", [2] = "35 FPS", [3] = "40 FPS" }),
                EditExec = comboEdit("DMX_Timing_Index", { ["25 FPS"] = 0, ["30 FPS"] = 1, ["35 FPS"] = 2, ["40 FPS"] = 3 }),
            },
        },
        {
            {},
            {},
            {},
            {
                Field = "ArtNet_Loss_Drop_time", Type = "string:int_spin",
                DrawAction = [[
args.cell:setData("edit_field_min", 5)
local v = math.tointeger(args.device.prop.ArtNet_Loss_Drop_time) or 0
if v > 0 then
    args.cell:setData("btn_state", "enabled")
    args.cell:setText(string.format("%d", v))
else
    args.cell:setData("btn_state", "disabled")
    args.cell:setText("")
end
]],
            },
            {},
        },
    },
}
