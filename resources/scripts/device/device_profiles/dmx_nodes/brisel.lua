-- The four-output LED node with output modes and test modes: everything
-- of the six-output LED node, plus its supply voltage.
local comboEdit = ProfileCode.comboEdit
local comboDraw = ProfileCode.comboDraw

local function portEntry(values, port)
    return type(values) == "table" and (math.tointeger(values[port]) or 0) or 0
end

local ModeNames = {
    [0] = "RGB 1pix", "RGB 4pix", "RGB 16pix", "RGBW 1pix", "RGBW 4pix", "RGBW 16pix",
    "White 1pix", "White 4pix", "White 16pix", "RGB HiPow 1pix", "RGBW HiPow 1pix", "White HiPow 1pix",
}
local TestModeNames = {
    [0] = "Off", "Blue", "Green", "Cyan", "Red", "Magenta", "Yellow", "White", "Rainbow Strip",
    "Parallel Rainbow", "RGB Chaser", "RGB Random Fade", "B&W Chaser", "White Wave", "B&W Random Fade",
    "Black", "Show ID",
}

local function indexOf(names, text)
    for index, name in pairs(names) do
        if name == text then
            return index
        end
    end
    return nil
end

return {
    base = "corvane",
    SplitPortLayout = false,
    PostExec = "",

    -- The port's DMX start address stands where other nodes have a priority.
    GetPortPriority = function(node, port)
        return Utils.access_short(node.prop.Port_Address, port)
    end,

    fields = {
        {},
        {},
        -- Header fields are drawn whatever Display says: an LED node's
        -- model text is its default name.
        { Display = false },
    },

    dynamic_fields = {
        {},
        {},
        {},
        {
            {},
            {},
            {
                -- The idle resend row does not apply: the label hides it.
                DrawAction = "_ml_setHidden(args.cell.parent.ptr, true)",
            },
            {},
            { Display = true, Field = "label_PSU_Volts", DrawAction = ProfileCode.label("  PSU Voltage") },
        },
        {
            {},
            {
                Field = "ArtNet_Use_Priority", Type = "combo:On,Off",
                DrawAction = [[args.cell:setText(args.device.prop.ArtNet_Use_Priority == 1 and "On" or "Off")]],
                EditExec = comboEdit("ArtNet_Use_Priority", { On = 1, Off = 0 }),
            },
            { Display = false },
            {
                Field = "Action_On_Source_Loss", Type = "combo:Hold Output,Blackout",
                DrawAction = comboDraw("Action_On_Source_Loss", { [0] = "Hold Output", [1] = "Blackout" }),
                EditExec = comboEdit("Action_On_Source_Loss", { ["Hold Output"] = 0, Blackout = 1 }),
            },
            {
                -- Hundredths of a volt; shown, not edited.
                Display = true, Field = "PSU_Volts", Type = "text",
                DrawAction = [[
local v = math.tointeger(args.device.prop.PSU_Volts) or 0
args.cell:setText(string.format("%.1fV", v / 100))
]],
            },
        },
        {
            {},
            {},
            {},
            { Display = false },
            {},
        },
    },

    ModeNames = ModeNames,
    TestModeNames = TestModeNames,
    GetMode = function(node, port)
        return portEntry(node.prop.Control_Mode, port)
    end,
    GetTestMode = function(node, port)
        return portEntry(node.prop.Test_Mode, port)
    end,
    GetModeIndex = function(text)
        return indexOf(ModeNames, text)
    end,
    GetTestModeIndex = function(text)
        return indexOf(TestModeNames, text)
    end,
}
