#pragma once
// The events a stretch of playback passed: one window per clip an Animator played through in a
// frame, fired in playback order on the Animator's behaviours, loop wraps included.
//
// Threads: main thread (event callbacks run inside the walk).

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Animator;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

struct ClipEventWindow
{
    InstanceID clip = 0;
    float time = 0.0f;
    float previousTime = 0.0f;
    // Handed on with each fired event; either may be null.
    AnimatorStateInfo* stateInfo = nullptr;
    AnimatorClipInfo* clipInfo = nullptr;
    // Only the sign bit is read: set means playing backward.
    int32_t direction = 0;
    // Whether an event at time 0 fires in the last of several loop passes.
    bool fireTimeZeroInLastPass = true;
};

// Passes over a looping clip: floor(time / length) + 1 once the time reaches the length, else 1;
// saturated for times too large for an int, 0 for NaN.
int32_t ClipEventPassCount(float time, float length, bool looping);

// A window spanning more loop passes than this fires only the first ones after its previous
// time: one frame cannot meaningfully call a script this many times per event.
constexpr int32_t kMaxClipEventPasses = 1024;

// Fires the clip's events the window passed, in playback order: forward p < tau <= t with
// tau = event time + i x length per pass, backward (p > t) from the last event, t <= tau < p with
// tau = event time - i x length. The clip and its list are read again after every call: a
// callback may change the events or destroy the clip (the walk then stops).
void FireAnimationEvents(const ClipEventWindow& window, Animator& animator);
} // namespace morix
