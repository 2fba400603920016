#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace Ostrel::Test {

// A temporary folder removed with the fixture, with helpers to lay files out
// in it (parents are created as needed).
class TempFolder {
public:
    TempFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

    // Writes bytes to a file below the folder and returns its full path.
    QString write(const QString& relative, const QByteArray& content) const;
    bool makeFolder(const QString& relative) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// The source tree, for tests that read files shipped beside them.
QString sourceDir();

} // namespace Ostrel::Test
