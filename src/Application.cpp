/*
 * Turns the command line into settings, then leaves start-up to AppStartup: services in the
 * constructor, windows around the event loop in run().
 */
#include "Application.h"

#include "AppStartup.h"
#include "CommandLine.h"
#include "Config/GlobalConfig.h"
#include "Log/Log.h"
#include "Resource/ResourceBundle.h"

#include <QQmlApplicationEngine>

namespace Ostrel {

QQmlApplicationEngine* Application::s_QMLEngine = nullptr;

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // An undeclared option ends the process here, before anything has started.
    const CommandLine options = CommandLine::process(*this);
    m_luaExec = options.luaExec;
    GlobalConfig::READ_ONLY = options.readOnly;
    Log::init(options.logToFile);

    CORE_LOG_INFO("Initialized Logging!");
    Resource::registerBundle();
    CORE_LOG_INFO("Initializing Application");

    m_startup = std::make_unique<AppStartup>(*this, m_luaExec);
    m_startup->initialiseServices();
}

// Defined here, where AppStartup is complete: unique_ptr cannot delete a type the header only
// forward-declares.
Application::~Application() = default;

int Application::run() const
{
    m_startup->showWindows();
    const int result = exec();
    // AppStartup's destructor calls this again and then finds only null pointers.
    m_startup->releaseWindows();
    return result;
}

} // namespace Ostrel
