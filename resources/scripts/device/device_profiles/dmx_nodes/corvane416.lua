-- Everything as the base profile.
return {
    base = "corvane",
    SplitPortLayout = false,
}
