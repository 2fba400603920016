#pragma once

#include <QByteArray>
#include <QString>

namespace Ostrel::Resource {

// A script file's text as ResourceManager::loadString(path) hands it out:
// UTF-8 up to the first NUL byte, carriage returns removed (files saved with
// Windows line ends read the same). The build's compiler of the compiled-in
// scripts (src/Lua/Prebuilt) cleans the files the same way, so its chunks are
// filed under exactly the text a script state later compiles.
inline QString scriptText(const QByteArray& fileBytes)
{
    const int nul = fileBytes.indexOf('\0');
    QString text = QString::fromUtf8(fileBytes.constData(), nul < 0 ? fileBytes.size() : nul);
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace Ostrel::Resource
