/*
 * Declares the file-backed resource reader and the table of texts it shares between calls. The
 * table belongs to one instance, so callers going through getInstance() share what has been read.
 */
#pragma once

#include "Resource/I_ResourceManager.h"

#include <QHash>
#include <QMutex>

namespace Ostrel::Resource {

class ResourceManager : public I_ResourceManager {
public:
    static ResourceManager* getInstance();

    bool fileExists(const QString& path) override;
    bool folderExists(const QString& path) override;
    bool folderIsEmpty(const QString& path) override;
    QStringList getFileNamesInFolder(const QString& path) override;
    QString loadString(const QString& path) override;
    bool loadString(const QString& path, QString& out) override;
    bool loadStrings(const QString& folder, const QString& filter, QString& out) override;
    QString fullPath(const QString& path) override;

    ResourceManager();
    ~ResourceManager() override = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

private:
    // Texts of compiled-in files already read, by path.
    QMutex m_textsLock;
    // Touched only under m_textsLock. Entries are never removed, so it grows by one for each
    // distinct ":/" path read successfully.
    QHash<QString, QString> m_compiledInTexts;
};

} // namespace Ostrel::Resource
