/*
 * Static forwarders that read and write an Animator's private fields on behalf of the passes and
 * hold no state of their own. Root motion moves as one bundle in both directions, while the
 * playback delta is consumed by reading it.
 */
#pragma once
// The evaluation passes' access to the Animator's transient state: root-motion results, speed,
// event switch and recorder playback step. Only the pass, job and root-motion sources use it.

#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"

namespace morix
{
struct AnimatorPassAccess
{
    static void SetRootMotion(Animator& animator, const AnimatorRootMotionResults& results)
    {
        animator.m_DeltaPosition = results.deltaPosition;
        animator.m_DeltaRotation = results.deltaRotation;
        animator.m_Velocity = results.velocity;
        animator.m_AngularVelocity = results.angularVelocity;
        animator.m_PivotPosition = results.pivotPosition;
        animator.m_TargetPosition = results.targetPosition;
        animator.m_TargetRotation = results.targetRotation;
    }
    // Mirrors SetRootMotion field for field: a result added to one must be added to the other, or
    // a get followed by a set loses it.
    static AnimatorRootMotionResults GetRootMotion(const Animator& animator)
    {
        AnimatorRootMotionResults results;
        results.deltaPosition = animator.m_DeltaPosition;
        results.deltaRotation = animator.m_DeltaRotation;
        results.velocity = animator.m_Velocity;
        results.angularVelocity = animator.m_AngularVelocity;
        results.pivotPosition = animator.m_PivotPosition;
        results.targetPosition = animator.m_TargetPosition;
        results.targetRotation = animator.m_TargetRotation;
        return results;
    }
    // The sign matters: in Record mode the state pass plays the recording backward below zero, so
    // a step of 0.02 at speed -1 moves its time back by 0.02.
    static float Speed(const Animator& animator) { return animator.m_Speed; }
    static Quaternionf MatchRotation(const Animator& animator) { return animator.m_MatchRotation; }
    static void SetMatchComplete(Animator& animator) { animator.m_MatchComplete = true; }
    // Resets only the start time and state; the completion flag and match rotation keep their
    // values.
    static void EndMatch(Animator& animator)
    {
        animator.m_MatchStartTime = -1.0f;
        animator.m_MatchStateID = -1;
    }
    static Transform* BindingRoot(const Animator& animator) { return animator.FindBindingRoot(); }
    static bool FireEvents(const Animator& animator) { return animator.m_FireEvents; }
    static float TakePlaybackDelta(Animator& animator)
    {
        const float delta = animator.m_PlaybackDelta;
        // Cleared so that one delta drives one step: a second take before another is stored
        // returns 0, and the state pass then leaves an enabled Animator's paused controller
        // playable paused.
        animator.m_PlaybackDelta = 0.0f;
        return delta;
    }
};
} // namespace morix
