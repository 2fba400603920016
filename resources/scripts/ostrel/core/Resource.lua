-- Read access to the script folder of the compiled-in resources; paths are
-- relative to that folder.
Resource = {
    readString = function(path) return _readString(path) end,
    loadString = function(path, env) return _loadString(path, env) end,
    getFilesInFolder = function(path) return _getFiles(path) end,
    fileExists = function(path) return _fileExists(path) end,
    folderExists = function(path) return _folderExists(path) end,
}
