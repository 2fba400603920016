#pragma once

#include "UI/Main/MainWindow.h"

#include <QString>
#include <memory>

class QApplication;

namespace Ostrel::UI {
class EULADialog;
class MainWindow;
class LuaExecDialog;
}

namespace Ostrel {

// The start-up sequence after logging and resources are up: the core
// services, engines, scripts and QML engine (initialiseServices), and the
// first windows around the event loop (showWindows, releaseWindows).
class AppStartup {
public:
    AppStartup(QApplication& app, bool luaExec);
    ~AppStartup();

    // Interface list, resource manager, Lua host, hub with its scripts and
    // engines, default surface format, QML engine and QML types.
    void initialiseServices();
    // Agreement on first use, main window, change log once per version,
    // Lua console on request.
    void showWindows();
    // After the event loop: the main window, then the agreement dialog.
    void releaseWindows();

    // The marker files in the temporary folder.
    static QString eulaMarkerPath();
    static QString versionMarkerPath();
    // Whether a marker counts as present: it can be opened for reading.
    static bool markerPresent(const QString& path);
    // How the main window makes its tool windows and stops the USB
    // interfaces when it closes.
    static UI::ToolWindowMakers toolWindowMakers();
    // Creates the version marker as a new, empty file. Never opens an
    // existing file or follows a link planted under its name.
    static bool createVersionMarker();

    UI::MainWindow* mainWindow() const { return m_mainWindow.get(); }
    UI::LuaExecDialog* luaConsole() const { return m_luaConsole; }

private:
    QApplication& m_app;
    bool m_luaExec = false;
    std::unique_ptr<UI::EULADialog> m_eulaDialog;
    std::shared_ptr<UI::MainWindow> m_mainWindow;
    UI::LuaExecDialog* m_luaConsole = nullptr;
};

} // namespace Ostrel
