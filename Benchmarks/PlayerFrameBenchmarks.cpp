// The player as a whole.
//
// "StartupToFirstFrame": the sample game told to quit after its first frame, started as a user
// starts it headless ("-nographics -quit-after-frames 1", batch mode through the forwarding
// client device), until it has ended; beside it the managed runtime (the "mono" program) starting an empty program with the same "Managed"
// folder, the floor of any start-up that boots it. Real time per start.
// "StartupPlayerBeforeMain", for scale (no ratio): the player's program as linked, with a main
// that returns at once; the share of a start that loading its shared libraries and running its
// static initialisers takes.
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

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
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
#include "Benchmarks/BenchmarkRuntime.h"

namespace
{
using namespace morix;

// Starts the program with the given settings added to the environment and waits for it;
// false when it could not start or did not end with status 0.
bool RunToEnd(const std::vector<std::string>& command, const std::vector<std::string>& settings)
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
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StartupToFirstFrame_Morix(benchmark::State& state)
{
    // A home of its own, for the preferences folder the player makes.
    char pattern[] = "/tmp/morix-startup-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string home = pattern;
    const std::string log = home + "/SampleGameOneFrame.log";
    const std::vector<std::string> command = {
        MORIX_BENCHMARK_SAMPLE_GAME, "-nographics", "-logfile", log, "-quit-after-frames", "1"};
    const std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "SDL_VIDEODRIVER=offscreen",
                                               "SDL_AUDIODRIVER=dummy"};
    for (auto _ : state)
    {
        if (!RunToEnd(command, settings))
        {
            state.SkipWithError("the one-frame sample game did not run");
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
BENCHMARK(StartupToFirstFrame_Morix)->Name("StartupToFirstFrame/Morix")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void StartupToFirstFrame_Peer(benchmark::State& state)
{
    const std::vector<std::string> command = {MORIX_MONO_PROGRAM, MORIX_BENCHMARK_EMPTY_MAIN};
    const std::vector<std::string> settings = {std::string("MONO_PATH=") + MORIX_BENCHMARK_GAME_MANAGED};
    for (auto _ : state)
    {
        if (!RunToEnd(command, settings))
        {
            state.SkipWithError("the runtime did not run the empty program");
            return;
        }
    }
}
BENCHMARK(StartupToFirstFrame_Peer)->Name("StartupToFirstFrame/Peer")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The part of a start that comes before the player's own code: the player's program, linked as
// it is, with a main that returns at once.
void StartupBeforeMain(benchmark::State& state)
{
    const std::vector<std::string> command = {MORIX_BENCHMARK_PLAYER_BEFORE_MAIN};
    for (auto _ : state)
    {
        if (!RunToEnd(command, {}))
        {
            state.SkipWithError("the empty player program did not run");
            return;
        }
    }
}
BENCHMARK(StartupBeforeMain)->Name("StartupPlayerBeforeMain")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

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
            GameObject* gameObject = Produce<GameObject>();
            gameObject->SetIsActiveInternal(true);
            MonoBehaviour* behaviour = Produce<MonoBehaviour>();
            gameObject->AppendComponentPair(behaviour);
            behaviour->SetScriptByClass(klass);
            behaviour->AwakeFromLoad(kAwakeModeClone);
            behaviours.push_back(behaviour);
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
        client = MORIX_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0u, 0u);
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
        client = MORIX_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0u, 1u << 20);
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
} // namespace
