// The same response frames through both roads, row by row: an ArtRdm
// reaching the Art-Net engine's receive path (over a fake transport) and a
// frame read off a USB interface's line (its worker on its own thread),
// after one GET or SET the engine sent with transaction number 0x35. Each
// road must hand up the same signals, as E1.20 has them:
// - a NACK's reason code is handed up as its data (ack false);
// - ACK_TIMER hands up nothing but the wait's notice; the answer fetched
//   with GET QUEUED_MESSAGE is handed up under the PID, command class and
//   transaction number of the request it answers, a SET's too;
// - ACK_OVERFLOW parts are gathered and handed up once, whole; the next part
//   of a direct answer is asked for with the same request, of a queued one
//   with GET QUEUED_MESSAGE;
// - an empty STATUS_MESSAGES to a fetch means nothing is ready: the wait
//   goes on and is fetched again;
// - what a controller must not act on is dropped, and nothing more is asked:
//   ACK_TIMER without its two estimate bytes, a response addressed to
//   another controller, from a responder not asked, with another
//   transaction number, a bad checksum, a length that disagrees, a frame
//   cut short, a response class that does not answer the request, an
//   unknown response type.
// No request queue: what is checked is what the engine itself hands up.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ByteList.h"
#include "Log/Log.h"
#include "RdmPids.h"
#include "SlowPeerRoad.h"

#include <QtTest>

#include <mutex>

using namespace Ostrel;
using namespace Ostrel::Test;
using Kind = SlowPeerRoad::Kind;
namespace P = Ostrel::Test::RdmPids;

namespace {

const QByteArray kUid = uidBytes(0x7A7000000701ULL);
const QByteArray kOtherUid = uidBytes(0x7A7000000702ULL); // listed too, never asked
constexpr quint8 kTransaction = 0x35;
constexpr quint16 kLongPid = 0x8001;  // a parameter of the maker's own
constexpr quint16 kUnknownPid = 0x8123;

// One response of a row: what it answers and how it is made.
struct Step {
    enum class Asks { Original, Fetch };
    enum class Fault { None, WrongDestination, OtherResponder, WrongTransaction, BadChecksum, LengthMismatch, Truncated };
    Asks asks;
    int type;
    QByteArray data;
    int pid = -1;          // -1: the original request's
    int commandClass = -1; // -1: the original request's response class
    Fault fault = Fault::None;
};
using Asks = Step::Asks;
using Fault = Step::Fault;

// A signal the engine must hand up (always under kTransaction).
struct Reply {
    quint16 pid;
    QByteArray data;
    bool ack;
    bool isGet;
};

struct Row {
    const char* name;
    quint8 commandClass;
    quint16 pid;
    QByteArray data;
    QVector<Step> steps;
    QVector<Reply> replies;
    bool notice; // the engine tells of a wait
};

constexpr int ACK = E120::RESPONSE_TYPE_ACK;
constexpr int ACK_TIMER = E120::RESPONSE_TYPE_ACK_TIMER;
constexpr int NACK = E120::RESPONSE_TYPE_NACK_REASON;
constexpr int OVERFLOW = E120::RESPONSE_TYPE_ACK_OVERFLOW;
constexpr quint8 GET = E120::GET_COMMAND;
constexpr quint8 SET = E120::SET_COMMAND;

const QVector<Row>& rows()
{
    static const QByteArray label("Stage left");
    static const QVector<Row> table = {
        { "ACK", GET, P::DEVICE_LABEL, {}, { { Asks::Original, ACK, label } }, { { P::DEVICE_LABEL, label, true, true } }, false },
        { "ACK to a SET", SET, P::DEVICE_LABEL, "New", { { Asks::Original, ACK, {} } },
            { { P::DEVICE_LABEL, {}, true, false } }, false },
        { "NACK UNKNOWN_PID, its reason handed up", GET, kUnknownPid, {}, { { Asks::Original, NACK, hex("0000") } },
            { { kUnknownPid, hex("0000"), false, true } }, false },
        { "NACK DATA_OUT_OF_RANGE to a SET, its reason handed up", SET, P::DMX_START_ADDRESS, hex("01fe"),
            { { Asks::Original, NACK, hex("0006") } }, { { P::DMX_START_ADDRESS, hex("0006"), false, false } }, false },
        { "ACK_TIMER to a GET, not fetched yet (1 s)", GET, P::DEVICE_LABEL, {}, { { Asks::Original, ACK_TIMER, hex("000a") } },
            {}, true },
        { "ACK_TIMER to a SET, not fetched yet (1 s): no success yet", SET, P::DMX_START_ADDRESS, hex("0005"),
            { { Asks::Original, ACK_TIMER, hex("000a") } }, {}, true },
        { "queued answer to a GET", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK_TIMER, hex("0001") }, { Asks::Fetch, ACK, label } },
            { { P::DEVICE_LABEL, label, true, true } }, true },
        { "queued ACK to a SET", SET, P::DMX_START_ADDRESS, hex("0005"),
            { { Asks::Original, ACK_TIMER, hex("0001") }, { Asks::Fetch, ACK, {} } },
            { { P::DMX_START_ADDRESS, {}, true, false } }, true },
        { "queued NACK DATA_OUT_OF_RANGE to a SET", SET, P::DMX_START_ADDRESS, hex("01fe"),
            { { Asks::Original, ACK_TIMER, hex("0001") }, { Asks::Fetch, NACK, hex("0006") } },
            { { P::DMX_START_ADDRESS, hex("0006"), false, false } }, true },
        { "ACK_OVERFLOW then ACK", GET, P::SUPPORTED_PARAMETERS, {},
            { { Asks::Original, OVERFLOW, hex("0080 0081") }, { Asks::Original, ACK, hex("0082") } },
            { { P::SUPPORTED_PARAMETERS, hex("0080 0081 0082"), true, true } }, false },
        { "queued answer in ACK_OVERFLOW parts", GET, kLongPid, {},
            { { Asks::Original, ACK_TIMER, hex("0001") }, { Asks::Fetch, OVERFLOW, hex("a1a1a1a1") },
                { Asks::Fetch, OVERFLOW, hex("b2b2b2b2") }, { Asks::Fetch, ACK, hex("c3c3c3c3") } },
            { { kLongPid, hex("a1a1a1a1 b2b2b2b2 c3c3c3c3"), true, true } }, true },
        { "STATUS_MESSAGES while the answer is not ready", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK_TIMER, hex("0001") },
                { Asks::Fetch, ACK, {}, P::STATUS_MESSAGES, E120::GET_COMMAND_RESPONSE }, { Asks::Fetch, ACK, label } },
            { { P::DEVICE_LABEL, label, true, true } }, true },
        { "ACK_TIMER without its estimate", GET, P::DEVICE_LABEL, {}, { { Asks::Original, ACK_TIMER, {} } }, {}, false },
        { "addressed to another controller", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK, label, -1, -1, Fault::WrongDestination } }, {}, false },
        { "from a responder not asked", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK, label, -1, -1, Fault::OtherResponder } }, {}, false },
        { "another transaction number", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK, label, -1, -1, Fault::WrongTransaction } }, {}, false },
        { "bad checksum", GET, P::DEVICE_LABEL, {}, { { Asks::Original, ACK, label, -1, -1, Fault::BadChecksum } }, {},
            false },
        { "message length one more than its data", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK, label, -1, -1, Fault::LengthMismatch } }, {}, false },
        { "cut short", GET, P::DEVICE_LABEL, {}, { { Asks::Original, ACK, label, -1, -1, Fault::Truncated } }, {}, false },
        { "a SET's response to a GET", GET, P::DEVICE_LABEL, {},
            { { Asks::Original, ACK, label, -1, E120::SET_COMMAND_RESPONSE } }, {}, false },
        { "unknown response type", GET, P::DEVICE_LABEL, {}, { { Asks::Original, 0x05, label } }, {}, false },
    };
    return table;
}

// The responder of one row: answers the requests on the wire with the
// row's steps, in order, and notes anything it did not expect. Called on
// the USB worker's thread on that road.
class Script {
public:
    explicit Script(const Row& row)
        : m_row(row)
    {
    }

    QByteArray answer(const QByteArray& bytes, RdmMessage::Framing framing)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto request = RdmMessage::decode(bytes, framing);
        if (!request) {
            m_unexpected << QStringLiteral("a request that does not check: %1").arg(QString::fromLatin1(bytes.toHex()));
            return QByteArray();
        }
        m_asked << request->describe();
        if (m_next >= m_row.steps.size()) {
            m_unexpected << QStringLiteral("after the last step: %1").arg(request->describe());
            return QByteArray();
        }
        const Step& step = m_row.steps.at(m_next);
        const bool original = request->commandClass == m_row.commandClass && request->pid == m_row.pid && request->data == m_row.data;
        const bool fetch = request->commandClass == GET && request->pid == P::QUEUED_MESSAGE && request->data.size() == 1;
        if (step.asks == Asks::Original ? !original : !fetch) {
            m_unexpected << QStringLiteral("step %1 wanted %2, got %3")
                                .arg(m_next + 1)
                                .arg(step.asks == Asks::Original ? QStringLiteral("the request again") : QStringLiteral("GET QUEUED_MESSAGE"))
                                .arg(request->describe());
            return QByteArray();
        }
        ++m_next;

        RdmMessage response = request->response(quint8(step.type), step.data);
        response.pid = quint16(step.pid >= 0 ? step.pid : m_row.pid);
        response.commandClass = quint8(step.commandClass >= 0 ? step.commandClass : m_row.commandClass + 1);
        switch (step.fault) {
        case Fault::WrongDestination:
            response.destination[5] = char(response.destination.at(5) ^ 0x80);
            break;
        case Fault::OtherResponder:
            response.source = kOtherUid;
            break;
        case Fault::WrongTransaction:
            response.transaction = quint8(response.transaction + 1);
            break;
        default:
            break;
        }
        QByteArray out = response.encode(framing);
        const bool leftOut = framing == RdmMessage::Framing::ArtRdm;
        switch (step.fault) {
        case Fault::BadChecksum:
            out[out.size() - 1] = char(out.at(out.size() - 1) ^ 0x01);
            break;
        case Fault::LengthMismatch: {
            const int at = leftOut ? 1 : 2; // Message Length
            out[at] = char(quint8(out.at(at)) + 1);
            out.chop(2);
            const quint16 sum = RdmMessage::checksum(out, out.size(), leftOut);
            out.append(char(sum >> 8)).append(char(sum & 0xFF));
            break;
        }
        case Fault::Truncated:
            out.chop(3);
            break;
        default:
            break;
        }
        return out;
    }

    int consumed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_next;
    }
    QStringList unexpected() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unexpected;
    }
    QStringList asked() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }

private:
    const Row m_row;
    mutable std::mutex m_mutex;
    int m_next = 0;
    QStringList m_unexpected;
    QStringList m_asked;
};

QString describe(const QVector<Reply>& replies)
{
    QStringList out;
    for (const Reply& r : replies) {
        out << QStringLiteral("[%1 PID 0x%2 tn %3 %4 %5]")
                   .arg(r.isGet ? QStringLiteral("GET") : QStringLiteral("SET"))
                   .arg(r.pid, 4, 16, QLatin1Char('0'))
                   .arg(kTransaction)
                   .arg(r.ack ? QStringLiteral("ACK") : QStringLiteral("NACK"))
                   .arg(QString::fromLatin1(r.data.toHex()));
    }
    return out.isEmpty() ? QStringLiteral("none") : out.join(QLatin1Char(' '));
}

} // namespace

class tst_RDMRoadsAgree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Log::init(false); }

    void sameFramesSameSignals_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("row");
        for (Kind kind : { Kind::ArtNetFake, Kind::Usb }) {
            for (int i = 0; i < rows().size(); ++i)
                QTest::newRow(SlowPeerRoad::rowName(kind, rows().at(i).name)) << int(kind) << i;
        }
    }
    void sameFramesSameSignals()
    {
        QFETCH(int, road);
        QFETCH(int, row);
        const Row& r = rows().at(row);

        auto script = std::make_shared<Script>(r);
        const QVector<SlowPeerRoad::Peer> peers = {
            { kUid, [script](const QByteArray& request, RdmMessage::Framing framing) { return script->answer(request, framing); } },
            { kOtherUid, [](const QByteArray&, RdmMessage::Framing) { return QByteArray(); } },
        };
        SlowPeerRoad::Options options;
        options.withQueue = false;
        auto roadway = SlowPeerRoad::make(Kind(road), peers, options);
        QVERIFY(roadway);
        QVERIFY(roadway->waitForResponders(5000));
        ArtNet::ArtRdmDevice* device = roadway->record(kUid);
        ArtNet::I_ArtNet* engine = roadway->engine();

        int sendID = -1;
        const quint8 sent = r.commandClass == GET ? engine->RDM_GET(device, r.pid, r.data, sendID, kTransaction)
                                                  : engine->RDM_SET(device, r.pid, r.data, sendID, kTransaction);
        QCOMPARE(sent, kTransaction);
        QVERIFY(sendID >= 0);
        roadway->serveUntil([&] { return script->consumed() == r.steps.size(); }, 3000);
        roadway->serve(500); // anything more it hands up or asks

        QVector<Reply> got;
        QStringList wrongRecord;
        for (const EngineEvents::Reply& e : roadway->engineEvents().replies) {
            got.append({ quint16((e.pid >> 8) | (e.pid << 8)), e.data, e.ack, e.isGet });
            if (e.device != device || e.transID != kTransaction)
                wrongRecord << QStringLiteral("reply %1 under tn %2").arg(got.size()).arg(e.transID);
        }
        const QString context = QStringLiteral("got %1, want %2; the responder was asked: %3")
                                    .arg(describe(got), describe(r.replies), script->asked().join(QStringLiteral(", ")));
        bool same = got.size() == r.replies.size();
        for (int i = 0; same && i < got.size(); ++i) {
            same = got.at(i).pid == r.replies.at(i).pid && got.at(i).data == r.replies.at(i).data
                && got.at(i).ack == r.replies.at(i).ack && got.at(i).isGet == r.replies.at(i).isGet;
        }
        QVERIFY2(same, qPrintable(context));
        QVERIFY2(wrongRecord.isEmpty(), qPrintable(wrongRecord.join(QStringLiteral(", ")) + QStringLiteral("; ") + context));
        QVERIFY2(script->unexpected().isEmpty(), qPrintable(script->unexpected().join(QStringLiteral("; "))));
        QVERIFY2(script->consumed() == r.steps.size(),
            qPrintable(QStringLiteral("only %1 of %2 responses were asked for; %3").arg(script->consumed()).arg(r.steps.size()).arg(context)));

        const auto& notices = roadway->engineEvents().ackTimers;
        if (!r.notice) {
            QVERIFY2(notices.isEmpty(), qPrintable(QStringLiteral("%1 ACK_TIMER notices").arg(notices.size())));
            return;
        }
        QVERIFY2(!notices.isEmpty(), "no ACK_TIMER notice");
        for (const EngineEvents::AckTimer& n : notices) {
            QVERIFY(n.device == device);
            QCOMPARE(quint16((n.pid >> 8) | (n.pid << 8)), r.pid);
            QCOMPARE(n.transID, kTransaction);
        }
    }
};

QTEST_GUILESS_MAIN(tst_RDMRoadsAgree)
#include "tst_RDMRoadsAgree.moc"
