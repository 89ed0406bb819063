/*
 * Fires the animation events a clip passes as its time moves from previousTime to time, in either
 * direction and over several loops. The pass count comes first, then each pass shifts the event
 * times by a multiple of the clip length and tests them against the window. Any callback may
 * destroy the clip or the Animator or change the event list, so both are looked up again around
 * every event. The early exits rely on events sorted by time.
 */
#include "Modules/Animation/Animator/ClipEventWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Events/AnimationEvent.h"

namespace morix
{
namespace
{
// The clip as it is now: callbacks may have destroyed it. The map alone, never a load.
AnimationClip* LiveClip(InstanceID clip) { return static_cast<AnimationClip*>(FindInInstanceIDMap(clip, false)); }

// The ID map is asked first and only the address compared, so a destroyed Animator is never
// dereferenced. The caller must have taken the ID while it was still alive.
bool ReceiverAlive(Animator& animator, InstanceID id) { return FindInInstanceIDMap(id, false) == &animator && animator.IsInitialized(); }

// Converting an out-of-range double to int32_t is undefined, so large values stop at the type's
// limits and NaN gives 0.
int32_t SaturatedFloor(double value)
{
    if (std::isnan(value))
        return 0;
    const double floored = std::floor(value);
    if (floored >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (floored <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(floored);
}
} // namespace

// Counts the loops begun up to time: 2.5 with length 1 gives floor(2.5) + 1 = 3. Non-looping
// clips, zero length and times before the first end give 1; NaN gives 0.
int32_t ClipEventPassCount(float time, float length, bool looping)
{
    if (std::isnan(time))
        return 0;
    if (!(time >= length) || !looping || length == 0.0f)
        return 1;
    const float passes = std::floor(time / length) + 1.0f;
    if (std::isnan(passes))
        return 0;
    return SaturatedFloor(passes);
}

void FireAnimationEvents(const ClipEventWindow& window, Animator& animator)
{
    const float t = window.time;
    const float p = window.previousTime;
    AnimationClip* clip = LiveClip(window.clip);
    if (clip == nullptr || t == p)
        return;
    const bool backwardSign = window.direction < 0;
    const bool forward = !backwardSign && t > p;
    // Also ends the call for NaN times, and for a negative direction whose time nevertheless moved
    // up.
    if (!forward && !(p > t))
        return;
    const float length = clip->GetAverageDuration();
    const int32_t passes = ClipEventPassCount(t, length, clip->IsLooping());
    if (passes < 1 || clip->GetEvents().empty())
        return;
    const InstanceID receiver = animator.GetInstanceID();
    if (!ReceiverAlive(animator, receiver))
        return;

    if (forward)
    {
        // Passes whose every event lies at or before p fire nothing: begin one before the first
        // that can reach past p (a margin for the float sums).
        int32_t first = 0;
        if (passes > 1)
        {
            // With p = 9.5, t = 10.2, length 1 and a last event at 0.8, passes is 11 and the
            // quotient 8.7, so first is 8 - 1 = 7. More than one pass implies a nonzero length,
            // and the list is known not to be empty.
            const double lastTime = clip->GetEvents()[clip->GetEvents().size() - 1].time;
            first = std::clamp(SaturatedFloor((double(p) - lastTime) / double(length)) - 1, 0, passes - 1);
        }
        const int32_t end = first + std::min(passes - first, kMaxClipEventPasses);
        for (int32_t i = first; i < end; ++i)
        {
            const float offset = float(i) * length;
            const bool lastPass = passes > 1 && i == passes - 1;
            for (size_t k = 0;; ++k)
            {
                clip = LiveClip(window.clip);
                if (clip == nullptr || k >= clip->GetEvents().size())
                    break;
                const float eventTime = clip->GetEvents()[k].time;
                const float tau = eventTime + offset;
                if (tau > t)
                    break;
                // At t = 2 with length 1, the third pass has only just begun; an event at time 0
                // then lands exactly on t, and the window's flag decides whether it fires.
                if (lastPass && eventTime == 0.0f && !window.fireTimeZeroInLastPass)
                    continue;
                // The forward window excludes p and includes t, so an event on the border of two
                // successive windows fires once, in the earlier one.
                if (!(tau > p))
                    continue;
                // Fired from a copy, because the callback may change the list or destroy the clip
                // that holds the original.
                AnimationEvent event = clip->GetEvents()[k];
                FireAnimationEvent(event, animator, nullptr, window.stateInfo, window.clipInfo);
                if (!ReceiverAlive(animator, receiver))
                    return;
            }
            // The inner loop ends both at the end of the events and on a lost clip; only the
            // latter stops the remaining passes.
            if (clip == nullptr)
                return;
        }
        return;
    }

    const int32_t end = std::min(passes, kMaxClipEventPasses);
    for (int32_t i = 0; i < end; ++i)
    {
        const float offset = float(i) * length;
        size_t count = clip->GetEvents().size();
        for (size_t k = count; k > 0; --k)
        {
            clip = LiveClip(window.clip);
            if (clip == nullptr)
                return;
            // A callback may have shortened the list: go on from its new end.
            count = clip->GetEvents().size();
            if (count == 0)
                return;
            k = std::min(k, count);
            const float tau = clip->GetEvents()[k - 1].time - offset;
            if (tau < t)
                break;
            // Backward, the window includes t and excludes p, the mirror of the forward case:
            // moving from 0.8 to 0.3 fires an event at 0.3 but not one at 0.8.
            if (tau < p)
            {
                AnimationEvent event = clip->GetEvents()[k - 1];
                FireAnimationEvent(event, animator, nullptr, window.stateInfo, window.clipInfo);
                if (!ReceiverAlive(animator, receiver))
                    return;
            }
            if (tau <= t)
                break;
        }
        clip = LiveClip(window.clip);
        if (clip == nullptr)
            return;
    }
}
} // namespace morix
