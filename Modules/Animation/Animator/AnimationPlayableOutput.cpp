/*
 * Keeps an animation output and its target Animator in agreement while either side changes, and
 * tells the director in which phases the Animator's two passes run. The setters share one pattern:
 * leave the target's bound list, change the target, source or port, then join again if a target
 * and a live source remain. The passes take a phase's outputs together and hand them on to the
 * Animator pass functions.
 */
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/Playable.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"

namespace morix
{
namespace
{
struct AnimationPassPhases
{
    int32_t state;
    int32_t evaluation;
};

// Outside play mode the target is not looked at, so its update mode has no effect there; in play
// mode a null target gets the same phases as Normal.
AnimationPassPhases AnimationPassPhasesFor(const Animator* target)
{
    if (!IsPlayModeActive())
        return {2, 5};
    if (target == nullptr)
        return {3, 4};
    switch (target->GetStoredUpdateMode())
    {
        case static_cast<int32_t>(AnimatorUpdateMode::Normal):
        case static_cast<int32_t>(AnimatorUpdateMode::UnscaledTime): return {3, 4};
        case static_cast<int32_t>(AnimatorUpdateMode::AnimatePhysics): return {0, 1};
        // A mode read from a file outside the known ones is kept as it is.
        default: return {0, 0};
    }
}
} // namespace

void AnimationPlayableOutput::Unregister()
{
    // Also with a source whose handle died meanwhile: the Animator ignores an output it does
    // not list, and keeps no record of a source that is gone.
    if (m_TargetAnimator != nullptr)
        m_TargetAnimator->RemoveBoundOutput(*this);
}

void AnimationPlayableOutput::Register()
{
    if (m_TargetAnimator != nullptr && GetSourcePlayable() != nullptr)
        m_TargetAnimator->AddBoundOutput(*this);
}

void AnimationPlayableOutput::OnDestroy()
{
    Unregister();
    PlayableOutput::OnDestroy();
}

void AnimationPlayableOutput::CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests)
{
    const AnimationPassPhases phases = AnimationPassPhasesFor(m_TargetAnimator);
    requests.push_back(PhaseCallbackRequest{&AnimationPlayableOutput::StatePass, phases.state});
    requests.push_back(PhaseCallbackRequest{&AnimationPlayableOutput::EvaluationPass, phases.evaluation});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    // The kind is checked before the output leaves the list, so a refused source leaves the
    // binding untouched. Null passes the check.
    if (playable != nullptr && playable->GetType() != PlayableType::Animation && playable->GetType() != PlayableType::Script)
        return false;
    Unregister();
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    Register();
    return accepted;
}

void AnimationPlayableOutput::SetSourceInputPort(int32_t port)
{
    Unregister();
    PlayableOutput::SetSourceInputPort(port);
    Register();
}

void AnimationPlayableOutput::OnSourceChanged()
{
    if (m_TargetAnimator != nullptr)
        m_TargetAnimator->OnBoundGraphChanged(GetSourcePlayable(), GetSourceInputPort());
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    InvalidateAnimatorPassLists();
    // Unregister reads m_TargetAnimator, so it must run before the pointer changes; otherwise the
    // old Animator would go on listing this output.
    Unregister();
    m_TargetAnimator = animator;
    Register();
}

void AnimationPlayableOutput::ReleaseTarget(Animator& animator)
{
    InvalidateAnimatorPassLists();
    if (m_TargetAnimator != &animator)
        return;
    Unregister();
    m_TargetAnimator = nullptr;
    Register();
}

void AnimationPlayableOutput::StatePass(const dynamic_array<PlayableOutput*>& outputs) { RunAnimatorStatePass(outputs); }

void AnimationPlayableOutput::EvaluationPass(const dynamic_array<PlayableOutput*>& outputs) { RunAnimatorEvaluationPass(outputs); }

void SetAnimationPlayableOutputTarget(PlayableOutput& output, Animator* animator)
{
    // The type test guards the unchecked cast; an output of another type is left alone.
    if (output.GetOutputType() == static_cast<int32_t>(PlayableType::Animation))
        static_cast<AnimationPlayableOutput&>(output).SetTarget(animator);
}
} // namespace morix
