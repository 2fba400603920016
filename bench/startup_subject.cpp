// The two programs the start-up benchmark starts: Ostrel as main.cpp starts
// it, and a bare Qt widget program with one empty main window. Each ends the
// moment its main window is shown (teardown is not part of the start-up).

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QQuickWindow>

#include <cstdlib>

#ifdef OSTREL_STARTUP_SUBJECT
#include "Application.h"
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
    QMainWindow window;
    window.resize(1658, 767);
    window.show();
    return app.exec();
#endif
}
