/*
 * Answers request frames the way the added RDM responders would on a shared line. transact() reads
 * each request at fixed byte offsets, picks the responders it concerns, builds their replies with
 * the static encoders and leaves through one exit, which puts held-back bytes first and may fill
 * silence with noise. Mute flags, held-back bytes and the noise state live on between calls, so an
 * answer depends on the requests before it. Nothing here locks, so calls on one bus must not
 * overlap.
 */
#include "SimulatedBus.h"

namespace Ostrel::Test {

SimulatedBus::SimulatedBus(const QByteArray& controllerUID)
    : m_controller(controllerUID)
{
}

void SimulatedBus::add(quint64 uid, Kind kind, int preamble)
{
    // Only ShortPreamble uses the length given; every other kind gets 7. The responder starts
    // un-muted, and a UID added twice becomes two responders.
    m_responders.append({ uid, kind, kind == Kind::ShortPreamble ? preamble : 7, false });
}

void SimulatedBus::answerRequests(quint64 uid, RequestAnswer answer)
{
    m_requestAnswers.insert(uid, std::move(answer));
}

void SimulatedBus::remove(quint64 uid)
{
    // Takes out the first match only. Its entry in m_requestAnswers stays, so transact() checks
    // that the responder is still present before using one.
    for (int i = 0; i < m_responders.size(); ++i) {
        if (m_responders.at(i).uid == uid) {
            m_responders.removeAt(i);
            return;
        }
    }
}

void SimulatedBus::setNoise(int every, unsigned seed)
{
    m_noiseEvery = every;
    m_random.seed(seed);
}

QByteArray SimulatedBus::uidBytes(quint64 uid)
{
    QByteArray out;
    for (int shift = 40; shift >= 0; shift -= 8)
        out.append(static_cast<char>((uid >> shift) & 0xFF));
    return out;
}

QByteArray SimulatedBus::encodeDiscoveryReply(quint64 uid, int preamble)
{
    // E1.20 Table 7-1: preamble 0xFE, separator 0xAA, each UID byte as
    // (byte | 0xAA, byte | 0x55), then the checksum of those 12 bytes alike.
    QByteArray out(preamble, char(0xFE));
    out.append(char(0xAA));
    quint16 sum = 0;
    const QByteArray uidb = uidBytes(uid);
    // The receiver gets a byte back by ANDing its pair: 0x7A goes out as 0xFA, 0x7F, and 0xFA &
    // 0x7F is 0x7A. The sum runs over the encoded bytes, at most 12 * 255 = 3060, so it cannot
    // overflow. With 7 preamble bytes the reply is 24 bytes long.
    for (char c : uidb) {
        const quint8 b = static_cast<quint8>(c);
        out.append(char(b | 0xAA));
        out.append(char(b | 0x55));
        sum = quint16(sum + quint8(b | 0xAA) + quint8(b | 0x55));
    }
    out.append(char((sum >> 8) | 0xAA));
    out.append(char((sum >> 8) | 0x55));
    out.append(char((sum & 0xFF) | 0xAA));
    out.append(char((sum & 0xFF) | 0x55));
    return out;
}

QByteArray SimulatedBus::responseFrame(quint64 source, const QByteArray& dest, quint8 transaction, quint8 responseType,
    quint8 commandClass, quint16 pid, const QByteArray& data)
{
    QByteArray f;
    f.append(char(0xCC));                      // start code
    f.append(char(0x01));                      // sub-start code
    // Counts the 24 header bytes and the data but not the checksum: 2 data bytes give 26 here and
    // a 28-byte frame. It is one byte, so data must stay within 231 bytes. `dest` must hold 6
    // bytes or all later fields shift.
    f.append(char(24 + data.size()));          // message length
    f.append(dest.left(6));                    // destination UID
    f.append(uidBytes(source));                // source UID
    f.append(char(transaction));               // transaction number
    f.append(char(responseType));              // response type
    f.append(char(0));                         // message count
    f.append(char(0)).append(char(0));         // sub-device
    f.append(char(commandClass));              // command class
    f.append(char(pid >> 8)).append(char(pid & 0xFF)); // PID
    f.append(char(data.size()));               // PDL
    f.append(data);                            // parameter data
    quint16 sum = 0;
    for (char c : qAsConst(f))
        sum = quint16(sum + quint8(c));
    f.append(char(sum >> 8)).append(char(sum & 0xFF)); // checksum
    return f;
}

QByteArray SimulatedBus::collide(const QVector<QByteArray>& answers)
{
    // The receiver sees the bits of all drivers on the wire (a wired OR of
    // each byte position, as in a dominant-high line), which garbles the
    // checksum.
    QByteArray wire;
    // One answer passes unchanged and none gives an empty result. Shorter answers are padded with
    // zeros, which leave the longer one's tail as it was. Identical answers also come out intact.
    for (const QByteArray& a : answers) {
        if (wire.size() < a.size())
            wire.append(QByteArray(a.size() - wire.size(), '\0'));
        for (int i = 0; i < a.size(); ++i)
            wire[i] = char(quint8(wire.at(i)) | quint8(a.at(i)));
    }
    return wire;
}

QByteArray SimulatedBus::transact(const QByteArray& frame)
{
    QByteArray heard = m_carryOver;
    m_carryOver.clear();
    lastAnswerDelayUs = 0;
    auto answering = [this](const Responder& r) {
        if (r.kind == Kind::Late)
            lastAnswerDelayUs = qMax(lastAnswerDelayUs, kLateDelayUs);
    };
    auto finish = [&](QByteArray reply) {
        heard.append(reply);
        // Only a read with nothing at all to hear counts as silent, held-back bytes included. With
        // `every` 3, the 3rd, 6th and 9th silent reads get 1 to 6 bytes. The test for > 0 must
        // come first, as it keeps the modulo from dividing by zero.
        if (heard.isEmpty() && m_noiseEvery > 0 && ++m_silentReads % m_noiseEvery == 0) {
            const int n = 1 + int(m_random() % 6);
            for (int i = 0; i < n; ++i)
                heard.append(char(m_random() & 0xFF));
        }
        return heard;
    };
    // Requests only: start code, sub-start code, then at least a header.
    if (frame.size() < 26 || quint8(frame.at(0)) != 0xCC || frame.at(1) != 0x01) {
        ++otherCount;
        return finish(QByteArray());
    }
    auto u48 = [&](int offset) {
        quint64 v = 0;
        for (int i = 0; i < 6; ++i)
            v = (v << 8) | quint8(frame.at(offset + i));
        return v;
    };
    const quint64 dest = u48(3);
    const quint8 cc = quint8(frame.at(20));
    const quint16 pid = quint16((quint8(frame.at(21)) << 8) | quint8(frame.at(22)));
    const QByteArray controller = frame.mid(9, 6);
    const bool broadcast = dest == 0xFFFFFFFFFFFFULL;

    if (cc == 0x10 && pid == 0x0003) { // DISC_UN_MUTE
        ++unMuteCount;
        for (Responder& r : m_responders)
            if (broadcast || r.uid == dest)
                r.muted = false;
        return finish(QByteArray());
    }
    if (cc == 0x10 && pid == 0x0002) { // DISC_MUTE
        ++muteCount;
        QByteArray reply;
        for (Responder& r : m_responders) {
            if (r.uid != dest || r.kind == Kind::Ghost)
                continue;
            if (r.kind != Kind::IgnoresMute)
                r.muted = true;
            // Control field 0x0000: no sub-devices, not managed, no boot loader.
            answering(r);
            const QByteArray muteFrame = responseFrame(r.uid, controller, 0, 0x00, 0x11, 0x0002, QByteArray(2, '\0'));
            // Held back whole for the next transact(), which hears it in front of its own answer
            // whatever that request was.
            if (r.kind == Kind::VeryLate)
                m_carryOver.append(muteFrame);
            else
                reply.append(muteFrame);
        }
        return finish(reply);
    }
    if (cc == 0x10 && pid == 0x0001 && frame.size() >= 24 + 12) { // DISC_UNIQUE_BRANCH
        ++dubCount;
        const quint64 lower = u48(24);
        const quint64 upper = u48(30);
        QVector<QByteArray> answers;
        for (const Responder& r : qAsConst(m_responders)) {
            // Both bounds are inclusive, so a range with lower equal to upper still reaches that
            // one UID.
            if (r.muted || r.uid < lower || r.uid > upper)
                continue;
            QByteArray a = encodeDiscoveryReply(r.uid, r.preamble);
            if (r.kind == Kind::ExtraBytes)
                a.append(QByteArray::fromHex("5a5a5a"));
            if (r.kind == Kind::ShortReply)
                a.chop(1);
            // Must come before the answer joins `answers`: a very late reply takes no part in this
            // collision.
            if (r.kind == Kind::VeryLate) {
                m_carryOver.append(a);
                continue;
            }
            answering(r);
            answers.append(a);
        }
        return finish(collide(answers));
    }
    if ((cc == 0x20 || cc == 0x30) && m_requestAnswers.contains(dest)) { // GET_COMMAND, SET_COMMAND
        ++otherCount;
        for (const Responder& r : qAsConst(m_responders)) {
            if (r.uid == dest) // still on the line
                return finish(m_requestAnswers.value(dest)(frame));
        }
        return finish(QByteArray());
    }
    ++otherCount;
    return finish(QByteArray());
}

} // namespace Ostrel::Test
