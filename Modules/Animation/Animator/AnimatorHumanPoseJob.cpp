/*
 * Runs the retargeting step for one work record and works out the single-pose flag it is given.
 * The two-argument step forwards to the other with AvatarEvaluateRetarget, so both share the same
 * checks. The flag is computed from the Animator's current state on each call and is not stored.
 */
#include "Modules/Animation/Animator/AnimatorHumanPoseJob.h"

#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
bool AnimatorHumanPoseIsSinglePose(const Animator& animator)
{
    // Tested first, so a set flag decides the answer whatever the number of controllers or layers.
    const AvatarFrameInput* input = animator.GetAvatarBindingSet().input;
    if (input != nullptr && input->m_LayersAffectMassCenter)
        return true;
    const dynamic_array<AnimatorControllerPlayable*>& controllers = animator.GetControllerPlayables();
    // The two counts differ when an output has no controller behind it or mixes several: one
    // output blending two controllers gives 2 against 1, hence false.
    if (controllers.empty() || controllers.size() != animator.GetBoundOutputs().size())
        return false;
    // A playable that is not valid answers 0 layers.
    for (const AnimatorControllerPlayable* playable : controllers)
        if (playable->GetLayerCount() > 1)
            return false;
    return true;
}

void AnimatorHumanPoseJobStep(AnimatorWorkItem* records, uint32_t index)
{
    AnimatorHumanPoseJobStep(records, index, &AvatarEvaluateRetarget);
}

void AnimatorHumanPoseJobStep(AnimatorWorkItem* records, uint32_t index, AnimatorRetargetFunction retarget)
{
    Animator* animator = records[index].animator;
    if (animator == nullptr || !animator->IsInitialized())
        return;
    const AnimatorAvatarBindingSet& avatar = animator->GetAvatarBindingSet();
    const bool human = avatar.constant != nullptr && avatar.constant->m_Human.Get() != nullptr;
    // A generic avatar or a missing record makes the step a no-op, so the references formed below
    // are never made from null.
    if (!human || avatar.input == nullptr || avatar.output == nullptr || avatar.memory == nullptr || avatar.workspace == nullptr)
        return;
    retarget(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, AnimatorHumanPoseIsSinglePose(*animator));
}
} // namespace morix
