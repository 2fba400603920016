/*
 * Lays out and reads back files below a self-removing temporary folder, resolving each relative
 * path against it, and locates the source tree.
 */
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Ostrel::Test {

TempFolder::TempFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/ostrel-test-XXXXXX"))
{
}

QString TempFolder::write(const QString& relative, const QByteArray& content) const
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // An existing file is emptied first; an empty return means the open failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return full;
}

bool TempFolder::makeFolder(const QString& relative) const
{
    return QDir().mkpath(filePath(relative));
}

QByteArray TempFolder::read(const QString& relative) const
{
    QFile file(filePath(relative));
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString sourceDir()
{
    // The environment variable, when set, wins over the path compiled in.
    return qEnvironmentVariable("OSTREL_SOURCE_DIR", QStringLiteral(OSTREL_SOURCE_DIR_DEFAULT));
}

} // namespace Ostrel::Test
