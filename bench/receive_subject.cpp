// The receiving side of the receive benchmark (bench/receive_bench.py): the
// program's network side without its windows. The interface list, the UDP
// sockets and the Art-Net, sACN and node-family engines are built as the
// application builds them, and every ArtDmx that reaches the ArtDmxData
// signal is counted. The benchmark runs it inside a network namespace of its
// own, measures its CPU time from outside, and ends it by closing its
// standard input; it then prints how many frames reached the signal.
//
// The same file is built against the code before the batched reader, so the
// two can be compared in one run.

#include "ArtNet/ArtNet.h"
#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "Network/SocketTransport.h"
#include "Time/SteadyClock.h"
#include "sACN/sACN.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Ostrel::Log::init(false);
    // The buffer size line is the one the benchmark wants to see.
    spdlog::set_level(spdlog::level::info);
    using namespace Ostrel;
    Network::InterfaceController::Init();
    Time::SteadyClock clock;
    Network::SocketTransport& transport = Network::SocketTransport::instance();
    Corvane::Corvane corvane(transport, clock);
    ArtNet::ArtNet artNet(&corvane, transport, clock);
    sACN::sACN sacn(transport);
    spdlog::set_level(spdlog::level::warn);

    quint64 frames = 0;
    quint64 levelCount = 0;
    QObject::connect(&artNet, &ArtNet::I_ArtNet::ArtDmxData,
        [&](const QByteArray& levels, quint16, const QHostAddress&, quint8) {
            ++frames;
            levelCount += quint64(levels.size());
        });

    // Ends when the benchmark closes our standard input, or after ten
    // minutes whatever happens.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
            app.quit();
    });
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    app.exec();
    std::printf("frames %llu levels %llu\n", static_cast<unsigned long long>(frames),
        static_cast<unsigned long long>(levelCount));
    std::fflush(stdout);
    // The engines' teardown is not part of the measure.
    std::_Exit(0);
}
