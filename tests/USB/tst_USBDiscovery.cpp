// RDM discovery against simulated responder buses: the frame sequence of a
// pass, populations from none to 512 (adjacent, random, the extreme UIDs),
// responders that misbehave, repeated passes, responders that move or go.
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "USB/RdmFrame.h"
#include "UsbRig.h"

#include <QSignalSpy>
#include <QtTest>

#include <random>

using namespace Ostrel;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::Test::SimulatedBus;
using Ostrel::Test::UsbRig;
using Ostrel::USB::USBWorker;
using Kind = SimulatedBus::Kind;
namespace F = Ostrel::USB::RdmFrame;
namespace E120 = Ostrel::RDMCore::E120;

namespace {

// One responder to be put on the simulated bus. populations() hands over all three values; the
// other tests that loop over members pass on the UID alone.
struct Member {
    quint64 uid;
    Kind kind;
    int preamble;
};
using Population = QVector<Member>;

// Consecutive UIDs differ in their lowest bits only, so their replies keep colliding until the
// searched range has become very narrow.
Population sequential(int n, quint64 first = 0x7A7000000001, Kind kind = Kind::Normal)
{
    Population p;
    for (int i = 0; i < n; ++i)
        p.append({ first + quint64(i), kind, 7 });
    return p;
}

// The generator's output for a given seed is fixed by the C++ standard, so a row has the same UIDs
// in each run and a failure can be repeated.
Population randomUIDs(int n, unsigned seed)
{
    std::mt19937_64 random(seed);
    // A UID drawn twice is skipped and another drawn in its place, so the result holds exactly n
    // different ones.
    QSet<quint64> seen;
    Population p;
    while (p.size() < n) {
        const quint64 uid = random() % 0xFFFFFFFFFFFFULL; // never the broadcast UID
        if (!seen.contains(uid)) {
            seen.insert(uid);
            p.append({ uid, Kind::Normal, 7 });
        }
    }
    return p;
}

// What a frame on the line asks: command class, PID, and for a
// DISC_UNIQUE_BRANCH its bounds.
struct Asked {
    quint8 cc;
    quint16 pid;
    // The bounds stay 0 unless the PID is DISC_UNIQUE_BRANCH; compare the PID before relying on
    // them.
    quint64 lower = 0;
    quint64 upper = 0;
    quint64 dest = 0;
};
// Offsets count from the start code at 0: destination at 3, command class at 20, PID at 21 and 22
// with the high byte first. The length is not checked here, so the frame must be a complete one.
Asked asked(const QByteArray& frame)
{
    Asked a { quint8(frame.at(20)), quint16((quint8(frame.at(21)) << 8) | quint8(frame.at(22))) };
    a.dest = F::uidToNumber(frame.mid(3, 6));
    // The data begins at byte 24, after the PDL: six bytes of lower bound, then six of upper
    // bound.
    if (a.pid == E120::DISC_UNIQUE_BRANCH) {
        a.lower = F::uidToNumber(frame.mid(24, 6));
        a.upper = F::uidToNumber(frame.mid(30, 6));
    }
    return a;
}

} // namespace

// Lets QFETCH and addColumn carry a Population through QVariant. The macro has to stand at global
// scope, outside the unnamed namespace that holds the type.
Q_DECLARE_METATYPE(Population)

class tst_USBDiscovery : public QObject {
    Q_OBJECT

    // Runs one pass, checking every range on the stack after each reply.
    int runPass(UsbRig& rig, int max)
    {
        // Returns the number of queue steps the pass took, -1 if it reached max or stalled, and -2
        // if a range on the stack was malformed. Callers therefore test for a result above 0.
        rig.worker->StartDiscovery();
        int n = 0;
        while (rig.worker->isDiscovering()) {
            // An empty queue while the worker still reports a running pass means that nothing
            // would ever end the loop, so it counts as a failure at once.
            if (n == max || rig.worker->pendingPackets().isEmpty())
                return -1;
            rig.worker->ProcessRDMQueue();
            ++n;
            for (const auto& b : rig.worker->pendingBranches()) {
                // The bounds are unsigned, so a step below 0 would wrap to a huge number. Such a
                // value shows up either as a lower bound above the upper one or as an upper bound
                // beyond kMaxUID.
                if (b.lower > b.upper || b.upper > F::kMaxUID) {
                    qWarning("bad range %llx..%llx", b.lower, b.upper);
                    return -2;
                }
            }
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // QSignalSpy stores signal arguments as QVariant and needs the pointer type registered to
        // do so.
        qRegisterMetaType<ArtRdmDevice*>();
    }

    void oneResponder()
    {
        UsbRig rig;
        rig.bus.add(0x7A70FFFFFF05);
        // Attached before the pass starts, since it has to catch the lines logged while the pass
        // runs.
        Test::LogCapture log;
        log.attach(Log::getLogger("USB"));
        QSignalSpy added(&rig.engine, &I_ArtNet::ArtRDMDeviceAdded);
        QVERIFY(rig.discover() > 0);

        const auto frames = rig.serial->frames();
        // One responder needs no splitting: two un-mutes, the whole range, one mute and the whole
        // range again. Any more frames would mean that a clean reply was taken for a collision.
        QCOMPARE(frames.size(), 5);
        const Asked unmute1 = asked(frames.at(0)), unmute2 = asked(frames.at(1)), dub = asked(frames.at(2)),
                    mute = asked(frames.at(3)), recheck = asked(frames.at(4));
        QCOMPARE(unmute1.pid, E120::DISC_UN_MUTE);
        QCOMPARE(unmute2.pid, E120::DISC_UN_MUTE);
        // The un-mute goes to the broadcast UID so that responders still muted from an earlier
        // pass answer again.
        QCOMPARE(unmute1.dest, quint64(0xFFFFFFFFFFFF));
        QCOMPARE(dub.pid, E120::DISC_UNIQUE_BRANCH);
        QCOMPARE(dub.lower, quint64(0));
        QCOMPARE(dub.upper, quint64(0xFFFFFFFFFFFE));
        QCOMPARE(mute.pid, E120::DISC_MUTE);
        QCOMPARE(mute.dest, quint64(0x7A70FFFFFF05));
        QCOMPARE(recheck.pid, E120::DISC_UNIQUE_BRANCH); // the whole range again: silence ends the pass
        QCOMPARE(recheck.lower, quint64(0));
        QCOMPARE(recheck.upper, quint64(0xFFFFFFFFFFFE));
        for (const QByteArray& f : frames) {
            QCOMPARE(f.at(15), '\0'); // transaction 0
            // Byte 20 is the command class, and 0x10 is DISCOVERY_COMMAND. The cast matters
            // because QCOMPARE wants both sides of the same type, and at() yields a char.
            QCOMPARE(f.at(20), char(0x10));
        }

        QCOMPARE(added.count(), 1);
        auto* r = added.at(0).at(0).value<ArtRdmDevice*>();
        QCOMPARE(r->UID, QByteArray::fromHex("7A70FFFFFF05"));
        {
            // The record and the engine's list are read under the responder lock; the braces
            // release it before the log is checked.
            ArtNet::ResponderLocker lock;
            QCOMPARE(r->owner, static_cast<ArtNet::I_ArtNetDevice*>(rig.node));
            QVERIFY(r->online);
            QCOMPARE(r->timeToLive, quint8(120));
            QCOMPARE(r->properties->getField(QStringLiteral("UID"))->getValue(), r->UID);
            QCOMPARE(rig.engine.GetRDMDevices().size(), 1);
        }
        QVERIFY(log.texts().contains(QStringLiteral("DISCOVERY FINISHED, FOUND 1 DEVICES")));
        // Compared with the logged text letter for letter, so the spelling here has to follow the
        // one in the worker.
        QVERIFY(log.texts().contains(QStringLiteral("ADDUBG DEVUCE")));
    }

    void noResponder()
    {
        UsbRig rig;
        Test::LogCapture log;
        log.attach(Log::getLogger("USB"));
        QCOMPARE(rig.discover(), 3); // two un-mutes, one unanswered DISC_UNIQUE_BRANCH
        QVERIFY(log.texts().contains(QStringLiteral("DISCOVERY FINISHED, FOUND 0 DEVICES")));
        // Silence over the whole range is a full answer: a pass that finds nobody still counts as
        // complete.
        QVERIFY(rig.worker->lastPassComplete());
    }

    void populations_data()
    {
        QTest::addColumn<Population>("members");
        // 0 leaves silent reads silent; with 1, as in the noisy line test below, every one of them
        // brings noise.
        QTest::addColumn<int>("noiseEvery");
        QTest::addColumn<QList<quint64>>("notFound"); // members discovery cannot find

        QTest::newRow("none") << Population() << 0 << QList<quint64>();
        QTest::newRow("one") << sequential(1) << 0 << QList<quint64>();
        QTest::newRow("two adjacent") << sequential(2) << 0 << QList<quint64>();
        QTest::newRow("ten adjacent") << sequential(10) << 0 << QList<quint64>();
        QTest::newRow("64 random") << randomUIDs(64, 64) << 0 << QList<quint64>();
        QTest::newRow("512 adjacent") << sequential(512) << 0 << QList<quint64>();
        QTest::newRow("512 random") << randomUIDs(512, 512) << 0 << QList<quint64>();
        // Both bounds of the first range are themselves valid UIDs, so a search that treated
        // either as exclusive would miss one of these two.
        QTest::newRow("extremes 0 and FFFFFFFFFFFE")
            << Population { { 0, Kind::Normal, 7 }, { 0xFFFFFFFFFFFE, Kind::Normal, 7 } } << 0 << QList<quint64>();
        // Under halving, 0 and 1 answer together until the range is down to 0 to 1, and the pair
        // at the top behaves likewise. This drives the search to its full depth at both ends.
        QTest::newRow("extremes and their neighbours")
            << Population { { 0, Kind::Normal, 7 }, { 1, Kind::Normal, 7 }, { 0xFFFFFFFFFFFD, Kind::Normal, 7 },
                   { 0xFFFFFFFFFFFE, Kind::Normal, 7 } }
            << 0 << QList<quint64>();

        const Population ten = sequential(10, 0x4A4000000100);
        // Puts one misbehaving responder beside ten ordinary ones, so a row also shows that the
        // odd one does not hide its neighbours. It works on a copy, which leaves the ten unchanged
        // for the next row.
        auto with = [&](Member odd) {
            Population p = ten;
            p.append(odd);
            return p;
        };
        // The sum ends in 1105, the UID the following rows use. A responder that stays audible
        // after its mute must still be reported, and the pass must still end.
        QTest::newRow("ignores mute") << with({ 0x4A4000000105 + 0x1000, Kind::IgnoresMute, 7 }) << 0 << QList<quint64>();
        // It shows up in the search but does not confirm the mute, so it has to be left out of the
        // found responders.
        QTest::newRow("ghost: answers DUB, never mute")
            << with({ 0x4A4000001105, Kind::Ghost, 7 }) << 0 << QList<quint64> { 0x4A4000001105 };
        // There is no valid range above this UID, so giving up on it must not push a bound past
        // the top.
        QTest::newRow("ghost at the top UID")
            << with({ 0xFFFFFFFFFFFE, Kind::Ghost, 7 }) << 0 << QList<quint64> { 0xFFFFFFFFFFFE };
        QTest::newRow("answers late") << with({ 0x4A4000001105, Kind::Late, 7 }) << 0 << QList<quint64>();
        QTest::newRow("extra bytes after its reply") << with({ 0x4A4000001105, Kind::ExtraBytes, 7 }) << 0 << QList<quint64>();
        QTest::newRow("short reply")
            << with({ 0x4A4000001105, Kind::ShortReply, 7 }) << 0 << QList<quint64> { 0x4A4000001105 };
        // The counterpart at the bottom: giving up on UID 0 must not take a bound below zero.
        QTest::newRow("short reply at UID 0") << with({ 0, Kind::ShortReply, 7 }) << 0 << QList<quint64> { 0 };
        for (int p = 0; p < 7; ++p)
            QTest::newRow(qPrintable(QStringLiteral("preamble of %1").arg(p)))
                << with({ 0x4A4000001105, Kind::ShortPreamble, p }) << 0 << QList<quint64>();
        // Eight neighbours from 0x10 to 0x17, with preambles from none to the full seven, so their
        // colliding replies are also out of step with each other.
        QTest::newRow("all shortened preambles, adjacent") << [] {
            Population p;
            for (int i = 0; i < 8; ++i)
                p.append({ 0x10 + quint64(i), Kind::ShortPreamble, i });
            return p;
        }() << 0 << QList<quint64>();
        QTest::newRow("line noise on silent reads") << ten << 3 << QList<quint64>();
        QTest::newRow("line noise, 64 random") << randomUIDs(64, 7) << 2 << QList<quint64>();
        // All kinds share one bus, with noise as well. Only the ghost at 0x2222 and the short
        // reply at 0x4444 may be missing at the end.
        QTest::newRow("every kind at once") << [&] {
            Population p = ten;
            p.append({ 0x1111, Kind::IgnoresMute, 7 });
            p.append({ 0x2222, Kind::Ghost, 7 });
            p.append({ 0x3333, Kind::ExtraBytes, 7 });
            p.append({ 0x4444, Kind::ShortReply, 7 });
            p.append({ 0x5555, Kind::ShortPreamble, 2 });
            p.append({ 0x6666, Kind::Late, 7 });
            return p;
        }() << 5 << QList<quint64> { 0x2222, 0x4444 };
    }
    void populations()
    {
        QFETCH(Population, members);
        QFETCH(int, noiseEvery);
        QFETCH(QList<quint64>, notFound);
        UsbRig rig;
        for (const Member& m : members)
            rig.bus.add(m.uid, m.kind, m.preamble);
        rig.bus.setNoise(noiseEvery, 99);
        QSignalSpy added(&rig.engine, &I_ArtNet::ArtRDMDeviceAdded);

        // Bounded: a full search per responder (48 levels, both halves) plus
        // the give-up tries of a misbehaving one.
        const int bound = 200 * (members.size() + 1) + 1000;
        // The bound is 1200 for an empty bus, 3400 for eleven members and 103600 for 512. A pass
        // that needs more comes back as -1 and not as an endless test.
        const int transactions = runPass(rig, bound);
        QVERIFY2(transactions > 0, qPrintable(QStringLiteral("pass did not end cleanly: %1").arg(transactions)));

        // Members listed as not to be found are left out, and since whole sets are compared,
        // finding one of them fails the row just as missing another does.
        QSet<quint64> expected;
        for (const Member& m : members)
            if (!notFound.contains(m.uid))
                expected.insert(m.uid);
        QCOMPARE(rig.foundUIDs(), expected);
        // The set of found UIDs would hide a responder announced twice; the signal count does not.
        QCOMPARE(added.count(), expected.size());
        // A range left on the stack would mean that the pass ended without having settled that
        // part of the UID space.
        QVERIFY(rig.worker->pendingBranches().isEmpty());
    }

    void veryLateRespondersNeverInventUIDs()
    {
        UsbRig rig;
        const Population ten = sequential(10, 0x4A4000000100);
        for (const Member& m : ten)
            rig.bus.add(m.uid);
        // Whether this one is found is left open. What matters is that its delayed bytes do not
        // spoil the search for the other ten.
        rig.bus.add(0x4A4000002000, Kind::VeryLate);
        QVERIFY(runPass(rig, 5000) > 0);
        const QSet<quint64> found = rig.foundUIDs();
        for (const Member& m : ten)
            QVERIFY(found.contains(m.uid));
        // Ten ordinary responders and at most the very late one.
        QVERIFY(found.size() <= 11);
        // The ten end in 0100 to 0109, so 010A is the first UID past them. Anything else would
        // have been pieced together from bytes of different replies.
        for (quint64 uid : found)
            QVERIFY(uid == 0x4A4000002000 || (uid >= 0x4A4000000100 && uid < 0x4A400000010A));
    }

    void muteRepliesCountOnlyFromTheMutedUID_data()
    {
        QTest::addColumn<QByteArray>("muteReply");
        QTest::addColumn<bool>("added");
        const QByteArray ctrl = ArtNet::RMD_CONTROLLET_UD;
        // A correct answer to the mute: from UID 0x42, transaction 0, class 0x11 for a discovery
        // response, PID 0x0002 for DISC_MUTE and two data bytes. Each refused reply below, apart
        // from the noise, differs from it in one respect.
        const QByteArray good = SimulatedBus::responseFrame(0x0042, ctrl, 0, 0, 0x11, 0x0002, QByteArray(2, '\0'));
        QTest::newRow("from the muted UID") << good << true;
        QTest::newRow("after stray bytes") << QByteArray::fromHex("00FE") + good << true;
        QTest::newRow("from another UID")
            << SimulatedBus::responseFrame(0x0043, ctrl, 0, 0, 0x11, 0x0002, QByteArray(2, '\0')) << false;
        QByteArray bad = good;
        bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x01);
        QTest::newRow("bad checksum") << bad << false;
        QTest::newRow("noise") << QByteArray::fromHex("CC01123456") << false;
        // PID 0x0003 is DISC_UN_MUTE: the right sender and a valid frame, but the answer to
        // another question.
        QTest::newRow("not a mute response")
            << SimulatedBus::responseFrame(0x0042, ctrl, 0, 0, 0x11, 0x0003, QByteArray(2, '\0')) << false;
    }
    void muteRepliesCountOnlyFromTheMutedUID()
    {
        QFETCH(QByteArray, muteReply);
        QFETCH(bool, added);
        UsbRig rig;
        rig.bus.add(0x0042);
        QSignalSpy addedSpy(&rig.engine, &I_ArtNet::ArtRDMDeviceAdded);
        rig.worker->StartDiscovery();
        for (int i = 0; i < 3; ++i) // un-mute, un-mute, the first DISC_UNIQUE_BRANCH
            rig.worker->ProcessRDMQueue();
        // Makes sure that the mute is the next frame out; otherwise the scripted reply below would
        // answer something else and the row would prove nothing.
        QCOMPARE(asked(rig.worker->pendingPackets().first().packet).pid, E120::DISC_MUTE);
        rig.serial->scriptReply(muteReply);
        rig.worker->ProcessRDMQueue();
        // Checked after this single step, so the announcement must come from the mute reply itself
        // and not from later frames of the pass.
        QCOMPARE(addedSpy.count(), added ? 1 : 0);
    }

    void secondPass()
    {
        UsbRig rig;
        for (const Member& m : sequential(3))
            rig.bus.add(m.uid);
        QSignalSpy added(&rig.engine, &I_ArtNet::ArtRDMDeviceAdded);
        QSignalSpy online(&rig.engine, &I_ArtNet::ArtRDMDeviceOnline);
        QSignalSpy offline(&rig.engine, &I_ArtNet::ArtRDMDeviceOffline);
        QVERIFY(rig.discover() > 0);
        QCOMPARE(added.count(), 3);
        ArtRdmDevice* first = added.at(0).at(0).value<ArtRdmDevice*>();
        {
            ArtNet::ResponderLocker lock;
            // Set by hand in place of waiting for the engine's clock, and under the lock because
            // the record is shared.
            first->online = false; // its time to live ran out meanwhile
            first->timeToLive = 0;
        }
        QVERIFY(rig.discover() > 0);
        // The count is still that of the first pass: a UID the engine already knows gets its old
        // record back, and only the one that was offline is reported online.
        QCOMPARE(added.count(), 3);
        QCOMPARE(online.count(), 1);
        QCOMPARE(online.at(0).at(0).value<ArtRdmDevice*>(), first);
        QCOMPARE(offline.count(), 0);
        ArtNet::ResponderLocker lock;
        QCOMPARE(first->timeToLive, quint8(120));
        // Seeing the three again must not append them to the node's list a second time.
        QCOMPARE(rig.node->responders.size(), 3);
    }

    void responderMovesFromAnotherNode()
    {
        UsbRig rig;
        rig.bus.add(0x7A70FFFFFF00);
        USB::USBArtNetDevice other(nullptr, &rig.engine);
        // Built by hand to look like an earlier find of another node: the owner is set, and the
        // record is put in both that node's list and the engine's. The pass can only recognise the
        // UID if the record is in the engine's list.
        auto* record = new ArtRdmDevice(QByteArray::fromHex("7A70FFFFFF00"));
        record->owner = &other;
        other.addToRdmList(record);
        {
            ArtNet::ResponderLocker lock;
            rig.engine.GetRDMDevices().append(record);
        }
        QSignalSpy added(&rig.engine, &I_ArtNet::ArtRDMDeviceAdded);
        QSignalSpy online(&rig.engine, &I_ArtNet::ArtRDMDeviceOnline);
        QVERIFY(rig.discover() > 0);
        QCOMPARE(added.count(), 0);
        QCOMPARE(online.count(), 1);
        ArtNet::ResponderLocker lock;
        QCOMPARE(record->owner, rig.node);
        // A move has to touch three places: the owner pointer, the old node's list and the new
        // node's list. A record left in the old list would belong to two nodes.
        QVERIFY(other.responders.isEmpty());
        QCOMPARE(rig.node->responders, QVector<ArtRdmDevice*> { record });
        QCOMPARE(rig.engine.GetRDMDevices().size(), 1);
    }

    void goneResponderIsReportedOfflineAtTheEndOfThePass()
    {
        UsbRig rig;
        rig.bus.add(0x01);
        rig.bus.add(0x02);
        QSignalSpy offline(&rig.engine, &I_ArtNet::ArtRDMDeviceOffline);
        QVERIFY(rig.discover() > 0);
        rig.bus.remove(0x02);
        // The pass is stepped by hand from here, so that the offline count can be read while it is
        // still running.
        rig.worker->StartDiscovery();
        // While the pass runs nobody is compared: a partial pass proves nothing.
        rig.worker->ProcessRDMQueue();
        rig.worker->StartDiscovery(); // forced meanwhile: changes nothing
        QCOMPARE(offline.count(), 0);
        while (rig.worker->isDiscovering())
            rig.worker->ProcessRDMQueue();
        // Responder 0x01 answered again, so only 0x02 is missing from the finished pass.
        QCOMPARE(offline.count(), 1);
        QCOMPARE(offline.at(0).at(0).value<ArtRdmDevice*>()->UID, QByteArray::fromHex("000000000002"));
        // The responder is still gone in this pass, but it was reported already and must not be
        // reported again.
        QVERIFY(rig.discover() > 0);
        QCOMPARE(offline.count(), 1); // once
    }

    // A line that answers every silent question with noise makes every
    // range look busy: the pass still ends, at its frame limit, unfinished,
    // and reports nobody offline on such evidence.
    void noisyLineEndsThePassAtItsLimit()
    {
        UsbRig rig;
        rig.bus.add(0x01);
        // This quiet pass is the reference: 0x01 is known from a complete pass before the line
        // turns noisy.
        QVERIFY(rig.discover() > 0);
        QSignalSpy offline(&rig.engine, &I_ArtNet::ArtRDMDeviceOffline);
        rig.bus.remove(0x01);
        rig.bus.setNoise(1, 5);
        // The allowance is twice the worker's own limit, so it must be the worker that ends the
        // pass and not the helper.
        const int n = rig.discover(2 * USBWorker::kMaxDiscoveryFramesPerPass);
        QVERIFY2(n > 0, qPrintable(QString::number(n)));
        QVERIFY(!rig.worker->lastPassComplete());
        QVERIFY(rig.worker->discoveryFramesThisPass() >= USBWorker::kMaxDiscoveryFramesPerPass);
        // 0x01 really is gone, but an unfinished pass is no proof of that, so the report has to
        // wait.
        QCOMPARE(offline.count(), 0);
        QCOMPARE(rig.foundUIDs(), QSet<quint64> { 0x01 }); // noise never became a responder

        // The next whole pass decides against the last whole one, not
        // against what the cut pass happened to reach.
        rig.bus.setNoise(0);
        // With the noise off this pass completes, and 0x01, missing since the last complete one,
        // is now reported offline.
        QVERIFY(rig.discover() > 0);
        QVERIFY(rig.worker->lastPassComplete());
        QCOMPARE(offline.count(), 1);
        QCOMPARE(offline.at(0).at(0).value<ArtRdmDevice*>()->UID, QByteArray::fromHex("000000000001"));
    }

    // The same UID answering behind two running interfaces stays with the
    // one that found it first: no move, no offline and online reports with
    // every pass. When that interface stops, the other one takes it over.
    void uidBehindTwoInterfaces()
    {
        UsbRig first;
        // The second rig has its own line and node but uses the first rig's engine, which is why
        // the spies on that engine see the reports of both.
        UsbRig second(USBWorker::kDmxAndRdm, &first.engine, QStringLiteral("SIM0002"));
        constexpr quint64 kShared = 0x7A7000000042;
        first.bus.add(kShared);
        second.bus.add(kShared);
        second.bus.add(0x7A7000000043);
        // Both workers must be running, since the rule tested here is about an owner that is still
        // active.
        first.worker->StartWorker();
        second.worker->StartWorker();
        QSignalSpy added(&first.engine, &I_ArtNet::ArtRDMDeviceAdded);
        QSignalSpy online(&first.engine, &I_ArtNet::ArtRDMDeviceOnline);
        QSignalSpy offline(&first.engine, &I_ArtNet::ArtRDMDeviceOffline);
        QVERIFY(first.discover() > 0);
        QCOMPARE(added.count(), 1);
        ArtRdmDevice* shared = added.at(0).at(0).value<ArtRdmDevice*>();
        // Alternating the passes gives each interface three chances to take the shared UID from
        // the other; a change of owner would show up in the online or offline counts.
        for (int pass = 0; pass < 3; ++pass) {
            QVERIFY(second.discover() > 0);
            QVERIFY(first.discover() > 0);
        }
        QCOMPARE(added.count(), 2); // the second interface's own responder
        QCOMPARE(online.count(), 0);
        QCOMPARE(offline.count(), 0);
        {
            ArtNet::ResponderLocker lock;
            QCOMPARE(shared->owner, first.node);
            QVERIFY(shared->online);
            QCOMPARE(first.node->responders, QVector<ArtRdmDevice*> { shared });
            // Only 43 is listed here, although the shared UID answered on this line as well.
            QCOMPARE(second.node->responders.size(), 1);
            QVERIFY(!second.node->responders.contains(shared));
        }

        // Stopping gives up the claim, so the next pass of the second interface may take the
        // record over. That appears as one online report and not as a new responder.
        first.worker->StopWorker(); // reports it offline
        QCOMPARE(offline.count(), 1);
        QVERIFY(second.discover() > 0);
        QCOMPARE(online.count(), 1);
        ArtNet::ResponderLocker lock;
        QCOMPARE(shared->owner, second.node);
        QVERIFY(shared->online);
        QVERIFY(first.node->responders.isEmpty());
    }

    void forcedDuringAPassChangesNothing()
    {
        UsbRig rig;
        rig.bus.add(0x01);
        rig.worker->StartDiscovery();
        // The first call has queued the opening frames. A second start that queued them again, or
        // began the search anew, would change this number.
        const int queued = rig.worker->pendingPackets().size();
        rig.worker->StartDiscovery();
        QCOMPARE(rig.worker->pendingPackets().size(), queued);
    }
};

QTEST_GUILESS_MAIN(tst_USBDiscovery)
#include "tst_USBDiscovery.moc"
