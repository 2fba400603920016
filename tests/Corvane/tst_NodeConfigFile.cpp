// The node configuration file: names, the text written, reading a file
// back, and what a loaded file may change in a node's record. No widget is
// involved; the list's context menu and the main window only ask the user.

#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Corvane/NodeConfigFile.h"
#include "Log/Log.h"
#include "TempFolder.h"

#include <QFile>
#include <QtTest>

using namespace Ostrel;
using Corvane::NodeConfigFile;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class tst_NodeConfigFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Log::init(false); }

    void macText_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QString>("text");
        QTest::newRow("six bytes, upper case") << hex("001a2b3c4d5e") << "00.1A.2B.3C.4D.5E";
        QTest::newRow("a short address ends in 00") << hex("ff01") << "FF.01.00.00.00.00";
        QTest::newRow("no address") << QByteArray() << "00.00.00.00.00.00";
        QTest::newRow("only six bytes count") << hex("0102030405060708") << "01.02.03.04.05.06";
    }

    void macText()
    {
        QFETCH(QByteArray, mac);
        QFETCH(QString, text);
        QCOMPARE(NodeConfigFile::macText(mac), text);
    }

    void singleNodePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        const QString mac = QStringLiteral("_00.1A.2B.3C.4D.5E.cfg");
        QTest::newRow("extension replaced") << "/tmp/stage.cfg" << "/tmp/stage" + mac;
        QTest::newRow("any extension") << "/tmp/stage.txt" << "/tmp/stage" + mac;
        QTest::newRow("only the last extension goes") << "/tmp/a.b.cfg" << "/tmp/a.b" + mac;
        QTest::newRow("no extension") << "/tmp/stage" << QString();
        QTest::newRow("a point in a folder is no extension") << "/shows/v1.2/stage" << QString();
        QTest::newRow("folder with a point") << "/shows/v1.2/stage.cfg" << "/shows/v1.2/stage" + mac;
        QTest::newRow("a hidden file has no extension") << "/tmp/.cfg" << QString();
        QTest::newRow("a point at the end is no extension") << "/tmp/stage." << QString();
        QTest::newRow("two points") << "/tmp/..cfg" << "/tmp/." + mac;
        QTest::newRow("cancelled dialog") << QString() << QString();
        QTest::newRow("relative") << "stage.cfg" << "stage" + mac;
    }

    void singleNodePath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(NodeConfigFile::singleNodePath(chosen, hex("001a2b3c4d5e")), path);
    }

    void fileNameFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("name and address") << "Stage Left" << hex("001a2b3c4d5e") << "Stage Left_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("slashes stay in the folder") << "FOH/Left/1" << hex("010203040506") << "FOH_Left_1_01.02.03.04.05.06.cfg";
        QTest::newRow("no name") << QString() << hex("010203040506") << "_01.02.03.04.05.06.cfg";
    }

    void fileNameFor()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, mac);
        QFETCH(QString, fileName);
        Corvane::CorvaneDevice node(Corvane::CorvaneDeviceType::Corvane416, 4, false);
        node.getRawConfig()->getAllFields().clear();
        if (!name.isNull())
            node.getRawConfig()->getField(QStringLiteral("Node_Name"))->setData(name);
        node.setMACAddress(mac);
        QCOMPARE(NodeConfigFile::fileNameFor(&node), fileName);
        QCOMPARE(NodeConfigFile::fileNameFor(nullptr), QString());
    }

    void saveWritesTheTextForm()
    {
        Test::TempFolder folder;
        Config::DynamicConfig record;
        record.getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("Bühne"));
        record.getField(QStringLiteral("Easy_IP"))->setData(1);
        record.getField(QStringLiteral("Port_Universe"))->setData(hex("0100ff00"));
        const QString path = folder.filePath(QStringLiteral("stage_00.1A.2B.3C.4D.5E.cfg"));

        QVERIFY(NodeConfigFile::save(&record, path));
        QCOMPARE(folder.read(QStringLiteral("stage_00.1A.2B.3C.4D.5E.cfg")),
            QByteArray("Node_Name#0:B\xc3\xbchne\n" // text, UTF-8
                       "Easy_IP#1:1\n"              // integer
                       "Port_Universe#2:1,0,255,0")); // bytes; no line feed after the last line

        // Saving again replaces the file.
        record.getField(QStringLiteral("Easy_IP"))->setData(0);
        QVERIFY(NodeConfigFile::save(&record, path));
        QVERIFY(folder.read(QStringLiteral("stage_00.1A.2B.3C.4D.5E.cfg")).contains("Easy_IP#1:0\n"));
    }

    void saveFails_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing folder") << "no/such/folder/x.cfg";
        QTest::newRow("a folder in the way") << "taken";
        QTest::newRow("empty path") << "";
    }

    void saveFails()
    {
        QFETCH(QString, relative);
        Test::TempFolder folder;
        QVERIFY(folder.makeFolder(QStringLiteral("taken")));
        Config::DynamicConfig record;
        record.getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("x"));
        QVERIFY(!NodeConfigFile::save(&record, relative.isEmpty() ? QString() : folder.filePath(relative)));
        QVERIFY(!NodeConfigFile::save(nullptr, folder.filePath(QStringLiteral("y.cfg"))));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("y.cfg"))));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("text form") << QByteArray("Node_Name#0:a\nEasy_IP#1:1") << "Node_Name#0:a\nEasy_IP#1:1";
        QTest::newRow("up to the first zero byte") << QByteArray("Node_Name#0:a\0Easy_IP#1:1", 25) << "Node_Name#0:a";
        QTest::newRow("UTF-8") << QByteArray("Node_Name#0:B\xc3\xbchne") << "Node_Name#0:Bühne";
        QTest::newRow("empty file") << QByteArray() << "";
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        Test::TempFolder folder;
        const QString path = folder.write(QStringLiteral("in.cfg"), content);
        Config::DynamicConfig record;
        QVERIFY(NodeConfigFile::read(path, record));
        QCOMPARE(record.toString(), text);
    }

    void readFails()
    {
        Test::TempFolder folder;
        Config::DynamicConfig record;
        QVERIFY(!NodeConfigFile::read(folder.filePath(QStringLiteral("missing.cfg")), record));
        QVERIFY(!NodeConfigFile::read(QString(), record));
        QCOMPARE(record.getAllFields().size(), 0);
    }

    void sameModel_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("nodeType");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << "corvane416" << "corvane416" << true;
        QTest::newRow("letter case ignored") << "CORVANE416" << "corvane416" << true;
        QTest::newRow("another model") << "corvane44" << "corvane416" << false;
        QTest::newRow("file without a model") << QString() << "corvane416" << false;
        QTest::newRow("neither has one") << QString() << QString() << true;
    }

    void sameModel()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, nodeType);
        QFETCH(bool, same);
        Config::DynamicConfig loaded;
        Config::DynamicConfig node;
        if (!fileType.isNull())
            loaded.getField(QStringLiteral("DEVICE_TYPE"))->setData(fileType);
        if (!nodeType.isNull())
            node.getField(QStringLiteral("DEVICE_TYPE"))->setData(nodeType);
        QCOMPARE(NodeConfigFile::sameModel(&loaded, &node), same);
        // Comparing adds no field to either record.
        QCOMPARE(loaded.fieldExists(QStringLiteral("DEVICE_TYPE")), !fileType.isNull());
        QCOMPARE(node.fieldExists(QStringLiteral("DEVICE_TYPE")), !nodeType.isNull());
    }

    // A loaded file changes every field the node has, but never who the node
    // is, its model, or which fields it has.
    void applyKeepsTheNodesIdentity()
    {
        Config::DynamicConfig node(QStringLiteral(
            "Node_Name#0:stage\n"
            "DEVICE_TYPE#0:corvane416\n"
            "DEVICE_CLASS#0:corvane416\n"
            "NetworkInterfaceName#0:eth1\n"
            "MACAddress#2:0,26,43,60,77,94\n"
            "Port_Universe#2:1,0,2,0\n"
            "Easy_IP#1:0"));
        Config::DynamicConfig loaded(QStringLiteral(
            "Node_Name#0:loaded\n"
            "DEVICE_TYPE#0:CORVANE44\n"
            "DEVICE_CLASS#0:other\n"
            "NetworkInterfaceName#0:wlan0\n"
            "MACAddress#2:1,2,3,4,5,6\n"
            "MAC#2:1,2,3,4,5,6\n"
            "Port_Universe#2:9,0,8,0\n"
            "Easy_IP#0:on\n"
            "Unknown_Field#1:5"));

        NodeConfigFile::removeIdentity(&loaded);
        for (const char* gone : { "MAC", "MACAddress", "NetworkInterfaceName", "DEVICE_CLASS" })
            QVERIFY2(!loaded.fieldExists(QString::fromLatin1(gone)), gone);
        NodeConfigFile::apply(&loaded, &node);

        QCOMPARE(node.toString(), QStringLiteral(
            "Node_Name#0:loaded\n"
            "DEVICE_TYPE#0:corvane416\n"
            "DEVICE_CLASS#0:corvane416\n"
            "NetworkInterfaceName#0:eth1\n"
            "MACAddress#2:0,26,43,60,77,94\n"
            "Port_Universe#2:9,0,8,0\n"
            "Easy_IP#0:on")); // a field of another type takes the file's type
    }

    void roundTrip()
    {
        Test::TempFolder folder;
        Corvane::CorvaneDevice node(Corvane::CorvaneDeviceType::CorvaneNew, 4, true);
        node.setMACAddress(hex("02005e000001"));
        node.getRawConfig()->getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("Truss/2"));
        const QString path = folder.filePath(NodeConfigFile::fileNameFor(&node));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Truss_2_02.00.5E.00.00.01.cfg"));
        QVERIFY(NodeConfigFile::save(node.getRawConfig(), path));

        Config::DynamicConfig loaded;
        QVERIFY(NodeConfigFile::read(path, loaded));
        QCOMPARE(loaded.toString(), node.getRawConfig()->toString());
    }
};

QTEST_GUILESS_MAIN(tst_NodeConfigFile)
#include "tst_NodeConfigFile.moc"
