// What the processor asks each responder and what it keeps of the answers:
// the follow-ups after DEVICE_INFO and SUPPORTED_PARAMETERS, the model cache
// and its sweep, polling, identify, the configuration rows and writes.
#include "ByteList.h"
#include "Config/DynamicConfig.h"
#include "FakeArtNet.h"
#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "RDM/RDMRequiredParameters.h"
#include "RdmPids.h"

#include <QSignalSpy>
#include <QtTest>

#include <initializer_list>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::RDM::RDMProtocol;
using Ostrel::Test::FakeArtNet;

using Ostrel::Test::bytes;

namespace {

// DEVICE_INFO parameter data of a model, one line per field.
QByteArray deviceInfo(int modelId, int personalities, int startAddress = 1)
{
    // The numbers are split high byte first: model 0x1234 becomes 12 34. The personality count has
    // a single byte, so it must stay within 0 to 255, and the model ID and start address within 16
    // bits. The whole answer is 19 bytes, the length modelKeys() compares with.
    return bytes({
        0x01, 0x00,                        // RDM Protocol Version
        modelId >> 8, modelId & 0xFF,      // Device Model ID
        0x05, 0x09,                        // Product Category: DIMMER_CS_LED
        0x00, 0x00, 0x00, 0x07,            // Software Version ID
        0x00, 0x04,                        // DMX Footprint
        0x01,                              // DMX Personality
        personalities,                     // Number of Personalities
        startAddress >> 8, startAddress & 0xFF, // DMX Start Address
        0x00, 0x00,                        // Sub-Device Count
        0x00,                              // Sensor Count
    });
}

// LAMP_HOURS is left out, which configurationRows() relies on. DMX_PERSONALITY_DESCRIPTION is not
// listed either, yet the processor asks for it once this answer is in.
const QByteArray kSupported = bytes({
    0x00, 0x82, // DEVICE_LABEL
    0x00, 0xE0, // DMX_PERSONALITY
    0x00, 0xF0, // DMX_START_ADDRESS
    0x04, 0x00, // DEVICE_HOURS
});

// Number, footprint high byte first, then the text without a terminator: personality(2, 8, "16
// bit") starts 02 00 08.
QByteArray personality(int number, int footprint, const char* description)
{
    return bytes({ number, footprint >> 8, footprint & 0xFF }) + QByteArray(description);
}

// Intervals this long keep the processor's timers from firing during a test. The tests call the
// timed slots themselves through invoke(), so nothing depends on real time.
RDMProcessor::Timings still() { return { 3600000, 3600000, 3600000 }; }

// Keeps order and duplicates, so comparing the result checks both the sequence of the requests and
// that none went out twice.
QVector<quint16> pids(const QVector<FakeArtNet::Request>& requests)
{
    QVector<quint16> out;
    for (const auto& r : requests)
        out << r.pid;
    return out;
}

} // namespace

// Each test plays the responders by hand. engine->announce() makes one known, answer() replies to
// a request that waits in its queue, and the test then looks at three places: engine->requests for
// what was sent out, the responder's messages for what still waits, and its record and the shared
// model for what was kept.
class tst_RDMDeviceInformation : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeArtNet> engine;
    // Holds a plain pointer to the engine. Declared after it, so that it is also destroyed before
    // it.
    std::unique_ptr<RDMProcessor> rdm;

    // Answers the pending request of that PID (and first data byte, if
    // given) as the responder would.
    bool answer(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int firstByte = -1)
    {
        // Takes the first match in queue order and returns right after reply(): handling the
        // answer adds and withdraws messages, so the walk over this queue must not go on.
        for (const auto& m : rdm->GetRDMDevice(device)->messages) {
            // A firstByte of -1 matches any data. Otherwise the emptiness check has to precede
            // at(0), and the quint8 cast is needed for numbers above 127: 200 read as a signed
            // char would be -56 and match nothing.
            if (m.pid == pid && m.isGet && (firstByte < 0 || (!m.data.isEmpty() && quint8(m.data.at(0)) == firstByte))) {
                // The request is reported as sent before its answer arrives, the order a real
                // exchange has. The reply then carries the request's own transaction number.
                engine->sent(m.sendID);
                engine->reply(device, pid, data, m.transactionNumber, true, m.isGet);
                return true;
            }
        }
        // No such GET was waiting and nothing was delivered. Tests that need the answer wrap the
        // call in QVERIFY; fullyKnown() ignores the result on purpose.
        return false;
    }
    // PIDs of the messages in the responder's queue, GET and SET alike, in order and with
    // duplicates. Clearing engine->requests does not affect it.
    QVector<quint16> pending(ArtRdmDevice* device)
    {
        QVector<quint16> out;
        for (const auto& m : rdm->GetRDMDevice(device)->messages)
            out << m.pid;
        return out;
    }
    // The record's bytes as they are: raw answers are in wire order, decoded numbers low byte
    // first, and the field's name decides which of the two a test sees.
    QByteArray stored(ArtRdmDevice* device, const char* name)
    {
        return device->properties->getField(QString::fromLatin1(name))->getValue();
    }
    // A responder of a model with all its model answers in.
    ArtRdmDevice* fullyKnown(const QByteArray& uid, int modelId, int personalities)
    {
        // The order matters: DEVICE_INFO brings the follow-up questions, and SUPPORTED_PARAMETERS
        // brings those about personalities. For a further responder of a known model just
        // DEVICE_INFO and DEVICE_LABEL are waiting, so the other answers find no request and do
        // nothing.
        ArtRdmDevice* device = engine->announce(uid);
        answer(device, DEVICE_INFO, deviceInfo(modelId, personalities));
        answer(device, SUPPORTED_PARAMETERS, kSupported);
        answer(device, MANUFACTURER_LABEL, QByteArray("Open Fixtures"));
        answer(device, DEVICE_MODEL_DESCRIPTION, QByteArray("Dimmer 4"));
        answer(device, DEVICE_LABEL, QByteArray("FOH left"));
        // The last argument picks the request for personality p among several of the same PID.
        // Footprints are 4, 8 and so on; with no personalities the loop does not run.
        for (int p = 1; p <= personalities; ++p)
            answer(device, DMX_PERSONALITY_DESCRIPTION, personality(p, p * 4, "Mode"), p);
        return device;
    }
    // Finds the slot by name, which works whatever its access level, and runs it before returning.
    // A misspelt name fails the QVERIFY, but that leaves this helper only, not the calling test.
    void invoke(const char* slot) { QVERIFY(QMetaObject::invokeMethod(rdm.get(), slot, Qt::DirectConnection)); }

private slots:
    void initTestCase()
    {
        Log::init(false);
        RDMProtocol::Init();
    }
    // A new engine and processor per test and data row, so no model cache, queue or record is
    // carried over. The engine comes first because the processor is built on it.
    void init()
    {
        engine = std::make_unique<FakeArtNet>();
        rdm = std::make_unique<RDMProcessor>(engine.get(), still());
    }
    // The processor goes first, while the engine it points to still exists.
    void cleanup()
    {
        rdm.reset();
        engine.reset();
    }

    // Follows one responder from DEVICE_INFO to the last label: which question each answer leads
    // to, and where its data ends up.
    void firstOfAModel()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        // Drops the DEVICE_INFO request sent on the announcement. It still waits in the
        // responder's queue, so answer() finds it.
        engine->requests.clear();
        QVERIFY(answer(r, DEVICE_INFO, deviceInfo(0x1234, 3)));
        QCOMPARE(pids(engine->requests),
            (QVector<quint16> { SUPPORTED_PARAMETERS, MANUFACTURER_LABEL, DEVICE_MODEL_DESCRIPTION, DEVICE_LABEL }));
        // The model's key: the two maker bytes of the UID followed by the model ID as decoded, low
        // byte first, so 0x1234 gives 7A 70 34 12.
        QCOMPARE(stored(r, "ID"), bytes({ 0x7A, 0x70, 0x34, 0x12 }));
        // The whole answer is kept raw beside the fields decoded from it.
        QCOMPARE(stored(r, "Device Info"), deviceInfo(0x1234, 3));
        QCOMPARE(stored(r, "DMX Start Address"), bytes({ 0x01, 0x00 }));
        QCOMPARE(rdm->modelCount(), 1);
        // Fetched once and read again after later answers, so the test also relies on the cache
        // updating the entry in place.
        const RDMProcessor::RDMDeviceModel* model = rdm->GetDeviceModel(r);
        QVERIFY(model);
        QCOMPARE(model->personalityCount, quint8(3));
        // The responder whose answer made the model becomes its source.
        QCOMPARE(model->source, r);
        QCOMPARE(updates.last().at(2).toInt(), int(DEVICE_INFO));

        engine->requests.clear();
        QVERIFY(answer(r, SUPPORTED_PARAMETERS, kSupported));
        // One request per personality, three in all, each carrying its number as a single byte.
        // Personalities count from 1, not 0.
        QCOMPARE(pids(engine->requests), QVector<quint16>(3, DMX_PERSONALITY_DESCRIPTION));
        for (int p = 0; p < 3; ++p)
            QCOMPARE(engine->requests.at(p).data, bytes({ p + 1 }));
        QCOMPARE(model->supportedPIDs.keys(), (QList<quint16> { DEVICE_LABEL, DMX_PERSONALITY, DMX_START_ADDRESS, DEVICE_HOURS }));

        QVERIFY(answer(r, MANUFACTURER_LABEL, QByteArray("Open Fixtures")));
        // The length is given because the literal contains zero bytes, at which a plain C string
        // would end. The model's text stops at the first of them, while the record keeps all ten
        // bytes.
        QVERIFY(answer(r, DEVICE_MODEL_DESCRIPTION, QByteArray("Dimmer 4\0\0", 10)));
        // The second personality is answered while the first and third still wait: entries are
        // filed by the number in the answer, not by arrival.
        QVERIFY(answer(r, DMX_PERSONALITY_DESCRIPTION, personality(2, 8, "16 bit"), 2));
        QCOMPARE(model->manufacturerLabel, QStringLiteral("Open Fixtures"));
        QCOMPARE(model->modelDescription, QStringLiteral("Dimmer 4"));
        QCOMPARE(model->personalities.value(2).description, QStringLiteral("16 bit"));
        QCOMPARE(model->personalities.value(2).footprint, quint16(8));
        QCOMPARE(stored(r, "Model Description"), QByteArray("Dimmer 4\0\0", 10));
        // The label's decoded text replaces its raw copy (same name).
        QVERIFY(answer(r, DEVICE_LABEL, QByteArray("FOH left")));
        QCOMPARE(stored(r, "Device Label"), QByteArray("FOH left"));
    }

    // A personality description cut short inside its footprint stores what
    // came, and the footprint counts as 0 rather than as its first byte.
    void shortPersonalityDescription()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        QVERIFY(answer(r, DEVICE_INFO, deviceInfo(0x1234, 2)));
        QVERIFY(answer(r, SUPPORTED_PARAMETERS, kSupported));
        const RDMProcessor::RDMDeviceModel* model = rdm->GetDeviceModel(r);
        QVERIFY(model);
        QVERIFY(answer(r, DMX_PERSONALITY_DESCRIPTION, bytes({
            0x01, // Personality Requested
            0x02, // Footprint, first of its two bytes: the answer ends here
        }), 1));
        // Checked before the values, because value() returns a default entry for a missing key and
        // could not show that this one was made.
        QVERIFY(model->personalities.contains(1));
        QCOMPARE(model->personalities.value(1).footprint, quint16(0));
        QCOMPARE(model->personalities.value(1).description, QString());
    }

    // With a personality count of 0 the answer to SUPPORTED_PARAMETERS leads to no further
    // question.
    void responderWithoutPersonalities()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        answer(r, DEVICE_INFO, deviceInfo(0x0001, 0));
        engine->requests.clear();
        answer(r, SUPPORTED_PARAMETERS, kSupported);
        QCOMPARE(engine->requests.size(), 0);
    }

    // A second responder of a known model asks only for its own label and
    // takes the model's data from the first.
    void secondOfAKnownModel()
    {
        // The first one has answered everything, so the model is complete before the second
        // appears.
        ArtRdmDevice* first = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }), 0x1234, 2);
        ArtRdmDevice* second = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 2 }));
        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        engine->requests.clear();
        QVERIFY(answer(second, DEVICE_INFO, deviceInfo(0x1234, 2, 9)));
        QCOMPARE(pids(engine->requests), QVector<quint16> { DEVICE_LABEL });
        QCOMPARE(rdm->modelCount(), 1);
        // The shared data is copied into the second one's own record under the same names, so
        // readers of a record need not know which responder gave the answer.
        for (const char* name : { "Manufacturer Label", "Device Model Description", "Supported Parameters", "DMX Personality Description" })
            QVERIFY2(stored(second, name) == stored(first, name), name);
        QCOMPARE(stored(second, "Model Description"), QByteArray("Dimmer 4"));
        // The start address belongs to the responder, not the model: 9 from its own answer,
        // although the first one has 1.
        QCOMPARE(stored(second, "DMX Start Address"), bytes({ 0x09, 0x00 }));
        // The sweep announces every responder with a model; the second one's
        // DEVICE_INFO comes last.
        QVector<int> forSecond;
        // The sweep's updates for the first responder are in the same spy, so they are filtered
        // out here.
        for (const auto& args : updates) {
            if (args.at(0).value<ArtRdmDevice*>() == second)
                forSecond << args.at(2).toInt();
        }
        QCOMPARE(forSecond, (QVector<int> { MANUFACTURER_LABEL, DEVICE_MODEL_DESCRIPTION, DMX_PERSONALITY_DESCRIPTION, DEVICE_INFO }));
    }

    // The poll's DEVICE_INFO answers change nothing the model shares: each
    // is announced for its own responder only, without a sweep. A responder
    // that reports another model joins that model with a sweep.
    void pollAnswersAnnounceOnlyTheirResponder()
    {
        // Both share one model and have nothing left to ask, so the only requests waiting after
        // the poll are its own DEVICE_INFO.
        ArtRdmDevice* a = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }), 0x0042, 1);
        ArtRdmDevice* b = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 2 }), 0x0042, 1);
        invoke("PollDevices");
        QSignalSpy updates(rdm.get(), &RDMProcessor::UpdateDevice);
        QVERIFY(answer(a, DEVICE_INFO, deviceInfo(0x0042, 1, 17)));
        // A single update shows that no sweep ran: a sweep would have announced the shared data
        // for b as well.
        QCOMPARE(updates.count(), 1);
        QCOMPARE(updates.at(0).at(0).value<ArtRdmDevice*>(), a);
        QCOMPARE(updates.at(0).at(2).toInt(), int(DEVICE_INFO));
        QCOMPARE(stored(a, "DMX Start Address"), bytes({ 17, 0x00 }));

        updates.clear();
        // The same responder now reports model 0x0043. That makes a second model with b as its
        // source; the first model stays in the cache for a.
        QVERIFY(answer(b, DEVICE_INFO, deviceInfo(0x0043, 1)));
        QCOMPARE(rdm->modelCount(), 2);
        QCOMPARE(rdm->GetDeviceModel(b)->source, b);
        QVector<int> forB;
        for (const auto& args : updates) {
            QCOMPARE(args.at(0).value<ArtRdmDevice*>(), b); // a's model did not change
            forB << args.at(2).toInt();
        }
        // The sweep announces the three shared items even though nobody has answered them for the
        // new model yet.
        QCOMPARE(forB, (QVector<int> { MANUFACTURER_LABEL, DEVICE_MODEL_DESCRIPTION, DMX_PERSONALITY_DESCRIPTION, DEVICE_INFO }));
        // What b learned under the old model does not count for the new one, so the model
        // questions are asked again, and its own label with them.
        QCOMPARE(pending(b), (QVector<quint16> { SUPPORTED_PARAMETERS, MANUFACTURER_LABEL, DEVICE_MODEL_DESCRIPTION, DEVICE_LABEL }));
    }

    // Both answered DEVICE_INFO before any follow-up: the first model answer
    // withdraws the other's pending request of the same PID.
    void sweepWithdrawsWhatTheModelKnows()
    {
        ArtRdmDevice* a = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        ArtRdmDevice* b = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 2 }));
        answer(a, DEVICE_INFO, deviceInfo(0x0042, 1));
        answer(b, DEVICE_INFO, deviceInfo(0x0042, 1));
        QVERIFY(pending(b).contains(MANUFACTURER_LABEL));
        // The send ID is noted now, because a withdrawn message is gone from the queue afterwards.
        int bLabelSend = -1;
        for (const auto& m : rdm->GetRDMDevice(b)->messages) {
            if (m.pid == MANUFACTURER_LABEL)
                bLabelSend = m.sendID;
        }
        // The user's own request of that PID stays: it is answered or times out.
        const int custom = rdm->SendCustomGet(b, MANUFACTURER_LABEL, QByteArray("x"));
        QVERIFY(custom >= 0);
        // One answer from a does three things to b: its automatic request leaves the queue, that
        // request is cancelled in the engine, and the label is written to its record.
        answer(a, MANUFACTURER_LABEL, QByteArray("Open Fixtures"));
        QVERIFY(engine->cancelled.contains(bLabelSend));
        QVERIFY(!engine->cancelled.contains(custom));
        // Guards the lookup too: had no request been found above, bLabelSend would still be -1,
        // and this check and the first one could not both pass.
        QVERIFY(!engine->cancelled.contains(-1));
        int labels = 0;
        for (const auto& m : rdm->GetRDMDevice(b)->messages)
            labels += m.pid == MANUFACTURER_LABEL ? 1 : 0;
        // The one left is the user's request, which the custom flag below confirms.
        QCOMPARE(labels, 1);
        QVERIFY(rdm->GetRDMDevice(b)->messages.last().custom);
        QCOMPARE(stored(b, "Manufacturer Label"), QByteArray("Open Fixtures"));

    }

    // Number 200 does not fit a signed char, so the processor must compare the request's data byte
    // as unsigned to find the one to withdraw.
    void personality200IsWithdrawn()
    {
        ArtRdmDevice* a = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        ArtRdmDevice* b = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 2 }));
        answer(a, DEVICE_INFO, deviceInfo(0x0042, 200));
        answer(b, DEVICE_INFO, deviceInfo(0x0042, 200));
        answer(a, SUPPORTED_PARAMETERS, kSupported);
        QCOMPARE(pending(a).count(DMX_PERSONALITY_DESCRIPTION), 200);
        // The model knows the supported parameters now: b's request of them
        // was withdrawn. Its follow-ups, as if its answer had come first:
        QVERIFY(!pending(b).contains(SUPPORTED_PARAMETERS));
        // The slot is matched by its signature as text, so the type names in Q_ARG must be spelt
        // as in its declaration.
        QVERIFY(QMetaObject::invokeMethod(rdm.get(), "ProcessNextMessage", Qt::DirectConnection,
            Q_ARG(Ostrel::ArtNet::ArtRdmDevice*, b), Q_ARG(ushort, SUPPORTED_PARAMETERS)));
        QCOMPARE(pending(b).count(DMX_PERSONALITY_DESCRIPTION), 200);
        int b200 = -1;
        for (const auto& m : rdm->GetRDMDevice(b)->messages) {
            if (m.pid == DMX_PERSONALITY_DESCRIPTION && quint8(m.data.at(0)) == 200)
                b200 = m.sendID;
        }
        // Withdraws b's request for this personality alone; the other 199 are still unanswered and
        // must stay.
        answer(a, DMX_PERSONALITY_DESCRIPTION, personality(200, 1, "Last"), 200);
        for (const auto& m : rdm->GetRDMDevice(b)->messages)
            QVERIFY(!(m.pid == DMX_PERSONALITY_DESCRIPTION && quint8(m.data.at(0)) == 200));
        QCOMPARE(pending(b).count(DMX_PERSONALITY_DESCRIPTION), 199);
        QVERIFY(engine->cancelled.contains(b200));
        QVERIFY(!engine->cancelled.contains(-1));
        // Read through b, though a gave the answer: both look at the same model.
        QCOMPARE(rdm->GetDeviceModel(b)->personalities.value(200).description, QStringLiteral("Last"));
    }

    // A model is identified by the maker's two UID bytes and the model ID together; agreeing in
    // just one of them makes a second model.
    void modelKeys_data()
    {
        QTest::addColumn<QByteArray>("uidB");
        QTest::addColumn<QByteArray>("infoB");
        QTest::addColumn<int>("models");
        QTest::newRow("same maker, same model") << bytes({ 0x7A, 0x70, 0, 0, 0, 2 }) << deviceInfo(0x0042, 1) << 1;
        QTest::newRow("same model ID, other maker") << bytes({ 0x12, 0x34, 0, 0, 0, 2 }) << deviceInfo(0x0042, 1) << 2;
        QTest::newRow("same maker, other model") << bytes({ 0x7A, 0x70, 0, 0, 0, 2 }) << deviceInfo(0x0043, 1) << 2;
        // A short answer makes its key of the bytes there are.
        QTest::newRow("short DEVICE_INFO") << bytes({ 0x7A, 0x70, 0, 0, 0, 2 }) << deviceInfo(0x0042, 1).left(3) << 2;
    }
    void modelKeys()
    {
        QFETCH(QByteArray, uidB);
        QFETCH(QByteArray, infoB);
        QFETCH(int, models);
        ArtRdmDevice* a = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        ArtRdmDevice* b = engine->announce(uidB);
        answer(a, DEVICE_INFO, deviceInfo(0x0042, 1));
        answer(b, DEVICE_INFO, infoB);
        QCOMPARE(rdm->modelCount(), models);
        // The key is checked against the decoded model ID of the same record, so the check holds
        // for full and short answers alike.
        QCOMPARE(stored(b, "ID"), uidB.left(2) + stored(b, "Device Model ID"));
        // 19 bytes is the full answer. In the short one the personality count, at offset 13, did
        // not arrive, and it counts as 0.
        if (infoB.size() < 19)
            QCOMPARE(rdm->GetDeviceModel(b)->personalityCount, quint8(0));
    }

    // Any other acknowledged GET: raw under the display name, decoded by the
    // catalogue; a PID it lacks is kept under the empty name.
    void otherParameters()
    {
        ArtRdmDevice* r = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }), 0x0042, 0);
        // Regular GETs of other parameters come from the configuration rows.
        UI::RDMDeviceConfigModel group { "Config", { { "Start", &RDMProtocol::fields.constFind("DMX_START_ADDRESS").value(), false, "DMX Address", {} },
                                                     { "Hours", &RDMProtocol::fields.constFind("DEVICE_HOURS").value(), false, "Device Hours", {} } } };
        // Empties the queue so that what is pending next comes from the configuration rows alone.
        rdm->GetRDMDevice(r)->messages.clear();
        rdm->QueueDeviceConfigs(r, { group });
        QCOMPARE(pending(r), (QVector<quint16> { DMX_START_ADDRESS, DEVICE_HOURS }));
        answer(r, DMX_START_ADDRESS, bytes({ 0x01, 0x2C }));
        answer(r, DEVICE_HOURS, bytes({ 0x00, 0x00, 0x01, 0x00 }));
        // DEVICE_INFO had stored its own decoded field under this name. The raw answer replaces
        // it, so the byte order here depends on which answer came last; "DMX Address" holds the
        // decoded value.
        QCOMPARE(stored(r, "DMX Start Address"), bytes({ 0x01, 0x2C })); // raw, wire order
        QCOMPARE(stored(r, "DMX Address"), bytes({ 0x2C, 0x01 }));
        // Display name and catalogue name are the same for this PID, so a single field remains,
        // with the 256 hours low byte first.
        QCOMPARE(stored(r, "Device Hours"), bytes({ 0x00, 0x01, 0x00, 0x00 })); // decoded replaces raw
    }

    // The catalogue decides how many bytes a value takes, sent high byte first: 100 becomes 00 64
    // for an address, 3 a single 03 for a personality.
    void setConfigInt_data()
    {
        QTest::addColumn<quint16>("pid");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("DMX_START_ADDRESS 100") << DMX_START_ADDRESS << 100 << bytes({ 0x00, 0x64 });
        QTest::newRow("DMX_PERSONALITY 3") << DMX_PERSONALITY << 3 << bytes({ 0x03 });
        QTest::newRow("DEVICE_HOURS") << DEVICE_HOURS << 0x01020304 << bytes({ 0x01, 0x02, 0x03, 0x04 });
        // Two bytes hold 0x2345 of 0x12345; the value is cut, not refused.
        QTest::newRow("DMX_START_ADDRESS, high bits dropped") << DMX_START_ADDRESS << 0x12345 << bytes({ 0x23, 0x45 });
        QTest::newRow("no SET data") << quint16(0x0090) << 1 << QByteArray();
        // Without a layout the SET still goes out, with no data.
        QTest::newRow("unknown PID") << quint16(0x7FF0) << 7 << QByteArray();
    }
    void setConfigInt()
    {
        QFETCH(quint16, pid);
        QFETCH(int, value);
        QFETCH(QByteArray, data);
        ArtRdmDevice* r = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }), 0x0042, 0);
        engine->requests.clear();
        rdm->SetRDMConfigInt(r, pid, value);
        // The SET comes first, then a GET of DEVICE_INFO, whose answer carries the current
        // personality, footprint and start address.
        QCOMPARE(engine->requests.size(), 2);
        QCOMPARE(engine->requests.at(0).pid, pid);
        QVERIFY(!engine->requests.at(0).isGet);
        QCOMPARE(engine->requests.at(0).data, data);
        QCOMPARE(engine->requests.at(1).pid, DEVICE_INFO);
        QVERIFY(engine->requests.at(1).isGet);
    }

    void setConfigString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("plain") << "Truss 3" << QByteArray("Truss 3");
        // The same limit of 32 bytes as for decoding a label.
        QTest::newRow("40 characters: the first 32") << QString(40, 'a') << QByteArray(32, 'a');
        // A umlaut, a hyphen and the euro sign. The first is C4 in Latin-1; the euro sign has no
        // Latin-1 code and goes out as a zero byte.
        QTest::newRow("Latin-1 and beyond") << QString::fromUtf8("\xC3\x84-\xE2\x82\xAC") << bytes({ 0xC4, '-', 0x00 });
        // An empty text is a valid SET without data, not a call to skip.
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void setConfigString()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        ArtRdmDevice* r = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }), 0x0042, 0);
        engine->requests.clear();
        rdm->SetRDMConfigString(r, DEVICE_LABEL, text);
        QCOMPARE(engine->requests.size(), 2);
        QCOMPARE(engine->requests.at(0).pid, DEVICE_LABEL);
        QVERIFY(!engine->requests.at(0).isGet);
        QCOMPARE(engine->requests.at(0).data, data);
        QCOMPARE(engine->requests.at(1).pid, DEVICE_INFO);
    }

    // A user's SET goes out even while a GET of the same PID waits.
    void setBesidePendingGet()
    {
        ArtRdmDevice* r = fullyKnown(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }), 0x0042, 0);
        rdm->SendCustomGet(r, DEVICE_LABEL, QByteArray());
        engine->requests.clear();
        rdm->SetRDMConfigString(r, DEVICE_LABEL, QString());
        // value(0) yields 0 on an empty list, so a missing request fails the comparison instead of
        // stopping the program in at(0).
        QCOMPARE(pids(engine->requests).value(0), DEVICE_LABEL);
        QVERIFY(!engine->requests.at(0).isGet);
    }

    // A responder the engine has not announced has no queue in the processor, so each call must
    // return without sending. It lives on the stack, so it must not stay in the list of
    // identifying devices either.
    void unknownResponderIsIgnored()
    {
        ArtRdmDevice stranger(bytes({ 1, 2, 3, 4, 5, 6 }));
        rdm->SetRDMConfigInt(&stranger, DMX_START_ADDRESS, 1);
        rdm->SetRDMConfigString(&stranger, DEVICE_LABEL, "x");
        rdm->RDMIdentifyDevice(&stranger, true);
        rdm->QueueDeviceConfigs(&stranger, {});
        QCOMPARE(engine->requests.size(), 0);
        QVERIFY(rdm->identifyingDevices().isEmpty());
    }

    // The list of identifying devices gets an entry for each "on" and loses one for each "off".
    // The calls here are on, on, off, off, so it holds 2, 1 and then 0 entries.
    void identify()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        engine->requests.clear();
        rdm->RDMIdentifyDevice(r, true);
        QCOMPARE(engine->last().pid, IDENTIFY_DEVICE);
        QCOMPARE(engine->last().data, bytes({ 0x01 }));
        QVERIFY(!engine->last().isGet);
        rdm->RDMIdentifyDevice(r, true); // a duplicate SET, but a second entry
        rdm->RDMIdentifyDevice(r, false);
        QCOMPARE(engine->last().data, bytes({ 0x00 }));
        QCOMPARE(rdm->identifyingDevices().size(), 1);
        // The timer runs as long as the list has an entry; one "off" after two "on" is not enough
        // to stop it.
        QVERIFY(rdm->identifyTimerState().isActive());
        engine->requests.clear();
        // Stands in for the timer: each device in the list is asked for its identify state with a
        // GET.
        invoke("QueueDeviceIdentifying");
        QCOMPARE(pids(engine->requests), QVector<quint16> { IDENTIFY_DEVICE });
        QVERIFY(engine->last().isGet);
        rdm->RDMIdentifyDevice(r, false);
        QVERIFY(rdm->identifyingDevices().isEmpty());
        QVERIFY(!rdm->identifyTimerState().isActive());
        // Its answer is stored raw, not decoded.
        answer(r, IDENTIFY_DEVICE, bytes({ 0x01 }));
        QCOMPARE(stored(r, "Identify Device"), bytes({ 0x01 }));
    }

    // Offline changes nothing but the signal: the poll still asks, one
    // DEVICE_INFO at a time.
    void offlineResponderIsStillPolled()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        QSignalSpy offline(rdm.get(), &RDMProcessor::RDMDeviceOfflined);
        QSignalSpy online(rdm.get(), &RDMProcessor::RDMDeviceOnlined);
        // The fake's signal is emitted by hand to stand for a responder that has dropped out.
        emit engine->ArtRDMDeviceOffline(r, nullptr);
        QCOMPARE(offline.count(), 1);
        invoke("PollDevices");
        invoke("PollDevices");
        // The greeting and two polls could have asked three times; while one DEVICE_INFO waits, no
        // other is added.
        QCOMPARE(pending(r), QVector<quint16> { DEVICE_INFO });
        answer(r, DEVICE_INFO, deviceInfo(1, 0));
        engine->requests.clear();
        invoke("PollDevices");
        // The follow-ups of the last answer are still waiting, and they do not hold back the poll.
        QCOMPARE(pids(engine->requests), QVector<quint16> { DEVICE_INFO });
        emit engine->ArtRDMDeviceOnline(r, nullptr);
        QCOMPARE(online.count(), 1);
    }

    // Each row is either shown at once or asked for first, depending on what the record holds and
    // what the responder supports.
    void configurationRows()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        answer(r, DEVICE_INFO, deviceInfo(0x0042, 0));
        // The row points into the catalogue, so the key has to exist there and the catalogue must
        // outlive the row; constFind() is used without a check.
        const auto row = [](const char* key, const char* field) {
            return UI::RDMDeviceConfigModelField { key, &RDMProtocol::fields.constFind(key).value(), false, field, {} };
        };
        const QVector<UI::RDMDeviceConfigModel> models {
            { "Device Info", { row("DEVICE_INFO", "RDM Protocol Version"), row("DEVICE_MODEL_DESCRIPTION", "Model Description"),
                                 row("DEVICE_HOURS", "Device Hours") } },
            { "Lamp", { row("LAMP_HOURS", "Lamp Hours") } },
        };
        QSignalSpy shown(rdm.get(), &RDMProcessor::UpdateDeviceConfig);
        // No "Supported Parameters" yet: nothing at all.
        engine->requests.clear();
        rdm->QueueDeviceConfigs(r, models);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(engine->requests.size(), 0);

        answer(r, SUPPORTED_PARAMETERS, kSupported); // lists DEVICE_HOURS, not LAMP_HOURS
        // Drops the leftover follow-ups, so a request seen below was made by QueueDeviceConfigs().
        rdm->GetRDMDevice(r)->messages.clear();
        engine->requests.clear();
        rdm->QueueDeviceConfigs(r, models);
        QCOMPARE(pids(engine->requests), QVector<quint16> { DEVICE_HOURS });
        QVector<int> shownPids;
        for (const auto& args : shown)
            shownPids << args.at(2).toInt();
        // The DEVICE_INFO row is shown from its stored answer. LAMP_HOURS (0x0401), which the
        // responder does not support, is shown without being asked for. DEVICE_HOURS is missing
        // here because its value has yet to come.
        QCOMPARE(shownPids, (QVector<int> { DEVICE_INFO, DEVICE_MODEL_DESCRIPTION, 0x0401 }));
    }

    // E1.20 requires some parameters of every responder, and compliant
    // responders leave them out of SUPPORTED_PARAMETERS: they count as
    // supported, and their rows are asked for.
    void requiredParameters_data()
    {
        // Support depends on the PID, the model's list and the footprint: DMX_START_ADDRESS is
        // required just of responders that use DMX slots, so it is true at 4 and false at 0.
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("footprint");
        QTest::addColumn<bool>("supported");
        QTest::newRow("SOFTWARE_VERSION_LABEL") << 0x00C0 << 0 << true;
        QTest::newRow("DEVICE_INFO") << 0x0060 << 0 << true;
        QTest::newRow("IDENTIFY_DEVICE") << 0x1000 << 0 << true;
        QTest::newRow("SUPPORTED_PARAMETERS") << 0x0050 << 0 << true;
        QTest::newRow("DMX_START_ADDRESS with a footprint") << 0x00F0 << 4 << true;
        QTest::newRow("DMX_START_ADDRESS without one") << 0x00F0 << 0 << false;
        QTest::newRow("LAMP_HOURS, not listed") << 0x0401 << 4 << false;
        QTest::newRow("DEVICE_HOURS, listed") << 0x0400 << 0 << true;
    }
    void requiredParameters()
    {
        QFETCH(int, pid);
        QFETCH(int, footprint);
        QFETCH(bool, supported);
        RDMProcessor::RDMDeviceModel model;
        // A model made by hand that lists DEVICE_HOURS alone, so every other "true" in the table
        // comes from the rule for required parameters.
        model.supportedPIDs.insert(DEVICE_HOURS, true);
        QCOMPARE(RDM::RDMRequiredParameters::isSupported(model, quint16(pid), quint16(footprint)), supported);
    }
    void requiredParameterRowsAreAskedFor()
    {
        ArtRdmDevice* r = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        answer(r, DEVICE_INFO, deviceInfo(0x0042, 0)); // footprint 4
        answer(r, SUPPORTED_PARAMETERS, bytes({ 0x04, 0x00 })); // DEVICE_HOURS only
        rdm->GetRDMDevice(r)->messages.clear();
        engine->requests.clear();
        const auto row = [](const char* key, const char* field) {
            return UI::RDMDeviceConfigModelField { key, &RDMProtocol::fields.constFind(key).value(), false, field, {} };
        };
        rdm->QueueDeviceConfigs(r, { { "Software", { row("SOFTWARE_VERSION_LABEL", "Software Version Label"),
                                                       row("DMX_START_ADDRESS", "DMX Address") } } });
        // Neither PID was in the answer above. The software label is required of every responder,
        // the start address because deviceInfo() reports a footprint of 4.
        QCOMPARE(pids(engine->requests), (QVector<quint16> { 0x00C0, DMX_START_ADDRESS }));
        // The panel's form reads the footprint from the responder's record.
        QVERIFY(RDM::RDMRequiredParameters::isSupported(*rdm->GetDeviceModel(r), r, DMX_START_ADDRESS));
    }

    // The first responder of a model has not answered its model questions
    // yet when the other one does: the other's own answers stay, and the
    // model's data is shared from whichever responder has it.
    void sweepTakesModelDataOnlyFromAResponderThatHasIt()
    {
        ArtRdmDevice* first = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 1 }));
        ArtRdmDevice* second = engine->announce(bytes({ 0x7A, 0x70, 0, 0, 0, 2 }));
        QVERIFY(answer(first, DEVICE_INFO, deviceInfo(0x1234, 0)));  // makes the model
        QVERIFY(answer(second, DEVICE_INFO, deviceInfo(0x1234, 0)));
        // The first responder is the source from here on, though it has no model data of its own
        // yet.
        QCOMPARE(rdm->GetDeviceModel(second)->source, first);
        // The answer comes from the responder that is not the source. Copying from the source at
        // this point would overwrite it with nothing.
        QVERIFY(answer(second, DEVICE_MODEL_DESCRIPTION, QByteArray("Dimmer 4")));
        QVERIFY(answer(second, MANUFACTURER_LABEL, QByteArray("Open Fixtures")));
        QCOMPARE(stored(second, "Device Model Description"), QByteArray("Dimmer 4"));
        QCOMPARE(stored(second, "Model Description"), QByteArray("Dimmer 4"));
        // The data travels the other way as well, from the second responder to the source.
        QCOMPARE(stored(first, "Device Model Description"), QByteArray("Dimmer 4"));
        // The first one's questions were withdrawn by the sweep; its next
        // answers leave the second one's data alone.
        QVERIFY(!pending(first).contains(DEVICE_MODEL_DESCRIPTION));
        QVERIFY(answer(first, DEVICE_LABEL, QByteArray("L")));
        invoke("PollDevices");
        // Another DEVICE_INFO from the source is the case that could bring back its missing
        // answers, so both the second one's record and the shared model are checked after it.
        QVERIFY(answer(first, DEVICE_INFO, deviceInfo(0x1234, 0)));
        QCOMPARE(stored(second, "Device Model Description"), QByteArray("Dimmer 4"));
        QCOMPARE(stored(second, "Manufacturer Label"), QByteArray("Open Fixtures"));
        QCOMPARE(rdm->GetDeviceModel(second)->modelDescription, QStringLiteral("Dimmer 4"));
        QCOMPARE(rdm->GetDeviceModel(second)->manufacturerLabel, QStringLiteral("Open Fixtures"));
    }
};

// Model data, queues and signals need an application object but no window system.
QTEST_GUILESS_MAIN(tst_RDMDeviceInformation)
#include "tst_RDMDeviceInformation.moc"
