/*
 * Plays one clip in an animation graph by sampling it into value arrays, a root motion record and
 * a human pose. AllocateBindings finds the clip's muscle data and makes the sample buffers, and
 * the time setters keep the previous time beside the new one. The root pass then samples both
 * times and leaves the current sample, the cycle position and a copy of the motion in members. The
 * pose pass builds on those, running the root pass itself when m_Evaluated says it has not
 * happened yet. Event collection maps the same two times to clip time through ClipSampleTime, so
 * events and samples agree.
 */
#include "Modules/Animation/Playables/AnimationClipPlayable.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Evaluation/ClipHumanPose.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipRootMotion.h"
#include "Modules/Animation/Evaluation/ClipTime.h"
#include "Modules/Animation/Evaluation/ClipValues.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/SkeletonPoseValues.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// No inputs may be connected to a clip playable.
constexpr uint32_t kClipRestrictions = 1;
// Events exactly at the start of the first advance still fire.
constexpr float kFirstAdvanceWiden = 1e-6f;
// A transition's exit this close to the clip's stop is taken as the stop itself, so rounding
// cannot keep the two apart.
constexpr float kStopSnap = 1e-6f;

// Lets the passes use a curve index without a null check: a missing entry, or one without curves,
// gives the shared empty index.
const ValueArrayCurveIndex& CurvesOf(const AnimationClipBindingEntry* entry)
{
    // Static because a reference to it is returned; a local would be gone by the time the caller
    // read it.
    static const ValueArrayCurveIndex kNone;
    return entry != nullptr && entry->curves != nullptr ? *entry->curves : kNone;
}

// A whole number of cycles as an integer; 0 for NaN, the nearest end for what does not fit.
int64_t WholeCycles(float cycles)
{
    // Only NaN differs from itself, and converting NaN to an integer is undefined.
    if (cycles != cycles)
        return 0;
    // Well inside the 64-bit range, so the cast is defined, and the difference of two results, at
    // most about 2e15, cannot overflow. The cast truncates toward zero: 2.9 gives 2 and -0.5 gives
    // 0.
    constexpr float kLimit = 1e15f;
    return static_cast<int64_t>(cycles > kLimit ? kLimit : cycles < -kLimit ? -kLimit : cycles);
}

// Generic root motion comes from the avatar's root-motion node when the clip has no root or
// motion curves of its own (those carry a motion made for the clip, and win).
bool TakesNodeRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, bool clipHasRootCurves)
{
    // The pointer tests guard what SampleRootMotionNode dereferences without checking. A bone
    // index of -1 means the avatar has no root-motion node.
    return constant.rootMotion && !input.additive && !clipHasRootCurves && constant.avatar != nullptr &&
           constant.avatar->m_RootMotionBoneIndex != -1 && constant.nodeSlots != nullptr && constant.defaultValues != nullptr;
}

// The root-motion node relative to the avatar root in the clip's samples at both times and at
// its start and stop; what the clip does not animate stands at the defaults.
bool SampleRootMotionNode(const AnimationEvaluationConstant& constant, const ClipMuscleConstant& muscle, const ValueArrayCurveIndex& curves,
                          const ClipOutput& previous, const ClipOutput& current, ClipRootXforms& roots)
{
    // The working arrays are temporary and shaped like the defaults, so the avatar's node slots
    // index them just as they index the animator's values.
    AnimationAllocator scratch(kMemTempJobAlloc);
    const ValueArray& defaults = *constant.defaultValues;
    ValueArray* first = ValueArrayAllocLike(defaults, scratch);
    ValueArray* second = ValueArrayAllocLike(defaults, scratch);
    ValueArray* reference = ValueArrayAllocLike(defaults, scratch);
    ValueArrayMask* mask = ValueArrayMaskAllocLike(defaults, scratch);
    // A failed allocation makes the function return false, and the root pass then falls back on
    // the clip's own motion curves.
    bool done = first != nullptr && second != nullptr && reference != nullptr && mask != nullptr;
    const AvatarConstant& avatar = *constant.avatar;
    // Works out the node's transform from one full set of values; false means it could not be had,
    // which ends the sampling.
    const auto node = [&](const ValueArray& values, xform& out) {
        return RootMotionNodeFromValues(avatar, values, constant.nodeSlots, constant.nodeSlotCount, scratch, out);
    };
    if (done)
    {
        // Both samples share one mask, since the mask is not read between the two writes; the node
        // is computed from the values alone.
        ClipOutputToValues(defaults, previous, curves, 4, *first, *mask, false, nullptr);
        ClipOutputToValues(defaults, current, curves, 4, *second, *mask, false, nullptr);
        done = node(*first, roots.previous) && node(*second, roots.current);
    }
    if (done)
    {
        // The arrays still hold the two samples, so they go back to the defaults before the start
        // and stop values are written. The source comes first here, whereas MotionOutputCopy takes
        // its destination first.
        ValueArrayCopy(defaults, *first);
        ValueArrayCopy(defaults, *second);
        // The mask limits what ClipDeltasToValues writes. Filling it lets the start and stop
        // values through whatever the two samples left in it.
        ValueArrayMaskFill(*mask, true);
        ClipDeltasToValues(muscle, curves, *mask, *first, *second, *reference);
        done = node(*first, roots.start) && node(*second, roots.stop);
    }
    // Reached on failure as well, so the arrays that were allocated go back in reverse order
    // before the allocator ends.
    ValueArrayMaskFree(mask, scratch);
    ValueArrayFree(reference, scratch);
    ValueArrayFree(second, scratch);
    ValueArrayFree(first, scratch);
    return done;
}

// Turns the record's velocities into movement over its time step, unless the animator blends
// velocities linearly and wants them per second. With a step of 0.5, a velocity of 2 becomes 1; w
// is left alone. It must run once per record, as a second call would multiply by the step again.
void ScaleByTimeStep(RootMotionRecord& record, const AnimationEvaluationInput& input)
{
    if (input.avatarInput != nullptr && input.avatarInput->linearVelocityBlending)
        return;
    const float dt = record.m_DeltaTime;
    for (float4* vector : {&record.m_Velocity, &record.m_AngularVelocity})
        *vector = float4(vector->x * dt, vector->y * dt, vector->z * dt, vector->w);
}

// Additive layers take the values relative to the clip's reference; loop blending moves them
// toward the start by the place in the cycle.
void MakeValuesRelative(const ClipMuscleConstant& muscle, const ValueArrayCurveIndex& curves, const AnimationEvaluationOutput& output,
                        bool additive, float cyclePosition, AnimationAllocator& scratch)
{
    // Start, stop and reference come from one ClipDeltasToValues call, though each branch reads
    // just part of them. If one allocation fails, the values stay as sampled.
    ValueArray* start = ValueArrayAllocLike(*output.values, scratch);
    ValueArray* stop = ValueArrayAllocLike(*output.values, scratch);
    ValueArray* reference = ValueArrayAllocLike(*output.values, scratch);
    if (start != nullptr && stop != nullptr && reference != nullptr)
    {
        ClipDeltasToValues(muscle, curves, *output.mask, *start, *stop, *reference);
        // Only what this pass wrote is masked: the root values alone when not writing values.
        if (additive)
            ValueArraySub(*reference, *output.mask, *output.values);
        else
            ValueArrayAddDelta(*start, *stop, *output.mask, *output.values, cyclePosition);
    }
    ValueArrayFree(reference, scratch);
    ValueArrayFree(stop, scratch);
    ValueArrayFree(start, scratch);
}

// The motion at the animator's match-target time, relative to the record's current motion, as its
// extra transform.
void WriteMatchTargetMotion(const AnimationEvaluationConstant& constant, const AnimationAvatarInput& avatar,
                            const ClipMuscleConstant& muscle, const ClipMemory& clipMemory, float timeScale, bool removeStartOffset,
                            RootMotionRecord& record, AnimationAllocator& scratch)
{
    // Samples the clip a third time, at the target time, into buffers of its own. The playable's
    // current sample, which the pose pass still needs, is left untouched.
    const Clip& samples = *muscle.m_Clip.Get();
    ClipOutput* target = CreateClipOutput(samples, scratch);
    // A clone, because evaluating at a distant time updates the clip memory it is given.
    ClipMemory* targetMemory = CloneClipMemory(clipMemory, scratch);
    RootMotionRecord* targetMotion = scratch.Construct<RootMotionRecord>(alignof(RootMotionRecord));
    if (target != nullptr && targetMemory != nullptr && targetMotion != nullptr)
    {
        // Local outputs, so that m_CyclePosition keeps the place of the current time and not of
        // the target.
        float position = 0.0f, targetCycles = 0.0f;
        const float targetTime = ClipSampleTime(muscle.m_LoopTime, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset, timeScale,
                                                avatar.targetNormalizedTime, position, targetCycles);
        EvaluateClip(samples, targetTime, *targetMemory, *target);
        ClipMuscleInput timing;
        // With equal times and the same values passed twice, there is no movement between samples;
        // what is wanted is the motion transform at that instant.
        timing.m_Time = timing.m_PreviousTime = avatar.targetNormalizedTime;
        timing.m_Speed = timeScale;
        timing.m_RelativeToStart = removeStartOffset;
        EvaluateClipMotion(muscle, timing, target->m_Values, target->m_Values, *targetMotion, constant.humanoid);
        const xform& x = record.m_MotionX;
        xform goal = targetMotion->m_MotionX;
        // A humanoid's body (1) or IK goal (2 to 5) at that time, placed by the motion there.
        const int32_t part = avatar.targetBodyPart;
        // Other parts, and clips that are not humanoid, keep the plain motion transform as the
        // goal, as happens when the pose cannot be allocated.
        HumanPose* pose = constant.humanoid && part >= 1 && part <= 5 ? scratch.Construct<HumanPose>(alignof(HumanPose)) : nullptr;
        if (pose != nullptr)
        {
            HumanPoseReset(*pose);
            EvaluateClipHumanPose(muscle, timing, target->m_Values, *targetMotion, *pose);
            // Part 1 is the body; parts 2 to 5 map to goal indices 0 to 3, so part 4 reads
            // m_GoalArray[2].
            goal = XformMul(goal, part == 1 ? pose->m_RootX : pose->m_GoalArray[part - 2].m_X);
            scratch.Deallocate(pose);
        }
        // Expresses the goal in the frame of the current motion: subtract its position, undo its
        // rotation, then divide by its scale. With no rotation, a motion at x = 1 with scale 2 and
        // a goal at x = 5 give a relative x of (5 - 1) / 2 = 2. Multiplying the motion by the
        // result leads back to the goal.
        const float4 inverse = QuatConj(x.q);
        const float4 reciprocal = RcpSafe(float4(x.s.x, x.s.y, x.s.z, 1.0f));
        const float3 moved = QuatMulVec(inverse, float3(goal.t.x - x.t.x, goal.t.y - x.t.y, goal.t.z - x.t.z));
        xform relative;
        relative.t = float3(moved.x * reciprocal.x, moved.y * reciprocal.y, moved.z * reciprocal.z);
        relative.q = QuatMul(inverse, goal.q);
        relative.s = float3(goal.s.x * reciprocal.x, goal.s.y * reciprocal.y, goal.s.z * reciprocal.z, 1.0f);
        record.m_ExtraX = relative;
    }
    if (targetMotion != nullptr)
        scratch.Deallocate(targetMotion);
    DestroyClipMemory(targetMemory, scratch);
    DestroyClipOutput(target, scratch);
}
} // namespace

float ClipSampleTime(bool loop, float startTime, float stopTime, float cycleOffset, float timeScale, float u, float& cyclePosition,
                     float& cycles)
{
    // Takes a normalised time, not seconds, and passes on separately whether it is negative. The
    // cycle position and cycle count come back through the references, so callers choose whether
    // to keep or discard them.
    return ComputeClipTime(loop, cyclePosition, cycles, u < 0.0f, u, startTime, stopTime, cycleOffset, timeScale);
}

AnimationClipPlayable::AnimationClipPlayable() { SetRestrictions(kClipRestrictions); }

// Frees sample buffers that are still held if the playable goes away while bound. It runs before
// the base class is destroyed, which matters because the buffers belong to the allocator from
// GetAllocator.
AnimationClipPlayable::~AnimationClipPlayable() { ClearSampleState(); }

// The handle may be null when the caller does not need it. It is filled in before the clip is set,
// and the playable is already in the graph when SetClip asks for the rebind.
bool AnimationClipPlayable::Create(const PlayableGraphHandle& graphHandle, const Object* clip, PlayableHandle* handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    AnimationClipPlayable* playable = AddAnimationPlayable<AnimationClipPlayable>(*graph);
    if (playable == nullptr)
        return false;
    if (handle != nullptr)
        *handle = playable->GetHandle();
    playable->SetClip(clip);
    playable->SetAssetReference(clip);
    return true;
}

// Compares instance IDs, so setting the same clip again costs no rebind. The sample state and
// m_BoundClip still belong to the old clip until the bindings are made anew.
void AnimationClipPlayable::SetClip(const Object* clip)
{
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (id == m_Clip)
        return;
    m_Clip = id;
    RequestRebind(this);
}

Object* AnimationClipPlayable::GetClip() const { return m_Clip != 0 ? DereferenceInstanceID(m_Clip) : nullptr; }

// The state words are copied but the memory is kept by pointer, so it must stay alive while events
// are collected. A pointer that is not null also makes ComputeEventRange treat the clip as one
// played by a controller state.
void AnimationClipPlayable::SetStateContext(const StateMachineMemory* memory, const uint32_t (&stateInfo)[9])
{
    m_StateMemory = memory;
    for (int i = 0; i < 9; ++i)
        m_StateInfo[i] = stateInfo[i];
}

void AnimationClipPlayable::SetTime(double time)
{
    // Read before the base call replaces the time; afterwards the old time would be lost and the
    // motion between the two would come out as none.
    m_PreviousTime = static_cast<float>(GetTime());
    AnimationPlayable::SetTime(time);
}

// Moves the time on and tracks the first real advance. Deltas of 0, 0.1 and 0.1 take
// m_AdvanceState through 0, 1 and 2, and the first-advance firing mode holds for the middle call
// alone.
void AnimationClipPlayable::AdvanceTime(double delta)
{
    // When the time was set explicitly, the previous time, firing mode and advance state stay as
    // they are, so the step from the old time to the set one is not cut short.
    if (!HasFlag(kPlayableTimeSet))
    {
        m_PreviousTime = static_cast<float>(GetTime());
        m_EventFiringMode = kEventFiringNone;
        if (m_AdvanceState == 1)
            m_AdvanceState = 2;
        else if (m_AdvanceState == 0 && delta != 0.0)
        {
            m_EventFiringMode = kEventFiringFirstAdvance;
            m_AdvanceState = 1;
        }
    }
    AnimationPlayable::AdvanceTime(delta);
}

// The result is not wrapped: local time 3 in a clip of length 2 gives 1.5, and ClipSampleTime
// turns that into a cycle and a place within it.
float AnimationClipPlayable::Normalized(double time) const { return m_ClipLength != 0.0f ? static_cast<float>(time) / m_ClipLength : 0.0f; }

// Frees the buffers and forgets the muscle clip together. A null m_MuscleClip is what sends the
// passes to their default results, so it must not outlive the buffers they would read.
void AnimationClipPlayable::ClearSampleState()
{
    AnimationAllocator& allocator = GetAllocator();
    DestroyClipMemory(m_ClipMemory, allocator);
    DestroyClipOutput(m_ClipOutput, allocator);
    if (m_RootMotion != nullptr)
        allocator.Deallocate(m_RootMotion);
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_RootMotion = nullptr;
    m_NodeRootMotion = false;
    m_MuscleClip = nullptr;
    m_BindingEntry = nullptr;
}

// Resolves the clip once and prepares what the passes need, so that they neither load objects nor
// create the long-lived buffers. With no clip it returns before the base call.
void AnimationClipPlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    // Cleared even when already bound, so a root pass left without its pose pass does not count
    // for the next evaluation.
    m_Evaluated = false;
    if (IsBound() || m_Clip == 0)
        return;
    AnimationClip* clip = static_cast<AnimationClip*>(GetClip());
    m_BoundClip = clip;
    m_ClipLength = clip != nullptr ? clip->GetLength() : 0.0f;
    // A NaN or infinite length becomes 0, which Normalized maps to time 0; otherwise the bad
    // number would spread into the sampled times.
    if (!(m_ClipLength == m_ClipLength) || std::isinf(m_ClipLength))
        m_ClipLength = 0.0f;
    const AnimationClipBindingEntry* entry = nullptr;
    // The first entry for this clip that has a muscle clip wins; entries without one are passed
    // over and later duplicates are ignored.
    for (int32_t i = 0; i < constant.clipBindingCount && clip != nullptr; ++i)
        if (constant.clipBindings[i].clip == clip && constant.clipBindings[i].muscleClip != nullptr)
        {
            entry = &constant.clipBindings[i];
            break;
        }
    if (entry != nullptr && entry->muscleClip->m_Clip.Get() != nullptr)
    {
        m_MuscleClip = entry->muscleClip;
        // Either kind of curve counts as motion of the clip's own and keeps the root pass from
        // using the avatar's root-motion node.
        m_HasRootCurves = ClipHasMotionCurves(*m_MuscleClip) || ClipHasRootCurves(*m_MuscleClip);
        m_HasMuscleCurves = ClipHasHumanCurves(*m_MuscleClip);
        m_BindingEntry = entry;
        const Clip& samples = *m_MuscleClip->m_Clip.Get();
        AnimationAllocator& allocator = GetAllocator();
        m_ClipMemory = CreateClipMemory(samples, allocator);
        m_ClipOutput = CreateClipOutput(samples, allocator);
        // A failure here is tolerated, since each later use tests m_RootMotion for null.
        if (constant.rootMotion || constant.humanoid)
        {
            m_RootMotion = allocator.Construct<RootMotionRecord>(alignof(RootMotionRecord));
            if (m_RootMotion != nullptr)
                MotionOutputReset(*m_RootMotion);
        }
        // The passes dereference both buffers after testing m_MuscleClip alone, so a partial set
        // is dropped as a whole.
        if (m_ClipMemory == nullptr || m_ClipOutput == nullptr)
            ClearSampleState();
    }
    // Also reached when no entry matched: the passes then write defaults, while event collection
    // falls back on the clip's own range.
    AnimationPlayable::AllocateBindings(constant);
}

void AnimationClipPlayable::DeallocateBindings()
{
    // Tested before the base call, which ends the binding and would change the answer.
    if (IsBound())
        ClearSampleState();
    m_BoundClip = nullptr;
    m_HasRootCurves = m_HasMuscleCurves = false;
    AnimationPlayable::DeallocateBindings();
}

void AnimationClipPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                              AnimationEvaluationOutput& output)
{
    // Passing false makes the pass write the full values whenever the input allows, since no pose
    // pass is certain to write them afterwards. The samples stay for a ProcessAnimation that
    // follows.
    RootPass(constant, input, output, false);
}

void AnimationClipPlayable::RootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                     AnimationEvaluationOutput& output, bool poseFollows)
{
    // Combined with or, so a flag already raised in the output survives a clip without root
    // curves.
    output.rootMotionValid |= m_HasRootCurves ? 1 : 0;
    const bool motion = constant.rootMotion || constant.humanoid;
    const bool values = constant.hasRootValues || input.writeValues;
    // Returns without setting m_Evaluated, so a pose pass that follows comes through here again
    // and repeats the same resets.
    if (m_MuscleClip == nullptr)
    {
        if (output.rootMotion != nullptr)
            MotionOutputReset(*output.rootMotion);
        if (values)
            ValueArrayMaskClear(*output.mask);
        return;
    }
    const ClipMuscleConstant& muscle = *m_MuscleClip;
    const Clip& samples = *muscle.m_Clip.Get();
    const ValueArrayCurveIndex& curves = CurvesOf(m_BindingEntry);
    const float u = Normalized(GetTime());
    const float previousU = Normalized(m_PreviousTime);
    float cycles = 0.0f;
    AnimationAllocator scratch(kMemTempJobAlloc);
    // Set again further down only if the node is sampled in this pass; a stale true would make the
    // pose pass place the node from an old motion.
    m_NodeRootMotion = false;
    ClipOutput* previous = nullptr;
    if (motion && output.rootMotion != nullptr)
    {
        // The previous time is sampled first, into temporary storage, because both samples go
        // through m_ClipMemory and it should end at the current time.
        previous = CreateClipOutput(samples, scratch);
        if (previous != nullptr)
        {
            // The previous time's cycle position is dropped; loop blending needs that of the
            // current time, which the next ClipSampleTime call stores in m_CyclePosition.
            float position = 0.0f;
            const float t = ClipSampleTime(muscle.m_LoopTime, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset, m_TimeScale,
                                           previousU, position, cycles);
            EvaluateClip(samples, t, *m_ClipMemory, *previous);
        }
    }
    const float t = ClipSampleTime(muscle.m_LoopTime, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset, m_TimeScale, u,
                                   m_CyclePosition, cycles);
    EvaluateClip(samples, t, *m_ClipMemory, *m_ClipOutput);

    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    // True when a later step of this pass needs the full values. When the pose pass follows and
    // this is false, writing them here would be wasted work.
    const bool readsValues = (motion && output.rootMotion != nullptr) || input.additive || loopBlend;
    if (values)
    {
        // Cleared first, so that the mask ends up marking just what this clip wrote.
        ValueArrayMaskClear(*output.mask);
        // The root's position, rotation and scale are written even when the input wants no other
        // values, and they are not subject to the write mask.
        if (constant.hasRootValues)
            ClipOutputToNodeValues(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *constant.defaultValues,
                                   *m_ClipOutput, curves, *output.values, *output.mask, false);
        if (input.writeValues && (!poseFollows || readsValues))
            ClipOutputToValues(*constant.defaultValues, *m_ClipOutput, curves, 4, *output.values, *output.mask, false,
                               input.valueWriteMask);
    }

    if (motion && output.rootMotion != nullptr && previous != nullptr)
    {
        ClipMuscleInput timing;
        timing.m_Time = u;
        timing.m_PreviousTime = previousU;
        timing.m_Speed = m_TimeScale;
        timing.m_Mirrored = false;
        timing.m_ExtraCycleOffset = 0.0f;
        timing.m_AccumulateCycles = constant.motionConvertedToDelta;
        timing.m_RelativeToStart = m_RemoveStartOffset;
        RootMotionRecord& record = *output.rootMotion;
        ClipRootXforms node;
        if (TakesNodeRootMotion(constant, input, m_HasRootCurves) &&
            SampleRootMotionNode(constant, muscle, curves, *previous, *m_ClipOutput, node))
        {
            // Reached when the clip has no motion of its own and the node could be sampled at all
            // four times. The output counts as valid although the clip has no root curves.
            EvaluateClipMotionFromRoot(muscle, timing, node, record);
            output.rootMotionValid |= 1;
            // The pose pass reads the node's transform from m_RootMotion, so the flag is raised
            // only if that record exists.
            m_NodeRootMotion = m_RootMotion != nullptr;
        }
        else
            EvaluateClipMotion(muscle, timing, previous->m_Values, m_ClipOutput->m_Values, record, constant.humanoid);
        // Done before the record is saved, so m_RootMotion holds scaled movement and the pose pass
        // can restore it without scaling again.
        ScaleByTimeStep(record, input);
        const bool rootMotionNode = constant.avatar != nullptr && constant.avatar->m_RootMotionBoneIndex != -1;
        // An animated gravity weight wins. It is read before the values are made relative, since
        // subtracting the reference would change it. Otherwise the weight is 1 for an animator
        // that is neither humanoid nor has a root-motion node, or for a clip with
        // m_LoopBlendPositionY, and 0 in other cases: a humanoid without that setting gets 0.
        if (input.writeValues && constant.gravityWeightIndex >= 0 &&
            static_cast<uint32_t>(constant.gravityWeightIndex) < output.mask->m_FloatValues.size() &&
            output.mask->m_FloatValues[constant.gravityWeightIndex])
            record.m_GravityWeight = output.values->m_FloatValues[constant.gravityWeightIndex];
        else
            record.m_GravityWeight = (!constant.humanoid && !rootMotionNode) || muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
        // An additive layer moves nothing: its deltas go, its motion transform stays for the pose.
        if (input.additive)
            MotionOutputResetDeltas(record);
    }
    DestroyClipOutput(previous, scratch);

    if (values && (input.additive || loopBlend))
        MakeValuesRelative(muscle, curves, output, input.additive, m_CyclePosition, scratch);

    // Kept for ProcessAnimation, which copies it back to its output and so works from this clip's
    // motion whatever that record holds by then.
    if (motion && output.rootMotion != nullptr && m_RootMotion != nullptr)
        MotionOutputCopy(*m_RootMotion, *output.rootMotion, constant.rootMotion, constant.humanoid, HumanPoseMaskFull());

    const AnimationAvatarInput* avatar = input.avatarInput;
    // Comes after the motion is settled, because the result is relative to the record's final
    // m_MotionX. A body part of -1 means there is no target.
    if (motion && output.rootMotion != nullptr && avatar != nullptr && avatar->targetBodyPart != -1)
        WriteMatchTargetMotion(constant, *avatar, muscle, *m_ClipMemory, m_TimeScale, m_RemoveStartOffset, *output.rootMotion, scratch);
    m_Evaluated = true;
}

// Writes the clip's values and the human pose from the sample the root pass left. The order
// matters: raw values first, then the additive or loop-blend correction, then the root-motion
// node.
void AnimationClipPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                             AnimationEvaluationOutput& output)
{
    // Runs the root pass here if it has not been done for this evaluation; true tells it that the
    // values are about to be written again.
    if (!m_Evaluated)
        RootPass(constant, input, output, true);
    if (m_MuscleClip == nullptr)
        ValueArrayMaskClear(*output.mask);
    else
    {
        const ClipMuscleConstant& muscle = *m_MuscleClip;
        const ValueArrayCurveIndex& curves = CurvesOf(m_BindingEntry);
        // Restores just the generic half of the motion; the humanoid half follows further down,
        // under its own condition.
        if (constant.rootMotion && output.rootMotion != nullptr && m_RootMotion != nullptr)
            MotionOutputCopy(*output.rootMotion, *m_RootMotion, true, false, HumanPoseMaskFull());
        // Writes fresh samples over what the root pass may have corrected. The mask is not
        // cleared, so marks from the root pass stay.
        ClipOutputToValues(*constant.defaultValues, *m_ClipOutput, curves, 4, *output.values, *output.mask, false, input.valueWriteMask);
        if (input.additive || (muscle.m_LoopTime && muscle.m_LoopBlend))
        {
            AnimationAllocator scratch(kMemTempJobAlloc);
            ValueArray* start = ValueArrayAllocLike(*output.values, scratch);
            ValueArray* stop = ValueArrayAllocLike(*output.values, scratch);
            ValueArray* reference = ValueArrayAllocLike(*output.values, scratch);
            // Only what was written just now: values the write mask kept out (the root's) may
            // hold the root pass's result, already relative or blended.
            ValueArrayMask* written = ValueArrayMaskAllocLike(*output.values, scratch);
            if (start != nullptr && stop != nullptr && reference != nullptr && written != nullptr)
            {
                // Narrows the correction to values rewritten above. A root value sampled at 5 with
                // a reference of 2 is already 3 after an additive root pass; including it again
                // would give 1.
                ValueArrayMaskCopy(*output.mask, *written);
                if (input.valueWriteMask != nullptr)
                    ValueArrayMaskAnd(*input.valueWriteMask, *written);
                ClipDeltasToValues(muscle, curves, *written, *start, *stop, *reference);
                if (input.additive)
                    ValueArraySub(*reference, *written, *output.values);
                else
                    ValueArrayAddDelta(*start, *stop, *written, *output.values, m_CyclePosition);
            }
            ValueArrayMaskFree(written, scratch);
            ValueArrayFree(reference, scratch);
            ValueArrayFree(stop, scratch);
            ValueArrayFree(start, scratch);
        }
        // The motion carries the root-motion node; the node's own values keep only the node
        // relative to it, as a humanoid's body is posed relative to its motion. The root values
        // stay what the clip's own root curves say.
        if (m_NodeRootMotion && m_RootMotion != nullptr && !input.additive && constant.avatar != nullptr)
        {
            // Comes after loop blending, which would otherwise shift the node again once it had
            // been placed.
            AnimationAllocator scratch(kMemTempJobAlloc);
            RootMotionNodeToValues(*constant.avatar, m_RootMotion->m_RootLocalX, constant.nodeSlots, constant.nodeSlotCount, scratch,
                                   *output.values, output.mask, input.valueWriteMask);
        }
    }
    if (constant.humanoid)
    {
        // Once raised, the flag stays: a clip with foot IK off does not switch it off for the
        // output.
        output.applyFootIK = output.applyFootIK || m_ApplyFootIK;
        output.humanPoseValid |= m_HasMuscleCurves ? 1 : 0;
        if (m_MuscleClip == nullptr || output.humanPose == nullptr)
        {
            // Either pose may be null on its own, so the second is still reset when the first is
            // absent.
            for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
                if (pose != nullptr)
                    HumanPoseReset(*pose);
        }
        else
        {
            const ClipMuscleConstant& muscle = *m_MuscleClip;
            if (output.rootMotion != nullptr && m_RootMotion != nullptr)
                MotionOutputCopy(*output.rootMotion, *m_RootMotion, false, true, HumanPoseMaskFull());
            ClipMuscleInput timing;
            timing.m_Time = Normalized(GetTime());
            timing.m_PreviousTime = Normalized(m_PreviousTime);
            timing.m_Speed = m_TimeScale;
            timing.m_RelativeToStart = m_RemoveStartOffset;
            // Prefers the output's record, then the saved one. If neither exists, the pose is
            // evaluated against a freshly reset record.
            const RootMotionRecord* motion = output.rootMotion != nullptr ? output.rootMotion : m_RootMotion;
            RootMotionRecord rest;
            MotionOutputReset(rest);
            HumanPoseReset(*output.humanPose);
            EvaluateClipHumanPose(muscle, timing, m_ClipOutput->m_Values, motion != nullptr ? *motion : rest, *output.humanPose);
            if (input.additive)
            {
                // The body moved into the motion frame first: t + q (s x body t), q x body q, body s x s.
                if (motion != nullptr)
                    output.humanPose->m_RootX = XformMul(motion->m_MotionX, output.humanPose->m_RootX);
                // What the additive pose is measured from: the clip's stored reference pose, else
                // its start values, else the plain reset pose when it has neither.
                HumanPose reference;
                HumanPoseReset(reference);
                if (muscle.m_ValueArrayReferencePose.size() > 0)
                    GetHumanPoseFromValues(muscle, muscle.m_ValueArrayReferencePose.data(), reference);
                else if (muscle.m_ValueArrayDelta.size() > 0)
                    GetHumanPoseFromDeltaStart(muscle, muscle.m_ValueArrayDelta.data(), reference);
                // Mirrored before the subtraction, since the difference must be taken between
                // matching sides.
                if (muscle.m_Mirror)
                    HumanPoseMirror(reference);
                HumanPoseSub(*output.humanPose, *output.humanPose, reference);
            }
            // Copied last, so both poses carry the additive result.
            if (output.secondHumanPose != nullptr)
                HumanPoseCopy(*output.secondHumanPose, *output.humanPose, false);
        }
    }
    // The sample is used up, so the next evaluation takes a new one at its own times.
    m_Evaluated = false;
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    // Resolves the clip by its ID, so the clip last set is collected even before a rebind has
    // bound it.
    if (AnimationClip* clip = static_cast<AnimationClip*>(GetClip()))
        clips.push_back(clip);
}

// Adds itself whether or not a clip is set, so a caller may meet a playable whose GetClip gives
// null.
void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips) { clips.push_back(this); }

// Maps the previous and current times to clip time, unrolls the cycles passed between them, then
// adjusts the ends for the firing mode. A false return leaves the range as it was, and nothing in
// the playable changes.
bool AnimationClipPlayable::ComputeEventRange(float weight, AnimationClipEventRange& range)
{
    AnimationClip* clip = m_BoundClip;
    // A controller's state sets the clip's times and its firing mode; a free clip playable has
    // played once it advanced.
    if (clip == nullptr || !IsBound() || clip->GetEvents().empty() || (m_StateMemory == nullptr && m_AdvanceState == 0))
        return false;
    // Written as a negated comparison so that a NaN weight is refused along with zero and negative
    // ones. Either firing-mode bit lets the range through even so.
    if (!(weight > 0.0f) && (m_EventFiringMode & (kEventFiringFirstAdvance | kEventFiringTransitionSource)) == 0)
        return false;
    const ClipRange clipRange = clip->GetRange();
    // Without a muscle clip, the range comes from the clip itself, with no looping and no offset.
    const bool loop = m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
    const float start = m_MuscleClip != nullptr ? m_MuscleClip->m_StartTime : clipRange.start;
    const float stop = m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime : clipRange.stop;
    const float offset = m_MuscleClip != nullptr ? m_MuscleClip->m_CycleOffset : 0.0f;
    const float length = m_ClipLength;

    float position = 0.0f, endCycles = 0.0f, startCycles = 0.0f;
    float endTime = ClipSampleTime(loop, start, stop, offset, m_TimeScale, Normalized(GetTime()), position, endCycles);
    float startTime = ClipSampleTime(loop, start, stop, offset, m_TimeScale, Normalized(m_PreviousTime), position, startCycles);

    // Positive means playing forward. In a controller state the state's speed counts too, so two
    // negative factors play forward again.
    float direction = m_TimeScale;
    if (m_StateMemory != nullptr)
    {
        float stateSpeed;
        static_assert(sizeof(stateSpeed) == sizeof(m_StateInfo[6]), "the state's speed word");
        // The state words are unsigned integers and this one holds the bits of a float; copying
        // the bytes reads it without breaking aliasing rules or converting the number.
        std::memcpy(&stateSpeed, &m_StateInfo[6], sizeof(stateSpeed));
        direction = stateSpeed * m_TimeScale;
    }
    // Sampled times wrap at the end of a cycle, so the end is moved on by the cycles passed. In a
    // looping clip of length 2, going from 1.8 to 2.2 samples 1.8 and 0.2; one cycle of difference
    // makes the end 2.2. If the cycles moved against the playing direction, the end stays wrapped.
    const int64_t difference = WholeCycles(endCycles) - WholeCycles(startCycles);
    if ((difference > 0 && direction > 0.0f) || (difference < 0 && direction < 0.0f))
        endTime += static_cast<float>(difference) * length;

    bool includeEnd = true;
    // Moves the start against the direction of play: a forward start of 0 becomes -0.000001, which
    // puts an event at 0 inside the range.
    if ((m_EventFiringMode & kEventFiringFirstAdvance) != 0)
        startTime += direction >= 0.0f ? -kFirstAdvanceWiden : kFirstAdvanceWiden;
    else if ((m_EventFiringMode & kEventFiringTransitionSource) != 0 && loop && m_StateMemory != nullptr && length != 0.0f)
    {
        // The state stops playing where its transition ends: the end is cut there.
        float transitionPosition = 0.0f, transitionCycles = 0.0f;
        const float transitionStart = m_StateMemory->m_TransitionStartTime;
        const float s = ClipSampleTime(true, start, stop, offset, m_TimeScale, transitionStart, transitionPosition, transitionCycles);
        const bool laterCycle = WholeCycles(transitionCycles) > WholeCycles(startCycles);
        // A transition starting exactly on a later cycle's boundary samples to 0 and needs a full
        // length added, to match the unrolled end.
        const float k = laterCycle && s == 0.0f ? 1.0f : 0.0f;
        // A fixed duration is used as it stands; otherwise it is a fraction of the clip's length,
        // so 0.25 of length 2 is 0.5. With the start on a boundary, the exit is then 2 + 0 + 0.5 =
        // 2.5, and an end of 2.6 is cut to it.
        const float d =
            m_StateMemory->m_FixedTransition ? m_StateMemory->m_TransitionDuration : m_StateMemory->m_TransitionDuration * length;
        float exit = k * length + s + d;
        // Snapping comes before the comparison and the whole-length test below, both of which are
        // exact.
        if (std::fabs(exit - stop) <= kStopSnap)
            exit = stop;
        if (endTime >= exit)
        {
            endTime = exit;
            // An exit on a whole number of lengths leaves its end point out. With length 2, a
            // transition from 1.5 lasting 0.5 exits at 2, the ratio is 1 and includeEnd becomes
            // false.
            const float lengths = exit / length;
            if (std::isfinite(lengths) && lengths == std::trunc(lengths))
                includeEnd = false;
            // If the start already lies past the cut, the range collapses to a point instead of
            // running backward.
            if (startTime > endTime)
                startTime = endTime;
        }
    }

    range.clip = clip;
    range.endTime = endTime;
    range.startTime = startTime;
    for (int i = 0; i < 9; ++i)
        range.stateInfo[i] = m_StateInfo[i];
    range.clipID = m_Clip;
    // Handed on as given, so it can be 0 when a firing-mode bit let the range through.
    range.weight = weight;
    range.directionFactor = direction;
    range.includeEnd = includeEnd;
    return true;
}

// Nothing is marked as collected: a second call before the time or firing mode changes adds the
// same range again.
void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& events, float weight)
{
    AnimationClipEventRange range;
    if (ComputeEventRange(weight, range))
        events.push_back(range);
}
} // namespace morix
