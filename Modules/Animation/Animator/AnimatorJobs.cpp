// The job bodies of the evaluation passes and the firing of the events a state pass collected.
#include "Modules/Animation/Animator/AnimatorJobs.h"

#include <cmath>
#include <cstring>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorAvatarPose.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/Animator/ClipEventWindow.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Human/SkeletonPoseValues.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"

namespace morix
{
namespace
{
// The Animator's transform: the record's when the build left it there.
Transform* TransformOf(const AnimatorWorkItem& item)
{
    // The fallback asks the game object, so a record without a transform still works.
    return item.transform != nullptr ? item.transform : item.animator->GetGameObject().QueryTransform();
}

// The game object's world transform as the avatar's root transform.
void CopyAnimatorWorldTransform(Animator& animator, const Transform* transform)
{
    // When either is missing, the avatar's root transform keeps its previous value.
    AvatarEvalMemory* memory = animator.GetAvatarBindingSet().memory;
    if (memory != nullptr && transform != nullptr)
        CopyWorldTransform(*transform, *memory);
}

void CopyAnimatorWorldTransform(Animator& animator) { CopyAnimatorWorldTransform(animator, animator.GetGameObject().QueryTransform()); }

// An avatar constant may exist without a human part; such generic avatars answer false here.
bool IsHuman(const AnimatorAvatarBindingSet& avatar) { return avatar.constant != nullptr && avatar.constant->m_Human.Get() != nullptr; }
} // namespace

// The state step for one Animator: refreshes the avatar's root, evaluates root motion and, on
// request, gathers event ranges into the item. Nothing is fired here; FireCollectedAnimationEvents
// does that from the gathered list.
void RunStateJob(AnimatorWorkItem& item, bool collectEvents)
{
    Animator& animator = *item.animator;
    if (!animator.IsInitialized())
        return;
    // In playback the root stays as the recorded memory left it: the root-motion step moves the
    // transform there.
    const AnimatorRecorderMode mode = animator.GetRecorderMode();
    // Recording at negative speed is treated like playback. At speed -1 in Record mode the root is
    // left alone, while at speed 0 it is copied as usual.
    if (!(mode == AnimatorRecorderMode::Playback || (mode == AnimatorRecorderMode::Record && AnimatorPassAccess::Speed(animator) < 0.0f)))
        CopyAnimatorWorldTransform(animator);
    EvaluateAnimatorRootMotion(item);
    if (!collectEvents)
        return;
    for (const AnimatorPlayableEntry& entry : item.playables)
    {
        // The comparison is exact: a playable at weight 0.5 contributes no events at all, not
        // events with a reduced weight.
        if (entry.weight != 1.0f)
            continue;
        // Entries hold handles, so the playable is looked up again and skipped if it is gone,
        // destroyed or of another kind.
        Playable* playable = Playable::FromHandle(entry.playable);
        if (playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation)
            static_cast<AnimationPlayable*>(playable)->CollectAnimationEvents(item.events, entry.weight);
    }
}

// The root transform is brought up to date in the avatar's memory before the pose is evaluated.
void RunEvaluateJob(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    if (!animator.IsInitialized())
        return;
    CopyAnimatorWorldTransform(animator, TransformOf(item));
    EvaluateAnimatorPose(item);
}

// Solves IK for a human avatar and writes the resulting human pose. Generic avatars and incomplete
// records are skipped.
void RunIKJob(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    if (!animator.IsInitialized() || !IsHuman(avatar) || avatar.input == nullptr || avatar.output == nullptr || avatar.memory == nullptr ||
        avatar.workspace == nullptr)
        return;
    CopyAnimatorWorldTransform(animator);
    // Only the solve depends on this flag. The rotation overrides and the final pose write below
    // also run when no IK was requested.
    if (avatar.workspace->m_RunIK)
        AvatarEvaluateIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace,
                         avatar.workspace->m_ComputeHints);
    // The bone rotations scripts set in their IK callbacks have the last word over the solve.
    AvatarApplyRotationOverrides(*avatar.workspace);
    // Has to stay last, after the solve and the overrides have changed the workspace it is given.
    AvatarWriteHumanPose(*avatar.constant, *avatar.output, avatar.memory->m_AvatarX, *avatar.workspace);
}

namespace
{
// A scale of 2 gives 0.5, while a scale of 0 gives 0 instead of infinity. A collapsed root axis
// therefore puts exposed transforms at 0 on that axis rather than at invalid positions.
float ReciprocalOrZero(float value) { return std::fabs(value) < 1e-9f ? 0.0f : 1.0f / value; }

// The optimized form: the skeleton's pose composed from the evaluated values (the human bones
// from the retargeted avatar pose), made global under the root transform, and each exposed
// transform set to its node's pose relative to the skeleton root.
void WriteExposedTransforms(const AnimatorAvatarBindingSet& avatar, const AnimatorBindingSet& set, uint64_t changeMask)
{
    const Skeleton* skeleton = nullptr;
    const SkeletonPose* defaults = nullptr;
    const BindingValueStore* store = set.valueStore;
    const AvatarTransformBindings* exposed = avatar.skeletonBindings;
    // Checked before any scratch memory is taken, so this return has nothing to release.
    if (!FindComposableSkeleton(*avatar.constant, store, skeleton, defaults) || exposed == nullptr || avatar.memory == nullptr)
        return;
    AnimationAllocator scratch(kMemTempJobAlloc);
    SkeletonPose* local = SkeletonPoseAlloc(*skeleton, scratch);
    SkeletonPose* global = SkeletonPoseAlloc(*skeleton, scratch);
    // If either pose could not be allocated, nothing is written and control still reaches the
    // frees below.
    if (local != nullptr && global != nullptr)
    {
        ComposeSkeletonPose(avatar, *store, *skeleton, *defaults, avatar.memory->m_AvatarX, *local, *global);
        const xform& root = global->m_X[0];
        // Inverse and reciprocal undo the root's rotation and scale. They are computed once, since
        // every exposed transform uses the same root.
        const Quaternionf inverse = Inverse(NormalizeRootRotation(Quaternionf(root.q.x, root.q.y, root.q.z, root.q.w)));
        const Vector3f reciprocal(ReciprocalOrZero(root.s.x), ReciprocalOrZero(root.s.y), ReciprocalOrZero(root.s.z));
        for (uint64_t i = 0; i < exposed->exposedCount; ++i)
        {
            const ExposedTransformEntry& entry = exposed->exposed[i];
            // Entries without a transform or with an index outside this skeleton are skipped,
            // which keeps the array accesses below in range.
            if (entry.transform == nullptr || entry.nodeIndex < 0 || uint32_t(entry.nodeIndex) >= skeleton->m_Count)
                continue;
            const xform& node = global->m_X[uint32_t(entry.nodeIndex)];
            // With an unrotated root at x = 1 and scale 2, a node at global x = 5 has offset 4 and
            // gets local x = 4 * 0.5 = 2.
            const Vector3f offset = inverse * Vector3f(node.t.x - root.t.x, node.t.y - root.t.y, node.t.z - root.t.z);
            entry.transform->SetLocalPositionForSystem(Vector3f(offset.x * reciprocal.x, offset.y * reciprocal.y, offset.z * reciprocal.z),
                                                       changeMask);
            entry.transform->SetLocalRotationForSystem(inverse * Quaternionf(node.q.x, node.q.y, node.q.z, node.q.w), changeMask);
            // Position and rotation are written for each valid entry, but scale only when the node
            // has a scale slot; otherwise the transform keeps the scale it has.
            if (store->nodeSlots[uint32_t(entry.nodeIndex)].m_ScaleIndex != -1)
                entry.transform->SetLocalScaleForSystem(Vector3f(node.s.x * reciprocal.x, node.s.y * reciprocal.y, node.s.z * reciprocal.z),
                                                        changeMask);
        }
        // Set once the pose has been composed, even if no exposed entry was valid. The early
        // return and a failed allocation leave it untouched.
        avatar.memory->m_SkeletonPoseOutputReady = 1;
    }
    SkeletonPoseFree(global, scratch);
    SkeletonPoseFree(local, scratch);
}
} // namespace

// Writes evaluated poses and values to the transforms for a run of items. An item that is not
// ready is skipped without ending the run.
void RunWriteJob(AnimatorWorkItem* items, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimatorWorkItem& item = items[i];
        Animator& animator = *item.animator;
        const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
        if (!animator.IsInitialized() || avatar.workspace == nullptr || !avatar.workspace->m_AnimatorFlag)
            continue;
        // The flag is used up by this pass, before the output is checked, so each time it is set
        // leads to one write at most.
        avatar.workspace->m_AnimatorFlag = false;
        if (avatar.output == nullptr || avatar.output->m_Values == nullptr)
            continue;
        // Without a transform hierarchy only the exposed transforms can be written, so the item
        // ends here and never reaches the regular bindings below.
        if (!animator.GetHasTransformHierarchy())
        {
            if (const AnimatorBindingSet* set = animator.GetControllerBindingSet().set)
                WriteExposedTransforms(avatar, *set, item.changeMask);
            continue;
        }
        if (IsHuman(avatar) && avatar.skeletonBindings != nullptr && avatar.output->m_AvatarPose != nullptr)
            AvatarTransformBindings::WriteSkeletonPose(*avatar.skeletonBindings, *avatar.output->m_AvatarPose, 1, item.changeMask);
        // The bound values follow the human skeleton pose, so where both reach the same transform
        // the bound value is the one that remains.
        if (const AnimatorBindingSet* set = animator.GetControllerBindingSet().set)
        {
            Transform* root = TransformOf(item);
            AnimatorBindingSet::WriteTransformValues(*set, *avatar.output->m_Values, root, item.changeMask,
                                                     root != nullptr ? root->GetHierarchy() : nullptr);
        }
    }
}

// Fires the ranges gathered by RunStateJob and then empties the list.
void FireCollectedAnimationEvents(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    // An event callback can lead back here for the same Animator. The nested call returns without
    // touching the list, which the outer loop may still be walking.
    if ((animator.GetFlags() & kAnimatorFiringEvents) != 0)
        return;
    animator.SetFlag(kAnimatorFiringEvents, true);
    // When this answers false the ranges are still cleared below, so they are dropped rather than
    // fired on a later call.
    if (AnimatorPassAccess::FireEvents(animator))
        for (const AnimationClipEventRange& range : item.events)
            FireClipEventRange(animator, range);
    item.events.clear();
    item.events.shrink_to_fit();
    animator.SetFlag(kAnimatorFiringEvents, false);
}

// Turns one collected range into a window for FireAnimationEvents. The window points at the local
// clip and state info, so it must not be kept beyond this call.
void FireClipEventRange(Animator& animator, const AnimationClipEventRange& range)
{
    if (range.clip == nullptr)
        return;
    AnimatorClipInfo clipInfo;
    clipInfo.clip = PPtr<AnimationClip>(const_cast<AnimationClip*>(range.clip));
    clipInfo.weight = range.weight;
    AnimatorStateInfo stateInfo;
    // The range carries the state as raw words, so it is copied bytewise; the assertion stops the
    // build if the two sizes drift apart.
    static_assert(sizeof(stateInfo) == sizeof(range.stateInfo), "the state's nine words");
    std::memcpy(&stateInfo, range.stateInfo, sizeof(stateInfo));
    ClipEventWindow window;
    window.clip = range.clip->GetInstanceID();
    window.time = range.endTime;
    window.previousTime = range.startTime;
    window.stateInfo = &stateInfo;
    window.clipInfo = &clipInfo;
    // The sign bit is tested instead of comparing with zero, so a factor of -0.0 counts as
    // backwards (-1) while 0.0 counts as forwards (1).
    window.direction = std::signbit(range.directionFactor) ? -1 : 1;
    // A state cut where its transition ends on a whole loop does not reach the next loop's start.
    window.fireTimeZeroInLastPass = range.includeEnd;
    FireAnimationEvents(window, animator);
}
} // namespace morix
