// One clip sampled through the Animator's bindings: a binding set of its own over a binding
// table of that clip alone, the clip evaluated at the time into the set's values, and every
// value written to the bound properties and transforms.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/Bindings/AnimatorBindingSet.h"
#include "Modules/Animation/Bindings/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipTime.h"
#include "Modules/Animation/Evaluation/ClipValues.h"
#include "Modules/Animation/Evaluation/ValueArray.h"
#include "Modules/Animation/Evaluation/ValueArrayOperations.h"

namespace morix
{
namespace
{
// The records of one sampling, freed together whatever step refused.
struct SamplingRecords
{
    explicit SamplingRecords(MemoryLabel label) : allocator(label) {}
    ~SamplingRecords()
    {
        ValueArrayMaskFree(mask, allocator);
        ValueArrayFree(values, allocator);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyAnimatorBindingSet(set, allocator);
        DestroyGenericBindingTable(table, allocator);
    }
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

bool SampleBound(Animator& animator, AnimationClip& clip, float time)
{
    if (!animator.EnsureInitialized())
        return false;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    Transform* root = AnimatorPassAccess::BindingRoot(animator);
    if (avatar.constant == nullptr || root == nullptr)
        return false;
    SamplingRecords records(animator.GetMemoryLabel());
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(&clip);
    records.table = CreateGenericBindingTable(clips, records.allocator);
    if (records.table == nullptr)
        return false;
    if (animator.GetHasTransformHierarchy())
        records.set = CreateAnimatorBindingSet(*records.table, *root, *avatar.constant, false, records.allocator);
    else if (avatar.skeletonBindings != nullptr)
        records.set = CreateOptimizedAnimatorBindingSet(*records.table, *root, *avatar.constant, *avatar.skeletonBindings, false,
                                                        records.allocator);
    const BindingValueStore* store = records.set != nullptr ? records.set->valueStore : nullptr;
    const ClipCurveMapSet* curveSet = records.table->clipSet;
    if (store == nullptr || store->values == nullptr || curveSet == nullptr || curveSet->clipCount == 0)
        return false;
    const ClipMuscleConstant* muscle = clip.GetValidMuscleClip();
    const Clip* samples = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    if (samples == nullptr)
        return false;

    records.memory = CreateClipMemory(*samples, records.allocator);
    records.output = CreateClipOutput(*samples, records.allocator);
    records.values = ValueArrayAllocLike(*store->values, records.allocator);
    records.mask = ValueArrayMaskAllocLike(*store->values, records.allocator);
    if (records.memory == nullptr || records.output == nullptr || records.values == nullptr || records.mask == nullptr)
        return false;
    // Looping clips wrap the time over their range, the others hold their ends.
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    float timeInCycle = 0.0f;
    float cycle = 0.0f;
    const float sampleTime = ComputeClipTime(muscle->m_LoopTime, timeInCycle, cycle, time < 0.0f, length > 0.0f ? time / length : 0.0f,
                                             muscle->m_StartTime, muscle->m_StopTime, 0.0f, 1.0f);
    EvaluateClip(*samples, sampleTime, *records.memory, *records.output);
    ValueArrayCopy(*store->values, *records.values);
    ClipOutputToValues(*store->values, *records.output, curveSet->clips[0].curves, 4, *records.values, *records.mask, false, nullptr);

    AnimatorBindingSet::WriteFloatValues(*records.set, *records.values);
    AnimatorBindingSet::WriteIntValues(*records.set, *records.values);
    AnimatorBindingSet::WritePPtrValues(*records.set, *records.values);
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const uint64_t mask = animator.GetUpdateMode() == AnimatorUpdateMode::AnimatePhysics && dispatch != nullptr
                              ? dispatch->GetCombinedInterestMask(kTransformChangeAnimation)
                              : 0;
    AnimatorBindingSet::WriteTransformValues(*records.set, *records.values, nullptr, mask);
    if (Transform* transform = animator.GetGameObject().QueryTransform())
        transform->QueueChangeDispatch();
    return true;
}
} // namespace

bool SampleAnimatorClip(Animator& animator, AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || animator.GetRuntimeAnimatorController() == nullptr)
        return false;
    animator.SetFlag(kAnimatorSamplingClip, true);
    const bool sampled = SampleBound(animator, clip, time);
    animator.SetFlag(kAnimatorSamplingClip, false);
    return sampled;
}
} // namespace morix
