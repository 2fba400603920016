// Loaded into the real program with LD_PRELOAD by the cost benchmarks
// (bench/idle_cost, bench/monitor_cost), so the same measurement runs in a
// build of today's code and in a build of older code without a line of
// either changed:
// - event-loop stalls: the GUI thread's time between returning from one
//   poll() and entering the next is the work of one loop pass, during which
//   no timer, packet or paint is served;
// - CPU of the whole process (every thread) over the same window;
// - optionally it opens one DMX monitor through the main window's own
//   button, as a user's click would.
// It adds no wake-up of its own during the window: one timer starts it and
// one ends it.
//
// Environment:
//   OSTREL_PROBE_OUT       file the figures are written to (required)
//   OSTREL_PROBE_WARMUP_S  seconds after the main window is shown before
//                          the window starts (15)
//   OSTREL_PROBE_WINDOW_S  length of the window in seconds (60)
//   OSTREL_PROBE_MONITOR   1: click "dmxViewButton" once the main window is
//                          shown
//   OSTREL_PROBE_MONITOR_SIZE     WIDTHxHEIGHT: the monitor window's size
//                          before it is first shown (as a small screen
//                          would give it; it fits its cells to it then)
//   OSTREL_PROBE_MONITOR_DISPLAY  0-3: the monitor's value display ("Decimal",
//                          "HEX", "%", "None")
//   OSTREL_PROBE_WAKERS    1: also count, over the window, the timer and
//                          paint events by receiver (what wakes the
//                          program); costs a little itself

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QMap>
#include <QStringList>
#include <QTimerEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

bool onGuiThread()
{
    // Asked once per thread: a system call at every poll would weigh on
    // what is measured.
    static thread_local const bool gui = syscall(SYS_gettid) == long(getpid());
    return gui;
}

// Stall figures of the GUI thread, touched only on that thread.
struct Stalls {
    bool measuring = false;
    double lastReturn = -1.0;
    double longest = 0.0;
    long over1 = 0;
    long over5 = 0;
    long over16 = 0;
    long passes = 0;
    double busy = 0.0;
};
Stalls stalls;

// With OSTREL_PROBE_WAKERS: what the passes longer than 3 ms delivered.
QStringList passEvents;
QStringList longPasses;
bool recordingPasses = false;

void enteringPoll()
{
    if (!onGuiThread())
        return;
    if (stalls.measuring && stalls.lastReturn >= 0.0) {
        const double pass = nowMs() - stalls.lastReturn;
        ++stalls.passes;
        stalls.busy += pass;
        if (pass > stalls.longest)
            stalls.longest = pass;
        if (pass > 1.0)
            ++stalls.over1;
        if (pass > 5.0)
            ++stalls.over5;
        if (recordingPasses && pass > 3.0 && longPasses.size() < 200)
            longPasses.append(QStringLiteral("%1 ms: %2").arg(pass, 0, 'f', 2).arg(passEvents.join(QStringLiteral(", "))));
        if (pass > 16.0)
            ++stalls.over16;
    }
}

void leftPoll()
{
    if (onGuiThread()) {
        stalls.lastReturn = nowMs();
        if (recordingPasses)
            passEvents.clear();
    }
}

int envInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// Who receives timer and paint events while the window runs.
class Wakers : public QObject {
public:
    QMap<QString, long> counts;
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (stalls.measuring && passEvents.size() < 40) {
            QString what = QString::number(int(event->type())) + QLatin1Char(' ')
                + QLatin1String(receiver->metaObject()->className());
            if (auto* timer = qobject_cast<QTimer*>(receiver))
                what += QStringLiteral(" %1ms").arg(timer->interval());
            passEvents.append(what);
        }
        if (!stalls.measuring || (event->type() != QEvent::Timer && event->type() != QEvent::Paint
                && event->type() != QEvent::UpdateRequest && event->type() != QEvent::LayoutRequest
                && event->type() != QEvent::Polish && event->type() != QEvent::StyleChange))
            return false;
        QString name = QString::number(int(event->type())) + QLatin1Char(' ')
            + QLatin1String(receiver->metaObject()->className()) + QLatin1Char('/') + receiver->objectName();
        if (auto* timer = qobject_cast<QTimer*>(receiver))
            name += QStringLiteral(" %1ms").arg(timer->interval());
        if (QObject* parent = receiver->parent())
            name += QStringLiteral(" in %1/%2").arg(QLatin1String(parent->metaObject()->className()), parent->objectName());
        ++counts[name];
        return false;
    }
};
Wakers* wakers = nullptr;

double windowStartMs = 0.0;
double windowStartCpu = 0.0;

void finish()
{
    const double wall = nowMs() - windowStartMs;
    const double cpu = processCpuMs() - windowStartCpu;
    stalls.measuring = false;
    if (FILE* out = std::fopen(std::getenv("OSTREL_PROBE_OUT"), "w")) {
        std::fprintf(out,
            "wall_s=%.1f cpu_pct=%.3f longest_stall_ms=%.2f stalls_over_1ms=%ld stalls_over_5ms=%ld "
            "stalls_over_16ms=%ld loop_passes=%ld gui_busy_pct=%.3f\n",
            wall / 1e3, 100.0 * cpu / wall, stalls.longest, stalls.over1, stalls.over5, stalls.over16,
            stalls.passes, 100.0 * stalls.busy / wall);
        if (wakers) {
            for (auto it = wakers->counts.cbegin(); it != wakers->counts.cend(); ++it)
                std::fprintf(out, "%8ld %s\n", it.value(), qPrintable(it.key()));
            for (const QString& pass : qAsConst(longPasses))
                std::fprintf(out, "long pass %s\n", qPrintable(pass));
        }
        std::fclose(out);
    }
    // The benchmark takes its screenshot of the display now, while every
    // window is still up; it says when it is done.
    if (envInt("OSTREL_PROBE_SHOT_SYNC", 0) == 1) {
        const std::string base = std::getenv("OSTREL_PROBE_OUT");
        std::fclose(std::fopen((base + ".shot-now").c_str(), "w"));
        for (int n = 0; n < 200 && access((base + ".shot-done").c_str(), F_OK) != 0; ++n)
            usleep(50000);
    }
    // The figures are written; teardown is not part of what is measured.
    std::_Exit(0);
}

// Sizes the monitor window as it is polished, before its first show.
class MonitorSizer : public QObject {
public:
    QSize size;
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && receiver->objectName() == QLatin1String("UIDMXView")) {
            if (auto* monitor = qobject_cast<QWidget*>(receiver); monitor && monitor->isWindow()) {
                monitor->resize(size);
                qApp->removeEventFilter(this);
            }
        }
        return false;
    }
};

QMainWindow* shownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

void waitForMainWindow()
{
    QMainWindow* window = shownMainWindow();
    if (!window) {
        QTimer::singleShot(200, qApp, waitForMainWindow);
        return;
    }
    if (envInt("OSTREL_PROBE_MONITOR", 0) == 1) {
        const QStringList size = QString::fromLocal8Bit(qgetenv("OSTREL_PROBE_MONITOR_SIZE")).split(QLatin1Char('x'));
        if (size.size() == 2) {
            auto* sizer = new MonitorSizer;
            sizer->size = QSize(size[0].toInt(), size[1].toInt());
            qApp->installEventFilter(sizer);
        }
        if (auto* button = window->findChild<QAbstractButton*>(QStringLiteral("dmxViewButton")))
            button->click();
        else
            std::fprintf(stderr, "loop_probe: no dmxViewButton\n");
        const int display = envInt("OSTREL_PROBE_MONITOR_DISPLAY", -1);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* values = widget->objectName() == QLatin1String("UIDMXView")
                ? widget->findChild<QComboBox*>(QStringLiteral("displayComboBox"))
                : nullptr;
            if (values && display >= 0)
                values->setCurrentIndex(display);
        }
    }
    QTimer::singleShot(envInt("OSTREL_PROBE_WARMUP_S", 15) * 1000, qApp, [] {
        windowStartMs = nowMs();
        windowStartCpu = processCpuMs();
        stalls = Stalls {};
        stalls.measuring = true;
        QTimer::singleShot(envInt("OSTREL_PROBE_WINDOW_S", 60) * 1000, qApp, finish);
    });
}

void probeStart()
{
    if (!std::getenv("OSTREL_PROBE_OUT") || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (envInt("OSTREL_PROBE_WAKERS", 0) == 1) {
        wakers = new Wakers;
        recordingPasses = true;
        qApp->installEventFilter(wakers);
    }
    QTimer::singleShot(200, qApp, waitForMainWindow);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(probeStart)

namespace {
// A wait on one socket alone is not the loop's (the loop always watches its
// wake-up descriptor, an eventfd): it is the X library waiting for a reply
// inside a pass, and belongs to the pass.
bool xReplyWait(const struct pollfd* fds, nfds_t count)
{
    if (count != 1 || fds[0].fd < 0 || fds[0].fd >= 4096)
        return false;
    static signed char kinds[4096] = {}; // 0 not asked yet, 1 socket, 2 other
    signed char& kind = kinds[fds[0].fd];
    if (kind == 0) {
        struct stat info {};
        kind = fstat(fds[0].fd, &info) == 0 && S_ISSOCK(info.st_mode) ? 1 : 2;
    }
    return kind == 1;
}
} // namespace

// The GUI thread's event loop waits in poll() (glib) or ppoll() (Qt's own
// dispatcher); both are wrapped.
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (xReplyWait(fds, count))
        return real(fds, count, timeout);
    enteringPoll();
    const int result = real(fds, count, timeout);
    leftPoll();
    return result;
}

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask)
{
    using PPoll = int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    static const auto real = reinterpret_cast<PPoll>(dlsym(RTLD_NEXT, "ppoll"));
    if (xReplyWait(fds, count))
        return real(fds, count, timeout, mask);
    enteringPoll();
    const int result = real(fds, count, timeout, mask);
    leftPoll();
    return result;
}
