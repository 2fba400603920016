definedBeforeError = true
function broken(
