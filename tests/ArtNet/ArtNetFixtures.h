#pragma once
// Hand-written Art-Net datagrams for the tests: one line per field, with the
// field's offset in the comment. Nothing here is produced by the code under
// test; RDM checksums were summed by hand (0xCC plus every frame byte).

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <initializer_list>

namespace Ostrel::Test::ArtNetFixture {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(static_cast<int>(values.size()));
    for (int v : values)
        out.append(static_cast<char>(v & 0xFF));
    return out;
}

// A text field of `width` bytes, zero-padded (not terminated when it fills
// the width).
inline QByteArray text(const char* value, int width)
{
    QByteArray out(value);
    out = out.left(width);
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

inline QByteArray zeros(int count) { return QByteArray(count, '\0'); }

inline const QByteArray kID = bytes({ 0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00 }); // "Art-Net\0"

// An ArtPollReply of 239 bytes (the size OLA sends) from 10.77.0.2.
inline QByteArray pollReply(const QByteArray& mac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 }),
    std::initializer_list<int> ip = { 10, 77, 0, 2 }, int style = 0x00)
{
    QByteArray p;
    p += kID;                                     // 0   ID
    p += bytes({ 0x00, 0x21 });                   // 8   OpCode 0x2100, little-endian
    p += bytes(ip);                               // 10  IP address
    p += bytes({ 0x36, 0x19 });                   // 14  Port 0x1936 (6454), little-endian
    p += bytes({ 0x01, 0x02 });                   // 16  VersInfoH, VersInfoL
    p += bytes({ 0x03 });                         // 18  NetSwitch
    p += bytes({ 0x04 });                         // 19  SubSwitch
    p += bytes({ 0x04, 0x31 });                   // 20  OemHi, Oem
    p += bytes({ 0x07 });                         // 22  UbeaVersion
    p += bytes({ 0xD2 });                         // 23  Status1
    p += bytes({ 0x41, 0x42 });                   // 24  EstaManLo, EstaManHi
    p += text("Stage Left", 18);                  // 26  ShortName
    p += text("Stage Left Rack 2", 64);           // 44  LongName
    p += text("#0001 [0042] OK", 64);             // 108 NodeReport
    p += bytes({ 0x00, 0x04 });                   // 172 NumPortsHi, NumPortsLo
    p += bytes({ 0xC0, 0x80, 0x80, 0x40 });       // 174 PortTypes
    p += bytes({ 0x80, 0x00, 0x00, 0x08 });       // 178 GoodInput
    p += bytes({ 0x82, 0x00, 0x00, 0x80 });       // 182 GoodOutput
    p += bytes({ 0x01, 0x02, 0x03, 0x04 });       // 186 SwIn
    p += bytes({ 0x05, 0x06, 0x07, 0x08 });       // 190 SwOut
    p += bytes({ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }); // 194 SwVideo .. Spare3 (not read)
    p += bytes({ style });                        // 200 Style
    p += mac;                                     // 201 MAC
    p += bytes({ 0xC0, 0xA8, 0x01, 0x0A });       // 207 BindIp
    p += bytes({ 0x01 });                         // 211 BindIndex
    p += bytes({ 0x0E });                         // 212 Status2
    p += zeros(26);                               // 213 filler (not read)
    return p;
}

// An ArtTodData for Port-Address `net`/`address` listing `uids`.
inline QByteArray todData(int port, int net, int address, const QList<QByteArray>& uids, int uidTotal = -1)
{
    const int total = uidTotal < 0 ? uids.size() : uidTotal;
    QByteArray p;
    p += kID;                                     // 0   ID
    p += bytes({ 0x00, 0x81 });                   // 8   OpCode 0x8100
    p += bytes({ 0x00, 0x0E });                   // 10  ProtVer 0, 14
    p += bytes({ 0x01 });                         // 12  RdmVer
    p += bytes({ port });                         // 13  Port
    p += zeros(6);                                // 14  Spare1..6
    p += bytes({ 0x00 });                         // 20  BindIndex
    p += bytes({ net });                          // 21  Net
    p += bytes({ 0x00 });                         // 22  CommandResponse (TodFull)
    p += bytes({ address });                      // 23  Address
    p += bytes({ total >> 8, total & 0xFF });     // 24  UidTotal, big-endian
    p += bytes({ 0x00 });                         // 26  BlockCount
    p += bytes({ static_cast<int>(uids.size()) }); // 27  UidCount
    for (const QByteArray& uid : uids)            // 28  ToD
        p += uid;
    return p;
}

// One full ArtDmx with sequence 0x2A for Net 1 / SubUni 0x23; levels 0..255, 0..255.
inline QByteArray artDmx(int net = 0x01, int subUni = 0x23, int sequence = 0x2A)
{
    QByteArray p;
    p += kID;                                     // 0   ID
    p += bytes({ 0x00, 0x50 });                   // 8   OpCode 0x5000
    p += bytes({ 0x00, 0x0E });                   // 10  ProtVer
    p += bytes({ sequence });                     // 12  Sequence
    p += bytes({ 0x00 });                         // 13  Physical
    p += bytes({ subUni });                       // 14  SubUni
    p += bytes({ net });                          // 15  Net
    p += bytes({ 0x02, 0x00 });                   // 16  Length 512, big-endian
    for (int i = 0; i < 512; ++i)                 // 18  Data
        p.append(static_cast<char>(i & 0xFF));
    return p;
}

inline const QByteArray kDummyUid0 = bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x00 });
inline const QByteArray kDummyUid1 = bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x01 });
inline const QByteArray kControllerUid = bytes({ 0x7F, 0xF0, 0x00, 0x00, 0x00, 0x01 });

// An ArtRdm header for Port-Address 0x0001, followed by `frame` (the RDM
// frame from its sub-start code through the checksum).
inline QByteArray artRdm(const QByteArray& frame, int net = 0x00, int address = 0x01)
{
    QByteArray p;
    p += kID;                                     // 0   ID
    p += bytes({ 0x00, 0x83 });                   // 8   OpCode 0x8300
    p += bytes({ 0x00, 0x0E });                   // 10  ProtVer
    p += bytes({ 0x01 });                         // 12  RdmVer
    p += zeros(8);                                // 13  Filler2, Spare1..7
    p += bytes({ net });                          // 21  Net
    p += bytes({ 0x00 });                         // 22  Command ArProcess
    p += bytes({ address });                      // 23  Address
    p += frame;                                   // 24  RDM frame
    return p;
}

// ACK to GET DEVICE_LABEL (0x0082) from 7A70:FFFFFF01, transaction 7, "Dimmr".
inline QByteArray rdmLabelAckFrame()
{
    QByteArray f;
    f += bytes({ 0x01 });                               // 24 sub-start code
    f += bytes({ 29 });                                 // 25 message length 24 + 5
    f += kControllerUid;                                // 26 destination UID
    f += kDummyUid1;                                    // 32 source UID
    f += bytes({ 0x07 });                               // 38 transaction number
    f += bytes({ 0x00 });                               // 39 response type ACK
    f += bytes({ 0x00 });                               // 40 message count
    f += bytes({ 0x00, 0x00 });                         // 41 sub-device
    f += bytes({ 0x21 });                               // 43 GET_COMMAND_RESPONSE
    f += bytes({ 0x00, 0x82 });                         // 44 PID DEVICE_LABEL
    f += bytes({ 0x05 });                               // 46 PDL
    f += QByteArray("Dimmr");                           // 47 parameter data
    f += bytes({ 0x08, 0xEA });                         // 52 checksum
    return f;
}

// A datagram as the notifier hands it on: from `sender` to port `port`.
inline QNetworkDatagram datagram(const QByteArray& data, const QHostAddress& sender = QHostAddress(QStringLiteral("10.77.0.2")),
    quint16 port = 6454)
{
    QNetworkDatagram d(data, QHostAddress(QStringLiteral("10.77.0.255")), port);
    d.setSender(sender, port);
    return d;
}

// The RDM checksum as E1.20 defines it: 0xCC (the start code, which ArtRdm
// leaves out) plus every frame byte, big-endian.
inline QByteArray rdmChecksum(const QByteArray& frame)
{
    int sum = 0xCC;
    for (char c : frame)
        sum += static_cast<quint8>(c);
    return bytes({ (sum >> 8) & 0xFF, sum & 0xFF });
}

// An RDM response frame (sub-start code through checksum) from `source` to
// the controller.
inline QByteArray rdmReplyFrame(const QByteArray& source, int transaction, int responseType, int messageCount,
    int commandClass, int pid, const QByteArray& data)
{
    QByteArray f;
    f += bytes({ 0x01 });                               // 24 sub-start code
    f += bytes({ 24 + static_cast<int>(data.size()) }); // 25 message length
    f += kControllerUid;                                // 26 destination UID
    f += source;                                        // 32 source UID
    f += bytes({ transaction });                        // 38 transaction number
    f += bytes({ responseType });                       // 39 response type
    f += bytes({ messageCount });                       // 40 message count
    f += bytes({ 0x00, 0x00 });                         // 41 sub-device
    f += bytes({ commandClass });                       // 43 command class
    f += bytes({ pid >> 8, pid & 0xFF });               // 44 PID, high byte first
    f += bytes({ static_cast<int>(data.size()) });      // 46 PDL
    f += data;                                          // 47 parameter data
    return f + rdmChecksum(f);                          // checksum
}

// The ArtRdm request the engine must send: Port-Address `portAddress`,
// controller source UID, port ID 1, sub-device 0, then one zero byte.
inline QByteArray rdmRequest(int portAddress, const QByteArray& destination, int transaction, int commandClass, int pid,
    const QByteArray& data)
{
    QByteArray f;
    f += bytes({ 0x01 });                               // 24 sub-start code
    f += bytes({ 24 + static_cast<int>(data.size()) }); // 25 message length
    f += destination;                                   // 26 destination UID
    f += kControllerUid;                                // 32 source UID
    f += bytes({ transaction });                        // 38 transaction number
    f += bytes({ 0x01 });                               // 39 port ID
    f += bytes({ 0x00 });                               // 40 message count
    f += bytes({ 0x00, 0x00 });                         // 41 sub-device
    f += bytes({ commandClass });                       // 43 command class
    f += bytes({ pid >> 8, pid & 0xFF });               // 44 PID
    f += bytes({ static_cast<int>(data.size()) });      // 46 PDL
    f += data;                                          // 47 parameter data
    f += rdmChecksum(f);                                // checksum
    f += bytes({ 0x00 });                               // trailing zero
    return artRdm(f, portAddress >> 8, portAddress & 0xFF);
}

// ArtTodRequest for `addresses` of Net `net`.
inline QByteArray todRequest(int net, const QList<int>& addresses)
{
    QByteArray p;
    p += kID;                                     // 0   ID
    p += bytes({ 0x00, 0x80 });                   // 8   OpCode 0x8000
    p += bytes({ 0x00, 0x0E });                   // 10  ProtVer
    p += zeros(9);                                // 12  Filler1, Filler2, Spare1..7
    p += bytes({ net });                          // 21  Net
    p += bytes({ 0x00 });                         // 22  Command TodFull
    p += bytes({ static_cast<int>(addresses.size()) }); // 23  AdCount
    for (int a : addresses)                       // 24  Address
        p += bytes({ a });
    return p + zeros(32 - addresses.size());
}

// ArtTodControl flushing `net`/`address`.
inline QByteArray todControl(int net, int address)
{
    return kID + bytes({
               0x00, 0x82,                        // 8   OpCode 0x8200
               0x00, 0x0E,                        // 10  ProtVer
               0, 0, 0, 0, 0, 0, 0, 0, 0,         // 12  Filler, Spare
               net,                               // 21  Net
               0x01,                              // 22  AtcFlush
               address,                           // 23  Address
           })
        + zeros(32);
}

// A UID's six bytes from its number: manufacturer ID in bits 47..32.
inline QByteArray uidBytes(quint64 number)
{
    QByteArray out(6, '\0');
    for (int i = 0; i < 6; ++i)
        out[i] = char((number >> (8 * (5 - i))) & 0xFF);
    return out;
}

// The OpCode of a datagram (little-endian at offset 8), 0 when too short.
inline quint16 opCodeOf(const QByteArray& datagram)
{
    return datagram.size() < 10 ? 0 : quint16(quint8(datagram.at(8)) | (quint8(datagram.at(9)) << 8));
}

inline const QByteArray kArtPoll = bytes({ 0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00, 0x00, 0x20, 0x00, 0x0E, 0x00, 0x00 });

} // namespace Ostrel::Test::ArtNetFixture
