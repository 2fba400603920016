/*
 * One sink, shared by the capture and the loggers it is attached to, collects the lines in the
 * order they arrive. Attaching adds the sink to a logger and destruction takes it out again, while
 * reading and clearing work on the sink's list under a mutex, because loggers may write from other
 * threads.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <memory>
#include <mutex>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

namespace Ostrel::Test {

// Records what named loggers write while it lives, so a test can check the
// exact lines and their order. Attach it to each logger of interest:
//   LogCapture log;
//   log.attach(Log::getLogger("LUA"));
//   log.attach(Log::coreLogger);
class LogCapture {
public:
    struct Line {
        QString logger;
        spdlog::level::level_enum level;
        QString text;
    };

    LogCapture()
        : m_sink(std::make_shared<Sink>())
    {
    }
    ~LogCapture()
    {
        // Erases every copy of the sink, so a logger attached twice is cleaned on its first turn
        // and the second finds nothing.
        for (auto& logger : m_loggers) {
            auto& sinks = logger->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void attach(const std::shared_ptr<spdlog::logger>& logger)
    {
        if (!logger)
            return;
        logger->sinks().push_back(m_sink);
        // Holding the logger keeps it alive until the destructor has detached the sink.
        m_loggers.push_back(logger);
    }

    QVector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(m_sink->guard);
        return m_sink->lines;
    }
    // Texts only, optionally of one logger.
    QStringList texts(const QString& logger = QString()) const
    {
        QStringList out;
        for (const Line& line : lines()) {
            if (logger.isEmpty() || line.logger == logger)
                out << line.text;
        }
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_sink->guard);
        m_sink->lines.clear();
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        // The mutex inside base_sink is protected and covers only logging calls; this one lets
        // LogCapture read and clear lines while loggers write.
        std::mutex guard;
        QVector<Line> lines;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            std::lock_guard<std::mutex> lock(guard);
            // The payload is the bare message, without the pattern's time or level prefix.
            lines.push_back({ QString::fromUtf8(msg.logger_name.data(), static_cast<int>(msg.logger_name.size())), msg.level,
                QString::fromUtf8(msg.payload.data(), static_cast<int>(msg.payload.size())) });
        }
        void flush_() override { }
    };

    std::shared_ptr<Sink> m_sink;
    std::vector<std::shared_ptr<spdlog::logger>> m_loggers;
};

} // namespace Ostrel::Test
