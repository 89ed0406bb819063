#pragma once
// How a clip playing in a state fires its events: the state machine hands the mode to the clip
// playables of its states' mixers, which fire the clip's events by it.

#include <cstdint>

namespace morix
{
// Event firing modes the state machine gives clip playables, and the clip's own; bits 0 and 1 may
// also come together.
enum AnimationEventFiringMode : int32_t
{
    // Bit 0: the first advance; bit 1: the clip's state is the source of a running transition.
    kEventFiringFirstAdvance = 1,
    kEventFiringTransitionSource = 2,
    kEventFiringStateEntered = 25,
    kEventFiringStateLeft = 26,
    kEventFiringStateUpdated = 28,
    kEventFiringNone = 128,
};
} // namespace morix
