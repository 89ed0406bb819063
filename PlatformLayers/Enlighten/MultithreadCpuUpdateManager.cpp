/*
 * Runs the solver on one command thread that is fed through a queue. The manager's methods check
 * their arguments, update the caller-side tables of allocated and live objects at once, and queue
 * a command that makes the matching change in the worker's own tables. Commands run in the order
 * they were queued, so a removal takes effect after the solves queued before it. A solve shares
 * its work among the thread group's threads, systems first and probe sets second, each thread
 * claiming tasks from an atomic counter. The caller-side tables have no lock, so calls that use
 * them must not overlap.
 */
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

#include <algorithm>
#include <cstring>

namespace Enlighten
{
IThreadGroup::~IThreadGroup() = default;
Command::~Command() = default;

void FlushSignal::Set()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Ran = true;
    // Notifying under the lock keeps Wait from returning, and Flush's stack-held signal from going
    // away, while Set still uses m_Done.
    m_Done.notify_all();
}

void FlushSignal::Wait()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate covers a Set that came before the wait as well as spurious wake-ups.
    m_Done.wait(lock, [this] { return m_Ran; });
}

void FlushCommand::Execute(MultithreadCpuWorker*) { m_Signal->Set(); }

// Runs at most one task. A thread group calls it repeatedly on each of its threads until it
// returns false, which means the phase has no task left to claim.
bool ExecuteTaskStep(MultithreadCpuWorker* worker, int32_t threadIndex) { return worker && worker->RunTask(threadIndex); }

namespace
{
// The phase number of BeginPlainPhase; the solver's phases are 0 (systems) and 1 (probe sets).
constexpr int kPlainPhase = 2;

// The kit's own group when the caller gives none: every task on the command thread.
class CallingThreadGroup : public IThreadGroup
{
public:
    void Release() override { Geo::GeoDelete(this, "CallingThreadGroup"); }
    void Start() override {}
    void Stop() override {}
    int32_t GetNumThreads() const override { return 1; }
    void Execute(TaskProcessor* processors, const char*) override
    {
        while (ExecuteTaskStep(processors[0].m_Worker, processors[0].m_ThreadIndex))
        {
        }
    }
};

// Binary search, so guids must be sorted. The index also serves the object vector kept parallel to
// the GUID vector; -1 means absent.
template<typename Object>
int32_t FindIndex(const Geo::GeoVector<Geo::GeoGuid>& guids, const Geo::GeoGuid& guid)
{
    auto found = std::lower_bound(guids.begin(), guids.end(), guid);
    return found != guids.end() && *found == guid ? int32_t(found - guids.begin()) : -1;
}

// Commands of the manager's own calls.
template<typename Function>
class LambdaCommand : public Command
{
public:
    // The function and its captures live inside the command until it has run, so captured values
    // must not refer to the caller's locals.
    explicit LambdaCommand(Function function) : m_Function(std::move(function)) {}
    void Execute(MultithreadCpuWorker* worker) override { m_Function(*worker); }

private:
    Function m_Function;
};

template<typename Function>
void Enqueue(MultithreadCpuWorker& worker, Function function)
{
    worker.EnqueueCommand<LambdaCommand<Function>>(std::move(function));
}
} // namespace

class SolverUpdateCommand : public Command
{
public:
    explicit SolverUpdateCommand(MultithreadCpuUpdateManager* manager) : m_Manager(manager) {}
    void Execute(MultithreadCpuWorker* worker) override
    {
        worker->Solve();
        // The finished count rises before the queued count drops, so a thread that sees the queue
        // shrink can already see the finished update. An update still being solved counts as
        // queued.
        m_Manager->m_SolverUpdates.fetch_add(1, std::memory_order_acq_rel);
        m_Manager->m_QueuedUpdates.fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    MultithreadCpuUpdateManager* m_Manager;
};

MultithreadCpuWorker::MultithreadCpuWorker(MultithreadCpuUpdateManager& manager) : m_Manager(manager) {}

MultithreadCpuWorker::~MultithreadCpuWorker()
{
    // Commands still in the queue are destroyed without being run. CommandLoop empties the queue
    // before it ends, so this concerns only commands left after that.
    for (Command* command : m_Queue)
    {
        command->~Command();
        GEO_ALIGNED_FREE(command, "Command");
    }
}

void* MultithreadCpuWorker::ReserveCommand(size_t bytes) { return GEO_ALIGNED_MALLOC(bytes, 16, "Command"); }

void MultithreadCpuWorker::CommitCommand(void* command)
{
    if (!command)
        return;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(static_cast<Command*>(command));
    }
    // Runs after the queue lock is released, because StartThread takes the same mutex and would
    // otherwise block on it.
    if (!IsRunning())
        StartThread();
}

void MultithreadCpuWorker::SignalWakeUp(int32_t)
{
    // Nothing is written here, but holding the mutex keeps the notification from falling between
    // CommandLoop's check of the queue and its sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Wake.notify_one();
}

void MultithreadCpuWorker::StartThread()
{
    // A thread that has ended but was not joined is still joinable, so a restart needs JoinThread
    // first.
    if (m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        // Cleared before the thread exists; a flag left over from an earlier stop would end the
        // new loop as soon as the queue ran empty.
        m_StopRequested = false;
    }
    m_Thread = std::thread([this] { CommandLoop(); });
}

void MultithreadCpuWorker::RequestStop()
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_StopRequested = true;
    m_Wake.notify_one();
}

void MultithreadCpuWorker::JoinThread()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

// Body of the command thread. It brackets its run with the group's Start and Stop, and takes one
// command at a time. The queue lock is dropped before Execute, so other threads can queue more
// work during a long solve. A stop request ends the loop only once the queue is empty, so commands
// queued before the stop still run.
void MultithreadCpuWorker::CommandLoop()
{
    m_Manager.m_ThreadGroup->Start();
    for (;;)
    {
        Command* command = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_QueueMutex);
            m_Wake.wait(lock, [this] { return m_StopRequested || !m_Queue.empty(); });
            if (m_Queue.empty())
                break; // stop requested and every queued command ran
            command = m_Queue.front();
            m_Queue.pop_front();
        }
        command->Execute(this);
        command->~Command();
        GEO_ALIGNED_FREE(command, "Command");
    }
    m_Manager.m_ThreadGroup->Stop();
}

CpuSystem* MultithreadCpuWorker::FindSystem(const Geo::GeoGuid& guid) const
{
    int32_t index = FindIndex<CpuSystem>(m_SystemGuids, guid);
    return index < 0 ? nullptr : m_Systems[size_t(index)];
}

CpuProbeSet* MultithreadCpuWorker::FindProbeSet(const Geo::GeoGuid& guid) const
{
    int32_t index = FindIndex<CpuProbeSet>(m_ProbeSetGuids, guid);
    return index < 0 ? nullptr : m_ProbeSets[size_t(index)];
}

void MultithreadCpuWorker::AddSystem(CpuSystem* system)
{
    auto at = std::lower_bound(m_SystemGuids.begin(), m_SystemGuids.end(), system->GetId());
    // The index is taken before the insert, which may move the vector's storage and invalidate the
    // iterator. The same position in both vectors keeps them parallel and sorted by GUID.
    size_t index = size_t(at - m_SystemGuids.begin());
    m_SystemGuids.insert(at, system->GetId());
    m_Systems.insert(m_Systems.begin() + ptrdiff_t(index), system);
}

// Runs as a queued command or after the thread has been joined, so no solve is using the system
// when it is released. The guid may refer to an element of m_SystemGuids, as in the manager's
// destructor, so it must not be read after the erase.
void MultithreadCpuWorker::RemoveSystem(const Geo::GeoGuid& guid)
{
    int32_t index = FindIndex<CpuSystem>(m_SystemGuids, guid);
    if (index < 0)
        return;
    CpuSystem* system = m_Systems[size_t(index)];
    m_SystemGuids.erase(m_SystemGuids.begin() + index);
    m_Systems.erase(m_Systems.begin() + index);
    system->Release();
}

void MultithreadCpuWorker::AddProbeSet(CpuProbeSet* probeSet)
{
    auto at = std::lower_bound(m_ProbeSetGuids.begin(), m_ProbeSetGuids.end(), probeSet->GetId());
    size_t index = size_t(at - m_ProbeSetGuids.begin());
    m_ProbeSetGuids.insert(at, probeSet->GetId());
    m_ProbeSets.insert(m_ProbeSets.begin() + ptrdiff_t(index), probeSet);
}

// Follows RemoveSystem's rules: both vectors lose the same index, and guid, which may refer into
// m_ProbeSetGuids, is not read after the erase.
void MultithreadCpuWorker::RemoveProbeSet(const Geo::GeoGuid& guid)
{
    int32_t index = FindIndex<CpuProbeSet>(m_ProbeSetGuids, guid);
    if (index < 0)
        return;
    CpuProbeSet* probeSet = m_ProbeSets[size_t(index)];
    m_ProbeSetGuids.erase(m_ProbeSetGuids.begin() + index);
    m_ProbeSets.erase(m_ProbeSets.begin() + index);
    Geo::GeoDelete(probeSet, "CpuProbeSet");
}

void MultithreadCpuWorker::UpdateLight(const LightUpdateRecord& record)
{
    JournalCall("UpdateLight", record.m_Guid);
    SolverLight light;
    // A record that cannot be converted changes nothing: an earlier light with this GUID stays and
    // the input version does not move.
    if (!ConvertLight(record, light))
        return;
    // Lights stay sorted by GUID with one entry each, so an update replaces the old light in place
    // and a new one goes in at its sorted position.
    auto at = std::lower_bound(m_Lights.begin(), m_Lights.end(), light.guid,
                               [](const SolverLight& l, const Geo::GeoGuid& g) { return l.guid < g; });
    if (at != m_Lights.end() && at->guid == light.guid)
        *at = light;
    else
        m_Lights.insert(at, light);
    ++m_InputVersion;
}

void MultithreadCpuWorker::RemoveLight(const Geo::GeoGuid& guid)
{
    auto at =
        std::lower_bound(m_Lights.begin(), m_Lights.end(), guid, [](const SolverLight& l, const Geo::GeoGuid& g) { return l.guid < g; });
    if (at != m_Lights.end() && at->guid == guid)
    {
        m_Lights.erase(at);
        // The version moves only when a light was really removed, so an unknown GUID does not make
        // the current input look outdated.
        ++m_InputVersion;
    }
}

void MultithreadCpuWorker::SetEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* data)
{
    // Creates the entry on first use. The data is valid only during this call, since
    // UpdateEnvironment's command frees it right afterwards.
    m_Environments[guid].Set(resolution, data);
    ++m_InputVersion;
}

void MultithreadCpuWorker::ClearEnvironment(const Geo::GeoGuid& guid)
{
    if (m_Environments.erase(guid))
        ++m_InputVersion;
}

const Environment& MultithreadCpuWorker::EnvironmentOf(const Geo::GeoGuid& guid) const
{
    // Uses find rather than the subscript operator, which would insert a missing entry; several
    // task threads may look up environments at once during the probe phase. An unknown GUID gives
    // the shared m_NoEnvironment.
    auto found = m_Environments.find(guid);
    return found == m_Environments.end() ? m_NoEnvironment : found->second;
}

bool MultithreadCpuWorker::DirectionalOutput() const { return m_Manager.m_Properties.m_DirectionalOutput != 0; }

void MultithreadCpuWorker::ReleaseSolutionSpace(CpuSolutionSpace* space)
{
    // Systems that have this space in slot 0 are detached before the delete, or they would keep a
    // pointer to freed memory.
    for (CpuSystem* system : m_Systems)
        if (system->GetSolutionSpace(0) == space)
            system->SetSolutionSpaces(nullptr, 0);
    Geo::GeoDelete(space, "CpuSolutionSpace");
}

void MultithreadCpuWorker::CopyInputLightingBuffer(const Geo::GeoGuid& guid, InputLightingBuffer** result)
{
    JournalCall("CopyInputLightingBuffer", guid);
    if (!result)
        return;
    *result = nullptr;
    CpuSystem* system = FindSystem(guid);
    if (!system)
        return;
    // A system that has not been solved yet gets its input computed here from the current lights
    // and environment. The version and albedo flag record that this input is up to date, while
    // m_Solved stays false because no radiosity has been produced.
    if (!system->m_Solved)
    {
        system->m_Solver.ComputeInput(m_Lights, EnvironmentOf(system->m_EnvironmentId));
        system->m_InputVersion = m_InputVersion;
        system->m_AlbedoChanged = false;
    }
    *result = CreateInputLightingBuffer(system->m_Solver.GetClusterCount(), system->m_Solver.GetInputLighting(), "inputBuffer");
}

// Claims the next task number and runs that task; the thread index plays no part. With 3 tasks and
// 2 threads, numbers 0 to 2 are run, while 3 and 4 are refused and end the two threads' loops.
bool MultithreadCpuWorker::RunTask(int32_t)
{
    int32_t task = m_NextTask.fetch_add(1, std::memory_order_acq_rel);
    if (task >= m_TaskCount)
        return false;
    if (m_Phase == kPlainPhase)
    {
        if (m_PlainTask)
            m_PlainTask(task, m_PlainTaskUser);
        return true;
    }
    if (m_Phase == 0)
    {
        CpuSystem* system = m_Systems[size_t(task)];
        // Each task number is handed out once per phase, so no two threads solve the same system.
        system->Solve(*this, m_Relight);
        system->m_Solved = true;
    }
    else
    {
        CpuProbeSet* probeSet = m_ProbeSets[size_t(task)];
        // The callback lends the probe set a system's three radiosity channels. It refuses a
        // system that is absent, not yet solved, or has a different cluster count, since the
        // arrays would then not match what the probe set expects. No lock is needed because the
        // systems phase is over.
        probeSet->Evaluate(EnvironmentOf(probeSet->m_EnvironmentId), [this](const Geo::GeoGuid& guid, int32_t count, const float** radiosity) {
            CpuSystem* system = FindSystem(guid);
            if (!system || !system->m_Solved || system->m_Solver.GetClusterCount() != count)
                return false;
            for (int c = 0; c < 3; ++c)
                radiosity[c] = system->m_Solver.GetRadiosity(c);
            return true;
        });
    }
    return true;
}

// Sets up a phase of count calls to task, numbered from 0, but runs none itself: they run as
// threads call RunTask. It must not be called while another phase is running, because the fields
// it sets are shared with that phase. A negative count becomes an empty phase.
void MultithreadCpuWorker::BeginPlainPhase(int32_t count, PlainTask task, void* user)
{
    m_Phase = kPlainPhase;
    m_PlainTask = task;
    m_PlainTaskUser = user;
    m_TaskCount = std::max(0, count);
    // Stored last with release order, so a thread that claims a task from the reset counter also
    // sees the phase, task, user and count set above.
    m_NextTask.store(0, std::memory_order_release);
}

// Runs one full update on the command thread. The group's Execute must not return before its
// threads are done: the processors are local to this call, and the second phase reuses the counter
// and reads the radiosity written by the first.
void MultithreadCpuWorker::Solve()
{
    JournalCall("Solve");
    IThreadGroup* group = m_Manager.m_ThreadGroup;
    // A group that reports no threads still gets one processor, so processors[0] exists.
    int32_t threads = std::max(1, group->GetNumThreads());
    Geo::GeoVector<TaskProcessor> processors(static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i)
        processors[size_t(i)] = {this, nullptr, i};
    static const char* const phaseNames[2] = {"Systems", "ProbeSets"};
    for (int phase = 0; phase < 2; ++phase)
    {
        m_Phase = phase;
        m_TaskCount = phase == 0 ? GetNumSystems() : GetNumProbeSets();
        m_NextTask.store(0, std::memory_order_release);
        // An empty phase is skipped, so the group is not woken for nothing.
        if (m_TaskCount > 0)
            group->Execute(processors.data(), phaseNames[phase]);
    }
    // A relight request lasts for one solve; the flag is cleared only after the systems phase has
    // read it.
    m_Relight = false;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : m_Properties(properties)
    , m_ThreadGroup(properties.m_ThreadGroup)
    , m_Worker(*this)
{
    JournalCall("CreateUpdateManager");
    if (!m_ThreadGroup)
        m_ThreadGroup = Geo::GeoNew<CallingThreadGroup>("CallingThreadGroup");
    // Comes last, since the new thread uses m_ThreadGroup straight away.
    m_Worker.StartThread();
}

void MultithreadCpuUpdateManager::Release()
{
    this->~MultithreadCpuUpdateManager();
    GEO_ALIGNED_FREE(this, "MultithreadCpuUpdateManager this");
}

// Joining first lets the queued adds and removes finish, so the worker's tables are final when the
// cleanup reads them. Systems and probe sets the worker does not hold are freed before its tables
// are emptied; in the opposite order FindSystem would miss the ones just removed and they would be
// released twice. Spaces follow the systems that point to them, and the group goes last, as the
// manager owns it even when the caller supplied it.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    JournalCall("DestroyUpdateManager");
    m_Worker.RequestStop();
    m_Worker.JoinThread();
    // No thread runs now: the worker's tables and what was never added go here.
    for (auto& [guid, system] : m_AllocatedSystems)
        if (!m_Worker.FindSystem(guid))
            system->Release();
    while (m_Worker.GetNumSystems() > 0)
        m_Worker.RemoveSystem(m_Worker.GetSystemGuids()[0]);
    for (auto& [guid, probeSet] : m_AllocatedProbeSets)
        if (!m_Worker.FindProbeSet(guid))
            Geo::GeoDelete(probeSet, "CpuProbeSet");
    while (m_Worker.GetNumProbeSets() > 0)
        m_Worker.RemoveProbeSet(m_Worker.GetProbeSetGuids()[0]);
    for (CpuSolutionSpace* space : m_Spaces)
        Geo::GeoDelete(space, "CpuSolutionSpace");
    m_ThreadGroup->Release();
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystemObject() { return Geo::GeoNew<CpuSystem>("CpuSystem"); }

// Checks the data and makes a system the caller must still pass to AddSystem; until then the
// worker does not know it. Returns null when JournalCall returns true, on bad data, on a GUID
// already allocated or when memory runs out.
CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* workspace, const void* visibility, AllocateSystemFlags,
                                                       int64_t visibilityBytes)
{
    Geo::GeoGuid guid = workspace ? workspace->m_SystemId : Geo::GeoGuid::Invalid;
    if (JournalCall("AllocateSystem", guid) || !workspace)
        return nullptr;
    // The workspace is checked first because the cluster count is then read from it.
    if (!CheckInputWorkspace(workspace) || !CheckVisibility(visibility, GetClusterCount(workspace), visibilityBytes))
        return nullptr;
    if (m_AllocatedSystems.count(guid))
    {
        Geo::GeoReportError(Geo::Severity::Error, "AllocateSystem: a system with this GUID exists already");
        return nullptr;
    }
    CpuSystem* system = CreateSystemObject();
    if (!system)
        return nullptr;
    system->Bind(workspace, visibility);
    m_AllocatedSystems[guid] = system;
    return system;
}

// Accepts only the very object allocated under its GUID, and only once. The live table changes now
// and the worker's when the command runs, so GetSystemByGuid may find the system before the worker
// does.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (JournalCall("AddSystem", system ? system->GetId() : Geo::GeoGuid::Invalid) || !system)
        return false;
    auto allocated = m_AllocatedSystems.find(system->GetId());
    if (allocated == m_AllocatedSystems.end() || allocated->second != system || m_LiveSystems.count(system->GetId()))
        return false;
    m_LiveSystems[system->GetId()] = system;
    Enqueue(m_Worker, [system](MultithreadCpuWorker& worker) { worker.AddSystem(system); });
    return true;
}

void MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& guid, RemoveFlags)
{
    JournalCall("RemoveSystem", guid);
    auto allocated = m_AllocatedSystems.find(guid);
    if (allocated == m_AllocatedSystems.end())
        return;
    CpuSystem* system = allocated->second;
    // The GUID is free again at once: a new system with it can be allocated and added, because its
    // add is queued behind this removal.
    m_AllocatedSystems.erase(allocated);
    if (m_LiveSystems.erase(guid))
        Enqueue(m_Worker, [guid](MultithreadCpuWorker& worker) { worker.RemoveSystem(guid); });
    else
        system->Release(); // never reached the worker
}

CpuSystem* MultithreadCpuUpdateManager::GetSystemByGuid(const Geo::GeoGuid& guid) const
{
    auto found = m_LiveSystems.find(guid);
    return found == m_LiveSystems.end() ? nullptr : found->second;
}

CpuSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures,
                                                                           IrradianceFormatKind kind)
{
    if (JournalCall("AllocateSystemSolutionSpace", core ? core->m_Head.m_SystemId : Geo::GeoGuid::Invalid) || !core ||
        !CheckRadSystemCore(core))
        return nullptr;
    CpuSolutionSpace* space = Geo::GeoNew<CpuSolutionSpace>("CpuSolutionSpace", core, textures, kind);
    if (space)
        m_Spaces.push_back(space);
    return space;
}

// Null, unknown and repeated pointers are skipped; a space leaves m_Spaces on first sight, so a
// second mention is not found. The worker does the deleting, after the solves already queued.
void MultithreadCpuUpdateManager::ReleaseSystemSolutionSpaces(CpuSolutionSpace* const* spaces, int32_t count)
{
    JournalCall("ReleaseSystemSolutionSpaces");
    for (int32_t i = 0; spaces && i < count; ++i)
    {
        CpuSolutionSpace* space = spaces[i];
        auto found = std::find(m_Spaces.begin(), m_Spaces.end(), space);
        if (!space || found == m_Spaces.end())
            continue;
        m_Spaces.erase(found);
        Enqueue(m_Worker, [space](MultithreadCpuWorker& worker) { worker.ReleaseSolutionSpace(space); });
    }
}

void MultithreadCpuUpdateManager::SetSystemEnvironment(const Geo::GeoGuid& system, const Geo::GeoGuid& environment)
{
    // The system is looked up when the command runs, so a call made before AddSystem has no
    // effect.
    Enqueue(m_Worker, [system, environment](MultithreadCpuWorker& worker) {
        if (CpuSystem* target = worker.FindSystem(system))
            target->SetEnvironmentId(environment.A, environment.B);
    });
}

CpuProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, bool, const void* positions, int32_t shCoefficients,
                                                           float* output, int32_t outputBytes)
{
    Geo::GeoGuid guid = core ? core->m_Head.m_ProbeSetId : Geo::GeoGuid::Invalid;
    if (JournalCall("AllocateProbeSet", guid) || !core || !CheckRadProbeSetCore(core))
        return nullptr;
    // Each probe needs 27 floats of 4 bytes, so 10 probes need exactly 1080 bytes. The 64-bit
    // product cannot overflow for large probe counts.
    if (!output || shCoefficients != kShCoefficients || int64_t(outputBytes) != int64_t(core->m_Head.m_ProbeCount) * 27 * 4)
    {
        Geo::GeoReportError(Geo::Severity::Error, "AllocateProbeSet: corrupt data (the output does not hold 27 floats per probe)");
        return nullptr;
    }
    if (m_AllocatedProbeSets.count(guid))
    {
        Geo::GeoReportError(Geo::Severity::Error, "AllocateProbeSet: a probe set with this GUID exists already");
        return nullptr;
    }
    CpuProbeSet* probeSet = Geo::GeoNew<CpuProbeSet>("CpuProbeSet", this, core, positions, output);
    if (probeSet)
        m_AllocatedProbeSets[guid] = probeSet;
    return probeSet;
}

// Frees a probe set that was allocated but never added. One that is live, or no longer in the
// manager's table because RemoveProbeSet took it, is left to the worker. Without a manager the
// object is deleted directly.
void CpuProbeSet::Release()
{
    if (m_Manager)
    {
        auto& allocated = m_Manager->m_AllocatedProbeSets;
        auto found = allocated.find(GetId());
        if (found == allocated.end() || found->second != this || m_Manager->m_LiveProbeSets.count(GetId()))
            return; // live: only RemoveProbeSet takes it away
        allocated.erase(found);
    }
    Geo::GeoDelete(this, "CpuProbeSet");
}

bool MultithreadCpuUpdateManager::AddProbeSet(CpuProbeSet* probeSet)
{
    if (JournalCall("AddProbeSet", probeSet ? probeSet->GetId() : Geo::GeoGuid::Invalid) || !probeSet)
        return false;
    auto allocated = m_AllocatedProbeSets.find(probeSet->GetId());
    if (allocated == m_AllocatedProbeSets.end() || allocated->second != probeSet || m_LiveProbeSets.count(probeSet->GetId()))
        return false;
    m_LiveProbeSets[probeSet->GetId()] = probeSet;
    Enqueue(m_Worker, [probeSet](MultithreadCpuWorker& worker) { worker.AddProbeSet(probeSet); });
    return true;
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid, RemoveFlags)
{
    JournalCall("RemoveProbeSet", guid);
    auto allocated = m_AllocatedProbeSets.find(guid);
    if (allocated == m_AllocatedProbeSets.end())
        return;
    CpuProbeSet* probeSet = allocated->second;
    m_AllocatedProbeSets.erase(allocated);
    // A live probe set may be in use by a running solve, so the worker deletes it; one that was
    // never added can go at once.
    if (m_LiveProbeSets.erase(guid))
        Enqueue(m_Worker, [guid](MultithreadCpuWorker& worker) { worker.RemoveProbeSet(guid); });
    else
        Geo::GeoDelete(probeSet, "CpuProbeSet");
}

CpuProbeSet* MultithreadCpuUpdateManager::GetProbeSetByGuid(const Geo::GeoGuid& guid) const
{
    auto found = m_LiveProbeSets.find(guid);
    return found == m_LiveProbeSets.end() ? nullptr : found->second;
}

void MultithreadCpuUpdateManager::SetProbeSetEnvironment(const Geo::GeoGuid& probeSet, const Geo::GeoGuid& environment)
{
    Enqueue(m_Worker, [probeSet, environment](MultithreadCpuWorker& worker) {
        if (CpuProbeSet* target = worker.FindProbeSet(probeSet))
            target->SetEnvironmentId(environment.A, environment.B);
    });
}

void MultithreadCpuUpdateManager::UpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* data)
{
    JournalCall("UpdateEnvironment", guid);
    // The limit of 64 bounds the copy at 64 x 64 x 24 = 98304 floats, or 393216 bytes.
    if (resolution <= 0 || resolution > 64 || !data)
        return;
    // The command carries its own copy: the caller's buffer may change before it runs.
    size_t floats = size_t(resolution) * resolution * 24;
    float* copy = static_cast<float*>(GEO_ALIGNED_MALLOC(floats * 4, 16, "EnvironmentData"));
    if (!copy)
        return;
    memcpy(copy, data, floats * 4);
    Enqueue(m_Worker, [guid, resolution, copy](MultithreadCpuWorker& worker) {
        worker.SetEnvironment(guid, resolution, copy);
        GEO_ALIGNED_FREE(copy, "EnvironmentData");
    });
}

void MultithreadCpuUpdateManager::ClearEnvironment(const Geo::GeoGuid& guid)
{
    JournalCall("ClearEnvironment", guid);
    Enqueue(m_Worker, [guid](MultithreadCpuWorker& worker) { worker.ClearEnvironment(guid); });
}

void MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& guid)
{
    JournalCall("RemoveLight", guid);
    Enqueue(m_Worker, [guid](MultithreadCpuWorker& worker) { worker.RemoveLight(guid); });
}

void MultithreadCpuUpdateManager::SetSolverSettings(const SolverSettings* settings)
{
    JournalCall("SetSolverSettings");
    if (!settings)
        return;
    // Copied by value, as the caller's settings may be gone when the command runs.
    SolverSettings copy = *settings;
    Enqueue(m_Worker, [copy](MultithreadCpuWorker& worker) { worker.SetSettings(copy); });
}

void MultithreadCpuUpdateManager::SetUpdateCounters(int32_t counter)
{
    JournalCall("SetUpdateCounters");
    m_UpdateCounter = counter;
}

// Commits output on the calling thread, where an earlier solve may still be running on the command
// thread, then queues the next solve without waiting for it. It does not consult
// IsUpdateQueueFull; limiting the queue is up to the caller.
void MultithreadCpuUpdateManager::Update()
{
    JournalCall("Update");
    for (auto& [guid, system] : m_LiveSystems)
        system->CommitOutput();
    for (auto& [guid, probeSet] : m_LiveProbeSets)
        probeSet->CommitOutput();
    // Counted before the command is queued; otherwise a fast worker could subtract first and the
    // count would briefly be -1.
    m_QueuedUpdates.fetch_add(1, std::memory_order_acq_rel);
    m_Worker.EnqueueCommand<SolverUpdateCommand>(this);
}

void MultithreadCpuUpdateManager::RelightAll()
{
    JournalCall("RelightAll");
    // Starts no solve; the request applies to the next one queued after it.
    Enqueue(m_Worker, [](MultithreadCpuWorker& worker) { worker.RequestRelight(); });
}

bool MultithreadCpuUpdateManager::IsUpdateQueueFull() const
{
    // A limit of zero or less counts as 1, so an idle manager is not reported as full.
    return GetNumQueuedUpdates() >= std::max(1, m_Properties.m_MaxQueuedUpdates);
}

// Blocks until the commands queued before it have run. It must not be called on the command
// thread, which would wait for itself. The command points to a signal on this stack, so the wait
// cannot be left out.
void MultithreadCpuUpdateManager::Flush()
{
    JournalCall("Flush");
    FlushSignal signal;
    m_Worker.EnqueueCommand<FlushCommand>(&signal);
    signal.Wait();
}

// Lets the queued commands finish, then ends the thread. The tables stay as they are, and a later
// command can start the thread again through CommitCommand.
void MultithreadCpuUpdateManager::Stop()
{
    JournalCall("Stop");
    m_Worker.RequestStop();
    m_Worker.JoinThread();
}
} // namespace Enlighten
