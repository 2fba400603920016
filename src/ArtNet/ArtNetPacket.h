#pragma once
// Art-Net (protocol version 14) packets as this system writes and reads them.
//
// Every layout below reads like the wire diagram: one row per field with its
// offset and width (Wire::Field), read and written only through the shared
// readers and writers. The OpCode and the ArtPollReply's Port are little-endian;
// every other multi-byte number is big-endian (the RDM parameter ID and
// checksum included). Every reader checks the datagram's length before it
// touches a field and never reads past the bytes received.

#include "Wire/Field.h"

#include <QByteArray>
#include <QHostAddress>
#include <QVector>
#include <optional>

namespace Ostrel::ArtNet {

// The source UID of every RDM request this system sends, as six bytes
// (RDMCore::kControllerUid): one value for both transports.
extern const QByteArray RMD_CONTROLLET_UD;

namespace Packet {

using Field = Wire::Field;

constexpr quint16 kPort = 6454;
constexpr quint8 kProtocolVersion = 14;

enum OpCode : quint16 {
    OpPoll = 0x2000,
    OpPollReply = 0x2100,
    OpDmx = 0x5000,
    OpTodRequest = 0x8000,
    OpTodData = 0x8100,
    OpTodControl = 0x8200,
    OpRdm = 0x8300,
};

// Common header of every packet.
namespace Header {
constexpr Field ID { 0, 8 };        // "Art-Net" and one zero byte
constexpr Field OpCode { 8, 2 };    // little-endian
constexpr Field ProtVerHi { 10, 1 }; // 0
constexpr Field ProtVerLo { 11, 1 }; // 14
constexpr int kSize = 12;
// The acceptance test: bytes 10 to 13 not all zero (in a poll reply the
// node's IP address, elsewhere the version and the next two bytes).
constexpr Field AcceptanceBytes { 10, 4 };
constexpr int kMinimumDatagram = AcceptanceBytes.end();
} // namespace Header

// ArtPoll, written: 14 bytes.
namespace Poll {
constexpr Field Flags { 12, 1 };
constexpr Field DiagPriority { 13, 1 };
constexpr int kSize = 14;
} // namespace Poll

// ArtPollReply, the fields read.
namespace PollReply {
constexpr Field IPAddress { 10, 4 }; // network order
constexpr Field Port { 14, 2 };      // little-endian
constexpr Field VersInfoH { 16, 1 };
constexpr Field VersInfoL { 17, 1 };
constexpr Field NetSwitch { 18, 1 };
constexpr Field SubSwitch { 19, 1 };
constexpr Field OemHi { 20, 1 };
constexpr Field Oem { 21, 1 };
constexpr Field UbeaVersion { 22, 1 };
constexpr Field Status1 { 23, 1 };
constexpr Field EstaManLo { 24, 1 };
constexpr Field EstaManHi { 25, 1 };
constexpr Field ShortName { 26, 18 };  // zero-terminated text
constexpr Field LongName { 44, 64 };   // zero-terminated text
constexpr Field NodeReport { 108, 64 }; // zero-terminated text
constexpr Field NumPortsHi { 172, 1 };
constexpr Field NumPortsLo { 173, 1 };
constexpr Field PortTypes { 174, 4 };
constexpr Field GoodInput { 178, 4 };
constexpr Field GoodOutput { 182, 4 };
constexpr Field SwIn { 186, 4 };
constexpr Field SwOut { 190, 4 };
// 194 to 199 are not read.
constexpr Field Style { 200, 1 };      // 1 = a controller: ignored whole
constexpr Field MAC { 201, 6 };        // high byte first
constexpr Field BindIp { 207, 4 };
constexpr Field BindIndex { 211, 1 };
constexpr Field Status2 { 212, 1 };
// Art-Net 4 nodes go on; older ones end before it. Read only when present.
constexpr Field GoodOutputB { 213, 4 };
// Nothing else from 213 on is read.
constexpr int kMinimumSize = Status2.end();
constexpr quint8 kStyleController = 1;
// Status1 bit 1: the node can carry RDM.
constexpr quint8 kStatus1RdmCapable = 0x02;
// PortTypes bit 7: the port outputs DMX from the network (to responders).
constexpr quint8 kPortTypeOutput = 0x80;
// GoodOutputB bit 7: RDM is switched off on that output.
constexpr quint8 kGoodOutputBRdmDisabled = 0x80;
// Ports a reply describes.
constexpr int kPorts = 4;
} // namespace PollReply

// ArtDmx, written with 512 levels and read.
namespace Dmx {
constexpr Field Sequence { 12, 1 };
constexpr Field Physical { 13, 1 };
constexpr Field SubUni { 14, 1 };  // low byte of the Port-Address
constexpr Field Net { 15, 1 };     // high byte of the Port-Address
constexpr Field LengthHi { 16, 1 };
constexpr Field Length { 17, 1 };
constexpr Field LengthWord { 16, 2 }; // LengthHi and Length: big-endian
constexpr Field Data { 18, 512 };
constexpr int kSize = Data.end(); // 530
constexpr int kLevels = 512;
// A received ArtDmx must reach the start of its data; levels the datagram
// does not hold read as zero.
constexpr int kMinimumSize = Data.offset;
} // namespace Dmx

// ArtTodRequest, written: 56 bytes.
namespace TodRequest {
constexpr Field Filler { 12, 2 };
constexpr Field Spare { 14, 7 };
constexpr Field Net { 21, 1 };
constexpr Field Command { 22, 1 }; // 0 = TodFull
constexpr Field AdCount { 23, 1 }; // 1 to 32
constexpr Field Address { 24, 32 }; // low bytes, ascending; unused entries 0
constexpr int kSize = Address.end(); // 56
constexpr int kMaxAddresses = Address.width;
constexpr quint8 kTodFull = 0x00;
} // namespace TodRequest

// ArtTodData, read.
namespace TodData {
constexpr Field RdmVer { 12, 1 };   // not read
constexpr Field Port { 13, 1 };     // physical port, 1 to 16
constexpr Field Net { 21, 1 };
constexpr Field CommandResponse { 22, 1 }; // not read
constexpr Field Address { 23, 1 };
constexpr Field UidTotal { 24, 2 }; // big-endian
constexpr Field BlockCount { 26, 1 }; // not read
constexpr Field UidCount { 27, 1 };
constexpr int kToD = 28;            // UidCount UIDs of 6 bytes
constexpr int kUidSize = 6;
constexpr int kMinimumSize = kToD;
constexpr int kMaxUidTotal = 200;
} // namespace TodData

// ArtTodControl, written: 56 bytes.
namespace TodControl {
constexpr Field Filler { 12, 9 };
constexpr Field Net { 21, 1 };
constexpr Field Command { 22, 1 }; // 0x01 = AtcFlush
constexpr Field Address { 23, 1 };
constexpr Field Zeros { 24, 32 };
constexpr int kSize = Zeros.end(); // 56
constexpr quint8 kAtcFlush = 0x01;
} // namespace TodControl

// ArtRdm, written (requests) and read (responses): this header, then the
// RDM message from its sub-start code (RDMCore/MessageCodec.h), without the
// start code 0xCC; a request ends with one zero byte after its checksum.
namespace Rdm {
constexpr Field RdmVer { 12, 1 };   // 0x01
constexpr Field Spare { 13, 8 };
constexpr Field Net { 21, 1 };
constexpr Field Command { 22, 1 };  // 0 = ArProcess
constexpr Field Address { 23, 1 };
constexpr int kRdmPacket = 24;      // the RDM message
constexpr quint8 kRdmVersion = 0x01;
constexpr quint8 kArProcess = 0x00;
// The header and the trailing zero byte of a request: 50 + PDL in all.
constexpr int kRequestOverhead = kRdmPacket + 1;
} // namespace Rdm

// ---------------------------------------------------------------- reading

// The OpCode of a datagram that holds at least the header's first 10 bytes.
std::optional<quint16> opCodeOf(const QByteArray& datagram);

// The acceptance test applied to every received datagram: at least 14
// bytes, the ID "Art-Net\0", and bytes 10 to 13 not all zero.
bool passesHeaderTest(const QByteArray& datagram);

struct ArtDmxView {
    quint8 sequence = 0;
    quint16 universe = 0; // Net × 256 + SubUni
    QByteArray levels;    // always 512
};
// Null when the datagram does not reach the data.
std::optional<ArtDmxView> parseArtDmx(const QByteArray& datagram);

struct ArtTodDataView {
    quint8 port = 0;
    quint16 portAddress = 0; // Net × 256 + Address
    quint16 uidTotal = 0;
    quint8 uidCount = 0;
    QVector<QByteArray> uids; // uidCount UIDs of 6 bytes each
};
// Null when the datagram is shorter than 28 + 6 × UidCount bytes.
std::optional<ArtTodDataView> parseArtTodData(const QByteArray& datagram);

// The RDM message of an ArtRdm: everything from the header on (empty when
// the datagram ends before it).
QByteArray rdmMessageOf(const QByteArray& datagram);

// ---------------------------------------------------------------- writing

QByteArray buildArtPoll();

// 530 bytes: Sequence 0, the universe's two bytes, 512 levels (missing
// levels are zero, extra ones are not sent).
QByteArray buildArtDmx(quint16 universe, const QByteArray& levels);

// 56 bytes for up to 32 Port-Addresses that share the Net byte.
QByteArray buildArtTodRequest(quint8 net, const QVector<quint8>& addresses);

// 56 bytes: AtcFlush for one Port-Address.
QByteArray buildArtTodControl(quint8 net, quint8 address);

// An ArtRdm for Port-Address `portAddress` carrying `message` (a request
// from its sub-start code through its checksum), then the zero byte; empty
// when there is no message.
QByteArray buildArtRdm(quint16 portAddress, const QByteArray& message);

} // namespace Packet

// The raw bytes of one received ArtPollReply, read at the layout's offsets.
// Only a reply that holds every field read (213 bytes) is valid.
class ArtPollReply {
public:
    explicit ArtPollReply(const QByteArray& datagram);

    bool isValid() const { return m_valid; }
    const QByteArray& bytes() const { return m_bytes; }

    QHostAddress ipAddress() const;
    quint32 ipAddressValue() const; // big-endian number
    quint16 port() const;
    quint16 artNetVersion() const;
    quint8 netSwitch() const;
    quint8 subSwitch() const;
    quint16 oemCode() const;
    quint8 ubeaVersion() const;
    quint8 status1() const;
    quint16 estaCode() const;
    QString shortName() const;
    QString longName() const;
    QString nodeReport() const;
    quint16 numPorts() const;
    QByteArray portTypes() const;
    QByteArray goodInput() const;
    QByteArray goodOutput() const;
    QByteArray swIn() const;
    QByteArray swOut() const;
    quint8 style() const;
    QByteArray mac() const;
    QByteArray bindIp() const;
    quint8 bindIndex() const;
    quint8 status2() const;
    // The four GoodOutputB bytes, or empty when the reply ends before them.
    QByteArray goodOutputB() const;
    // The Port-Addresses of the output ports this node offers RDM on: a node
    // that says it can carry RDM, its output ports up to NumPorts, less
    // those whose GoodOutputB switches RDM off. Port-Address: Net (7 bits),
    // Sub-Net (4 bits), Universe (the low 4 bits of SwOut).
    QVector<quint16> rdmOutputPortAddresses() const;

private:
    const uchar* data() const;
    quint8 byteAt(const Packet::Field& field) const;
    QByteArray slice(const Packet::Field& field) const;

    QByteArray m_bytes;
    bool m_valid = false;
};

} // namespace Ostrel::ArtNet
