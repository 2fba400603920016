-- The protocol choice adds Art-Net and sACN together.
return {
    base = "corvane",
    SplitPortLayout = false,
    dynamic_fields = {
        {},
        {},
        {},
        {},
        {
            {
                Field = "DMX_Source",
                Type = "combo:ArtNet,sACN,ArtNet and sACN",
                DrawAction = [[
local d = args.device
local source = d.prop.DMX_Source
if source == 0 then
    args.cell:setText("ArtNet"):setTextColor(Colors.ArtNet)
    d.headerItem:getCell(4):setIcon("IND_PURPLE_RIGHT")
elseif source == 1 then
    args.cell:setText("sACN"):setTextColor(Colors.sACN)
    d.headerItem:getCell(4):setIcon("IND_GOLD_RIGHT")
elseif source == 2 then
    args.cell:setText("ArtNet and sACN"):setTextColor(Colors.ArtNetsACN)
    d.headerItem:getCell(4):setIcon("IND_GREEN_RIGHT")
end
]],
                EditExec = ProfileCode.comboEdit("DMX_Source", { ArtNet = 0, sACN = 1, ["ArtNet and sACN"] = 2 }),
            },
        },
    },
}
