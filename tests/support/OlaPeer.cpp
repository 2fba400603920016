/*
 * Runs olad inside the bed's peer namespace and drives it with OLA's command-line tools. The
 * enable calls only collect settings in memory; start() turns them into configuration files,
 * launches the daemon and keeps the device list from its first successful answer. Device lookups
 * read that saved list, so they are useful only after start(). The bed is used by reference, also
 * in the destructor, so it must outlive this object.
 */
#include "OlaPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>

namespace Ostrel::Test {

namespace {

    // Every plugin this OLA brings; the ones a test does not enable are
    // switched off.
    const char* const kPlugins[] = {
        "artnet", "dummy", "e131", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "opendmx",
        "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi", "stageprofi", "uartdmx",
        "usbdmx", "usbserial", "dmx4linux", "nanoleaf",
    };

    bool writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

} // namespace

OlaPeer::OlaPeer(NetworkNamespace& bed)
    : m_bed(bed)
{
}

OlaPeer::~OlaPeer() { stop(); }

// An empty result means that everything was found; otherwise the text names the first missing
// piece.
QString OlaPeer::unavailable(const QStringList& moreTools)
{
    const QStringList tools = QStringList { "olad", "ola_dev_info", "ola_patch", "setpriv" } + moreTools;
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/deps installs ola and tshark)").arg(tool);
    }
    // An unknown account makes id exit non-zero, and -1 covers a failed run. Both chown and
    // setpriv need this account later.
    if (NetworkNamespace::runLocal({ "id", "olad" }) != 0)
        return QStringLiteral("the olad user that the ola package creates is missing");
    return QString();
}

// The settings hold only the plugin's own "key = value" lines, each ending in a newline, because
// writeConfig() puts the enabled line in front.
void OlaPeer::enablePlugin(const QString& plugin, const QByteArray& settings) { m_enabled.insert(plugin, settings); }

// The address is the peer end of link 0, so the bed must already have a link. Both names go into
// the text unchanged, so a line break in one would start another setting.
void OlaPeer::enableArtNet(const QByteArray& shortName, const QByteArray& longName, bool alwaysBroadcast)
{
    enablePlugin(QStringLiteral("artnet"),
        "ip = " + m_bed.link(0).peerAddress.toString().toLatin1() + "\nshort_name = " + shortName
            + "\nlong_name = " + longName + "\nnet = 0\nsubnet = 0\noutput_ports = 4\nalways_broadcast = "
            + (alwaysBroadcast ? "true" : "false") + "\nuse_limited_broadcast = false\nuse_loopback = false\n");
}

void OlaPeer::enableE131(const QByteArray& cid)
{
    enablePlugin(QStringLiteral("e131"),
        "ip = " + m_bed.link(0).peerAddress.toString().toLatin1() + "\ncid = " + cid
            + "\ninput_ports = 5\noutput_ports = 5\nignore_preview = true\ndraft_discovery = false\n"
              "revision = 0.46\nprepend_hostname = false\ndscp = 0\n");
}

void OlaPeer::enableDummyResponders(int movingLights, int ackTimers)
{
    enablePlugin(QStringLiteral("dummy"),
        "dummy_device_count = 1\ndimmer_count = 1\ndimmer_subdevice_count = 4\nmoving_light_count = "
            + QByteArray::number(movingLights)
            + "\nnetwork_device_count = 1\nsensor_device_count = 1\nadvanced_dimmer_count = 1\nack_timer_count = "
            + QByteArray::number(ackTimers) + "\n");
}

bool OlaPeer::fail(const QString& what)
{
    m_error = what;
    return false;
}

// Plugins left out of m_enabled get a file too, one that switches them off. The ownership change
// comes last so that it covers every file written here.
bool OlaPeer::writeConfig()
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no configuration folder: %1").arg(m_dir.errorString()));
    for (const char* plugin : kPlugins) {
        const QString name = QString::fromLatin1(plugin);
        if (!m_enabled.contains(name) && !writeFile(filePath(QStringLiteral("ola-%1.conf").arg(name)), "enabled = false\n"))
            return fail(QStringLiteral("cannot write ola-%1.conf").arg(name));
    }
    for (auto it = m_enabled.cbegin(); it != m_enabled.cend(); ++it) {
        if (!writeFile(filePath(QStringLiteral("ola-%1.conf").arg(it.key())), "enabled = true\n" + it.value()))
            return fail(QStringLiteral("cannot write ola-%1.conf").arg(it.key()));
    }
    // olad runs as its own user and rewrites its files.
    if (NetworkNamespace::runLocal({ "chown", "-R", "olad", folder() }) != 0
        || NetworkNamespace::runLocal({ "chmod", "0755", folder() }) != 0)
        return fail(QStringLiteral("cannot hand the configuration folder to the olad user"));
    return true;
}

// After a timeout m_olad stays set, so stop() must come before another attempt.
bool OlaPeer::start(int timeoutMs)
{
    if (m_olad)
        return fail(QStringLiteral("olad is already running"));
    if (!writeConfig())
        return false;
    // setpriv switches user and group, then executes olad with the folder just written.
    m_olad = m_bed.startInPeer({ "setpriv", "--reuid=olad", "--regid=nogroup", "--clear-groups", "--reset-env", "olad",
        "-l", "3", "--no-http", "--no-register-with-dns-sd", "-c", folder() });
    if (!m_olad)
        return fail(QStringLiteral("olad did not start"));
    // Ready when it answers, usually well under a second.
    QElapsedTimer clock;
    clock.start();
    // The clock is checked only after a failed call, so one attempt is made even with a timeout of
    // 0, and the wait can overrun by one command.
    while (run({ "ola_dev_info" }, &m_devices) != 0) {
        if (clock.elapsed() >= timeoutMs)
            return fail(QStringLiteral("olad did not answer"));
        QTest::qWait(200);
    }
    return true;
}

// Clearing the pointer lets start() run again; m_devices keeps the old list until then.
void OlaPeer::stop()
{
    m_bed.stopPeerProcess(m_olad);
    m_olad = nullptr;
}

int OlaPeer::run(const QStringList& command, QByteArray* output, int timeoutMs) const
{
    return m_bed.runInPeer(command, output, timeoutMs);
}

// The pattern is a regular expression matched from the start of the device name, and the first hit
// wins: with "Dummy", the line "Device 2: Dummy Device" gives 2. No match gives -1.
int OlaPeer::deviceId(const QString& namePattern) const
{
    const auto match = QRegularExpression(QStringLiteral("Device (\\d+): ") + namePattern).match(QString::fromUtf8(m_devices));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool OlaPeer::patch(int device, int port, Direction direction, int universe) const
{
    QStringList command { "ola_patch", "-d", QString::number(device), "-p", QString::number(port) };
    if (direction == Input)
        command << QStringLiteral("-i");
    command << QStringLiteral("-u") << QString::number(universe);
    return run(command) == 0;
}

// Returns the levels of the last recorded frame as text. An empty list without an error set means
// the recording worked but held no frame for this universe.
QStringList OlaPeer::recordUniverse(int universe, int recordMs, QString* error)
{
    // ola_recorder writes every frame of the universe it sees: a line with
    // the universe and its levels, comma-separated. It runs beside the event
    // loop, so the code under test keeps sending.
    const QString show = filePath(QStringLiteral("universe%1.show").arg(universe));
    QProcess* recorder = m_bed.startInPeer({ "ola_recorder", "-r", show, "-u", QString::number(universe) });
    if (!recorder) {
        if (error)
            *error = QStringLiteral("ola_recorder did not start");
        return {};
    }
    QTest::qWait(recordMs);
    // Recording ends, and the file is complete, on an interrupt.
    ::kill(pid_t(recorder->processId()), SIGINT);
    QElapsedTimer clock;
    clock.start();
    while (recorder->state() != QProcess::NotRunning && clock.elapsed() < 10000)
        QTest::qWait(50);
    // A recorder still running after the 10 seconds counts as failed, as does a crash or a
    // non-zero exit code.
    const bool recorded = recorder->state() == QProcess::NotRunning && recorder->exitStatus() == QProcess::NormalExit
        && recorder->exitCode() == 0;
    // Read before stopPeerProcess(), after which the process object may no longer be usable.
    const QByteArray said = recorder->readAllStandardError();
    m_bed.stopPeerProcess(recorder);
    if (!recorded) {
        if (error)
            *error = QStringLiteral("ola_recorder failed: %1").arg(QString::fromLocal8Bit(said));
        return {};
    }

    QFile file(show);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(show);
        return {};
    }
    // The trailing space keeps universe 1 from matching lines of universe 10.
    const QByteArray prefix = QByteArray::number(universe) + ' ';
    QString lastFrame;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            lastFrame = QString::fromLatin1(line.mid(prefix.size())).trimmed();
    }
    // "1 255,0,7" ends up as "255", "0", "7". Splitting an empty string would give one empty entry
    // instead of an empty list.
    return lastFrame.isEmpty() ? QStringList() : lastFrame.split(QLatin1Char(','));
}

// Nothing is patched unless both devices are found. Universe 1 joins the two ports and is also the
// one rdmGet() asks.
bool OlaPeer::serveDummyRespondersOnArtNet() const
{
    const int dummy = deviceId(QStringLiteral("Dummy"));
    const int artnet = deviceId(QStringLiteral("ArtNet"));
    return dummy >= 0 && artnet >= 0 && patch(dummy, 0, Output, 1) && patch(artnet, 0, Input, 1);
}

// The colon goes after the first two bytes: 12 34 00 00 00 05 becomes "1234:00000005".
QString OlaPeer::uidText(const QByteArray& uid)
{
    return QString::fromLatin1(uid.toHex()).insert(4, QLatin1Char(':'));
}

// The exit code is dropped, so callers must judge success from the output.
QByteArray OlaPeer::rdmGet(const QByteArray& uid, const QStringList& what) const
{
    QByteArray output;
    run(QStringList { QStringLiteral("ola_rdm_get"), QStringLiteral("-u"), QStringLiteral("1"), QStringLiteral("--uid"),
            uidText(uid) } + what,
        &output, 15000);
    return output;
}

// Only the first colon followed by a space splits a line, so "Label: a: b" gives "a: b" under
// "Label", and "1234:00000005" alone is skipped. A repeated key keeps its last value.
QMap<QString, QString> OlaPeer::keyValues(const QByteArray& output)
{
    QMap<QString, QString> out;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            out.insert(line.left(colon).trimmed(), line.mid(colon + 2).trimmed());
    }
    return out;
}

} // namespace Ostrel::Test
