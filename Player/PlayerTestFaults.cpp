/*
 * Plants faults for tests, as environment variables ask: an abort on a chosen thread, a main
 * thread that never comes back, named engine faults, or a quit at an exact step of a scene's load.
 * For the last, ArmRequestedQuitAtLoadStep fills one shared request and installs hooks, which then
 * follow the load from queueing through reading to activation. A quit at a read step makes the
 * main and loading threads wait for each other by way of atomic flags. Without MORIX_TEST_FAULTS
 * the three entry points do nothing.
 */
#include "Player/PlayerTestFaults.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadServices.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
#if MORIX_TEST_FAULTS
namespace
{
constexpr char kAbortThreadVariable[] = "MORIX_TEST_ABORT_THREAD";
constexpr char kEngineFaultsVariable[] = "MORIX_TEST_ENGINE_FAULTS";
constexpr char kBusyMainThreadVariable[] = "MORIX_TEST_BUSY_MAIN_THREAD";

__attribute__((noinline)) void AbortOnTheRenderThread(int) { std::abort(); }

__attribute__((noinline)) void AbortOnAJobWorker(void*)
{
    // The main thread may run queued jobs while it waits for others: the job goes back to the
    // queue until a worker takes it.
    if (CurrentThreadIsMainThread())
    {
        // Nothing is aborted on this path; the same function is queued again and this run of the
        // job simply ends.
        GetJobQueue()->ScheduleJob(&AbortOnAJobWorker, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
        return;
    }
    std::abort();
}

constexpr char kQuitAtLoadStepVariable[] = "MORIX_TEST_QUIT_AT_LOAD_STEP";
// Long enough for a loaded machine; a wait that runs out only makes the run miss its step.
constexpr auto kLoadStepWait = std::chrono::seconds(30);

// kCount only logs the steps, so that a later run can pick one. kRead quits while the loading
// thread is held in the middle of its reading, kActivation when the chosen integration step is
// reported.
enum class LoadStepKind
{
    kCount,
    kRead,
    kActivation,
};

// The name, kind and step are plain fields because they are filled before the hooks are installed
// and not changed afterwards. The fields that change during the load are atomic, since the loading
// thread and the main thread share them.
struct QuitAtLoadStep
{
    char scene[256] = {};
    LoadStepKind kind = LoadStepKind::kCount;
    int32_t step = 0;
    // Main thread: the named scene's first load was queued; later loads are not looked at.
    std::atomic<bool> loading{false};
    // Set at the last integration step; from then on IsTheLoad is false and the hooks ignore
    // further loads.
    std::atomic<bool> finished{false};
    // Set by the loading thread at the read step asked for.
    std::atomic<bool> readStepReached{false};
    // The latest read step reported, which the integration hook subtracts to number the activation
    // steps from 1.
    std::atomic<int32_t> reads{0};
};
QuitAtLoadStep s_QuitAtLoadStep;

bool IsTheLoad(const String& sceneName)
{
    return s_QuitAtLoadStep.loading.load() && !s_QuitAtLoadStep.finished.load() &&
           std::strcmp(sceneName.c_str(), s_QuitAtLoadStep.scene) == 0;
}

// Looks once a millisecond until the condition holds or the time runs out. The caller is not told
// which of the two ended the wait.
template<class Done>
void WaitForStep(Done done)
{
    const auto end = std::chrono::steady_clock::now() + kLoadStepWait;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RequestQuitAtLoadStep(const char* kind)
{
    LogPrintf("Quitting at %s step %d of the load of %s, as %s asks\n", kind, s_QuitAtLoadStep.step, s_QuitAtLoadStep.scene,
              kQuitAtLoadStepVariable);
    // Only raises the quit flag; the player then leaves by its ordinary way out.
    if (InputManager* input = InputManagerInstanceUnchecked())
        input->SetShouldQuit(true);
}

void OnSceneLoadQueueing(const String& sceneName)
{
    // Once loading is set it stays set, so a second load of the same scene is not armed again.
    if (s_QuitAtLoadStep.loading.load() || std::strcmp(sceneName.c_str(), s_QuitAtLoadStep.scene) != 0)
        return;
    // The loads ahead could need the main thread (an unused-asset collection does) before the
    // loading thread takes this one, while the main thread waits for it below: they go first.
    if (s_QuitAtLoadStep.kind == LoadStepKind::kRead)
        GetPreloadQueue().WaitForAllOperations();
    // Before the queueing: the loading thread may take the load at once.
    s_QuitAtLoadStep.loading = true;
}

void OnSceneLoadQueued(const String& sceneName)
{
    // Only the read kind needs the main thread to wait here; the activation kind asks for its quit
    // from the integration hook.
    if (!IsTheLoad(sceneName) || s_QuitAtLoadStep.kind != LoadStepKind::kRead)
        return;
    // The frame goes on, to its end and the quit, only once the loading thread is at the step.
    WaitForStep([] { return s_QuitAtLoadStep.readStepReached.load(); });
    RequestQuitAtLoadStep("read");
}

void OnSceneLoadObjectRead(const String& sceneName, int32_t step)
{
    if (!IsTheLoad(sceneName))
        return;
    // Stored for each kind of request, because the activation numbering depends on it.
    s_QuitAtLoadStep.reads = step;
    if (s_QuitAtLoadStep.kind == LoadStepKind::kCount)
        LogPrintf("Load of %s: read step %d\n", s_QuitAtLoadStep.scene, step);
    if (s_QuitAtLoadStep.kind != LoadStepKind::kRead || step != s_QuitAtLoadStep.step)
        return;
    // Must come before the wait below: the main thread is waiting for this flag and asks for the
    // quit only afterwards. The other way round, both threads would wait until a time limit ran
    // out.
    s_QuitAtLoadStep.readStepReached = true;
    // Held in mid-read until the quit stops the loading queue, which aborts the load.
    WaitForStep([] {
        // A store that no longer exists also ends the wait.
        const ObjectStore* store = GetObjectStorePtr();
        return store == nullptr || store->IsAborting();
    });
}

void OnSceneLoadIntegrationStep(const String& sceneName, int32_t step, bool last)
{
    if (!IsTheLoad(sceneName))
        return;
    // Integration steps are numbered on from the read steps: after 40 reads, step 43 is activation
    // step 3.
    const int32_t activationStep = step - s_QuitAtLoadStep.reads.load();
    if (s_QuitAtLoadStep.kind == LoadStepKind::kCount)
        LogPrintf("Load of %s: activation step %d%s\n", s_QuitAtLoadStep.scene, activationStep, last ? ", the last" : "");
    if (s_QuitAtLoadStep.kind == LoadStepKind::kActivation && activationStep == s_QuitAtLoadStep.step)
        RequestQuitAtLoadStep("activation");
    // Comes after the comparison above, so the last step can itself be the one that quits.
    if (last)
        s_QuitAtLoadStep.finished = true;
}

constexpr SceneLoadStepHooks kQuitAtLoadStepHooks = {&OnSceneLoadQueueing, &OnSceneLoadQueued, &OnSceneLoadObjectRead,
                                                     &OnSceneLoadIntegrationStep};
} // namespace

void ArmRequestedQuitAtLoadStep()
{
    const char* value = std::getenv(kQuitAtLoadStepVariable);
    if (value == nullptr)
        return;
    // The first colon ends the scene name, so a name containing one cannot be given.
    // "Level1:read:12" gives a name of 6 characters, the read kind and step 12.
    const char* colon = std::strchr(value, ':');
    const size_t nameLength = colon != nullptr ? size_t(colon - value) : 0;
    QuitAtLoadStep& request = s_QuitAtLoadStep;
    // The name must be shorter than the buffer, which leaves room for the terminator: at most 255
    // characters.
    bool valid = colon != nullptr && nameLength > 0 && nameLength < sizeof(request.scene);
    if (valid && std::strcmp(colon + 1, "count") == 0)
        request.kind = LoadStepKind::kCount;
    else if (valid && std::strncmp(colon + 1, "read:", 5) == 0)
        request.kind = LoadStepKind::kRead;
    else if (valid && std::strncmp(colon + 1, "activation:", 11) == 0)
        request.kind = LoadStepKind::kActivation;
    else
        valid = false;
    if (valid && request.kind != LoadStepKind::kCount)
    {
        // The second colon is certain to be there, because the prefix matched above includes it.
        const char* number = std::strchr(colon + 1, ':') + 1;
        char* end = nullptr;
        const long step = std::strtol(number, &end, 10);
        // Rejects an empty number, trailing text, zero and negative steps. A number too large for
        // long comes back as LONG_MAX and fails the upper bound.
        valid = end != number && *end == '\0' && step > 0 && step < INT32_MAX;
        request.step = static_cast<int32_t>(step);
    }
    // The kind and step may already be written at this point, but without the hooks nothing reads
    // them.
    if (!valid)
    {
        LogPrintf("%s=%s is not <scene>:read:<step>, <scene>:activation:<step> or <scene>:count\n", kQuitAtLoadStepVariable, value);
        return;
    }
    std::memcpy(request.scene, value, nameLength);
    request.scene[nameLength] = '\0';
    // Comes last, so that a hook cannot run before the request is complete.
    SetSceneLoadStepHooks(&kQuitAtLoadStepHooks);
}

void PlantRequestedTestFault()
{
    // Checked first and never left: the main thread sleeps in short steps for good, so the abort
    // variable is not read in such a run.
    if (std::getenv(kBusyMainThreadVariable) != nullptr)
    {
        LogPrintf("Keeping the main thread busy, as %s asks\n", kBusyMainThreadVariable);
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char* thread = std::getenv(kAbortThreadVariable);
    if (thread == nullptr)
        return;
    // A known name whose device or queue does not exist falls through to the message at the end,
    // like an unknown name.
    if (std::strcmp(thread, "render") == 0 && GetMainGfxDevice() != nullptr)
    {
        LogPrintf("Aborting on the render thread, as %s asks\n", kAbortThreadVariable);
        GetMainGfxDevice()->IssuePluginEventWithCallback(&AbortOnTheRenderThread, 0);
    }
    else if (std::strcmp(thread, "job-worker") == 0 && GetJobQueue() != nullptr)
    {
        LogPrintf("Aborting on a job worker, as %s asks\n", kAbortThreadVariable);
        GetJobQueue()->ScheduleJob(&AbortOnAJobWorker, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    }
    else
        LogPrintf("%s=%s names no thread this player can abort on\n", kAbortThreadVariable, thread);
}

void PlantRequestedEngineFaults()
{
    const char* list = std::getenv(kEngineFaultsVariable);
    if (list == nullptr)
        return;
    // Walks a list separated by commas without copying it; each pass handles one entry and moves
    // past its comma.
    for (const char* name = list; *name != '\0';)
    {
        const char* end = std::strchr(name, ',');
        const size_t length = end != nullptr ? size_t(end - name) : std::strlen(name);
        bool known = false;
        for (const TestFaultName& entry : kTestFaultNames)
        {
            // The length is compared first because the entry does not end with a null, and so that
            // a name which merely begins like a known one is not accepted.
            if (std::strlen(entry.name) == length && std::strncmp(entry.name, name, length) == 0)
            {
                LogPrintf("Planting the test fault %s, as %s asks\n", entry.name, kEngineFaultsVariable);
                PlantTestFaults(entry.fault);
                known = true;
            }
        }
        // Empty entries, as in "a,,b", are passed over in silence.
        if (!known && length > 0)
            LogPrintf("%s names no test fault \"%.*s\"\n", kEngineFaultsVariable, int(length), name);
        name += length;
        if (*name == ',')
            ++name;
    }
}
#else
// Empty versions keep the callers free of their own build condition.
void PlantRequestedTestFault() {}
void PlantRequestedEngineFaults() {}
void ArmRequestedQuitAtLoadStep() {}
#endif
} // namespace morix
