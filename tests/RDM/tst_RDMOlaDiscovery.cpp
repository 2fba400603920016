// Responders behind an Art-Net node that is not of the node family: OLA's
// dummy responders behind OLA's Art-Net node in a peer namespace, and no
// node of the family at all. The engine and the request queue run on their
// own timers as in the program; nobody presses the discovery button until
// the test does. tshark judges the wire.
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
#include <QSignalSpy>
#include <QtTest>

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

class tst_RDMOlaDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<OlaPeer> m_ola;
    std::unique_ptr<StubCorvane> m_corvane;
    std::unique_ptr<TestArtNet> m_engine;
    std::unique_ptr<RDMProcessor> m_rdm;
    bool m_captureStopped = false;
    qint64 m_flushAt = 0;

    QList<ArtRdmDevice*> responders()
    {
        ArtNet::ResponderLocker lock;
        return m_engine->GetRDMDevices();
    }
    QByteArray stored(ArtRdmDevice* device, const QString& name)
    {
        ArtNet::ResponderLocker lock;
        return device->properties->fieldExists(name) ? device->properties->getField(name)->getValue() : QByteArray();
    }
    ArtRdmDevice* byLabel(const QString& label)
    {
        for (ArtRdmDevice* r : responders()) {
            if (storedText(stored(r, "Device Label")) == label)
                return r;
        }
        return nullptr;
    }
    int onlineCount()
    {
        int n = 0;
        ArtNet::ResponderLocker lock;
        for (ArtRdmDevice* r : m_engine->GetRDMDevices())
            n += r->online ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<ArtRdmDevice*>();
        const QString unavailable = OlaPeer::unavailable({ "tshark", "ola_rdm_get" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        RDM::RDMProtocol::Init();

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        Network::InterfaceController::Init();

        m_ola = std::make_unique<OlaPeer>(*m_bed);
        m_ola->enableArtNet("OLA RDM", "OLA RDM peer");
        m_ola->enableDummyResponders(3, 0);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        QVERIFY2(m_ola->serveDummyRespondersOnArtNet(), m_ola->deviceListing().constData());
        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 6454")));
    }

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

    // No node of the family, no button: OLA's node announces RDM on its
    // output port, the engine asks that port for its table, and the eight
    // responders are listed and greeted within 5 s of start.
    void respondersAppearOnTheirOwn()
    {
        m_corvane = std::make_unique<StubCorvane>(); // empty: no node of the family
        m_engine = std::make_unique<TestArtNet>(m_corvane.get(), true);
        m_rdm = std::make_unique<RDMProcessor>(m_engine.get());
        QTRY_COMPARE_WITH_TIMEOUT(m_rdm->deviceCount(), 8, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(byLabel(QStringLiteral("Dummy Moving Light")), 10000);
    }

    // Every responder answers: all stay online for a minute, and the list
    // hears of no change at all. Meanwhile the discovery button is pressed
    // once, with the engine's own table requests paused around it.
    void stayOnlineAMinuteAndTheButtonFlushes()
    {
        QSignalSpy offline(m_rdm.get(), &RDMProcessor::RDMDeviceOfflined);
        QSignalSpy online(m_rdm.get(), &RDMProcessor::RDMDeviceOnlined);
        QCOMPARE(onlineCount(), 8);
        QElapsedTimer minute;
        minute.start();
        QTest::qWait(25000);
        QTimer* todTimer = m_engine->timers().at(3);
        todTimer->stop();
        QTest::qWait(3000);
        m_flushAt = QDateTime::currentMSecsSinceEpoch();
        m_engine->ArtToDControl();
        QTest::qWait(3000);
        todTimer->start(1000);
        while (minute.elapsed() < 60000) {
            QTest::qWait(1000);
            QCOMPARE(onlineCount(), 8);
        }
        QCOMPARE(offline.count(), 0);
        QCOMPARE(online.count(), 0);
    }

    // A new start address and a new personality through the request queue,
    // read back with OLA's own tool; each SET leaves once.
    void editsReadBackThroughOla()
    {
        ArtRdmDevice* light = byLabel(QStringLiteral("Dummy Moving Light"));
        QVERIFY(light);
        const quint32 before = storedNumber(stored(light, "DMX Start Address"));
        const int address = before == 42 ? 43 : 42;
        m_rdm->SetRDMConfigInt(light, DMX_START_ADDRESS, address);
        QTRY_COMPARE_WITH_TIMEOUT(storedNumber(stored(light, "DMX Start Address")), quint32(address), 5000);
        QCOMPARE(OlaPeer::keyValues(m_ola->rdmGet(light->UID, { "dmx_start_address" })).value("DMX Address"),
            QString::number(address));

        const quint32 mode = storedNumber(stored(light, "DMX Personality"));
        const int personality = mode == 2 ? 1 : 2;
        m_rdm->SetRDMConfigInt(light, DMX_PERSONALITY, personality);
        QTRY_COMPARE_WITH_TIMEOUT(storedNumber(stored(light, "DMX Personality")), quint32(personality), 5000);
        const QByteArray olaSays = m_ola->rdmGet(light->UID, { "dmx_personality" });
        QVERIFY2(olaSays.contains(QByteArray("Current Personality: ") + QByteArray::number(personality)), olaSays.constData());
    }

    void wireChecks()
    {
        QVERIFY(m_bed->stopCapture());
        m_captureStopped = true;
        const auto bad = m_bed->captureFields({ "frame.number", "_ws.col.Info" },
            QStringLiteral("_ws.malformed || _ws.expert.severity >= \"warning\""));
        QVERIFY2(bad.isEmpty(), qPrintable(bad.value(0).join(' ')));

        // The flush went to Port-Address 1, and OLA sent its table after it,
        // with no table in the seconds before (requests were paused).
        const QString us = m_bed->link(0).localAddress.toString();
        const auto flushes = m_bed->captureFields({ "frame.time_epoch" },
            QStringLiteral("ip.src == %1 && artnet.header.opcode == 0x8200 && artnet.tod_control.address == 1").arg(us));
        QVERIFY(!flushes.isEmpty());
        const auto tables = m_bed->captureFields({ "frame.time_epoch" },
            QStringLiteral("ip.src != %1 && artnet.header.opcode == 0x8100").arg(us));
        int before = 0;
        int after = 0;
        for (const QStringList& f : tables) {
            const qint64 t = qint64(f.value(0).toDouble() * 1000.0);
            before += (t > m_flushAt - 2000 && t < m_flushAt) ? 1 : 0;
            after += (t >= m_flushAt && t < m_flushAt + 3000) ? 1 : 0;
        }
        QCOMPARE(before, 0);
        QVERIFY(after >= 1);

        // Each SET left once: answered the first time.
        const auto sets = m_bed->captureFields({ "rdm.pid" },
            QStringLiteral("ip.src == %1 && rdm.cc == 0x30").arg(us));
        QCOMPARE(sets.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_RDMOlaDiscovery)
#include "tst_RDMOlaDiscovery.moc"
