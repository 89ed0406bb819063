/*
 * Hands both evaluation passes to the shared weighted mix and creates mixers inside a graph.
 */
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"

namespace morix
{
void AnimationMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                               AnimationEvaluationOutput& output)
{
    // The mixer passes itself as the playable whose ports and weights are read; the result goes
    // straight into output.
    WeightedMixRootMotion(*this, constant, input, output);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                              AnimationEvaluationOutput& output)
{
    WeightedMixAnimation(*this, constant, input, output);
}

bool AnimationMixerPlayable::Create(const PlayableGraphHandle& graphHandle, int32_t inputCount, PlayableHandle* handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
    if (mixer == nullptr)
        return false;
    // The handle is optional and is written only once the playable exists, so a false return
    // leaves the caller's handle as it was.
    if (handle != nullptr)
        *handle = mixer->GetHandle();
    mixer->SetInputCount(inputCount);
    return true;
}
} // namespace morix
