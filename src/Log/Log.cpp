#include "Log/Log.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>

#include <cstdio>
#include <mutex>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toUtf8().constData();
}

std::ostream& operator<<(std::ostream& os, const QHostAddress& address)
{
    return os << address.toString();
}

namespace Ostrel::Log {

std::shared_ptr<spdlog::logger> coreLogger;
bool logToFile = false;

const char* const kDefaultPattern = "%^%-13n | %X.%e | [Thread: %t] | %l - %@ => %v%$";
const char* const kLuaPrintPattern = "%^%X.%e %v%$";
const char* const kCoreLoggerName = "KESTINCORE";
const char* const kImpostorLoggerName = "IMPOSTOR LOGGER";

namespace {

std::string logFileName;
bool isInitialized = false;
// Look-up, creation and registration of a named logger form one step, so
// threads asking for a new name at once all get the same logger.
std::mutex creationMutex;

spdlog::sink_ptr makeSink()
{
    if (logToFile && !logFileName.empty())
        return std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFileName, false);
    return std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
}

void warnNotInitialized()
{
    if (!isInitialized) {
        std::fputs("LOGGER NOT INITIALIZED!!!\n", stdout);
        std::fflush(stdout);
    }
}

std::shared_ptr<spdlog::logger> createRegistered(const std::string& name, const char* pattern)
{
    auto logger = std::make_shared<spdlog::logger>(name, makeSink());
    // A logger made before init() keeps spdlog's own pattern until init()
    // gives every registered logger the system's pattern.
    if (pattern)
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
    return logger;
}

std::shared_ptr<spdlog::logger> lookUpOrCreate(const std::string& name, const char* pattern)
{
    warnNotInitialized();
    std::lock_guard<std::mutex> lock(creationMutex);
    // The core logger is never handed out by name: whoever asks for it gets
    // the stand-in, the same one on every request.
    const std::string actual = name == kCoreLoggerName ? std::string(kImpostorLoggerName) : name;
    if (auto existing = spdlog::get(actual))
        return existing;
    if (actual == kImpostorLoggerName) {
        auto logger = std::make_shared<spdlog::logger>(actual, std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(kDefaultPattern));
        logger->set_level(spdlog::level::trace);
        spdlog::register_logger(logger);
        return logger;
    }
    return createRegistered(actual, isInitialized ? pattern : nullptr);
}

} // namespace

std::string fileNameFor(const QDateTime& start)
{
    return QStringLiteral("log_%1_%2.kestin")
        .arg(start.toString(QStringLiteral("dd-MM-yyyy")), start.toString(QStringLiteral("HH-mm-ss")))
        .toStdString();
}

std::string fileName()
{
    return logFileName;
}

void init(bool toFile)
{
    if (isInitialized)
        return;
    logToFile = toFile;
    spdlog::set_pattern(kDefaultPattern);

    spdlog::sink_ptr sink;
    std::string fallbackReason;
    if (toFile) {
        logFileName = fileNameFor(QDateTime::currentDateTime());
        try {
            sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFileName, false);
        } catch (const spdlog::spdlog_ex& ex) {
            // An unwritable working folder must not stop a show: log to the
            // console instead and say why.
            fallbackReason = ex.what();
            logToFile = false;
            logFileName.clear();
        }
    }
    if (!sink)
        sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();

    coreLogger = std::make_shared<spdlog::logger>(kCoreLoggerName, sink);
    coreLogger->set_formatter(std::make_unique<spdlog::pattern_formatter>(kDefaultPattern));
    coreLogger->set_level(spdlog::level::trace);
    isInitialized = true;

    if (!fallbackReason.empty()) {
        coreLogger->warn("Could not open the log file, logging to the console instead: {0}", fallbackReason);
        coreLogger->flush();
    }
}

std::shared_ptr<spdlog::logger> getLogger(const std::string& name)
{
    return lookUpOrCreate(name, kDefaultPattern);
}

std::shared_ptr<spdlog::logger> getLuaPrintLogger(const std::string& name)
{
    return lookUpOrCreate(name, kLuaPrintPattern);
}

std::shared_ptr<spdlog::logger>& getCoreLogger()
{
    return coreLogger;
}

} // namespace Ostrel::Log
