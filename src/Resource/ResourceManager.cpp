/*
 * Reads text and lists folders through Qt's file classes, so ":/" paths and ordinary ones take the
 * same route. The two loadString overloads give different text for the same file: the one
 * returning a string drops carriage returns and keeps compiled-in texts in a locked table, while
 * the one filling `out` turns them into line feeds and reads anew each time. Only the latter tells
 * a failed read from an empty file by its result.
 */
#include "Resource/ResourceManager.h"

#include "Log/Log.h"
#include "Resource/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

namespace Ostrel::Resource {

namespace {

// Resource texts end at the first NUL byte.
QString decodeUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul < 0 ? bytes.size() : nul);
}

// A missing folder gives an empty list, so folderIsEmpty() answers true for it as well. Names are
// sorted ignoring case, which also fixes the order in which loadStrings() joins files.
QStringList filesIn(const QString& path, const QStringList& filters = {})
{
    QDir dir(path);
    if (!dir.exists())
        return {};
    return dir.entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

ResourceManager* ResourceManager::getInstance()
{
    static ResourceManager instance;
    return &instance;
}

ResourceManager::ResourceManager()
{
    CORE_LOG_INFO("Initializing ResourceManager!");
    LOG_TRACE("RESOURCE", "Resource_PATH: qrc");
}

bool ResourceManager::fileExists(const QString& path)
{
    return QFile::exists(path);
}

bool ResourceManager::folderExists(const QString& path)
{
    return QDir(path).exists();
}

bool ResourceManager::folderIsEmpty(const QString& path)
{
    return filesIn(path).isEmpty();
}

QStringList ResourceManager::getFileNamesInFolder(const QString& path)
{
    return filesIn(path);
}

QString ResourceManager::loadString(const QString& path)
{
    // The compiled-in files never change while the program runs, and every
    // script's state reads the same modules and device profiles: each is
    // unpacked and decoded once. Files outside the resources are read anew.
    const bool compiledIn = path.startsWith(QLatin1String(":/"));
    if (compiledIn) {
        // Held only for the lookup, not while the file is read: two threads missing the same path
        // may both read it, and the second insert then stores the same text again.
        QMutexLocker lock(&m_textsLock);
        const auto known = m_compiledInTexts.constFind(path);
        if (known != m_compiledInTexts.constEnd())
            return known.value();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_CRITICAL("RESOURCE", "Failed to load file: {0} - {1}", path, file.errorString());
        // Nothing is stored on failure, so the next call tries the file again.
        return QString();
    }
    const QString text = scriptText(file.readAll());
    if (compiledIn) {
        QMutexLocker lock(&m_textsLock);
        m_compiledInTexts.insert(path, text);
    }
    return text;
}

bool ResourceManager::loadString(const QString& path, QString& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_CRITICAL("RESOURCE", "Failed to load file: {0} - {1}", path, file.errorString());
        return false;
    }
    QString text = decodeUpToNul(file.readAll());
    // The pairs must go first: replacing single carriage returns before them would turn "a\r\nb"
    // into "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out = text;
    return true;
}

bool ResourceManager::loadStrings(const QString& folder, const QString& filter, QString& out)
{
    QDir dir(folder);
    if (!dir.exists()) {
        LOG_CRITICAL("RESOURCE", "Directory does not exist: {0}", folder);
        return false;
    }
    const QStringList names = filesIn(folder, { filter });
    for (const QString& name : names) {
        QFile file(dir.absoluteFilePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            LOG_CRITICAL("RESOURCE", "Failed to load file: {0} - {1}", dir.absoluteFilePath(name), file.errorString());
            // An unreadable file is logged and left out; the result is still true, since false
            // means only that the folder is missing.
            continue;
        }
        // Added after whatever `out` already holds, with line ends kept as they are in the file.
        out.append(decodeUpToNul(file.readAll()));
    }
    return true;
}

QString ResourceManager::fullPath(const QString& path)
{
    return path;
}

} // namespace Ostrel::Resource
