#pragma once

#include <QStringList>

class QCoreApplication;

namespace Ostrel {

// The three switches of the command line. There is no help and no version
// option: anything undeclared is a parse error.
struct CommandLine {
    bool logToFile = false;
    bool luaExec = false;
    bool readOnly = false;

    // Parses like QCommandLineParser::process: on an error the parser's text
    // goes to standard error and the process ends with exit code 1.
    static CommandLine process(const QCoreApplication& app);
    // The same parse without ending the process; false and the error text on failure.
    static bool parse(const QStringList& arguments, CommandLine& out, QString* error = nullptr);
};

} // namespace Ostrel
