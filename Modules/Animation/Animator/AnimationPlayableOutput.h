#pragma once
// AnimationPlayableOutput: the graph output that hands a tree of animation playables to an
// Animator. It accepts only animation (or generic script) playables as its source, keeps its
// target Animator's list of bound outputs in step with its target and source, and gives the
// director the two per-frame callbacks through which Animators are evaluated: the state pass
// first, then the evaluation pass, in phases chosen from the target's update mode.
//
// The output is in its target's bound list exactly while it has both a target and a live
// source: every change of target, source or source port leaves the list first (unregister)
// and joins it again afterwards (register; the Animator ignores a second join).
//
// Threads: main thread; the director calls the callbacks in their phases.

#include <cstdint>

#include "Runtime/Director/PlayableOutput.h"

namespace morix
{
class Animator;

// 16-byte aligned, as the graph's other animation objects.
class alignas(16) AnimationPlayableOutput : public PlayableOutput
{
public:
    AnimationPlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

    // Leaves the target's list before the graph deletes the output.
    void OnDestroy() override;
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationPlayableOutput; }
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Animation); }
    // {state pass, evaluation pass}: 3 and 4 without a target or for Normal and UnscaledTime,
    // 0 and 1 for AnimatePhysics, 2 and 5 outside play mode, 0 and 0 for any other mode.
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests) override;
    // False, nothing changed, for a source of another kind than animation or script.
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceInputPort(int32_t port) override;
    // The target rebinds to the source (null while it is being destroyed) and the port.
    void OnSourceChanged() override;

    Animator* GetTarget() const { return m_TargetAnimator; }
    void SetTarget(Animator* animator);
    // Clears the target when it is the given Animator (one that lets go of its outputs).
    void ReleaseTarget(Animator& animator);

    // The director's callbacks over the animation outputs of a phase.
    static void StatePass(const dynamic_array<PlayableOutput*>& outputs);
    static void EvaluationPass(const dynamic_array<PlayableOutput*>& outputs);

private:
    void Unregister();
    void Register();

    Animator* m_TargetAnimator = nullptr;
};

// The animation interface's entry: the output's target (the output must be an animation one).
void SetAnimationPlayableOutputTarget(PlayableOutput& output, Animator* animator);
} // namespace morix
