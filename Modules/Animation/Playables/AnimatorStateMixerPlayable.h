#pragma once
// AnimatorStateMixerPlayable: one layer's state mixer inside a controller playable's tree. Input
// 0 is the current state and input 1 the next, each an AnimationMixerPlayable of one clip
// playable per clip the motion set can play followed by a pose snapshot; input 2 is the mixer's
// own snapshot. During an interrupted transition the snapshot moves to input 0 (the snapshot
// port becomes 0) and the state that was current waits at input 2. The state machine drives it
// through StateMachineMixer; scripts see an AnimationMixerPlayable.
//
//   AnimatorStateMixerPlayable* mixer = AnimatorStateMixerPlayable::Create(graph, clipCount);
//
// Threads: main thread, or the state machine update of the controller that owns the tree.

#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/StateMachine/StateMachine.h"

namespace morix
{
class AnimationClipPlayable;
class AnimationPoseSnapshotPlayable;

// Restriction bits of every playable of a controller's internal tree: inputs, weights and
// destruction are the controller's.
constexpr uint32_t kInternalPlayableRestrictions = kPlayableInputsLocked | kPlayableWeightsLocked | kPlayableDestroyLocked;

class AnimatorStateMixerPlayable final : public AnimationMixerPlayable, public StateMachineMixer
{
public:
    // The port operations keep their Playable forms beside the state machine's.
    using AnimationPlayable::SetEventFiringMode;
    using Playable::GetInputCount;
    using Playable::GetInputWeight;
    using Playable::SetInputWeight;

    bool IsNativeOnly() const override { return true; }

    // A state mixer with both state mixers of clipCount clip playables and their snapshots, and
    // its own snapshot, added to the graph; weights 1, 0, 0 and every clip weight 0. Null, with
    // nothing left in the graph, when a playable cannot be made.
    static AnimatorStateMixerPlayable* Create(PlayableGraph& graph, uint32_t clipCount);

    uint32_t GetSnapshotPort() const { return m_SnapshotPort; }
    void SetSnapshotPort(uint32_t port) { m_SnapshotPort = port % 3; }
    // The current (input 0) or next (input 1) state's mixer; null when the port holds none.
    AnimationMixerPlayable* GetStateInput(StateMixerSide side) const;
    AnimationPoseSnapshotPlayable* GetSnapshot() const;
    // Clip input i of a side; null past the clips or for an empty port.
    AnimationClipPlayable* GetClipPlayable(StateMixerSide side, uint32_t input) const;

    // Brings the ports into the interrupted or the plain configuration.
    void SetInterruptionState(bool interrupted, bool footIK);

    void SwapStates() override;
    void BeginInterruption(bool footIK, bool interruptionFlag) override;
    bool GetInterruptionFlag() const override { return m_InterruptionFlag; }
    void RequestSnapshotCapture() override;
    void SetStateWeights(float current, float next) override;
    uint32_t GetInputCount(StateMixerSide side) const override;
    float GetInputWeight(StateMixerSide side, uint32_t input) const override;
    void SetInputWeight(StateMixerSide side, uint32_t input, float weight) override;
    void RequestSideSnapshotCapture(StateMixerSide side) override;
    void SetClip(StateMixerSide side, uint32_t input, const Object* clip) override;
    AnimationEventFiringMode GetEventFiringMode(StateMixerSide side, uint32_t input) const override;
    void SetEventFiringMode(StateMixerSide side, uint32_t input, AnimationEventFiringMode mode) override;
    void SetClipPlayback(StateMixerSide side, uint32_t input, const StateClipPlayback& playback) override;

private:
    AnimationPlayable* PortInput(int32_t port) const;
    void Reconnect(AnimationPlayable* source, int32_t port);

    uint32_t m_SnapshotPort = 2;
    bool m_InterruptionFlag = false;
};
} // namespace morix
