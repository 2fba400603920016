#include "Lua/ErrorBox.h"

#include <QMessageBox>

namespace Ostrel::Lua {

void showErrorBox(const QString& text)
{
    QMessageBox::critical(nullptr, QString::fromLatin1(kErrorBoxTitle), text, QMessageBox::Ok);
}

bool showErrorBoxOnce(const QString& text, bool& open)
{
    if (open)
        return false;
    open = true;
    showErrorBox(text);
    open = false;
    return true;
}

} // namespace Ostrel::Lua
