#pragma once
// RDM responders on a simulated DMX line, written from E1.20 independently
// of the code under test: they answer DISC_UNIQUE_BRANCH (colliding when
// several answer at once), DISC_MUTE and DISC_UN_MUTE, and may misbehave in
// the ways discovery must survive. GET and SET requests go to whoever a
// test attached to a responder's UID (answerRequests), e.g. a slow
// responder; nobody else answers them.

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <functional>
#include <random>

namespace Ostrel::Test {

class SimulatedBus {
public:
    enum class Kind {
        Normal,
        IgnoresMute,   // answers DISC_MUTE but keeps answering DISC_UNIQUE_BRANCH
        Ghost,         // answers DISC_UNIQUE_BRANCH, never DISC_MUTE
        Late,          // answers within the read window, but late
        VeryLate,      // answers after the read window: heard in the next read
        ExtraBytes,    // three stray bytes after its discovery reply
        ShortReply,    // its discovery reply lacks the last byte
        ShortPreamble, // `preamble` bytes of preamble (0 to 7)
    };

    struct Responder {
        quint64 uid = 0;
        Kind kind = Kind::Normal;
        int preamble = 7;
        bool muted = false;
    };

    // The controller UID replies are addressed to.
    explicit SimulatedBus(const QByteArray& controllerUID);

    void add(quint64 uid, Kind kind = Kind::Normal, int preamble = 7);
    // GET and SET requests addressed to `uid` are answered by `answer`: the
    // request frame (start code first) in, what the responder puts on the
    // line out. Discovery of `uid` goes on as for any responder added.
    using RequestAnswer = std::function<QByteArray(const QByteArray& frame)>;
    void answerRequests(quint64 uid, RequestAnswer answer);
    void remove(quint64 uid);
    QVector<Responder>& responders() { return m_responders; }
    // Every `every`-th silent read gets a few random bytes (0: never).
    void setNoise(int every, unsigned seed = 1);

    // A request frame as written on the line (start code first). Returns
    // what the line carries back within the read window.
    QByteArray transact(const QByteArray& frame);
    // DMX frames and replies seen (for tests of the line).
    int dubCount = 0;
    int muteCount = 0;
    int unMuteCount = 0;
    int otherCount = 0;
    // How long after the request the last answer of the latest transaction
    // began, in microseconds (a late responder's delay).
    qint64 lastAnswerDelayUs = 0;
    static constexpr qint64 kLateDelayUs = 10000; // inside the 15 ms read window

    // Independent encoders (E1.20 7.5 and 6.2).
    static QByteArray encodeDiscoveryReply(quint64 uid, int preamble);
    static QByteArray responseFrame(quint64 source, const QByteArray& dest, quint8 transaction, quint8 responseType,
        quint8 commandClass, quint16 pid, const QByteArray& data);
    static QByteArray uidBytes(quint64 uid);
    // Answers sent at once, as the line carries them (none: silence).
    static QByteArray collide(const QVector<QByteArray>& answers);

private:
    QByteArray m_controller;
    QVector<Responder> m_responders;
    QByteArray m_carryOver; // a very late reply, heard in the next read
    QHash<quint64, RequestAnswer> m_requestAnswers;
    int m_noiseEvery = 0;
    int m_silentReads = 0;
    std::mt19937 m_random;
};

} // namespace Ostrel::Test
