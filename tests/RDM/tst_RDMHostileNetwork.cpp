// A hostile peer on a real link: a plain UDP socket in the test bed's peer
// namespace plays an Art-Net node that answers polls and tables-of-devices
// requests, keeps one honest responder that answers what it is asked, and
// otherwise sends what it likes: a storm of replies nobody asked for from a
// UID it lists, then a table of 1,000 UIDs (broadcast and null ones among
// them) that never answer. The engine and the request queue run on their
// own timers as in the program.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetFixtures.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "StubCorvane.h"
#include "TestArtNet.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::PeerSocket;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

namespace {

const QByteArray kMac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x09 });
const QByteArray kHostileUid = kDummyUid0;
const QByteArray kLiveUid = kDummyUid1;
const QByteArray kDeviceInfo = bytes({ 0x01, 0x00, 0x00, 0x05, 0x01, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x01,
    0x01, 0x00, 0x01, 0x00, 0x00, 0x00 });

} // namespace

class tst_RDMHostileNetwork : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<PeerSocket> m_peer;
    std::unique_ptr<StubCorvane> m_corvane;
    std::unique_ptr<TestArtNet> m_engine;
    std::unique_ptr<RDMProcessor> m_rdm;
    QHostAddress m_us;
    QElapsedTimer m_clock;
    // What reached the peer: when (ms on m_clock), and what.
    struct Heard {
        qint64 at;
        quint16 opCode;
        QByteArray destination; // ArtRdm only
        int commandClass = 0;
    };
    QVector<Heard> m_heard;
    QVector<QList<QByteArray>> m_hostileTables;
    int m_longestQueue = 0;

    void send(const QByteArray& data) { m_peer->send(data, m_us, 6454); }

    // The node's side: answers what arrived, for `ms` milliseconds, calling
    // `everySlice` every 10 ms.
    void serve(int ms, const std::function<void()>& everySlice = {})
    {
        QElapsedTimer span;
        span.start();
        while (span.elapsed() < ms) {
            if (everySlice)
                everySlice();
            QElapsedTimer slice;
            slice.start();
            while (slice.elapsed() < 10) {
                const auto d = m_peer->receive(2);
                if (!d)
                    continue;
                const quint16 op = opCodeOf(d->data);
                Heard heard { m_clock.elapsed(), op, QByteArray() };
                if (op == 0x2000) {
                    const QHostAddress self = m_bed->link(0).peerAddress;
                    const quint32 ip = self.toIPv4Address();
                    send(pollReply(kMac, { int(ip >> 24), int((ip >> 16) & 0xFF), int((ip >> 8) & 0xFF), int(ip & 0xFF) }));
                } else if (op == 0x8000) {
                    send(todData(1, 0x00, 0x01, { kHostileUid, kLiveUid }));
                    for (int i = 0; i < m_hostileTables.size(); ++i)
                        send(todData(2 + i, 0x00, 0x02 + i, m_hostileTables.at(i)));
                } else if (op == 0x8300 && d->data.size() >= 47) {
                    heard.destination = d->data.mid(26, 6);
                    heard.commandClass = quint8(d->data.at(43));
                    if (heard.destination == kLiveUid) {
                        const int tn = quint8(d->data.at(38));
                        const int pid = (quint8(d->data.at(44)) << 8) | quint8(d->data.at(45));
                        send(artRdm(rdmReplyFrame(kLiveUid, tn, 0x00, 0, heard.commandClass + 1, pid,
                            pid == 0x0060 ? kDeviceInfo : QByteArray())));
                    }
                }
                m_heard.append(heard);
            }
            m_longestQueue = std::max(m_longestQueue, int(m_engine->sendQueue().size()));
        }
    }
    qint64 firstHeard(qint64 from, const std::function<bool(const Heard&)>& what) const
    {
        for (const Heard& h : m_heard) {
            if (h.at >= from && what(h))
                return h.at;
        }
        return -1;
    }
    // Whether the peer heard a datagram matching `what` in [from, to):
    // nothing heard at all is a failure, not an early arrival.
    bool heardBetween(qint64 from, qint64 to, const std::function<bool(const Heard&)>& what) const
    {
        const qint64 at = firstHeard(from, what);
        return at >= 0 && at < to;
    }
    ArtRdmDevice* record(const QByteArray& id) { return m_engine->responder(id); }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<ArtRdmDevice*>();
        RDM::RDMProtocol::Init();
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        Network::InterfaceController::Init();
        m_peer = m_bed->openPeerSocket(6454);
        QVERIFY2(m_peer && m_peer->isValid(), m_peer ? qPrintable(m_peer->errorString()) : "no socket");
        m_us = m_bed->link(0).localAddress;
        m_clock.start();
        m_corvane = std::make_unique<StubCorvane>();
        m_engine = std::make_unique<TestArtNet>(m_corvane.get(), true);
        m_rdm = std::make_unique<RDMProcessor>(m_engine.get());
    }
    void cleanupTestCase()
    {
        m_rdm.reset();
        m_engine.reset();
        m_corvane.reset();
        m_peer.reset();
        m_bed.reset();
    }

    void honestResponderFound()
    {
        serve(3000);
        QVERIFY(record(kLiveUid));
        QVERIFY(record(kLiveUid)->properties->fieldExists(QStringLiteral("Device Info")));
    }

    // Four seconds of ACK_OVERFLOW, QUEUED_MESSAGE with a message count and
    // ACK_TIMER from the listed hostile UID, about 3,600 a second, then the
    // honest responder is edited: polls, table requests and the edit leave
    // within a few seconds, the send queue stays short, the log quiet.
    void stormFromAListedUid()
    {
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        log.attach(Log::getLogger("RDM"));
        const qint64 start = m_clock.elapsed();
        int n = 0;
        serve(4000, [&] {
            for (int k = 0; k < 48; ++k, ++n) {
                const int tn = n % 256;
                switch (n % 3) {
                case 0:
                    send(artRdm(rdmReplyFrame(kHostileUid, tn, 0x03, 0, 0x21, 0x0050, bytes({ 0x00, n & 0xFF }))));
                    break;
                case 1:
                    send(artRdm(rdmReplyFrame(kHostileUid, tn, 0x00, 5, 0x21, 0x0020, bytes({ n & 0xFF }))));
                    break;
                default:
                    send(artRdm(rdmReplyFrame(kHostileUid, tn, 0x01, 0, 0x21, 0x0060, bytes({ 0x00, n & 0x01 }))));
                    break;
                }
            }
        });
        const qint64 after = m_clock.elapsed();
        m_rdm->SetRDMConfigInt(record(kLiveUid), 0x00F0, 7);
        serve(5000);
        qInfo("%d storm datagrams sent in %lld ms; longest send queue %d", n, after - start, m_longestQueue);
        QVERIFY2(m_longestQueue <= 20, qPrintable(QString::number(m_longestQueue)));
        QVERIFY(heardBetween(start, start + 1500, [](const Heard& h) { return h.opCode == 0x8000; }));
        const qint64 table = firstHeard(after, [](const Heard& h) { return h.opCode == 0x8000; });
        QVERIFY(table >= 0 && table < after + 1500);
        const qint64 poll = firstHeard(start, [](const Heard& h) { return h.opCode == 0x2000; });
        QVERIFY(poll >= 0 && poll < start + 4500);
        const qint64 set = firstHeard(after, [](const Heard& h) { return h.destination == kLiveUid && h.commandClass == 0x30; });
        QVERIFY2(set >= 0 && set < after + 2000, qPrintable(QString::number(set - after)));
        const qint64 seconds = (m_clock.elapsed() - start) / 1000 + 1;
        std::map<QString, int> perLine;
        for (const Test::LogCapture::Line& line : log.lines())
            ++perLine[line.text.left(40)];
        for (const auto& entry : perLine)
            QVERIFY2(entry.second <= 3 * seconds, qPrintable(QStringLiteral("%1 x %2").arg(entry.second).arg(entry.first)));
    }

    // A table of 1,000 UIDs with broadcast and null UIDs, then silence from
    // all of them: the honest responder's edit and the engine's polls and
    // table requests still leave at once; the silent are asked within the
    // budget.
    void silentTableOfAThousand()
    {
        QList<QByteArray> table;
        table << uidBytes(0xFFFFFFFFFFFFULL) << uidBytes(0x7A70FFFFFFFFULL) << uidBytes(0);
        for (quint64 i = 0; table.size() < 1000; ++i)
            table << uidBytes(0x123400000000ULL + i);
        for (int at = 0; at < table.size(); at += 200)
            m_hostileTables << table.mid(at, 200);
        m_longestQueue = 0;
        serve(2000);
        QTRY_COMPARE_WITH_TIMEOUT(m_rdm->deviceCount(), 2 + 997, 3000);
        QVERIFY(!record(uidBytes(0xFFFFFFFFFFFFULL)) && !record(uidBytes(0x7A70FFFFFFFFULL)) && !record(uidBytes(0)));
        const qint64 edit = m_clock.elapsed();
        m_rdm->SetRDMConfigInt(record(kLiveUid), 0x00F0, 9);
        serve(10000);
        const qint64 set = firstHeard(edit, [](const Heard& h) { return h.destination == kLiveUid && h.commandClass == 0x30; });
        QVERIFY2(set >= 0 && set < edit + 2000, qPrintable(QString::number(set - edit)));
        QVERIFY(heardBetween(edit, edit + 1500, [](const Heard& h) { return h.opCode == 0x8000; }));
        QVERIFY(heardBetween(edit, edit + 4500, [](const Heard& h) { return h.opCode == 0x2000; }));
        QVERIFY2(m_longestQueue <= 3 * RDMProcessor::kSilentBudget, qPrintable(QString::number(m_longestQueue)));
        QVERIFY(record(kLiveUid)->online);
    }
};

QTEST_GUILESS_MAIN(tst_RDMHostileNetwork)
#include "tst_RDMHostileNetwork.moc"
