/*
 * Routes the log's notices to the UI's notice box function.
 */
#include "NoticeBoxes.h"

#include "UI/NoticeBox/NoticeBox.h"

namespace Ostrel::Test {

void showNoticesAsBoxes()
{
    Log::setNoticeReporter(&UI::showNoticeBox);
}

} // namespace Ostrel::Test
