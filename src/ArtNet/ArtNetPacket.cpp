#include "ArtNet/ArtNetPacket.h"

#include <QtEndian>
#include <cstring>

namespace Ostrel::ArtNet {

const QByteArray RMD_CONTROLLET_UD("\x7F\xF0\x00\x00\x00\x01", 6);

namespace Packet {

namespace {

const char kID[8] = { 'A', 'r', 't', '-', 'N', 'e', 't', '\0' };

const uchar* bytesOf(const QByteArray& datagram)
{
    return reinterpret_cast<const uchar*>(datagram.constData());
}

uchar* bytesOf(QByteArray& packet)
{
    return reinterpret_cast<uchar*>(packet.data());
}

// A zero-filled packet of `size` bytes with the ID, OpCode and version.
QByteArray headerPacket(int size, quint16 opCode)
{
    QByteArray packet(size, '\0');
    uchar* p = bytesOf(packet);
    std::memcpy(p + Header::ID.offset, kID, sizeof kID);
    qToLittleEndian<quint16>(opCode, p + Header::OpCode.offset);
    p[Header::ProtVerHi.offset] = 0;
    p[Header::ProtVerLo.offset] = kProtocolVersion;
    return packet;
}

} // namespace

std::optional<quint16> opCodeOf(const QByteArray& datagram)
{
    if (datagram.size() < Header::OpCode.end())
        return std::nullopt;
    return qFromLittleEndian<quint16>(bytesOf(datagram) + Header::OpCode.offset);
}

bool passesHeaderTest(const QByteArray& datagram)
{
    if (datagram.size() < Header::kMinimumDatagram)
        return false;
    const uchar* p = bytesOf(datagram);
    if (std::memcmp(p + Header::ID.offset, kID, sizeof kID) != 0)
        return false;
    // In a poll reply these hold the node's IP address, elsewhere the
    // protocol version and the next two bytes: all zero is no Art-Net we use.
    return p[10] != 0 || p[11] != 0 || p[12] != 0 || p[13] != 0;
}

QString textField(const uchar* bytes, int width)
{
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(width));
    const int length = zero ? static_cast<int>(static_cast<const uchar*>(zero) - bytes) : width;
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes), length);
}

std::optional<ArtDmxView> parseArtDmx(const QByteArray& datagram)
{
    if (datagram.size() < Dmx::kMinimumSize)
        return std::nullopt;
    const uchar* p = bytesOf(datagram);
    ArtDmxView view;
    view.sequence = p[Dmx::Sequence.offset];
    view.universe = static_cast<quint16>(p[Dmx::Net.offset] << 8 | p[Dmx::SubUni.offset]);
    // Peers may send fewer than 512 levels (the Length field allows 2 to
    // 512); the levels they leave out are zero. Extra bytes are not levels.
    const int present = qMin(datagram.size() - Dmx::Data.offset, Dmx::kLevels);
    view.levels = QByteArray(Dmx::kLevels, '\0');
    std::memcpy(view.levels.data(), p + Dmx::Data.offset, static_cast<size_t>(present));
    return view;
}

std::optional<ArtTodDataView> parseArtTodData(const QByteArray& datagram)
{
    if (datagram.size() < TodData::kMinimumSize)
        return std::nullopt;
    const uchar* p = bytesOf(datagram);
    ArtTodDataView view;
    view.port = p[TodData::Port.offset];
    view.portAddress = static_cast<quint16>(p[TodData::Net.offset] << 8 | p[TodData::Address.offset]);
    view.uidTotal = qFromBigEndian<quint16>(p + TodData::UidTotal.offset);
    view.uidCount = p[TodData::UidCount.offset];
    // A packet that claims more UIDs than it carries is truncated: refused.
    if (datagram.size() < TodData::kToD + TodData::kUidSize * view.uidCount)
        return std::nullopt;
    view.uids.reserve(view.uidCount);
    for (int i = 0; i < view.uidCount; ++i)
        view.uids.append(datagram.mid(TodData::kToD + TodData::kUidSize * i, TodData::kUidSize));
    return view;
}

quint16 rdmChecksum(const uchar* frame, int size)
{
    quint32 sum = Rdm::kStartCode;
    for (int i = 0; i < size; ++i)
        sum += frame[i];
    return static_cast<quint16>(sum);
}

std::optional<ArtRdmReplyView> parseArtRdmReply(const QByteArray& datagram, RdmReplyFault* fault)
{
    auto refuse = [fault](RdmReplyFault why) -> std::optional<ArtRdmReplyView> {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    if (fault)
        *fault = RdmReplyFault::None;

    if (datagram.size() < Rdm::kParameterData)
        return refuse(RdmReplyFault::TooShort);
    const uchar* p = bytesOf(datagram);
    const int pdl = p[Rdm::PDL.offset];
    const int checksumAt = Rdm::kParameterData + pdl;
    if (datagram.size() < checksumAt + Rdm::kChecksumWidth)
        return refuse(RdmReplyFault::TooShort);
    if (p[Rdm::MessageLength.offset] != 24 + pdl)
        return refuse(RdmReplyFault::BadMessageLength);
    const quint16 wanted = qFromBigEndian<quint16>(p + checksumAt);
    const int frameStart = Rdm::SubStartCode.offset;
    if (rdmChecksum(p + frameStart, checksumAt - frameStart) != wanted)
        return refuse(RdmReplyFault::BadChecksum);

    ArtRdmReplyView view;
    view.sourceUID = datagram.mid(Rdm::SourceUID.offset, Rdm::SourceUID.width);
    view.transactionNumber = p[Rdm::TransactionNumber.offset];
    view.responseType = p[Rdm::ResponseType.offset];
    view.messageCount = p[Rdm::MessageCount.offset];
    view.commandClass = p[Rdm::CommandClass.offset];
    view.pidWire = qFromBigEndian<quint16>(p + Rdm::ParameterID.offset);
    view.pidSwapped = qFromLittleEndian<quint16>(p + Rdm::ParameterID.offset);
    view.data = datagram.mid(Rdm::kParameterData, pdl);
    if (view.responseType == RdmValue::ACK_TIMER && pdl < 2)
        return refuse(RdmReplyFault::ShortAckTimer);
    return view;
}

QByteArray buildArtPoll()
{
    QByteArray packet = headerPacket(Poll::kSize, OpPoll);
    uchar* p = bytesOf(packet);
    p[Poll::Flags.offset] = 0;
    p[Poll::DiagPriority.offset] = 0;
    return packet;
}

QByteArray buildArtDmx(quint16 universe, const QByteArray& levels)
{
    QByteArray packet = headerPacket(Dmx::kSize, OpDmx);
    uchar* p = bytesOf(packet);
    p[Dmx::Sequence.offset] = 0;
    p[Dmx::Physical.offset] = 0;
    p[Dmx::SubUni.offset] = static_cast<uchar>(universe & 0xFF);
    p[Dmx::Net.offset] = static_cast<uchar>(universe >> 8);
    p[Dmx::LengthHi.offset] = 0x02;
    p[Dmx::Length.offset] = 0x00;
    const int count = qMin(levels.size(), Dmx::kLevels);
    if (count > 0)
        std::memcpy(p + Dmx::Data.offset, levels.constData(), static_cast<size_t>(count));
    return packet;
}

QByteArray buildArtTodRequest(quint8 net, const QVector<quint8>& addresses)
{
    QByteArray packet = headerPacket(TodRequest::kSize, OpTodRequest);
    uchar* p = bytesOf(packet);
    const int count = qMin(addresses.size(), TodRequest::kMaxAddresses);
    p[TodRequest::Net.offset] = net;
    p[TodRequest::Command.offset] = 0;
    p[TodRequest::AdCount.offset] = static_cast<uchar>(count);
    for (int i = 0; i < count; ++i)
        p[TodRequest::Address.offset + i] = addresses.at(i);
    return packet;
}

QByteArray buildArtTodControl(quint8 net, quint8 address)
{
    QByteArray packet = headerPacket(TodControl::kSize, OpTodControl);
    uchar* p = bytesOf(packet);
    p[TodControl::Net.offset] = net;
    p[TodControl::Command.offset] = TodControl::kAtcFlush;
    p[TodControl::Address.offset] = address;
    return packet;
}

QByteArray buildArtRdm(quint16 portAddress, const RdmRequest& request)
{
    const int pdl = request.data.size();
    if (pdl > Rdm::kMaxParameterData || request.destinationUID.size() != Rdm::DestinationUID.width
        || request.sourceUID.size() != Rdm::SourceUID.width)
        return QByteArray();

    QByteArray packet = headerPacket(Rdm::kRequestOverhead + pdl, OpRdm);
    uchar* p = bytesOf(packet);
    p[Rdm::RdmVer.offset] = 0x01;
    p[Rdm::Net.offset] = static_cast<uchar>(portAddress >> 8);
    p[Rdm::Command.offset] = 0;
    p[Rdm::Address.offset] = static_cast<uchar>(portAddress & 0xFF);

    p[Rdm::SubStartCode.offset] = Rdm::kSubStartCode;
    p[Rdm::MessageLength.offset] = static_cast<uchar>(24 + pdl);
    std::memcpy(p + Rdm::DestinationUID.offset, request.destinationUID.constData(), 6);
    std::memcpy(p + Rdm::SourceUID.offset, request.sourceUID.constData(), 6);
    p[Rdm::TransactionNumber.offset] = request.transactionNumber;
    p[Rdm::PortID.offset] = 1;
    p[Rdm::MessageCount.offset] = 0;
    qToBigEndian<quint16>(0, p + Rdm::SubDevice.offset);
    p[Rdm::CommandClass.offset] = request.commandClass;
    qToBigEndian<quint16>(request.pid, p + Rdm::ParameterID.offset);
    p[Rdm::PDL.offset] = static_cast<uchar>(pdl);
    if (pdl > 0)
        std::memcpy(p + Rdm::kParameterData, request.data.constData(), static_cast<size_t>(pdl));
    const int checksumAt = Rdm::kParameterData + pdl;
    const int frameStart = Rdm::SubStartCode.offset;
    qToBigEndian<quint16>(rdmChecksum(p + frameStart, checksumAt - frameStart), p + checksumAt);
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

const uchar* ArtPollReply::at(const Packet::Field& field) const
{
    return reinterpret_cast<const uchar*>(m_bytes.constData()) + field.offset;
}

quint8 ArtPollReply::byteAt(const Packet::Field& field) const
{
    return *at(field);
}

QByteArray ArtPollReply::slice(const Packet::Field& field) const
{
    return m_bytes.mid(field.offset, field.width);
}

QHostAddress ArtPollReply::ipAddress() const
{
    return QHostAddress(ipAddressValue());
}

quint32 ArtPollReply::ipAddressValue() const
{
    return qFromBigEndian<quint32>(at(Packet::PollReply::IPAddress));
}

quint16 ArtPollReply::port() const
{
    return qFromLittleEndian<quint16>(at(Packet::PollReply::Port));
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

QString ArtPollReply::shortName() const
{
    return Packet::textField(at(Packet::PollReply::ShortName), Packet::PollReply::ShortName.width);
}

QString ArtPollReply::longName() const
{
    return Packet::textField(at(Packet::PollReply::LongName), Packet::PollReply::LongName.width);
}

QString ArtPollReply::nodeReport() const
{
    return Packet::textField(at(Packet::PollReply::NodeReport), Packet::PollReply::NodeReport.width);
}

quint16 ArtPollReply::numPorts() const
{
    using namespace Packet::PollReply;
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

} // namespace Ostrel::ArtNet
