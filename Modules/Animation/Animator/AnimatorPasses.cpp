// The state and evaluation passes: one work record per Animator from the phase's animation
// outputs, the per-Animator work as job iterations, and between the batches the main-thread
// steps that call scripts, send messages and queue transform changes.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorHumanPoseJob.h"
#include "Modules/Animation/Animator/AnimatorJobs.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
namespace
{
enum class PassKind
{
    State,
    Evaluation,
};

struct PassRules
{
    PassKind kind = PassKind::State;
    bool includeDisabled = false;
};

bool SameHandle(const PlayableOutputHandle& a, const PlayableOutputHandle& b) { return a.node == b.node && a.version == b.version; }

// The source the Animator found for this output (pass-through playables already followed).
PlayableHandle BoundSourceFor(const Animator& animator, PlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    for (const AnimatorBoundOutput& record : animator.GetBoundOutputs())
        if (SameHandle(record.output, handle))
            return record.source;
    return PlayableHandle();
}

bool IsLivePlayable(const PlayableHandle& handle)
{
    const Playable* playable = Playable::FromHandle(handle);
    return playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation;
}

uint64_t ChangeMaskFor(const Animator& animator)
{
    if (animator.GetUpdateMode() != AnimatorUpdateMode::AnimatePhysics)
        return 0;
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetCombinedInterestMask(kTransformChangeAnimation) : 0;
}

bool TakesPart(Animator& animator, const PassRules& rules)
{
    if (!rules.includeDisabled && !animator.GetEnabled())
        return false;
    if (!animator.EnsureInitialized())
        return false;
    if (rules.kind == PassKind::Evaluation)
        return animator.IsVisible();
    // An update still pending (the first evaluation not run yet) is taken even when culled.
    const AvatarEvalMemory* memory = animator.GetAvatarBindingSet().memory;
    return animator.IsVisible() || animator.GetCullingMode() != AnimatorCullingMode::CullCompletely ||
           (memory != nullptr && memory->m_FirstEval != 0);
}

// The record of the Animator, made when it has none yet. Only an Animator with several bound
// outputs can already have one.
AnimatorWorkItem* RecordFor(Animator& animator, AnimatorWorkList& list)
{
    if (animator.GetBoundOutputs().size() > 1)
        for (AnimatorWorkItem& item : list)
            if (item.animator == &animator)
                return &item;
    Transform* transform = animator.GetGameObject().QueryTransform();
    if (transform == nullptr)
        return nullptr;
    AnimatorWorkItem& item = list.emplace_back();
    const TransformHierarchyHandle handle = transform->GetHierarchyHandle();
    item.hierarchy = handle.hierarchy;
    item.element = handle.index;
    item.changeMask = ChangeMaskFor(animator);
    item.animator = &animator;
    item.transform = transform;
    item.order = static_cast<uint32_t>(list.size() - 1);
    return &item;
}

void Prefetch(const void* address)
{
    if (address != nullptr)
        __builtin_prefetch(address);
}

// The list build reads a few records per output (the output, its Animator, the Animator's
// bound outputs, game object and avatar constant), each a miss once a thousand Animators no
// longer sit in the caches; it asks for them ahead, the output eight on, what the output names
// four on, what the Animator names two on.
void PrefetchOutputsAhead(const dynamic_array<PlayableOutput*>& outputs, size_t index)
{
    const size_t count = outputs.size();
    const auto animatorAt = [&outputs, count](size_t at) -> const Animator* {
        if (at >= count || outputs[at] == nullptr || outputs[at]->GetOutputType() != static_cast<int32_t>(PlayableType::Animation))
            return nullptr;
        return static_cast<const AnimationPlayableOutput*>(outputs[at])->GetTarget();
    };
    if (index + 8 < count)
        Prefetch(outputs[index + 8]);
    if (const Animator* animator = animatorAt(index + 4))
    {
        Prefetch(animator);
        Prefetch(&animator->GetBoundOutputs());
        Prefetch(&animator->GetAvatarBindingSet());
    }
    if (const Animator* animator = animatorAt(index + 2))
    {
        Prefetch(animator->GetBoundOutputs().data());
        Prefetch(animator->GetGameObjectPtr());
        Prefetch(animator->GetAvatarBindingSet().constant);
    }
}

// Whether an Animator that takes no part in the evaluation pass leaves the list as it would be
// built again: only when it is left out for a state whose change drops the kept list (disabled,
// culled), not for one it may leave by itself (initialization that failed and is tried again).
bool LeftOutForKeptState(Animator& animator, const PassRules& rules)
{
    if (!rules.includeDisabled && !animator.GetEnabled())
        return true;
    return rules.kind == PassKind::Evaluation && animator.IsInitialized() && !animator.IsVisible();
}

// With keepable, false when the list may not serve a later pass unchanged: a record without a
// transform, more playables than a record holds in itself (their storage is the pass's scratch)
// or an Animator left out for a state that changes without notice.
void BuildWorkLists(const dynamic_array<PlayableOutput*>& outputs, const PassRules& rules, AnimatorWorkList& list, AnimatorWorkList* ikList,
                    bool* keepable = nullptr)
{
    bool keep = true;
    // At most one record per output: the list never moves its records while it grows.
    list.reserve(list.size() + outputs.size());
    for (size_t index = 0; index < outputs.size(); ++index)
    {
        PrefetchOutputsAhead(outputs, index);
        PlayableOutput* output = outputs[index];
        if (output == nullptr || output->GetOutputType() != static_cast<int32_t>(PlayableType::Animation))
            continue;
        Animator* animator = static_cast<AnimationPlayableOutput*>(output)->GetTarget();
        if (animator == nullptr || output->GetSourcePlayable() == nullptr)
            continue;
        if (!TakesPart(*animator, rules))
        {
            keep = keep && LeftOutForKeptState(*animator, rules);
            continue;
        }
        const PlayableHandle source = BoundSourceFor(*animator, *output);
        if (!IsLivePlayable(source))
            continue;
        AnimatorWorkItem* item = RecordFor(*animator, list);
        if (item == nullptr)
        {
            keep = false;
            continue;
        }
        const AnimatorPlayableEntry entry{output->GetWeight(), source};
        const Playable* internal = animator->GetControllerPlayable();
        if (internal != nullptr && Playable::FromHandle(source) == internal)
            item->playables.push_front(entry);
        else
            item->playables.push_back(entry);
        keep = keep && item->playables.size() <= AnimatorPlayableEntries::kInline;
    }
    if (keepable != nullptr)
        *keepable = keep;
    if (ikList == nullptr)
        return;
    for (const AnimatorWorkItem& item : list)
    {
        const AnimatorAvatarBindingSet& avatar = item.animator->GetAvatarBindingSet();
        if (avatar.constant == nullptr || avatar.constant->m_Human.Get() == nullptr || avatar.workspace == nullptr)
            continue;
        avatar.workspace->m_RunIK = true;
        avatar.workspace->m_ComputeHints = true;
        AnimatorWorkItem& copy = ikList->emplace_back();
        copy.hierarchy = item.hierarchy;
        copy.element = item.element;
        copy.changeMask = item.changeMask;
        copy.animator = item.animator;
        copy.order = static_cast<uint32_t>(ikList->size() - 1);
    }
}

float PassTimeStep(const dynamic_array<PlayableOutput*>& outputs)
{
    for (const PlayableOutput* output : outputs)
        if (output != nullptr && output->GetGraph() != nullptr)
            return static_cast<float>(output->GetGraph()->GetLastDelta());
    return 0.0f;
}

float UnscaledTimeStep()
{
    const DirectorManager* director = GetDirectorManager();
    return director != nullptr ? director->GetFrameTime().unscaledDeltaTime : 0.0f;
}

float TimeStepFor(const Animator& animator, float timeStep, float unscaled)
{
    return animator.GetUpdateMode() == AnimatorUpdateMode::UnscaledTime && IsPlayModeActive() ? unscaled : timeStep;
}

// Records per job: a few jobs per thread keep every thread busy to the end without paying a
// job for each record.
uint32_t RecordsPerJob(uint32_t count)
{
    const uint32_t threads = static_cast<uint32_t>(std::max(GetJobWorkerCount(), 0)) + 1;
    return std::max(1u, count / (threads * 4));
}

// Groups per run of the group jobs (RunGroupJobs), half a job of RunIterations: a run costs
// one claim, and the pass waits for the last run taken, often by a worker that came a round of
// wake-ups after the others, so a smaller run halves that wait at the pass's end.
uint32_t GroupsPerRun(uint32_t count)
{
    const uint32_t threads = static_cast<uint32_t>(std::max(GetJobWorkerCount(), 0)) + 1;
    return std::max(1u, count / (threads * 8));
}

// A pass that builds its list over this many Animators or more for each worker it would keep
// busy wakes the sleeping workers ahead, before the build: they wake while the main thread builds
// the list and takes its steps before the jobs (some 80 us for the state pass over 1,000
// Animators), and are running when the jobs come instead of a round of wake-ups (tens of
// microseconds each) after. Fewer Animators a worker take less time than its wake-up; a pass
// that finds its list kept submits at once, with no time to gain, and wakes nobody ahead.
constexpr size_t kAnimatorsPerWokenWorker = 16;

void ExpectWideAnimatorPass(size_t animators)
{
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(GetJobWorkerCount(), 0)), animators / kAnimatorsPerWokenWorker);
    if (workers > 0)
        ExpectJobWorkSoon(static_cast<int32_t>(workers));
}

// The iterations of one batch, in jobs of consecutive records; the pass waits for all of them.
template<class Body>
void RunIterations(AnimatorWorkList& list, Body body)
{
    if (list.empty())
        return;
    if (!JobQueueExists())
    {
        // Without job workers (tools, early start-up) the iterations run here.
        for (AnimatorWorkItem& item : list)
            body(item);
        return;
    }
    struct Data
    {
        AnimatorWorkList* list;
        Body* body;
        uint32_t perJob;
    } data{&list, &body, RecordsPerJob(static_cast<uint32_t>(list.size()))};
    const uint32_t count = static_cast<uint32_t>(list.size());
    JobGroupHandle jobs;
    jobs.SubmitIterationsOrRunHere(
        [](void* userData, uint32_t index) {
            Data& d = *static_cast<Data*>(userData);
            const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(d.list->size()), (index + 1) * d.perJob);
            for (uint32_t i = index * d.perJob; i < end; ++i)
                (*d.body)((*d.list)[i]);
        },
        &data, (count + data.perJob - 1) / data.perJob, nullptr, kJobFlagStartAtOnce);
    SyncJobGroup(jobs);
}

// One job takes whole groups (consecutive ones), so no two jobs write one hierarchy.
void RunWriteJobs(AnimatorWorkList& list, const dynamic_array<AnimatorWriteGroup>& groups)
{
    if (groups.empty())
        return;
    if (!JobQueueExists())
    {
        for (const AnimatorWriteGroup& group : groups)
            RunWriteJob(list.data() + group.begin, group.end - group.begin);
        return;
    }
    struct Data
    {
        AnimatorWorkList* list;
        const dynamic_array<AnimatorWriteGroup>* groups;
        uint32_t perJob;
    } data{&list, &groups, RecordsPerJob(static_cast<uint32_t>(groups.size()))};
    const uint32_t count = static_cast<uint32_t>(groups.size());
    JobGroupHandle jobs;
    jobs.SubmitIterationsOrRunHere(
        [](void* userData, uint32_t index) {
            Data& d = *static_cast<Data*>(userData);
            const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(d.groups->size()), (index + 1) * d.perJob);
            for (uint32_t i = index * d.perJob; i < end; ++i)
            {
                const AnimatorWriteGroup& group = (*d.groups)[i];
                RunWriteJob(d.list->data() + group.begin, group.end - group.begin);
            }
        },
        &data, (count + data.perJob - 1) / data.perJob, nullptr, kJobFlagStartAtOnce);
    SyncJobGroup(jobs);
}

// The slot of the calling thread among the threads that run a pass's jobs, 0 to the workers:
// the main thread's 0, a main-queue worker's its index there plus one, so that each of them
// asks for the same runs of records in every pass and no two ask for the same ones, also once
// the queue has been made again with new workers. A thread that helps otherwise (one waiting
// for other jobs of the queue) takes the runs of a slot of its own choice.
uint32_t PassThreadSlot()
{
    const int32_t worker = GetJobWorkerIndex();
    if (worker >= 0)
        return static_cast<uint32_t>(worker) + 1;
    if (CurrentThreadIsMainThread())
        return 0;
    static std::atomic<uint32_t> s_Next{0};
    thread_local const uint32_t slot = s_Next.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

// The body over runs of whole groups, each run taken by one job, so that no two jobs touch one
// hierarchy. A job per thread takes runs until none is left: first those at its thread's slot
// (every threads-th run from it), then any other. An Animator's records so stay with one
// processor from pass to pass, in its cache, instead of moving to whichever took the job.
template<class Body>
void RunGroupJobs(AnimatorWorkList& list, const dynamic_array<AnimatorWriteGroup>& groups, Body body)
{
    if (groups.empty())
        return;
    if (!JobQueueExists())
    {
        for (const AnimatorWriteGroup& group : groups)
            body(list.data() + group.begin, group.end - group.begin);
        return;
    }
    const uint32_t count = static_cast<uint32_t>(groups.size());
    const uint32_t perRun = GroupsPerRun(count);
    const uint32_t runs = (count + perRun - 1) / perRun;
    const uint32_t threads = static_cast<uint32_t>(std::max(GetJobWorkerCount(), 0)) + 1;
    // One claim word per run, each on a cache line of its own (the threads take runs at once
    // and would otherwise pass one line between them); without room for them each run is a job
    // of its own.
    constexpr uint32_t kClaimStride = 64 / sizeof(uint32_t);
    dynamic_array<uint32_t> claims(kMemTempJobAlloc);
    claims.resize_initialized(size_t(runs) * kClaimStride, 0u);
    const bool claimed = claims.size() == size_t(runs) * kClaimStride;
    struct Data
    {
        AnimatorWorkList* list;
        const dynamic_array<AnimatorWriteGroup>* groups;
        Body* body;
        uint32_t perRun;
        uint32_t runs;
        uint32_t threads;
        uint32_t* claims;

        void Run(uint32_t run) const
        {
            const dynamic_array<AnimatorWriteGroup>& all = *groups;
            const uint32_t first = run * perRun;
            const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(all.size()), first + perRun);
            if (first >= end)
                return;
            // Groups are consecutive runs of the list: one call over the run's records.
            const uint32_t begin = all[first].begin;
            (*body)(list->data() + begin, all[end - 1].end - begin);
        }
        void Take(uint32_t run) const
        {
            if (std::atomic_ref<uint32_t>(claims[size_t(run) * kClaimStride]).exchange(1u, std::memory_order_acquire) == 0u)
                Run(run);
        }
    } data{&list, &groups, &body, perRun, runs, threads, claimed ? claims.data() : nullptr};
    JobGroupHandle jobs;
    if (!claimed)
    {
        jobs.SubmitIterationsOrRunHere([](void* userData, uint32_t index) { static_cast<Data*>(userData)->Run(index); }, &data, runs,
                                       nullptr, kJobFlagStartAtOnce);
        SyncJobGroup(jobs);
        return;
    }
    jobs.SubmitIterationsOrRunHere(
        [](void* userData, uint32_t) {
            const Data& d = *static_cast<Data*>(userData);
            const uint32_t home = PassThreadSlot() % d.threads;
            for (uint32_t run = home; run < d.runs; run += d.threads)
                d.Take(run);
            // Then the runs of threads that have not come (yet), each from a place of its own.
            const uint32_t start = static_cast<uint32_t>(uint64_t(d.runs) * home / d.threads);
            for (uint32_t k = 0; k < d.runs; ++k)
                d.Take((start + k) % d.runs);
        },
        &data, std::min(threads, runs), nullptr, kJobFlagStartAtOnce);
    SyncJobGroup(jobs);
}

void StatePassOver(const dynamic_array<PlayableOutput*>& outputs, bool includeDisabled)
{
    ExpectWideAnimatorPass(outputs.size());
    const float timeStep = PassTimeStep(outputs);
    const float unscaled = UnscaledTimeStep();
    for (PlayableOutput* output : outputs)
        if (output != nullptr && output->GetOutputType() == static_cast<int32_t>(PlayableType::Animation))
            if (Animator* animator = static_cast<AnimationPlayableOutput*>(output)->GetTarget())
                if (!animator->HasBoundPlayables())
                    animator->EnsureInitialized();

    AnimatorWorkList list(kMemTempJobAlloc);
    BuildWorkLists(outputs, PassRules{PassKind::State, includeDisabled}, list, nullptr);

    for (AnimatorWorkItem& item : list)
    {
        Animator& animator = *item.animator;
        const float step = TimeStepFor(animator, timeStep, unscaled);
        const float speed = AnimatorPassAccess::Speed(animator);
        const AnimatorRecorderMode mode = animator.GetRecorderMode();
        const bool reverse = mode == AnimatorRecorderMode::Record && speed < 0.0f;
        const bool playback = mode == AnimatorRecorderMode::Playback || reverse;
        AnimatorControllerPlayable* internal = animator.GetControllerPlayable();
        // The recorder step. Recording backward plays the recording back from where it stands,
        // by the step at the (negative) speed.
        if (reverse)
            animator.MovePlaybackTo(animator.GetRecorder().GetCurrentTime() + step * speed);
        else if (mode == AnimatorRecorderMode::Record && internal != nullptr)
            // Forward again after going backward: the state machines advance from here on.
            if (ControllerMemory* memory = internal->GetControllerMemory())
                memory->m_InPlayback = false;
        const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
        if (avatar.input != nullptr)
            avatar.input->m_DeltaTime = playback ? AnimatorPassAccess::TakePlaybackDelta(animator) : step;
        SyncJobGroup(animator.GetPendingJob());
        if (avatar.memory != nullptr)
            avatar.memory->m_SkeletonPoseOutputReady = 0;
        if (playback && internal != nullptr && internal->GetControllerMemory() != nullptr && avatar.input != nullptr)
        {
            const float delta = avatar.input->m_DeltaTime;
            if (internal->GetPlayState() == static_cast<int32_t>(PlayState::Paused) && !(delta == 0.0f && animator.GetEnabled()))
                internal->Play();
            internal->UpdateStateMachines(delta);
        }
    }

    RunIterations(list, [](AnimatorWorkItem& item) { RunStateJob(item, (item.animator->GetFlags() & kAnimatorFiringEvents) == 0); });

    {
        AnimatorNoImmediateDestruction restriction;
        for (AnimatorWorkItem& item : list)
        {
            Animator& animator = *item.animator;
            if (!animator.IsInitialized())
                continue;
            FireCollectedAnimationEvents(item);
            // Enter, exit and update of the states the machines just stepped through.
            if (animator.HasStateMachineBehaviours())
                animator.SendStateMachineMessages(kStateMachineMessagesOfStatePass);
        }
    }

    for (AnimatorWorkItem& item : list)
    {
        Animator& animator = *item.animator;
        for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
            playable->AdvanceFirstEval();
        if (animator.IsInitialized())
            RunRootMotionStep(item);
        if (!animator.IsVisible())
            if (AvatarEvalMemory* memory = animator.GetAvatarBindingSet().memory)
                AvatarEvalMemoryUpdateFirstEval(*memory, TimeStepFor(animator, timeStep, unscaled));
    }
}

// A job's records each start with misses on their hierarchy's arrays, which the writes of the
// last pass (or the transforms' other users) left in another processor's cache: asked for one
// record ahead, the hierarchy's record itself two ahead.
void PrefetchRecordAhead(const AnimatorWorkItem* items, uint32_t count, uint32_t next)
{
    if (next + 1 < count)
        Prefetch(items[next + 1].hierarchy);
    const TransformHierarchy* hierarchy = items[next].hierarchy;
    if (hierarchy == nullptr)
        return;
    const uint32_t used = std::min(hierarchy->GetUsedCount(), hierarchy->capacity);
    const char* trs = reinterpret_cast<const char*>(hierarchy->localTRS);
    for (size_t offset = 0, bytes = size_t(used) * sizeof(TransformTRS); offset < bytes; offset += 64)
        Prefetch(trs + offset);
    Prefetch(hierarchy->transforms);
    Prefetch(hierarchy->elementChanged);
    Prefetch(hierarchy->elementInterest);
    Prefetch(hierarchy->nextIndices);
    Prefetch(hierarchy->subtreeSizes);
}

// Without IK callbacks between the pose and the writes: each job evaluates its run of records
// and writes them at once, while their values are still in its cache. A record's evaluation
// reads only its own hierarchy, which only its group writes. Then the main thread's share of the
// write pass, in list order.
void RunPoseAndWriteJobs(AnimatorWorkList& list, const dynamic_array<AnimatorWriteGroup>& groups, float timeStep, float unscaled)
{
    RunGroupJobs(list, groups, [timeStep, unscaled](AnimatorWorkItem* items, uint32_t count) {
        // Group by group (records of one hierarchy lie together): all poses, then the writes.
        for (uint32_t begin = 0, end = 0; begin < count; begin = end)
        {
            for (end = begin + 1; end < count && items[end].hierarchy == items[begin].hierarchy;)
                ++end;
            if (end < count)
                PrefetchRecordAhead(items, count, end);
            for (uint32_t i = begin; i < end; ++i)
            {
                // The write job writes only what this pass evaluated.
                if (AvatarHumanWorkspace* workspace = items[i].animator->GetAvatarBindingSet().workspace)
                    workspace->m_AnimatorFlag = true;
                RunEvaluateJob(items[i]);
            }
            RunWriteJob(items + begin, end - begin);
            for (uint32_t i = begin; i < end; ++i)
                PrepareWritePass(items[i], TimeStepFor(*items[i].animator, timeStep, unscaled));
        }
    });
    AnimatorNoImmediateDestruction restriction;
    const uint32_t count = static_cast<uint32_t>(list.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        // The hierarchies the jobs wrote sit in the workers' caches: asked for a few records on.
        if (i + 4 < count && list[i + 4].writePass == AnimatorWritePassStep::QueueHierarchy)
            Prefetch(list[i + 4].changedHierarchy);
        AnimatorWorkItem& item = list[i];
        FinishWritePass(item, TimeStepFor(*item.animator, timeStep, unscaled), unscaled);
    }
}

// The evaluation pass's list kept from pass to pass (no IK records, no disabled Animators asked
// for), with what it was built from: the outputs and the change counts of the Animators, the
// outputs and the transforms' hierarchy bindings, and the change dispatch's interest in
// animation (the records' change masks).
struct KeptEvaluationList
{
    AnimatorWorkList list{kMemAnimation};
    dynamic_array<AnimatorWriteGroup> groups{kMemAnimation};
    dynamic_array<PlayableOutput*> outputs{kMemAnimation};
    uint64_t animatorEpoch = 0;
    uint64_t outputEpoch = 0;
    uint64_t transformEpoch = 0;
    uint64_t interestMask = 0;
    // The outputs have IK records: passes over them build their own lists (kept only to know
    // that without building).
    bool withIK = false;
};

struct KeptListState
{
    // Main thread: the Animators' and the passes' changes all come from it.
    uint64_t animatorEpoch = 0;
    KeptEvaluationList* kept = nullptr;
    // A pass uses the kept list: a pass it starts (a script's) builds its own, and a change
    // frees the list only once the pass is done.
    bool inUse = false;
};

KeptListState& KeptLists()
{
    static KeptListState state;
    return state;
}

void FreeKeptList()
{
    KeptListState& state = KeptLists();
    if (state.kept != nullptr)
        MORIX_DELETE(state.kept, kMemAnimation);
    state.kept = nullptr;
}

uint64_t AnimationInterestMask()
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetCombinedInterestMask(kTransformChangeAnimation) : 0;
}

bool KeptListHolds(const KeptEvaluationList& kept, const dynamic_array<PlayableOutput*>& outputs, uint64_t animatorEpoch,
                   uint64_t interestMask)
{
    return kept.animatorEpoch == animatorEpoch && kept.outputEpoch == PlayableOutput::GetChangeEpoch() &&
           kept.transformEpoch == Transform::GetHierarchyBindingEpoch() && kept.interestMask == interestMask &&
           kept.outputs.size() == outputs.size() &&
           (outputs.empty() || std::memcmp(kept.outputs.data(), outputs.data(), outputs.size() * sizeof(PlayableOutput*)) == 0);
}

// The kept list for these outputs, built when it no longer holds; null when the pass must
// build a list of its own (IK records, a pass inside a pass, no memory). The list is marked in
// use; the caller ends the use with EndKeptListUse. wokeWorkers tells whether the workers were
// woken ahead for a build.
KeptEvaluationList* BeginKeptListUse(const dynamic_array<PlayableOutput*>& outputs, bool& wokeWorkers)
{
    KeptListState& state = KeptLists();
    if (state.inUse)
        return nullptr;
    const uint64_t interestMask = AnimationInterestMask();
    if (state.kept != nullptr && KeptListHolds(*state.kept, outputs, state.animatorEpoch, interestMask))
    {
        if (state.kept->withIK)
            return nullptr;
        state.inUse = true;
        return state.kept;
    }
    FreeKeptList();
    // A pass that builds the list has the time of the build to wake the workers ahead.
    if (!wokeWorkers)
        ExpectWideAnimatorPass(outputs.size());
    wokeWorkers = true;
    KeptEvaluationList* kept = MORIX_NEW(KeptEvaluationList, kMemAnimation);
    if (kept == nullptr)
        return nullptr;
    // The counts before the build: a change the build itself makes (an Animator initialized
    // on its way) leaves the list unkept.
    const uint64_t animatorEpoch = state.animatorEpoch;
    kept->outputEpoch = PlayableOutput::GetChangeEpoch();
    kept->transformEpoch = Transform::GetHierarchyBindingEpoch();
    kept->interestMask = interestMask;
    bool keepable = false;
    AnimatorWorkList ikList(kMemTempJobAlloc);
    // In use from the build on: an Animator initialized on the way may start a pass of its own.
    state.inUse = true;
    BuildWorkLists(outputs, PassRules{PassKind::Evaluation, false}, kept->list, &ikList, &keepable);
    kept->withIK = !ikList.empty();
    if (kept->withIK)
    {
        kept->list.clear();
        kept->list.shrink_to_fit();
        state.inUse = false;
    }
    else
        GroupWorkListByHierarchy(kept->list, kept->groups);
    kept->outputs.assign(outputs.begin(), outputs.end());
    kept->animatorEpoch = animatorEpoch;
    keepable = keepable && kept->outputs.size() == outputs.size() && KeptListHolds(*kept, outputs, state.animatorEpoch, interestMask);
    if (kept->withIK)
    {
        // Kept only while it holds; the pass builds its own list (the flags it sets included).
        if (keepable)
            state.kept = kept;
        else
            MORIX_DELETE(kept, kMemAnimation);
        return nullptr;
    }
    // An unkept list serves this pass alone and goes with its end.
    kept->animatorEpoch = keepable ? animatorEpoch : animatorEpoch - 1;
    state.kept = kept;
    return kept;
}

void EndKeptListUse(KeptEvaluationList& kept)
{
    KeptListState& state = KeptLists();
    state.inUse = false;
    if (kept.animatorEpoch != state.animatorEpoch)
        FreeKeptList();
}

void EvaluationPassOver(const dynamic_array<PlayableOutput*>& outputs, bool includeDisabled)
{
    // Even a kept list takes its checks over every output before the jobs (tens of
    // microseconds over 1,000 under load): the sleeping workers wake meanwhile.
    ExpectWideAnimatorPass(outputs.size());
    bool wokeWorkers = true;
    const float timeStep = PassTimeStep(outputs);
    const float unscaled = UnscaledTimeStep();
    if (!includeDisabled)
        if (KeptEvaluationList* kept = BeginKeptListUse(outputs, wokeWorkers))
        {
            RunPoseAndWriteJobs(kept->list, kept->groups, timeStep, unscaled);
            EndKeptListUse(*kept);
            return;
        }
    AnimatorWorkList list(kMemTempJobAlloc);
    AnimatorWorkList ikList(kMemTempJobAlloc);
    BuildWorkLists(outputs, PassRules{PassKind::Evaluation, includeDisabled}, list, &ikList);
    dynamic_array<AnimatorWriteGroup> groups(kMemTempJobAlloc);
    GroupWorkListByHierarchy(list, groups);
    if (ikList.empty())
    {
        RunPoseAndWriteJobs(list, groups, timeStep, unscaled);
        return;
    }

    int32_t ikLayerCount = 0;
    for (AnimatorWorkItem& item : list)
    {
        if (AvatarHumanWorkspace* workspace = item.animator->GetAvatarBindingSet().workspace)
            workspace->m_AnimatorFlag = true;
        ikLayerCount = std::max(ikLayerCount, item.animator->GetMaxLayerCount());
    }
    dynamic_array<AnimatorWriteGroup> ikGroups(kMemTempJobAlloc);
    GroupWorkListByHierarchy(ikList, ikGroups);
    RunIterations(list, [](AnimatorWorkItem& item) { RunEvaluateJob(item); });
    // The IK callbacks below run scripts: the write jobs after them look the transforms up.
    for (AnimatorWorkItem& item : list)
        item.transform = nullptr;
    {
        RunIterations(ikList, [&ikList](AnimatorWorkItem& item) {
            AnimatorHumanPoseJobStep(ikList.data(), static_cast<uint32_t>(&item - ikList.data()));
        });
        RunIterations(ikList, [](AnimatorWorkItem& item) { RunIKJob(item); });
        RunWriteJobs(ikList, ikGroups);
        for (int32_t layer = 0; layer < ikLayerCount; ++layer)
        {
            for (AnimatorWorkItem& item : ikList)
            {
                Animator& animator = *item.animator;
                bool active = false;
                for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
                    active = active ||
                             (playable->IsInitialized() && playable->GetLayerCount() > layer && ControllerLayerHasIKPass(*playable, layer));
                if (active)
                    RunIKCallbacks(animator, layer);
                if (AvatarHumanWorkspace* workspace = animator.GetAvatarBindingSet().workspace)
                {
                    workspace->m_ComputeHints = false;
                    workspace->m_RunIK = active;
                    workspace->m_AnimatorFlag = active;
                }
            }
            RunIterations(ikList, [](AnimatorWorkItem& item) { RunIKJob(item); });
            RunWriteJobs(ikList, ikGroups);
        }
    }
    RunWriteJobs(list, groups);

    AnimatorNoImmediateDestruction restriction;
    for (AnimatorWorkItem& item : list)
        RunWritePass(item, TimeStepFor(*item.animator, timeStep, unscaled), unscaled);
}
} // namespace

namespace
{
// True when no two records share a hierarchy, found through an open-addressed table of at least
// twice the records' count; without room for the table the answer is false.
bool HierarchiesDistinct(const AnimatorWorkList& list)
{
    const size_t count = list.size();
    if (count < 2)
        return true;
    size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    dynamic_array<const TransformHierarchy*> table(kMemTempJobAlloc);
    table.resize_initialized(capacity, nullptr);
    if (table.size() != capacity)
        return false;
    const size_t mask = capacity - 1;
    for (const AnimatorWorkItem& item : list)
    {
        // Records without a hierarchy are never grouped together with another record here.
        if (item.hierarchy == nullptr)
            return false;
        size_t slot = size_t((uint64_t(reinterpret_cast<uintptr_t>(item.hierarchy)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (table[slot] != nullptr)
        {
            if (table[slot] == item.hierarchy)
                return false;
            slot = (slot + 1) & mask;
        }
        table[slot] = item.hierarchy;
    }
    return true;
}
} // namespace

void BuildAnimatorWorkList(const dynamic_array<PlayableOutput*>& outputs, bool evaluationPass, bool includeDisabled, AnimatorWorkList& list,
                           AnimatorWorkList* ikList)
{
    BuildWorkLists(outputs, PassRules{evaluationPass ? PassKind::Evaluation : PassKind::State, includeDisabled}, list, ikList);
}

void GroupWorkListByHierarchy(AnimatorWorkList& list, dynamic_array<AnimatorWriteGroup>& groups)
{
    // Stable by construction: the build order breaks ties, so Animators sharing a hierarchy
    // write in the same order every run, whatever the worker count. The sort runs over small
    // keys and each record then moves once, into its place; without room for the keys the
    // records are sorted where they stand.
    struct SortKey
    {
        const TransformHierarchy* hierarchy;
        uint32_t order;
        uint32_t index;
    };
    const auto before = [](const auto& a, const auto& b) {
        if (a.hierarchy != b.hierarchy)
            return std::less<const TransformHierarchy*>()(a.hierarchy, b.hierarchy);
        return a.order < b.order;
    };
    const uint32_t count = static_cast<uint32_t>(list.size());
    groups.clear();
    if (HierarchiesDistinct(list) && groups.reserve(count))
    {
        for (uint32_t i = 0; i < count; ++i)
            groups.push_back(AnimatorWriteGroup{i, i + 1});
        return;
    }
    dynamic_array<SortKey> keys(kMemTempJobAlloc);
    AnimatorWorkList sorted(list.GetLabel());
    keys.resize_uninitialized(count);
    if (keys.size() == count && sorted.reserve(count))
    {
        for (uint32_t i = 0; i < count; ++i)
            keys[i] = SortKey{list[i].hierarchy, list[i].order, i};
        std::sort(keys.begin(), keys.end(), before);
        for (const SortKey& key : keys)
            sorted.push_back(std::move(list[key.index]));
        list.swap(sorted);
    }
    else
        std::sort(list.begin(), list.end(), before);
    groups.clear();
    for (uint32_t i = 0; i < list.size(); ++i)
        if (groups.empty() || list[groups.back().begin].hierarchy != list[i].hierarchy)
            groups.push_back(AnimatorWriteGroup{i, i + 1});
        else
            groups.back().end = i + 1;
}

void InvalidateAnimatorPassLists()
{
    KeptListState& state = KeptLists();
    ++state.animatorEpoch;
    if (!state.inUse)
        FreeKeptList();
}

void RunAnimatorStatePass(const dynamic_array<PlayableOutput*>& outputs) { StatePassOver(outputs, false); }

void RunAnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs) { EvaluationPassOver(outputs, false); }

void RunAnimatorImmediateUpdate(const dynamic_array<PlayableOutput*>& outputs, bool runStatePass, bool runEvaluationPass,
                                bool includeDisabled)
{
    if (runStatePass)
        StatePassOver(outputs, includeDisabled);
    if (runEvaluationPass)
        EvaluationPassOver(outputs, includeDisabled);
}

void RunAnimatorManualUpdate(Animator& animator, float deltaTime)
{
    if (!animator.GetGameObject().IsActive())
        return;
    animator.EnsureInitialized();
    AnimatorControllerPlayable* internal = animator.GetControllerPlayable();
    PlayableGraph* graph = animator.GetGraph();
    AnimationPlayableOutput* output = animator.GetOutput();
    if (internal == nullptr || graph == nullptr || output == nullptr)
        return;
    // The graph's frame counter moves on around the step, as for a manual evaluation.
    graph->AdvanceFrameId();
    graph->EvaluateOutputs(PlayableEvaluationType::ManualEvaluate, 0, 0, false, deltaTime);
    graph->AdvanceFrameId();
    internal->AdvanceFirstEval();
    dynamic_array<PlayableOutput*> outputs(kMemTempJobAlloc);
    outputs.push_back(output);
    RunAnimatorImmediateUpdate(outputs, true, true, true);
}

void RunAnimatorImmediateUpdate(Animator& animator, bool stepStateMachines)
{
    AnimationPlayableOutput* output = animator.GetOutput();
    if (output == nullptr)
        return;
    dynamic_array<PlayableOutput*> outputs(kMemTempJobAlloc);
    outputs.push_back(output);
    RunAnimatorImmediateUpdate(outputs, stepStateMachines, true, true);
}
} // namespace morix
