-- A module with a syntax error on its third line.
local fine = 1
local broken = = 2
