// The RDM processor against independent responders: OLA's dummy responders
// (three moving lights of one model, a dimmer with sub-devices, an E1.37-1
// dimmer, a sensor responder, a network responder and one that answers
// ACK_TIMER) behind OLA's Art-Net node in a peer namespace, reached through
// our Art-Net engine. What the processor decodes is compared field by field
// with what ola_rdm_get prints, and tshark judges the wire.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "RdmPids.h"
#include "StoredValue.h"
#include "StubCorvane.h"
#include "TestArtNet.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::storedNumber;
using Ostrel::Test::storedText;
using Ostrel::Test::TestArtNet;

namespace {

// The poll period for this test: short, so a few periods fit in seconds.
constexpr int kPollMs = 2000;

} // namespace

// The slots run in declaration order and share one bed, peer, engine and processor.
// gathersDeviceInformation waits until everything is in, and the tests after it read the results
// without waiting again. pollsEveryPeriod only marks a time window, which wireChecks evaluates
// from the capture, so wireChecks has to stay last: it stops the capture that the earlier tests
// fill.
class tst_RDMOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    // Members are declared in the order they are built: the peer uses the bed, the engine gets a
    // raw pointer to the stub and the processor one to the engine. Destruction in reverse keeps
    // those pointers valid.
    std::unique_ptr<OlaPeer> m_ola;
    std::unique_ptr<StubCorvane> m_corvane;
    std::unique_ptr<TestArtNet> m_engine;
    std::unique_ptr<RDMProcessor> m_rdm;
    // Set once wireChecks has stopped the capture, so that cleanupTestCase stops it only when the
    // run ended earlier.
    bool m_captureStopped = false;
    // Bounds of the polling window in milliseconds since the epoch, the scale to which wireChecks
    // converts the capture's timestamps.
    qint64 m_pollWindowStart = 0;
    qint64 m_pollWindowEnd = 0;

    // The lock covers only fetching the list. Callers use the device pointers after it is
    // released, so they rely on the engine keeping those devices.
    QList<ArtRdmDevice*> responders()
    {
        ArtNet::ResponderLocker lock;
        return m_engine->GetRDMDevices();
    }
    // Gives the raw bytes, which storedNumber or storedText then decode. A missing field and an
    // empty value both come back as an empty array; has() tells them apart. The lock is taken per
    // call, so two calls may see different states of a device.
    QByteArray stored(ArtRdmDevice* device, const QString& name)
    {
        ArtNet::ResponderLocker lock;
        return device->properties->fieldExists(name) ? device->properties->getField(name)->getValue() : QByteArray();
    }
    bool has(ArtRdmDevice* device, const QString& name)
    {
        ArtNet::ResponderLocker lock;
        return device->properties->fieldExists(name);
    }
    // Some answers are plain text or a list and not "key: value" lines. For those the caller
    // passes raw and ignores the returned map.
    QMap<QString, QString> olaGet(ArtRdmDevice* device, const QStringList& what, QByteArray* raw = nullptr)
    {
        const QByteArray output = m_ola->rdmGet(device->UID, what);
        if (raw)
            *raw = output;
        return OlaPeer::keyValues(output);
    }
    // Everything the processor gathers by itself for one responder is in.
    bool complete(ArtRdmDevice* device)
    {
        // Only the presence of these fields is checked here; their contents are compared with
        // OLA's in matchesOlaFieldByField.
        for (const char* name : { "Device Info", "Supported Parameters", "Manufacturer Label", "Device Model Description", "Device Label" }) {
            if (!has(device, QString::fromLatin1(name)))
                return false;
        }
        // A model that is still null or half filled means "not yet", so the QTRY loop in
        // gathersDeviceInformation asks again.
        const RDMProcessor::RDMDeviceModel* model = m_rdm->GetDeviceModel(device);
        if (!model || model->manufacturerLabel.isEmpty() || model->modelDescription.isEmpty())
            return false;
        // Personalities count from 1: with a personalityCount of 3, the keys 1, 2 and 3 must all
        // be there. A model that doesn't list the parameter is complete without descriptions.
        if (model->supportedPIDs.contains(DMX_PERSONALITY_DESCRIPTION)) {
            for (int p = 1; p <= model->personalityCount; ++p) {
                if (!model->personalities.contains(p))
                    return false;
            }
        }
        return true;
    }
    // Returns the first match in the engine's order when several devices carry the label, and null
    // when none does or the label hasn't been gathered yet. Callers check for null first.
    ArtRdmDevice* byLabel(const QString& label)
    {
        for (ArtRdmDevice* r : responders()) {
            if (storedText(stored(r, "Device Label")) == label)
                return r;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // Makes the pointer type known to Qt's meta-object system, so it can be an argument of
        // queued signals.
        qRegisterMetaType<ArtRdmDevice*>();
        // Without the tools the whole test is skipped before anything is built, so cleanupTestCase
        // must cope with null members.
        const QString unavailable = OlaPeer::unavailable({ "tshark", "ola_rdm_get" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        // Fills the parameter catalogue, a process-wide table, before the processor is created.
        RDM::RDMProtocol::Init();

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        Network::InterfaceController::Init();

        m_ola = std::make_unique<OlaPeer>(*m_bed);
        m_ola->enableArtNet("OLA RDM", "OLA RDM peer");
        m_ola->enableDummyResponders(3, 1);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        QVERIFY2(m_ola->serveDummyRespondersOnArtNet(), m_ola->deviceListing().constData());

        // Capturing starts before the engine exists. wireChecks counts requests from the very
        // first one, and a later start could miss a SUPPORTED_PARAMETERS request.
        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 6454")));

        // A node of the node family with RDM on Port-Address 1: the engine
        // asks that port for its table of devices every second.
        m_corvane = std::make_unique<StubCorvane>();
        m_corvane->addRdmNodeOnPortAddress1(QHostAddress(QStringLiteral("10.99.0.5")));
        m_engine = std::make_unique<TestArtNet>(m_corvane.get(), true);
        // Only the poll period is changed; the other timings keep their defaults.
        RDMProcessor::Timings timings;
        timings.pollMs = kPollMs;
        m_rdm = std::make_unique<RDMProcessor>(m_engine.get(), timings);
        m_engine->ArtPollSend(); // no need to wait 4 s for the first
    }

    // Tears down in reverse order of construction: the processor before the engine it points to,
    // the engine before its stub. The capture is stopped while the bed still exists, and the peer
    // goes before the bed it was built on.
    void cleanupTestCase()
    {
        m_rdm.reset();
        m_engine.reset();
        m_corvane.reset();
        if (m_bed && !m_captureStopped)
            m_bed->stopCapture();
        m_ola.reset();
        m_bed.reset();
    }

    // Nine responders found and, for each, device information, labels,
    // supported parameters and personalities gathered.
    void gathersDeviceInformation()
    {
        // The engine's list and the processor's count are waited for separately, each with its own
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(responders().size(), 9, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_rdm->deviceCount(), 9, 5000);
        // The 30 s limit applies to each responder in turn, and the UID in the message tells which
        // one got stuck.
        for (ArtRdmDevice* r : responders())
            QTRY_VERIFY2_WITH_TIMEOUT(complete(r), qPrintable(OlaPeer::uidText(r->UID)), 30000);
        // The three moving lights share one model; every other responder is
        // a model of its own.
        QCOMPARE(m_rdm->modelCount(), 7);
    }

    void matchesOlaFieldByField()
    {
        // OLA's names for the product categories its dummies use.
        const QMap<QString, quint32> categories { { "Other", 0x7FFF }, { "Dimmer", 0x0500 },
            { "Moving yoke fixture", 0x0102 }, { "Test", 0x7100 } };
        for (ArtRdmDevice* r : responders()) {
            const QString who = OlaPeer::uidText(r->UID);
            const auto info = olaGet(r, { "device_info" });
            // Eleven is the number of keys read below. Checking it first reports a failed
            // ola_rdm_get by UID instead of as a mismatch against an empty string.
            QVERIFY2(info.size() >= 11, qPrintable(who));
            const QByteArray version = stored(r, "RDM Protocol Version");
            // The version is one 16-bit number with the major part in the high byte: 0x0100 gives
            // major 1 and minor 0.
            QCOMPARE(QString::number(storedNumber(version) >> 8), info.value("Protocol Major"));
            QCOMPARE(QString::number(storedNumber(version) & 0xFF), info.value("Protocol Minor"));
            QCOMPARE(QString::number(storedNumber(stored(r, "Device Model ID"))), info.value("Device Model"));
            // A name missing from the map would be looked up as 0, so it is reported by name
            // before the values are compared.
            QVERIFY2(categories.contains(info.value("Product Category")), qPrintable(info.value("Product Category")));
            QCOMPARE(storedNumber(stored(r, "Product Category")), categories.value(info.value("Product Category")));
            QCOMPARE(QString::number(storedNumber(stored(r, "Software Version ID"))), info.value("Software Version"));
            QCOMPARE(QString::number(storedNumber(stored(r, "DMX Footprint"))), info.value("DMX Footprint"));
            QCOMPARE(QString::number(storedNumber(stored(r, "DMX Personality"))), info.value("Current Personality"));
            QCOMPARE(QString::number(storedNumber(stored(r, "Number of Personalities"))), info.value("Personality Count"));
            QCOMPARE(QString::number(storedNumber(stored(r, "DMX Start Address"))), info.value("DMX Start Address"));
            QCOMPARE(QString::number(storedNumber(stored(r, "Sub-Device Count"))), info.value("Sub Device Count"));
            QCOMPARE(QString::number(storedNumber(stored(r, "Sensor Count"))), info.value("Sensor Count"));

            QByteArray raw;
            // A label is printed as bare text, so the raw output is used; trimmed() drops the line
            // end. The buffer is overwritten by each of the following calls.
            olaGet(r, { "device_label" }, &raw);
            QCOMPARE(storedText(stored(r, "Device Label")), QString::fromUtf8(raw).trimmed());
            olaGet(r, { "manufacturer_label" }, &raw);
            QCOMPARE(storedText(stored(r, "Manufacturer Label")), QString::fromUtf8(raw).trimmed());
            olaGet(r, { "device_model_description" }, &raw);
            QCOMPARE(storedText(stored(r, "Model Description")), QString::fromUtf8(raw).trimmed());
            const RDMProcessor::RDMDeviceModel* model = m_rdm->GetDeviceModel(r);
            QVERIFY(model);
            // The model is shared, so each moving light checks the same entry against its own
            // answer from OLA.
            QCOMPARE(model->modelDescription, QString::fromUtf8(raw).trimmed());

            olaGet(r, { "supported_parameters" }, &raw);
            QSet<quint16> olaPids;
            // Takes the four hex digits at the start of a line and passes over lines of any other
            // form. A line beginning with 0x0082 yields PID 0x0082.
            static const QRegularExpression pidLine(QStringLiteral("^\\s*0x([0-9a-fA-F]{4})"));
            for (const QString& line : QString::fromUtf8(raw).split(QLatin1Char('\n'))) {
                const auto m = pidLine.match(line);
                if (m.hasMatch())
                    olaPids.insert(quint16(m.captured(1).toUInt(nullptr, 16)));
            }
            // Two empty sets would compare equal, so output in which no PID was recognised has to
            // fail here.
            QVERIFY2(!olaPids.isEmpty(), raw.constData());
            const QByteArray list = stored(r, "Supported Parameters");
            QSet<quint16> ours;
            // The stored list is a run of big-endian 16-bit PIDs: the bytes 00 82 give 0x0082. The
            // bound i + 1 keeps the read inside the array if the length is odd. Comparing sets
            // leaves order and repeats out of account.
            for (int i = 0; i + 1 < list.size(); i += 2)
                ours.insert(qFromBigEndian<quint16>(list.constData() + i));
            QCOMPARE(ours, olaPids);
            QCOMPARE(QSet<quint16>(model->supportedPIDs.keyBegin(), model->supportedPIDs.keyEnd()), olaPids);

            if (olaPids.contains(DMX_PERSONALITY_DESCRIPTION)) {
                // OLA is asked for each personality by number, starting at 1, and must echo that
                // number, so a description filed under the wrong one shows up.
                for (int p = 1; p <= model->personalityCount; ++p) {
                    const auto described = olaGet(r, { "dmx_personality_description", QString::number(p) });
                    QCOMPARE(described.value("Personality"), QString::number(p));
                    QCOMPARE(QString::number(model->personalities.value(p).footprint), described.value("Slots Required"));
                    QCOMPARE(model->personalities.value(p).description, described.value("Name"));
                }
            }
        }
    }

    // The ACK_TIMER responder's answers arrive like any other.
    void ackTimerResponderAnswers()
    {
        // No waiting is needed here, because gathersDeviceInformation has already waited for every
        // label, this one included.
        ArtRdmDevice* late = byLabel(QStringLiteral("Ack Timer Responder"));
        QVERIFY(late);
        QVERIFY(complete(late));
        QCOMPARE(m_rdm->GetDeviceModel(late)->modelDescription, QStringLiteral("OLA Ack Timer Responder"));
    }

    // A new start address through the processor, read back by OLA's own
    // tool and by the processor's DEVICE_INFO after the SET.
    void setStartAddressReadsBack()
    {
        ArtRdmDevice* light = byLabel(QStringLiteral("Dummy Moving Light"));
        QVERIFY(light);
        const quint32 before = storedNumber(stored(light, "DMX Start Address"));
        // Always differs from the present address, or the wait below would succeed at once on the
        // old value: 42 becomes 43, anything else becomes 42.
        const int wanted = before == 42 ? 43 : 42;
        m_rdm->SetRDMConfigInt(light, DMX_START_ADDRESS, wanted);
        QTRY_COMPARE_WITH_TIMEOUT(storedNumber(stored(light, "DMX Start Address")), quint32(wanted), 5000);
        // The stored value could only show what the processor believes; OLA's tool asks the
        // responder itself.
        QCOMPARE(olaGet(light, { "dmx_start_address" }).value("DMX Address"), QString::number(wanted));
    }

    // The poll asks every responder for DEVICE_INFO once per period.
    void pollsEveryPeriod()
    {
        m_pollWindowStart = QDateTime::currentMSecsSinceEpoch();
        // 8500 ms at a period of 2000 ms hold at least four polls per responder, hence the three
        // gaps wireChecks asks for. qWait keeps the event loop running, so the timers go on
        // firing.
        QTest::qWait(4 * kPollMs + 500);
        m_pollWindowEnd = QDateTime::currentMSecsSinceEpoch();
    }

    void wireChecks()
    {
        QVERIFY(m_bed->stopCapture());
        m_captureStopped = true;
        // value(0) yields an empty list when there is no bad frame, where at(0) would be out of
        // range.
        const auto bad = m_bed->captureFields({ "frame.number", "_ws.col.Info" },
            QStringLiteral("_ws.malformed || _ws.expert.severity >= \"warning\""));
        QVERIFY2(bad.isEmpty(), qPrintable(bad.value(0).join(' ')));

        const QString us = m_bed->link(0).localAddress.toString();
        const auto requests = m_bed->captureFields({ "frame.time_epoch", "rdm.dst", "rdm.pid", "rdm.cc", "rdm.checksum.status" },
            QStringLiteral("ip.src == %1 && artnet.header.opcode == 0x8300").arg(us));
        // Guards against a filter that matches next to nothing, with which the loop below would
        // check little. Nine responders polled four times in the window already make 36 requests.
        QVERIFY(requests.size() > 50);
        QMap<QString, int> supportedAsked; // per destination
        QMap<QString, QVector<double>> polls;
        for (const QStringList& f : requests) {
            QCOMPARE(f.size(), 5);
            QVERIFY2(f.at(4) == QLatin1String("1"), qPrintable(f.join(' '))); // good checksum
            // Brings tshark's UID text into the form of UID.toHex(), used as the key below:
            // 12AB:00000001 becomes 12ab00000001.
            const QString dst = QString(f.at(1)).remove(QLatin1Char(':')).toLower();
            // Base 0 lets the prefix decide, so 0x0060 and 96 read as the same PID.
            const quint16 pid = quint16(f.at(2).toUInt(nullptr, 0));
            if (pid == SUPPORTED_PARAMETERS)
                supportedAsked[dst]++;
            if (pid == DEVICE_INFO) {
                // Seconds to milliseconds, to match the window bounds.
                const double t = f.at(0).toDouble() * 1000.0;
                if (t >= m_pollWindowStart && t <= m_pollWindowEnd)
                    polls[dst].append(t);
            }
        }

        // SUPPORTED_PARAMETERS once per model on the wire.
        QMap<QByteArray, int> perModel;
        for (ArtRdmDevice* r : responders()) {
            const QString dst = QString::fromLatin1(r->UID.toHex());
            // Adds up the requests to all devices of a model. For the three moving lights one is
            // asked and two are not: 1 + 0 + 0 = 1.
            perModel[m_rdm->GetDeviceModel(r)->id] += supportedAsked.value(dst);
        }
        // A sum of 0 fails as well as 2, so this catches a model never asked as much as one asked
        // twice. The message gives the model id and the sum.
        for (auto it = perModel.constBegin(); it != perModel.constEnd(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QString::fromLatin1(it.key().toHex()) + " " + QString::number(it.value())));

        // DEVICE_INFO about once per period for every responder: never a
        // period and a half without one, and most gaps about a period. (A
        // busy machine can make an answer miss its 2 s, and the re-send adds
        // a request between two polls.)
        QCOMPARE(polls.size(), 9);
        for (auto it = polls.constBegin(); it != polls.constEnd(); ++it) {
            QVector<double> times = it.value();
            std::sort(times.begin(), times.end());
            QVector<double> gaps;
            for (int i = 1; i < times.size(); ++i)
                gaps << times.at(i) - times.at(i - 1);
            // Collected before the gaps are sorted, so the message shows them in the order they
            // occurred.
            QStringList shown;
            for (double gap : qAsConst(gaps))
                shown << QString::number(qRound(gap));
            const QString what = it.key() + " gaps " + shown.join(' ');
            // Also ensures that last() and the median below have something to read.
            QVERIFY2(gaps.size() >= 3, qPrintable(what));
            std::sort(gaps.begin(), gaps.end());
            // After sorting, the last gap is the longest; the limit is 3000 ms.
            QVERIFY2(gaps.last() < kPollMs * 1.5, qPrintable(what));
            // The middle gap, or the upper of the two middle ones. A re-send that splits a period
            // hardly moves it: 2000, 700, 1300, 2000 sort to 700, 1300, 2000, 2000 and give 2000,
            // within the bounds of 1400 and 2600 ms.
            const double median = gaps.at(gaps.size() / 2);
            QVERIFY2(median > kPollMs * 0.7 && median < kPollMs * 1.3, qPrintable(what));
        }

        // Only reported: the number of ACK_TIMER answers doesn't decide whether the test passes.
        const auto ackTimers = m_bed->captureFields({ "rdm.src" }, QStringLiteral("rdm.rt == 1"));
        qInfo("ACK_TIMER answers on the wire: %d", int(ackTimers.size()));
    }
};

QTEST_GUILESS_MAIN(tst_RDMOla)
#include "tst_RDMOla.moc"
