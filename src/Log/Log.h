#pragma once
// Named loggers for every component, set up once at start-up.
//
// Every message follows one convention: check the level, write with the
// source location, flush. The OSTREL_LOG macros below do exactly that. Each
// use looks its logger up once (the registry takes a lock); a line the level
// filters out costs that look-up and nothing more: no formatting, no flush.

#include "Log/Formatters.h"

#include <memory>
#include <spdlog/spdlog.h>
#include <string>

namespace Ostrel::Log {

// The core logger "KESTINCORE"; empty until init() has run.
extern std::shared_ptr<spdlog::logger> coreLogger;
// True when logging was started with file output.
extern bool logToFile;

extern const char* const kDefaultPattern;
extern const char* const kLuaPrintPattern;
extern const char* const kCoreLoggerName;
extern const char* const kImpostorLoggerName;

// Sets logging up once; later calls do nothing.
void init(bool toFile);
std::shared_ptr<spdlog::logger> getLogger(const std::string& name);
std::shared_ptr<spdlog::logger> getLuaPrintLogger(const std::string& name);
std::shared_ptr<spdlog::logger>& getCoreLogger();

// The log file's name, empty when logging goes to the console.
std::string fileName();
// The name made from a start time: log_dd-MM-yyyy_HH-mm-ss.kestin
std::string fileNameFor(const class QDateTime& start);

// The source file's base name, so "%@" shows "Corvane.cpp:120" and no folders.
constexpr const char* baseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

} // namespace Ostrel::Log

#define OSTREL_LOG_WITH(LOGGER_EXPR, LEVEL, ...)                                                     \
    do {                                                                                            \
        const auto& ostrelLogger_ = (LOGGER_EXPR);                                                  \
        if (ostrelLogger_ && ostrelLogger_->should_log(LEVEL)) {                                    \
            ostrelLogger_->log(spdlog::source_loc { ::Ostrel::Log::baseName(__FILE__), __LINE__,    \
                                   static_cast<const char*>(__func__) },                             \
                LEVEL, __VA_ARGS__);                                                                \
            ostrelLogger_->flush();                                                                 \
        }                                                                                           \
    } while (0)

// OSTREL_LOG("NETWORK", spdlog::level::info, "Bound {0}", port)
#define OSTREL_LOG(NAME, LEVEL, ...) OSTREL_LOG_WITH(::Ostrel::Log::getLogger(NAME), LEVEL, __VA_ARGS__)
#define OSTREL_CORE_LOG(LEVEL, ...) OSTREL_LOG_WITH(::Ostrel::Log::coreLogger, LEVEL, __VA_ARGS__)

#define LOG_TRACE(NAME, ...) OSTREL_LOG(NAME, spdlog::level::trace, __VA_ARGS__)
#define LOG_DEBUG(NAME, ...) OSTREL_LOG(NAME, spdlog::level::debug, __VA_ARGS__)
#define LOG_INFO(NAME, ...) OSTREL_LOG(NAME, spdlog::level::info, __VA_ARGS__)
#define LOG_WARN(NAME, ...) OSTREL_LOG(NAME, spdlog::level::warn, __VA_ARGS__)
#define LOG_ERROR(NAME, ...) OSTREL_LOG(NAME, spdlog::level::err, __VA_ARGS__)
#define LOG_CRITICAL(NAME, ...) OSTREL_LOG(NAME, spdlog::level::critical, __VA_ARGS__)

#define CORE_LOG_TRACE(...) OSTREL_CORE_LOG(spdlog::level::trace, __VA_ARGS__)
#define CORE_LOG_INFO(...) OSTREL_CORE_LOG(spdlog::level::info, __VA_ARGS__)
#define CORE_LOG_WARN(...) OSTREL_CORE_LOG(spdlog::level::warn, __VA_ARGS__)
#define CORE_LOG_ERROR(...) OSTREL_CORE_LOG(spdlog::level::err, __VA_ARGS__)
#define CORE_LOG_CRITICAL(...) OSTREL_CORE_LOG(spdlog::level::critical, __VA_ARGS__)
