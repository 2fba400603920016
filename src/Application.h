#pragma once

#include <QApplication>
#include <memory>

class QQmlApplicationEngine;

namespace Ostrel {

class AppStartup;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // Shows the first windows, runs the event loop and returns its exit code.
    int run() const;

    bool luaExecRequested() const { return m_luaExec; }

    // The one QML engine of the process (created during start-up).
    static QQmlApplicationEngine* s_QMLEngine;

private:
    bool m_luaExec = false;
    std::unique_ptr<AppStartup> m_startup;
};

} // namespace Ostrel
