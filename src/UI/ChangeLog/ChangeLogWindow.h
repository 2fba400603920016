#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QTextEdit;

namespace Ostrel::Resource {
class I_ResourceManager;
}

namespace Ostrel::UI {

// The release notes of every version, oldest first, in one read-only view
// that opens scrolled to the newest release.
class ChangeLogWindow : public QDialog {
    Q_OBJECT
public:
    // The notes read through `resources`, which whoever opens the window
    // hands down (the start-up code, the main window's menu).
    ChangeLogWindow(Resource::I_ResourceManager& resources, QWidget* parent);
    // The same through the process's resource manager (what the program's
    // start-up wires); the program itself uses the form above.
    explicit ChangeLogWindow(QWidget* parent = nullptr);
    ~ChangeLogWindow() override;

    QTextEdit* textEdit() const { return m_textEdit; }

    // The notes as shown: every document under ":/changelog/" by its number,
    // joined by rules, with the product tokens filled in.
    static QString releaseNotes(Resource::I_ResourceManager& resources);
    // The same through the process's resource manager.
    static QString releaseNotes();
    // The same from any list of document names and a reader of one document
    // by name (the resource folder's in the program).
    static QString joinReleaseNotes(QStringList names, const std::function<QString(const QString&)>& load);

private:
    void scrollToNewest();

    QTextEdit* m_textEdit = nullptr;
};

} // namespace Ostrel::UI
