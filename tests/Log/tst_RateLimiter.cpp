// The rate limit for lines a peer can provoke: per sender and reason, the
// first line of a burst is written, repeats within the window are counted,
// and the next line let through carries the count.

#include "Log/RateLimiter.h"
#include "LogCapture.h"

#include <QtTest>

using Ostrel::Log::RateLimiter;

namespace {

// One line offered to the limiter and what it must decide.
struct Step {
    qint64 atMs;
    const char* sender;
    const char* reason;
    bool write;
    quint64 heldBack;
};

// A clock the test sets by hand.
struct ManualClock {
    qint64 now = 0;
    RateLimiter::Clock clock()
    {
        return [this] { return now; };
    }
};

} // namespace

Q_DECLARE_METATYPE(QVector<Step>)

class tst_RateLimiter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    void verdicts_data()
    {
        QTest::addColumn<QVector<Step>>("steps");
        // Window: 1000 ms after each line written.
        QTest::newRow("first line of a sender is written")
            << QVector<Step> { { 0, "10.0.0.1", "short", true, 0 } };
        QTest::newRow("repeats within the window are held back, then counted")
            << QVector<Step> {
                   { 0, "10.0.0.1", "short", true, 0 },
                   { 10, "10.0.0.1", "short", false, 0 },
                   { 999, "10.0.0.1", "short", false, 0 },
                   { 1000, "10.0.0.1", "short", true, 2 },
               };
        QTest::newRow("the window starts again at each line written")
            << QVector<Step> {
                   { 0, "10.0.0.1", "short", true, 0 },
                   { 500, "10.0.0.1", "short", false, 0 },
                   { 1000, "10.0.0.1", "short", true, 1 },
                   { 1500, "10.0.0.1", "short", false, 0 },
                   { 1999, "10.0.0.1", "short", false, 0 },
                   { 2000, "10.0.0.1", "short", true, 2 },
               };
        QTest::newRow("a quiet sender's next line carries no count")
            << QVector<Step> {
                   { 0, "10.0.0.1", "short", true, 0 },
                   { 60000, "10.0.0.1", "short", true, 0 },
               };
        QTest::newRow("senders are limited apart")
            << QVector<Step> {
                   { 0, "10.0.0.1", "short", true, 0 },
                   { 1, "10.0.0.2", "short", true, 0 },
                   { 2, "10.0.0.1", "short", false, 0 },
                   { 3, "10.0.0.2", "short", false, 0 },
                   { 1001, "10.0.0.2", "short", true, 1 },
               };
        QTest::newRow("reasons are limited apart")
            << QVector<Step> {
                   { 0, "10.0.0.1", "short", true, 0 },
                   { 1, "10.0.0.1", "bad checksum", true, 0 },
                   { 2, "10.0.0.1", "short", false, 0 },
                   { 3, "10.0.0.1", "bad checksum", false, 0 },
               };
        QTest::newRow("an unknown sender is a sender of its own")
            << QVector<Step> {
                   { 0, "", "short", true, 0 },
                   { 1, "", "short", false, 0 },
                   { 2, "10.0.0.1", "short", true, 0 },
               };
    }
    void verdicts()
    {
        QFETCH(QVector<Step>, steps);
        ManualClock time;
        RateLimiter limiter(1000, time.clock());
        for (int i = 0; i < steps.size(); ++i) {
            const Step& step = steps.at(i);
            time.now = step.atMs;
            const RateLimiter::Verdict verdict = limiter.admit(QString::fromLatin1(step.sender), step.reason);
            const QByteArray where = QByteArray("step ") + QByteArray::number(i);
            QVERIFY2(verdict.write == step.write, where.constData());
            QVERIFY2(verdict.heldBack == step.heldBack, where.constData());
        }
    }

    // A flood from ever new addresses: the table stays bounded, the senders
    // past it share one entry, and room comes back once windows are over.
    void tableStaysBounded()
    {
        ManualClock time;
        RateLimiter limiter(1000, time.clock());
        for (int i = 0; i < RateLimiter::kMaxEntries; ++i)
            QVERIFY(limiter.admit(QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256), "short").write);
        QCOMPARE(limiter.entryCount(), RateLimiter::kMaxEntries);

        QVERIFY(limiter.admit(QStringLiteral("10.2.0.1"), "short").write); // first of the shared entry
        QVERIFY(!limiter.admit(QStringLiteral("10.2.0.2"), "short").write);
        QVERIFY(!limiter.admit(QStringLiteral("10.2.0.3"), "short").write);
        QCOMPARE(limiter.entryCount(), RateLimiter::kMaxEntries + 1);

        // Windows over: the entries that held nothing back make room.
        time.now = 1000;
        QCOMPARE(limiter.admit(QStringLiteral("10.3.0.1"), "short").heldBack, quint64(0));
        QCOMPARE(limiter.entryCount(), 2);
        const RateLimiter::Verdict shared = limiter.admit(QString::fromLatin1(RateLimiter::kOtherSenders), "short");
        QVERIFY(shared.write);
        QCOMPARE(shared.heldBack, quint64(2));
    }

    // What the log shows through the macro: the first line as it always
    // read, then one line counting what was held back before the next.
    void linesWritten()
    {
        auto logger = std::make_shared<spdlog::logger>("LIMITED");
        logger->set_level(spdlog::level::trace);
        Ostrel::Test::LogCapture log;
        log.attach(logger);
        ManualClock time;
        RateLimiter limiter(1000, time.clock());

        auto drop = [&](int size) {
            OSTREL_LOG_LIMITED(limiter, QStringLiteral("10.0.0.9"), "short poll reply", std::string("LIMITED"),
                spdlog::level::trace, "Poll reply of {0} bytes dropped: too short", size);
        };
        spdlog::register_logger(logger);
        for (int i = 0; i < 5; ++i)
            drop(10 + i);
        time.now = 1500;
        drop(99);
        spdlog::drop("LIMITED");

        QCOMPARE(log.texts(), (QStringList {
                                  "Poll reply of 10 bytes dropped: too short",
                                  "4 more lines from 10.0.0.9 held back (short poll reply)",
                                  "Poll reply of 99 bytes dropped: too short",
                              }));
    }
};

QTEST_GUILESS_MAIN(tst_RateLimiter)
#include "tst_RateLimiter.moc"
