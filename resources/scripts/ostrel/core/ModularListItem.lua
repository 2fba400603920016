-- One row of a list, top-level or a child of another row.
ModularListItem = {}
ModularListItem.__index = ModularListItem
setmetatable(ModularListItem, {
    __call = function(cls, ...) return cls.new_cv(...) end,
})

local function attach(list, parent, ptr)
    local o = setmetatable({
        list = list,
        parent = parent,
        ptr = ptr,
        subItems = {},
        cells = {},
    }, ModularListItem)
    if parent then
        parent.subItems[#parent.subItems + 1] = o
    end
    o:setHeight(list.defaultHeight)
    return o
end

function ModularListItem.new(list, parent)
    return attach(list, parent, _ml_createItem(list.name, parent and parent.ptr or nil))
end

-- A row tied to a node handle; the list's context menu finds the node by it.
function ModularListItem.new_cv(list, parent, node)
    if node == nil then
        return ModularListItem.new(list, parent)
    end
    return attach(list, parent, _ml_createItem_cv(list.name, parent and parent.ptr or nil, node))
end

function ModularListItem:delete()
    return _ml_deleteItem(self.list.name, self.ptr)
end

-- The cell of 1-based column n (tree column n - 1).
function ModularListItem:getCell(n)
    local cell = self.cells[n - 1]
    if cell then
        return cell
    end
    local count = _ml_getColumnCount(self.list.name)
    if type(count) == "number" and n - 1 >= count then
        _ml_setColumnCount(self.list.name, n)
    end
    cell = ModularListItemCell.new(self.list, self, n - 1)
    self.cells[n - 1] = cell
    return cell
end

function ModularListItem:setHeight(h)
    _ml_setItemHeight(self.list.name, self.ptr, h)
end

function ModularListItem:AddItem()
    return ModularListItem.new(self.list, self)
end
