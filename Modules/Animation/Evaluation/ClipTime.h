#pragma once
// Clip time: a playable keeps its time normalised to the clip's length; before a clip is
// sampled (and inside its root-motion evaluation) that time is mapped into the clip's range in
// seconds, with looping, the cycle offset and the playing direction. ClipMuscleInput is the
// record through which a playable hands its times and switches to the root-motion evaluation.
//
// Threads: plain values; each record belongs to one evaluation on one job thread.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
struct ClipMuscleInput
{
    // The current and the previous time, normalised to the clip's length.
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    // The sign is the direction; the magnitude converts clip seconds to real seconds.
    float m_Speed = 1.0f;
    bool m_Mirrored = false;
    // Added to the clip's own cycle offset.
    float m_ExtraCycleOffset = 0.0f;
    // Adds the whole loops already played to the motion transform.
    bool m_AccumulateCycles = false;
    // Expresses the current and stop motion transforms relative to the start one.
    bool m_RelativeToStart = true;
};

// A record with the defaults above (alignment 4); null, nothing written, when the allocator
// refuses.
ClipMuscleInput* ClipMuscleInputCreate(BlobAllocator& allocator);
void ClipMuscleInputDestroy(ClipMuscleInput* input, BlobAllocator& allocator);

// The clip time in seconds of a normalised time. x = time + cycle offset splits toward zero
// into a fraction and a whole part (both with x's sign). Looping: t = the fraction and cycle =
// the whole part; otherwise t = the time clamped to [0, 1] (the offset not applied) and cycle
// 0. Looping with shift (the caller's current time is negative; callers pass the current time's
// sign for the previous time too, so both shift alike) adds 1 to t. A speed whose sign bit is
// set, -0 included, plays backwards: t = 1 - t. Result: start + (stop - start) t, with t the
// time in cycle. A NaN time (or a looping one that is not finite) samples t = 0 of cycle 0.
float ComputeClipTime(bool loop, float& timeInCycle, float& cycle, bool shift, float normalizedTime, float startTime, float stopTime,
                      float cycleOffset, float speed);
} // namespace morix
