/*
 * Turns Art-Net datagrams into plain values and builds the ones to be sent, without sockets or
 * state kept between calls. A received datagram is meant to pass the header test first, then go by
 * its OpCode to the matching parser; the parsers check size but not the ID or OpCode again.
 * Parsers refuse a short datagram with an empty optional instead of reading past its end. Outgoing
 * packets all start as a zero-filled header, into which each builder writes its own fields. A poll
 * reply is kept whole in an object that decodes a field when asked for it.
 */
#include "ArtNet/ArtNetPacket.h"

#include "RDMCore/MessageCodec.h"
#include "Wire/Readers.h"
#include "Wire/Writers.h"

#include <cstring>

namespace Ostrel::ArtNet {

// Filled at run time during static initialisation, so static initialisers in other source files
// cannot count on it being ready.
const QByteArray RMD_CONTROLLET_UD = RDMCore::kControllerUid.toBytes();

namespace Packet {

namespace {

// The closing zero is part of the ID: all eight bytes are written and compared.
const char kID[8] = { 'A', 'r', 't', '-', 'N', 'e', 't', '\0' };
static_assert(sizeof kID == Header::ID.width, "the ID fills its field");

using Wire::bytesOf;

// A zero-filled packet of `size` bytes with the ID, OpCode and version.
QByteArray headerPacket(int size, quint16 opCode)
{
    // Fields a builder does not write go out as 0. The pointer leads into the packet's own buffer,
    // so the packet must not be resized while it is in use.
    QByteArray packet(size, '\0');
    uchar* p = bytesOf(packet);
    Wire::putBytes(p, Header::ID, kID, sizeof kID);
    // The OpCode travels low byte first, unlike the length and count words: 0x2000 goes out as 00
    // 20.
    Wire::putU16le(p, Header::OpCode, opCode);
    Wire::putU8(p, Header::ProtVerHi, 0);
    Wire::putU8(p, Header::ProtVerLo, kProtocolVersion);
    return packet;
}

// A Port-Address of a packet that carries it as two one-byte fields.
quint16 portAddressOf(const uchar* p, Field high, Field low)
{
    // High 0x01 and low 0x23 give 0x0123, universe 291.
    return static_cast<quint16>(Wire::u8(p, high) << 8 | Wire::u8(p, low));
}

} // namespace

std::optional<quint16> opCodeOf(const QByteArray& datagram)
{
    // Only the two OpCode bytes need to be there; the ID is not looked at, so a value here does
    // not prove the datagram is Art-Net.
    if (!Wire::holds(datagram, Header::OpCode))
        return std::nullopt;
    return Wire::u16le(bytesOf(datagram), Header::OpCode);
}

bool passesHeaderTest(const QByteArray& datagram)
{
    // The size test must come first, because the comparison and the four-byte read below rely on
    // it.
    if (datagram.size() < Header::kMinimumDatagram)
        return false;
    const uchar* p = bytesOf(datagram);
    if (std::memcmp(p + Header::ID.offset, kID, sizeof kID) != 0)
        return false;
    // In a poll reply these hold the node's IP address, elsewhere the
    // protocol version and the next two bytes: all zero is no Art-Net we use.
    return Wire::u32be(p, Header::AcceptanceBytes) != 0;
}

// The number of levels is taken from the datagram's size; the Length field is not read. The view
// always holds exactly kLevels levels.
std::optional<ArtDmxView> parseArtDmx(const QByteArray& datagram)
{
    if (datagram.size() < Dmx::kMinimumSize)
        return std::nullopt;
    const uchar* p = bytesOf(datagram);
    ArtDmxView view;
    view.sequence = Wire::u8(p, Dmx::Sequence);
    view.universe = portAddressOf(p, Dmx::Net, Dmx::SubUni);
    // Peers may send fewer than 512 levels (the Length field allows 2 to
    // 512); the levels they leave out are zero. Extra bytes are not levels.
    const int present = qMin(datagram.size() - Dmx::Data.offset, Dmx::kLevels);
    // One copy of what is present; only the missing tail is zeroed.
    view.levels = QByteArray(reinterpret_cast<const char*>(p) + Dmx::Data.offset, present);
    // With 100 levels present, 412 zeros are appended.
    if (present < Dmx::kLevels)
        view.levels.append(Dmx::kLevels - present, '\0');
    return view;
}

std::optional<ArtTodDataView> parseArtTodData(const QByteArray& datagram)
{
    if (datagram.size() < TodData::kMinimumSize)
        return std::nullopt;
    const uchar* p = bytesOf(datagram);
    ArtTodDataView view;
    view.port = Wire::u8(p, TodData::Port);
    view.portAddress = portAddressOf(p, TodData::Net, TodData::Address);
    // The total counts the node's whole table, which may span several packets; the count below
    // covers this packet alone and is the one that bounds the loop.
    view.uidTotal = Wire::u16be(p, TodData::UidTotal);
    view.uidCount = Wire::u8(p, TodData::UidCount);
    // A packet that claims more UIDs than it carries is truncated: refused.
    if (datagram.size() < TodData::kToD + TodData::kUidSize * view.uidCount)
        return std::nullopt;
    view.uids.reserve(view.uidCount);
    // UIDs lie back to back, six bytes each: with a count of 3 they start 0, 6 and 12 bytes after
    // kToD. Bytes after the last one are ignored.
    for (int i = 0; i < view.uidCount; ++i)
        view.uids.append(datagram.mid(TodData::kToD + TodData::kUidSize * i, TodData::kUidSize));
    return view;
}

QByteArray rdmMessageOf(const QByteArray& datagram)
{
    // Everything after the header is returned, so a packet laid out as in buildArtRdm yields the
    // message plus its trailing zero. A datagram with nothing there gives an empty array.
    return datagram.size() > Rdm::kRdmPacket ? datagram.mid(Rdm::kRdmPacket) : QByteArray();
}

QByteArray buildArtPoll()
{
    QByteArray packet = headerPacket(Poll::kSize, OpPoll);
    uchar* p = bytesOf(packet);
    // Flags of 0 ask nodes to reply only when polled and to send no diagnostics, which leaves the
    // priority below without effect.
    Wire::putU8(p, Poll::Flags, 0);
    Wire::putU8(p, Poll::DiagPriority, 0);
    return packet;
}

QByteArray buildArtDmx(quint16 universe, const QByteArray& levels)
{
    QByteArray packet = headerPacket(Dmx::kSize, OpDmx);
    uchar* p = bytesOf(packet);
    // Sequence 0 tells receivers not to reorder packets by sequence number.
    Wire::putU8(p, Dmx::Sequence, 0);
    Wire::putU8(p, Dmx::Physical, 0);
    // The reverse of portAddressOf: universe 0x0123 is sent as SubUni 0x23 and Net 0x01.
    Wire::putU8(p, Dmx::SubUni, static_cast<quint8>(universe & 0xFF));
    Wire::putU8(p, Dmx::Net, static_cast<quint8>(universe >> 8));
    // The length announced is the full kLevels, whatever the size of the array passed in.
    Wire::putU16be(p, Dmx::LengthWord, Dmx::kLevels);
    Wire::putBytes(p, Dmx::Data, levels);
    return packet;
}

// One packet covers a single Net, and the addresses are the low bytes of Port-Addresses within it.
// Ports under different Nets need separate requests.
QByteArray buildArtTodRequest(quint8 net, const QVector<quint8>& addresses)
{
    QByteArray packet = headerPacket(TodRequest::kSize, OpTodRequest);
    uchar* p = bytesOf(packet);
    // Addresses beyond the field's capacity are left out without notice, so a caller with a longer
    // list must split it. The capped count keeps AdCount in step with the bytes copied.
    const int count = qMin(addresses.size(), TodRequest::kMaxAddresses);
    Wire::putU8(p, TodRequest::Net, net);
    Wire::putU8(p, TodRequest::Command, TodRequest::kTodFull);
    Wire::putU8(p, TodRequest::AdCount, static_cast<quint8>(count));
    Wire::putBytes(p, TodRequest::Address, reinterpret_cast<const char*>(addresses.constData()), count);
    return packet;
}

QByteArray buildArtTodControl(quint8 net, quint8 address)
{
    QByteArray packet = headerPacket(TodControl::kSize, OpTodControl);
    uchar* p = bytesOf(packet);
    Wire::putU8(p, TodControl::Net, net);
    // A flush makes the node discard its table of devices and run discovery afresh, where
    // buildArtTodRequest only asks for the table it has.
    Wire::putU8(p, TodControl::Command, TodControl::kAtcFlush);
    Wire::putU8(p, TodControl::Address, address);
    return packet;
}

QByteArray buildArtRdm(quint16 portAddress, const QByteArray& message)
{
    // An empty message yields an empty packet, which callers must take as nothing to send.
    if (message.isEmpty())
        return QByteArray();
    QByteArray packet = headerPacket(Rdm::kRequestOverhead + message.size(), OpRdm);
    uchar* p = bytesOf(packet);
    Wire::putU8(p, Rdm::RdmVer, Rdm::kRdmVersion);
    Wire::putU8(p, Rdm::Net, static_cast<quint8>(portAddress >> 8));
    Wire::putU8(p, Rdm::Command, Rdm::kArProcess);
    Wire::putU8(p, Rdm::Address, static_cast<quint8>(portAddress & 0xFF));
    // The field is made on the spot because its width is the message's length, which differs from
    // packet to packet.
    Wire::putBytes(p, Field { Rdm::kRdmPacket, message.size() }, message);
    // The trailing byte after the checksum stays 0.
    return packet;
}

} // namespace Packet

// ---------------------------------------------------------------- ArtPollReply

ArtPollReply::ArtPollReply(const QByteArray& datagram)
    : m_bytes(datagram)
    , m_valid(datagram.size() >= Packet::PollReply::kMinimumSize)
{
    // An invalid reply reads as zeros, never past its end.
    if (!m_valid)
        m_bytes = QByteArray(Packet::PollReply::kMinimumSize, '\0');
}

const uchar* ArtPollReply::data() const
{
    // Points into m_bytes, so it is good only while this reply lives. Fields within the minimum
    // size can be read without a check, as the constructor guarantees that many bytes.
    return reinterpret_cast<const uchar*>(m_bytes.constData());
}

quint8 ArtPollReply::byteAt(const Packet::Field& field) const
{
    return Wire::u8(data(), field);
}

QByteArray ArtPollReply::slice(const Packet::Field& field) const
{
    return Wire::bytes(data(), field);
}

QHostAddress ArtPollReply::ipAddress() const
{
    return QHostAddress(ipAddressValue());
}

quint32 ArtPollReply::ipAddressValue() const
{
    // The first byte on the wire becomes the highest, the order QHostAddress expects in a number.
    return Wire::u32be(data(), Packet::PollReply::IPAddress);
}

quint16 ArtPollReply::port() const
{
    // Low byte first, unlike the reply's other two-byte values: port 6454 (0x1936) arrives as 36
    // 19.
    return Wire::u16le(data(), Packet::PollReply::Port);
}
quint16 ArtPollReply::artNetVersion() const
{
    using namespace Packet::PollReply;
    return static_cast<quint16>(byteAt(VersInfoH) << 8 | byteAt(VersInfoL));
}

quint8 ArtPollReply::netSwitch() const { return byteAt(Packet::PollReply::NetSwitch); }
quint8 ArtPollReply::subSwitch() const { return byteAt(Packet::PollReply::SubSwitch); }

quint16 ArtPollReply::oemCode() const
{
    using namespace Packet::PollReply;
    return static_cast<quint16>(byteAt(OemHi) << 8 | byteAt(Oem));
}

quint8 ArtPollReply::ubeaVersion() const { return byteAt(Packet::PollReply::UbeaVersion); }
quint8 ArtPollReply::status1() const { return byteAt(Packet::PollReply::Status1); }

quint16 ArtPollReply::estaCode() const
{
    using namespace Packet::PollReply;
    return static_cast<quint16>(byteAt(EstaManHi) << 8 | byteAt(EstaManLo));
}

QString ArtPollReply::shortName() const { return Wire::text(data(), Packet::PollReply::ShortName); }
QString ArtPollReply::longName() const { return Wire::text(data(), Packet::PollReply::LongName); }
QString ArtPollReply::nodeReport() const { return Wire::text(data(), Packet::PollReply::NodeReport); }

quint16 ArtPollReply::numPorts() const
{
    using namespace Packet::PollReply;
    // The count as the node sent it, which may exceed the per-port arrays; cap it before using it
    // as an index bound.
    return static_cast<quint16>(byteAt(NumPortsHi) << 8 | byteAt(NumPortsLo));
}

QByteArray ArtPollReply::portTypes() const { return slice(Packet::PollReply::PortTypes); }
QByteArray ArtPollReply::goodInput() const { return slice(Packet::PollReply::GoodInput); }
QByteArray ArtPollReply::goodOutput() const { return slice(Packet::PollReply::GoodOutput); }
QByteArray ArtPollReply::swIn() const { return slice(Packet::PollReply::SwIn); }
QByteArray ArtPollReply::swOut() const { return slice(Packet::PollReply::SwOut); }
quint8 ArtPollReply::style() const { return byteAt(Packet::PollReply::Style); }
QByteArray ArtPollReply::mac() const { return slice(Packet::PollReply::MAC); }
QByteArray ArtPollReply::bindIp() const { return slice(Packet::PollReply::BindIp); }
quint8 ArtPollReply::bindIndex() const { return byteAt(Packet::PollReply::BindIndex); }
quint8 ArtPollReply::status2() const { return byteAt(Packet::PollReply::Status2); }

QByteArray ArtPollReply::goodOutputB() const
{
    // This field can lie beyond the minimum size, so it needs its own check. Empty means the node
    // did not report it, which differs from reporting zeros.
    if (m_bytes.size() < Packet::PollReply::GoodOutputB.end())
        return QByteArray();
    return slice(Packet::PollReply::GoodOutputB);
}

// Lists the ports that can output and take RDM, in port order without repeats. A node that does
// not announce RDM in Status1 yields an empty list.
QVector<quint16> ArtPollReply::rdmOutputPortAddresses() const
{
    namespace R = Packet::PollReply;
    QVector<quint16> out;
    if (!m_valid || !(status1() & R::kStatus1RdmCapable))
        return out;
    const QByteArray types = portTypes();
    const QByteArray swOutBytes = swOut();
    const QByteArray rdmOff = goodOutputB();
    // Capped so that the index stays inside the per-port arrays, whatever count the node claims.
    const int ports = qMin<int>(numPorts(), R::kPorts);
    // The upper 11 bits, shared by all ports of the reply: Net 1 and Sub-Net 2 give 0x0120, and a
    // port with SwOut 3 then becomes 0x0123.
    const quint16 netAndSubNet = quint16(((netSwitch() & 0x7F) << 8) | ((subSwitch() & 0x0F) << 4));
    for (int i = 0; i < ports; ++i) {
        if (!(quint8(types.at(i)) & R::kPortTypeOutput))
            continue;
        // A port is skipped only when the node explicitly reports RDM as disabled; without the
        // field it counts as enabled.
        if (!rdmOff.isEmpty() && (quint8(rdmOff.at(i)) & R::kGoodOutputBRdmDisabled))
            continue;
        const quint16 portAddress = quint16(netAndSubNet | (quint8(swOutBytes.at(i)) & 0x0F));
        // Two ports may output the same universe, and its address is then listed once.
        if (!out.contains(portAddress))
            out.append(portAddress);
    }
    return out;
}

} // namespace Ostrel::ArtNet
