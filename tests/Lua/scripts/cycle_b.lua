cycleB = (cycleB or 0) + 1
include("__test__/cycle_a")
