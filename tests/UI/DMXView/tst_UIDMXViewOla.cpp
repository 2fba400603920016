// The DMX monitor against an independent sender: OLA in a peer namespace
// sends one universe through its E1.31 plugin and through its Art-Net
// plugin. The monitor merges them by priority, counts the senders of each
// protocol, drops the levels after the time-outs once OLA stops, and its
// cells are painted in the colours of the levels.
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXView/UIDMXView.h"
#include "UI/DMXView/UIDMXViewForm.h"
#include "sACN/sACN.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Ostrel;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;
using Ostrel::UI::DMXChannel;

namespace {

const char* const kOlaCid = "3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f";
constexpr int kUniverse = 2;      // DMX universe (sACN 2, Art-Net Port-Address 2)
constexpr int kSacnOla = 2;       // OLA universe sent as sACN universe 2
constexpr int kArtNetOla = 18;    // OLA universe sent by the Art-Net port: its low 4 bits give Port-Address 2

// First slots of each sender; the rest 0.
const QVector<int> kSacnLevels { 10, 200, 0, 255, 128 };
const QVector<int> kArtNetLevels { 100, 100, 100, 0, 130 };

QString csv(const QVector<int>& levels)
{
    QStringList out;
    for (int v : levels)
        out << QString::number(v);
    return out.join(QLatin1Char(','));
}

QString labelFor(int artNet, int sacn)
{
    return QStringLiteral("ArtNet sources: %1\nsACN sources: %2").arg(artNet).arg(sacn);
}

} // namespace

class tst_UIDMXViewOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<OlaPeer> m_ola;
    std::unique_ptr<Test::StubCorvane> m_corvane;
    std::unique_ptr<Test::TestArtNet> m_artNet;
    std::unique_ptr<UI::UIDMXView> m_view;
    int m_e131 = -1;

    // Sends both frames (OLA sends once per update) until `done` holds or
    // the time runs out.
    bool sendUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            // Slot 20 changes every round: OLA's Art-Net port sends only
            // when its universe changed.
            static int round = 0;
            const QString tick = QStringLiteral(",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,%1").arg(++round % 2);
            m_ola->run({ "ola_streaming_client", "-u", QString::number(kSacnOla), "-d", csv(kSacnLevels) + tick });
            m_ola->run({ "ola_streaming_client", "-u", QString::number(kArtNetOla), "-d", csv(kArtNetLevels) + tick });
            QTest::qWait(150);
            if (done())
                return true;
        }
        return false;
    }

    QVector<int> shown(int count) const
    {
        QVector<int> out;
        for (int i = 0; i < count; ++i)
            out << m_view->channels().at(i)->value();
        return out;
    }

    // The colour painted inside cell i, between its number and its level.
    QColor painted(const QImage& viewport, int i) const
    {
        const DMXChannel* cell = m_view->channels().at(i);
        const QRectF r = cell->sceneBoundingRect();
        const QPoint at = m_view->form()->graphicsView->mapFromScene(r.left() + 0.04 * r.width(), r.top() + 0.36 * r.height());
        return viewport.pixelColor(at);
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        const QString unavailable = OlaPeer::unavailable({ "ola_set_priority", "ola_streaming_client" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();

        m_ola = std::make_unique<OlaPeer>(*m_bed);
        m_ola->enableArtNet("OLA Peer", "OLA DMX sender", true);
        m_ola->enableE131(kOlaCid);
        QVERIFY2(m_ola->start(), qPrintable(m_ola->errorString()));
        m_e131 = m_ola->deviceId(QStringLiteral("E1\\.31"));
        const int artnet = m_ola->deviceId(QStringLiteral("ArtNet"));
        QVERIFY2(m_e131 >= 0 && artnet >= 0, m_ola->deviceListing().constData());
        QVERIFY(m_ola->patch(m_e131, 0, OlaPeer::Output, kSacnOla));
        QVERIFY(m_ola->patch(artnet, 0, OlaPeer::Output, kArtNetOla));

        m_corvane = std::make_unique<Test::StubCorvane>();
        m_artNet = std::make_unique<Test::TestArtNet>(m_corvane.get(), true);
        m_view = std::make_unique<UI::UIDMXView>(m_artNet.get(), sACN::sACN::getInstance(), nullptr);
        m_view->show();
        m_view->form()->universeSpinBox->setValue(kUniverse);
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_artNet.reset();
        m_corvane.reset();
        m_ola.reset();
        m_bed.reset();
    }

    void mergesByPriority_data()
    {
        QTest::addColumn<int>("sacnPriority");
        QTest::addColumn<QVector<int>>("expected");
        QTest::newRow("sACN 150 wins every slot, also lower levels") << 150 << kSacnLevels;
        QVector<int> higher;
        for (int i = 0; i < kSacnLevels.size(); ++i)
            higher << qMax(kSacnLevels[i], kArtNetLevels[i]);
        QTest::newRow("sACN 100 against Art-Net: the higher level") << 100 << higher;
        QTest::newRow("sACN 99: Art-Net wins every slot") << 99 << kArtNetLevels;
    }

    void mergesByPriority()
    {
        QFETCH(int, sacnPriority);
        QFETCH(QVector<int>, expected);
        QCOMPARE(m_ola->run({ "ola_set_priority", "-d", QString::number(m_e131), "-p", "0", "-o",
                     QString::number(sacnPriority) }),
            0);
        const bool merged = sendUntil([&] {
            return shown(expected.size()) == expected && m_view->form()->sourceLabel->text() == labelFor(1, 1);
        });
        QVERIFY2(merged, qPrintable(QStringLiteral("shown %1, label %2")
                                        .arg(csv(shown(expected.size())), m_view->form()->sourceLabel->text())));

        // The cells are painted in the colours of their levels.
        const QImage viewport = m_view->form()->graphicsView->viewport()->grab().toImage();
        for (int i = 0; i < expected.size() + 2; ++i) {
            const uchar level = i < expected.size() ? uchar(expected[i]) : 0;
            QCOMPARE(painted(viewport, i), DMXChannel::levelColour(level));
        }
        const QString shotDir = qEnvironmentVariable("OSTREL_SHOT_DIR");
        if (!shotDir.isEmpty()) {
            // Under a real X server (xvfb-run) the whole screen as well.
            const QString name = QStringLiteral("%1/dmx-view-priority-%2").arg(shotDir).arg(sacnPriority);
            m_view->grab().save(name + QStringLiteral(".png"));
            if (!qEnvironmentVariableIsEmpty("DISPLAY"))
                QProcess::execute(QStringLiteral("import"), { "-window", "root", name + QStringLiteral("-screen.png") });
        }
    }

    // OLA stops: sACN drops out after 2500 ms, Art-Net after 4000 ms, and
    // the cells fall to 0.
    void levelsFallAfterOlaStops()
    {
        // Each time-out runs from the last packet of its protocol that
        // arrived, whenever OLA sent it.
        QElapsedTimer clock;
        clock.start();
        qint64 lastArtNet = -1;
        qint64 lastSacn = -1;
        const auto a = connect(m_artNet.get(), &ArtNet::I_ArtNet::ArtDmxData, this,
            [&](QByteArray, quint16 universe) { if (universe == kUniverse) lastArtNet = clock.elapsed(); });
        const auto b = connect(sACN::sACN::getInstance(), &sACN::I_sACN::sACNDmxData, this,
            [&](QByteArray, quint16 universe) { if (universe == kUniverse) lastSacn = clock.elapsed(); });
        QVERIFY(sendUntil([&] { return m_view->form()->sourceLabel->text() == labelFor(1, 1) && lastArtNet >= 0 && lastSacn >= 0; }));
        m_ola->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->form()->sourceLabel->text(), labelFor(1, 0), 4000);
        const qint64 sacnGone = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->form()->sourceLabel->text(), labelFor(0, 0), 5000);
        const qint64 artNetGone = clock.elapsed();
        disconnect(a);
        disconnect(b);
        const QString times = QStringLiteral("sACN %1 after its last packet, Art-Net %2")
                                  .arg(sacnGone - lastSacn)
                                  .arg(artNetGone - lastArtNet);
        qInfo("%s", qPrintable(times));
        QVERIFY2(sacnGone - lastSacn >= 2500 && sacnGone - lastSacn < 2500 + 500, qPrintable(times));
        QVERIFY2(artNetGone - lastArtNet >= 4000 && artNetGone - lastArtNet < 4000 + 500, qPrintable(times));
        QTRY_COMPARE_WITH_TIMEOUT(shown(8), QVector<int>(8, 0), 1000);
    }
};

QTEST_MAIN(tst_UIDMXViewOla)
#include "tst_UIDMXViewOla.moc"
