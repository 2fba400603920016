// Node configuration files: their names, atomic writing, reading, and how a
// loaded file is applied to the nodes it is meant for.

#include "Config/DynamicConfig.h"
#include "Corvane/NodeConfigFile.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "StubCorvane.h"
#include "TempFolder.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Ostrel;
using Corvane::NodeConfigFile;
using Ostrel::Test::LogCapture;

namespace {

// Counts the configuration writes sent to each node.
class SendCounter : public Test::StubCorvane {
public:
    void sendCorvaneConfig(Corvane::I_CorvaneDevice* node) override { sent << node; }
    QList<Corvane::I_CorvaneDevice*> sent;
};

// A node with the fields a file meets: name, address, interface, profile
// class and type, and two settings of different types.
Corvane::CorvaneDevice* addNode(SendCounter& engine, const QString& name, const QByteArray& mac,
    const QString& type = QStringLiteral("corvane416"))
{
    Corvane::CorvaneDevice* node = engine.addNode(Corvane::CorvaneDeviceType::Corvane416, QHostAddress("10.77.0.2"));
    node->setMACAddress(mac);
    Config::I_DynamicConfig* record = node->getRawConfig();
    record->getAllFields().clear();
    record->createField(QStringLiteral("Node_Name"))->setData(name);
    record->createField(QStringLiteral("MACAddress"))->setData(mac);
    record->createField(QStringLiteral("NetworkInterfaceName"))->setData(QStringLiteral("ost0"));
    record->createField(QStringLiteral("DEVICE_CLASS"))->setData(QStringLiteral("corvane"));
    record->createField(QStringLiteral("DEVICE_TYPE"))->setData(type);
    record->createField(QStringLiteral("Refresh_Rate"))->setData(30);
    record->createField(QStringLiteral("Port_Universe"))->setData(QByteArray::fromHex("00010203"));
    return node;
}

QString field(Corvane::I_CorvaneDevice* node, const char* name)
{
    Config::I_DynamicConfig* record = node->getRawConfig();
    if (!record->fieldExists(QLatin1String(name)))
        return QStringLiteral("<none>");
    Config::DynamicConfigField* f = record->getField(QLatin1String(name));
    switch (f->getType()) {
    case Config::DynamicConfigField::Text: return f->getValueString();
    case Config::DynamicConfigField::Integer: return QString::number(f->getValueInt());
    default: return QString::fromLatin1(f->getValue().toHex());
    }
}

const QByteArray kMacA = QByteArray::fromHex("001A2B3C4D5E");
const QByteArray kMacB = QByteArray::fromHex("001A2B3C4D5F");

// A file's text, one field per line as the record writes it.
QByteArray fileText(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toUtf8();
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
        QTest::newRow("six bytes, upper case") << QByteArray::fromHex("001a2b3c4d5e") << "00.1A.2B.3C.4D.5E";
        QTest::newRow("short: missing bytes are 00") << QByteArray::fromHex("0aff") << "0A.FF.00.00.00.00";
        QTest::newRow("none") << QByteArray() << "00.00.00.00.00.00";
        QTest::newRow("long: first six") << QByteArray::fromHex("0102030405060708") << "01.02.03.04.05.06";
    }
    void macText()
    {
        QFETCH(QByteArray, mac);
        QFETCH(QString, text);
        QCOMPARE(NodeConfigFile::macText(mac), text);
    }

    void saveAllFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Stage Left" << "Stage Left_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("slash stays in the folder") << "FOH/Rack 2" << "FOH_Rack 2_00.1A.2B.3C.4D.5E.cfg";
        // Never a hidden file: each leading point is written as "_".
        QTest::newRow("parent folder") << "../x" << "___x_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("parent of the parent") << "../../escape" << "___.._escape_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("hidden name") << ".stage" << "_stage_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("points inside the name") << "Rack 1.2." << "Rack 1.2._00.1A.2B.3C.4D.5E.cfg";
        // Control characters, which other systems cannot store in a file
        // name, are blanks as in the file's text.
        QTest::newRow("bell, escape sequence and tab")
            << "Stage\aLeft\x1b[31mRed\tTab" << "Stage Left [31mRed Tab_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("line feed and delete") << "A\nB\x7f" << "A B _00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("empty") << "" << "_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("umlaut") << QString::fromUtf8("Bühne") << QString::fromUtf8("Bühne_00.1A.2B.3C.4D.5E.cfg");
    }
    void saveAllFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        SendCounter engine;
        QCOMPARE(NodeConfigFile::fileNameFor(*addNode(engine, name, kMacA)), file);
    }

    void singleNodePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        const QString mac = "_00.1A.2B.3C.4D.5E.cfg";
        QTest::newRow("show.cfg") << "/shows/show.cfg" << "/shows/show" + mac;
        QTest::newRow("only the last extension") << "/shows/a.b.cfg" << "/shows/a.b" + mac;
        QTest::newRow("other extension") << "/shows/show.txt" << "/shows/show" + mac;
        // A name typed without an extension is taken whole.
        QTest::newRow("point in a folder, none in the file") << "/shows/v1.2/stage" << "/shows/v1.2/stage" + mac;
        QTest::newRow("point in a folder and the file") << "/shows/v1.2/stage.cfg" << "/shows/v1.2/stage" + mac;
        QTest::newRow("no extension") << "/shows/stage" << "/shows/stage" + mac;
        QTest::newRow("point at the end") << "/shows/stage." << "/shows/stage." + mac;
        QTest::newRow("only an extension") << "/shows/.cfg" << "/shows/.cfg" + mac;
        QTest::newRow("two points at the end") << "/shows/a.." << "/shows/a" + mac;
        QTest::newRow("cancelled dialog") << "" << "";
        QTest::newRow("a folder, no file name") << "/shows/" << "";
    }
    void singleNodePath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(NodeConfigFile::singleNodePath(chosen, kMacA), path);
    }

    void writeReplacesAtomically()
    {
        Test::TempFolder folder;
        const QString path = folder.write(QStringLiteral("node.cfg"), "Node_Name#0:good");

        // The text in full, replacing the old file.
        QString reason;
        QVERIFY(NodeConfigFile::write(path, QString::fromUtf8("Node_Name#0:Bühne\nRefresh_Rate#1:30"), &reason));
        QCOMPARE(folder.read(QStringLiteral("node.cfg")), QString::fromUtf8("Node_Name#0:Bühne\nRefresh_Rate#1:30").toUtf8());

        // A write that fails half-way (the file size limit) leaves the good
        // file as it was, and says why.
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit tight = saved;
        tight.rlim_cur = 64;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        const bool written = NodeConfigFile::write(path, QString(4096, QLatin1Char('x')), &reason);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(folder.read(QStringLiteral("node.cfg")), QString::fromUtf8("Node_Name#0:Bühne\nRefresh_Rate#1:30").toUtf8());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { "node.cfg" }); // no leftovers
    }

    void readStopsAtTheFirstZeroByte()
    {
        Test::TempFolder folder;
        const QString path = folder.write(QStringLiteral("n.cfg"), QByteArray("Node_Name#0:kept\nRefresh_Rate#1:5\0Junk#0:x", 41));
        Config::DynamicConfig loaded;
        QVERIFY(NodeConfigFile::read(path, loaded));
        QCOMPARE(loaded.toString(), QStringLiteral("Node_Name#0:kept\nRefresh_Rate#1:5"));
        QString reason;
        QVERIFY(!NodeConfigFile::read(folder.filePath(QStringLiteral("missing.cfg")), loaded, &reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(!NodeConfigFile::read(QString(), loaded, &reason));
    }

    // A node's file is a few KiB: anything over the limit is refused whole,
    // with the reason, and the record it was meant for stays as it was.
    void readRefusesAFileOverTheLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << NodeConfigFile::kMaxFileBytes << true;
        QTest::newRow("one byte over") << NodeConfigFile::kMaxFileBytes + 1 << false;
        QTest::newRow("far over") << 8 * NodeConfigFile::kMaxFileBytes << false;
    }
    void readRefusesAFileOverTheLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, read);
        Test::TempFolder folder;
        // Valid lines all the way: only the size can make it fail.
        QByteArray text = "Node_Name#0:big\nRefresh_Rate#1:40\nPad#0:";
        text += QByteArray(size - text.size(), 'x');
        const QString path = folder.write(QStringLiteral("big.cfg"), text);

        Config::DynamicConfig into(QStringLiteral("Node_Name#0:kept"));
        QString reason;
        QCOMPARE(NodeConfigFile::read(path, into, &reason), read);
        if (read) {
            QCOMPARE(into.getField(QStringLiteral("Refresh_Rate"))->getValueInt(), 40);
            return;
        }
        QCOMPARE(into.toString(), QStringLiteral("Node_Name#0:kept"));
        QCOMPARE(reason, QStringLiteral("the file is larger than 1048576 bytes, not a node configuration; nothing loaded"));
    }

    // What is not a regular file is refused at once with the reason, the
    // way a file over the limit is: a FIFO without a writer would otherwise
    // hold the window in open() until someone writes to it.
    void readRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to a FIFO") << "link";
        QTest::newRow("a device") << "device";
        QTest::newRow("a folder") << "folder";
    }
    void readRefusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        Test::TempFolder folder;
        const QString fifo = folder.filePath(QStringLiteral("fifo.cfg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = fifo;
        if (kind == "link") {
            path = folder.filePath(QStringLiteral("link.cfg"));
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == "device") {
            path = QStringLiteral("/dev/zero");
        } else if (kind == "folder") {
            QVERIFY(folder.makeFolder(QStringLiteral("folder.cfg")));
            path = folder.filePath(QStringLiteral("folder.cfg"));
        }
        // Should the read wait in open(), a writer comes after 2 s and lets
        // it go, so the test fails instead of hanging.
        std::promise<void> done;
        bool released = false;
        std::thread writer([&, finished = done.get_future()] {
            if (finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
                return;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            released = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        });

        LogCapture log;
        log.attach(Log::getLogger("MAIN"));
        SendCounter engine;
        Corvane::CorvaneDevice* node = addNode(engine, QStringLiteral("Stage"), kMacA);
        const int changed = NodeConfigFile::loadAll({ path }, engine.getDevices(), engine, nullptr, "MAIN");
        done.set_value();
        writer.join();

        QVERIFY(!released);
        QCOMPARE(changed, 0);
        QCOMPARE(field(node, "Node_Name"), QStringLiteral("Stage"));
        QCOMPARE(log.texts(), QStringList { "ERROR LOADING CONFIG FILE: " + path
                                  + " - not a regular file, not a node configuration; nothing loaded" });
        QCOMPARE(log.lines().at(0).level, spdlog::level::critical);
    }

    void apply_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("answer");      // to the type question
        QTest::addColumn<QString>("asked");     // "FILE|NODE", or empty
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("after"); // Node_Name, MACAddress, NetworkInterfaceName, DEVICE_CLASS, DEVICE_TYPE, Refresh_Rate, Port_Universe

        const QStringList untouched { "Stage", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        QTest::newRow("same type: name and settings, never who the node is")
            << fileText({ "Node_Name#0:Renamed", "MACAddress#2:1,2,3,4,5,6", "MAC#2:9", "NetworkInterfaceName#0:eth9",
                   "DEVICE_CLASS#0:other", "DEVICE_TYPE#0:corvane416", "Refresh_Rate#1:40", "Port_Universe#2:9,8,7,6" })
            << true << "" << true
            << QStringList { "Renamed", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "40", "09080706" };
        QTest::newRow("type differs only in case: no question")
            << fileText({ "Node_Name#0:Renamed", "DEVICE_TYPE#0:CORVANE416" }) << false << "" << true
            << QStringList { "Renamed", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        QTest::newRow("other type, answered no: unchanged, nothing sent")
            << fileText({ "Node_Name#0:Renamed", "DEVICE_TYPE#0:corvane44" }) << false << "CORVANE44|CORVANE416" << false
            << untouched;
        QTest::newRow("other type, answered yes: loaded, type kept")
            << fileText({ "Node_Name#0:Renamed", "DEVICE_TYPE#0:corvane44" }) << true << "CORVANE44|CORVANE416" << true
            << QStringList { "Renamed", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        QTest::newRow("no type in the file is a different type")
            << fileText({ "Node_Name#0:Renamed" }) << false << "|CORVANE416" << false << untouched;
        QTest::newRow("a field of another type is skipped, the rest loads")
            << fileText({ "Node_Name#0:Renamed", "DEVICE_TYPE#0:corvane416", "Refresh_Rate#0:fast", "Port_Universe#1:7" })
            << true << "" << true
            << QStringList { "Renamed", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        // Saved on Windows: the carriage returns of the line ends are not
        // part of the name sent to the node, nor of the number.
        QTest::newRow("Windows line ends")
            << QByteArray("Node_Name#0:Renamed\r\nDEVICE_TYPE#0:corvane416\r\nRefresh_Rate#1:40\r\nPort_Universe#2:9,8,7,6\r\n")
            << true << "" << true
            << QStringList { "Renamed", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "40", "09080706" };
        // The node keeps 31 bytes of its name and the zero byte after them:
        // a longer text is cut there, never inside a character.
        QTest::newRow("a long name is cut to its slot")
            << fileText({ "Node_Name#0:" + QString(50000, QLatin1Char('N')), "DEVICE_TYPE#0:corvane416" }) << true << ""
            << true << QStringList { QString(31, QLatin1Char('N')), "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        QTest::newRow("cut between characters")
            << fileText({ "Node_Name#0:" + QString(20, QChar(0xFC)), "DEVICE_TYPE#0:corvane416" }) << true << "" << true
            << QStringList { QString(15, QChar(0xFC)), "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        QTest::newRow("a name that fits is kept whole")
            << fileText({ "Node_Name#0:" + QString(31, QLatin1Char('N')), "DEVICE_TYPE#0:corvane416" }) << true << ""
            << true << QStringList { QString(31, QLatin1Char('N')), "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        // Edited by hand: a control character in a text reaches the node as
        // the blank a saved file holds.
        QTest::newRow("control characters in a name are blanks")
            << fileText({ "Node_Name#0:Stage\aLeft\x1b[31mRed\tTab\x7f", "DEVICE_TYPE#0:corvane416" }) << true << ""
            << true << QStringList { "Stage Left [31mRed Tab ", "001a2b3c4d5e", "ost0", "corvane", "corvane416", "30", "00010203" };
        QTest::newRow("fields the node lacks are not added")
            << fileText({ "DEVICE_TYPE#0:corvane416", "Extra#1:5" }) << true << "" << true << untouched;
    }
    void apply()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, answer);
        QFETCH(QString, asked);
        QFETCH(bool, sent);
        QFETCH(QStringList, after);

        LogCapture log;
        log.attach(Log::getLogger("MAIN"));
        SendCounter engine;
        Corvane::CorvaneDevice* node = addNode(engine, QStringLiteral("Stage"), kMacA);
        Config::DynamicConfig loaded;
        loaded.fromString(QString::fromUtf8(file));
        const QString before = loaded.toString();

        QStringList questions;
        const bool applied = NodeConfigFile::apply(loaded, *node, engine,
            [&](const QString& fileType, const QString& nodeType) {
                questions << fileType + "|" + nodeType;
                return answer;
            },
            "MAIN");
        QCOMPARE(applied, sent);
        QCOMPARE(questions, asked.isEmpty() ? QStringList() : QStringList { asked });
        QCOMPARE(engine.sent.size(), sent ? 1 : 0);
        QStringList now;
        for (const char* name : { "Node_Name", "MACAddress", "NetworkInterfaceName", "DEVICE_CLASS", "DEVICE_TYPE",
                 "Refresh_Rate", "Port_Universe" })
            now << field(node, name);
        QCOMPARE(now, after);
        QVERIFY(!node->getRawConfig()->fieldExists(QStringLiteral("Extra")));
        QCOMPARE(loaded.toString(), before); // the loaded record is the caller's
        if (QTest::currentDataTag() == QByteArray("a field of another type is skipped, the rest loads")) {
            QVERIFY(log.texts().contains("Config field Refresh_Rate skipped: type 0 in the file, 1 in the node"));
            QVERIFY(log.texts().contains("Config field Port_Universe skipped: type 1 in the file, 2 in the node"));
        }
        if (sent)
            QCOMPARE(log.texts().last(), QStringLiteral("Config loaded"));
    }

    void saveAllWritesOneFilePerNode()
    {
        Test::TempFolder folder;
        SendCounter engine;
        // No node: nothing written.
        QCOMPARE(NodeConfigFile::saveAll(engine.getDevices(), folder.path(), "MAIN"), 0);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());

        // Two nodes of one name are told apart by their addresses.
        Corvane::CorvaneDevice* a = addNode(engine, QStringLiteral("Truss"), kMacA);
        addNode(engine, QStringLiteral("Truss"), kMacB);
        QCOMPARE(NodeConfigFile::saveAll(engine.getDevices(), folder.path(), "MAIN"), 2);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
            (QStringList { "Truss_00.1A.2B.3C.4D.5E.cfg", "Truss_00.1A.2B.3C.4D.5F.cfg" }));
        QCOMPARE(folder.read(QStringLiteral("Truss_00.1A.2B.3C.4D.5E.cfg")), a->getRawConfig()->toString().toUtf8());

        // Saving again replaces the files.
        a->getRawConfig()->getField(QStringLiteral("Refresh_Rate"))->setData(44);
        QCOMPARE(NodeConfigFile::saveAll(engine.getDevices(), folder.path(), "MAIN"), 2);
        QVERIFY(folder.read(QStringLiteral("Truss_00.1A.2B.3C.4D.5E.cfg")).contains("Refresh_Rate#1:44"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }

    void saveAllLogsAFailureAndGoesOn()
    {
        Test::TempFolder folder;
        SendCounter engine;
        addNode(engine, QStringLiteral("Blocked"), kMacA);
        addNode(engine, QStringLiteral("Fine"), kMacB);
        // A folder standing where the first file would go.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Blocked_00.1A.2B.3C.4D.5E.cfg")));
        LogCapture log;
        log.attach(Log::getLogger("MAIN"));
        QCOMPARE(NodeConfigFile::saveAll(engine.getDevices(), folder.path(), "MAIN"), 1);
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("Fine_00.1A.2B.3C.4D.5F.cfg"))));
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(log.lines().at(0).level, spdlog::level::critical);
        const QString prefix = "ERROR WRITING CONFIG FILE: " + folder.path() + "/Blocked_00.1A.2B.3C.4D.5E - ";
        QVERIFY2(log.texts().at(0).startsWith(prefix), qPrintable(log.texts().at(0)));
        QVERIFY(log.texts().at(0).size() > prefix.size()); // with the reason
    }

    // A name a node announces may hold a line feed and a line of the text
    // form: saved and loaded again, the file still belongs to that node, and
    // its name comes back with a blank for the line feed.
    void aSavedFileLoadsIntoTheNodeItWasSavedFrom()
    {
        Test::TempFolder folder;
        SendCounter engine;
        // B's address on a line of its own; 30 bytes, within the 31 a name holds.
        const QString crafted = QStringLiteral("\nMACAddress#2:0,26,43,60,77,95");
        Corvane::CorvaneDevice* a = addNode(engine, QString(), kMacA);
        // As in a node found on the wire, the name comes after the address.
        a->getRawConfig()->removeField(QStringLiteral("Node_Name"));
        a->getRawConfig()->createField(QStringLiteral("Node_Name"))->setData(crafted);
        Corvane::CorvaneDevice* b = addNode(engine, QStringLiteral("B"), kMacB);
        QCOMPARE(NodeConfigFile::saveAll({ a }, folder.path(), "MAIN"), 1);
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(!folder.read(files.at(0)).contains('\r'));
        QCOMPARE(folder.read(files.at(0)).count('\n'), a->getRawConfig()->getAllFields().size() - 1);

        const int changed = NodeConfigFile::loadAll({ folder.filePath(files.at(0)) }, engine.getDevices(), engine,
            [](const QString&, const QString&) { return false; }, "MAIN");
        QCOMPARE(changed, 1);
        QCOMPARE(engine.sent, (QList<Corvane::I_CorvaneDevice*> { a }));
        QCOMPARE(field(a, "Node_Name"), QStringLiteral(" MACAddress#2:0,26,43,60,77,95"));
        QCOMPARE(field(b, "Node_Name"), QStringLiteral("B"));
    }

    void loadAllMatchesFilesToNodesByAddress()
    {
        Test::TempFolder folder;
        SendCounter engine;
        Corvane::CorvaneDevice* a = addNode(engine, QStringLiteral("A"), kMacA);
        Corvane::CorvaneDevice* b = addNode(engine, QStringLiteral("B"), kMacB, QStringLiteral("corvane44"));
        const QString forA = folder.write(QStringLiteral("a.cfg"),
            fileText({ "Node_Name#0:A loaded", "MACAddress#2:0,26,43,60,77,94", "DEVICE_TYPE#0:corvane416" }));
        const QString forB = folder.write(QStringLiteral("b.cfg"),
            fileText({ "Node_Name#0:B loaded", "MACAddress#2:0,26,43,60,77,95", "DEVICE_TYPE#0:corvane416" }));
        const QString nobody = folder.write(QStringLiteral("c.cfg"),
            fileText({ "Node_Name#0:C", "MACAddress#2:9,9,9,9,9,9", "DEVICE_TYPE#0:corvane416" }));
        const QString noAddress = folder.write(QStringLiteral("d.cfg"), fileText({ "Node_Name#0:D", "DEVICE_TYPE#0:corvane416" }));
        const QString notText = folder.write(QStringLiteral("e.cfg"), QByteArray("\x01\x02garbage", 9));
        QByteArray huge = fileText({ "Node_Name#0:A from a huge file", "MACAddress#2:0,26,43,60,77,94",
            "DEVICE_TYPE#0:corvane416", "Pad#0:" });
        huge += QByteArray(NodeConfigFile::kMaxFileBytes, 'x');
        const QString tooLarge = folder.write(QStringLiteral("f.cfg"), huge);

        LogCapture log;
        log.attach(Log::getLogger("MAIN"));
        QStringList questions;
        // B's type differs: answered No, and the next file still loads.
        const int changed = NodeConfigFile::loadAll(
            { forB, folder.filePath(QStringLiteral("gone.cfg")), nobody, noAddress, notText, tooLarge, forA }, engine.getDevices(), engine,
            [&](const QString& fileType, const QString& nodeType) {
                questions << fileType + "|" + nodeType;
                return false;
            },
            "MAIN");
        QCOMPARE(changed, 1);
        QCOMPARE(questions, QStringList { "CORVANE416|CORVANE44" });
        QCOMPARE(field(a, "Node_Name"), QStringLiteral("A loaded"));
        QCOMPARE(field(b, "Node_Name"), QStringLiteral("B"));
        QCOMPARE(engine.sent, (QList<Corvane::I_CorvaneDevice*> { a }));
        QVERIFY(log.texts().first().startsWith("ERROR LOADING CONFIG FILE: " + folder.filePath(QStringLiteral("gone.cfg"))));
        // The file over the limit: said so, and nothing of it applied (A's
        // name is the one of the file after it).
        QVERIFY(log.texts().contains("ERROR LOADING CONFIG FILE: " + tooLarge
            + " - the file is larger than 1048576 bytes, not a node configuration; nothing loaded"));
    }
};

QTEST_MAIN(tst_NodeConfigFile)
#include "tst_NodeConfigFile.moc"
