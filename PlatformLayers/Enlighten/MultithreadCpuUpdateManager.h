#pragma once
// The update manager: the caller's one door into the kit. The main thread allocates, adds and
// removes systems and probe sets, hands over lights, environments and solver settings, and asks
// for solver updates; every such call becomes a command for the manager's command thread, which
// runs them in order, then solves: one pass per queued update, its phases split into one task
// per system or probe set and run through the thread group of the properties (or the kit's own
// one-thread group), whose Start the command thread calls before its command loop and Stop after
// it. Flush returns once every command queued before it has run; Stop ends the command thread
// (the next command starts it again). Main-thread calls are not to be made from several threads.

#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "PlatformLayers/Enlighten/EnlightenSystems.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

namespace Enlighten
{
class MultithreadCpuWorker;

// One per thread of a phase: the worker whose tasks the thread drains, the limiter (null: run
// until no task is left) and the thread's index.
struct TaskProcessor
{
    MultithreadCpuWorker* m_Worker;
    void* m_Limiter;
    int32_t m_ThreadIndex;
};

// The task step: runs the next unclaimed task of the current phase and returns true, or returns
// false when none is left. Any thread may call it while the phase runs.
bool ExecuteTaskStep(MultithreadCpuWorker* worker, int32_t threadIndex);

class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup();
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetNumThreads() const = 0;
    // Runs every task of the phase: processors holds GetNumThreads entries; returns once all ran.
    virtual void Execute(TaskProcessor* processors, const char* phaseName) = 0;
};

// A queued operation, run on the command thread. Built in memory the worker reserves and
// destroyed (then freed by the worker) once it ran.
class Command
{
public:
    virtual ~Command();
    virtual void Execute(MultithreadCpuWorker* worker) = 0;
};

// What a flush waits on: set by its FlushCommand on the command thread.
class FlushSignal
{
public:
    void Set();
    void Wait();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Ran = false;
};

class FlushCommand : public Command
{
public:
    explicit FlushCommand(FlushSignal* signal) : m_Signal(signal) {}
    void Execute(MultithreadCpuWorker* worker) override;

private:
    FlushSignal* m_Signal;
};

struct UpdateManagerProperties
{
    uint64_t m_Reserved0 = 0;
    IrradianceFormatKind m_IrradianceFormatKind = IrradianceFormatKind::Rgb9e5;
    int32_t m_Reserved1 = 0;
    int32_t m_Reserved2 = 1;
    int32_t m_DirectionalOutput = 0;
    int32_t m_MaxQueuedUpdates = 4; // the queued-update limit
    int32_t m_Reserved3 = 0;
    uint64_t m_Reserved4 = 0;
    IThreadGroup* m_ThreadGroup = nullptr; // owned by the manager once handed over (Release)
    uint64_t m_Reserved5[2] = {0, 0};
    int64_t m_Reserved6 = -1;
    int32_t m_Reserved7 = 0;
    uint8_t m_Flags[2] = {0, 0};
};

// Read by address when handed over; the manager keeps a copy.
struct SolverSettings
{
    int32_t m_Mode = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_Value4 = 0.0625f;
    float m_Value5 = 1.0f;
    int32_t m_Value6 = 0;
    uint8_t m_Flags = 0x3C;
};

// The kit's worker: the command queue, the tables of live systems and probe sets (GUIDs sorted
// ascending, index-parallel object pointers), lights and environments. Its tables, lights and
// environments belong to the command thread; commands read them there.
class MultithreadCpuWorker
{
public:
    explicit MultithreadCpuWorker(MultithreadCpuUpdateManager& manager);
    ~MultithreadCpuWorker();

    // Whether callers queue their operations (the default) or call the worker at once: a
    // worker set to run in its caller's thread takes the light operation directly, from a
    // caller that keeps the command thread idle meanwhile (a flushed manager).
    bool UsesCommandQueue() const { return m_UsesCommandQueue; }
    void SetUsesCommandQueue(bool queued) { m_UsesCommandQueue = queued; }
    // Queueing (main thread): reserve kit memory for a command, build it there, commit it; the
    // wake-up signal wakes the command thread when it sleeps.
    void* ReserveCommand(size_t bytes);
    void CommitCommand(void* command);
    void SignalWakeUp(int32_t count);
    template<typename T, typename... Arguments>
    void EnqueueCommand(Arguments&&... arguments)
    {
        void* memory = ReserveCommand(sizeof(T));
        if (memory)
        {
            CommitCommand(static_cast<Command*>(new (memory) T(static_cast<Arguments&&>(arguments)...)));
            SignalWakeUp(1);
        }
    }

    // Command thread.
    int32_t GetNumSystems() const { return int32_t(m_SystemGuids.size()); }
    const Geo::GeoGuid* GetSystemGuids() const { return m_SystemGuids.data(); }
    CpuSystem* const* GetSystems() const { return m_Systems.data(); }
    int32_t GetNumProbeSets() const { return int32_t(m_ProbeSetGuids.size()); }
    const Geo::GeoGuid* GetProbeSetGuids() const { return m_ProbeSetGuids.data(); }
    CpuProbeSet* const* GetProbeSets() const { return m_ProbeSets.data(); }
    CpuSystem* FindSystem(const Geo::GeoGuid& guid) const;
    CpuProbeSet* FindProbeSet(const Geo::GeoGuid& guid) const;
    // The light operation: adds or replaces the light of the record's GUID.
    void UpdateLight(const LightUpdateRecord& record);
    // A copy of a system's input lighting, allocated through the kit allocator ("inputBuffer");
    // *result stays null for a GUID the worker does not know.
    void CopyInputLightingBuffer(const Geo::GeoGuid& system, InputLightingBuffer** result);

    // The rest is the kit's own (command thread unless noted).
    void AddSystem(CpuSystem* system);
    void RemoveSystem(const Geo::GeoGuid& guid);
    void AddProbeSet(CpuProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& guid);
    void RemoveLight(const Geo::GeoGuid& guid);
    void SetEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* data);
    void ClearEnvironment(const Geo::GeoGuid& guid);
    void SetSettings(const SolverSettings& settings) { m_Settings = settings; }
    void RequestRelight() { m_Relight = true; }
    void ReleaseSolutionSpace(CpuSolutionSpace* space);
    void Solve();
    bool RunTask(int32_t threadIndex); // any worker thread, during a phase
    // A phase of count plain tasks, task(index, user) each, for the task step to claim: what a
    // thread group's own tests and benchmarks drain through Execute. The phase stays current
    // until the next one begins; the command thread must be idle meanwhile.
    using PlainTask = void (*)(int32_t index, void* user);
    void BeginPlainPhase(int32_t count, PlainTask task, void* user);
    const Environment& EnvironmentOf(const Geo::GeoGuid& guid) const;
    const Geo::GeoVector<SolverLight>& GetLights() const { return m_Lights; }
    uint64_t GetInputVersion() const { return m_InputVersion; }
    const SolverSettings& GetSettings() const { return m_Settings; }
    bool DirectionalOutput() const;

    void CommandLoop(); // the command thread's entry
    void RequestStop(); // main thread
    void StartThread(); // main thread
    void JoinThread();  // main thread
    bool IsRunning() const { return m_Thread.joinable(); }

private:
    MultithreadCpuUpdateManager& m_Manager;
    std::mutex m_QueueMutex;
    std::condition_variable m_Wake;
    std::deque<Command*, Geo::GeoStlAllocator<Command*>> m_Queue;
    bool m_StopRequested = false;
    bool m_UsesCommandQueue = true;
    std::thread m_Thread;

    Geo::GeoVector<Geo::GeoGuid> m_SystemGuids;
    Geo::GeoVector<CpuSystem*> m_Systems;
    Geo::GeoVector<Geo::GeoGuid> m_ProbeSetGuids;
    Geo::GeoVector<CpuProbeSet*> m_ProbeSets;
    Geo::GeoVector<SolverLight> m_Lights; // sorted by GUID
    Geo::GeoMap<Geo::GeoGuid, Environment> m_Environments;
    Environment m_NoEnvironment;
    SolverSettings m_Settings;
    uint64_t m_InputVersion = 0;

    // The current phase.
    std::atomic<int32_t> m_NextTask{0};
    int32_t m_TaskCount = 0;
    int m_Phase = 0;
    PlainTask m_PlainTask = nullptr;
    void* m_PlainTaskUser = nullptr;
    bool m_Relight = false;
};

// What the caller passes when it allocates a system (1) and removes one (0); the kit takes no
// other values.
enum class AllocateSystemFlags : int32_t
{
    None = 0,
    Default = 1,
};

enum class RemoveFlags : uint32_t
{
    None = 0,
};

class MultithreadCpuUpdateManager
{
public:
    // reserved: the kit's second argument, null.
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* reserved);
    // Destroys and frees the manager through the kit allocator.
    virtual void Release();
    // Stops the command thread, releases every live system and probe set and the thread group.
    virtual ~MultithreadCpuUpdateManager();
    // The system-creation hook: a new system object for AllocateSystem (kit allocator).
    virtual CpuSystem* CreateSystemObject();

    // Systems (main thread). AllocateSystem checks the input workspace and visibility data
    // against each other and reports corrupt data instead of making a system; a caller that
    // knows the visibility buffer's length passes it, so that a head claiming more is refused.
    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const void* visibility, AllocateSystemFlags flags,
                              int64_t visibilityBytes = -1);
    bool AddSystem(CpuSystem* system);
    void RemoveSystem(const Geo::GeoGuid& guid, RemoveFlags flags);
    CpuSystem* GetSystemByGuid(const Geo::GeoGuid& guid) const;
    CpuSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures, IrradianceFormatKind kind);
    void ReleaseSystemSolutionSpaces(CpuSolutionSpace* const* spaces, int32_t count);
    // Sets a system's environment through a GUID-addressed command.
    void SetSystemEnvironment(const Geo::GeoGuid& system, const Geo::GeoGuid& environment);

    // Probe sets (main thread). output receives 27 floats per probe; outputBytes must say so.
    CpuProbeSet* AllocateProbeSet(const RadProbeSetCore* core, bool reserved, const void* positions, int32_t shCoefficients, float* output,
                                  int32_t outputBytes);
    bool AddProbeSet(CpuProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& guid, RemoveFlags flags);
    CpuProbeSet* GetProbeSetByGuid(const Geo::GeoGuid& guid) const;
    void SetProbeSetEnvironment(const Geo::GeoGuid& probeSet, const Geo::GeoGuid& environment);

    // Environment (resolution x resolution x 6 RGBA floats), lights, settings.
    void UpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* data);
    void ClearEnvironment(const Geo::GeoGuid& guid);
    void RemoveLight(const Geo::GeoGuid& guid);
    void SetSolverSettings(const SolverSettings* settings);
    void SetUpdateCounters(int32_t counter);

    // The update request: commits every live system's and probe set's output on the calling
    // thread (what the solver handed over reaches the caller's textures and probe output
    // there, and only there), then queues one solver update.
    void Update();
    void RelightAll();
    bool IsUpdateQueueFull() const;
    void Flush();
    void Stop();

    MultithreadCpuWorker* GetWorker() { return &m_Worker; }
    IThreadGroup* GetThreadGroup() { return m_ThreadGroup; }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    int32_t GetNumQueuedUpdates() const { return m_QueuedUpdates.load(std::memory_order_acquire); }
    int64_t GetNumSolverUpdates() const { return m_SolverUpdates.load(std::memory_order_acquire); }
    int32_t GetUpdateCounter() const { return m_UpdateCounter; }

private:
    friend class MultithreadCpuWorker;
    friend class SolverUpdateCommand;
    friend class CpuProbeSet;
    UpdateManagerProperties m_Properties;
    IThreadGroup* m_ThreadGroup;
    MultithreadCpuWorker m_Worker;
    // Main thread: every allocated system and probe set by GUID, whether it was added, and the
    // solution spaces not yet released.
    Geo::GeoMap<Geo::GeoGuid, CpuSystem*> m_AllocatedSystems;
    Geo::GeoMap<Geo::GeoGuid, CpuSystem*> m_LiveSystems;
    Geo::GeoMap<Geo::GeoGuid, CpuProbeSet*> m_AllocatedProbeSets;
    Geo::GeoMap<Geo::GeoGuid, CpuProbeSet*> m_LiveProbeSets;
    Geo::GeoVector<CpuSolutionSpace*> m_Spaces;
    std::atomic<int32_t> m_QueuedUpdates{0};
    std::atomic<int64_t> m_SolverUpdates{0};
    int32_t m_UpdateCounter = -1;
};
} // namespace Enlighten
