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
    quint16 pendingPID = 0;         // shared: PID of the last request, host order
    quint16 portAddress = 0;        // shared: the node port it was found on
    quint8 transactionNumber = 0;   // shared: that of the last request
    bool online = true;             // shared
    quint8 timeToLive = kTimeToLive; // shared
    QByteArray replyBuffer;         // shared: written by the USB worker
    // ACK_OVERFLOW parts are gathered per request by the reply assembler
    // (RDM/Core/ReplyAssembler.h), which repeats the request's own data;
    // these two stay empty on the Art-Net road except that a GET stores its
    // data in lastRequestData until the next answer.
    QByteArray overflowData;        // shared
    QByteArray lastRequestData;     // shared
    I_ArtNetDevice* owner = nullptr; // shared: the node it was last found behind
    Config::DynamicConfig* properties = nullptr; // shared; owned; holds "UID"

    // Not used by the Art-Net road (see overflowData); kept for readers of
    // the record.
    quint16 overflowPID = 0;        // shared
    int overflowRounds = 0;         // shared
};

} // namespace Ostrel::ArtNet

Q_DECLARE_METATYPE(Ostrel::ArtNet::ArtRdmDevice*)
