#include "Corvane/NodeConfigFile.h"

#include "Config/DynamicConfig.h"
#include "Corvane/Device/I_CorvaneDevice.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace Ostrel::Corvane {

namespace {

const char* const kIdentityFields[] = { "MAC", "MACAddress", "NetworkInterfaceName", "DEVICE_CLASS" };
const QString kNodeName = QStringLiteral("Node_Name");
const QString kDeviceType = QStringLiteral("DEVICE_TYPE");
const QString kExtension = QStringLiteral(".cfg");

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

QString NodeConfigFile::fieldText(Config::I_DynamicConfig* record, const QString& name)
{
    if (!record || !record->fieldExists(name))
        return QString();
    return record->getField(name)->getValueString();
}

QString NodeConfigFile::nodeName(Config::I_DynamicConfig* record)
{
    return fieldText(record, kNodeName);
}

QString NodeConfigFile::nodeType(Config::I_DynamicConfig* record)
{
    return fieldText(record, kDeviceType);
}

QString NodeConfigFile::fileNameFor(I_CorvaneDevice* node)
{
    if (!node)
        return QString();
    QString name = nodeName(node->getRawConfig());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name + QLatin1Char('_') + macText(node->getMACAddress()) + kExtension;
}

QString NodeConfigFile::singleNodePath(const QString& chosenPath, const QByteArray& mac)
{
    // The user's choice less its extension is what the Lua pattern
    // "(.+)%..+" captures from the file name: everything before the last
    // "." that has at least one character before and after it.
    const int slash = chosenPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = chosenPath.left(slash + 1);
    const QString fileName = chosenPath.mid(slash + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'), fileName.size() - 2);
    if (dot < 1)
        return QString();
    return folder + fileName.left(dot) + QLatin1Char('_') + macText(mac) + kExtension;
}

bool NodeConfigFile::save(Config::I_DynamicConfig* record, const QString& path)
{
    if (!record || path.isEmpty())
        return false;
    QSaveFile file(path);
    // Where no temporary file can be made beside it (a folder that only
    // lets existing files be written), the file is written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(record->toString().toUtf8());
    return file.commit();
}

bool NodeConfigFile::read(const QString& path, Config::DynamicConfig& record)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    record.fromString(QString::fromUtf8(bytes));
    return true;
}

void NodeConfigFile::removeIdentity(Config::I_DynamicConfig* loaded)
{
    if (!loaded)
        return;
    for (const char* identity : kIdentityFields)
        loaded->removeField(QString::fromLatin1(identity));
}

bool NodeConfigFile::sameModel(Config::I_DynamicConfig* loaded, Config::I_DynamicConfig* node)
{
    return nodeType(loaded).toLower() == nodeType(node).toLower();
}

void NodeConfigFile::apply(Config::I_DynamicConfig* loaded, Config::I_DynamicConfig* node)
{
    if (!loaded || !node)
        return;
    loaded->removeField(kDeviceType);
    node->merge(loaded);
}

} // namespace Ostrel::Corvane
