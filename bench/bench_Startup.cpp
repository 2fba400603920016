// Time from process start to the main window shown: Ostrel beside a bare Qt
// widget program started the same way (a child process on the offscreen
// platform, ended at its window's first show). The agreement and change-log
// markers are put in a private temporary folder first, so no dialog waits
// for a click. Run it inside a network namespace (scripts/bench does): the
// program's engines bind their ports while starting.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::filesystem::path helperFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "helpers";
}

// A temporary folder holding both start-up markers, made once.
const std::string& markerFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/ostrel-bench-XXXXXX";
        const std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        std::ofstream(made + "/EULA.cv2") << "the dedoid ting bruv";
        std::ofstream(made + "/2.1.0.2.cv2");
        return made;
    }();
    return folder;
}

// Starts the program, waits for it to end; false when it did not end with 0.
bool runOnce(const std::string& program)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TMPDIR", markerFolder().c_str(), 1);
    char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
    // Its log goes nowhere, as with a program started from a desktop icon.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startToShown(benchmark::State& state, const char* helper)
{
    const std::string program = (helperFolder() / helper).string();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!runOnce(program)) {
            state.SkipWithError("the program did not start and end cleanly");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_StartToMainWindowShown_BareQt(benchmark::State& state)
{
    startToShown(state, "startup_bare");
}
void BM_StartToMainWindowShown_Ostrel(benchmark::State& state)
{
    startToShown(state, "startup_ostrel");
}
// The bare program with what Ostrel's start cannot do without: its libraries
// loaded, the QML engine and a Lua state.
void BM_StartToMainWindowShown_Floor(benchmark::State& state)
{
    startToShown(state, "startup_floor");
}

BENCHMARK(BM_StartToMainWindowShown_BareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToMainWindowShown_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToMainWindowShown_Ostrel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
