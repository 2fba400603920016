-- The six-output LED node: DMX start addresses per port, Art-Net priority,
-- a two-way source-loss action, no idle resend.
local comboEdit = ProfileCode.comboEdit
local comboDraw = ProfileCode.comboDraw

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
            { Display = false },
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
            { Display = false },
        },
        {
            {},
            {},
            {},
            { Display = false },
            {},
        },
    },
}
