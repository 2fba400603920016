#pragma once

#include <QDialog>

class QTextEdit;

namespace Ostrel::UI {

// The release notes of every version, oldest first, in one read-only view
// that opens scrolled to the newest release.
class ChangeLogWindow : public QDialog {
    Q_OBJECT
public:
    explicit ChangeLogWindow(QWidget* parent = nullptr);
    ~ChangeLogWindow() override;

    QTextEdit* textEdit() const { return m_textEdit; }

    // The notes as shown: every document under ":/changelog/" by its number,
    // joined by rules, with the product tokens filled in.
    static QString releaseNotes();

private:
    void scrollToNewest();

    QTextEdit* m_textEdit = nullptr;
};

} // namespace Ostrel::UI
