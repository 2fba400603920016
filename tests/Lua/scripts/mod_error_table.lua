-- Fails with an error value that is not text.
assert(false, { reason = "table" })
