#pragma once
// AnimationClipPlayable: the animation playable that plays one clip, named by instance ID (0
// for none); no inputs may be connected (restriction bits 1). Bound to an animator's constant
// it takes the clip's entry among the constant's clip bindings, and its passes sample the muscle
// clip at the local time made normalised by the clip's length: the root pass samples the
// previous and the current time and gives the root values and the root motion between them,
// the pose pass every value the clip animates and, for humanoids, the human pose. A clip without
// an entry with a muscle clip writes the default results. Its event collection hands the
// animator the range of clip time played since the last advance.
//
// Threads: the passes on the job evaluating the tree (they write only the playable's sample
// state); everything else on the main thread.

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
struct StateMachineMemory;

// The clip time of a normalised time u (the muscle clip's loop, range and cycle offset; the
// time scale's sign picks the direction), its place in the cycle and the whole cycles.
float ClipSampleTime(bool loop, float startTime, float stopTime, float cycleOffset, float timeScale, float u, float& cyclePosition,
                     float& cycles);

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    bool IsNativeOnly() const override { return true; }
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationClipPlayable; }

    // A new playable (label "Director") added to the graph, its handle written out, the clip
    // set and held by the playable's asset reference; false, with nothing made and the handle
    // left as it was, for a graph handle that is not valid.
    static bool Create(const PlayableGraphHandle& graph, const Object* clip, PlayableHandle* handle);

    // A different clip asks for a rebind.
    void SetClip(const Object* clip);
    // The clip, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetClip() const;
    InstanceID GetClipID() const { return m_Clip; }
    Object* GetAnimationAsset() const override { return GetClip(); }

    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetApplyFootIK(bool apply) { m_ApplyFootIK = apply; }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset; }
    void SetRemoveStartOffset(bool remove) { m_RemoveStartOffset = remove; }
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    AnimationEventFiringMode GetEventFiringMode() const { return m_EventFiringMode; }
    void SetEventFiringMode(AnimationEventFiringMode mode) override { m_EventFiringMode = mode; }
    int32_t GetAdvanceState() const { return m_AdvanceState; }
    float GetPreviousLocalTime() const { return m_PreviousTime; }
    float GetCyclePosition() const { return m_CyclePosition; }
    // Written by the state machine while the clip plays in a controller state (zero outside).
    void SetStateContext(const StateMachineMemory* memory, const uint32_t (&stateInfo)[9]);

    // The local time, with the previous one kept first.
    void SetTime(double time) override;
    void AdvanceTime(double delta) override;

    void AllocateBindings(const AnimationEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& events, float weight) override;

    // The event range of this frame with the firing mode's corrections; false when the clip has
    // none to give (no clip, not bound, no event, never advanced, no weight and no widening bit).
    bool ComputeEventRange(float weight, AnimationClipEventRange& range);

private:
    // The root pass. Within the pose pass (poseFollows) every value the input allows is written
    // again right after, so the root pass writes the full value set only when something of its
    // own reads it: the gravity weight of a motion record, or the additive and loop-blend
    // corrections.
    void RootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
                  bool poseFollows);
    void ClearSampleState();
    // The clip's normalised time for a local time; 0 for a clip of length 0.
    float Normalized(double time) const;

    const ClipMuscleConstant* m_MuscleClip = nullptr;
    const AnimationClipBindingEntry* m_BindingEntry = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
    RootMotionRecord* m_RootMotion = nullptr;
    // The clip as bound, for the passes (which never resolve an instance ID).
    AnimationClip* m_BoundClip = nullptr;
    float m_ClipLength = 0.0f;
    float m_CyclePosition = 0.0f;
    bool m_Evaluated = false;
    float m_PreviousTime = 0.0f;
    float m_TimeScale = 1.0f;
    int32_t m_AdvanceState = 0;
    AnimationEventFiringMode m_EventFiringMode = kEventFiringNone;
    const StateMachineMemory* m_StateMemory = nullptr;
    uint32_t m_StateInfo[9] = {};
    InstanceID m_Clip = 0;
    bool m_ApplyFootIK = true;
    bool m_RemoveStartOffset = false;
    bool m_HasMuscleCurves = false;
    bool m_HasRootCurves = false;
    // The last root pass took its motion from the avatar's root-motion node: m_RootMotion's root
    // relative to motion is that node's, for the pose pass to place it.
    bool m_NodeRootMotion = false;
};
} // namespace morix
