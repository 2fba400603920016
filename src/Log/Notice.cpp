#include "Log/Notice.h"

namespace Ostrel::Log {

namespace {
    NoticeReporter& installedReporter()
    {
        static NoticeReporter reporter;
        return reporter;
    }
} // namespace

void setNoticeReporter(NoticeReporter reporter)
{
    installedReporter() = std::move(reporter);
}

bool reportNotice(NoticeKind kind, const QString& title, const QString& text)
{
    // A copy: the box runs an event loop, during which the reporter may be
    // replaced.
    const NoticeReporter reporter = installedReporter();
    if (!reporter)
        return false;
    reporter(kind, title, text);
    return true;
}

} // namespace Ostrel::Log
