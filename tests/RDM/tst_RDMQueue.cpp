// The RDM request queue against a stand-in engine: queueing and the
// duplicate rule, the shared transaction counter, arming, the 100 ms tick
// with its re-sends and time-outs, reply matching, ACK_TIMER, custom
// requests, requests that never leave, and re-entrant listeners.
#include "ArtNet/ResponderLock.h"
#include "ByteList.h"
#include "Config/DynamicConfig.h"
#include "FakeArtNet.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "RdmPids.h"

#include <QSignalSpy>
#include <QtTest>

#include <future>
#include <thread>
#include <initializer_list>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::FakeArtNet;
using Ostrel::Test::LogCapture;

using Ostrel::Test::bytes;

namespace {

const QByteArray kUid0 = bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x00 });
const QByteArray kUid1 = bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x01 });

// Timers that never fire during a test: the test runs the slots itself.
RDMProcessor::Timings still() { return { 3600000, 3600000, 3600000 }; }

// True when another thread can take the responder lock now, i.e. this
// thread does not hold it.
bool responderLockFree()
{
    return std::async(std::launch::async, [] {
        if (!ArtNet::responderLock().try_lock())
            return false;
        ArtNet::responderLock().unlock();
        return true;
    }).get();
}

QStringList* g_warnings = nullptr;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && g_warnings)
        g_warnings->append(message);
}

} // namespace

class tst_RDMQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeArtNet> engine;
    std::unique_ptr<RDMProcessor> rdm;
    ArtRdmDevice* r0 = nullptr;
    ArtRdmDevice* r1 = nullptr;

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QVERIFY(QMetaObject::invokeMethod(rdm.get(), "ProcessTimeout", Qt::DirectConnection));
    }
    const QVector<RDMProcessor::RDMQueuedMessage>& queueOf(ArtRdmDevice* device)
    {
        return rdm->GetRDMDevice(device)->messages;
    }
    int get(ArtRdmDevice* device, quint16 pid, const QByteArray& data = QByteArray())
    {
        return rdm->SendCustomGet(device, pid, data);
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        Log::getLogger("RDM")->set_level(spdlog::level::debug);
        RDM::RDMProtocol::Init();
    }
    void init()
    {
        engine = std::make_unique<FakeArtNet>();
        rdm = std::make_unique<RDMProcessor>(engine.get(), still());
        r0 = engine->announce(kUid0);
        r1 = engine->announce(kUid1);
        engine->requests.clear(); // the two greetings (GET DEVICE_INFO)
    }
    void cleanup()
    {
        rdm.reset();
        engine.reset();
    }

    // The greeting: one GET of DEVICE_INFO per announced responder.
    void greetingOnAnnouncement()
    {
        QSignalSpy added(rdm.get(), &RDMProcessor::NewDevice);
        ArtRdmDevice* r2 = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 2 }));
        QCOMPARE(added.count(), 1);
        QCOMPARE(engine->requests.size(), 1);
        QCOMPARE(engine->last().pid, DEVICE_INFO);
        QVERIFY(engine->last().isGet);
        QVERIFY(engine->last().data.isEmpty());
        QCOMPARE(queueOf(r2).size(), 1);
        QCOMPARE(rdm->deviceCount(), 3);
        // The poll asks again only where no DEVICE_INFO is pending.
        const quint8 counter = rdm->lastTransactionNumber();
        QVERIFY(QMetaObject::invokeMethod(rdm.get(), "PollDevices", Qt::DirectConnection));
        QCOMPARE(engine->requests.size(), 1);
        QCOMPARE(rdm->lastTransactionNumber(), counter);
        // A repeated announcement makes no second queue.
        emit engine->ArtRDMDeviceAdded(r2, nullptr);
        QCOMPARE(rdm->deviceCount(), 3);
        QCOMPARE(added.count(), 1);
    }

    // Which second request joins a first one for the same responder.
    void duplicateRule_data()
    {
        QTest::addColumn<bool>("firstGet");
        QTest::addColumn<quint16>("firstPid");
        QTest::addColumn<QByteArray>("firstData");
        QTest::addColumn<bool>("secondGet");
        QTest::addColumn<quint16>("secondPid");
        QTest::addColumn<QByteArray>("secondData");
        QTest::addColumn<bool>("queued");
        QTest::newRow("same GET, no data") << true << SOFTWARE_VERSION_LABEL << QByteArray() << true << SOFTWARE_VERSION_LABEL << QByteArray() << false;
        QTest::newRow("same GET, same data") << true << SENSOR_VALUE << bytes({ 1 }) << true << SENSOR_VALUE << bytes({ 1 }) << false;
        QTest::newRow("other data") << true << SENSOR_VALUE << bytes({ 1 }) << true << SENSOR_VALUE << bytes({ 2 }) << true;
        QTest::newRow("other PID") << true << SOFTWARE_VERSION_LABEL << QByteArray() << true << DEVICE_LABEL << QByteArray() << true;
        // A user's SET is never swallowed by a pending GET of the same PID
        // and data.
        QTest::newRow("SET after GET, same PID and data") << true << DEVICE_LABEL << QByteArray() << false << DEVICE_LABEL << QByteArray() << true;
        QTest::newRow("GET after SET") << false << DMX_START_ADDRESS << QByteArray() << true << DMX_START_ADDRESS << QByteArray() << true;
        QTest::newRow("same SET") << false << DMX_START_ADDRESS << bytes({ 0, 1 }) << false << DMX_START_ADDRESS << bytes({ 0, 1 }) << false;
    }
    void duplicateRule()
    {
        QFETCH(bool, firstGet);
        QFETCH(quint16, firstPid);
        QFETCH(QByteArray, firstData);
        QFETCH(bool, secondGet);
        QFETCH(quint16, secondPid);
        QFETCH(QByteArray, secondData);
        QFETCH(bool, queued);
        auto send = [&](bool isGet, quint16 pid, const QByteArray& data) {
            return isGet ? rdm->SendCustomGet(r0, pid, data) : rdm->SendCustomSet(r0, pid, data);
        };
        const int before = queueOf(r0).size();
        QVERIFY(send(firstGet, firstPid, firstData) >= 0);
        const quint8 counter = rdm->lastTransactionNumber();
        const int second = send(secondGet, secondPid, secondData);
        QCOMPARE(second >= 0, queued);
        QCOMPARE(queueOf(r0).size(), before + 1 + (queued ? 1 : 0));
        QCOMPARE(engine->requests.size(), queued ? 2 : 1);
        // A duplicate leaves even the counter alone.
        if (!queued)
            QCOMPARE(rdm->lastTransactionNumber(), counter);
    }

    // One counter for every responder, wrapping from 255 to 0.
    void transactionNumbersAreSharedAndWrap()
    {
        for (int i = 0; i < 300; ++i)
            get(i % 2 ? r1 : r0, SENSOR_VALUE, bytes({ i & 0xFF, i >> 8 }));
        QCOMPARE(engine->requests.size(), 300);
        for (int i = 1; i < 300; ++i)
            QCOMPARE(engine->requests.at(i).transactionNumber, quint8(engine->requests.at(i - 1).transactionNumber + 1));
        bool wrapped = false;
        for (int i = 1; i < 300; ++i)
            wrapped |= engine->requests.at(i - 1).transactionNumber == 255 && engine->requests.at(i).transactionNumber == 0;
        QVERIFY(wrapped);
        QVERIFY(engine->requests.at(0).device == r0 && engine->requests.at(1).device == r1);
    }

    // Only SentPacket with a request's own send ID arms it.
    void arming()
    {
        const int a = get(r0, DEVICE_LABEL);
        const int b = get(r1, DEVICE_LABEL);
        QVERIFY(a >= 0 && b >= 0 && a != b);
        engine->sent(b);
        QVERIFY(!queueOf(r0).last().armed);
        QVERIFY(queueOf(r1).last().armed);
        engine->sent(9999); // no such request
        engine->sent(-1);   // a transport's own frame
        QVERIFY(!queueOf(r0).last().armed);
        // Unarmed requests are not counted down.
        tick(25);
        QCOMPARE(queueOf(r0).last().countdown, RDMProcessor::kAnswerTicks);
        QVERIFY(queueOf(r0).last().pid == DEVICE_LABEL);
    }

    // An armed request unanswered for 20 ticks goes out again under the next
    // transaction number; a late answer to the first attempt matches nothing.
    void unansweredRegularGetIsSentAgain()
    {
        LogCapture log;
        log.attach(Log::getLogger("RDM"));
        const auto greeting = queueOf(r0).first();
        QCOMPARE(greeting.pid, DEVICE_INFO);
        engine->sent(greeting.sendID);
        tick(19);
        QCOMPARE(engine->requests.size(), 0);
        QCOMPARE(queueOf(r0).first().countdown, quint8(1));
        tick();
        QCOMPARE(engine->requests.size(), 1);
        QCOMPARE(engine->last().pid, DEVICE_INFO);
        QCOMPARE(engine->last().transactionNumber, quint8(rdm->lastTransactionNumber()));
        QVERIFY(engine->last().transactionNumber != greeting.transactionNumber);
        QVERIFY(log.texts("RDM").contains("Requeueing RDM packet"));
        QCOMPARE(queueOf(r0).size(), 1);
        QVERIFY(!queueOf(r0).first().armed);

        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        engine->reply(r0, DEVICE_INFO, QByteArray(19, '\0'), greeting.transactionNumber);
        QCOMPARE(updates.count(), 0);
        QCOMPARE(queueOf(r0).size(), 1);
    }

    // Two requests expiring on one tick are both handled on it, and the
    // request after each still counts down on that tick.
    void twoExpireOnOneTick()
    {
        QVector<int> ids;
        for (quint16 pid : { DEVICE_LABEL, quint16(0x0400), quint16(0x0081), quint16(0x0401) })
            ids << get(r0, pid);
        // DEVICE_INFO greeting, then the four: arm DEVICE_LABEL and 0x0081 now,
        // the others one tick later.
        engine->sent(ids[0]);
        engine->sent(ids[2]);
        tick();
        engine->sent(ids[1]);
        engine->sent(ids[3]);
        QSignalSpy timeouts(rdm.get(), &RDMProcessor::CustomMessageTimeout);
        tick(19);
        QCOMPARE(timeouts.count(), 2);
        QCOMPARE(timeouts.at(0).at(0).toInt(), ids[0]);
        QCOMPARE(timeouts.at(1).at(0).toInt(), ids[2]);
        QCOMPARE(queueOf(r0).size(), 3); // greeting and the two later ones
        QCOMPARE(queueOf(r0).at(1).countdown, quint8(1));
        QCOMPARE(queueOf(r0).at(2).countdown, quint8(1));
    }

    // A custom request gets one time-out about 2 s after it left, and is
    // not sent again.
    void customTimeoutOnce()
    {
        QSignalSpy timeouts(rdm.get(), &RDMProcessor::CustomMessageTimeout);
        const int id = get(r0, DMX_START_ADDRESS);
        engine->sent(id);
        engine->requests.clear();
        tick(20);
        QCOMPARE(timeouts.count(), 1);
        QCOMPARE(timeouts.at(0).at(0).toInt(), id);
        QCOMPARE(timeouts.at(0).at(1).value<ushort>(), DMX_START_ADDRESS);
        tick(40);
        QCOMPARE(timeouts.count(), 1);
        QCOMPARE(engine->requests.size(), 0);
        QCOMPARE(queueOf(r0).size(), 1); // the greeting only
    }

    // ACK_TIMER: 255 ticks for the late answer, which is then handled as
    // any answer.
    void ackTimerExtendsTheWait()
    {
        const int id = get(r0, DEVICE_LABEL);
        engine->sent(id);
        const auto request = engine->last();
        tick(5);
        engine->ackTimer(r0, DEVICE_LABEL, request.transactionNumber);
        QCOMPARE(queueOf(r0).last().countdown, RDMProcessor::kAckTimerTicks);
        QSignalSpy timeouts(rdm.get(), &RDMProcessor::CustomMessageTimeout);
        QSignalSpy answers(rdm.get(), &RDMProcessor::CustomMessageGetResponse);
        tick(200);
        QCOMPARE(timeouts.count(), 0);
        engine->answer(request, QByteArray("late"));
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).toInt(), id);
        QCOMPARE(answers.at(0).at(3).toByteArray(), QByteArray("late"));
        // An ACK_TIMER for another transaction number changes nothing.
        const int other = get(r0, DEVICE_LABEL);
        engine->ackTimer(r0, DEVICE_LABEL, quint8(engine->last().transactionNumber + 1));
        QCOMPARE(queueOf(r0).last().sendID, other);
        QCOMPARE(queueOf(r0).last().countdown, RDMProcessor::kAnswerTicks);
    }

    // A request whose ACK_TIMER wait runs out without its queued answer: a
    // GET is asked again; a SET, which the responder took, is given up with
    // a line in the log and never carried out a second time.
    void ackTimerWaitRunsOut_data()
    {
        QTest::addColumn<bool>("isGet");
        QTest::addColumn<int>("sentAgain");
        QTest::newRow("GET: asked again") << true << 1;
        QTest::newRow("SET: given up") << false << 0;
    }
    void ackTimerWaitRunsOut()
    {
        QFETCH(bool, isGet);
        QFETCH(int, sentAgain);
        LogCapture log;
        log.attach(Log::getLogger("RDM"));
        // The greeting (GET DEVICE_INFO), or a SET of the panel's.
        if (!isGet)
            rdm->SetRDMConfigInt(r0, DMX_START_ADDRESS, 42);
        RDMProcessor::RDMQueuedMessage request;
        for (const RDMProcessor::RDMQueuedMessage& m : queueOf(r0)) {
            if (m.isGet == isGet)
                request = m;
        }
        QCOMPARE(request.pid, isGet ? DEVICE_INFO : DMX_START_ADDRESS);
        engine->sent(request.sendID);
        engine->ackTimer(r0, request.pid, request.transactionNumber);
        engine->requests.clear();
        tick(RDMProcessor::kAckTimerTicks + 40);
        int again = 0;
        for (const FakeArtNet::Request& r : engine->requestsFor(r0))
            again += r.pid == request.pid && r.isGet == isGet ? 1 : 0;
        QCOMPARE(again, sentAgain);
        if (!isGet) {
            for (const RDMProcessor::RDMQueuedMessage& m : queueOf(r0))
                QVERIFY(m.pid != DMX_START_ADDRESS);
            QVERIFY(log.texts().join('\n').contains(QStringLiteral("no final answer after ACK_TIMER")));
        }
    }

    // Replies match by PID (handed over with its bytes exchanged) and
    // transaction number; a SET reply also by command class.
    void matching_data()
    {
        QTest::addColumn<bool>("requestGet");
        QTest::addColumn<bool>("replyGet");
        QTest::addColumn<int>("pidDelta");
        QTest::addColumn<int>("transactionDelta");
        QTest::addColumn<bool>("matches");
        QTest::newRow("GET, exact") << true << true << 0 << 0 << true;
        QTest::newRow("GET, other transaction") << true << true << 0 << 1 << false;
        QTest::newRow("GET, other PID") << true << true << 1 << 0 << false;
        QTest::newRow("SET, exact") << false << false << 0 << 0 << true;
        QTest::newRow("SET reply to a GET") << true << false << 0 << 0 << false;
        QTest::newRow("SET, other transaction") << false << false << 0 << 1 << false;
    }
    void matching()
    {
        QFETCH(bool, requestGet);
        QFETCH(bool, replyGet);
        QFETCH(int, pidDelta);
        QFETCH(int, transactionDelta);
        QFETCH(bool, matches);
        QSignalSpy gets(rdm.get(), &RDMProcessor::CustomMessageGetResponse);
        QSignalSpy sets(rdm.get(), &RDMProcessor::CustomMessageSetResponse);
        const int id = requestGet ? rdm->SendCustomGet(r0, DEVICE_LABEL, QByteArray())
                                  : rdm->SendCustomSet(r0, DEVICE_LABEL, QByteArray("x"));
        const auto request = engine->last();
        engine->reply(r0, quint16(DEVICE_LABEL + pidDelta), QByteArray("ok"),
            quint8(request.transactionNumber + transactionDelta), true, replyGet);
        QCOMPARE(gets.count() + sets.count(), matches ? 1 : 0);
        QCOMPARE(queueOf(r0).size(), matches ? 1 : 2);
        if (matches)
            QCOMPARE((replyGet ? gets : sets).at(0).at(0).toInt(), id);
    }

    // DEVICE_INFO arrives as 0x6000 and matches the queued 0x0060.
    void swappedPidMatches()
    {
        const auto greeting = queueOf(r0).first();
        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        emit engine->RDM_REQUEST_REPLY(r0, 0x6000, QByteArray(19, '\0'), true, greeting.transactionNumber, true);
        QCOMPARE(updates.count(), 4); // the sweep's three, then DEVICE_INFO's own
        QCOMPARE(updates.last().at(2).toInt(), int(DEVICE_INFO));
        QVERIFY(r0->properties->fieldExists("Device Info"));
    }

    // NACKs: a regular SET goes quietly; a regular GET is dropped at once
    // instead of being sent again every 2 s; a custom one is reported.
    void nacks()
    {
        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        QSignalSpy gets(rdm.get(), &RDMProcessor::CustomMessageGetResponse);
        rdm->SetRDMConfigInt(r0, DMX_START_ADDRESS, 100);
        const auto set = engine->requests.at(0);
        QCOMPARE(set.data, bytes({ 0x00, 0x64 }));
        QVERIFY(!set.isGet);
        engine->answer(set, bytes({ 0x00, 0x06 }), false);
        for (const auto& m : queueOf(r0))
            QVERIFY(m.isGet);

        const auto greeting = queueOf(r0).first();
        engine->sent(greeting.sendID);
        engine->requests.clear();
        engine->reply(r0, DEVICE_INFO, bytes({ 0x00, 0x05 }), greeting.transactionNumber, false);
        QCOMPARE(queueOf(r0).size(), 0);
        tick(60);
        QCOMPARE(engine->requests.size(), 0);
        QCOMPARE(updates.count(), 0);

        const int id = get(r0, DEVICE_LABEL);
        engine->answer(engine->last(), bytes({ 0x00, 0x00 }), false);
        QCOMPARE(gets.count(), 1);
        QCOMPARE(gets.at(0).at(0).toInt(), id);
        QCOMPARE(gets.at(0).at(2).toBool(), false);
        QCOMPARE(queueOf(r0).size(), 0);
    }

    // A refused SET says why: one warning on "RDM" with the reason in
    // words, and, for the list's own SETs (edits, identify), SetRefused
    // with the responder, PID and reason. The raw dialog hears of its own.
    void refusedSetSaysWhy_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("ack");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("matching");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("refusedSignal");
        const QString start = QStringLiteral("RDM SET of PID 0x00F0 for 7A:70:FF:FF:FF:00 refused: ");
        QTest::newRow("address out of range") << "address" << false << bytes({ 0x00, 0x06 }) << true
                                              << start + "DATA_OUT_OF_RANGE (value out of range)" << true;
        QTest::newRow("identify write-protected")
            << "identify" << false << bytes({ 0x00, 0x04 }) << true
            << "RDM SET of PID 0x1000 for 7A:70:FF:FF:FF:00 refused: WRITE_PROTECT (the parameter is write-protected now)"
            << true;
        QTest::newRow("a code the standard lacks") << "address" << false << bytes({ 0x12, 0x34 }) << true
                                                   << start + "unknown reason 0x1234" << true;
        QTest::newRow("a NACK without its reason") << "address" << false << QByteArray() << true
                                                   << start + "no reason given" << true;
        QTest::newRow("raw SET: a line, the dialog's own answer")
            << "raw" << false << bytes({ 0x00, 0x06 }) << true << start + "DATA_OUT_OF_RANGE (value out of range)"
            << false;
        QTest::newRow("accepted") << "address" << true << QByteArray() << true << QString() << false;
        QTest::newRow("a NACK for another transaction") << "address" << false << bytes({ 0x00, 0x06 }) << false
                                                        << QString() << false;
    }
    void refusedSetSaysWhy()
    {
        QFETCH(QString, request);
        QFETCH(bool, ack);
        QFETCH(QByteArray, reply);
        QFETCH(bool, matching);
        QFETCH(QString, line);
        QFETCH(bool, refusedSignal);
        LogCapture log;
        log.attach(Log::getLogger("RDM"));
        QSignalSpy refused(rdm.get(), &RDMProcessor::SetRefused);
        QSignalSpy customSets(rdm.get(), &RDMProcessor::CustomMessageSetResponse);
        if (request == QLatin1String("address"))
            rdm->SetRDMConfigInt(r0, DMX_START_ADDRESS, 510);
        else if (request == QLatin1String("identify"))
            rdm->RDMIdentifyDevice(r0, true);
        else
            rdm->SendCustomSet(r0, DMX_START_ADDRESS, bytes({ 0x01, 0xFE }));
        const FakeArtNet::Request set = engine->requests.at(0);
        QVERIFY(!set.isGet);
        engine->reply(r0, set.pid, reply, quint8(set.transactionNumber + (matching ? 0 : 1)), ack, false);

        QStringList warnings;
        for (const LogCapture::Line& l : log.lines()) {
            if (l.level == spdlog::level::warn)
                warnings << l.text;
        }
        QCOMPARE(warnings, line.isEmpty() ? QStringList() : QStringList { line });
        QCOMPARE(refused.count(), refusedSignal ? 1 : 0);
        if (refusedSignal) {
            QCOMPARE(refused.at(0).at(0).value<ArtRdmDevice*>(), r0);
            QCOMPARE(refused.at(0).at(1).value<quint16>(), set.pid);
            QCOMPARE(refused.at(0).at(2).toByteArray(), reply);
        }
        QCOMPARE(customSets.count(), request == QLatin1String("raw") ? 1 : 0);
        // Matched or not, a NACK changes nothing else: the SET is gone once
        // answered, and the GET of DEVICE_INFO after an edit stays.
        bool setQueued = false;
        for (const auto& m : queueOf(r0))
            setQueued = setQueued || !m.isGet;
        QCOMPARE(setQueued, !matching);
    }

    void customRequestResults()
    {
        ArtRdmDevice stranger(bytes({ 1, 2, 3, 4, 5, 6 }));
        QCOMPARE(rdm->SendCustomGet(&stranger, DEVICE_LABEL, QByteArray()), -1);
        QCOMPARE(rdm->QueueCustomRDMPacket(nullptr, DEVICE_LABEL, QByteArray(), true), -1);
        const int id = rdm->QueueCustomRDMPacket(rdm->GetRDMDevice(r0), DEVICE_LABEL, QByteArray(), true);
        QVERIFY(id >= 0);
        QCOMPARE(rdm->QueueCustomRDMPacket(rdm->GetRDMDevice(r0), DEVICE_LABEL, QByteArray(), true), -1);
        QVERIFY(queueOf(r0).last().custom);
    }

    // A responder no node holds: the engine leaves the send ID at -1, so
    // nothing is queued and nothing blocks a later request; a transport's
    // SentPacket(-1) arms nothing.
    void requestThatCannotLeaveIsNotQueued()
    {
        engine->unheld.insert(r0);
        const int before = queueOf(r0).size();
        QCOMPARE(get(r0, DEVICE_LABEL), -1);
        QCOMPARE(engine->requests.size(), 1);
        QCOMPARE(queueOf(r0).size(), before);
        QVERIFY(QMetaObject::invokeMethod(rdm.get(), "PollDevices", Qt::DirectConnection));
        engine->sent(-1);
        for (const auto& m : queueOf(r0))
            QVERIFY(m.sendID != -1);
        // Once a node holds it again, the same request goes through.
        engine->unheld.clear();
        QVERIFY(get(r0, DEVICE_LABEL) >= 0);
    }

    // A request the engine accepted but that never leaves (a transport
    // dropped it) is given up on its own expiry: taken back from the engine,
    // not re-sent, reported when custom, and no longer blocking.
    void requestThatNeverLeavesExpires()
    {
        QSignalSpy timeouts(rdm.get(), &RDMProcessor::CustomMessageTimeout);
        const int custom = get(r0, DEVICE_LABEL);
        const int greeting = queueOf(r1).first().sendID;
        tick(RDMProcessor::kLeaveTicks - 1);
        QCOMPARE(queueOf(r0).size(), 2);
        QCOMPARE(engine->cancelled.size(), 0);
        tick();
        QCOMPARE(queueOf(r0).size(), 0);
        QCOMPARE(queueOf(r1).size(), 0);
        QCOMPARE(engine->requests.size(), 1); // nothing re-sent
        QVERIFY(engine->cancelled.contains(custom));
        QVERIFY(engine->cancelled.contains(greeting));
        QVERIFY(!engine->cancelled.contains(-1));
        QCOMPARE(timeouts.count(), 1);
        QCOMPARE(timeouts.at(0).at(0).toInt(), custom);
        QVERIFY(get(r0, DEVICE_LABEL) >= 0);
    }

    // A USB worker emits the engine's signals from its own thread and
    // changes responder records there under the responder lock: everything
    // reaches the processor queued, on its own thread, in order.
    void signalsFromAWorkerThread()
    {
        QStringList warnings;
        g_warnings = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        ArtRdmDevice* late = engine->makeResponder(bytes({ 0x7A, 0x70, 0, 0, 0, 9 }));
        const auto greeting = queueOf(r0).first();
        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        QSignalSpy offline(rdm.get(), &RDMProcessor::RDMDeviceOfflined);
        QSignalSpy added(rdm.get(), &RDMProcessor::NewDevice);
        std::thread worker([&] {
            for (int i = 0; i < 200; ++i) {
                ArtNet::ResponderLocker lock;
                r0->timeToLive = quint8(i);
                r0->properties->getField("Worker")->setData(i);
            }
            emit engine->SentPacket(greeting.sendID);
            emit engine->ArtRDMDeviceOffline(r1, nullptr);
            engine->reply(r0, DEVICE_INFO, QByteArray(19, '\0'), greeting.transactionNumber);
            emit engine->ArtRDMDeviceAdded(late, nullptr);
        });
        worker.join();
        QCOMPARE(updates.count(), 0); // nothing ran on the worker's thread
        QTRY_COMPARE(added.count(), 1);
        QCOMPARE(offline.count(), 1);
        QCOMPARE(updates.count(), 4);
        QVERIFY(r0->properties->fieldExists("Device Info"));
        QCOMPARE(rdm->deviceCount(), 3);
        qInstallMessageHandler(previous);
        g_warnings = nullptr;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // Listeners that run an event loop of their own (a modal box) re-enter
    // the processor: the queue has already changed when they hear of it, and
    // responders announced meanwhile move nothing the processor still uses.
    void reentrantListeners()
    {
        const int id = get(r0, DEVICE_LABEL);
        engine->sent(id);
        int depth = 0;
        bool removedBeforeSignal = false;
        connect(rdm.get(), &RDMProcessor::CustomMessageTimeout, this, [&](int sendID, ushort) {
            removedBeforeSignal = true;
            for (const auto& m : queueOf(r0))
                removedBeforeSignal &= m.sendID != sendID;
            if (depth++ == 0) {
                tick(25); // ticks run inside the box's event loop
                for (int i = 0; i < 100; ++i)
                    engine->announce(bytes({ 0x10, 0x00, 0, 0, i >> 8, i & 0xFF }));
            }
        });
        bool lockFree = true;
        connect(rdm.get(), &RDMProcessor::UpdateDevice, this, [&] {
            lockFree &= responderLockFree();
            for (int i = 0; i < 50; ++i)
                engine->announce(bytes({ 0x20, 0x00, 0, 0, 0, i }));
        });
        tick(20);
        QVERIFY(removedBeforeSignal);
        QCOMPARE(rdm->deviceCount(), 102);

        // A DEVICE_INFO answer whose signals announce responders: the
        // follow-ups still reach the right queue.
        const auto greeting = queueOf(r1).first();
        engine->requests.clear();
        engine->reply(r1, DEVICE_INFO, QByteArray(19, '\0'), greeting.transactionNumber);
        QVERIFY(lockFree);
        QCOMPARE(rdm->deviceCount(), 102 + 4 * 50);
        QVector<quint16> followUps;
        for (const auto& r : engine->requestsFor(r1))
            followUps << r.pid;
        QCOMPARE(followUps, (QVector<quint16> { 0x0050, 0x0081, 0x0080, 0x0082 }));
    }
};

QTEST_GUILESS_MAIN(tst_RDMQueue)
#include "tst_RDMQueue.moc"
