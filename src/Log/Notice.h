#pragma once
// Notices: what the user must be shown beyond the log, such as a port that
// cannot be bound or a script that failed. The libraries below the widgets
// only report them; the application installs the reporter that shows them
// (a modal message box), so no engine or script code links a widget.

#include <QString>

#include <functional>

namespace Ostrel::Log {

enum class NoticeKind {
    Information,
    Critical,
};

// Shows one notice and returns once the user has dismissed it.
using NoticeReporter = std::function<void(NoticeKind kind, const QString& title, const QString& text)>;

// Installed once at start-up, on the GUI thread; an empty reporter removes it.
void setNoticeReporter(NoticeReporter reporter);

// Hands the notice to the installed reporter. False when there is none
// (a headless process): the caller's log line is then all there is.
bool reportNotice(NoticeKind kind, const QString& title, const QString& text);

} // namespace Ostrel::Log
