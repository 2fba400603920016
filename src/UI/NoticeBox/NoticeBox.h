#pragma once

#include "Log/Notice.h"

namespace Ostrel::UI {

// The application's notice reporter: a modal message box without parent,
// with one OK button, a critical or an information icon. Returns when the
// user closes it. Shows nothing outside a widget application.
void showNoticeBox(Log::NoticeKind kind, const QString& title, const QString& text);

} // namespace Ostrel::UI
