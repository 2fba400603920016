#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>

namespace Ostrel::Resource {

// How many bytes come before the first NUL (all of them when there is
// none). The script host cuts every module text there on every include, so
// this scans with memchr rather than byte by byte.
inline int lengthUpToNul(const QByteArray& bytes)
{
    const void* nul = std::memchr(bytes.constData(), '\0', static_cast<size_t>(bytes.size()));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - bytes.constData()) : bytes.size();
}

// A script file's text as ResourceManager::loadString(path) hands it out:
// UTF-8 up to the first NUL byte, carriage returns removed (files saved with
// Windows line ends read the same). The build's compiler of the compiled-in
// scripts (src/Lua/Prebuilt) cleans the files the same way, so its chunks are
// filed under exactly the text a script state later compiles.
inline QString scriptText(const QByteArray& fileBytes)
{
    QString text = QString::fromUtf8(fileBytes.constData(), lengthUpToNul(fileBytes));
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace Ostrel::Resource
