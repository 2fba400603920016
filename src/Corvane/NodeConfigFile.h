#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Ostrel::Config {
class DynamicConfig;
class I_DynamicConfig;
}

namespace Ostrel::Corvane {

class I_Corvane;
class I_CorvaneDevice;

// A node's configuration file (".cfg"): the node's record in its text form,
// UTF-8, one "name#type:value" line per field. This is where the files are
// named, written, read and applied to nodes; which folder or files, and the
// answer to the device-type question, come from the caller (the main window
// and the node list ask the user).
class NodeConfigFile {
public:
    // Asked when a file's DEVICE_TYPE differs from the node's (both in upper
    // case); true applies the file all the same.
    using TypeQuestion = std::function<bool(const QString& fileType, const QString& nodeType)>;

    NodeConfigFile() = delete;

    // "%02X.%02X.%02X.%02X.%02X.%02X"; a byte a short address lacks is 00.
    static QString macText(const QByteArray& mac);
    // The node's "Node_Name" up to its first zero byte as the file's text
    // holds it (control characters as blanks), every "/" written as "_" so
    // a saved file always lands in the chosen folder, and each point it
    // starts with as "_" so the file is never hidden.
    static QString fileNodeName(Config::I_DynamicConfig* config);
    // "<node name>_<MAC>.cfg", the name a node is saved under by "save all".
    static QString fileNameFor(I_CorvaneDevice& node);
    // For one node saved through a save dialog: the chosen path without its
    // file name's extension, "_", the MAC and ".cfg". A point in a folder
    // name is part of the folder. A file name without an extension is taken
    // whole. Empty when there is no file name (a cancelled dialog).
    static QString singleNodePath(const QString& chosenPath, const QByteArray& mac);

    // Writes the text atomically: an existing file is replaced only once the
    // new one is complete, so a failed write never leaves a good file cut
    // short. False with the reason when it fails.
    static bool write(const QString& path, const QString& text, QString* reason = nullptr);
    // A node's file is a few KiB; anything larger is not one, and reading it
    // would hold the window for as long as it takes.
    static constexpr int kMaxFileBytes = 1024 * 1024;

    // Reads a file into `into` (UTF-8 up to the first zero byte). False with
    // the reason when it is not a regular file (a FIFO, a device, a folder),
    // cannot be opened or is larger than kMaxFileBytes; `into` is then
    // unchanged.
    static bool read(const QString& path, Config::DynamicConfig& into, QString* reason = nullptr);

    // Applies a loaded record to a node: identity fields are never copied,
    // a differing device type is asked about, a field whose type differs from
    // the node's is skipped and logged, a text is cut to the bytes its slot
    // in the node's layout holds, and the node is sent its record.
    // `loaded` is not changed. True when the node was changed and sent.
    static bool apply(const Config::DynamicConfig& loaded, I_CorvaneDevice& node, I_Corvane& engine,
        const TypeQuestion& ask, const char* logger);

    // Saves every node into `folder` under fileNameFor; failures are logged
    // on `logger` and the rest are still saved. The number of files written.
    static int saveAll(const QList<I_CorvaneDevice*>& nodes, const QString& folder, const char* logger);
    // Applies each file to every node whose MAC address equals the file's
    // "MACAddress" field, files in the given order. Files that cannot be
    // read are logged and skipped. The number of nodes changed.
    static int loadAll(const QStringList& paths, const QList<I_CorvaneDevice*>& nodes, I_Corvane& engine,
        const TypeQuestion& ask, const char* logger);
};

} // namespace Ostrel::Corvane
