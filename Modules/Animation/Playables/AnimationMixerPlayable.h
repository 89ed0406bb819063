#pragma once
// AnimationMixerPlayable: blends its inputs by their port weights in both passes (the weighted
// mix of AnimationPlayable.h).
//
// Threads: the passes on the job evaluating the tree; the rest on the main thread.

#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    // Provided, so that making one does not zero the object first: AnimationPlayable's constructor
    // sets every field and the mixer adds none.
    AnimationMixerPlayable() {}

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationMixerPlayable; }

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output) override;

    // A new mixer with that many input ports added to the graph; false, nothing made, for a graph
    // handle that is not valid.
    static bool Create(const PlayableGraphHandle& graph, int32_t inputCount, PlayableHandle* handle);
};
} // namespace morix
