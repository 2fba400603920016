/*
 * Plays an Art-Net node whose RDM responders are callbacks, so that a controller can be tested
 * against it. addResponder() fills two tables: the UIDs listed under each Port-Address, and for
 * each UID its callback and port. receive() turns one datagram into the replies it earns: a poll
 * reply, tables of devices, or a responder's answer wrapped in ArtRdm. It touches no socket, while
 * serve() runs it over one for a limited time. Table requests and RDM requests also change the
 * node's counters.
 */
#include "ArtNetPeerNode.h"

#include "NetworkNamespace.h"
#include "RdmMessage.h"
#include "SlowResponder.h"

#include <QElapsedTimer>

namespace Ostrel::Test {

namespace {

constexpr quint16 kArtNetPort = 6454;
constexpr quint8 kProtocolVersion = 14;
// The length is given because the ID includes its terminating zero; taken as a plain C string it
// would be 7 bytes and shift the fields after it.
const QByteArray kArtNetId("Art-Net\0", 8);

// OpCodes, sent low byte first.
constexpr quint16 OpPoll = 0x2000;
constexpr quint16 OpPollReply = 0x2100;
constexpr quint16 OpTodRequest = 0x8000;
constexpr quint16 OpTodData = 0x8100;
constexpr quint16 OpTodControl = 0x8200;
constexpr quint16 OpRdm = 0x8300;

// ArtTodRequest / ArtTodControl / ArtRdm share these offsets.
constexpr int kNet = 21;          // Net (Port-Address bits 14..8)
constexpr int kCommand = 22;      // ArtTodControl: 0x01 AtcFlush
// The same byte is a count in one packet and an address in the others, so it can only be read once
// the OpCode is known.
constexpr int kAddress = 23;      // ArtTodControl, ArtRdm: Sub-Net and Universe; ArtTodRequest: AdCount
constexpr int kTodAddresses = 24; // ArtTodRequest: up to 32 Sub-Net/Universe bytes
constexpr int kRdmPacket = 24;    // ArtRdm: the RDM message from its sub-start code
constexpr int kMaxTodAddresses = 32;
// Keeps a packet within one Ethernet frame: 28 bytes of header and 200 UIDs of six bytes make
// 1228.
constexpr int kUidsPerTodData = 200;
constexpr quint8 AtcFlush = 0x01;

// The part shared by the packets built here. OpCode 0x2100 goes out as 0x00, 0x21.
QByteArray header(quint16 opCode)
{
    QByteArray p = kArtNetId;                                  // 0  ID
    p.append(char(opCode & 0xFF)).append(char(opCode >> 8));   // 8  OpCode, low byte first
    return p;
}

// Fills a fixed-width field and always leaves at least one zero at its end: with width 18, at most
// 17 characters are kept.
QByteArray text(const char* value, int width)
{
    return QByteArray(value).left(width - 1).leftJustified(width, '\0');
}

// Reads bytes 8 and 9 unchecked; the caller makes sure the datagram is long enough.
quint16 opCodeOf(const QByteArray& datagram)
{
    return quint16(quint8(datagram.at(8)) | (quint8(datagram.at(9)) << 8));
}

} // namespace

// The MAC is cut or zero-filled to six bytes, because the poll reply appends it as it is and the
// fields behind it depend on its length.
ArtNetPeerNode::ArtNetPeerNode(const QHostAddress& address, const QByteArray& mac, quint16 portAddress)
    : m_address(address)
    , m_mac(mac.left(6).leftJustified(6, '\0'))
    , m_portAddress(portAddress)
{
    // Creates an empty entry, so the node's own port counts as known and gets an empty table even
    // with no responder.
    m_ports[m_portAddress];
}

// A negative portAddress means the node's own port. Add a UID once: a second call lists it again
// in the table but replaces its callback.
void ArtNetPeerNode::addResponder(const QByteArray& uid, Answer answer, int portAddress)
{
    const quint16 port = portAddress < 0 ? m_portAddress : quint16(portAddress);
    m_ports[port].append(uid);
    m_byUid.insert(uid, { uid, std::move(answer), port });
}

// Only the pointer is captured, so the responder stays the caller's and must live as long as this
// node can receive requests.
void ArtNetPeerNode::addResponder(SlowResponder* responder, int portAddress)
{
    addResponder(
        responder->uid(),
        [responder](const QByteArray& message) { return responder->answer(message, RdmMessage::Framing::ArtRdm); },
        portAddress);
}

// The packet is built purely by appending, so the offsets in the margin hold only while each field
// keeps its width.
QByteArray ArtNetPeerNode::pollReply() const
{
    const quint32 ip = m_address.toIPv4Address();
    QByteArray p = header(OpPollReply);                        // 0   ID, OpCode
    for (int shift = 24; shift >= 0; shift -= 8)               // 10  IP address
        p.append(char((ip >> shift) & 0xFF));
    p.append(char(kArtNetPort & 0xFF)).append(char(kArtNetPort >> 8)); // 14 Port, low byte first
    p.append(char(0x00)).append(char(0x01));                   // 16  VersInfoH, VersInfoL
    // The Port-Address is spread over three fields. 0x1234 gives NetSwitch 0x12, SubSwitch 0x3
    // and, further down, SwOut 0x4.
    p.append(char((m_portAddress >> 8) & 0x7F));               // 18  NetSwitch
    p.append(char((m_portAddress >> 4) & 0x0F));               // 19  SubSwitch
    p.append(char(0x00)).append(char(0xFF));                   // 20  OemHi, Oem (unknown)
    p.append(char(0x00));                                      // 22  UbeaVersion
    p.append(char(0x02));                                      // 23  Status1: RDM capable
    p.append(char(0x00)).append(char(0x00));                   // 24  EstaManLo, EstaManHi
    p.append(text("Slow RDM node", 18));                       // 26  ShortName
    p.append(text("Art-Net node with slow RDM responders", 64)); // 44 LongName
    p.append(text("#0001 [0000] ready", 64));                  // 108 NodeReport
    p.append(char(0x00)).append(char(0x01));                   // 172 NumPortsHi, NumPortsLo: one port
    p.append(QByteArray::fromHex("80000000"));                 // 174 PortTypes: port 1 outputs DMX512
    p.append(QByteArray::fromHex("00000000"));                 // 178 GoodInput
    p.append(QByteArray::fromHex("80000000"));                 // 182 GoodOutputA: port 1 sends data
    p.append(QByteArray(4, '\0'));                             // 186 SwIn
    p.append(char(m_portAddress & 0x0F)).append(QByteArray(3, '\0')); // 190 SwOut
    p.append(QByteArray(3, '\0'));                             // 194 AcnPriority, SwMacro, SwRemote
    p.append(QByteArray(3, '\0'));                             // 197 Spare
    p.append(char(0x00));                                      // 200 Style: StNode
    p.append(m_mac);                                           // 201 MAC
    for (int shift = 24; shift >= 0; shift -= 8)               // 207 BindIp: itself
        p.append(char((ip >> shift) & 0xFF));
    p.append(char(0x01));                                      // 211 BindIndex
    p.append(char(0x08));                                      // 212 Status2: Art-Net 4 (15-bit Port-Address)
    p.append(QByteArray(4, '\0'));                             // 213 GoodOutputB: RDM enabled on every port
    p.append(char(0x00));                                      // 217 Status3
    p.append(QByteArray(6, '\0'));                             // 218 DefaultRespUID
    p.append(QByteArray(2, '\0'));                             // 224 User
    p.append(QByteArray(2, '\0'));                             // 226 RefreshRate
    p.append(QByteArray(11, '\0'));                            // 228 Filler
    return p;                                                  // 239 bytes
}

// Splits a port's table into packets of at most 200 UIDs. With 450 UIDs, blocks 0, 1 and 2 carry
// 200, 200 and 50, and all three state a total of 450, which tells the receiver when it has the
// whole table.
QList<QByteArray> ArtNetPeerNode::todData(quint16 portAddress, const QList<QByteArray>& uids)
{
    QList<QByteArray> packets;
    const int total = uids.size();
    // The second condition lets an empty list through once: a port without devices is reported by
    // a packet with a total of 0, not by silence.
    for (int first = 0, block = 0; first < total || (total == 0 && block == 0); first += kUidsPerTodData, ++block) {
        const QList<QByteArray> chunk = uids.mid(first, kUidsPerTodData);
        QByteArray p = header(OpTodData);                          // 0  ID, OpCode
        p.append(char(0x00)).append(char(kProtocolVersion));       // 10 ProtVerHi, ProtVerLo
        p.append(char(0x01));                                      // 12 RdmVer: E1.20
        p.append(char(0x01));                                      // 13 Port: physical port 1
        p.append(QByteArray(6, '\0'));                             // 14 Spare1..6
        p.append(char(0x01));                                      // 20 BindIndex
        p.append(char((portAddress >> 8) & 0x7F));                 // 21 Net
        p.append(char(0x00));                                      // 22 CommandResponse: TodFull
        p.append(char(portAddress & 0xFF));                        // 23 Address: Sub-Net and Universe
        p.append(char(total >> 8)).append(char(total & 0xFF));     // 24 UidTotal, high byte first
        p.append(char(block));                                     // 26 BlockCount
        p.append(char(chunk.size()));                              // 27 UidCount
        // Nothing is padded here, so a UID must be exactly six bytes for UidCount to match the
        // data.
        for (const QByteArray& uid : chunk)                        // 28 ToD: six bytes a UID
            p.append(uid);
        packets.append(p);
    }
    return packets;
}

// The fields before the message add up to 24 bytes, the offset at which receive() looks for it in
// a request.
QByteArray ArtNetPeerNode::artRdm(quint16 portAddress, const QByteArray& rdmMessage)
{
    QByteArray p = header(OpRdm);                              // 0  ID, OpCode
    p.append(char(0x00)).append(char(kProtocolVersion));       // 10 ProtVerHi, ProtVerLo
    p.append(char(0x01));                                      // 12 RdmVer: E1.20
    p.append(char(0x00));                                      // 13 Filler2
    p.append(QByteArray(7, '\0'));                             // 14 Spare1..7
    p.append(char((portAddress >> 8) & 0x7F));                 // 21 Net
    p.append(char(0x00));                                      // 22 Command: ArProcess
    p.append(char(portAddress & 0xFF));                        // 23 Address
    p.append(rdmMessage);                                      // 24 RDM message, no start code
    return p;
}

// Answers a table request if at least one of the ports asked for is the node's. m_tableAnswers
// limits the replies: 0 means silence, a positive value is used up one per answered request, a
// negative one sets no limit.
QVector<QByteArray> ArtNetPeerNode::tables(const QVector<quint16>& asked)
{
    bool ours = false;
    for (quint16 port : asked)
        ours = ours || m_ports.contains(port);
    if (!ours || m_tableAnswers == 0)
        return {};
    // Reached only for a request that gets an answer, so requests for foreign ports do not use up
    // the allowance.
    if (m_tableAnswers > 0)
        --m_tableAnswers;
    // The reply covers all ports of the node, not just those asked for.
    return allTables();
}

QVector<QByteArray> ArtNetPeerNode::allTables() const
{
    QVector<QByteArray> out;
    for (auto it = m_ports.constBegin(); it != m_ports.constEnd(); ++it) {
        for (const QByteArray& packet : todData(it.key(), it.value()))
            out.append(packet);
    }
    return out;
}

// Neither consults nor lowers m_tableAnswers, so the tables are included even when requests for
// them go unanswered.
QVector<QByteArray> ArtNetPeerNode::announce() const
{
    return QVector<QByteArray> { pollReply() } + allTables();
}

QVector<QByteArray> ArtNetPeerNode::receive(const QByteArray& d)
{
    // Header first: ID, OpCode, and for what follows, the bytes it reads.
    if (d.size() < 12 || !d.startsWith(kArtNetId))
        return {};
    switch (opCodeOf(d)) {
    case OpPoll:
        return { pollReply() };
    case OpTodRequest: {
        if (d.size() < kTodAddresses)
            return {};
        // Net has seven bits; the top bit is masked off so it cannot end up in the Port-Address.
        const quint8 net = quint8(d.at(kNet)) & 0x7F;
        // Trusting AdCount alone could read past the end. A 26-byte datagram that claims 5
        // addresses has room for two, so two are read; the size check above keeps the difference
        // from going negative.
        const int count = std::min<int>({ quint8(d.at(kAddress)), kMaxTodAddresses, int(d.size()) - kTodAddresses });
        QVector<quint16> asked;
        // Net 0x12 and an address byte of 0x34 ask for port 0x1234.
        for (int i = 0; i < count; ++i)
            asked.append(quint16((net << 8) | quint8(d.at(kTodAddresses + i))));
        return tables(asked);
    }
    case OpTodControl:
        // Commands other than the flush get no answer. The flush itself discards nothing here; it
        // is answered like a table request.
        if (d.size() < kAddress + 1 || quint8(d.at(kCommand)) != AtcFlush)
            return {};
        return tables({ quint16(((quint8(d.at(kNet)) & 0x7F) << 8) | quint8(d.at(kAddress))) });
    case OpRdm: {
        if (d.size() < kRdmPacket + 1)
            return {};
        const quint16 port = quint16(((quint8(d.at(kNet)) & 0x7F) << 8) | quint8(d.at(kAddress)));
        const QByteArray message = d.mid(kRdmPacket);
        // Counted before decoding, so the total includes the requests that are also counted as
        // stray.
        ++m_rdmRequests;
        const auto request = RdmMessage::decode(message, RdmMessage::Framing::ArtRdm);
        if (!request) {
            ++m_strayRdmRequests;
            return {};
        }
        const auto found = m_byUid.constFind(request->destination);
        // Knowing the UID is not enough: its responder must sit on the port the packet names, or
        // the request counts as stray.
        if (found == m_byUid.constEnd() || found->portAddress != port) {
            // A broadcast reaches every responder of the port; none answers.
            for (const QByteArray& uid : m_ports.value(port))
                m_byUid.value(uid).answer(message);
            ++m_strayRdmRequests;
            return {};
        }
        const QByteArray answer = found->answer(message);
        // An empty answer is how a responder stays silent, and then no ArtRdm goes out.
        if (answer.isEmpty())
            return {};
        return { artRdm(port, answer) };
    }
    default:
        return {};
    }
}

// Blocks the caller for about ms milliseconds, and returns at once if ms is zero or negative. The
// responders' callbacks run inside this loop, so a slow one also delays the datagrams waiting
// behind it.
void ArtNetPeerNode::serve(PeerSocket& socket, int ms)
{
    QElapsedTimer span;
    span.start();
    for (;;) {
        const int left = ms - int(span.elapsed());
        if (left <= 0)
            return;
        // Waits in short slices of at most 5, or less when little time is left, so the deadline is
        // checked often even when nothing arrives.
        const auto datagram = socket.receive(std::min(left, 5));
        if (!datagram)
            continue;
        for (const QByteArray& out : receive(datagram->data))
            socket.send(out, datagram->sender, kArtNetPort);
    }
}

} // namespace Ostrel::Test
