#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

namespace Ostrel::Test {

// Closes every modal message box or dialog that appears while it lives and
// records what it said, so no test can hang on a dialog under the
// offscreen platform. Create one before the code that may show a box.
class MessageBoxCloser : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
        int icon = 0; // QMessageBox::Icon, 0 for a dialog that is not a message box
    };

    explicit MessageBoxCloser(int pollMs = 10, QObject* parent = nullptr);
    ~MessageBoxCloser() override;

    const QVector<Box>& boxes() const { return m_boxes; }
    int count() const { return m_boxes.size(); }
    void clear() { m_boxes.clear(); }

private:
    void closeOpenBoxes();

    QTimer m_timer;
    QVector<Box> m_boxes;
};

} // namespace Ostrel::Test
