/*
 * Shows failures as critical notices; the caller's flag stays raised across the blocking call, so
 * a nested attempt returns false.
 */
#include "Lua/ErrorBox.h"

#include "Log/Notice.h"

namespace Ostrel::Lua {

bool showErrorBox(const QString& text)
{
    return Log::reportNotice(Log::NoticeKind::Critical, QString::fromLatin1(kErrorBoxTitle), text);
}

bool showErrorBoxOnce(const QString& text, bool& open)
{
    if (open)
        return false;
    open = true;
    const bool shown = showErrorBox(text);
    open = false;
    return shown;
}

} // namespace Ostrel::Lua
