// The job bodies of the evaluation passes and the firing of the events a state pass collected.
#include "Modules/Animation/Animator/AnimatorJobs.h"

#include <cmath>
#include <cstring>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/Bindings/AnimatorBindingSet.h"
#include "Modules/Animation/Bindings/AnimatorClipInfo.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/ClipEventWindow.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
namespace
{
// The game object's world transform as the avatar's root transform.
void CopyWorldTransform(Animator& animator)
{
    AvatarEvalMemory* memory = animator.GetAvatarBindingSet().memory;
    const Transform* transform = animator.GetGameObject().QueryTransform();
    if (memory == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const Vector3f scale = transform->GetWorldScaleLossy();
    memory->m_AvatarX.t = float3(position.x, position.y, position.z, 0.0f);
    memory->m_AvatarX.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
    memory->m_AvatarX.s = float3(scale.x, scale.y, scale.z, 1.0f);
}

bool IsHuman(const AnimatorAvatarBindingSet& avatar) { return avatar.constant != nullptr && avatar.constant->m_Human.Get() != nullptr; }
} // namespace

void RunStateJob(AnimatorWorkItem& item, bool collectEvents)
{
    Animator& animator = *item.animator;
    if (!animator.IsInitialized())
        return;
    // In playback the root stays as the recorded memory left it: the root-motion step moves the
    // transform there.
    const AnimatorRecorderMode mode = animator.GetRecorderMode();
    if (!(mode == AnimatorRecorderMode::Playback || (mode == AnimatorRecorderMode::Record && AnimatorPassAccess::Speed(animator) < 0.0f)))
        CopyWorldTransform(animator);
    EvaluateAnimatorRootMotion(item);
    if (!collectEvents)
        return;
    for (const AnimatorPlayableEntry& entry : item.playables)
    {
        if (entry.weight != 1.0f)
            continue;
        Playable* playable = Playable::FromHandle(entry.playable);
        if (playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation)
            static_cast<AnimationPlayable*>(playable)->CollectAnimationEvents(item.events, entry.weight);
    }
}

void RunEvaluateJob(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    if (!animator.IsInitialized())
        return;
    CopyWorldTransform(animator);
    EvaluateAnimatorPose(item);
}

void RunIKJob(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    if (!animator.IsInitialized() || !IsHuman(avatar) || avatar.input == nullptr || avatar.output == nullptr || avatar.memory == nullptr ||
        avatar.workspace == nullptr)
        return;
    CopyWorldTransform(animator);
    if (avatar.workspace->m_RunIK)
        AvatarEvaluateIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace,
                         avatar.workspace->m_ComputeHints);
    AvatarWriteHumanPose(*avatar.constant, *avatar.output, avatar.memory->m_AvatarX, *avatar.workspace);
}

void RunWriteJob(AnimatorWorkItem* items, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimatorWorkItem& item = items[i];
        Animator& animator = *item.animator;
        const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
        if (!animator.IsInitialized() || avatar.workspace == nullptr || !avatar.workspace->m_AnimatorFlag)
            continue;
        avatar.workspace->m_AnimatorFlag = false;
        if (!animator.GetHasTransformHierarchy() || avatar.output == nullptr || avatar.output->m_Values == nullptr)
            continue;
        if (IsHuman(avatar) && avatar.skeletonBindings != nullptr && avatar.output->m_AvatarPose != nullptr)
            AvatarTransformBindings::WriteSkeletonPose(*avatar.skeletonBindings, *avatar.output->m_AvatarPose, 1, item.changeMask);
        if (const AnimatorBindingSet* set = animator.GetControllerBindingSet().set)
            AnimatorBindingSet::WriteTransformValues(*set, *avatar.output->m_Values, animator.GetGameObject().QueryTransform(),
                                                     item.changeMask);
    }
}

void FireCollectedAnimationEvents(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    if ((animator.GetFlags() & kAnimatorFiringEvents) != 0)
        return;
    animator.SetFlag(kAnimatorFiringEvents, true);
    if (AnimatorPassAccess::FireEvents(animator))
        for (const AnimationClipEventRange& range : item.events)
            FireClipEventRange(animator, range);
    item.events.clear();
    item.events.shrink_to_fit();
    animator.SetFlag(kAnimatorFiringEvents, false);
}

void FireClipEventRange(Animator& animator, const AnimationClipEventRange& range)
{
    if (range.clip == nullptr)
        return;
    AnimatorClipInfo clipInfo;
    clipInfo.clip = PPtr<AnimationClip>(const_cast<AnimationClip*>(range.clip));
    clipInfo.weight = range.weight;
    AnimatorStateInfo stateInfo;
    static_assert(sizeof(stateInfo) == sizeof(range.stateInfo), "the state's nine words");
    std::memcpy(&stateInfo, range.stateInfo, sizeof(stateInfo));
    ClipEventWindow window;
    window.clip = range.clip->GetInstanceID();
    window.time = range.endTime;
    window.previousTime = range.startTime;
    window.stateInfo = &stateInfo;
    window.clipInfo = &clipInfo;
    window.direction = std::signbit(range.directionFactor) ? -1 : 1;
    // A state cut where its transition ends on a whole loop does not reach the next loop's start.
    window.fireTimeZeroInLastPass = range.includeEnd;
    FireAnimationEvents(window, animator);
}
} // namespace morix
