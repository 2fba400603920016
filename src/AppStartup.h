#pragma once

#include <QPointer>

class QMainWindow;

namespace Ostrel {

class Application;

// The start-up sequence after logging and resources are up: the core
// services, engines, scripts and QML engine (initialiseServices), and the
// first windows around the event loop (showWindows, releaseWindows).
class AppStartup {
public:
    explicit AppStartup(Application& app);
    ~AppStartup();

    void initialiseServices();
    void showWindows();
    void releaseWindows();

private:
    Application& m_app;
    QMainWindow* m_mainWindow = nullptr;
};

} // namespace Ostrel
