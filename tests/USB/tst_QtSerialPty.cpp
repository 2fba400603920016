// The serial port layer over a real pseudo-terminal pair: what QtSerial
// writes comes out of the master side, what the master side writes is
// what Read collects, and reads end on a quiet line or at their bounds.
#include "Log/Log.h"
#include "LogCapture.h"
#include "USB/SerialAPI/QtSerial/QtSerial.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace Ostrel;
using Ostrel::USB::QtSerial;
using Ostrel::USB::SerialAPI;

namespace {

// One pseudo-terminal pair: the test is the "line" at the master side.
struct Pty {
    int master = -1;
    int slave = -1;
    QString slaveName;

    Pty()
    {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        slaveName = QString::fromLocal8Bit(name);
        termios raw {};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    QByteArray readMaster(int expected, int timeoutMs = 2000)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < expected && t.elapsed() < timeoutMs) {
            pollfd p { master, POLLIN, 0 };
            if (poll(&p, 1, 50) > 0) {
                char buf[1024];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, int(n));
            }
        }
        return out;
    }
    void writeMaster(const QByteArray& bytes) { QVERIFY(::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size()); }
};

} // namespace

class tst_QtSerialPty : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Log::init(false); }

    void writeAndRead()
    {
        Pty pty;
        QVERIFY(!pty.slaveName.isEmpty());
        QtSerial serial(pty.slaveName);
        QVERIFY(!serial.IsOpen()); // opened by the thread that uses it, not at birth
        QVERIFY(serial.OpenSerial());
        QVERIFY(serial.IsOpen());
        // The slave side must pass bytes through untouched (no line discipline).
        const QByteArray frame = QByteArray::fromHex("CC011800000000000100000000000100010000002000600000F0");
        QVERIFY(serial.Write(frame));
        QCOMPARE(pty.readMaster(frame.size()).toHex(), frame.toHex());
        QVERIFY(serial.Write(QByteArray(1, '\0'))); // a break byte, 0x00 unchanged
        QCOMPARE(pty.readMaster(1), QByteArray(1, '\0'));

        // A reply in two bursts 5 ms apart is one read.
        pty.writeMaster(QByteArray::fromHex("CC0119"));
        std::thread later([&] {
            QThread::msleep(5);
            pty.writeMaster(QByteArray::fromHex("0102030405"));
        });
        QByteArray reply;
        QTest::qWait(0);
        const int n = serial.Read(reply);
        later.join();
        QCOMPARE(n, reply.size());
        QCOMPARE(reply.toHex(), QByteArray("cc01190102030405"));

        // A silent line reads nothing.
        QCOMPARE(serial.Read(reply), 0);
        QVERIFY(reply.isEmpty());

        serial.CloseSerial();
        QVERIFY(!serial.IsOpen());
        serial.CloseSerial(); // closing a closed port changes nothing
        QVERIFY(!serial.IsOpen());
        QVERIFY(!serial.Write(frame)); // nothing goes to a closed port
        QVERIFY(serial.OpenSerial()); // and it reopens cleanly
        QVERIFY(serial.Write(frame));
        QCOMPARE(pty.readMaster(frame.size()).toHex(), frame.toHex());
    }

    void chatteringLineReadIsBounded()
    {
        Pty pty;
        QtSerial serial(pty.slaveName);
        QVERIFY(serial.OpenSerial());
        std::atomic<bool> stop { false };
        std::thread chatter([&] {
            while (!stop) {
                const QByteArray noise(16, char(0x55));
                if (::write(pty.master, noise.constData(), size_t(noise.size())) < 0)
                    break;
                QThread::msleep(2);
            }
        });
        QByteArray data;
        QElapsedTimer t;
        t.start();
        serial.Read(data);
        const qint64 took = t.elapsed();
        stop = true;
        chatter.join();
        QVERIFY(data.size() <= SerialAPI::kMaxReadBytes);
        QVERIFY(!data.isEmpty());
        // It ends at its own bound, not when the line falls silent.
        QVERIFY2(took < 4 * SerialAPI::kMaxReadMs, qPrintable(QString::number(took)));
    }

    void recordMatchingNoPort()
    {
        Test::LogCapture log;
        log.attach(Log::getLogger("USB"));
        SerialAPI::SerialPort record;
        record.description = QStringLiteral("Gone");
        record.manufacturer = QStringLiteral("Nobody");
        record.serialNumber = QStringLiteral("NO-SUCH-SERIAL-0000");
        QtSerial serial(record);
        QVERIFY(!serial.hasPort());
        QVERIFY(!serial.OpenSerial());
        QVERIFY(!serial.IsOpen());
        bool logged = false;
        for (const QString& line : log.texts())
            logged = logged || line.startsWith(QStringLiteral("COULD NOT OPEN PORT Gone, Nobody, NO-SUCH-SERIAL-0000, error - "));
        QVERIFY(logged);

        // A record without serial number names no adapter at all, so it can
        // never pick up an unrelated port that reports none.
        QtSerial none { SerialAPI::SerialPort() };
        QVERIFY(!none.hasPort());
        QVERIFY(!none.OpenSerial());
    }

    void listedPortsHaveSerialNumbers()
    {
        Pty pty; // present, but reports no USB serial number
        for (const SerialAPI::SerialPort& port : SerialAPI::GetAllPorts()) {
            QVERIFY(!port.serialNumber.isEmpty());
            QVERIFY(!pty.slaveName.endsWith(port.portName));
        }
    }
};

QTEST_GUILESS_MAIN(tst_QtSerialPty)
#include "tst_QtSerialPty.moc"
