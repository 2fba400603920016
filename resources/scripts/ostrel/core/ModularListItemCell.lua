-- One cell of a list row: 0-based tree column of the row's host row.
ModularListItemCell = {}
ModularListItemCell.__index = ModularListItemCell
setmetatable(ModularListItemCell, {
    __call = function(cls, ...) return cls.new(...) end,
})

function ModularListItemCell.new(list, rowObject, col)
    return setmetatable({ list = list, parent = rowObject, column = col, data = {} }, ModularListItemCell)
end

local function rgbOf(rgb)
    rgb = rgb or {}
    return rgb[1] or 0, rgb[2] or 0, rgb[3] or 0
end

function ModularListItemCell:setText(text)
    _ml_setItemColumnText(self.list.name, self.parent.ptr, self.column, text)
    return self
end

function ModularListItemCell:getText()
    return _ml_getItemColumnText(self.list.name, self.parent.ptr, self.column)
end

function ModularListItemCell:setTextColor(rgb)
    local r, g, b = rgbOf(rgb)
    _ml_setItemColumnTextColor(self.list.name, self.parent.ptr, self.column, r, g, b)
    return self
end

function ModularListItemCell:setBackgroundColor(rgb)
    local r, g, b = rgbOf(rgb)
    _ml_setItemColumnTextBackgroundColor(self.list.name, self.parent.ptr, self.column, r, g, b)
    return self
end

-- style: bold, italic and pt (point size; 0 or absent keeps the size).
function ModularListItemCell:setTextStyle(style)
    style = style or {}
    local v = 0
    if style.bold then
        v = v + 1
    end
    if style.italic then
        v = v + 2
    end
    v = v + ((math.tointeger(style.pt or 0) or 0) << 8)
    _ml_setItemColumnTextStyle(self.list.name, self.parent.ptr, self.column, v)
    return self
end

function ModularListItemCell:setIcon(name)
    _ml_setItemIcon(self.list.name, self.parent.ptr, self.column, name)
    return self
end

function ModularListItemCell:setIconSize(w, h)
    _ml_setItemIconSize(self.list.name, self.parent.ptr, self.column, w, h)
    return self
end

-- Sends only what would change the cell: a value already cached for the key
-- is not sent again. A false value is never taken as cached.
function ModularListItemCell:setData(key, value)
    local cached = self.data[key]
    if not cached or cached ~= value then
        _ml_setItemData(self.list.name, self.parent.ptr, self.column, key, value)
        self.data[key] = value
    end
    return self
end

function ModularListItemCell:getData(key)
    return self.data[key]
end

function ModularListItemCell:setTextAlignment(flags)
    _ml_setItemTextAlignment(self.list.name, self.parent.ptr, self.column, flags)
    return self
end
