// What the player rows that run the sample game share: starting a program and waiting for it, a
// home folder of a run's own, the game's frame time read from its log, and the raw programs'
// frames timed against the player's frame cap.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"
#include "Benchmarks/Support/BenchmarkMachine.h"

namespace morix::bench::game_runs
{
// Starts the program with the given settings put before the environment, its output thrown
// away; the child's process id, or -1 when it could not start.
inline pid_t SpawnQuiet(const std::vector<std::string>& command, const std::vector<std::string>& settings)
{
    std::vector<std::string> environment(settings);
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    std::vector<char*> arguments;
    for (const std::string& text : command)
        arguments.push_back(const_cast<char*>(text.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const std::string& text : environment)
        variables.push_back(const_cast<char*>(text.c_str()));
    variables.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, command[0].c_str(), &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Starts the program with the given settings added to the environment and waits for it;
// false when it could not start or did not end with status 0. The processor time the program
// used (user and system, all its threads) goes to cpuSeconds when given.
inline bool RunToEnd(const std::vector<std::string>& command, const std::vector<std::string>& settings, double* cpuSeconds = nullptr)
{
    const pid_t child = SpawnQuiet(command, settings);
    if (child < 0)
        return false;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    if (cpuSeconds != nullptr)
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder of its own under /tmp for a run of the game (its home, for the preferences folder the
// player makes, and its log), removed with everything in it at the end; empty, with the state
// told, when it cannot be made.
struct TemporaryHome
{
    TemporaryHome(benchmark::State& state, const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
        else
            state.SkipWithError("no temporary folder");
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string path;
};

// The median of a row's ratios; 0 without any.
inline double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

constexpr int kDrawnFrameWidth = 320;
constexpr int kDrawnFrameHeight = 240;
constexpr int kDrawnWarmUpFrames = 30;
constexpr int kDrawnTimedFrames = 300;

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The first scene the game's log says it loaded other than the held one (empty: scene 0 only),
// or empty when it loaded no other.
inline std::string OtherSceneLoaded(const std::string& text, const std::string& heldScene)
{
    const std::string marker = "SampleGame: loading the scene ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
    {
        const size_t start = at + marker.size();
        const std::string name = text.substr(start, text.find(' ', start) - start);
        if (name != heldScene)
            return name;
    }
    return std::string();
}

// The command line and the environment of one drawn run of the game at the drawn frame's size,
// logging to log, with its frame times; the extra options go to the game, and the settings of
// environment are added to the run's own. heldScene is the scene the run times: a listed scene
// named by the options, or empty for scene 0, held by a screenshot of the last frame (without
// one the driver plays its list of scenes from frame 300 on, inside the timed frames).
struct DrawnGameRun
{
    std::vector<std::string> command;
    std::vector<std::string> settings;
    std::string heldScene;
};
inline DrawnGameRun MakeDrawnGameRun(const std::string& home, const std::string& game, const std::vector<std::string>& extra,
                                     const std::vector<std::string>& environment, const std::string& log)
{
    DrawnGameRun run;
    // Options that name a screen size of their own replace the drawn frame's.
    const bool sized = std::find(extra.begin(), extra.end(), "-screen-width") != extra.end();
    run.command = {game,
                   "-screen-width",
                   std::to_string(kDrawnFrameWidth),
                   "-screen-height",
                   std::to_string(kDrawnFrameHeight),
                   "-logfile",
                   log,
                   "-quit-after-frames",
                   std::to_string(kDrawnWarmUpFrames + kDrawnTimedFrames),
                   "-sample-windowed",
                   "-sample-frame-times"};
    if (sized)
        run.command.erase(run.command.begin() + 1, run.command.begin() + 5);
    run.command.insert(run.command.end(), extra.begin(), extra.end());
    // The direct device unless the row asks for the render thread.
    if (std::find(extra.begin(), extra.end(), "-force-gfx-mt") == extra.end())
        run.command.insert(run.command.begin() + 1, "-force-gfx-direct");
    for (size_t i = 0; i + 1 < extra.size(); ++i)
        if (extra[i] == "-sample-scene")
            run.heldScene = extra[i + 1];
    if (run.heldScene.empty())
        run.command.insert(run.command.end(), {"-screenshot", home + "/SampleGameDrawn.png"});
    run.settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "SDL_AUDIODRIVER=dummy"};
    run.settings.insert(run.settings.end(), environment.begin(), environment.end());
    return run;
}

// One drawn run of the game, as a row's paired peer: its frame time end to end in seconds, or 0
// when it did not run, failed its checks, loaded a scene other than the one timed or logged no
// frame times.
inline double DrawnGameFrameSeconds(const std::string& home, const std::string& game, const std::vector<std::string>& extra,
                                    const std::vector<std::string>& environment)
{
    const std::string log = home + "/SampleGamePeer.log";
    const DrawnGameRun run = MakeDrawnGameRun(home, game, extra, environment, log);
    const bool ran = RunToEnd(run.command, run.settings);
    const std::string text = ReadText(log);
    const std::string marker = "SampleGame: frame time end to end ";
    const size_t at = text.find(marker);
    if (!ran || at == std::string::npos || text.find("checks passed") == std::string::npos ||
        !OtherSceneLoaded(text, run.heldScene).empty())
        return 0.0;
    return std::atof(text.c_str() + at + marker.size()) * 1e-6;
}

// Runs the drawn game once per iteration (MakeDrawnGameRun), the game's own frame time end to end
// (the timed frames' wall time over their count) as the iteration's time, or with median its
// median frame. With pairedPeer, the peer's frame time (in seconds, 0 when it could not run) is
// taken right after each run of the game, and the median of the pairs' ratios goes to "vs_peer": each frame
// against its peer's on the machine as it is at that moment, printed beside the processors the
// process may use and the load.
inline void RunTimedGame(benchmark::State& state, const std::string& home, const std::string& game, const std::vector<std::string>& extra,
                         const std::vector<std::string>& environment = {"SDL_VIDEODRIVER=offscreen"}, const char* requiredLine = nullptr,
                         bool median = false, const std::function<double()>& pairedPeer = {})
{
    std::vector<double> pairRatios;
    const std::string log = home + "/SampleGameDrawn.log";
    const DrawnGameRun run = MakeDrawnGameRun(home, game, extra, environment, log);
    const std::vector<std::string>& command = run.command;
    const std::vector<std::string>& settings = run.settings;
    const std::string& heldScene = run.heldScene;
    for (auto _ : state)
    {
        const bool ran = RunToEnd(command, settings);
        const std::string text = ReadText(log);
        if (const std::string other = OtherSceneLoaded(text, heldScene); !other.empty())
        {
            state.SkipWithError(("the drawn sample game loaded the scene " + other + ", not only the one timed").c_str());
            break;
        }
        const std::string marker = median ? "SampleGame: frame time median " : "SampleGame: frame time end to end ";
        const size_t at = text.find(marker);
        const bool checked = ran && text.find("checks passed") != std::string::npos;
        if (requiredLine != nullptr)
        {
            // A device still being built may draw the scene wrong: its frame is timed all the
            // same, the checks' outcome is told beside it.
            if (at == std::string::npos || text.find(requiredLine) == std::string::npos)
            {
                state.SkipWithError((std::string("the drawn sample game logged no frame times or lacks \"") + requiredLine + "\"").c_str());
                break;
            }
            state.counters["checks_passed"] = checked ? 1 : 0;
        }
        else if (!checked || at == std::string::npos)
        {
            state.SkipWithError("the drawn sample game did not run, failed its checks or logged no frame times");
            break;
        }
        const double frame = std::atof(text.c_str() + at + marker.size()) * 1e-6;
        state.SetIterationTime(frame);
        if (pairedPeer)
        {
            const double peer = pairedPeer();
            if (peer <= 0.0)
            {
                state.SkipWithError("the paired peer did not run");
                break;
            }
            pairRatios.push_back(frame / peer);
        }
    }
    if (pairedPeer)
    {
        state.counters["vs_peer"] = MedianOf(pairRatios);
        ReportCoresAndLoad(state);
    }
}

// The player's frame cap where the game leaves its frame rate alone (no target rate, no vertical
// sync): its limiter starts a frame no sooner than 1 / 1000 - 0.0001 s after the last one began,
// so the game's frames take at least that long on average, however little they do.
// A measurement build lifts that cap (MORIX_MEASURE_WITHOUT_FRAME_CAP), and the raw frames count as
// they are.
#ifdef MORIX_MEASURE_WITHOUT_FRAME_CAP
constexpr double kPlayerCapFrameSeconds = 0.0;
#else
constexpr double kPlayerCapFrameSeconds = 1.0 / 1000.0 - 0.0001;
#endif

// The frames' loop of a raw program: the warm-up frames, then the timed ones end to end (their
// wall time to a finish after the last, over their count) as each iteration's time, but no less
// than the player's cap allows a frame: the game cannot show frames faster, so a raw frame shorter
// than that is compared as the cap's. The raw program's own time goes to "raw_ms" (pacing the
// raw program's frames by the limiter's sleep instead would change them: on llvmpipe a loop whose
// threads sleep every frame draws slower than one that does not). On llvmpipe frames alternate
// between short ones and ones blocked on the rasteriser, so no single period stands for a frame.
template<class DrawFrame>
double RawFrameSeconds(const RawGL& gl, DrawFrame& drawFrame)
{
    for (int i = 0; i < kDrawnWarmUpFrames; ++i)
        drawFrame();
    gl.Finish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDrawnTimedFrames; ++i)
        drawFrame();
    gl.Finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kDrawnTimedFrames;
}

template<class DrawFrame>
void TimeRawFrames(benchmark::State& state, const RawGL& gl, DrawFrame drawFrame)
{
    double rawSeconds = 0;
    for (auto _ : state)
    {
        const double frame = RawFrameSeconds(gl, drawFrame);
        rawSeconds += frame;
        state.SetIterationTime(std::max(frame, kPlayerCapFrameSeconds));
    }
    if (state.iterations() > 0)
        state.counters["raw_ms"] = rawSeconds * 1e3 / static_cast<double>(state.iterations());
}
} // namespace morix::bench::game_runs
