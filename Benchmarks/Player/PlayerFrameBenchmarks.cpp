// The player as a whole.
//
// "StartupToFirstFrame": the sample game told to quit after its first frame, started as a user
// starts it headless ("-nographics -quit-after-frames 1", batch mode through the forwarding
// client device), until it has ended; beside it the managed runtime (the "mono" program) starting an empty program with the same "Managed"
// folder, the floor of any start-up that boots it. Real time per start.
// "StartupPlayerBeforeMain", for scale (no ratio): the player's program as linked, with a main
// that returns at once; the share of a start that loading its shared libraries and running its
// static initialisers takes. The three rows count the processor time of a start ("cpu_ms").
// The game's row also runs the empty program after each start, outside its time, and prints the
// medians of those pairs' ratios by processor time ("cpu_ratio") and by wall time ("wall_ratio").
// "SplashFirstFrame" (no ratio): the game windowed with its splash screen to the end of its first
// frame, with the presents of a run and their rate as counters, and the time from the splash's
// last present to the first frame's ("first_frame_ms", at most 250 ms wanted).
// "SampleFrame": one batch-mode frame of the sample scene's work (the core's frame callbacks
// around two script components' Update, with the time, the delayed calls and the input), the
// frame-rate limiter replaced by nothing; beside it the same work called directly: the time
// update and the fixed-step test, the input axes' update, the two Update calls and the engine's three managed calls of
// a frame through the runtime, the delayed-call passes, the input's end of frame and the
// allocators' maintenance.
// "SampleFrameDevice": that frame with the main device of batch mode bound, the forwarding
// client in front of the null device, beside the null device bound directly.
// "SampleFrameRenderThread": that frame through the recording client of threading mode 2 and
// its render thread, beside the null device bound directly.
// "SampleDrawnFrame": the sample game drawing its scene at 320 x 240 on OpenGL core (SDL's
// offscreen driver, llvmpipe) with the light's shadows off (a copy the builder writes from the
// scene file), the wall time of 300 frames after 30 warm-up frames over their count, as the
// game's own clock measures it from Update to Update (one run of the game per iteration); beside it a
// raw GL program on the same kind of context drawing the same cube and ground with the same
// shader texts and textures, then the scene's sky (the sky shader over the same sphere, centred
// on the camera, depth tested and not written), cleared, turned and swapped each frame, the
// frame's batch of driver work ended after the swap as a window's swap ends it (glFlush: the
// offscreen window's swap does nothing, and the game's frame fence ends its batch), the
// wall time of 300 frames after 30, to a glFinish after the last, over their count. The lit
// programs sample the default 3D texture the game binds at their probe volume, with the values
// the game sets for a node without one; a raw frame shorter than the player's frame cap (at most
// 1000 frames a second, which holds the game's frames) counts as the cap's, its own time told
// beside it ("raw_ms").
// "SampleShadowedFrame": the game as built, its light casting the cube's shadow, beside the raw
// program drawing the cube's caster pass into a 1024 x 1024 depth map (the game's) first and the ground with
// the shadowed variant sampling it.
// "SampleLightsFrame": the game playing its listed scene "Lights" alone ("-sample-scene Lights",
// loaded at frame 1, timed as above): a point and a spot light with hard shadows over the
// ground, two cubes and a row of eight instanced cubes; beside it the raw program drawing the
// same passes with the same shader variants: the spot's 512 x 512 depth map and the point's
// float cube map of 256 x 256 faces (the casters into each of its six faces), the base pass
// (ambient only: the scene has no directional light; the row one instanced draw), then one
// additive pass per light over every object, blended one-one without depth writes, the ground
// (and the row, when the scene has it receive shadows) with the light's shadowed variant. The maps are the sizes the engine picks for that scene at
// 320 x 240; the raw program culls nothing per light or face (the engine does), so it does no
// less work than the engine; its base pass samples the probe volume as the drawn frame's lit
// programs do. Run with LP_NUM_THREADS=1 for one rasteriser thread in all.
// "SampleVulkanFrame": the game as built drawn through the Vulkan device on lavapipe in a window
// of SDL's X11 driver (xvfb-run), timed as above, beside a raw Vulkan program drawing the same
// frame with the same SPIR-V (SampleVulkanFrameBenchmarks.cpp), run right after it.
// "SampleVulkanAgainstOpenGL": that game on Vulkan beside itself on OpenGL core (llvmpipe) in the
// same kind of window, both on the direct device; "...Threaded", both with the render thread.
// "SampleSpritesUIFrame": the game playing its listed 2D and UI scene alone (sprites, a tilemap,
// a text mesh, a canvas and an immediate-mode GUI), its median frame, beside the same run with the
// scene's canvases and GUI behaviours disabled (-sample-without-ui).
// "SampleDeferredFrame": the game playing its listed scene "Deferred" alone (an HDR camera on the
// deferred shading path: the G-buffer, a shadowing directional and two point lights, the
// reflections pass over the probe's cube, a command buffer and the c / (1 + c) image effect);
// beside it the same scene with the camera on the forward path (a copy the builder writes).

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/InstancedCubes/InstancedCubesEntry.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Player/PlayerCoreFrameCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/UserInput/InputManager.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Benchmarks/Support/RawSampleVulkanFrame.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Starts the program with the given settings added to the environment and waits for it;
// false when it could not start or did not end with status 0. The processor time the program
// used (user and system, all its threads) goes to cpuSeconds when given.
bool RunToEnd(const std::vector<std::string>& command, const std::vector<std::string>& settings, double* cpuSeconds = nullptr)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    environment.insert(environment.begin(), settings.begin(), settings.end());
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
    if (spawned != 0)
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
double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void StartupToFirstFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-startup");
    if (temporary.path.empty())
        return;
    const std::string& home = temporary.path;
    const std::string log = home + "/SampleGameOneFrame.log";
    const std::vector<std::string> command = {
        MORIX_BENCHMARK_SAMPLE_GAME, "-nographics", "-logfile", log, "-quit-after-frames", "1"};
    const std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "SDL_VIDEODRIVER=offscreen",
                                               "SDL_AUDIODRIVER=dummy"};
    const std::vector<std::string> peer = {MORIX_MONO_PROGRAM, MORIX_BENCHMARK_EMPTY_MAIN};
    const std::vector<std::string> peerSettings = {std::string("MONO_PATH=") + MORIX_BENCHMARK_GAME_MANAGED};
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); };
    double cpu = 0.0;
    double peerCpu = 0.0;
    std::vector<double> cpuRatios;
    std::vector<double> wallRatios;
    for (auto _ : state)
    {
        double gameCpu = 0.0;
        const Clock::time_point gameStart = Clock::now();
        if (!RunToEnd(command, settings, &gameCpu))
        {
            state.SkipWithError("the one-frame sample game did not run");
            break;
        }
        const double gameWall = seconds(Clock::now() - gameStart);
        // The empty program right after, outside the row's time: each start against its peer's
        // on the machine as it is at that moment.
        state.PauseTiming();
        double emptyCpu = 0.0;
        const Clock::time_point emptyStart = Clock::now();
        const bool ran = RunToEnd(peer, peerSettings, &emptyCpu);
        const double emptyWall = seconds(Clock::now() - emptyStart);
        state.ResumeTiming();
        if (!ran)
        {
            state.SkipWithError("the runtime did not run the empty program");
            break;
        }
        cpu += gameCpu;
        peerCpu += emptyCpu;
        if (emptyCpu > 0.0)
            cpuRatios.push_back(gameCpu / emptyCpu);
        if (emptyWall > 0.0)
            wallRatios.push_back(gameWall / emptyWall);
    }
    // On a loaded machine the processor time tells more than the wall time.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["peer_cpu_ms"] = benchmark::Counter(peerCpu * 1e3, benchmark::Counter::kAvgIterations);
    // The medians of the starts' ratios to the empty program run after each, by processor and by
    // wall time (2 or less is the aim).
    state.counters["cpu_ratio"] = MedianOf(cpuRatios);
    state.counters["wall_ratio"] = MedianOf(wallRatios);
}
BENCHMARK(StartupToFirstFrame_Morix)->Name("StartupToFirstFrame/Morix")->Iterations(morix::bench::Runs(10))->UseRealTime()->Unit(benchmark::kMillisecond);

void StartupToFirstFrame_Peer(benchmark::State& state)
{
    const std::vector<std::string> command = {MORIX_MONO_PROGRAM, MORIX_BENCHMARK_EMPTY_MAIN};
    const std::vector<std::string> settings = {std::string("MONO_PATH=") + MORIX_BENCHMARK_GAME_MANAGED};
    double cpu = 0.0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        if (!RunToEnd(command, settings, &seconds))
        {
            state.SkipWithError("the runtime did not run the empty program");
            return;
        }
        cpu += seconds;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(StartupToFirstFrame_Peer)->Name("StartupToFirstFrame/Peer")->Iterations(morix::bench::Runs(10))->UseRealTime()->Unit(benchmark::kMillisecond);

// The part of a start that comes before the player's own code: the player's program, linked as
// it is, with a main that returns at once.
void StartupBeforeMain(benchmark::State& state)
{
    const std::vector<std::string> command = {MORIX_BENCHMARK_PLAYER_BEFORE_MAIN};
    double cpu = 0.0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        if (!RunToEnd(command, {}, &seconds))
        {
            state.SkipWithError("the empty player program did not run");
            return;
        }
        cpu += seconds;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(StartupBeforeMain)->Name("StartupPlayerBeforeMain")->Iterations(morix::bench::Runs(10))->UseRealTime()->Unit(benchmark::kMillisecond);

// The most of the times (ascending) that fall within any one second.
size_t MostWithinOneSecond(const std::vector<double>& times)
{
    size_t most = 0;
    size_t first = 0;
    for (size_t last = 0; last < times.size(); ++last)
    {
        while (times[last] - times[first] >= 1.0)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return most;
}

// The game windowed with its splash screen (SDL's offscreen driver, OpenGL core on llvmpipe),
// told to quit after its first frame, until it has ended; the GL call counter preloaded notes
// the time of every present. "presents": the presents of a run (the splash's, then the one
// frame's); "presents_per_second": over the run's presents, first to last; "most_in_a_second":
// the most presents within any one second of any run. The splash is paced at the game's rate
// (this game sets none) but never faster than the display refreshes, nor above 120 a second.
void SplashFirstFrame(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-splash");
    if (temporary.path.empty())
        return;
    const std::string& home = temporary.path;
    const std::string times = home + "/SwapTimes.txt";
    const std::vector<std::string> command = {
        MORIX_BENCHMARK_SAMPLE_GAME,    "-screen-width",      "320", "-screen-height",  "240", "-logfile",
        home + "/SampleGameSplash.log", "-quit-after-frames", "1",   "-sample-windowed"};
    const std::vector<std::string> settings = {"HOME=" + home,
                                               "XDG_CONFIG_HOME=" + home,
                                               "SDL_VIDEODRIVER=offscreen",
                                               "SDL_AUDIODRIVER=dummy",
                                               std::string("LD_PRELOAD=") + MORIX_BENCHMARK_GL_CALL_COUNTER,
                                               "MORIX_GL_SWAP_TIME_FILE=" + times};
    double presents = 0.0;
    double rates = 0.0;
    double firstFrame = 0.0;
    size_t most = 0;
    for (auto _ : state)
    {
        std::remove(times.c_str());
        if (!RunToEnd(command, settings))
        {
            state.SkipWithError("the windowed sample game did not run");
            return;
        }
        std::vector<double> swaps;
        std::ifstream file(times);
        for (double time = 0.0; file >> time;)
            swaps.push_back(time);
        if (swaps.size() < 2)
        {
            state.SkipWithError("the windowed sample game presented no splash");
            return;
        }
        presents += static_cast<double>(swaps.size());
        rates += static_cast<double>(swaps.size() - 1) / std::max(swaps.back() - swaps.front(), 1e-6);
        most = std::max(most, MostWithinOneSecond(swaps));
        // The game's one frame presents last, the splash's last present just before it.
        firstFrame += swaps[swaps.size() - 1] - swaps[swaps.size() - 2];
    }
    state.counters["first_frame_ms"] = benchmark::Counter(firstFrame * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["presents"] = benchmark::Counter(presents, benchmark::Counter::kAvgIterations);
    state.counters["presents_per_second"] = benchmark::Counter(rates, benchmark::Counter::kAvgIterations);
    state.counters["most_in_a_second"] = static_cast<double>(most);
}
BENCHMARK(SplashFirstFrame)->Name("SplashFirstFrame")->Iterations(morix::bench::Runs(3))->UseRealTime()->Unit(benchmark::kMillisecond);

template<class T>
T* Produce()
{
    T* object =
        static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    return object;
}

// The sample scene's per-frame work: two script components with an Update, the managers a
// frame reads, a clock that advances one millisecond per frame (a fixed step every 20 frames).
struct SampleFrameWorld
{
    SampleFrameWorld()
    {
        MonoClass* klass = bench::FindBenchmarkClass("UpdateScript");
        if (klass == nullptr || GetUpdateList() == nullptr)
            return;
        for (int slot : {kManagerSlotTimeManager, kManagerSlotDelayedCallManager, kManagerSlotInputManager})
            saved.push_back(GetGameManagerByIndexUnchecked(slot));
        time = Produce<TimeManager>();
        time->SetClock(TimeManagerClock{&Now, nullptr, this});
        time->ResetTime(true);
        SetGameManagerByIndex(kManagerSlotTimeManager, time);
        calls = Produce<DelayedCallManager>();
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, calls);
        input = Produce<InputManager>();
        SetGameManagerByIndex(kManagerSlotInputManager, input);
        for (int i = 0; i < 2; ++i)
        {
            behaviours.push_back(bench::MakeScriptBehaviour(klass));
        }
        update = behaviours.front()->GetMethod(kScriptMethodUpdate);
        savedTable = GetPlayerLoopTable();
        GetPlayerLoopTable() = PlayerLoopTable();
        RegisterPlayerCoreFrameCallbacks();
        SetFrameRateLimiter([](float) {});
        savedBatchMode = IsBatchMode();
        SetBatchMode(true);
        PlayerLoop(); // the start step of the two components
    }
    ~SampleFrameWorld()
    {
        if (time == nullptr)
            return;
        SetBatchMode(savedBatchMode);
        SetFrameRateLimiter(nullptr);
        GetPlayerLoopTable() = savedTable;
        const int slots[] = {kManagerSlotTimeManager, kManagerSlotDelayedCallManager, kManagerSlotInputManager};
        for (size_t i = 0; i < 3; ++i)
            SetGameManagerByIndex(slots[i], saved[i]);
        // The components leave the process's Update list with their game objects: a world left
        // behind would add its Updates to every later frame.
        for (MonoBehaviour* behaviour : behaviours)
            DestroyObjectImmediate(behaviour->GetGameObjectPtr());
        for (Object* manager : std::initializer_list<Object*>{time, calls, input})
            DestroyObjectImmediate(manager);
    }
    static double Now(void* world)
    {
        SampleFrameWorld& self = *static_cast<SampleFrameWorld*>(world);
        self.seconds += 0.001;
        return self.seconds;
    }

    double seconds = 0.0;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    InputManager* input = nullptr;
    std::vector<MonoBehaviour*> behaviours;
    MonoMethod* update = nullptr;
    std::vector<Object*> saved;
    PlayerLoopTable savedTable{};
    bool savedBatchMode = false;
};

void SampleFrame_Morix(benchmark::State& state)
{
    SampleFrameWorld world;
    if (world.update == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    for (auto _ : state)
        PlayerLoop();
}
BENCHMARK(SampleFrame_Morix)->Name("SampleFrame/Morix");

void SampleFrame_Peer(benchmark::State& state)
{
    SampleFrameWorld world;
    if (world.update == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    std::vector<MonoObject*> instances;
    for (MonoBehaviour* behaviour : world.behaviours)
        instances.push_back(behaviour->GetInstance());
    // The engine's own managed calls of a frame, through the runtime directly.
    MonoMethod* executeTasks = GetEngineMethod(kEngineMethodMorixSynchronizationContextExecuteTasks);
    MonoMethod* mouseEvents = GetEngineMethod(kEngineMethodSendMouseEventsDoSendMouseEvents);
    MonoMethod* beforeRender = GetEngineMethod(kEngineMethodApplicationInvokeOnBeforeRender);
    int32_t mouseArgument = 1;
    void* mouseArguments[] = {&mouseArgument};
    const auto invoke = [](MonoMethod* method, void** arguments) {
        MonoObject* exception = nullptr;
        if (method != nullptr)
            benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception));
    };
    for (auto _ : state)
    {
        world.time->Update();
        while (world.time->StepFixedTime())
        {
            world.calls->Update(kDelayedCallRunFixedStep);
            invoke(executeTasks, nullptr);
        }
        world.input->UpdateAxes(world.time->GetDeltaTime());
        world.calls->Update(kDelayedCallRunEarly);
        invoke(mouseEvents, mouseArguments);
        for (MonoObject* instance : instances)
        {
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(world.update, instance, nullptr, &exception));
        }
        invoke(beforeRender, nullptr);
        world.calls->Update(kDelayedCallRunFrame);
        world.calls->Update(kDelayedCallRunFrame);
        world.calls->Update(kDelayedCallRunEndOfFrame);
        world.input->EndFrame();
        GetMemorySystem().FrameUpdate(false);
    }
}
BENCHMARK(SampleFrame_Peer)->Name("SampleFrame/Peer");

// The same frame with the main device bound as batch mode binds it: the forwarding client in
// front of the null device (threading mode 1), beside the null device itself (mode 0).
template<bool ThroughClient>
void SampleFrameDevice(benchmark::State& state)
{
    SampleFrameWorld world;
    if (world.update == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    const GfxThreadingMode savedMode = GetGfxThreadingMode();
    SetGfxThreadingMode(ThroughClient ? kGfxThreadingModeNonThreadedClient : kGfxThreadingModeDirect);
    NullGfxDevice backend;
    GfxDeviceClient* client = nullptr;
    if (ThroughClient)
    {
        client = MORIX_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
        client->AttachBackend(&backend);
    }
    SetBackendGfxDevice(&backend);
    SetMainGfxDevice(client != nullptr ? static_cast<GfxDevice*>(client) : &backend);
    for (auto _ : state)
        PlayerLoop();
    SetMainGfxDevice(nullptr);
    SetBackendGfxDevice(nullptr);
    if (client != nullptr)
        MORIX_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(savedMode);
}
BENCHMARK(SampleFrameDevice<true>)->Name("SampleFrameDevice/Morix");
BENCHMARK(SampleFrameDevice<false>)->Name("SampleFrameDevice/Peer");

// The same frame with the recording client of threading mode 2 bound, its render thread
// replaying into the null device, beside the null device bound directly (mode 0); the time is
// the main thread's.
template<bool ThroughRenderThread>
void SampleFrameRenderThread(benchmark::State& state)
{
    SampleFrameWorld world;
    if (world.update == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    const GfxThreadingMode savedMode = GetGfxThreadingMode();
    const ThreadId savedOwner = GetBackendGfxDeviceOwnerThread();
    SetGfxThreadingMode(ThroughRenderThread ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect);
    NullGfxDevice backend;
    GfxDeviceClient* client = nullptr;
    if (ThroughRenderThread)
    {
        client = MORIX_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client->AttachBackend(&backend);
        client->StartRenderThread();
    }
    SetMainGfxDevice(client != nullptr ? static_cast<GfxDevice*>(client) : &backend);
    for (auto _ : state)
        PlayerLoop();
    SetMainGfxDevice(nullptr);
    // The back end is this function's: the client's render thread ends without destroying it.
    if (client != nullptr)
        MORIX_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(savedMode);
    SetBackendGfxDeviceOwnerThread(savedOwner);
}
BENCHMARK(SampleFrameRenderThread<true>)->Name("SampleFrameRenderThread/Morix");
BENCHMARK(SampleFrameRenderThread<false>)->Name("SampleFrameRenderThread/Peer");
// ---- The drawn frame.
constexpr int kDrawnFrameWidth = 320;
constexpr int kDrawnFrameHeight = 240;
constexpr int kDrawnWarmUpFrames = 30;
constexpr int kDrawnTimedFrames = 300;
// The light's map as the engine sizes it for a 320 x 240 camera: the next power of two above
// 3.8 x 320 (2048), halved at the game's quality level (its high shadow resolution, one step
// below the top).
constexpr int kShadowMapSize = 1024;

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the drawn game once per iteration at the drawn frame's size, the game's own frame time end
// to end (the timed frames' wall time over their count) as the iteration's time; the extra
// options go to the game.
// The first scene the game's log says it loaded other than the held one (empty: scene 0 only),
// or empty when it loaded no other.
std::string OtherSceneLoaded(const std::string& text, const std::string& heldScene)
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

// The iteration's time is the game's frame time end to end, or with median its median frame.
// With pairedPeer, the peer's frame time (in seconds, 0 when it could not run) is taken right
// after each run of the game, and the median of the pairs' ratios goes to "vs_peer": each frame
// against its peer's on the machine as it is at that moment.
void RunTimedGame(benchmark::State& state, const std::string& home, const std::string& game, const std::vector<std::string>& extra,
                  const std::vector<std::string>& environment = {"SDL_VIDEODRIVER=offscreen"}, const char* requiredLine = nullptr,
                  bool median = false, const std::function<double()>& pairedPeer = {})
{
    std::vector<double> pairRatios;
    const std::string log = home + "/SampleGameDrawn.log";
    std::vector<std::string> command = {game,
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
    command.insert(command.end(), extra.begin(), extra.end());
    // The direct device unless the row asks for the render thread.
    if (std::find(extra.begin(), extra.end(), "-force-gfx-mt") == extra.end())
        command.insert(command.begin() + 1, "-force-gfx-direct");
    // The scene the row times, and only it: a listed scene named by the row, or else scene 0,
    // held by a screenshot of the last frame (without one the driver plays its list of scenes
    // from frame 300 on, inside the timed frames).
    std::string heldScene;
    for (size_t i = 0; i + 1 < extra.size(); ++i)
        if (extra[i] == "-sample-scene")
            heldScene = extra[i + 1];
    if (heldScene.empty())
        command.insert(command.end(), {"-screenshot", home + "/SampleGameDrawn.png"});
    std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "SDL_AUDIODRIVER=dummy"};
    settings.insert(settings.end(), environment.begin(), environment.end());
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
        state.counters["vs_peer"] = MedianOf(pairRatios);
}

// A copy of the game written by the builder from the scene file with the light's shadows off,
// in the home folder; empty, with the state told why, when the builder failed.
std::string WriteUnshadowedGame(benchmark::State& state, const std::string& home)
{
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t type = scene.find("\"shadowType\": 1");
    if (type != std::string::npos)
        scene.replace(type, 15, "\"shadowType\": 0");
    std::ofstream(home + "/Unshadowed.json") << scene;
    const std::string game = home + "/Unshadowed";
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + "/Unshadowed.json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the unshadowed game");
        return std::string();
    }
    return game;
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

// The raw program's frame as the drawn-frame rows draw it.
RawSampleFrameOptions DrawnFrameOptions(bool shadowed)
{
    RawSampleFrameOptions options;
    options.shadowed = shadowed;
    options.width = kDrawnFrameWidth;
    options.height = kDrawnFrameHeight;
    options.shadowMapSize = kShadowMapSize;
    return options;
}

// One run of the raw program's frames as the peer row times them (the cap's floor included), for
// a game row's pairs; 0 when it cannot run.
double PairedRawFrameSeconds(bool shadowed)
{
    const RawSampleFrameOptions options = DrawnFrameOptions(shadowed);
    std::string error;
    double seconds = 0.0;
    const bool ran = RunRawSampleFrames(
        MORIX_BENCHMARK_SAMPLE_SCENE_FILE, options,
        [&seconds](const RawGL& gl, const std::function<void()>& drawFrame) {
            seconds = std::max(RawFrameSeconds(gl, drawFrame), kPlayerCapFrameSeconds);
        },
        error);
    return ran ? seconds : 0.0;
}

// The sample game drawing, one run per iteration, its own frame time end to end as the
// iteration's time. Unshadowed, the copy of the game with the light's shadows off. After each
// run the raw program draws its frames in this process ("vs_peer", the pairs' median ratio: the
// peer row runs long after this one, on a machine whose load may have changed).
template<bool Shadowed>
void SampleDrawnFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-drawn");
    if (temporary.path.empty())
        return;
    const std::string game = Shadowed ? std::string(MORIX_BENCHMARK_SAMPLE_GAME) : WriteUnshadowedGame(state, temporary.path);
    if (!game.empty())
        RunTimedGame(state, temporary.path, game, {}, {"SDL_VIDEODRIVER=offscreen"}, nullptr, false,
                     [] { return PairedRawFrameSeconds(Shadowed); });
}
BENCHMARK(SampleDrawnFrame_Morix<false>)->Name("SampleDrawnFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleDrawnFrame_Morix<true>)->Name("SampleShadowedFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// The game as built through the Vulkan device on lavapipe in a window of SDL's X11 driver
// (xvfb-run; skipped without an X server), timed as above; it must have drawn through Vulkan
// (a forced device that cannot be made falls back to OpenGL); "checks_passed" tells whether
// its picture passed the game's checks. Its peer, the raw Vulkan program drawing the same
// frame, is in SampleVulkanFrameBenchmarks.cpp. Beside it the same game on OpenGL core
// (llvmpipe) in the same kind of window: on the direct device both ("SampleVulkanAgainstOpenGL")
// and with the render thread both ("SampleVulkanAgainstOpenGLThreaded").
enum class TimedBackEnd
{
    kVulkan,
    kOpenGL,
};
template<TimedBackEnd BackEnd, bool Threaded>
void SampleGameOnX11(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("needs an X server (xvfb-run)");
        return;
    }
    const TemporaryHome temporary(state, "morix-vulkan-frame");
    if (temporary.path.empty())
        return;
    std::vector<std::string> options = {"-force-glcore"};
    if (BackEnd == TimedBackEnd::kVulkan)
        options = {"-force-vulkan", "-force-gfx-without-build"};
    if (Threaded)
        options.push_back("-force-gfx-mt");
    if (BackEnd == TimedBackEnd::kVulkan)
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, options,
                     {"SDL_VIDEODRIVER=x11", "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"}, "Vulkan renderer=[");
    else
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, options, {"SDL_VIDEODRIVER=x11"});
}
BENCHMARK(SampleGameOnX11<TimedBackEnd::kVulkan, false>)->Name("SampleVulkanFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(benchmarks::RunRawSampleVulkanFrame)->Name("SampleVulkanFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kVulkan, false>)->Name("SampleVulkanAgainstOpenGL/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kOpenGL, false>)->Name("SampleVulkanAgainstOpenGL/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kVulkan, true>)->Name("SampleVulkanAgainstOpenGLThreaded/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kOpenGL, true>)->Name("SampleVulkanAgainstOpenGLThreaded/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// The game's scene drawn by raw GL with the game's own shader texts and constants
// (RawSampleFrame.h): the checkered cube and the ground, and with Shadowed the light's map first
// and the ground drawn with the shadowed variant sampling it.
template<bool Shadowed>
void SampleDrawnFrame_Peer(benchmark::State& state)
{
    const RawSampleFrameOptions options = DrawnFrameOptions(Shadowed);
    std::string error;
    const bool ran = RunRawSampleFrames(
        MORIX_BENCHMARK_SAMPLE_SCENE_FILE, options,
        [&state](const RawGL& gl, const std::function<void()>& drawFrame) { TimeRawFrames(state, gl, drawFrame); }, error);
    if (!ran)
        state.SkipWithError(error.c_str());
}
BENCHMARK(SampleDrawnFrame_Peer<false>)->Name("SampleDrawnFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleDrawnFrame_Peer<true>)->Name("SampleShadowedFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The 2D and UI frame.
// The game playing its listed 2D and UI scene alone, its median frame of the 300 after 30, beside the same run with
// the scene's canvases and GUI behaviours disabled at its first frame (-sample-without-ui, which
// finds them by component type): what the UI adds to a frame of sprites, a tilemap and a text.
template<bool WithUI>
void SampleSpritesUIFrame(benchmark::State& state)
{
    SceneConstants constants;
    std::string error;
    if (!ReadSceneConstants(MORIX_BENCHMARK_SAMPLE_SCENE_FILE, constants, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const ListedScene* scene = nullptr;
    for (const ListedScene& listed : constants.scenes)
        if (scene == nullptr && listed.Has(SampleSceneKind::kSpritesUI))
            scene = &listed;
    if (scene == nullptr)
    {
        state.SkipWithError("the scene file lists no 2D and UI scene");
        return;
    }
    const TemporaryHome temporary(state, WithUI ? "morix-sprites-ui" : "morix-sprites");
    if (temporary.path.empty())
        return;
    std::vector<std::string> extra = {"-sample-scene", scene->name};
    if (!WithUI)
        extra.push_back("-sample-without-ui");
    RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, extra, {"SDL_VIDEODRIVER=offscreen"},
                 WithUI ? nullptr : "SampleGame: disabled ", true);
}
BENCHMARK(SampleSpritesUIFrame<true>)->Name("SampleSpritesUIFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleSpritesUIFrame<false>)->Name("SampleSpritesUIFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The GL calls of the drawn frame.
// The game as built (its light casts shadows) and its unshadowed copy beside the raw programs
// of the same frames, each run once with the call counter preloaded (GLCallCounter.cpp: every
// entry point of the back end's table counts its calls up to each swap); the median calls of
// the frames after the warm-up. The iteration's time is the calls per frame, a microsecond
// each, so that the ratio line compares the two counts. The game holds its first scene (a
// screenshot run plays no scene list), and a log that names another scene skips the row.

// The median of the last frames' counts in the counter's file; negative without enough frames.
double MedianCallsOfTimedFrames(const std::string& path)
{
    std::ifstream file(path);
    std::vector<double> counts;
    for (double calls = 0; file >> calls;)
        counts.push_back(calls);
    if (counts.size() < static_cast<size_t>(kDrawnTimedFrames))
        return -1;
    std::vector<double> timed(counts.end() - kDrawnTimedFrames, counts.end());
    std::nth_element(timed.begin(), timed.begin() + kDrawnTimedFrames / 2, timed.end());
    return timed[kDrawnTimedFrames / 2];
}

void ReportCallsPerFrame(benchmark::State& state, bool ran, double calls)
{
    if (!ran || calls < 0)
    {
        state.SkipWithError("the counted program did not run to its end or swapped too few frames");
        return;
    }
    state.SetIterationTime(calls * 1e-6);
    state.counters["GLCallsPerFrame"] = calls;
}

std::vector<std::string> CountingSettings(const std::string& home, const std::string& countFile)
{
    return {"HOME=" + home,
            "XDG_CONFIG_HOME=" + home,
            "SDL_VIDEODRIVER=offscreen",
            "SDL_AUDIODRIVER=dummy",
            std::string("LD_PRELOAD=") + MORIX_BENCHMARK_GL_CALL_COUNTER,
            "MORIX_GL_CALL_COUNT_FILE=" + countFile,
            "MORIX_GL_MAKE_CURRENT_COUNT_FILE=" + countFile + ".current"};
}

// The game with the device on the main thread (as the drawn frame is timed) or behind the
// render thread of the windowed default.
template<bool Threaded, bool Shadowed>
void SampleDrawnFrameGLCalls_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-glcalls");
    if (temporary.path.empty())
        return;
    const std::string& home = temporary.path;
    const std::string game = Shadowed ? std::string(MORIX_BENCHMARK_SAMPLE_GAME) : WriteUnshadowedGame(state, home);
    if (game.empty())
        return;
    const std::string log = home + "/SampleGameCalls.log";
    std::vector<std::string> command = {game,
                                        "-screen-width",
                                        std::to_string(kDrawnFrameWidth),
                                        "-screen-height",
                                        std::to_string(kDrawnFrameHeight),
                                        "-logfile",
                                        log,
                                        "-quit-after-frames",
                                        std::to_string(kDrawnWarmUpFrames + kDrawnTimedFrames),
                                        "-sample-windowed",
                                        "-screenshot",
                                        home + "/Calls.png"};
    if (!Threaded)
        command.insert(command.begin() + 1, "-force-gfx-direct");
    const std::string countFile = home + "/calls.txt";
    for (auto _ : state)
    {
        const bool ran = RunToEnd(command, CountingSettings(home, countFile));
        const std::string text = ReadText(log);
        if (text.find("SampleGame: loading the scene") != std::string::npos)
        {
            state.SkipWithError("the game left its first scene while its calls were counted");
            break;
        }
        ReportCallsPerFrame(state, ran && text.find("checks passed") != std::string::npos, MedianCallsOfTimedFrames(countFile));
        // The context's moves between the threads (each hand-over of the device is two on each side).
        state.counters["MakeCurrentPerFrame"] = std::max(0.0, MedianCallsOfTimedFrames(countFile + ".current"));
    }
}

// This program itself, running only the raw program's drawn frame.
template<bool Shadowed>
void SampleDrawnFrameGLCalls_Peer(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-glcalls-peer");
    if (temporary.path.empty())
        return;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
    {
        state.SkipWithError("cannot find this program");
        return;
    }
    const std::string countFile = temporary.path + "/calls.txt";
    const std::string filter = Shadowed ? "--benchmark_filter=^SampleShadowedFrame/Peer" : "--benchmark_filter=^SampleDrawnFrame/Peer";
    for (auto _ : state)
    {
        const bool ran = RunToEnd({self, filter}, CountingSettings(temporary.path, countFile));
        ReportCallsPerFrame(state, ran, MedianCallsOfTimedFrames(countFile));
    }
}
BENCHMARK(SampleDrawnFrameGLCalls_Morix<false, true>)->Name("SampleDrawnFrameGLCalls/Morix")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SampleDrawnFrameGLCalls_Peer<true>)->Name("SampleDrawnFrameGLCalls/Peer")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SampleDrawnFrameGLCalls_Morix<true, true>)->Name("SampleDrawnFrameGLCallsThreaded/Morix")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SampleDrawnFrameGLCalls_Peer<true>)->Name("SampleDrawnFrameGLCallsThreaded/Peer")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SampleDrawnFrameGLCalls_Morix<false, false>)->Name("SampleUnshadowedFrameGLCalls/Morix")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SampleDrawnFrameGLCalls_Peer<false>)->Name("SampleUnshadowedFrameGLCalls/Peer")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
// ---- The Lights frame.
// The maps the engine sizes for the scene at 320 x 240 at the game's quality level: the spot's
// depth map and each face of the point's cube map.
constexpr int kSpotShadowMapSize = 512;
constexpr int kPointShadowFaceSize = 256;

void SampleLightsFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-lights");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", "Lights"});
}
BENCHMARK(SampleLightsFrame_Morix)->Name("SampleLightsFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// The world-to-eye matrix of a view from the place along the rotation's z, in GL's eye space.
Matrix4x4f FlippedView(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f worldToView;
    worldToView.SetTRInverse(position, rotation);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    return flip * worldToView;
}

// One object of the raw scene: its matrices, texture and colour, and whether it receives shadows.
struct RawObject
{
    Matrix4x4f toWorld;
    Matrix4x4f fromWorld;
    GLuint texture = 0;
    ColorRGBA color;
    bool casts = true;
    bool receives = false;
};

// The listed scene "Lights" by raw GL with the game's shader variants: the spot's depth map and
// the point's distance cube map, the base pass, then each light's additive pass.
void SampleLightsFrame_Peer(benchmark::State& state)
{
    SceneConstants constants;
    std::string error;
    if (!ReadSceneConstants(MORIX_BENCHMARK_SAMPLE_SCENE_FILE, constants, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const ListedScene* scene = nullptr;
    for (const ListedScene& listed : constants.scenes)
        if (listed.name == "Lights")
            scene = &listed;
    const ListedLight* point = nullptr;
    const ListedLight* spot = nullptr;
    if (scene != nullptr)
        for (const ListedLight& light : scene->lights)
        {
            if (light.type == SampleLightType::kPoint && point == nullptr)
                point = &light;
            if (light.type == SampleLightType::kSpot && spot == nullptr)
                spot = &light;
        }
    if (scene == nullptr || point == nullptr || spot == nullptr || !scene->hasGround || scene->Find<ListedInstancedCubes>() == nullptr)
    {
        state.SkipWithError("the scene file lists no scene \"Lights\" of a ground, instanced cubes, a point and a spot light");
        return;
    }
    RawWindow window;
    std::string windowError;
    if (!window.Open(kDrawnFrameWidth, kDrawnFrameHeight, windowError))
    {
        state.SkipWithError(windowError.c_str());
        return;
    }
    const RawGL gl;
    const GLsizei instances = static_cast<GLsizei>(scene->Find<ListedInstancedCubes>()->matrices.size());
    const std::string instancing = "#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE " + std::to_string(instances) + "\n";
    const GLuint base = LinkRawProgram(gl, SampleShader::kLitTextured);
    const GLuint baseInstanced = LinkRawProgram(gl, SampleShader::kLitTexturedInstanced, instancing);
    // Per light (point, spot): the plain, the shadowed and the instanced additive variant, the
    // last shadowed too when the row receives shadows.
    const bool rowReceives = scene->Find<ListedInstancedCubes>()->receiveShadows;
    const GLuint added[2][3] = {
        {LinkRawProgram(gl, SampleShader::kForwardAddPoint), LinkRawProgram(gl, SampleShader::kForwardAddPointShadowed),
         LinkRawProgram(gl, rowReceives ? SampleShader::kForwardAddPointShadowedInstanced : SampleShader::kForwardAddPointInstanced,
                        instancing)},
        {LinkRawProgram(gl, SampleShader::kForwardAddSpot), LinkRawProgram(gl, SampleShader::kForwardAddSpotShadowed),
         LinkRawProgram(gl, rowReceives ? SampleShader::kForwardAddSpotShadowedInstanced : SampleShader::kForwardAddSpotInstanced,
                        instancing)}};
    const GLuint caster = LinkRawProgram(gl, SampleShader::kShadowCaster);
    const GLuint casterInstanced = LinkRawProgram(gl, SampleShader::kShadowCasterInstanced, instancing);
    const GLuint casterCube = LinkRawProgram(gl, SampleShader::kShadowCasterCube);
    const GLuint casterCubeInstanced = LinkRawProgram(gl, SampleShader::kShadowCasterCubeInstanced, instancing);
    std::vector<GLuint> programs = {base, baseInstanced, caster, casterInstanced, casterCube, casterCubeInstanced};
    for (const auto& light : added)
        programs.insert(programs.end(), std::begin(light), std::end(light));

    RawMesh cube = MakeRawCube(gl, constants);
    RawMesh ground = MakeRawGround(gl, scene->ground.sizeX, scene->ground.sizeZ);
    gl.ActiveTexture(GL_TEXTURE0);
    const GLuint checker = MakeRawChecker(gl, constants);
    const GLuint white = MakeRawTexture(gl, 1, {255, 255, 255, 255});

    std::vector<RawObject> objects;
    RawObject& groundObject = objects.emplace_back();
    groundObject.toWorld.SetTranslate(Vector3f(scene->ground.centerX, scene->ground.height, scene->ground.centerZ));
    groundObject.texture = white;
    groundObject.color = scene->ground.color;
    groundObject.casts = false;
    groundObject.receives = true;
    for (const ListedCube& listed : scene->cubes)
    {
        RawObject& object = objects.emplace_back();
        object.toWorld.SetTRS(listed.position, listed.rotation, listed.scale);
        object.texture = listed.whiteTexture ? white : checker;
        object.color = listed.color;
        object.casts = listed.castShadows;
        object.receives = listed.receiveShadows;
    }
    for (RawObject& object : objects)
        object.toWorld.InvertAffine(object.fromWorld);
    // The row's instance data as the instancing block lays it out: each world matrix, then its
    // inverse.
    std::vector<float> instanceData;
    for (const Matrix4x4f& toWorld : scene->Find<ListedInstancedCubes>()->matrices)
    {
        Matrix4x4f fromWorld;
        toWorld.InvertAffine(fromWorld);
        instanceData.insert(instanceData.end(), toWorld.GetPtr(), toWorld.GetPtr() + 16);
        instanceData.insert(instanceData.end(), fromWorld.GetPtr(), fromWorld.GetPtr() + 16);
    }
    GLuint instanceBuffer = 0;
    gl.GenBuffers(1, &instanceBuffer);
    gl.BindBuffer(GL_UNIFORM_BUFFER, instanceBuffer);
    gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)), instanceData.data(), GL_STATIC_DRAW);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, instanceBuffer);
    for (GLuint program : {baseInstanced, added[0][2], added[1][2], casterInstanced, casterCubeInstanced})
    {
        if (program == 0)
            continue;
        gl.UniformBlockBinding(program, gl.GetUniformBlockIndex(program, "MorixInstancing_PerDraw0"), 0);
        gl.UseProgram(program);
        gl.Uniform1f(gl.GetUniformLocation(program, "morix_BaseInstanceID"), 0.0f);
    }

    const auto vector = [&](GLuint program, const char* name, float x, float y, float z, float w) {
        gl.Uniform4f(gl.GetUniformLocation(program, name), x, y, z, w);
    };
    const auto matrix = [&](GLuint program, const char* name, const Matrix4x4f& value) {
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, name), 1, GL_FALSE, value.GetPtr());
    };
    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    Matrix4x4f projection;
    projection.SetPerspective(scene->camera.fieldOfView, float(kDrawnFrameWidth) / float(kDrawnFrameHeight), scene->camera.nearClip,
                              scene->camera.farClip);
    const Matrix4x4f viewProjection = projection * FlippedView(scene->camera.position, scene->camera.rotation);
    Matrix4x4f textureBias;
    textureBias.SetTRS(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf(0, 0, 0, 1), Vector3f(0.5f, 0.5f, 0.5f));

    // The spot: its perspective map out to its range, and the light matrix of the additive pass
    // (the offset in its axes over the range, w its z times 2 over the cone's half-angle cotangent).
    const float spotNear = std::max(std::min(0.01f * spot->range, 0.1f), 0.2f);
    Matrix4x4f spotProjection;
    spotProjection.SetPerspective(spot->spotAngle, 1.0f, spotNear, spot->range);
    const Matrix4x4f spotViewProjection = spotProjection * FlippedView(spot->position, spot->rotation);
    const Matrix4x4f spotToShadow = textureBias * spotViewProjection;
    Matrix4x4f spotLocal;
    spotLocal.SetTRInverse(spot->position, spot->rotation);
    const float cotangent = 1.0f / std::tan(spot->spotAngle * 0.5f * 3.14159265f / 180.0f);
    Matrix4x4f spotToLight;
    spotToLight.SetZero();
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            spotToLight.Get(row, column) = spotLocal.Get(row, column) / spot->range;
        spotToLight.Get(3, column) = spotToLight.Get(2, column) * 2.0f / cotangent;
    }
    // The point: its offset over the range, and a 90-degree view per cube face whose axes are
    // those GL samples the face by (s, t and the major axis).
    Matrix4x4f pointToLight;
    pointToLight.SetScale(Vector3f(1.0f / point->range, 1.0f / point->range, 1.0f / point->range));
    Matrix4x4f pointOffset;
    pointOffset.SetTranslate(-point->position);
    pointToLight = pointToLight * pointOffset;
    const float pointNear = std::max(std::min(0.01f * point->range, 0.1f), 0.2f);
    Matrix4x4f faceProjection;
    faceProjection.SetPerspective(90.0f, 1.0f, pointNear, point->range);
    const Vector3f faceAxes[6][3] = {{{0, 0, -1}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
                                     {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                                     {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    Matrix4x4f faceViewProjections[6];
    GLenum faceFronts[6];
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f& s = faceAxes[face][0];
        const Vector3f& t = faceAxes[face][1];
        const Vector3f& major = faceAxes[face][2];
        Matrix4x4f rows;
        rows.SetBasisTransposed(s, t, -major);
        faceViewProjections[face] = faceProjection * (rows * pointOffset);
        // Outside faces are clockwise seen from outside in the left-handed world: on a face whose
        // axes (s, t, major) are mirrored they turn counter-clockwise.
        faceFronts[face] = Dot(Cross(s, t), major) > 0.0f ? GL_CW : GL_CCW;
    }

    // The maps: the spot's compared depth texture, the point's float cube map with a depth buffer.
    GLuint spotMap = 0;
    gl.ActiveTexture(GL_TEXTURE1);
    gl.GenTextures(1, &spotMap);
    gl.BindTexture(GL_TEXTURE_2D, spotMap);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kSpotShadowMapSize, kSpotShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                  nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    GLuint pointMap = 0;
    gl.ActiveTexture(GL_TEXTURE2);
    gl.GenTextures(1, &pointMap);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, pointMap);
    for (int face = 0; face < 6; ++face)
        gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_R32F, kPointShadowFaceSize, kPointShadowFaceSize, 0, GL_RED, GL_FLOAT,
                      nullptr);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
    // The base pass samples the probe volume as the game's does (the additive passes have none).
    const GLuint probeVolume = BindRawProbeVolume(gl, GL_TEXTURE3, {base, baseInstanced});
    GLuint targets[2] = {};
    gl.GenFramebuffers(2, targets);
    gl.BindFramebuffer(GL_FRAMEBUFFER, targets[0]);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, spotMap, 0);
    gl.DrawBuffer(GL_NONE);
    GLuint faceDepth = 0;
    gl.GenRenderbuffers(1, &faceDepth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, faceDepth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kPointShadowFaceSize, kPointShadowFaceSize);
    gl.BindFramebuffer(GL_FRAMEBUFFER, targets[1]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, faceDepth);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

    // The constants of every pass.
    for (GLuint program : {caster, casterInstanced})
    {
        gl.UseProgram(program);
        matrix(program, "morix_MatrixVP", spotViewProjection);
        vector(program, "_WorldSpaceLightPos0", spot->position.x, spot->position.y, spot->position.z, 1);
        vector(program, "morix_LightShadowBias", 0.05f, 1, 0, 0);
    }
    for (GLuint program : {casterCube, casterCubeInstanced})
    {
        gl.UseProgram(program);
        vector(program, "_WorldSpaceLightPos0", point->position.x, point->position.y, point->position.z, 1);
        vector(program, "_LightPositionRange", point->position.x, point->position.y, point->position.z, 1.0f / point->range);
        vector(program, "morix_LightShadowBias", 0.05f, 1, 0, 0);
    }
    for (GLuint program : programs)
    {
        if (program == caster || program == casterInstanced || program == casterCube || program == casterCubeInstanced)
            continue;
        gl.UseProgram(program);
        vector(program, "_MainTex_ST", 1, 1, 0, 0);
        gl.Uniform1i(gl.GetUniformLocation(program, "_MainTex"), 0);
        matrix(program, "morix_MatrixVP", viewProjection);
    }
    for (GLuint program : {base, baseInstanced})
    {
        gl.UseProgram(program);
        // No directional light: the base pass is the ambient light alone.
        vector(program, "_WorldSpaceLightPos0", 0, 0, 1, 0);
        vector(program, "_LightColor0", 0, 0, 0, 0);
        vector(program, "morix_SHAr", 0, 0, 0, linear(scene->ambientSkyColor.r));
        vector(program, "morix_SHAg", 0, 0, 0, linear(scene->ambientSkyColor.g));
        vector(program, "morix_SHAb", 0, 0, 0, linear(scene->ambientSkyColor.b));
        for (const char* name : {"morix_SHBr", "morix_SHBg", "morix_SHBb", "morix_SHC"})
            vector(program, name, 0, 0, 0, 0);
    }
    const ListedLight* lights[2] = {point, spot};
    for (int index = 0; index < 2; ++index)
    {
        const ListedLight& light = *lights[index];
        for (GLuint program : added[index])
        {
            gl.UseProgram(program);
            vector(program, "_WorldSpaceLightPos0", light.position.x, light.position.y, light.position.z, 1);
            vector(program, "_LightColor0", light.color.r * light.intensity, light.color.g * light.intensity,
                   light.color.b * light.intensity, 1);
            matrix(program, "morix_WorldToLight", index == 0 ? pointToLight : spotToLight);
            vector(program, "_LightShadowData", 1.0f - light.shadowStrength, 0, 0, 0);
        }
    }
    for (int variant = 1; variant < (rowReceives ? 3 : 2); ++variant)
    {
        const GLuint pointShadowed = added[0][variant];
        gl.UseProgram(pointShadowed);
        gl.Uniform1i(gl.GetUniformLocation(pointShadowed, "_ShadowMapTexture"), 2);
        vector(pointShadowed, "_LightPositionRange", point->position.x, point->position.y, point->position.z, 1.0f / point->range);
        vector(pointShadowed, "_LightProjectionParams", 0, 0, 0, 0.97f);
    }
    for (GLuint program : added[1])
    {
        gl.UseProgram(program);
        gl.Uniform1f(gl.GetUniformLocation(program, "_SpotInnerAngle"), spot->innerSpotAngle);
    }
    for (int variant = 1; variant < (rowReceives ? 3 : 2); ++variant)
    {
        const GLuint spotShadowed = added[1][variant];
        gl.UseProgram(spotShadowed);
        gl.Uniform1i(gl.GetUniformLocation(spotShadowed, "_ShadowMapTexture"), 1);
        matrix(spotShadowed, "morix_WorldToShadow0", spotToShadow);
    }

    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    const auto drawObject = [&](GLuint program, const RawObject& object, const RawMesh& mesh) {
        gl.UseProgram(program);
        matrix(program, "morix_ObjectToWorld", object.toWorld);
        matrix(program, "morix_WorldToObject", object.fromWorld);
        mesh.Draw(gl);
    };
    const auto drawCasters = [&](GLuint program, GLuint instancedProgram) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].casts)
                drawObject(program, objects[i], i == 0 ? ground : cube);
        gl.UseProgram(instancedProgram);
        cube.DrawInstanced(gl, instances);
    };
    const auto drawFrame = [&]() {
        // The spot's map.
        gl.BindFramebuffer(GL_FRAMEBUFFER, targets[0]);
        gl.Viewport(0, 0, kSpotShadowMapSize, kSpotShadowMapSize);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(1, 1, kSpotShadowMapSize - 2, kSpotShadowMapSize - 2);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(1.0f, 1.0f);
        gl.FrontFace(GL_CW);
        drawCasters(caster, casterInstanced);
        gl.Disable(GL_SCISSOR_TEST);
        // The point's six faces.
        gl.BindFramebuffer(GL_FRAMEBUFFER, targets[1]);
        gl.Viewport(0, 0, kPointShadowFaceSize, kPointShadowFaceSize);
        gl.ClearColor(1, 1, 1, 1);
        for (int face = 0; face < 6; ++face)
        {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, pointMap, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl.FrontFace(faceFronts[face]);
            for (GLuint program : {casterCube, casterCubeInstanced})
            {
                gl.UseProgram(program);
                matrix(program, "morix_MatrixVP", faceViewProjections[face]);
            }
            drawCasters(casterCube, casterCubeInstanced);
        }
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        // The camera: the base pass, then one additive pass per light.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, kDrawnFrameWidth, kDrawnFrameHeight);
        gl.FrontFace(GL_CW);
        const ColorRGBA& background = scene->camera.background;
        gl.ClearColor(background.r, background.g, background.b, background.a);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto drawScene = [&](GLuint plain, GLuint shadowed, GLuint instanced) {
            for (size_t i = 0; i < objects.size(); ++i)
            {
                const GLuint program = objects[i].receives && shadowed != 0 ? shadowed : plain;
                gl.BindTexture(GL_TEXTURE_2D, objects[i].texture);
                gl.UseProgram(program);
                vector(program, "_Color", objects[i].color.r, objects[i].color.g, objects[i].color.b, objects[i].color.a);
                drawObject(program, objects[i], i == 0 ? ground : cube);
            }
            const ColorRGBA& color = scene->Find<ListedInstancedCubes>()->color;
            gl.BindTexture(GL_TEXTURE_2D, white);
            gl.UseProgram(instanced);
            vector(instanced, "_Color", color.r, color.g, color.b, color.a);
            cube.DrawInstanced(gl, instances);
        };
        drawScene(base, 0, baseInstanced);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE);
        gl.DepthMask(GL_FALSE);
        for (const auto& light : added)
            drawScene(light[0], light[1], light[2]);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
        window.Swap();
    };
    if (std::find(programs.begin(), programs.end(), 0u) != programs.end())
        state.SkipWithError("the game's programs do not link here");
    else
        TimeRawFrames(state, gl, drawFrame);

    gl.DeleteFramebuffers(2, targets);
    gl.DeleteRenderbuffers(1, &faceDepth);
    for (GLuint texture : {spotMap, pointMap, checker, white, probeVolume})
        if (texture != 0)
            gl.DeleteTextures(1, &texture);
    gl.DeleteBuffers(1, &instanceBuffer);
    cube.Release(gl);
    ground.Release(gl);
    for (GLuint program : programs)
        if (program != 0)
            gl.DeleteProgram(program);
    window.Close();
}
BENCHMARK(SampleLightsFrame_Peer)->Name("SampleLightsFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The Deferred frame.
// The game playing its listed scene "Deferred" alone (its HDR camera on the deferred shading
// path), beside a copy the builder writes from the scene file with that camera on the forward
// path: the same objects, lights, probe and image effect, the forward camera's command buffer
// never run (its event comes after the deferred lighting).
void SampleDeferredFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-deferred");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", "Deferred"});
}
BENCHMARK(SampleDeferredFrame_Morix)->Name("SampleDeferredFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

void SampleDeferredFrame_Peer(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-forward");
    if (temporary.path.empty())
        return;
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t entry = scene.find("\"name\": \"Deferred\"");
    const size_t path = entry != std::string::npos ? scene.find("\"renderingPath\": 3", entry) : std::string::npos;
    if (path == std::string::npos)
    {
        state.SkipWithError("the scene file has no Deferred scene on the deferred shading path");
        return;
    }
    scene.replace(path, 18, "\"renderingPath\": 1");
    const std::string& home = temporary.path;
    std::ofstream(home + "/Forward.json") << scene;
    const std::string game = home + "/Forward";
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + "/Forward.json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the forward game");
        return;
    }
    RunTimedGame(state, home, game, {"-sample-scene", "Deferred"});
}
BENCHMARK(SampleDeferredFrame_Peer)->Name("SampleDeferredFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The Animation frame.
// A copy of the game whose scene "Animation" plays its second clip looping (so that the marker
// animates through every timed frame, not only the scene's own), its Animation component enabled
// or disabled (which then never steps: the game's checks fail on it, and the row is timed all
// the same), played alone; empty, with the state told why, when the builder failed.
std::string WriteAnimationGame(benchmark::State& state, const std::string& home, bool enabled)
{
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t entry = scene.find("\"name\": \"Animation\"");
    const size_t animation = entry != std::string::npos ? scene.find("\"legacyAnimation\": {", entry) : std::string::npos;
    const size_t second = animation != std::string::npos ? scene.find("\"name\": \"MarkerHop\"", animation) : std::string::npos;
    const size_t once = second != std::string::npos ? scene.find("\"wrapMode\": 1", second) : std::string::npos;
    if (once == std::string::npos)
    {
        state.SkipWithError("the scene file has no Animation scene with its once clip MarkerHop");
        return std::string();
    }
    scene.replace(once, 13, "\"wrapMode\": 2");
    if (!enabled)
        scene.insert(animation + 20, " \"enabled\": false,");
    const std::string name = enabled ? "/Animated" : "/Unanimated";
    std::ofstream(home + name + ".json") << scene;
    const std::string game = home + name;
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + name + ".json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the animation game");
        return std::string();
    }
    return game;
}

// "SampleAnimationFrame": the scene "Animation" played alone, its marker's legacy Animation
// component blending two looping clips onto its transform and its probe's field; beside it the
// same scene with the component disabled. Both run the probe's logging every frame.
template<bool Enabled>
void SampleAnimationFrame(benchmark::State& state)
{
    const TemporaryHome temporary(state, Enabled ? "morix-animated" : "morix-unanimated");
    if (temporary.path.empty())
        return;
    const std::string game = WriteAnimationGame(state, temporary.path, Enabled);
    if (!game.empty())
        RunTimedGame(state, temporary.path, game, {"-sample-scene", "Animation"}, {"SDL_VIDEODRIVER=offscreen"},
                     "SampleGame: scene Animation: animation frame 300 ");
}
BENCHMARK(SampleAnimationFrame<true>)->Name("SampleAnimationFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleAnimationFrame<false>)->Name("SampleAnimationFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The Animated frame.
// "SampleAnimatorFrame": the game's scene "Animated" played alone, the rig's Animator running its
// controller's blend of two looping clips onto the ribbon's bones through every timed frame,
// beside the scene "Skinned": the same ribbon turned by a script on each bone. Both skin the
// ribbon every frame.
template<bool Animator>
void SampleAnimatorFrame(benchmark::State& state)
{
    const TemporaryHome temporary(state, Animator ? "morix-animator" : "morix-skinned");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", Animator ? "Animated" : "Skinned"});
}
BENCHMARK(SampleAnimatorFrame<true>)->Name("SampleAnimatorFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleAnimatorFrame<false>)->Name("SampleAnimatorFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
