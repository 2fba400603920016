#pragma once

#include <QString>
#include <QStringList>

namespace Ostrel::Resource {

// Reads the compiled-in resources (paths beginning ":/"); ordinary file-system
// paths work the same way.
class I_ResourceManager {
public:
    virtual bool fileExists(const QString& path) = 0;
    virtual bool folderExists(const QString& path) = 0;
    virtual bool folderIsEmpty(const QString& path) = 0;
    virtual QStringList getFileNamesInFolder(const QString& path) = 0;
    virtual QString loadString(const QString& path) = 0;
    virtual bool loadString(const QString& path, QString& out) = 0;
    virtual bool loadStrings(const QString& folder, const QString& filter, QString& out) = 0;
    virtual QString fullPath(const QString& path) = 0;
    virtual ~I_ResourceManager() = default;
};

} // namespace Ostrel::Resource
