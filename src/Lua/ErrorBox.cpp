#include "Lua/ErrorBox.h"

#include <QMessageBox>

namespace Ostrel::Lua {

void showErrorBox(const QString& text)
{
    QMessageBox::critical(nullptr, QString::fromLatin1(kErrorBoxTitle), text, QMessageBox::Ok);
}

} // namespace Ostrel::Lua
