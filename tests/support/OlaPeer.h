#pragma once
// OLA as an independent protocol peer: olad runs as the olad user inside a
// test bed's peer namespace with a configuration folder of its own, in which
// every plugin is switched off except the ones the test enables (several
// would otherwise probe hardware).
//
// How a test uses it:
//
//   const QString why = OlaPeer::unavailable({ "tshark" });
//   if (!why.isEmpty())
//       QSKIP(qPrintable(why));
//   OlaPeer ola(bed);                                   // destroy before the bed
//   ola.enablePlugin("e131", "ip = 10.77.0.2\n...");    // the plugin's settings
//   QVERIFY2(ola.start(), qPrintable(ola.errorString()));
//   const int device = ola.deviceId("E1\\.31");         // from ola_dev_info
//   QVERIFY(ola.patch(device, 0, OlaPeer::Output, 2));
//
// olad is stopped by stop() or the destructor.

#include "NetworkNamespace.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

namespace Ostrel::Test {

class OlaPeer {
public:
    // A port seen from OLA: an input port takes the protocol into OLA, an
    // output port sends an OLA universe out.
    enum Direction { Output, Input };

    explicit OlaPeer(NetworkNamespace& bed);
    ~OlaPeer();
    OlaPeer(const OlaPeer&) = delete;
    OlaPeer& operator=(const OlaPeer&) = delete;

    // Why OLA cannot run here (a missing tool or the missing olad user), as
    // a reason to skip with; empty when it can. olad, ola_dev_info, ola_patch
    // and setpriv are always needed; moreTools are the test's own.
    static QString unavailable(const QStringList& moreTools = {});

    // Switches a plugin on with its settings ("key = value" lines); before
    // start().
    void enablePlugin(const QString& plugin, const QByteArray& settings);
    // OLA's Art-Net plugin on the bed's first link: net 0, sub-net 0, four
    // output ports. alwaysBroadcast sends OLA's universes to the subnet's
    // broadcast address instead of to the nodes that asked for them.
    void enableArtNet(const QByteArray& shortName, const QByteArray& longName, bool alwaysBroadcast = false);
    // OLA's E1.31 plugin on the bed's first link with a fixed CID, five ports
    // each way, the standard's final packet layout (0.46) and no preview
    // data, so every packet it sends is one the test can recognise.
    void enableE131(const QByteArray& cid);
    // OLA's dummy plugin: one device whose RDM responders (a dimmer with four
    // sub-devices, movingLights moving lights, a network device, a sensor
    // device, an advanced dimmer and ackTimers responders that answer with
    // ACK_TIMER first) sit on its output port 0.
    void enableDummyResponders(int movingLights, int ackTimers);

    // Writes the configuration, starts olad and waits until it answers
    // ola_dev_info (at most timeoutMs). False with errorString() on failure.
    bool start(int timeoutMs = 15000);
    // Stops olad; nothing when it is not running.
    void stop();
    bool isRunning() const { return m_olad != nullptr; }
    QString errorString() const { return m_error; }

    // The configuration folder, also a place for files olad's tools write.
    QString folder() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // A command in the peer namespace: its exit code, or -1.
    int run(const QStringList& command, QByteArray* output = nullptr, int timeoutMs = 10000) const;

    // An RDM UID as OLA's tools write and read it: "7a70:00000001".
    static QString uidText(const QByteArray& uid);
    // What ola_rdm_get prints for the responder `uid` on OLA's universe 1
    // (`what`: the parameter's name and its arguments); empty when it fails.
    QByteArray rdmGet(const QByteArray& uid, const QStringList& what) const;
    // The "Key: value" lines of an ola_rdm_get answer.
    static QMap<QString, QString> keyValues(const QByteArray& output);

    // ola_dev_info's listing as read when olad first answered.
    QByteArray deviceListing() const { return m_devices; }
    // The number of the first device whose name starts with namePattern (a
    // regular expression), or -1.
    int deviceId(const QString& namePattern) const;
    // Patches a device's port to an OLA universe.
    bool patch(int device, int port, Direction direction, int universe) const;
    // Puts the dummy responders (enableDummyResponders) behind OLA's Art-Net
    // node: both on OLA universe 1, which the Art-Net input port 0 serves as
    // Port-Address 1. After start(); false when a device or patch is missing.
    bool serveDummyRespondersOnArtNet() const;

    // Runs ola_recorder on one OLA universe for recordMs while the test's
    // event loop keeps running, and returns the levels of the last frame it
    // saw, one string per slot (empty when it saw none). On a failing
    // recorder the list is empty and *error holds what it said.
    QStringList recordUniverse(int universe, int recordMs, QString* error = nullptr);

private:
    bool fail(const QString& what);
    bool writeConfig();

    NetworkNamespace& m_bed;
    QTemporaryDir m_dir;
    QMap<QString, QByteArray> m_enabled;
    QProcess* m_olad = nullptr;
    QByteArray m_devices;
    QString m_error;
};

} // namespace Ostrel::Test
