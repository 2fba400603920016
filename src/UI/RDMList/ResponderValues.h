#pragma once
// Reading a responder's decoded RDM values for display. The records are
// shared with the USB worker threads, so every read takes the responder lock
// and hands back a copy.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Ostrel::ArtNet {
class ArtRdmDevice;
}

namespace Ostrel::UI::ResponderValues {

// The bytes stored under `name` in the responder's configuration record
// (created empty when absent); empty for a responder without a record.
QByteArray field(ArtNet::ArtRdmDevice* device, const QString& name);
// A stored number: its bytes least significant first, at most `width` of
// them; bytes the field lacks count as zero.
quint32 number(const QByteArray& stored, int width);
// A stored text: its bytes up to the first zero byte, as UTF-8.
QString text(const QByteArray& stored);
// The responder's online flag.
bool isOnline(ArtNet::ArtRdmDevice* device);
// The responder's device label ("Device Label" as text).
QString deviceLabel(ArtNet::ArtRdmDevice* device);

} // namespace Ostrel::UI::ResponderValues
