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
// "SampleVulkanFrame": the game as built drawn through the Vulkan device on lavapipe in a window
// of SDL's X11 driver (xvfb-run), timed as above, beside a raw Vulkan program drawing the same
// frame with the same SPIR-V (SampleVulkanFrameBenchmarks.cpp), run right after it.
// "SampleVulkanAgainstOpenGL": that game on Vulkan beside itself on OpenGL core (llvmpipe) in the
// same kind of window, both on the direct device; "...Threaded", both with the render thread.
// "SampleSpritesUIFrame": the game playing its listed 2D and UI scene alone (sprites, a tilemap,
// a text mesh, a canvas and an immediate-mode GUI), its median frame, beside the same run with the
// scene's canvases and GUI behaviours disabled (-sample-without-ui).

#include <benchmark/benchmark.h>
#include "Benchmarks/Player/PlayerGameRuns.h"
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

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/InstancedCubes/InstancedCubesEntry.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/UserInput/InputManager.h"
#include "Player/PlayerCoreFrameCallbacks.h"
#include "Player/PlayerLoop.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Benchmarks/Support/RawSampleVulkanFrame.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::bench::game_runs;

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
// The light's map as the engine sizes it for a 320 x 240 camera: the next power of two above
// 3.8 x 320 (2048), halved at the game's quality level (its high shadow resolution, one step
// below the top).
constexpr int kShadowMapSize = 1024;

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

// The raw program's frame at a size, with or without the light's shadows.
RawSampleFrameOptions RawFrameOptions(bool shadowed, int width, int height, int shadowMapSize)
{
    RawSampleFrameOptions options;
    options.shadowed = shadowed;
    options.width = width;
    options.height = height;
    options.shadowMapSize = shadowMapSize;
    return options;
}

// The raw program's frame as the drawn-frame rows draw it.
RawSampleFrameOptions DrawnFrameOptions(bool shadowed)
{
    return RawFrameOptions(shadowed, kDrawnFrameWidth, kDrawnFrameHeight, kShadowMapSize);
}

// One run of the raw program's frames as the peer row times them (the cap's floor included), for
// a game row's pairs; 0 when it cannot run.
double PairedRawFrameSecondsOf(const RawSampleFrameOptions& options)
{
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

double PairedRawFrameSeconds(bool shadowed) { return PairedRawFrameSecondsOf(DrawnFrameOptions(shadowed)); }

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

// The unshadowed game at 1280 x 720, where a frame costs the rasteriser ten times the small
// one's and the frame cap hides nothing, each run paired with the raw program's unshadowed frame
// at that size right after it ("vs_peer", the pairs' median ratio, beside the cores and the load).
constexpr int kLargeFrameWidth = 1280;
constexpr int kLargeFrameHeight = 720;
// The map the engine sizes for that screen; the unshadowed frames make none, the options carry it.
constexpr int kLargeShadowMapSize = 4096;

RawSampleFrameOptions LargeFrameOptions() { return RawFrameOptions(false, kLargeFrameWidth, kLargeFrameHeight, kLargeShadowMapSize); }

double PairedLargeRawFrameSeconds() { return PairedRawFrameSecondsOf(LargeFrameOptions()); }

void SampleDrawnFrameLarge_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-drawn-large");
    if (temporary.path.empty())
        return;
    const std::string game = WriteUnshadowedGame(state, temporary.path);
    if (!game.empty())
        RunTimedGame(state, temporary.path, game,
                     {"-screen-width", std::to_string(kLargeFrameWidth), "-screen-height", std::to_string(kLargeFrameHeight)},
                     {"SDL_VIDEODRIVER=offscreen"}, nullptr, false, [] { return PairedLargeRawFrameSeconds(); });
}
BENCHMARK(SampleDrawnFrameLarge_Morix)
    ->Name("SampleDrawnFrame1280x720/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The raw program's unshadowed frame at that size alone, as the drawn-frame peers are timed.
void SampleDrawnFrameLarge_Peer(benchmark::State& state)
{
    std::string error;
    const bool ran = RunRawSampleFrames(
        MORIX_BENCHMARK_SAMPLE_SCENE_FILE, LargeFrameOptions(),
        [&state](const RawGL& gl, const std::function<void()>& drawFrame) { TimeRawFrames(state, gl, drawFrame); }, error);
    if (!ran)
        state.SkipWithError(error.c_str());
}
BENCHMARK(SampleDrawnFrameLarge_Peer)
    ->Name("SampleDrawnFrame1280x720/Peer")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The game as built through the Vulkan device on lavapipe in a window of SDL's X11 driver
// (xvfb-run; skipped without an X server), timed as above; it must have drawn through Vulkan
// (a forced device that cannot be made falls back to OpenGL); "checks_passed" tells whether
// its picture passed the game's checks. Its peer, the raw Vulkan program drawing the same
// frame, is in SampleVulkanFrameBenchmarks.cpp. Beside it the same game on OpenGL core
// (llvmpipe) in the same kind of window: on the direct device both ("SampleVulkanAgainstOpenGL")
// and with the render thread both ("SampleVulkanAgainstOpenGLThreaded"). The Vulkan rows of
// those pairs also run the game on OpenGL right after each of their runs, in a home of its own,
// so that "vs_peer" (the median of the pairs' ratios, beside the cores and the load) compares
// runs made under the same load; the peer rows run long after, on a machine that may have changed.
enum class TimedBackEnd
{
    kVulkan,
    kOpenGL,
};
template<TimedBackEnd BackEnd, bool Threaded>
std::vector<std::string> BackEndOptions()
{
    std::vector<std::string> options = {"-force-glcore"};
    if (BackEnd == TimedBackEnd::kVulkan)
        options = {"-force-vulkan", "-force-gfx-without-build"};
    if (Threaded)
        options.push_back("-force-gfx-mt");
    return options;
}
template<TimedBackEnd BackEnd, bool Threaded, bool PairedWithOpenGL = false>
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
    const std::vector<std::string> options = BackEndOptions<BackEnd, Threaded>();
    if (BackEnd == TimedBackEnd::kOpenGL)
    {
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, options, {"SDL_VIDEODRIVER=x11"});
        return;
    }
    const std::vector<std::string> vulkan = {"SDL_VIDEODRIVER=x11", "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"};
    if (!PairedWithOpenGL)
    {
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, options, vulkan, "Vulkan renderer=[");
        return;
    }
    const TemporaryHome peerHome(state, "morix-opengl-frame");
    if (peerHome.path.empty())
        return;
    RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, options, vulkan, "Vulkan renderer=[", false, [&peerHome] {
        return DrawnGameFrameSeconds(peerHome.path, MORIX_BENCHMARK_SAMPLE_GAME, BackEndOptions<TimedBackEnd::kOpenGL, Threaded>(),
                                     {"SDL_VIDEODRIVER=x11"});
    });
}
BENCHMARK(SampleGameOnX11<TimedBackEnd::kVulkan, false>)->Name("SampleVulkanFrame/Morix")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(benchmarks::RunRawSampleVulkanFrame)->Name("SampleVulkanFrame/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kVulkan, false, true>)
    ->Name("SampleVulkanAgainstOpenGL/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kOpenGL, false>)->Name("SampleVulkanAgainstOpenGL/Peer")->Iterations(morix::bench::Runs(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SampleGameOnX11<TimedBackEnd::kVulkan, true, true>)
    ->Name("SampleVulkanAgainstOpenGLThreaded/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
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
BENCHMARK(SampleDrawnFrameGLCalls_Peer<false>)
    ->Name("SampleUnshadowedFrameGLCalls/Peer")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
