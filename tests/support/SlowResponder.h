#pragma once
// An RDM responder that answers late, in every way ANSI E1.20 lets a
// responder do so, written from the standard and independent of the code
// under test. Request bytes in, response bytes out: a road hands it what
// reached the responder (an ArtRdm's RDM message, a frame on a DMX line)
// and carries back what it answers.
//
// It is a small fixed fixture (DEVICE_INFO, SUPPORTED_PARAMETERS, the
// labels, DMX_START_ADDRESS with a range check, IDENTIFY_DEVICE, two
// personalities) that can be told, per PID and command class, to answer
// ACK_TIMER instead: the real answer is then queued and handed out to
// GET QUEUED_MESSAGE once the estimate has passed (plus an extra delay, for
// a responder slower than it said), oldest first, under the fetch's
// transaction number with its own command class, PID and data, and the
// message count of what still waits; with nothing ready, the fetch gets an
// empty STATUS_MESSAGES. An answer may come in ACK_OVERFLOW parts, each next
// part fetched the way the first was (the same GET again, or GET
// QUEUED_MESSAGE again for a queued one).
//
// It writes down every GET and SET it takes, with the time, so tests can
// say "the SET was on the wire once" or "each label was asked once".
// Thread-safe: a USB worker calls it on its own thread while the test
// reads it.

#include "RdmMessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVector>

#include <functional>
#include <mutex>
#include <optional>

namespace Ostrel::Test {

class SlowResponder {
public:
    // Milliseconds on a monotonic scale; real time unless a test hands a
    // clock it steps.
    using Clock = std::function<qint64()>;
    static Clock steadyClock();

    // One GET or SET as the responder took it.
    struct Heard {
        qint64 atMs = 0;
        quint8 commandClass = 0;
        quint16 pid = 0;
        quint8 transaction = 0;
        QByteArray data;
        // The transaction numbers of the requests whose answers were queued
        // and not yet handed out in full when this one arrived.
        QVector<quint8> waiting;
    };

    // Its state, as its front panel would show it.
    struct Fixture {
        QByteArray deviceLabel = "Slow peer";
        QByteArray manufacturerLabel = "Late Lane Lighting";
        QByteArray modelDescription = "Tardy Wash 12";
        QByteArray softwareVersionLabel = "1.2.3";
        quint16 modelId = 0x0A12;
        quint16 startAddress = 1;
        quint8 personality = 1; // 1: 12 slots, 2: 4 slots
        bool identify = false;
    };
    // Footprint and description of personality 1 and 2.
    static quint16 footprintOf(quint8 personality);
    static QByteArray personalityDescription(quint8 personality);

    explicit SlowResponder(quint64 uid, Clock clock = steadyClock());
    SlowResponder(const SlowResponder&) = delete;
    SlowResponder& operator=(const SlowResponder&) = delete;

    QByteArray uid() const { return m_uid; }
    quint64 uidValue() const { return uidNumber(m_uid); }
    // The responder's clock, which the times it writes down are read on.
    qint64 nowMs() const { return m_clock(); }

    // ---- how it answers
    // GET_COMMAND or SET_COMMAND of `pid` is answered ACK_TIMER with
    // `tenths` (tenths of a second); the answer is ready `tenths` later plus
    // `lateMs`.
    void answerLate(quint8 commandClass, quint16 pid, quint16 tenths, int lateMs = 0);
    // Every GET and SET but QUEUED_MESSAGE and STATUS_MESSAGES: a proxy, or
    // a fixture busy with something else.
    void answerEverythingLate(quint16 tenths, int lateMs = 0);
    // GET of `pid` (a parameter of the maker's own, listed in
    // SUPPORTED_PARAMETERS) is answered with `parts` joined, in
    // ACK_OVERFLOW parts: each but the last ACK_OVERFLOW, the last ACK.
    void answerInParts(quint16 pid, const QList<QByteArray>& parts);
    // A message it queues itself (a change made at its front panel), ready
    // at once: `responseCommandClass` GET_COMMAND_RESPONSE or
    // SET_COMMAND_RESPONSE.
    void queueMessage(quint8 responseCommandClass, quint16 pid, const QByteArray& data);

    // ---- the wire
    // The response to one request message, or nothing (not for this UID, a
    // broadcast, a message that does not check).
    QByteArray answer(const QByteArray& request, RdmMessage::Framing framing);

    // ---- what it heard and holds
    QVector<Heard> heard() const;
    // GETs or SETs of `pid` taken.
    int count(quint8 commandClass, quint16 pid) const;
    // Answers queued and not yet handed out in full.
    int queuedCount() const;
    Fixture fixture() const;

private:
    struct Late {
        quint16 tenths = 0;
        int lateMs = 0;
    };
    struct Queued {
        RdmMessage response; // command class, PID, response type and data of the answer
        QList<QByteArray> parts;
        int nextPart = 0;
        qint64 readyAtMs = 0;
        int requestTransaction = -1; // -1: queued by the responder itself
    };

    RdmMessage handle(const RdmMessage& request);
    RdmMessage handleGet(const RdmMessage& request);
    RdmMessage handleSet(const RdmMessage& request);
    RdmMessage fetch(const RdmMessage& request);
    std::optional<Late> lateFor(const RdmMessage& request) const;
    int readyCount(int skip = -1) const;
    int firstReady() const;
    QByteArray supportedParameters() const;
    QByteArray deviceInfo() const;

    const QByteArray m_uid;
    const Clock m_clock;
    mutable std::mutex m_mutex; // guards everything below
    Fixture m_fixture;
    QHash<quint32, Late> m_late; // by command class << 16 | PID
    std::optional<Late> m_everythingLate;
    QHash<quint16, QList<QByteArray>> m_parts;
    QHash<quint16, int> m_directPart; // the next part of a transfer answered at once
    QVector<Queued> m_queue;
    std::optional<RdmMessage> m_lastHandedOut;
    QVector<Heard> m_heard;
};

} // namespace Ostrel::Test
