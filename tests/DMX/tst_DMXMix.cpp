// The DMX merge against a reference model of its slot rule, and its sinks,
// pools, time-outs and counters.
#include "MergeFixture.h"

#include <QtTest>

#include <algorithm>

using namespace Ostrel::DMX;
using namespace Ostrel::Test::Merge;

namespace {

constexpr quint64 kStart = 1000; // the clock when a case starts

// One packet of a case: when it is filed (ms after the start), by which of
// the case's senders, its start code, priority and slot values.
struct Packet {
    int atMs;
    int sender;
    quint8 startCode;
    quint8 priority;
    QByteArray values;
    unsigned sequence = 0;
};

// What the universe should show, worked out independently of the engine:
// per slot the largest (priority, level) pair among the live senders,
// compared priority first, starting from (0, 0). A sender's priority for a
// slot is its live per-slot priority, else its level packet's priority.
struct ModelSender {
    QByteArray levels;
    quint8 priority = 0;
    QByteArray perSlot; // empty: none live
};

QPair<QByteArray, QByteArray> referenceMerge(const QVector<ModelSender>& live)
{
    QByteArray levels(DMX_SLOT_COUNT, '\0');
    QByteArray priorities(DMX_SLOT_COUNT, '\0');
    for (int i = 0; i < DMX_SLOT_COUNT; ++i) {
        QPair<int, int> best(0, 0);
        for (const ModelSender& s : live) {
            const int p = s.perSlot.isEmpty() ? s.priority : quint8(s.perSlot[i]);
            best = std::max(best, qMakePair(p, int(quint8(s.levels[i]))));
        }
        priorities[i] = char(best.first);
        levels[i] = char(best.second);
    }
    return { levels, priorities };
}

} // namespace

Q_DECLARE_METATYPE(Packet)
Q_DECLARE_METATYPE(Sender)

class tst_DMXMix : public QObject {
    Q_OBJECT

private slots:
    void init() { startPage(0, kStart); }

    // Each case files its packets on universe 0, lets the clock run to the
    // check time and compares sink 0 with the model over the senders the
    // case says are alive then.
    void slotRule_data()
    {
        QTest::addColumn<QVector<Sender>>("senders");
        QTest::addColumn<QVector<Packet>>("packets");
        QTest::addColumn<int>("checkAtMs");
        QTest::addColumn<QVector<int>>("liveLevels");   // senders whose levels count
        QTest::addColumn<QVector<int>>("livePerSlot");  // ... and whose 0xDD counts
        QTest::addColumn<int>("sourceMask");             // the pool slots of the live senders
        QTest::addColumn<bool>("published");             // the check's merge published a result
        QTest::addColumn<int>("merges");                 // merges in the second of the check

        const QByteArray a = pattern(7, 3), b = pattern(13, 200), c = pattern(1, 0), d = pattern(0, 60);
        QByteArray dd(DMX_SLOT_COUNT, char(0));
        dd[0] = char(200); // slot 1 at 200, slot 2 at 50, the rest 0
        dd[1] = char(50);

        QTest::newRow("two Art-Net senders at 100: higher level per slot")
            << QVector<Sender> { artnet(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 100, a }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("sACN 150 beats Art-Net 100 on every slot, also lower levels")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 150, d }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("priority 0 senders merge highest level against the empty start")
            << QVector<Sender> { sacn(1), sacn(2) }
            << QVector<Packet> { { 0, 0, 0x00, 0, a }, { 0, 1, 0x00, 0, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("equal levels and priorities tie")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 100, c }, { 0, 1, 0x00, 100, c } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("per-slot 200/50 against fixed 100: slot 1 from the first, slot 2 from the second")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 100, d }, { 0, 0, 0xDD, 0, dd }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> { 0 } << 0x3 << true << 1;
        QTest::newRow("0xDD before the level packet: the claim is lost, per-slot absent")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0xDD, 0, dd }, { 0, 0, 0x00, 100, d }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("0xDD without level packets contributes nothing")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0xDD, 0, QByteArray(DMX_SLOT_COUNT, char(255)) }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 1 } << QVector<int> {} << 0x1 << true << 1;
        QTest::newRow("start code 0x17 is ignored")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x17, 250, QByteArray(DMX_SLOT_COUNT, char(255)) }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 1 } << QVector<int> {} << 0x1 << true << 1;
        QTest::newRow("Art-Net silent exactly 4000 ms is still alive")
            << QVector<Sender> { artnet(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 100, a }, { 0, 1, 0x00, 100, b }, { 4000, 1, 0x00, 100, b } } << 4000
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << false << 1;
        QTest::newRow("Art-Net silent 4001 ms has dropped out")
            << QVector<Sender> { artnet(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 100, a }, { 0, 1, 0x00, 100, b }, { 4000, 1, 0x00, 100, b } } << 4001
            << QVector<int> { 1 } << QVector<int> {} << 0x2 << true << 2;
        QTest::newRow("sACN silent 2500 ms is still alive")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 120, d }, { 0, 1, 0x00, 100, b } } << 2500
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("sACN silent 2501 ms has dropped out")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 120, d }, { 0, 1, 0x00, 100, b } } << 2501
            << QVector<int> { 1 } << QVector<int> {} << 0x2 << true << 1;
        QTest::newRow("0xDD expires 2500 ms after its last packet, the levels live on")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 90, d }, { 0, 0, 0xDD, 0, dd }, { 0, 1, 0x00, 100, b },
                   { 2000, 0, 0x00, 90, d }, { 2000, 1, 0x00, 100, b } }
            << 2501 << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 2;
        QTest::newRow("0xDD still counts at 2500 ms")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 90, d }, { 0, 0, 0xDD, 0, dd }, { 0, 1, 0x00, 100, b },
                   { 2000, 0, 0x00, 90, d }, { 2000, 1, 0x00, 100, b } }
            << 2500 << QVector<int> { 0, 1 } << QVector<int> { 0 } << 0x3 << false << 1;
        QTest::newRow("Art-Net is one sender per address, whatever its key")
            << QVector<Sender> { { DMX_SRC_ARTNET, 5, 1, 1 }, { DMX_SRC_ARTNET, 5, 2, 2 } }
            << QVector<Packet> { { 0, 0, 0x00, 100, QByteArray(DMX_SLOT_COUNT, char(255)) }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 1 } << QVector<int> {} << 0x1 << true << 1;
        QTest::newRow("sACN is one sender per CID: two CIDs from one address are two")
            << QVector<Sender> { sacn(1, 5), sacn(2, 5) }
            << QVector<Packet> { { 0, 0, 0x00, 100, a }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("sACN: one CID from two addresses is one sender")
            << QVector<Sender> { sacn(1, 5), sacn(1, 6) }
            << QVector<Packet> { { 0, 0, 0x00, 100, QByteArray(DMX_SLOT_COUNT, char(255)) }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 1 } << QVector<int> {} << 0x1 << true << 1;
        QTest::newRow("kind 1 is keyed by the first key byte only")
            << QVector<Sender> { { DMX_SRC_KIND_1, 1, 7, 1 }, { DMX_SRC_KIND_1, 2, 7, 2 } }
            << QVector<Packet> { { 0, 0, 0x00, 100, QByteArray(DMX_SLOT_COUNT, char(255)) }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 1 } << QVector<int> {} << 0x1 << true << 1;
        QTest::newRow("kind 1 times out after 100 ms")
            << QVector<Sender> { { DMX_SRC_KIND_1, 1, 7, 1 }, artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 200, a }, { 0, 1, 0x00, 100, b } } << 101
            << QVector<int> { 1 } << QVector<int> {} << 0x2 << true << 1;

        // A lone sender whose per-slot packet gives most slots priority 0:
        // against the empty start its levels still show there.
        QByteArray zeroMostly(DMX_SLOT_COUNT, char(0));
        zeroMostly[0] = char(120);
        QTest::newRow("lone sACN sender, per-slot priority 0: its level still shows")
            << QVector<Sender> { sacn(1) }
            << QVector<Packet> { { 0, 0, 0x00, 100, d }, { 0, 0, 0xDD, 0, zeroMostly } } << 1
            << QVector<int> { 0 } << QVector<int> { 0 } << 0x1 << true << 1;
        QTest::newRow("per-slot 100 ties fixed 100: the higher level per slot")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0x00, 30, a }, { 0, 0, 0xDD, 0, QByteArray(DMX_SLOT_COUNT, char(100)) },
                   { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> { 0 } << 0x3 << true << 1;
        // RDM (0xCC) packets of a sender never seen with levels (0x17 above):
        // not filed, not counted; the next sender takes the slot.
        QTest::newRow("start code 0xCC from a new sender is ignored")
            << QVector<Sender> { sacn(1), artnet(2) }
            << QVector<Packet> { { 0, 0, 0xCC, 250, QByteArray(DMX_SLOT_COUNT, char(255)) }, { 0, 1, 0x00, 100, b } } << 1
            << QVector<int> { 1 } << QVector<int> {} << 0x1 << true << 1;
        // sACN allows 0 to 200; a larger value is merged as it came.
        QTest::newRow("priority 250 is not clamped to 200")
            << QVector<Sender> { sacn(1), sacn(2) }
            << QVector<Packet> { { 0, 0, 0x00, 250, d }, { 0, 1, 0x00, 200, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> {} << 0x3 << true << 1;
        QTest::newRow("per-slot priority 255 is not clamped")
            << QVector<Sender> { sacn(1), sacn(2) }
            << QVector<Packet> { { 0, 0, 0x00, 0, d }, { 0, 0, 0xDD, 0, QByteArray(DMX_SLOT_COUNT, char(255)) },
                   { 0, 1, 0x00, 250, b } } << 1
            << QVector<int> { 0, 1 } << QVector<int> { 0 } << 0x3 << true << 1;
        // The sequence value is stored, not judged: a late packet is merged.
        QTest::newRow("a late sequence number is merged")
            << QVector<Sender> { sacn(1) }
            << QVector<Packet> { { 0, 0, 0x00, 100, a, 10 }, { 500, 0, 0x00, 100, c, 9 } } << 501
            << QVector<int> { 0 } << QVector<int> {} << 0x1 << true << 2;

        // Sixteen live senders; a seventeenth is dropped until one of them
        // has been silent for longer than its time-out.
        QVector<Sender> many;
        QVector<Packet> first, later;
        for (int n = 0; n < 17; ++n) {
            many << artnet(quint32(n + 1));
            first << Packet { 0, n, 0x00, 100, pattern(n + 1, n * 11) };
        }
        QVector<int> sixteen;
        for (int n = 0; n < 16; ++n)
            sixteen << n;
        QTest::newRow("the seventeenth sender is ignored") << many << first << 1 << sixteen << QVector<int> {} << 0xFFFF << true << 1;
        later = first;
        for (int n = 1; n < 16; ++n)
            later << Packet { 2000, n, 0x00, 100, pattern(n + 1, n * 11) };
        later << Packet { 4001, 16, 0x00, 100, pattern(17, 16 * 11) };
        QVector<int> afterExpiry = sixteen;
        afterExpiry.removeFirst();
        afterExpiry << 16;
        QTest::newRow("the seventeenth takes the slot of one that timed out") << many << later << 4002 << afterExpiry
                                                                            << QVector<int> {} << 0xFFFF << true << 2;
    }

    void slotRule()
    {
        QFETCH(QVector<Sender>, senders);
        QFETCH(QVector<Packet>, packets);
        QFETCH(int, checkAtMs);
        QFETCH(QVector<int>, liveLevels);
        QFETCH(QVector<int>, livePerSlot);
        QFETCH(int, sourceMask);
        QFETCH(bool, published);
        QFETCH(int, merges);

        QVector<ModelSender> last(senders.size());
        int now = 0;
        for (const Packet& p : packets) {
            if (p.atMs != now) {
                now = p.atMs;
                settle(kStart + quint64(now));
            }
            QVERIFY(file(0, senders[p.sender], p.startCode, p.priority, p.values, p.sequence));
            if (p.startCode == 0x00) {
                last[p.sender].levels = p.values;
                last[p.sender].priority = p.priority;
            } else if (p.startCode == 0xDD) {
                last[p.sender].perSlot = p.values;
            }
        }
        // The check comes after the last packet: the merge runs once the
        // clock has moved.
        QVERIFY(checkAtMs > now || checkAtMs == packets.last().atMs);
        // A consumer has read the result so far.
        DMX_sink[0].change_flags = 0;
        settle(kStart + quint64(checkAtMs));

        QVector<ModelSender> live;
        for (int n : liveLevels) {
            ModelSender s = last[n];
            if (!livePerSlot.contains(n))
                s.perSlot.clear();
            live << s;
        }
        const tag_sDMX_sink& sink = DMX_sink[0];
        QCOMPARE(int(sink.status.source_count), liveLevels.size());
        QCOMPARE(liveSources(sink.pool), liveLevels.size());
        const auto expected = referenceMerge(live);
        QCOMPARE(levelsOf(sink), expected.first);
        QCOMPARE(prioritiesOf(sink), expected.second);
        QCOMPARE(bool(sink.status.flags & DMX_SINK_PER_SLOT_PRIORITY), !livePerSlot.isEmpty());
        QCOMPARE(int(sink.status.source_mask), sourceMask);
        QCOMPARE(int(sink.change_flags), published ? 0x00FF : 0);
        if (QTest::currentDataTag() == QByteArray("a late sequence number is merged"))
            QCOMPARE(sink.pool->src[0].last_sequence, 9u);

        // The next whole second: the merges of the check's second are its figure.
        settle((kStart + quint64(checkAtMs)) / 1000 * 1000 + 1001);
        QCOMPARE(int(sink.merges_last_second), merges);
    }

    // The last sender gone: the sink keeps its last levels, reports no
    // source and says it lost them.
    void lastSenderLeavesLevelsAndLost()
    {
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(3, 1)));
        settle(kStart + 10);
        QCOMPARE(int(DMX_sink[0].status.source_count), 1);
        settle(kStart + 4011);
        const tag_sDMX_sink& sink = DMX_sink[0];
        QCOMPARE(int(sink.status.source_count), 0);
        QVERIFY(sink.status.flags & DMX_SINK_LOST);
        QVERIFY(sink.status.flags & DMX_SINK_VALID);
        QCOMPARE(levelsOf(sink), pattern(3, 1));
    }

    // Senders of universes without a pool are not filed and take no buffer.
    void unconfiguredUniverseIgnored()
    {
        const int freeBefore = DMX_buf_free_count();
        QVERIFY(!DMXmix_need_universe(32));
        QVERIFY(file(32, artnet(1), 0x00, 100, pattern(1, 1)));
        QCOMPARE(DMX_buf_free_count(), freeBefore);
        QVERIFY(DMXmix_need_universe(31));
    }

    // A kept buffer ends with one holder (the slot), a repeated packet keeps
    // the old buffer and marks nothing changed, so no new merge.
    void identicalPacketsOnlyRefresh()
    {
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(5, 5)));
        settle(kStart + 10);
        const tag_sDMX_buf* kept = DMX_pool[0].src[0].level_buf;
        QVERIFY(kept);
        QCOMPARE(int(kept->use_count), 1);
        const quint64 merged = DMX_sink[0].last_processing_time;
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(5, 5)));
        QCOMPARE(DMX_pool[0].src[0].level_buf, kept);
        QCOMPARE(int(DMX_pool[0].changed), 0);
        settle(kStart + 3000);
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(5, 5)));
        settle(kStart + 6000); // 3000 ms after the last packet: alive
        QCOMPARE(int(DMX_sink[0].status.source_count), 1);
        QCOMPARE(DMX_sink[0].last_processing_time, merged);
    }

    void packetsPerSecond_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("expected");
        QTest::newRow("every 25 ms") << 25 << 40 << 40;
        QTest::newRow("255 in one second") << 3 << 255 << 255;
        QTest::newRow("300 in one second wrap") << 3 << 300 << 300 % 256;
    }

    // Packets counted in one whole second, within the 8-bit counter.
    void packetsPerSecond()
    {
        QFETCH(int, intervalMs);
        QFETCH(int, packets);
        QFETCH(int, expected);
        startPage(0, 10000); // the first tick sets the next boundary: 11000
        // Two seconds of packets: the sink sums the senders of its last
        // merge, so its total follows one second later.
        for (quint64 second : { 10001, 11001 }) {
            for (int n = 0; n < packets; ++n) {
                mergeClock().set(qint64(second) + n * intervalMs);
                QVERIFY(file(0, artnet(1), 0x00, 100, pattern(1, n)));
            }
            settle(second + 1000);
            QCOMPARE(int(DMX_pool[0].src[0].packets_per_second), expected);
        }
        QCOMPARE(int(DMX_sink[0].status.packets_per_second), expected);
    }

    // Two sinks with one configuration word: the second copies the first.
    void copySinkSharesTheResult()
    {
        DMXmix_sink_configure(5, tag_uDMX_sink_config::make(0, 0xFF, true));
        round();
        QCOMPARE(DMX_sink[5].master, &DMX_sink[0]);
        QCOMPARE(DMX_sink[5].pool, DMX_sink[0].pool);
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(9, 2)));
        settle(kStart + 10);
        QVERIFY(DMX_sink[5].status.flags & DMX_SINK_COPY);
        QVERIFY(!(DMX_sink[0].status.flags & DMX_SINK_COPY));
        QCOMPARE(DMX_sink[5].level_out, DMX_sink[0].level_out);
        QCOMPARE(int(DMX_sink[5].level_out->use_count), 2);
        QCOMPARE(levelsOf(DMX_sink[5]), pattern(9, 2));
        // Universe 5 lost its only sink and its pool.
        QVERIFY(!DMXmix_need_universe(5));
    }

    // The kind mask picks the senders a sink merges.
    void kindMaskSelectsSenders_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("sources");
        QTest::addColumn<QByteArray>("levels");
        QTest::newRow("every kind") << 0xFF << 2 << pattern(0, 200);
        QTest::newRow("Art-Net only") << int(DMX_SRC_ARTNET) << 1 << pattern(0, 10);
        QTest::newRow("sACN only") << int(DMX_SRC_SACN) << 1 << pattern(0, 200);
        QTest::newRow("a kind nobody sends") << int(DMX_SRC_KIND_2) << 0 << QByteArray();
    }

    void kindMaskSelectsSenders()
    {
        QFETCH(int, mask);
        QFETCH(int, sources);
        QFETCH(QByteArray, levels);
        DMXmix_sink_configure(1, tag_uDMX_sink_config::make(0, quint8(mask), true));
        round();
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(0, 10)));
        QVERIFY(file(0, sacn(1), 0x00, 100, pattern(0, 200)));
        settle(kStart + 10);
        QCOMPARE(int(DMX_sink[1].status.source_count), sources);
        QCOMPARE(levelsOf(DMX_sink[1]), levels);
    }

    // With 32 pools busy a 33rd universe gets none; the sink is left
    // unconfigured. No layout of 32 sinks keeps every pool busy while one
    // of them moves, so a pool with a second holder stands in for that.
    void thirtyThirdUniverseLeftUnconfigured()
    {
        DMX_pool[0].sink_count = 2;
        DMXmix_sink_configure(0, tag_uDMX_sink_config::make(100, 0xFF, true));
        round();
        QCOMPARE(DMX_sink[0].config.word, 0u);
        QVERIFY(!DMX_sink[0].pool);
        QVERIFY(!DMXmix_need_universe(100));
        QVERIFY(DMXmix_need_universe(0)); // still held by its other holder
    }

    void configureIgnoresSinksPastTheLast()
    {
        DMXmix_sink_configure(32, tag_uDMX_sink_config::make(100, 0xFF, true));
        DMXmix_sink_configure(1000, tag_uDMX_sink_config::make(100, 0xFF, true));
        round();
        QVERIFY(!DMXmix_need_universe(100));
    }

    // Disabling a sink releases its pool and every buffer of it.
    void releasingEverythingFreesEveryBuffer()
    {
        for (int n = 0; n < 16; ++n) {
            QVERIFY(file(quint16(n), artnet(quint32(n + 1)), 0x00, 100, pattern(n, 1)));
            QVERIFY(file(quint16(n), sacn(quint8(n)), 0xDD, 0, pattern(1, n)));
            QVERIFY(file(quint16(n), sacn(quint8(n)), 0x00, 100, pattern(1, n)));
        }
        settle(kStart + 10);
        for (unsigned k = 0; k < DMX_SINK_COUNT; ++k)
            DMXmix_sink_configure(k, tag_uDMX_sink_config::make(quint16(k), 0xFF, false));
        round();
        for (quint16 u = 0; u < 32; ++u)
            QVERIFY(!DMXmix_need_universe(u));
        // Only the input reserve stays taken.
        QCOMPARE(DMX_buf_free_count(), DMX_BUF_COUNT - DMX_SINK_COUNT);
    }

    // The merge reads its clock itself: each packet carries the time it was
    // filed, and a sender expires at the first step past its time-out,
    // whoever moved the clock in between.
    void packetsCarryTheTimeTheyWereFiled()
    {
        mergeClock().set(kStart + 7);
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(1, 1)));
        mergeClock().advance(13);
        QVERIFY(file(0, sacn(2), 0x00, 100, pattern(1, 2)));
        QCOMPARE(DMX_pool[0].src[0].level_time, kStart + 7);
        QCOMPARE(DMX_pool[0].src[1].level_time, kStart + 20);
        mergeClock().set(kStart + 20 + 2500);
        round();
        round();
        QCOMPARE(liveSources(DMX_sink[0].pool), 2);
        mergeClock().advance(1);
        round();
        QCOMPARE(liveSources(DMX_sink[0].pool), 1);
        round(); // the sink is merged again in the round after the expiry
        QCOMPARE(DMX_sink[0].last_processing_time, quint64(kStart + 20 + 2501));
        QCOMPARE(int(DMX_sink[0].status.source_count), 1);
    }

    // A packet filed while the clock still reads 0 gets a real time, so the
    // sender's next packet finds it again instead of claiming a new slot.
    void packetBeforeTheClockIsSetKeepsItsSender()
    {
        DMXmix_init();
        startClock(0);
        DMXmix_sink_configure(0, tag_uDMX_sink_config::make(0, 0xFF, true));
        round();
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(1, 1)));
        QVERIFY(file(0, artnet(1), 0x00, 100, pattern(1, 2)));
        QCOMPARE(liveSources(DMX_sink[0].pool), 1);
        QVERIFY(DMX_pool[0].src[0].level_time != 0);
    }

    // The buffer search wraps round and fails cleanly when all are taken.
    void bufferAllocation()
    {
        DMX_buf_init();
        QVector<tag_sDMX_buf*> taken;
        while (tag_sDMX_buf* buf = DMX_buf_new())
            taken << buf;
        QCOMPARE(taken.size(), DMX_BUF_COUNT);
        QCOMPARE(DMX_buf_free_count(), 0);
        DMX_buf_free(taken[7]);
        QCOMPARE(DMX_buf_new(), taken[7]);
        DMX_buf_free(taken[7]);
        DMX_buf_free(taken[7]);
        QCOMPARE(int(taken[7]->use_count), 0); // never below 0
        for (int n = 0; n < 300; ++n)
            DMX_buf_use(taken[8]);
        QCOMPARE(int(taken[8]->use_count), 255);
        QCOMPARE(DMX_buf_compare(taken[1], nullptr), -1);
    }
};

QTEST_GUILESS_MAIN(tst_DMXMix)
#include "tst_DMXMix.moc"
