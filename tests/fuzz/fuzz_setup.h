#pragma once
// The start every fuzz target whose engine binds protocol ports shares: the
// process moves into a private, empty network namespace first and refuses to
// run where it cannot; then a Qt application, with Qt's messages and the
// named loggers silenced so the fuzzer's own output stays readable.

#include "Log/Log.h"
#include "PrivateNetwork.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace FuzzSetup {

inline void quietQt(QtMsgType, const QMessageLogContext&, const QString&) { }

// Call from LLVMFuzzerInitialize with its arguments.
inline void start(const char* target, int* argc, char*** argv, std::initializer_list<const char*> quietLoggers)
{
    if (!Ostrel::Test::enterPrivateNetwork()) {
        std::fprintf(stderr, "%s: cannot enter a private network namespace; not running\n", target);
        std::exit(1);
    }
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(quietQt);
    Ostrel::Log::init(false);
    for (const char* name : quietLoggers)
        Ostrel::Log::getLogger(name)->set_level(spdlog::level::off);
    Ostrel::Log::coreLogger->set_level(spdlog::level::off);
}

} // namespace FuzzSetup
