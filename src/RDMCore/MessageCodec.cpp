/*
 * Turns a request into the bytes of its frame, and the bytes of a frame into a response or a
 * refusal. Both directions place their fields by the same offsets and share messageChecksum, which
 * covers what lies before the checksum itself. Encoding fills in the fields first and sums last;
 * decoding proves each length before it reads what depends on it, and gives out a response only
 * after the last check has passed.
 */
#include "RDMCore/MessageCodec.h"

#include "Wire/Readers.h"
#include "Wire/Writers.h"

namespace Ostrel::RDMCore {

namespace M = Message;

const char* faultText(MessageFault fault)
{
    switch (fault) {
    case MessageFault::None:
        return "none";
    case MessageFault::TooShort:
        return "shorter than its header";
    case MessageFault::BadMessageLength:
        return "message length does not match its parameter data";
    case MessageFault::Truncated:
        return "shorter than its parameter data and checksum";
    case MessageFault::BadChecksum:
        return "bad checksum";
    case MessageFault::WrongDestination:
        return "not addressed to this controller";
    case MessageFault::ShortAckTimer:
        return "ACK_TIMER without its two bytes of estimate";
    }
    return "unknown";
}

quint16 messageChecksum(const uchar* message, int size)
{
    // Starts from the start code, which `message` does not contain. The largest message has 254
    // bytes before its checksum; were all of them 0xFF, the sum would be 204 + 64770 = 64974, so
    // the cast to 16 bits loses nothing there.
    quint32 sum = E120::SC_RDM;
    for (int i = 0; i < size; ++i)
        sum += message[i];
    return quint16(sum);
}

QByteArray encodeRequest(const SentRequest& request)
{
    const int pdl = request.data.size();
    if (pdl > E120::MAX_PDL)
        return QByteArray();
    QByteArray message(M::sizeWith(pdl), '\0');
    uchar* p = Wire::bytesOf(message);
    Wire::putU8(p, M::SubStartCode, E120::SC_SUB_MESSAGE);
    Wire::putU8(p, M::MessageLength, quint8(M::kMessageLengthOverhead + pdl));
    Wire::putBytes(p, M::DestinationUID, request.responder.toBytes());
    Wire::putBytes(p, M::SourceUID, kControllerUid.toBytes());
    Wire::putU8(p, M::TransactionNumber, request.transactionNumber);
    Wire::putU8(p, M::PortID, M::kRequestPortID);
    Wire::putU8(p, M::MessageCount, 0);
    Wire::putU16be(p, M::SubDevice, 0);
    Wire::putU8(p, M::CommandClass, request.commandClass);
    Wire::putU16be(p, M::ParameterID, request.pid);
    Wire::putU8(p, M::PDL, quint8(pdl));
    Wire::putBytes(p, Wire::Field { M::kParameterData, pdl }, request.data);
    // Written last, once every byte before it is final. With 2 data bytes it sits at offset 25 and
    // sums bytes 0 to 24.
    const Wire::Field checksum { M::kParameterData + pdl, M::kChecksumWidth };
    Wire::putU16be(p, checksum, messageChecksum(p, checksum.offset));
    return message;
}

std::optional<ReceivedResponse> decodeResponse(const QByteArray& message, MessageFault* fault)
{
    auto refuse = [fault](MessageFault why) -> std::optional<ReceivedResponse> {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    // Cleared first, so that a caller reusing one variable does not see an earlier fault after a
    // success.
    if (fault)
        *fault = MessageFault::None;

    if (!Wire::holds(message, M::PDL))
        return refuse(MessageFault::TooShort);
    const uchar* p = Wire::bytesOf(message);
    const int pdl = Wire::u8(p, M::PDL);
    // This bounds the PDL as well: the message length is one byte, so a PDL of 232 would need 256
    // and is refused here.
    if (Wire::u8(p, M::MessageLength) != M::kMessageLengthOverhead + pdl)
        return refuse(MessageFault::BadMessageLength);
    const Wire::Field checksum { M::kParameterData + pdl, M::kChecksumWidth };
    if (!Wire::holds(message, checksum))
        return refuse(MessageFault::Truncated);
    if (messageChecksum(p, checksum.offset) != Wire::u16be(p, checksum))
        return refuse(MessageFault::BadChecksum);
    if (Uid::fromBytes(Wire::bytes(p, M::DestinationUID)) != kControllerUid)
        return refuse(MessageFault::WrongDestination);

    ReceivedResponse response;
    response.responder = *Uid::fromBytes(Wire::bytes(p, M::SourceUID));
    response.transactionNumber = Wire::u8(p, M::TransactionNumber);
    response.responseType = Wire::u8(p, M::ResponseType);
    response.messageCount = Wire::u8(p, M::MessageCount);
    response.commandClass = Wire::u8(p, M::CommandClass);
    response.pid = Wire::u16be(p, M::ParameterID);
    // Cut to the PDL, so neither the checksum nor anything after it joins the data.
    response.data = message.mid(M::kParameterData, pdl);
    // The estimate must lie inside the parameter data, not in the checksum:
    // without it there is no telling when to ask.
    if (response.responseType == E120::RESPONSE_TYPE_ACK_TIMER && !Wire::holds(pdl + M::kParameterData, M::AckTimerEstimate))
        return refuse(MessageFault::ShortAckTimer);
    return response;
}

} // namespace Ostrel::RDMCore
