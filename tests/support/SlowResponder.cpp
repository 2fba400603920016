/*
 * Plays one RDM fixture that can answer at once, late or in parts. A message enters through
 * answer(), which checks and records it, then handle() carries it out on the fixture state and
 * picks the form of the answer. A late answer goes into a queue behind an ACK_TIMER and comes out
 * when the controller sends GET QUEUED_MESSAGE, which fetch() serves. The public methods that
 * touch this shared state lock the mutex, and the private helpers count on it being held, so they
 * must not call the public ones. The clock also runs under that lock and must not call back into
 * the responder.
 */
#include "SlowResponder.h"

#include "RdmPids.h"

#include <chrono>

namespace Ostrel::Test {

namespace P = RdmPids;

namespace {

constexpr int kMaxLabel = 32;     // a label's longest text
// Personalities are numbered from 1 to this count. footprintOf() and personalityDescription() tell
// only number 2 apart, so raising the count means extending both.
constexpr quint8 kPersonalities = 2;
constexpr quint16 kProductCategoryFixtureFixed = 0x0101;
constexpr quint32 kSoftwareVersionId = 0x01020304;

// High byte first, as RDM sends its numbers: 0x0201 becomes 02 01.
QByteArray be16(quint16 value)
{
    QByteArray out;
    out.append(char(value >> 8)).append(char(value & 0xFF));
    return out;
}

// The command class sits above the 16 PID bits, so GET and SET of one PID can be delayed
// separately: GET of 0x0082 gives 0x200082.
quint32 keyOf(quint8 commandClass, quint16 pid)
{
    return (quint32(commandClass) << 16) | pid;
}

bool isBroadcast(const QByteArray& destination, const QByteArray& own)
{
    // All devices, or all devices of one manufacturer (E1.20 5.1).
    const quint64 uid = uidNumber(destination);
    // The low 32 bits must all be set; the upper 16 are then either 0xFFFF for everyone or this
    // responder's own manufacturer. 7a70:ffffffff therefore reaches only responders whose
    // manufacturer is 0x7a70.
    return (uid & 0xFFFFFFFFULL) == 0xFFFFFFFFULL
        && ((uid >> 32) == 0xFFFF || (uid >> 32) == (uidNumber(own) >> 32));
}

} // namespace

// Monotonic milliseconds, so a change of the system time cannot make a queued answer ready early
// or late. Only differences between readings mean anything.
SlowResponder::Clock SlowResponder::steadyClock()
{
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

quint16 SlowResponder::footprintOf(quint8 personality)
{
    return personality == 2 ? 4 : 12;
}

QByteArray SlowResponder::personalityDescription(quint8 personality)
{
    return personality == 2 ? QByteArray("4-channel dimmer") : QByteArray("12-channel wash");
}

SlowResponder::SlowResponder(quint64 uid, Clock clock)
    : m_uid(uidBytes(uid))
    , m_clock(std::move(clock))
{
}

// The ACK_TIMER promises `tenths`, and the answer becomes ready `lateMs` after that promise. With
// 5 and 200 the controller is told 500 ms but finds the answer only after 700 ms. A second call
// for the same command class and PID replaces the first.
void SlowResponder::answerLate(quint8 commandClass, quint16 pid, quint16 tenths, int lateMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_late.insert(keyOf(commandClass, pid), { tenths, lateMs });
}

// Applies where answerLate() set nothing for the request. QUEUED_MESSAGE, STATUS_MESSAGES and
// requests to a sub-device are still answered at once, because handle() returns before it looks up
// a delay.
void SlowResponder::answerEverythingLate(quint16 tenths, int lateMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_everythingLate = Late { tenths, lateMs };
}

void SlowResponder::answerInParts(quint16 pid, const QList<QByteArray>& parts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parts.insert(pid, parts);
    // A sequence half read from the old list would otherwise go on in the middle of the new one.
    m_directPart.remove(pid);
}

// Queues a message that no request asked for, ready at once. Destination and transaction number
// stay unset because fetch() takes them from the request that collects it.
void SlowResponder::queueMessage(quint8 responseCommandClass, quint16 pid, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Queued queued;
    queued.response.source = m_uid;
    queued.response.commandClass = responseCommandClass;
    queued.response.pid = pid;
    queued.response.portOrResponseType = E120::RESPONSE_TYPE_ACK;
    queued.response.data = data;
    queued.readyAtMs = m_clock();
    // -1 marks that no request is waiting for this message, which keeps it out of Heard::waiting.
    queued.requestTransaction = -1;
    m_queue.append(queued);
}

QVector<SlowResponder::Heard> SlowResponder::heard() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heard;
}

// Counts the requests addressed to this responder, by UID or broadcast, including those it
// answered with a NACK.
int SlowResponder::count(quint8 commandClass, quint16 pid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Heard& h : m_heard)
        n += h.commandClass == commandClass && h.pid == pid ? 1 : 0;
    return n;
}

// Includes answers whose time has not come yet, unlike the message count sent in responses.
int SlowResponder::queuedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

SlowResponder::Fixture SlowResponder::fixture() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fixture;
}

QByteArray SlowResponder::answer(const QByteArray& bytes, RdmMessage::Framing framing)
{
    // A message that does not check is not answered: the controller's
    // time-out deals with it, as with any corrupt request.
    const auto request = RdmMessage::decode(bytes, framing);
    if (!request || !request->isRequest())
        return QByteArray();
    const bool forAll = isBroadcast(request->destination, m_uid);
    // A request for another device gets silence and is not recorded in heard() either.
    if (request->destination != m_uid && !forAll)
        return QByteArray();

    // Held to the end, so recording the request and carrying it out are one step for other
    // threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    Heard heard;
    heard.atMs = m_clock();
    heard.commandClass = request->commandClass;
    heard.pid = request->pid;
    heard.transaction = request->transaction;
    heard.data = request->data;
    // Taken before the request is handled, so the list holds the transactions of earlier requests
    // whose late answers are still queued, not this one.
    for (const Queued& queued : qAsConst(m_queue)) {
        if (queued.requestTransaction >= 0)
            heard.waiting.append(quint8(queued.requestTransaction));
    }
    m_heard.append(heard);

    // Runs before the broadcast test so that a SET sent to all still changes the fixture, although
    // no answer goes out.
    RdmMessage response = handle(*request);
    // Nobody answers a request addressed to many (E1.20 6.3.2).
    if (forAll)
        return QByteArray();
    response.source = m_uid;
    return response.encode(framing);
}

// ------------------------------------------------------------ answering

std::optional<SlowResponder::Late> SlowResponder::lateFor(const RdmMessage& request) const
{
    // A delay set for this command class and PID wins over the one for everything.
    const auto it = m_late.constFind(keyOf(request.commandClass, request.pid));
    if (it != m_late.constEnd())
        return *it;
    return m_everythingLate;
}

// The number of queued messages whose time has come, sent as the message count. `skip` is a queue
// index to leave out. The field is one byte wide, hence the limit of 255.
int SlowResponder::readyCount(int skip) const
{
    const qint64 now = m_clock();
    int n = 0;
    for (int i = 0; i < m_queue.size(); ++i)
        n += i != skip && m_queue.at(i).readyAtMs <= now ? 1 : 0;
    return std::min(n, 255);
}

// Returns the queue index of the message to hand out next, or -1. Among ready messages the one
// queued first goes first, even if another became ready sooner.
int SlowResponder::firstReady() const
{
    // A message handed out in parts goes on until its last part.
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).nextPart > 0)
            return i;
    }
    const qint64 now = m_clock();
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).readyAtMs <= now)
            return i;
    }
    return -1;
}

RdmMessage SlowResponder::handle(const RdmMessage& request)
{
    // The reason is captured per call, while the message count is read when the NACK is built, so
    // it reflects the queue at that moment.
    auto nack = [&](quint16 reason) {
        return request.response(E120::RESPONSE_TYPE_NACK_REASON, be16(reason), quint8(readyCount()));
    };
    if (request.subDevice != 0)
        return nack(E120::NR_SUB_DEVICE_OUT_OF_RANGE);
    const bool isGet = request.commandClass == E120::GET_COMMAND;
    if (request.pid == P::QUEUED_MESSAGE)
        return isGet ? fetch(request) : nack(E120::NR_UNSUPPORTED_COMMAND_CLASS);
    if (request.pid == P::STATUS_MESSAGES) {
        // No status messages are kept: always the empty list.
        return isGet ? request.response(E120::RESPONSE_TYPE_ACK, QByteArray(), quint8(readyCount()))
                     : nack(E120::NR_UNSUPPORTED_COMMAND_CLASS);
    }

    // The request is carried out now; only its answer waits.
    const RdmMessage final = isGet ? handleGet(request) : handleSet(request);
    // Only a GET that would succeed is split. A NACK goes out whole, even for a PID that has
    // parts.
    const bool inParts = isGet && m_parts.contains(request.pid) && final.responseType() == E120::RESPONSE_TYPE_ACK;
    if (const auto late = lateFor(request)) {
        Queued queued;
        queued.response = final;
        if (inParts)
            queued.parts = m_parts.value(request.pid);
        // Tenths of a second become milliseconds: 3 tenths and 50 ms late make the answer ready
        // 350 ms from now.
        queued.readyAtMs = m_clock() + qint64(late->tenths) * 100 + late->lateMs;
        queued.requestTransaction = request.transaction;
        m_queue.append(queued);
        return request.response(E120::RESPONSE_TYPE_ACK_TIMER, be16(late->tenths), quint8(readyCount()));
    }
    if (inParts) {
        // The controller asks the same GET again for each next part.
        const QList<QByteArray> parts = m_parts.value(request.pid);
        // Starts at 0 on first use. With three parts, the first two GETs get ACK_OVERFLOW with
        // parts 0 and 1; the third gets ACK with part 2 and sets the position back to 0. An empty
        // list gives one ACK without data.
        int& next = m_directPart[request.pid];
        const bool last = next + 1 >= parts.size();
        const RdmMessage part = request.response(
            last ? E120::RESPONSE_TYPE_ACK : E120::RESPONSE_TYPE_ACK_OVERFLOW, parts.value(next), quint8(readyCount()));
        next = last ? 0 : next + 1;
        return part;
    }
    RdmMessage out = final;
    // handleGet() and handleSet() leave the count at 0, so it is filled in here for direct
    // answers; fetch() does it for queued ones.
    out.messageCount = quint8(readyCount());
    return out;
}

RdmMessage SlowResponder::fetch(const RdmMessage& request)
{
    // The request must carry exactly one byte, the status type. Only STATUS_GET_LAST_MESSAGE is
    // treated specially; other values all ask for the next message.
    if (request.data.size() != 1)
        return request.response(E120::RESPONSE_TYPE_NACK_REASON, be16(E120::NR_FORMAT_ERROR), quint8(readyCount()));
    // Nothing to hand out: the status messages, of which there are none.
    auto emptyStatus = [&] {
        RdmMessage status = request.response(E120::RESPONSE_TYPE_ACK, QByteArray(), quint8(readyCount()));
        status.pid = P::STATUS_MESSAGES;
        return status;
    };
    // Works on a copy and keeps the queued PID and command class, so a GET QUEUED_MESSAGE may be
    // answered with a SET_RESPONSE for another PID. The transaction number is that of the
    // collecting request, not of the one answered late.
    auto asAnswerTo = [&](RdmMessage message) {
        message.destination = request.source;
        message.source = m_uid;
        message.transaction = request.transaction;
        message.subDevice = request.subDevice;
        return message;
    };

    // Repeats the last answer without taking anything from the queue, under the new transaction
    // number and with a fresh message count.
    if (quint8(request.data.at(0)) == E120::STATUS_GET_LAST_MESSAGE) {
        if (!m_lastHandedOut)
            return emptyStatus();
        RdmMessage again = asAnswerTo(*m_lastHandedOut);
        again.messageCount = quint8(readyCount());
        return again;
    }
    const int at = firstReady();
    if (at < 0)
        return emptyStatus();

    // This reference dies once the entry is removed, so what is needed from it is copied or read
    // before removeAt().
    Queued& queued = m_queue[at];
    RdmMessage out = asAnswerTo(queued.response);
    if (queued.parts.isEmpty()) {
        m_queue.removeAt(at);
        out.messageCount = quint8(readyCount());
    } else {
        const bool last = queued.nextPart + 1 >= queued.parts.size();
        out.data = queued.parts.value(queued.nextPart);
        // Parts before the last go out as ACK_OVERFLOW; the last one restores the type of the
        // stored answer.
        out.portOrResponseType = last ? queued.response.responseType() : E120::RESPONSE_TYPE_ACK_OVERFLOW;
        ++queued.nextPart;
        if (last)
            m_queue.removeAt(at);
        // While parts remain, the message is still in the queue and is left out of its own count.
        // After the last part it is already gone, so nothing needs skipping.
        out.messageCount = quint8(last ? readyCount() : readyCount(at));
    }
    // Stored part by part, so a repeat returns the latest part and not the whole message. An empty
    // status answer is not stored.
    m_lastHandedOut = out;
    return out;
}

RdmMessage SlowResponder::handleGet(const RdmMessage& request)
{
    auto ack = [&](const QByteArray& data) { return request.response(E120::RESPONSE_TYPE_ACK, data); };
    auto nack = [&](quint16 reason) { return request.response(E120::RESPONSE_TYPE_NACK_REASON, be16(reason)); };
    const Fixture& f = m_fixture;

    // Comes before the check for empty data because it is the one GET here that takes an argument,
    // the personality number.
    if (request.pid == P::DMX_PERSONALITY_DESCRIPTION) {
        if (request.data.size() != 1)
            return nack(E120::NR_FORMAT_ERROR);
        const quint8 n = quint8(request.data.at(0));
        if (n < 1 || n > kPersonalities)
            return nack(E120::NR_DATA_OUT_OF_RANGE);
        // Number, footprint, then text: personality 2 gives 02 00 04 followed by "4-channel
        // dimmer".
        return ack(QByteArray(1, char(n)) + be16(footprintOf(n)) + personalityDescription(n));
    }
    if (!request.data.isEmpty())
        return nack(E120::NR_FORMAT_ERROR);
    switch (request.pid) {
    case P::DEVICE_INFO:
        return ack(deviceInfo());
    case P::SUPPORTED_PARAMETERS:
        return ack(supportedParameters());
    case P::DEVICE_MODEL_DESCRIPTION:
        return ack(f.modelDescription);
    case P::MANUFACTURER_LABEL:
        return ack(f.manufacturerLabel);
    case P::DEVICE_LABEL:
        return ack(f.deviceLabel);
    case P::SOFTWARE_VERSION_LABEL:
        return ack(f.softwareVersionLabel);
    case P::DMX_PERSONALITY:
        return ack(QByteArray(1, char(f.personality)) + char(kPersonalities));
    case P::DMX_START_ADDRESS:
        return ack(be16(f.startAddress));
    case P::IDENTIFY_DEVICE:
        return ack(QByteArray(1, char(f.identify ? 1 : 0)));
    default:
        break;
    }
    // The ACK lets handle() hand the data out in parts; without it a PID known only from
    // answerInParts() would be refused.
    if (m_parts.contains(request.pid))
        return ack(m_parts.value(request.pid).join());
    return nack(E120::NR_UNKNOWN_PID);
}

// Each case checks size and range before it writes, so a refused SET leaves the fixture as it was.
RdmMessage SlowResponder::handleSet(const RdmMessage& request)
{
    auto ack = [&] { return request.response(E120::RESPONSE_TYPE_ACK, QByteArray()); };
    auto nack = [&](quint16 reason) { return request.response(E120::RESPONSE_TYPE_NACK_REASON, be16(reason)); };
    Fixture& f = m_fixture;
    const QByteArray& d = request.data;

    switch (request.pid) {
    case P::DEVICE_LABEL:
        // A label that is too long is refused, not shortened; an empty one is accepted and clears
        // the label.
        if (d.size() > kMaxLabel)
            return nack(E120::NR_FORMAT_ERROR);
        f.deviceLabel = d;
        return ack();
    case P::DMX_PERSONALITY:
        if (d.size() != 1)
            return nack(E120::NR_FORMAT_ERROR);
        if (quint8(d.at(0)) < 1 || quint8(d.at(0)) > kPersonalities)
            return nack(E120::NR_DATA_OUT_OF_RANGE);
        f.personality = quint8(d.at(0));
        return ack();
    case P::DMX_START_ADDRESS: {
        if (d.size() != 2)
            return nack(E120::NR_FORMAT_ERROR);
        // The whole footprint must fit the universe's 512 slots.
        const quint16 address = quint16((quint8(d.at(0)) << 8) | quint8(d.at(1)));
        // The footprint of the current personality sets the limit: 12 slots allow addresses up to
        // 501, since 501 + 12 - 1 = 512, and 4 slots up to 509.
        if (address < 1 || address + footprintOf(f.personality) - 1 > 512)
            return nack(E120::NR_DATA_OUT_OF_RANGE);
        f.startAddress = address;
        return ack();
    }
    case P::IDENTIFY_DEVICE:
        if (d.size() != 1)
            return nack(E120::NR_FORMAT_ERROR);
        if (quint8(d.at(0)) > 1)
            return nack(E120::NR_DATA_OUT_OF_RANGE);
        f.identify = d.at(0) == 1;
        return ack();
    // These PIDs can be read but not set, so the reason names the command class and not an unknown
    // PID.
    case P::DEVICE_INFO:
    case P::SUPPORTED_PARAMETERS:
    case P::DEVICE_MODEL_DESCRIPTION:
    case P::MANUFACTURER_LABEL:
    case P::SOFTWARE_VERSION_LABEL:
    case P::DMX_PERSONALITY_DESCRIPTION:
        return nack(E120::NR_UNSUPPORTED_COMMAND_CLASS);
    default:
        break;
    }
    return nack(m_parts.contains(request.pid) ? E120::NR_UNSUPPORTED_COMMAND_CLASS : E120::NR_UNKNOWN_PID);
}

QByteArray SlowResponder::supportedParameters() const
{
    // The required parameters (DEVICE_INFO, SOFTWARE_VERSION_LABEL,
    // DMX_START_ADDRESS, IDENTIFY_DEVICE, ...) are not listed (E1.20 10.4.1).
    QByteArray out;
    for (quint16 pid : { P::DEVICE_MODEL_DESCRIPTION, P::MANUFACTURER_LABEL, P::DEVICE_LABEL, P::DMX_PERSONALITY,
             P::DMX_PERSONALITY_DESCRIPTION })
        out += be16(pid);
    // PIDs given to answerInParts() are announced as well, two bytes each, so a controller can
    // discover them.
    for (auto it = m_parts.constBegin(); it != m_parts.constEnd(); ++it)
        out += be16(it.key());
    return out;
}

// The reply is 19 bytes with fixed positions, so the order of these appends is the layout.
// Footprint, personality and start address come from the current state and change with a SET.
QByteArray SlowResponder::deviceInfo() const
{
    const Fixture& f = m_fixture;
    QByteArray d;
    d += be16(0x0100);                                  // RDM Protocol Version 1.0
    d += be16(f.modelId);                               // Device Model ID
    d += be16(kProductCategoryFixtureFixed);            // Product Category
    d += be16(kSoftwareVersionId >> 16) + be16(kSoftwareVersionId & 0xFFFF); // Software Version ID
    d += be16(footprintOf(f.personality));              // DMX512 Footprint
    d += char(f.personality);                           // current personality
    d += char(kPersonalities);                          // personality count
    d += be16(f.startAddress);                          // DMX512 Start Address
    // Agrees with handle(), which refuses any sub-device other than 0.
    d += be16(0);                                       // Sub-Device Count
    d += char(0);                                       // Sensor Count
    return d;
}

} // namespace Ostrel::Test
