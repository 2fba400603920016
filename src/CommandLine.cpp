/*
 * Declares the switches and turns a parsed command line into a CommandLine value. Both entry
 * points build fresh Options, register them with a parser, parse, then read the same option
 * objects back; they differ in how a parse error ends.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace Ostrel {

namespace {

// One object serves both addTo and read, so the options queried are exactly those registered.
struct Options {
    QCommandLineOption log { QStringList { QStringLiteral("log"), QStringLiteral("l") },
        QCoreApplication::translate("Application", "Log to file") };
    QCommandLineOption luaExec { QStringList { QStringLiteral("luaexec"), QStringLiteral("x") },
        QCoreApplication::translate("Lua Environment", "Show LuaExec window") };
    QCommandLineOption readOnly { QStringList { QStringLiteral("readonly"), QStringLiteral("r") },
        QCoreApplication::translate("Application", "Read Only mode") };

    void addTo(QCommandLineParser& parser) const
    {
        parser.addOption(log);
        parser.addOption(luaExec);
        parser.addOption(readOnly);
    }

    CommandLine read(const QCommandLineParser& parser) const
    {
        CommandLine result;
        result.logToFile = parser.isSet(log);
        result.luaExec = parser.isSet(luaExec);
        result.readOnly = parser.isSet(readOnly);
        return result;
    }
};

} // namespace

CommandLine CommandLine::process(const QCoreApplication& app)
{
    Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    parser.process(app);
    return options.read(parser);
}

bool CommandLine::parse(const QStringList& arguments, CommandLine& out, QString* error)
{
    Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    // On failure `out` keeps its former value. Positional arguments are no error and are ignored.
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        return false;
    }
    out = options.read(parser);
    return true;
}

} // namespace Ostrel
