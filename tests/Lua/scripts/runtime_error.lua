definedBeforeError = true
assert(false, "stopped while loading")
definedAfterError = true
