#include "UI/NoticeBox/NoticeBox.h"

#include <QApplication>
#include <QMessageBox>

namespace Ostrel::UI {

void showNoticeBox(Log::NoticeKind kind, const QString& title, const QString& text)
{
    // A core application (a headless tool) has no widgets to show a box with.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QMessageBox::Icon icon = kind == Log::NoticeKind::Critical ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.exec();
}

} // namespace Ostrel::UI
