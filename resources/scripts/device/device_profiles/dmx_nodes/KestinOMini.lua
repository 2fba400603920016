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
                DrawAction = ProfileCode.protocolDraw(true),
                EditExec = ProfileCode.comboEdit("DMX_Source", { ArtNet = 0, sACN = 1, ["ArtNet and sACN"] = 2 }),
            },
        },
    },
}
