return "a module returning text"
