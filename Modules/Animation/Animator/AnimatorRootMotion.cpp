// The main-thread steps of the passes that move the Animator's own transform or call scripts:
// the root-motion step ("OnAnimatorMove", the motion-X-to-delta case, the built-in root motion
// and the root curves), ApplyBuiltinRootMotion, the IK callbacks of a layer and the write pass.
#include "Modules/Animation/Animator/AnimatorJobs.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/RootMotionMessage.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
MessageId kOnAnimatorMoveMessage("OnAnimatorMove", kMessageForScripts | kMessageSkipDisabledScripts | kMessageTracked);
MessageId kOnAnimatorIKMessage("OnAnimatorIK", kMessageForScripts | kMessageSkipDisabledScripts | kMessageTracked, &pseudo_types::kInt);

namespace
{
Quaternionf QuaternionOfFloat4(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Recording at a negative speed counts as playback too: at speed -1 the root follows the avatar
// memory and Animator::RecordFrame stores nothing. Speed 0 while recording is not playback.
bool InPlayback(const Animator& animator)
{
    return animator.GetRecorderMode() == AnimatorRecorderMode::Playback ||
           (animator.GetRecorderMode() == AnimatorRecorderMode::Record && AnimatorPassAccess::Speed(animator) < 0.0f);
}

// World position and rotation set on the transform (local under a parent), the change queued
// when either changed.
void MoveTransform(Transform& transform, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f oldPosition;
    Quaternionf oldRotation;
    transform.GetPositionAndRotation(oldPosition, oldRotation);
    // The comparison uses the normalized rotation because that is the value written. Comparing the
    // raw one could report a change on every pass for a transform that is already in place.
    const Quaternionf normalized = NormalizeRootRotation(rotation);
    if (oldPosition == position && oldRotation == normalized)
        return;
    transform.SetPositionAndRotation(position, normalized);
}

// The same rootMotionApplied value must go to the check and to the write, so that both speak of
// the same root values. Without a binding set or evaluated values nothing is written.
void WriteRootCurves(Animator& animator, Transform& root, bool rootMotionApplied)
{
    const AnimatorBindingSet* set = animator.GetControllerBindingSet().set;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    if (set == nullptr || avatar.output == nullptr || avatar.output->m_Values == nullptr)
        return;
    if (!AnimatorBindingSet::HasRootTransformValues(*set, rootMotionApplied))
        return;
    AnimatorBindingSet::WriteRootTransformValues(*set, *avatar.output->m_Values, root, rootMotionApplied,
                                                 animator.GetUpdateMode() == AnimatorUpdateMode::AnimatePhysics);
}
} // namespace

bool ControllerLayerHasIKPass(const AnimatorControllerPlayable& playable, int32_t layer)
{
    // With two layers, 0 and 1 are looked up while 2 and -1 give false. A playable without a
    // controller constant and an empty layer entry give false as well.
    const ControllerConstant* constant = playable.GetControllerConstant();
    if (constant == nullptr || layer < 0 || static_cast<uint32_t>(layer) >= constant->m_LayerArray.size())
        return false;
    const LayerConstant* record = constant->m_LayerArray[static_cast<uint32_t>(layer)].Get();
    return record != nullptr && record->m_IKPass;
}

void ApplyBuiltinRootMotion(Animator& animator)
{
    // The flag is up only while RunRootMotionStep runs, so a call from inside an "OnAnimatorMove"
    // handler gets through and one from elsewhere returns here.
    if ((animator.GetFlags() & kAnimatorInRootMotion) == 0 || InPlayback(animator) || !animator.IsInitialized())
        return;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    Transform* transform = animator.GetGameObject().QueryTransform();
    if (transform == nullptr || avatar.memory == nullptr)
        return;
    const AnimatorRootMotionResults results = AnimatorPassAccess::GetRootMotion(animator);
    const Quaternionf rootRotation = NormalizeRootRotation(QuaternionOfFloat4(avatar.memory->m_AvatarX.q));
    // The record lives on this stack frame and the message carries its address. A receiver fills
    // in applied during the send and must not keep the pointer.
    RootMotionData data;
    data.deltaPosition = results.deltaPosition;
    data.targetRotation = rootRotation;
    data.gravityWeight = avatar.output != nullptr && avatar.output->m_Motion != nullptr ? avatar.output->m_Motion->m_GravityWeight : 0.0f;
    data.applied = false;
    animator.GetGameObject().SendMessage(kOnAnimatorMoveBuiltinMessage,
                                         MessageData{&pseudo_types::kRootMotionData, reinterpret_cast<intptr_t>(&data), 0});
    if (data.applied)
        return;
    // Rest is an exact zero in both velocities; deltaPosition is not looked at. Any other
    // velocity, however small, lets the transform be written.
    if (results.velocity == Vector3f(0.0f, 0.0f, 0.0f) && results.angularVelocity == Vector3f(0.0f, 0.0f, 0.0f))
        return;
    // The avatar memory holds the root's full position and rotation, not a step to add. Applying
    // it a second time with the same memory therefore leaves the transform where it is.
    const float3& t = avatar.memory->m_AvatarX.t;
    MoveTransform(*transform, Vector3f(t.x, t.y, t.z), rootRotation);
    transform->QueueChangeDispatch();
}

// Works through the candidates for moving the root in a fixed order. Playback and the delta case
// return early, so neither reaches the built-in motion; playback also sends no messages and writes
// no root curves. Both evaluated memory and a transform are needed for any of it.
void RunRootMotionStep(AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    Transform* transform = animator.GetGameObject().QueryTransform();
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    if (transform == nullptr || avatar.memory == nullptr)
        return;
    animator.SetFlag(kAnimatorInRootMotion, true);
    // The destructor lowers the flag on every way out of the step. It has to be declared before
    // the returns below, or ApplyBuiltinRootMotion would stay open after the step.
    struct ClearFlag
    {
        Animator& animator;
        ~ClearFlag() { animator.SetFlag(kAnimatorInRootMotion, false); }
    } clear{animator};

    // 1. Playback moves the root from the recorded memory.
    if (InPlayback(animator))
    {
        // With root motion off, playback leaves the transform alone but still ends the step here.
        if (animator.GetApplyRootMotion())
        {
            const xform& x = avatar.memory->m_AvatarX;
            MoveTransform(*transform, Vector3f(x.t.x, x.t.y, x.t.z), QuaternionOfFloat4(x.q));
            transform->QueueChangeDispatch();
        }
        return;
    }
    // 2. A script takes the motion over.
    GameObject& gameObject = animator.GetGameObject();
    // This records that a receiver exists, not what it did. A script with an empty
    // "OnAnimatorMove" still turns the built-in root motion off.
    const bool sentMove = gameObject.WillHandleMessage(kOnAnimatorMoveMessage);
    if (sentMove)
        gameObject.SendMessage(kOnAnimatorMoveMessage);
    // 3. The behaviours' "OnStateMove"; one that ran takes the motion over as a script would.
    bool behaviourHandled = false;
    if (animator.HasStateMachineBehaviours())
    {
        // The restriction lasts until the end of this block, so it covers the whole send and
        // nothing after it.
        AnimatorNoImmediateDestruction restriction;
        behaviourHandled = animator.SendStateMachineMessages(kStateMachineMessagesOfRootMotion);
    }
    // 4.
    if (!animator.IsInitialized())
        return;
    // 5. Motion converted to deltas: the root follows the motion transform.
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    // Read only after the messages and the initialization test above, because scripts and
    // behaviours have run by then and may have changed the Animator.
    const AnimatorControllerBindingSet& controller = animator.GetControllerBindingSet();
    const bool human = avatar.constant != nullptr && avatar.constant->m_Human.Get() != nullptr;
    // A slot of -1 means the controller binds no root position. A generic rig needs a slot of 0 or
    // more to take the delta case, while a humanoid takes it without one; both need a motion
    // output.
    const bool genericNode = controller.set != nullptr && controller.set->rootPositionSlot != -1;
    if (constant.motionConvertedToDelta && ((avatar.output != nullptr && avatar.output->m_Motion != nullptr && genericNode) || human) &&
        avatar.output != nullptr && avatar.output->m_Motion != nullptr)
    {
        const xform& x = avatar.output->m_Motion->m_MotionX;
        MoveTransform(*transform, Vector3f(x.t.x, x.t.y, x.t.z), QuaternionOfFloat4(x.q));
        // Passes true whatever GetApplyRootMotion says, because the transform has just been moved
        // by the motion. This case also runs when a script has handled "OnAnimatorMove".
        WriteRootCurves(animator, *transform, true);
        transform->QueueChangeDispatch();
        return;
    }
    // 6. Built-in root motion unless a script or behaviour handled it.
    if (!sentMove && !behaviourHandled && animator.GetApplyRootMotion())
        ApplyBuiltinRootMotion(animator);
    // 7. Root curves last.
    WriteRootCurves(animator, *transform, animator.GetApplyRootMotion());
}

// Sends one layer's IK callbacks, scripts first and then the state machine behaviours, with the
// callback flag raised around both. The layer is passed on as given; whether it has an IK pass is
// not tested here.
void RunIKCallbacks(Animator& animator, int32_t layer)
{
    animator.SetFlag(kAnimatorInIKCallback, true);
    GameObject& gameObject = animator.GetGameObject();
    if (gameObject.WillHandleMessage(kOnAnimatorIKMessage))
        gameObject.SendMessage(kOnAnimatorIKMessage, MessageData{&pseudo_types::kInt, static_cast<intptr_t>(layer), 0});
    if (animator.HasStateMachineBehaviours())
    {
        AnimatorNoImmediateDestruction restriction;
        animator.SendStateMachineMessages(kStateMachineMessagesOfIK, layer);
    }
    // Cleared by hand, so a return added between the two SetFlag calls would leave the flag up.
    animator.SetFlag(kAnimatorInIKCallback, false);
}

// The complete write on the main thread: curves, change dispatch, recording and the
// first-evaluation update. An inactive game object skips all of it, the update included.
void RunWritePass(AnimatorWorkItem& item, float timeStep, float unscaledTimeStep)
{
    (void)unscaledTimeStep;
    Animator& animator = *item.animator;
    if (!animator.GetGameObject().IsActive())
        return;
    animator.SetFlag(kAnimatorInWritePass, true);
    const AnimatorBindingSet* set = animator.GetControllerBindingSet().set;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    if (set != nullptr && avatar.output != nullptr && avatar.output->m_Values != nullptr)
    {
        const ValueArray& values = *avatar.output->m_Values;
        AnimatorBindingSet::WriteFloatValues(*set, values);
        AnimatorBindingSet::WriteIntValues(*set, values);
        AnimatorBindingSet::WritePPtrValues(*set, values);
    }
    // Tested after the curve writes, which do not depend on it. An uninitialized Animator that
    // still has a set and values gets its curves written but records nothing.
    if (animator.IsInitialized())
    {
        if (Transform* transform = animator.GetGameObject().QueryTransform())
            transform->QueueChangeDispatch();
        // Recording comes before the update below, so the stored copy holds the memory as this
        // evaluation left it. Outside record mode the call returns at once. A step of 0.02 at
        // speed 2 is recorded as 0.04.
        animator.RecordFrame(timeStep);
        if (avatar.memory != nullptr)
            AvatarEvalMemoryUpdateFirstEval(*avatar.memory, timeStep);
    }
    animator.SetFlag(kAnimatorInWritePass, false);
}

namespace
{
// The record's write-pass step, stored only when it changes: the main thread reads it after every
// pass, and a store of the same value would still take the line from that reader's cache.
void SetWritePassStep(AnimatorWorkItem& item, AnimatorWritePassStep step, TransformHierarchy* changedHierarchy)
{
    if (item.writePass != step)
        item.writePass = step;
    if (item.changedHierarchy != changedHierarchy)
        item.changedHierarchy = changedHierarchy;
}
} // namespace

// Does what it can of the write pass away from the main thread and leaves the rest in the record
// for FinishWritePass. Every path stores a step, None included, since a record that kept its step
// from an earlier pass would have that work done again.
void PrepareWritePass(AnimatorWorkItem& item, float timeStep)
{
    Animator& animator = *item.animator;
    if (!animator.GetGameObject().IsActive())
    {
        SetWritePassStep(item, AnimatorWritePassStep::None, nullptr);
        return;
    }
    // Curve writes reach other objects and recording keeps the controller's memory: both stay on
    // the main thread, in RunWritePass as a whole.
    const AnimatorBindingSet* set = animator.GetControllerBindingSet().set;
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    // A set with values but with all three counts at 0 has nothing to write and does not force the
    // full pass; one bound float is enough to do so.
    const bool curves = set != nullptr && avatar.output != nullptr && avatar.output->m_Values != nullptr &&
                        (set->floatCount != 0 || set->intCount != 0 || set->pptrCount != 0);
    // Returns before the first-evaluation update below, because RunWritePass makes that call
    // itself and the memory would otherwise be updated twice for one step.
    if (curves || animator.GetRecorderMode() == AnimatorRecorderMode::Record)
    {
        SetWritePassStep(item, AnimatorWritePassStep::Full, nullptr);
        return;
    }
    if (!animator.IsInitialized())
    {
        SetWritePassStep(item, AnimatorWritePassStep::None, nullptr);
        return;
    }
    if (avatar.memory != nullptr)
        AvatarEvalMemoryUpdateFirstEval(*avatar.memory, timeStep);
    // Queueing an unchanged hierarchy adds nothing to the dispatch.
    const Transform* transform = item.transform != nullptr ? item.transform : animator.GetGameObject().QueryTransform();
    TransformHierarchy* hierarchy = transform != nullptr ? transform->GetHierarchy() : nullptr;
    // QueueHierarchy is stored only with a hierarchy that is not null, which FinishWritePass
    // relies on when it dereferences the pointer.
    if (hierarchy != nullptr && hierarchy->changedSystems != 0)
        SetWritePassStep(item, AnimatorWritePassStep::QueueHierarchy, hierarchy);
    else
        SetWritePassStep(item, AnimatorWritePassStep::None, nullptr);
}

// Runs on the main thread after PrepareWritePass has handled the same record. It needs the same
// timeStep, as the full step passes it on to recording and to the first-evaluation update that the
// preparation left out.
void FinishWritePass(AnimatorWorkItem& item, float timeStep, float unscaledTimeStep)
{
    switch (item.writePass)
    {
        case AnimatorWritePassStep::Full: RunWritePass(item, timeStep, unscaledTimeStep); break;
        case AnimatorWritePassStep::QueueHierarchy:
            // Without a dispatch there is nothing to queue into, and the step is dropped.
            if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
                dispatch->QueueHierarchy(*item.changedHierarchy);
            break;
        case AnimatorWritePassStep::None: break;
    }
}
} // namespace morix
