#pragma once
// AnimationMotionXToDeltaPlayable: turns the absolute motion transform its inputs give into a
// per-frame delta. It keeps the last valid motion transform; on a frame whose input has root
// motion and whose previous frame had too, the delta from that transform (T0, Q0) to the new
// one (T, Q) is rotation Q0^-1 x Q and translation Q0^-1 (T - T0), written as the record's
// motion over the avatar input's time step.
//
// Threads: the passes on the job evaluating the tree; the rest on the main thread.

#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class AnimationMotionXToDeltaPlayable : public AnimationPlayable
{
public:
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationMotionXToDeltaPlayable; }
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output) override;
    bool HasMotionXToDelta() const override { return true; }

    static bool Create(const PlayableGraphHandle& graph, PlayableHandle* handle);

private:
    xform m_PreviousX = XformIdentity();
    bool m_HasPrevious = false;
};
} // namespace morix
