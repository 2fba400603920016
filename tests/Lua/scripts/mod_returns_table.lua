returnsTableRan = true
return { value = 1 }
