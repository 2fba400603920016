// The programs the start-up benchmark starts: Ostrel as main.cpp starts it,
// a bare Qt widget program with one empty main window, and the same bare
// program carrying what Ostrel cannot start without: the libraries it links
// loaded, the QML engine created and one Lua state opened. The last one is
// the floor under Ostrel's start that no work of our own can go below. Each
// ends the moment its main window is shown (teardown is not part of the
// start-up).

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QQuickWindow>

#include <cstdlib>

#ifdef OSTREL_STARTUP_SUBJECT
#include "Application.h"
#endif

#ifdef OSTREL_STARTUP_FLOOR
#include <QNetworkInterface>
#include <QQmlApplicationEngine>
#include <QSerialPortInfo>

#include <lua.hpp>
#include <spdlog/spdlog.h>
#endif

namespace {

// Ends the process when a main window is shown.
class ShownFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched))
            std::_Exit(0);
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    ShownFilter filter;
#ifdef OSTREL_STARTUP_SUBJECT
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    Ostrel::Application app(argc, argv);
    app.installEventFilter(&filter);
    return app.run();
#else
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    app.installEventFilter(&filter);
#ifdef OSTREL_STARTUP_FLOOR
    // One call into each library Ostrel links, so none is dropped at link
    // time and each is loaded and relocated as in Ostrel's start.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    new QQmlApplicationEngine(&app);
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    spdlog::set_level(spdlog::level::info);
    // Ostrel lists the network interfaces at start; it lists serial ports
    // only when asked.
    const auto interfaces = QNetworkInterface::allInterfaces();
    const QSerialPortInfo noPort;
    spdlog::debug("{} interfaces, port {}", interfaces.size(), noPort.portName().toStdString());
#endif
    QMainWindow window;
    window.resize(1658, 767);
    window.show();
    return app.exec();
#endif
}
