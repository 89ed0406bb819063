// One clip sampled through the Animator's bindings: a binding set of its own over a binding
// table of that clip alone, the clip evaluated at the time into the set's values, and every
// value written to the bound properties and transforms; on a humanoid the clip's human pose
// placed on the skeleton by the avatar's steps.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorAvatarPose.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipHumanPose.h"
#include "Modules/Animation/Evaluation/ClipTime.h"
#include "Modules/Animation/Evaluation/ClipValues.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// The records of one sampling, freed together whatever step refused.
struct SamplingRecords
{
    // All the records below come from this one allocator, so the destructor can hand each back to
    // where it came from.
    explicit SamplingRecords(MemoryLabel label) : allocator(label) {}
    // Runs on each return path of SampleBound and frees in the reverse order of creation, so the
    // binding set goes before the table it was built from. An early return leaves the pointers of
    // later steps null, so the free functions are also called with null.
    ~SamplingRecords()
    {
        ValueArrayMaskFree(mask, allocator);
        ValueArrayFree(values, allocator);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyAnimatorBindingSet(set, allocator);
        DestroyGenericBindingTable(table, allocator);
    }
    // A copy would hold the same pointers and free them a second time.
    SamplingRecords(const SamplingRecords&) = delete;
    SamplingRecords& operator=(const SamplingRecords&) = delete;

    HeapBlobAllocator allocator;
    GenericBindingTable* table = nullptr;
    AnimatorBindingSet* set = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;
    ValueArray* values = nullptr;
    ValueArrayMask* mask = nullptr;
};

// The human pose of the clip at the normalized time (cleared without a clip), placed on the
// avatar's skeleton through the avatar's steps in records of their own, written to the bound
// skeleton transforms but the root.
void PoseHumanSkeleton(Animator& animator, const ClipMuscleConstant* muscle, const ClipOutput* clipOutput, float normalizedTime,
                       uint64_t changeMask, BlobAllocator& allocator)
{
    // The avatar constant is dereferenced unchecked: SampleBound has already returned when it is
    // null.
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    const AvatarConstant& constant = *avatar.constant;
    // Fresh records, apart from those of the avatar binding set, so that sampling a clip does not
    // write over the Animator's own evaluation records.
    AvatarFrameInput* input = AvatarFrameInputCreate(allocator);
    AvatarEvalMemory* memory = AvatarEvalMemoryCreate(allocator);
    AvatarHumanWorkspace* workspace = AvatarHumanWorkspaceCreate(constant, allocator);
    AvatarEvalOutput* output = AvatarEvalOutputCreate(constant, false, allocator);
    const Transform* transform = animator.GetGameObject().QueryTransform();
    // One test for all records instead of early returns: whichever were made still reach the
    // destroy calls at the end.
    if (input != nullptr && memory != nullptr && workspace != nullptr && output != nullptr && output->m_HumanPose != nullptr &&
        output->m_HumanPose2 != nullptr && transform != nullptr)
    {
        // Comes before the avatar steps, since AvatarWriteHumanPose takes the avatar's transform
        // from this memory record.
        CopyWorldTransform(*transform, *memory);
        HumanPose& pose = *output->m_HumanPose;
        if (muscle != nullptr && clipOutput != nullptr)
        {
            ClipMuscleInput timing;
            // Current and previous time are the same, so the sample covers no interval and carries
            // no motion from one moment to another. The time is the unwrapped one: 3 seconds into
            // a clip of length 2 arrives as 1.5.
            timing.m_Time = timing.m_PreviousTime = normalizedTime;
            MotionOutput rest;
            MotionOutputReset(rest);
            HumanPoseReset(pose);
            EvaluateClipHumanPose(*muscle, timing, clipOutput->m_Values, rest, pose);
        }
        else
            HumanPoseClear(pose);
        // The second pose of the output is made equal to the first before the retarget step gets
        // the output that holds both.
        HumanPoseCopy(*output->m_HumanPose2, pose, false);
        AvatarEvaluateRetarget(constant, *input, *output, *memory, *workspace, true);
        // Skeleton nodes that are no human bones keep their default pose.
        const SkeletonPose* defaults = constant.m_DefaultPose.Get();
        // The copy needs equal node counts and is skipped otherwise. It has to stand before
        // AvatarWriteHumanPose: done after it, the defaults would replace the pose of the human
        // bones.
        if (defaults != nullptr && output->m_AvatarPose != nullptr && defaults->m_Count == output->m_AvatarPose->m_Count)
            SkeletonPoseCopy(*defaults, *output->m_AvatarPose);
        AvatarWriteHumanPose(constant, *output, memory->m_AvatarX, *workspace);
        // Without skeleton bindings the pose is still computed, but no transform is written.
        if (avatar.skeletonBindings != nullptr && output->m_AvatarPose != nullptr)
            AvatarTransformBindings::WriteSkeletonPose(*avatar.skeletonBindings, *output->m_AvatarPose, 1, changeMask);
    }
    // Reached whether or not the records were all made, so a pointer may be null here.
    AvatarEvalOutputDestroy(output, allocator);
    AvatarHumanWorkspaceDestroy(workspace, allocator);
    AvatarEvalMemoryDestroy(memory, allocator);
    AvatarFrameInputDestroy(input, allocator);
}

// The mask is taken from the dispatch only in the AnimatePhysics update mode and when a dispatch
// exists; otherwise it is 0. SampleBound uses the same mask for the skeleton write and for the
// transform values.
uint64_t SamplingChangeMask(const Animator& animator)
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return animator.GetUpdateMode() == AnimatorUpdateMode::AnimatePhysics && dispatch != nullptr
               ? dispatch->GetCombinedInterestMask(kTransformChangeAnimation)
               : 0;
}

// Builds the bindings, evaluates the clip and writes the result. False does not mean that nothing
// moved: a humanoid whose clip has no samples is still put in the cleared pose before the function
// returns false.
bool SampleBound(Animator& animator, AnimationClip& clip, float time)
{
    // Has to come first, because the avatar bindings and the binding root are read right after it.
    if (!animator.EnsureInitialized())
        return false;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    Transform* root = AnimatorPassAccess::BindingRoot(animator);
    if (avatar.constant == nullptr || root == nullptr)
        return false;
    SamplingRecords records(animator.GetMemoryLabel());
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // The list holds this clip alone, which is why its curve map is found at index 0 further down.
    clips.push_back(&clip);
    records.table = CreateGenericBindingTable(clips, records.allocator);
    if (records.table == nullptr)
        return false;
    // With a transform hierarchy the set is bound from the root transform; without one it also
    // needs the skeleton bindings. When neither way is open the set stays null and the store check
    // below returns false.
    if (animator.GetHasTransformHierarchy())
        records.set = CreateAnimatorBindingSet(*records.table, *root, *avatar.constant, false, records.allocator);
    else if (avatar.skeletonBindings != nullptr)
        records.set =
            CreateOptimizedAnimatorBindingSet(*records.table, *root, *avatar.constant, *avatar.skeletonBindings, false, records.allocator);
    const BindingValueStore* store = records.set != nullptr ? records.set->valueStore : nullptr;
    const ClipCurveMapSet* curveSet = records.table->clipSet;
    // The test for a clip count of 0 guards the read of clips[0] below.
    if (store == nullptr || store->values == nullptr || curveSet == nullptr || curveSet->clipCount == 0)
        return false;
    const bool human = avatar.constant->m_Human.Get() != nullptr;
    const uint64_t changeMask = SamplingChangeMask(animator);
    const ClipMuscleConstant* muscle = clip.GetValidMuscleClip();
    // A clip without a valid muscle clip and one whose muscle clip holds no samples both end as
    // null here and take the same branch.
    const Clip* samples = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    if (samples == nullptr)
    {
        // Nothing to sample: a humanoid still stands in its cleared pose.
        if (human)
        {
            // The null muscle and output select the cleared pose inside PoseHumanSkeleton, so the
            // time of 0 is not used.
            PoseHumanSkeleton(animator, nullptr, nullptr, 0.0f, changeMask, records.allocator);
            if (Transform* transform = animator.GetGameObject().QueryTransform())
                transform->QueueChangeDispatch();
        }
        return false;
    }

    records.memory = CreateClipMemory(*samples, records.allocator);
    records.output = CreateClipOutput(*samples, records.allocator);
    // Values and mask are laid out like the store's values, so an index from the binding table
    // means the same slot in each of them.
    records.values = ValueArrayAllocLike(*store->values, records.allocator);
    records.mask = ValueArrayMaskAllocLike(*store->values, records.allocator);
    if (records.memory == nullptr || records.output == nullptr || records.values == nullptr || records.mask == nullptr)
        return false;
    // Looping clips wrap the time over their range, the others hold their ends.
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    float timeInCycle = 0.0f;
    float cycle = 0.0f;
    // Time counts from the clip's start, not from zero on its own time line: with start 1, stop 3
    // and time 3 the length is 2 and the result 1.5. A length of zero or less gives 0 instead of a
    // division by it.
    const float normalizedTime = length > 0.0f ? time / length : 0.0f;
    const float sampleTime = ComputeClipTime(muscle->m_LoopTime, timeInCycle, cycle, time < 0.0f, normalizedTime, muscle->m_StartTime,
                                             muscle->m_StopTime, 0.0f, 1.0f);
    EvaluateClip(*samples, sampleTime, *records.memory, *records.output);
    // The store's values go in first and the clip's curves over them. The writes below are not
    // given the mask, so a slot without a curve must already hold a usable value.
    ValueArrayCopy(*store->values, *records.values);
    ClipOutputToValues(*store->values, *records.output, curveSet->clips[0].curves, 4, *records.values, *records.mask, false, nullptr);

    AnimatorBindingSet::WriteFloatValues(*records.set, *records.values);
    AnimatorBindingSet::WriteIntValues(*records.set, *records.values);
    AnimatorBindingSet::WritePPtrValues(*records.set, *records.values);
    // The human pose is written before the transform values, so a transform reached by both ends
    // with the value written last. The order decides the result.
    if (human)
        PoseHumanSkeleton(animator, muscle, records.output, normalizedTime, changeMask, records.allocator);
    AnimatorBindingSet::WriteTransformValues(*records.set, *records.values, nullptr, changeMask);
    // Queued once, after the last write, so that the queued change covers the skeleton as well as
    // the bound transforms.
    if (Transform* transform = animator.GetGameObject().QueryTransform())
        transform->QueueChangeDispatch();
    return true;
}
} // namespace

bool SampleAnimatorClip(Animator& animator, AnimationClip& clip, float time)
{
    // Both refusals come before the flag is raised, so nothing has to be undone for them.
    if (clip.IsLegacy() || animator.GetRuntimeAnimatorController() == nullptr)
        return false;
    // The flag covers the whole of SampleBound, including the initialization it may start. All of
    // its early returns come back here, so a refused sampling lowers the flag too.
    animator.SetFlag(kAnimatorSamplingClip, true);
    const bool sampled = SampleBound(animator, clip, time);
    animator.SetFlag(kAnimatorSamplingClip, false);
    return sampled;
}
} // namespace morix
