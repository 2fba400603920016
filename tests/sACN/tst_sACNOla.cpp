// sACN against an independent implementation: OLA's E1.31 plugin runs in a
// peer namespace. OLA sends a universe to us, receives our stream, and
// tshark decodes everything that crossed the link.
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "sACN/sACN.h"
#include "sACN/sACNStream.h"
#include "sACNFixtures.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <signal.h>

Q_DECLARE_METATYPE(QHostAddress)

using Ostrel::Network::InterfaceController;
using Ostrel::sACN::I_sACN;
using Ostrel::sACN::I_sACNStream;
using Ostrel::sACN::sACN;
using Ostrel::Test::NetworkNamespace;

namespace {

// OLA's own CID, fixed in its configuration so the test can recognise it.
const char* const kOlaCid = "1a2b3c4d-5e6f-4a0b-8c1d-2e3f4a5b6c7d";

// Plugins OLA would otherwise start with defaults (some probe hardware).
const char* const kUnwantedPlugins[] = {
    "artnet", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "opendmx", "openpixelcontrol",
    "osc", "pathport", "renard", "sandnet", "shownet", "spi", "stageprofi", "uartdmx", "usbdmx",
    "usbserial", "dmx4linux", "nanoleaf",
};

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size();
}

QString missingTool()
{
    for (const char* tool : { "olad", "ola_dev_info", "ola_patch", "ola_set_priority", "ola_streaming_client",
             "ola_recorder", "tshark", "setpriv" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return QString();
}

} // namespace

class tst_sACNOla : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    QTemporaryDir m_olaDir;
    QProcess* m_olad = nullptr;
    int m_e131Device = -1;

    int ola(const QStringList& command, QByteArray* output = nullptr, int timeoutMs = 10000)
    {
        return m_bed->runInPeer(command, output, timeoutMs);
    }

    bool writeOlaConfig(const QString& peerAddress)
    {
        const QString dir = m_olaDir.path();
        for (const char* plugin : kUnwantedPlugins) {
            if (!writeFile(dir + QStringLiteral("/ola-%1.conf").arg(QLatin1String(plugin)), "enabled = false\n"))
                return false;
        }
        const QByteArray e131 = QByteArray("enabled = true\n")
            + "ip = " + peerAddress.toLatin1() + "\n"
            + "cid = " + kOlaCid + "\n"
            + "input_ports = 5\noutput_ports = 5\nignore_preview = true\ndraft_discovery = false\n"
              "revision = 0.46\nprepend_hostname = false\ndscp = 0\n";
        const QByteArray dummy = "enabled = false\n";
        return writeFile(dir + QStringLiteral("/ola-e131.conf"), e131)
            && writeFile(dir + QStringLiteral("/ola-dummy.conf"), dummy)
            // olad runs as its own user and rewrites its files.
            && NetworkNamespace::runLocal({ "chown", "-R", "olad", dir }) == 0
            && NetworkNamespace::runLocal({ "chmod", "0755", dir }) == 0;
    }

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        qRegisterMetaType<QHostAddress>();
        const QString missing = missingTool();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/deps installs ola and tshark)").arg(missing)));
        if (NetworkNamespace::runLocal({ "id", "olad" }) != 0)
            QSKIP("the olad user that the ola package creates is missing");

        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();
        sACN::getInstance();

        QVERIFY(m_olaDir.isValid());
        QVERIFY(writeOlaConfig(m_bed->link(0).peerAddress.toString()));
        m_olad = m_bed->startInPeer({ "setpriv", "--reuid=olad", "--regid=nogroup", "--clear-groups",
            "--reset-env", "olad", "-l", "3", "--no-http", "--no-register-with-dns-sd", "-c", m_olaDir.path() });
        QVERIFY(m_olad);

        // Ready when it answers, usually well under a second.
        QByteArray devices;
        QElapsedTimer clock;
        clock.start();
        while (ola({ "ola_dev_info" }, &devices) != 0) {
            QVERIFY2(clock.elapsed() < 15000, "olad did not answer");
            QTest::qWait(200);
        }
        const auto match = QRegularExpression(QStringLiteral("Device (\\d+): E1\\.31")).match(QString::fromUtf8(devices));
        QVERIFY2(match.hasMatch(), devices.constData());
        m_e131Device = match.captured(1).toInt();
        const QString device = QString::number(m_e131Device);

        // OLA universe 2 goes out as sACN universe 2, with priority 150;
        // OLA universe 3 listens to sACN universe 3.
        QCOMPARE(ola({ "ola_patch", "-d", device, "-p", "0", "-u", "2" }), 0);
        QCOMPARE(ola({ "ola_set_priority", "-d", device, "-p", "0", "-o", "150" }), 0);
        QCOMPARE(ola({ "ola_patch", "-d", device, "-p", "0", "-i", "-u", "3" }), 0);

        QVERIFY(m_bed->startCapture({ m_bed->link(0).localName }, QStringLiteral("udp port 5568")));
    }

    void cleanupTestCase()
    {
        if (m_bed)
            m_bed->stopPeerProcess(m_olad);
        m_bed.reset();
    }

    // Levels, universe, priority, CID and sender as OLA sent them.
    void olaSendsToUs()
    {
        auto* engine = sACN::getInstance();
        engine->sACNJoinUniverse(2);
        QSignalSpy spy(engine, &I_sACN::sACNDmxData);
        // OLA sends on every change; send again until one arrives.
        const QByteArray levels = sACNFixture::bytes({ 0, 255, 128, 64, 32, 16, 8, 4, 2, 1, 100, 200 });
        QStringList csv;
        for (char level : levels)
            csv << QString::number(uchar(level));
        QElapsedTimer clock;
        clock.start();
        while (spy.isEmpty() && clock.elapsed() < 10000) {
            QCOMPARE(ola({ "ola_streaming_client", "-u", "2", "-d", csv.join(QLatin1Char(',')) }), 0);
            spy.wait(500);
        }
        QVERIFY2(!spy.isEmpty(), "nothing arrived from OLA");
        const QList<QVariant> args = spy.takeLast();
        QCOMPARE(args.at(0).toByteArray(), QByteArray(1, '\0') + levels + QByteArray(512 - levels.size(), '\0'));
        QCOMPARE(int(args.at(1).value<quint16>()), 2);
        QCOMPARE(args.at(2).toByteArray(), QUuid(QString::fromLatin1(kOlaCid)).toRfc4122());
        QCOMPARE(args.at(3).toByteArray().size(), 64);
        QCOMPARE(int(args.at(5).value<uchar>()), 150);
        QCOMPARE(args.at(6).value<QHostAddress>(), m_bed->link(0).peerAddress);
    }

    // Our stream, as OLA's universe 3 holds it.
    void olaReceivesOurStream()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels(512, '\0');
        for (int i = 0; i < levels.size(); ++i)
            levels[i] = char((i * 3 + 1) & 0xFF);
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("239.255.0.3")), 3, 33,
            reinterpret_cast<uchar*>(levels.data()));
        stream->startStream();
        QTest::qWait(300);

        // ola_recorder writes every frame of universe 3 it sees: a line with
        // the universe and its levels, comma-separated.
        // It runs beside the event loop, so our stream keeps sending.
        const QString show = m_olaDir.filePath(QStringLiteral("universe3.show"));
        QProcess* recorder = m_bed->startInPeer({ "ola_recorder", "-r", show, "-u", "3" });
        QVERIFY(recorder);
        QTest::qWait(1000);
        // Recording ends, and the file is complete, on an interrupt.
        ::kill(pid_t(recorder->processId()), SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->state() == QProcess::NotRunning, 10000);
        const bool recorded = recorder->exitStatus() == QProcess::NormalExit && recorder->exitCode() == 0;
        const QByteArray said = recorder->readAllStandardError();
        m_bed->stopPeerProcess(recorder);
        stream->stopStream();
        engine->removeStream(stream);
        QVERIFY2(recorded, said.constData());

        QFile file(show);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString lastFrame;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("3 "))
                lastFrame = QString::fromLatin1(line.mid(2)).trimmed();
        }
        QVERIFY2(!lastFrame.isEmpty(), "OLA recorded nothing on universe 3");
        const QStringList got = lastFrame.split(QLatin1Char(','));
        QCOMPARE(got.size(), 512);
        for (int i = 0; i < 512; ++i)
            QVERIFY2(got.at(i).toInt() == uchar(levels.at(i)), qPrintable(QStringLiteral("slot %1: %2").arg(i + 1).arg(got.at(i))));
    }

    // Everything on the link decodes as E1.31 without a complaint; our
    // packets carry our name and universe 3.
    void captureDecodes()
    {
        QVERIFY(m_bed->stopCapture());
        const QStringList acn { "-r", m_bed->capturePath(), "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE",
            "-T", "fields", "-E", "separator=/t" };
        QByteArray output;
        // This tshark flags valid packets of 1 to 5 slots as malformed; OLA's
        // and ours carry more.
        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + acn
                + QStringList { "-Y", "(_ws.malformed || _ws.expert.severity >= \"warning\") && !(acn && acn.dmx.count < 7)",
                      "-e", "frame.number", "-e", "_ws.col.Info" },
                     &output, 60000),
            0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());

        QCOMPARE(NetworkNamespace::runLocal(QStringList { "tshark" } + acn
                + QStringList { "-Y", "acn.dmx.universe", "-e", "ip.src", "-e", "acn.dmx.universe",
                      "-e", "acn.dmx.source_name", "-e", "acn.dmx.priority", "-e", "acn.dmx.count" },
                     &output, 60000),
            0);
        int ours = 0;
        int olas = 0;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() < 5)
                continue;
            if (f.at(0) == m_bed->link(0).localAddress.toString().toLatin1()) {
                ++ours;
                QCOMPARE(f.at(1), QByteArray("3"));
                QCOMPARE(f.at(2), QByteArray("Varnick Ostrel 2"));
                QCOMPARE(f.at(3), QByteArray("100"));
                QCOMPARE(f.at(4), QByteArray("513"));
            } else if (f.at(0) == m_bed->link(0).peerAddress.toString().toLatin1() && f.at(1) == "2") {
                ++olas;
            }
        }
        QVERIFY2(ours > 10, qPrintable(QString::number(ours)));
        QVERIFY(olas > 0);
    }
};

QTEST_GUILESS_MAIN(tst_sACNOla)
#include "tst_sACNOla.moc"
