#pragma once

#include <QByteArray>
#include <QString>

namespace Ostrel::Config {
class DynamicConfig;
class I_DynamicConfig;
}

namespace Ostrel::Corvane {

class I_CorvaneDevice;

// The node configuration file (".cfg"): one node's configuration record in
// its text form ("name#type:value" lines), as UTF-8. Saving writes a record;
// loading reads a file into a fresh record, takes the node's identity out of
// it, compares the model and merges what is left into the node's record.
// Who the node is never comes from a file: a file written for one node can
// be loaded into another of the same model.
class NodeConfigFile {
public:
    // The MAC address as it appears in file names: six upper-case
    // two-digit bytes joined by "." ("00.1A.2B.3C.4D.5E"), a byte missing
    // from a shorter address as 00.
    static QString macText(const QByteArray& mac);

    // A field of a record as text, up to its first zero byte; empty when
    // the record has no such field. Reading never adds the field.
    static QString fieldText(Config::I_DynamicConfig* record, const QString& name);
    // The node's name ("Node_Name") and model ("DEVICE_TYPE") as text.
    static QString nodeName(Config::I_DynamicConfig* record);
    static QString nodeType(Config::I_DynamicConfig* record);

    // The file a node is saved to in a folder, for saving many nodes at
    // once: the node's name with every "/" written as "_" (so the file
    // stays in the folder), "_", the MAC text, ".cfg".
    static QString fileNameFor(I_CorvaneDevice* node);

    // The file one node is saved to when the user chose `chosenPath`: the
    // path less the extension of its file name, "_", the MAC text, ".cfg".
    // The extension is the part after the last "." of the file name that
    // has a character on either side; a point in a folder name is part of
    // the folder. Empty (nothing to save) when the file name has none, and
    // for the empty path of a cancelled dialog.
    static QString singleNodePath(const QString& chosenPath, const QByteArray& mac);

    // Writes the record's text form to the path, replacing a file there.
    // The file is written whole or not at all: a failed write leaves an
    // earlier file as it was. False when it could not be written.
    static bool save(Config::I_DynamicConfig* record, const QString& path);

    // Reads a file into `record` (meant to be empty): the text is decoded
    // as UTF-8 up to its first zero byte. False, with the record untouched,
    // when the file cannot be opened.
    static bool read(const QString& path, Config::DynamicConfig& record);

    // Takes the fields that say who a node is out of a loaded record:
    // "MAC", "MACAddress", "NetworkInterfaceName" and "DEVICE_CLASS".
    static void removeIdentity(Config::I_DynamicConfig* loaded);

    // Whether the loaded record was written for the node's model: the
    // "DEVICE_TYPE" texts compared ignoring case; a missing field reads as
    // empty, so a file without one is of another model.
    static bool sameModel(Config::I_DynamicConfig* loaded, Config::I_DynamicConfig* node);

    // Merges the loaded record into the node's record, its "DEVICE_TYPE"
    // left out: every field the node has takes the file's value and type,
    // fields the node lacks are ignored. Call removeIdentity first.
    static void apply(Config::I_DynamicConfig* loaded, Config::I_DynamicConfig* node);
};

} // namespace Ostrel::Corvane
