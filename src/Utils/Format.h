#pragma once
// Text forms of protocol values shown to the user.

#include <QByteArray>
#include <QString>

namespace Ostrel::Utils::Format {

// An RDM UID (6 bytes, the 16-bit manufacturer ID first) as
// "12:AB:00:00:0F:01": each byte as two upper-case hex digits. A shorter
// array shows the bytes it has; bytes past the sixth are not shown.
QString UIDToString(const QByteArray& uid);

} // namespace Ostrel::Utils::Format
