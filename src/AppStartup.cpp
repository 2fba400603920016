#include "AppStartup.h"

#include "Application.h"
#include "Log/Log.h"
#include "Resource/ResourceManager.h"

#include <QMainWindow>

namespace Ostrel {

AppStartup::AppStartup(Application& app)
    : m_app(app)
{
}

AppStartup::~AppStartup()
{
    releaseWindows();
}

void AppStartup::initialiseServices()
{
    // Interface list, resource manager, Lua host, hub and QML engine come up
    // here, in that order, as their areas are built.
    Resource::ResourceManager::getInstance();
}

void AppStartup::showWindows()
{
    // Until the main window exists, an empty one stands in for it.
    m_mainWindow = new QMainWindow;
    m_mainWindow->setWindowTitle(QStringLiteral("Ostrel V2"));
    m_mainWindow->resize(1280, 800);
    m_mainWindow->show();
}

void AppStartup::releaseWindows()
{
    delete m_mainWindow;
    m_mainWindow = nullptr;
}

} // namespace Ostrel
