-- A list widget the host knows by name.
ModularList = {}
ModularList.__index = ModularList
setmetatable(ModularList, {
    __call = function(cls, ...) return cls.new(...) end,
})

TextAlignment = {
    AlignLeft = 0x0001,
    AlignRight = 0x0002,
    AlignHCenter = 0x0004,
    AlignJustify = 0x0008,
    AlignAbsolute = 0x0010,
    AlignTop = 0x0020,
    AlignBottom = 0x0040,
    AlignVCenter = 0x0080,
    AlignBaseline = 0x0100,
}
TextAlignment.AlignLeading = TextAlignment.AlignLeft
TextAlignment.AlignTrailing = TextAlignment.AlignRight
TextAlignment.AlignCenter = TextAlignment.AlignVCenter | TextAlignment.AlignHCenter
TextAlignment.AlignCenterRight = TextAlignment.AlignVCenter | TextAlignment.AlignRight
TextAlignment.AlignCenterLeft = TextAlignment.AlignVCenter | TextAlignment.AlignLeft

function ModularList.new(name)
    return setmetatable({ name = name, items = {}, columnSizes = {}, defaultHeight = 24 }, ModularList)
end

function ModularList:setColumnCount(n)
    _ml_setColumnCount(self.name, n)
end

function ModularList:setColumnSize(n, width)
    self.columnSizes[n] = width
    _ml_setColumnSize(self.name, n - 1, width)
end

local function handleOf(row)
    if type(row) == "table" then
        return row.ptr
    end
    return row
end

-- col is the 0-based tree column here, unlike getCell.
function ModularList:setItemImage(row, col, image)
    return _ml_setColumnImage(self.name, handleOf(row), col, image)
end

function ModularList:setItemImageColor(row, col, image, r, g, b)
    return _ml_setColumnImageColor(self.name, handleOf(row), col, image, r, g, b)
end

local function reapplyColumnSizes(list)
    local n = 1
    while list.columnSizes[n] ~= nil do
        _ml_setColumnSize(list.name, n - 1, list.columnSizes[n])
        n = n + 1
    end
end

function ModularList:AddItem()
    reapplyColumnSizes(self)
    local item = ModularListItem.new(self, nil)
    self.items[#self.items + 1] = item
    return item
end

function ModularList:AddItem_cv(node)
    reapplyColumnSizes(self)
    local item = ModularListItem.new_cv(self, nil, node)
    self.items[#self.items + 1] = item
    return item
end

function ModularList:setDefaultHeight(h)
    self.defaultHeight = h
end

-- Forgets a top-level row object after its host row was deleted.
function ModularList:forgetItem(item)
    for i, x in ipairs(self.items) do
        if x == item then
            table.remove(self.items, i)
            return
        end
    end
end
