#pragma once
// The job bodies and the main-thread steps of the two evaluation passes, over work records
// (AnimatorEvaluation.h). Internal to the Animator's pass sources.

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"

namespace morix
{
using AnimatorWorkList = dynamic_array<AnimatorWorkItem>;

// One group of records sharing a transform hierarchy: [begin, end) of a list sorted by
// hierarchy (ties in build order).
struct AnimatorWriteGroup
{
    uint32_t begin = 0;
    uint32_t end = 0;
};

class PlayableOutput;
// The records of a pass over the phase's animation outputs: one per Animator that takes part by
// the state pass's rules or the evaluation pass's (disabled ones too when asked), its internal
// controller playable's entry first, the other outputs' sources in list order. With an IK list,
// a copy of each human record there, its IK set to run.
void BuildAnimatorWorkList(const dynamic_array<PlayableOutput*>& outputs, bool evaluationPass, bool includeDisabled,
                           AnimatorWorkList& list, AnimatorWorkList* ikList);

// Cuts the list into groups of one hierarchy each, the records of one hierarchy in build order:
// when every record has a hierarchy of its own the list keeps its build order (groups of one),
// otherwise it is sorted by hierarchy pointer first.
void GroupWorkListByHierarchy(AnimatorWorkList& list, dynamic_array<AnimatorWriteGroup>& groups);

// Job bodies (userData is the pass's job data).
void RunStateJob(AnimatorWorkItem& item, bool collectEvents);
void RunEvaluateJob(AnimatorWorkItem& item);
void RunIKJob(AnimatorWorkItem& item);
// Per record of the group, when initialized and needs-write is set (cleared first): the human
// skeleton pose from element 1, then the transform curves to every bound transform but the game
// object's own, with the record's change mask; the optimized form writes the exposed
// transforms relative to the skeleton root.
void RunWriteJob(AnimatorWorkItem* items, uint32_t count);

// Main thread.
// The callback restriction that forbids immediate destruction for the scope; the previous bits
// put back.
struct AnimatorNoImmediateDestruction
{
    ObjectCallbackRestrictions previous =
        SetObjectCallbackRestrictions(GetObjectCallbackRestrictions() | kObjectCallbackRestrictDestroyImmediate);
    ~AnimatorNoImmediateDestruction() { SetObjectCallbackRestrictions(previous); }
    AnimatorNoImmediateDestruction() = default;
    AnimatorNoImmediateDestruction(const AnimatorNoImmediateDestruction&) = delete;
    AnimatorNoImmediateDestruction& operator=(const AnimatorNoImmediateDestruction&) = delete;
};

// The behaviour messages each pass point sends: the state pass after its events, the root-motion
// step, a layer's IK callbacks.
constexpr uint32_t kStateMachineMessagesOfStatePass =
    kStateMachineMessageStateEnter | kStateMachineMessageStateExit | kStateMachineMessageStateUpdate;
constexpr uint32_t kStateMachineMessagesOfRootMotion = kStateMachineMessageStateMove;
constexpr uint32_t kStateMachineMessagesOfIK = kStateMachineMessageStateIK;

class AnimatorControllerPlayable;
bool ControllerLayerHasIKPass(const AnimatorControllerPlayable& playable, int32_t layer);
// The clip's events the played range passed, loop wraps included, in playback order, each while
// the Animator is still initialized, with the state's and the clip's information as their source.
void FireClipEventRange(Animator& animator, const AnimationClipEventRange& range);
void FireCollectedAnimationEvents(AnimatorWorkItem& item);
void RunRootMotionStep(AnimatorWorkItem& item);
void RunIKCallbacks(Animator& animator, int32_t layer);
void RunWritePass(AnimatorWorkItem& item, float timeStep, float unscaledTimeStep);
// The write pass split around the jobs. In the record's write job, after its writes and while
// the main thread makes no changes: the parts of RunWritePass that touch only the Animator's own
// records (an inactive game object's none, the first-evaluation step), and the step the main
// thread still owes the record. Then on the main thread, in list order: that step.
void PrepareWritePass(AnimatorWorkItem& item, float timeStep);
void FinishWritePass(AnimatorWorkItem& item, float timeStep, float unscaledTimeStep);
} // namespace morix
