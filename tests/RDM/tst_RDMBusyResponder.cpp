// A responder that answers every GET and SET with ACK_TIMER (a proxy, or a
// fixture busy with something else), on each road: the request queue's
// greeting and the follow-ups it sends together after DEVICE_INFO all get
// their answers in about the estimate and a second, each asked once, and the
// device list gets what it shows of the row (label, manufacturer, model,
// personalities). Real time, estimate 0.5 s; the Art-Net road runs in the
// network test bed.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "RdmPids.h"
#include "SlowPeerRoad.h"
#include "SlowPeerTest.h"

#include <QtTest>

using namespace Ostrel;
using namespace Ostrel::Test;
using Kind = SlowPeerRoad::Kind;
namespace P = Ostrel::Test::RdmPids;

namespace {

constexpr quint64 kUid = 0x7A7000000201ULL;
constexpr quint16 kEstimateTenths = 5;
// The follow-ups leave together; their waits run side by side.
constexpr qint64 kFollowUpBudgetMs = kEstimateTenths * 100 + 1000;

} // namespace

class tst_RDMBusyResponder : public SlowPeerTest {
    Q_OBJECT

private slots:

    void everythingAnsweredLate_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<bool>("everything"); // or DEVICE_INFO alone, one wait at a time
        for (Kind kind : SlowPeerRoad::kinds()) {
            QTest::newRow(SlowPeerRoad::rowName(kind, "DEVICE_INFO alone answered ACK_TIMER 0.5 s")) << int(kind) << false;
            QTest::newRow(SlowPeerRoad::rowName(kind, "every request answered ACK_TIMER 0.5 s")) << int(kind) << true;
        }
    }
    void everythingAnsweredLate()
    {
        QFETCH(int, road);
        QFETCH(bool, everything);
        SlowResponder responder(kUid);
        if (everything)
            responder.answerEverythingLate(kEstimateTenths);
        else
            responder.answerLate(E120::GET_COMMAND, P::DEVICE_INFO, kEstimateTenths);
        auto r = SlowPeerRoad::make(Kind(road), { &responder });
        QVERIFY(r);
        QVERIFY2(r->waitForResponders(8000), qPrintable(SlowPeerRoad::describeHeard(responder)));
        ArtNet::ArtRdmDevice* device = r->record(responder);
        const ProcessorEvents& events = r->processorEvents();

        // When each answer reached the list: an update that carries it (the
        // queue also tells the list of what a model still lacks).
        using Model = RDM::RDMProcessor::RDMDeviceModel;
        struct Awaited {
            quint16 pid;
            std::function<bool(const Model&)> carries;
        };
        const QVector<Awaited> followUps = {
            { P::SUPPORTED_PARAMETERS, [](const Model& m) { return !m.supportedPIDs.isEmpty(); } },
            { P::MANUFACTURER_LABEL, [](const Model& m) { return !m.manufacturerLabel.isEmpty(); } },
            { P::DEVICE_MODEL_DESCRIPTION, [](const Model& m) { return !m.modelDescription.isEmpty(); } },
            { P::DEVICE_LABEL, [](const Model&) { return true; } },
        };
        auto answeredAt = [&](const Awaited& a) { return events.firstUpdateWhere(device, a.pid, a.carries); };
        auto allIn = [&] {
            if (events.firstUpdate(device, P::DEVICE_INFO) < 0)
                return false;
            for (const Awaited& a : followUps) {
                if (answeredAt(a) < 0)
                    return false;
            }
            return events.firstUpdateWhere(device, P::DMX_PERSONALITY_DESCRIPTION,
                       [](const Model& m) { return m.personalities.size() == 2; })
                >= 0;
        };
        r->serveUntil(allIn, 12000);
        r->serve(1500); // anything asked again

        const QString heard = SlowPeerRoad::describeHeard(responder);
        const qint64 info = events.firstUpdate(device, P::DEVICE_INFO);
        QVERIFY2(info >= 0, qPrintable(QStringLiteral("DEVICE_INFO never reached the request queue; heard %1").arg(heard)));
        QStringList late;
        for (const Awaited& a : followUps) {
            const qint64 at = answeredAt(a);
            if (at < 0 || at - info > kFollowUpBudgetMs)
                late << QStringLiteral("0x%1 %2")
                            .arg(a.pid, 4, 16, QLatin1Char('0'))
                            .arg(at < 0 ? QStringLiteral("never") : QStringLiteral("after %1 ms").arg(at - info));
        }
        QVERIFY2(late.isEmpty(),
            qPrintable(QStringLiteral("follow-ups answered later than %1 ms after DEVICE_INFO: %2; heard %3")
                           .arg(kFollowUpBudgetMs)
                           .arg(late.join(QStringLiteral(", ")), heard)));

        // Each asked once: an answer on its way is not asked for again.
        for (quint16 pid : { P::DEVICE_INFO, P::SUPPORTED_PARAMETERS, P::MANUFACTURER_LABEL, P::DEVICE_MODEL_DESCRIPTION,
                 P::DEVICE_LABEL }) {
            QVERIFY2(responder.count(E120::GET_COMMAND, pid) == 1,
                qPrintable(QStringLiteral("GET 0x%1 asked %2 times; heard %3")
                               .arg(pid, 4, 16, QLatin1Char('0'))
                               .arg(responder.count(E120::GET_COMMAND, pid))
                               .arg(heard)));
        }
        QCOMPARE(responder.count(E120::GET_COMMAND, P::DMX_PERSONALITY_DESCRIPTION), 2);

        // What the device list shows of the row.
        const RDM::RDMProcessor::RDMDeviceModel model = events.updates.last().model;
        QCOMPARE(model.manufacturerLabel, QStringLiteral("Late Lane Lighting"));
        QCOMPARE(model.modelDescription, QStringLiteral("Tardy Wash 12"));
        QCOMPARE(model.personalities.size(), 2);
        QCOMPARE(model.personalities.value(1).description, QStringLiteral("12-channel wash"));
        QCOMPARE(model.personalities.value(2).footprint, quint16(4));
        ArtNet::ResponderLocker lock;
        QCOMPARE(device->properties->getField(QStringLiteral("Device Label"))->getValue(), QByteArray("Slow peer"));
    }
};

QTEST_GUILESS_MAIN(tst_RDMBusyResponder)
#include "tst_RDMBusyResponder.moc"
