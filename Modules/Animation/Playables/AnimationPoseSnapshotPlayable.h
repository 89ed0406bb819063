#pragma once
// AnimationPoseSnapshotPlayable: the last input of a controller state's clip mixer and the third
// input of a state mixer. It stands for a pose taken from the tree when a transition is
// interrupted; the state machine asks for the capture and tells it whether the pose goes with
// foot IK.
//
// Threads: the flags on the main thread or inside the state machine update of its controller.

#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class AnimationPoseSnapshotPlayable final : public AnimationPlayable
{
public:
    bool IsNativeOnly() const override { return true; }

    bool GetCaptureRequested() const { return m_CaptureRequested; }
    void RequestCapture() { m_CaptureRequested = true; }
    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetApplyFootIK(bool apply) { m_ApplyFootIK = apply; }

private:
    bool m_CaptureRequested = false;
    bool m_ApplyFootIK = false;
};
} // namespace morix
