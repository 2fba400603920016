// The Art-Net engine against an independent node: OLA's Art-Net plugin runs
// in a peer namespace, with OLA's dummy RDM responders patched behind its
// Art-Net input port (Port-Address 1). Our engine finds the node, reads its
// table of devices, talks RDM to the responders, sees the node go offline
// when OLA stops, and tshark decodes everything that crossed the link.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNetFixtures.h"
#include "RdmPids.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QHostAddress)

using namespace Ostrel;
using namespace Ostrel::Test::RdmPids;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::ArtNet::I_ArtNetDevice;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;
using Ostrel::Test::TestArtNet;

namespace {

const char* const kShortName = "OLA Peer";
const char* const kLongName = "OLA Art-Net peer for the Ostrel tests";

quint16 swapped(quint16 pid) { return quint16((pid << 8) | (pid >> 8)); }

} // namespace

class tst_ArtNetOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<OlaPeer> m_ola;
    std::unique_ptr<StubCorvane> m_corvane;
    std::unique_ptr<TestArtNet> m_engine;
    I_ArtNetDevice* m_node = nullptr;
    bool m_captureStopped = false;

    // One RDM request answered: the reply's arguments, or empty.
    QList<QVariant> ask(ArtRdmDevice* responder, bool get, quint16 pid, const QByteArray& data, quint8 transaction)
    {
        QSignalSpy replies(m_engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        int sendID = -1;
        if (get)
            m_engine->RDM_GET(responder, pid, data, sendID, transaction);
        else
            m_engine->RDM_SET(responder, pid, data, sendID, transaction);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            for (const QList<QVariant>& args : qAsConst(replies)) {
                if (args.at(0).value<ArtRdmDevice*>() == responder && args.at(4).value<quint8>() == transaction)
                    return args;
            }
            replies.wait(100);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<QHostAddress>();
        qRegisterMetaType<ArtRdmDevice*>();
        qRegisterMetaType<I_ArtNetDevice*>();
        const QString unavailable = OlaPeer::unavailable({ "tshark" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();

        m_ola = std::make_unique<OlaPeer>(*m_bed);
        m_ola->enableArtNet(kShortName, kLongName);
        m_ola->enableDummyResponders(1, 0);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        QVERIFY2(m_ola->serveDummyRespondersOnArtNet(), m_ola->deviceListing().constData());

        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 6454")));

        // A node of the node family with RDM on Port-Address 1 makes the
        // engine ask for that port's table of devices every second.
        m_corvane = std::make_unique<StubCorvane>();
        m_corvane->addRdmNodeOnPortAddress1(QHostAddress(QStringLiteral("10.99.0.5")));
        m_engine = std::make_unique<TestArtNet>(m_corvane.get(), true);
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_corvane.reset();
        if (m_bed) {
            if (!m_captureStopped)
                m_bed->stopCapture();
        }
        m_ola.reset();
        m_bed.reset();
    }

    // OLA answers our poll; its node has the configured names, its ports
    // and the universe of its input port.
    void findsOlasNode()
    {
        QSignalSpy added(m_engine.get(), &I_ArtNet::ArtDeviceAdded);
        m_engine->ArtPollSend(); // no need to wait 4 s for the first
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), 5000);
        m_node = added.at(0).at(0).value<I_ArtNetDevice*>();
        auto* p = m_node->properties;
        QCOMPARE(m_node->address, m_bed->link(0).peerAddress);
        QCOMPARE(p->getField(QStringLiteral("ShortName"))->getValueString(), QString::fromLatin1(kShortName));
        QCOMPARE(p->getField(QStringLiteral("LongName"))->getValueString(), QString::fromLatin1(kLongName));
        QCOMPARE(p->getField(QStringLiteral("IPAddress"))->getValueInt(), int(m_bed->link(0).peerAddress.toIPv4Address()));
        QCOMPARE(p->getField(QStringLiteral("Port"))->getValueInt(), 6454);
        QCOMPARE(p->getField(QStringLiteral("NetSwitch"))->getValueInt(), 0);
        QCOMPARE(p->getField(QStringLiteral("SubSwitch"))->getValueInt(), 0);
        QCOMPARE(p->getField(QStringLiteral("MAC"))->getValue().size(), 6);
        QCOMPARE(p->getField(QStringLiteral("NumPorts"))->getValueInt(), 4);
        // OLA's input port takes Art-Net into OLA: in Art-Net's terms a port
        // that outputs DMX from the network, so its universe is in SwOut and
        // port 0's type has the output bit.
        const QByteArray swOut = p->getField(QStringLiteral("SwOut"))->getValue();
        QCOMPARE(swOut.size(), 4);
        QCOMPARE(int(swOut.at(0)), 1);
        const QByteArray portTypes = p->getField(QStringLiteral("PortTypes"))->getValue();
        QCOMPARE(portTypes.size(), 4);
        QVERIFY2(portTypes.at(0) & 0x80, portTypes.toHex().constData()); // port 0 outputs DMX from Art-Net
    }

    // The table of devices for Port-Address 1 lists OLA's six dummy
    // responders.
    void readsTheTableOfDevices()
    {
        QVERIFY(m_node);
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->GetRDMDevices().size(), 6, 5000);
        QSet<QByteArray> uids;
        for (ArtRdmDevice* responder : m_engine->GetRDMDevices()) {
            QCOMPARE(responder->owner, m_node);
            QCOMPARE(responder->portAddress, quint16(0x0001));
            QCOMPARE(responder->UID.left(2), bytes({ 0x7A, 0x70 }));
            uids.insert(responder->UID);
        }
        QCOMPARE(uids.size(), 6);
        // OLA answers every second with the same table: the responders stay
        // online well past their 4 s time-to-live.
        QSignalSpy offline(m_engine.get(), &I_ArtNet::ArtRDMDeviceOffline);
        QTest::qWait(5000);
        QCOMPARE(offline.count(), 0);
        for (ArtRdmDevice* responder : m_engine->GetRDMDevices())
            QVERIFY(responder->online);
    }

    void getDeviceInfoAndLabel()
    {
        QCOMPARE(m_engine->GetRDMDevices().size(), 6);
        quint8 transaction = 10;
        for (ArtRdmDevice* responder : m_engine->GetRDMDevices()) {
            const QString who = QString::fromLatin1(responder->UID.toHex(':'));
            const QList<QVariant> info = ask(responder, true, DEVICE_INFO, QByteArray(), ++transaction);
            QVERIFY2(!info.isEmpty(), qPrintable(who));
            QCOMPARE(info.at(1).value<quint16>(), swapped(DEVICE_INFO));
            QVERIFY2(info.at(3).toBool(), qPrintable(who));
            QVERIFY(info.at(5).toBool());
            const QByteArray data = info.at(2).toByteArray();
            QCOMPARE(data.size(), 19);
            QCOMPARE(data.left(2), bytes({ 0x01, 0x00 })); // RDM protocol version 1.0

            const QList<QVariant> label = ask(responder, true, DEVICE_LABEL, QByteArray(), ++transaction);
            QVERIFY2(!label.isEmpty(), qPrintable(who));
            QCOMPARE(label.at(1).value<quint16>(), swapped(DEVICE_LABEL));
            QVERIFY2(label.at(3).toBool(), qPrintable(who));
            const QByteArray text = label.at(2).toByteArray();
            QVERIFY2(!text.isEmpty() && text.size() <= 32, text.constData());
            for (char c : text)
                QVERIFY2(c >= 0x20 && c < 0x7F, text.toHex().constData());
        }
    }

    // A new start address, set and read back, on a responder with a DMX
    // footprint.
    void setStartAddressReadsBack()
    {
        ArtRdmDevice* patched = nullptr;
        quint16 original = 0;
        quint8 transaction = 100;
        for (ArtRdmDevice* responder : m_engine->GetRDMDevices()) {
            const QList<QVariant> info = ask(responder, true, DEVICE_INFO, QByteArray(), ++transaction);
            QVERIFY(!info.isEmpty());
            const QByteArray data = info.at(2).toByteArray();
            const quint16 footprint = qFromBigEndian<quint16>(data.constData() + 10);
            const quint16 start = qFromBigEndian<quint16>(data.constData() + 14);
            if (footprint > 0 && start >= 1 && start <= 512) {
                patched = responder;
                original = start;
                break;
            }
        }
        QVERIFY2(patched, "no dummy responder with a DMX footprint");
        const quint16 wanted = original == 42 ? 43 : 42;

        const QList<QVariant> set = ask(patched, false, DMX_START_ADDRESS, bytes({ wanted >> 8, wanted & 0xFF }), 150);
        QVERIFY(!set.isEmpty());
        QVERIFY(set.at(3).toBool());   // ACK
        QVERIFY(!set.at(5).toBool());  // a SET reply
        QCOMPARE(set.at(1).value<quint16>(), swapped(DMX_START_ADDRESS));

        const QList<QVariant> get = ask(patched, true, DMX_START_ADDRESS, QByteArray(), 151);
        QVERIFY(!get.isEmpty());
        QVERIFY(get.at(3).toBool());
        QCOMPARE(get.at(2).toByteArray(), bytes({ wanted >> 8, wanted & 0xFF }));
    }

    // Our polls, table-of-devices requests and RDM requests, and OLA's
    // answers, decode as Art-Net and RDM without a complaint.
    void captureDecodes()
    {
        QVERIFY(m_bed->stopCapture());
        m_captureStopped = true;
        const QStringList read { "-r", m_bed->capturePath(), "-T", "fields", "-E", "separator=/t" };
        QByteArray output;
        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + read
                + QStringList { "-Y", "_ws.malformed || _ws.expert.severity >= \"warning\"", "-e", "frame.number", "-e",
                    "_ws.col.Info" },
                     &output, 60000),
            0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());

        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + read
                + QStringList { "-Y", "artnet", "-e", "ip.src", "-e", "artnet.header.opcode", "-e", "rdm.checksum.status",
                    "-e", "rdm.cc" },
                     &output, 60000),
            0);
        const QByteArray us = m_bed->link(0).localAddress.toString().toLatin1();
        QMap<QByteArray, int> ours;
        int rdmRequests = 0;
        int olaReplies = 0;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() < 4)
                continue;
            if (f.at(0) == us) {
                ours[f.at(1)]++;
                if (f.at(1) == "0x8300") {
                    ++rdmRequests;
                    QCOMPARE(f.at(2), QByteArray("1")); // checksum good
                }
            } else if (f.at(1) == "0x2100" || f.at(1) == "0x8100" || f.at(1) == "0x8300") {
                ++olaReplies;
            }
        }
        QVERIFY2(ours.value("0x2000") >= 1, "no ArtPoll captured");
        QVERIFY2(ours.value("0x8000") >= 3, "no ArtTodRequest captured");
        QVERIFY2(rdmRequests >= 12, qPrintable(QString::number(rdmRequests)));
        QVERIFY(olaReplies > 0);
    }

    // OLA gone: the node is reported offline within the watchdog's two
    // periods, about 12 s after its last reply.
    void offlineAfterOlaStops()
    {
        QVERIFY(m_node);
        QSignalSpy offline(m_engine.get(), &I_ArtNet::ArtDeviceOffline);
        QElapsedTimer clock;
        clock.start();
        m_ola->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!offline.isEmpty(), 16000);
        QCOMPARE(offline.at(0).at(0).value<I_ArtNetDevice*>(), m_node);
        // The last reply came at most 4 s before OLA stopped.
        QVERIFY2(clock.elapsed() >= 6000 && clock.elapsed() <= 13500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(offline.count(), 1);
        QCOMPARE(m_engine->getDevices().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ArtNetOla)
#include "tst_ArtNetOla.moc"
