cycleA = (cycleA or 0) + 1
include("__test__/cycle_b")
