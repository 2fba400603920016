#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

namespace Ostrel::Config {
class DynamicConfig;
}

namespace Ostrel::ArtNet {

class I_ArtNetDevice;

// One RDM responder seen behind a node port or a USB interface. A plain
// record: once the engine lists it, it lives until the process ends.
//
// The fields marked "shared" are read and written by USB worker threads as
// well as the GUI thread: touch them only while holding the responder lock
// (ArtNet/ResponderLock.h).
class ArtRdmDevice {
public:
    // Time-to-live of a responder just heard from, in 100 ms ticks.
    static constexpr quint8 kTimeToLive = 40;

    explicit ArtRdmDevice(const QByteArray& uid);
    ~ArtRdmDevice();
    ArtRdmDevice(const ArtRdmDevice&) = delete;
    ArtRdmDevice& operator=(const ArtRdmDevice&) = delete;

    QByteArray UID;                 // 6 bytes, manufacturer ID first; never changes
    quint16 pendingPID = 0;         // not written: the reply decision keeps what was asked
    quint16 portAddress = 0;        // shared: the node port it was found on
    quint8 transactionNumber = 0;   // shared: that of the last request
    bool online = true;             // shared
    quint8 timeToLive = kTimeToLive; // shared
    // Not written either: every answer reaches the request queue by signal,
    // and the ACK_OVERFLOW parts of an answer are gathered by the reply
    // decision (RDMCore/ReplyAssembler.h), which repeats each request
    // itself. Kept as the record's layout has them.
    QByteArray replyBuffer;
    QByteArray overflowData;
    QByteArray lastRequestData;
    I_ArtNetDevice* owner = nullptr; // shared: the node it was last found behind
    Config::DynamicConfig* properties = nullptr; // shared; owned; holds "UID"
};

} // namespace Ostrel::ArtNet

Q_DECLARE_METATYPE(Ostrel::ArtNet::ArtRdmDevice*)
