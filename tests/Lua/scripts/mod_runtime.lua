beforeFailure = true
assert(false, "module failed on purpose")
