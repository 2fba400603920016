// The floor under the idle and monitor cost benchmarks: an empty Qt widget
// program with a main window of Ostrel's size and timers of the periods
// Ostrel's engines, scripts and windows run (given on the command line, in
// milliseconds), each timing out into an empty slot. What it costs under
// the same probe is what those periods cost by themselves, before any work.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1658, 767);
    window.show();
    long ticks = 0;
    for (int i = 1; i < argc; ++i) {
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer->start(std::atoi(argv[i]));
    }
    return app.exec();
}
