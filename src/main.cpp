/*
 * Sets Qt's process-wide graphics options, then runs the application and returns its result as the
 * exit code.
 */
#include "Application.h"

#include <QCoreApplication>
#include <QQuickWindow>

int main(int argc, char** argv)
{
    // Qt needs both attributes set before its application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);

    Ostrel::Application app(argc, argv);
    return app.run();
}
