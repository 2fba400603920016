// The log macros: the logger expression is evaluated once per use, and a
// line the level filters out is neither formatted, written nor flushed.

#include "Log/Log.h"

#include <QtTest>

#include <mutex>
#include <spdlog/sinks/base_sink.h>

namespace {

// Counts what reaches it.
struct CountingSink : spdlog::sinks::base_sink<std::mutex> {
    // Plain ints are enough here: base_sink takes its mutex before it calls sink_it_() or
    // flush_(), and the test reads the counts on the thread that logged.
    int written = 0;
    int flushed = 0;

protected:
    void sink_it_(const spdlog::details::log_msg&) override { ++written; }
    void flush_() override { ++flushed; }
};

// An argument that counts how often it is formatted.
struct Probe {
    int* formatted;
};

} // namespace

// Must stand before the first use of the macro with a Probe. The int base supplies parse(), so
// "{0}" is read as it would be for a number.
template <>
struct fmt::formatter<Probe> : fmt::formatter<int> {
    template <typename Context>
    auto format(const Probe& probe, Context& context) const
    {
        // The probe arrives const, so the count goes through its pointer into the test's own
        // variable.
        ++*probe.formatted;
        return fmt::formatter<int>::format(1, context);
    }
};

class tst_LogMacro : public QObject {
    Q_OBJECT

private slots:
    void filtering_data()
    {
        QTest::addColumn<int>("loggerLevel");
        QTest::addColumn<int>("lineLevel");
        QTest::addColumn<bool>("written");

        QTest::newRow("trace line, trace logger") << int(spdlog::level::trace) << int(spdlog::level::trace) << true;
        QTest::newRow("debug line, info logger") << int(spdlog::level::info) << int(spdlog::level::debug) << false;
        QTest::newRow("info line, info logger") << int(spdlog::level::info) << int(spdlog::level::info) << true;
        QTest::newRow("error line, warn logger") << int(spdlog::level::warn) << int(spdlog::level::err) << true;
        // off ranks above critical, so even the highest line level is filtered out.
        QTest::newRow("critical line, logger off") << int(spdlog::level::off) << int(spdlog::level::critical) << false;
    }
    void filtering()
    {
        QFETCH(int, loggerLevel);
        QFETCH(int, lineLevel);
        QFETCH(bool, written);

        auto sink = std::make_shared<CountingSink>();
        auto logger = std::make_shared<spdlog::logger>("MACRO", sink);
        logger->set_level(spdlog::level::level_enum(loggerLevel));
        int lookups = 0;
        auto lookUp = [&] {
            ++lookups;
            return logger;
        };
        int formatted = 0;

        OSTREL_LOG_WITH(lookUp(), spdlog::level::level_enum(lineLevel), "value {0}", Probe { &formatted });

        // One lookup is due even for a filtered line, because the level can be asked only of the
        // logger found. A macro that repeated its argument would count 2 or more.
        QCOMPARE(lookups, 1);
        QCOMPARE(sink->written, written ? 1 : 0);
        // A directly built spdlog logger does not flush by itself at any level, so this flush has
        // to come from the macro.
        QCOMPARE(sink->flushed, written ? 1 : 0);
        QCOMPARE(formatted, written ? 1 : 0);
    }

    void noLoggerIsNoLine()
    {
        int lookups = 0;
        auto lookUp = [&] {
            ++lookups;
            return std::shared_ptr<spdlog::logger>();
        };
        // The lookup gives an empty pointer, so the macro has to test it before asking for the
        // level. Critical is used so that the level alone would not explain the silence.
        OSTREL_LOG_WITH(lookUp(), spdlog::level::critical, "nowhere");
        QCOMPARE(lookups, 1);
    }
};

QTEST_GUILESS_MAIN(tst_LogMacro)
#include "tst_LogMacro.moc"
