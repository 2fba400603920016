/*
 * A repeating timer scans the application's top-level widgets, records each visible modal dialog
 * and rejects it, so that the code waiting in the dialog's event loop can go on.
 */
#include "MessageBoxCloser.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace Ostrel::Test {

MessageBoxCloser::MessageBoxCloser(int pollMs, QObject* parent)
    : QObject(parent)
{
    // A modal box runs its own event loop; timers keep firing inside it.
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCloser::closeOpenBoxes);
    m_timer.start(pollMs);
}

MessageBoxCloser::~MessageBoxCloser()
{
    // One last scan catches a dialog that appeared after the latest timer tick.
    closeOpenBoxes();
}

void MessageBoxCloser::closeOpenBoxes()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible() || !dialog->isModal())
            continue;
        Box box;
        box.title = dialog->windowTitle();
        if (auto* messageBox = qobject_cast<QMessageBox*>(dialog)) {
            box.text = messageBox->text();
            box.icon = messageBox->icon();
        }
        // Stored before reject(), which may run handlers that look at boxes().
        m_boxes.append(box);
        dialog->reject();
    }
}

} // namespace Ostrel::Test
