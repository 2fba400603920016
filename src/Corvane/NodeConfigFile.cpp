#include "Corvane/NodeConfigFile.h"

#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneConfigLayout.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Corvane/Device/I_CorvaneDevice.h"
#include "Corvane/I_Corvane.h"
#include "Log/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace Ostrel::Corvane {

namespace {

const QString kCfg = QStringLiteral(".cfg");

// A field's text is its data up to the first zero byte; missing is empty.
QString fieldText(Config::I_DynamicConfig* config, const QString& name)
{
    if (!config || !config->fieldExists(name))
        return QString();
    return config->getField(name)->getValueString();
}

// Who a node is stays the node's own: its address, the interface it was
// found on and its profile class never come from a file.
const char* const kIdentityFields[] = { "MAC", "MACAddress", "NetworkInterfaceName", "DEVICE_CLASS" };

// What a text field of the node can hold: the bytes before the zero byte
// that ends it in its slot, as the node keeps it. Unbounded for a field the
// node's layout does not send.
int textCapacity(const ConfigLayout* layout, const QString& fieldName)
{
    const ConfigSlot* slot = layout ? layout->findSlot(fieldName.toLatin1().constData()) : nullptr;
    return slot && slot->kind == SlotKind::Text ? slot->width - 1 : -1;
}

QString withoutCfg(const QString& path)
{
    return path.endsWith(kCfg) ? path.left(path.size() - kCfg.size()) : path;
}

} // namespace

QString NodeConfigFile::macText(const QByteArray& mac)
{
    QStringList bytes;
    for (int i = 0; i < 6; ++i) {
        const uchar byte = i < mac.size() ? uchar(mac.at(i)) : 0;
        bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return bytes.join(QLatin1Char('.'));
}

QString NodeConfigFile::fileNodeName(Config::I_DynamicConfig* config)
{
    // The name as the file's own text holds it (control characters, which
    // other systems cannot store in a file name, as blanks); a "/" would put
    // the file in another folder, and a leading point would hide it.
    QString name = Config::blankControlCharacters(fieldText(config, QStringLiteral("Node_Name")));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (QChar& c : name) {
        if (c != QLatin1Char('.'))
            break;
        c = QLatin1Char('_');
    }
    return name;
}

QString NodeConfigFile::fileNameFor(I_CorvaneDevice& node)
{
    return fileNodeName(node.getRawConfig()) + QStringLiteral("_") + macText(node.getMACAddress()) + kCfg;
}

QString NodeConfigFile::singleNodePath(const QString& chosenPath, const QByteArray& mac)
{
    // Only the file name loses its extension ("/shows/v1.2/stage" has
    // none): the part before its last point that has at least one
    // character on each side. A name typed without an extension is taken
    // whole; the ".cfg" of every saved file follows the address.
    const int slash = chosenPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = chosenPath.left(slash + 1);
    const QString fileName = chosenPath.mid(slash + 1);
    if (fileName.isEmpty())
        return QString();
    const int point = fileName.lastIndexOf(QLatin1Char('.'), fileName.size() - 2);
    const QString stem = point < 1 ? fileName : fileName.left(point);
    return folder + stem + QStringLiteral("_") + macText(mac) + kCfg;
}

bool NodeConfigFile::write(const QString& path, const QString& text, QString* reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // The file system may take only part of the text (a full disk, a size
    // limit) without the write being reported as failed: the new file must
    // hold every byte before it may replace the old one.
    const bool complete = file.write(bytes) == bytes.size() && file.flush() && file.size() == bytes.size();
    if (!complete) {
        if (reason) {
            *reason = file.error() != QFileDevice::NoError
                ? file.errorString()
                : QStringLiteral("only %1 of %2 bytes could be written").arg(file.size()).arg(bytes.size());
        }
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

bool NodeConfigFile::read(const QString& path, Config::DynamicConfig& into, QString* reason)
{
    // A FIFO or a device is not a node's file: opening a FIFO waits for a
    // writer, and the window with it. Refused before it is opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (reason)
            *reason = QStringLiteral("not a regular file, not a node configuration; nothing loaded");
        return false;
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = path.isEmpty() ? QStringLiteral("no file chosen") : file.errorString();
        return false;
    }
    // At most one byte more than a file may hold: a file of any size (or a
    // device that never ends) is refused without reading it all.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        if (reason)
            *reason = QStringLiteral("the file is larger than %1 bytes, not a node configuration; nothing loaded")
                          .arg(kMaxFileBytes);
        return false;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    into.fromString(QString::fromUtf8(bytes));
    return true;
}

bool NodeConfigFile::apply(const Config::DynamicConfig& loaded, I_CorvaneDevice& node, I_Corvane& engine,
    const TypeQuestion& ask, const char* logger)
{
    // A copy per node: the same file may meet several nodes.
    Config::DynamicConfig file;
    file.fromOther(const_cast<Config::DynamicConfig*>(&loaded));
    for (const char* identity : kIdentityFields)
        file.removeField(QString::fromLatin1(identity));

    Config::I_DynamicConfig* record = node.getRawConfig();
    const QString fileType = fieldText(&file, QStringLiteral("DEVICE_TYPE"));
    const QString nodeType = fieldText(record, QStringLiteral("DEVICE_TYPE"));
    if (fileType.toLower() != nodeType.toLower()) {
        if (!ask || !ask(fileType.toUpper(), nodeType.toUpper()))
            return false;
    }
    file.removeField(QStringLiteral("DEVICE_TYPE"));

    // Only fields the node has, and only with the node's own type: a value
    // of another type would be encoded into the node's block as something
    // it is not. A text is cut to what its slot holds, so the record says
    // what the node will hold and a later save stays small.
    const std::optional<CorvaneDeviceConfigType> layoutType = CorvaneDevice::LayoutOnWrite(node.getDeviceType());
    const ConfigLayout* layout = layoutType ? configLayout(*layoutType) : nullptr;
    QList<Config::DynamicConfigField>& own = record->getAllFields();
    QHash<QString, int> index;
    index.reserve(own.size());
    for (int i = own.size() - 1; i >= 0; --i)
        index.insert(own.at(i).getName(), i);
    for (const Config::DynamicConfigField& field : qAsConst(file.getAllFields())) {
        const auto found = index.constFind(field.getName());
        if (found == index.constEnd())
            continue;
        Config::DynamicConfigField& target = own[found.value()];
        if (target.getType() != field.getType()) {
            LOG_WARN(logger, "Config field {0} skipped: type {1} in the file, {2} in the node", field.getName(),
                field.getType(), target.getType());
            continue;
        }
        const int capacity = field.getType() == Config::DynamicConfigField::Text
            ? textCapacity(layout, field.getName())
            : -1;
        if (capacity >= 0) {
            const QByteArray text = field.getValueString().toUtf8();
            if (text.size() > capacity) {
                target.setData(QString::fromUtf8(utf8Prefix(text, capacity)));
                continue;
            }
        }
        target.assign(field);
    }
    engine.sendCorvaneConfig(&node);
    LOG_INFO(logger, "Config loaded");
    return true;
}

int NodeConfigFile::saveAll(const QList<I_CorvaneDevice*>& nodes, const QString& folder, const char* logger)
{
    int written = 0;
    for (I_CorvaneDevice* node : nodes) {
        if (!node)
            continue;
        const QString path = folder + QStringLiteral("/") + fileNameFor(*node);
        QString reason;
        if (!write(path, node->getRawConfig()->toString(), &reason)) {
            LOG_CRITICAL(logger, "ERROR WRITING CONFIG FILE: {0} - {1}", withoutCfg(path), reason);
            continue;
        }
        ++written;
    }
    return written;
}

int NodeConfigFile::loadAll(const QStringList& paths, const QList<I_CorvaneDevice*>& nodes, I_Corvane& engine,
    const TypeQuestion& ask, const char* logger)
{
    int changed = 0;
    for (const QString& path : paths) {
        Config::DynamicConfig loaded;
        QString reason;
        if (!read(path, loaded, &reason)) {
            LOG_CRITICAL(logger, "ERROR LOADING CONFIG FILE: {0} - {1}", path, reason);
            continue;
        }
        // A file without an address matches no node.
        const QByteArray mac = loaded.fieldExists(QStringLiteral("MACAddress"))
            ? loaded.getField(QStringLiteral("MACAddress"))->getValue()
            : QByteArray();
        if (mac.isEmpty())
            continue;
        for (I_CorvaneDevice* node : nodes) {
            if (node && node->getMACAddress() == mac && apply(loaded, *node, engine, ask, logger))
                ++changed;
        }
    }
    return changed;
}

} // namespace Ostrel::Corvane
