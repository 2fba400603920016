-- Base profile of the node family's DMX nodes. The model profiles build on
-- it and repeat only what they change.
--
-- Code texts run with args: DrawAction (cell, device, field), EditExec
-- (device, field, newText), PostExec (device). prop:[Name] stands for the
-- node's current value of that configuration field.

local label = ProfileCode.label
local comboDraw = ProfileCode.comboDraw
local comboEdit = ProfileCode.comboEdit

local profile = {
    SplitPortLayout = false,

    GetPortDir = function(node, port)
        return Corvane.portIsOutput(node.prop.Port_State, false, port)
    end,
    GetPortUniverse = function(node, port)
        return Corvane.portUniverse(node.prop.Port_Universe, false, port)
    end,
    GetPortRDMStatus = function(node, port)
        return Corvane.portRdmEnabled(node.prop.Port_State, false, port)
    end,
    GetPortPriority = function(node, port)
        local priorities = node.prop.sACN_Priority
        return type(priorities) == "table" and (math.tointeger(priorities[port]) or 0) or 0
    end,

    -- Ports left on universe 0 while the node takes sACN get no data.
    PostExec = [[
local d = args.device
if d.headerItem == nil then return end
local cell = d.headerItem:getCell(1)
local warnings = {}
if d.prop.DMX_Source == 1 then
    local universes = d.prop.Port_Universe
    for port = 1, d.ports do
        if Corvane.portUniverse(universes, false, port) == 0 then
            warnings[#warnings + 1] = port
        end
    end
end
if #warnings > 0 then
    local text = #warnings .. " sACN Universe Warnings"
    for _, port in ipairs(warnings) do
        text = text .. "\n- Port " .. port .. " Universe is 0!"
    end
    cell:setIcon("warning_orange")
    cell:setText(text)
else
    cell:setIcon("null")
    cell:setText("")
end
]],

    fields = {
        {},
        {
            Field = "NodeName",
            DrawAction = [[
local d = args.device
local interface = Corvane.getRawProperty(d.ptr, "NetworkInterfaceName")
local linked = d.online and _net_isInterfaceUp(interface)
args.cell:setText(prop:[Node_Name])
args.cell:setIcon(linked and "IND_GREEN_LEFT" or "IND_RED_LEFT")
args.cell:setTextColor(d.online and { 255, 230, 210 } or { 230, 0, 0 })
args.cell:setTextStyle({ pt = 10, bold = true })
]],
        },
        {
            Field = "NodeVersion",
            DrawAction = [[
local p = args.device.prop
local fw = math.tointeger(p.FirmwareVersion) or 0
local model = Corvane.decodeDeviceType(p.DEVICE_TYPE, p.DEVICE_CLASS, p.Default_Name, p.Node_Name, p.LED_NODE ~= nil)
args.cell:setText(string.format("%s v%d.%d", tostring(model), (fw >> 8) & 0xFF, fw & 0xFF))
args.cell:setTextStyle({ pt = 9 })
]],
        },
        {
            Field = "MACAddress",
            DrawAction = [[
args.cell:setText(Utils.MACToString(args.device.prop.MACAddress))
args.cell:setTextStyle({ pt = 9 })
]],
        },
        {
            Field = "NetworkInterface",
            DrawAction = [[
local interface = Corvane.getRawProperty(args.device.ptr, "NetworkInterfaceName")
args.cell:setText(prop:[NetworkInterfaceName])
if interface == "[Virtual]" or _net_isInterfaceUp(interface) then
    args.cell:setIcon("ethIcon")
else
    args.cell:setIcon("ethIcon_RED")
end
args.cell:setTextStyle({ pt = 9 })
]],
        },
        {},
        {},
    },

    -- dynamic_fields[c][r]: cell c of configuration row r.
    dynamic_fields = {
        {},
        {
            { Display = true, Field = "label_Node_Name", DrawAction = label("  Node Name") },
            { Display = true, Field = "label_IPAddress", DrawAction = label("  IP Address") },
            { Display = false },
            { Display = true, Field = "label_Network_Mask", DrawAction = label("  Network Mask") },
            { Display = true, Field = "label_Easy_IP", DrawAction = label("  Easy IP") },
        },
        {
            {
                Display = true, Field = "Node_Name", Type = "string:text",
                DrawAction = "args.cell:setText(prop:[Node_Name])",
            },
            {
                Display = true, Field = "IPAddress", Type = "string:ip",
                DrawAction = "args.cell:setText(Utils.IPToString(args.device.prop.IPAddress))",
            },
            { Display = false },
            {
                Display = true, Field = "Network_Mask", Type = "string:ip",
                DrawAction = [[
local p = args.device.prop
if (math.tointeger(p.Easy_IP) or 0) > 0 then
    args.cell:setText("[Easy IP]")
    args.cell:setData("btn_state", "disabled")
else
    args.cell:setText(Utils.IPToString(p.Network_Mask))
    args.cell:setData("btn_state", "enabled")
end
]],
            },
            {
                Display = true, Field = "Easy_IP", Type = "combo:On,Off",
                DrawAction = [[args.cell:setText((math.tointeger(args.device.prop.Easy_IP) or 0) > 0 and "On" or "Off")]],
                EditExec = comboEdit("Easy_IP", { On = 1, Off = 0 }),
            },
        },
        {
            { Display = true, Field = "label_Protocol", DrawAction = label("  Protocol") },
            { Display = true, Field = "label_Easy_Priority", DrawAction = label("  Easy Priority") },
            { Display = true, Field = "label_Network_Mask", DrawAction = label("  Artnet Idle Resend") },
            { Display = true, Field = "label_Network_Mask", DrawAction = label("  Source Loss Action") },
            { Display = true, Field = "label_Network_Mask", DrawAction = label("  DMX Refresh Rate", false) },
        },
        {
            {
                Display = true, Field = "DMX_Source", Type = "combo:ArtNet,sACN",
                DrawAction = ProfileCode.protocolDraw(false),
                EditExec = comboEdit("DMX_Source", { ArtNet = 0, sACN = 1 }),
            },
            {
                Display = true, Field = "Easy_Priority", Type = "combo:On,Off",
                DrawAction = [[args.cell:setText(args.device.prop.Easy_Priority == 1 and "On" or "Off")]],
                EditExec = comboEdit("Easy_Priority", { On = 1, Off = 0 }),
            },
            {
                -- Stored in tenths of a second.
                Display = true, Field = "ArtNet_Resend_Time", Type = "combo:0.5s,1s,2s,4s",
                DrawAction = [[
local v = math.tointeger(args.device.prop.ArtNet_Resend_Time) or 0
if v >= 10 and v % 10 == 0 then
    args.cell:setText(string.format("%ds", v // 10))
else
    args.cell:setText(string.format("%.1fs", v / 10))
end
]],
                EditExec = comboEdit("ArtNet_Resend_Time", { ["0.5s"] = 5, ["1s"] = 10, ["2s"] = 20, ["4s"] = 40 }),
            },
            {
                Display = true, Field = "Action_On_Source_Loss",
                Type = "combo:Hold Values,Blackout After:,Output Off After:",
                DrawAction = comboDraw("Action_On_Source_Loss", { [0] = "Hold Values", [1] = "Blackout After:", [2] = "Output Off After:" }),
                EditExec = comboEdit("Action_On_Source_Loss", { ["Hold Values"] = 0, ["Blackout After:"] = 1, ["Output Off After:"] = 2 }),
            },
            {
                Display = true, Field = "DMX_Rate", Type = "combo:Adaptive,20 FPS,30 FPS,40 FPS",
                DrawAction = comboDraw("DMX_Rate", { [0] = "Adaptive", [1] = "20 FPS", [2] = "30 FPS", [3] = "40 FPS" }),
                EditExec = comboEdit("DMX_Rate", { Adaptive = 0, ["20 FPS"] = 1, ["30 FPS"] = 2, ["40 FPS"] = 3 }),
            },
        },
        {
            {},
            {},
            {},
            {
                Display = true, Field = "Source_Loss_Drop_Time", Type = "string:int_spin",
                DrawAction = [[
local p = args.device.prop
local action = p.Action_On_Source_Loss
if action == 1 or action == 2 then
    args.cell:setData("btn_state", "enabled")
    args.cell:setText(string.format("%d", math.tointeger(p.Source_Loss_Drop_Time) or 0))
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

return profile
