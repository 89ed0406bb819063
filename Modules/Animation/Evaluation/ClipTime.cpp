/*
 * Maps a normalised time to seconds within a clip, and creates and destroys the records that carry
 * such times, using the caller's allocator.
 */
#include "Modules/Animation/Evaluation/ClipTime.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace morix
{
ClipMuscleInput* ClipMuscleInputCreate(BlobAllocator& allocator) { return allocator.Construct<ClipMuscleInput>(4); }

void ClipMuscleInputDestroy(ClipMuscleInput* input, BlobAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

float ComputeClipTime(bool loop, float& timeInCycle, float& cycle, bool shift, float normalizedTime, float startTime, float stopTime,
                      float cycleOffset, float speed)
{
    float t;
    if (loop)
    {
        const float x = normalizedTime + cycleOffset;
        // A NaN or infinite time has no cycle: it samples the cycle's start.
        if (!std::isfinite(x))
        {
            t = 0.0f;
            cycle = 0.0f;
        }
        else
        {
            const float whole = std::trunc(x);
            t = x - whole;
            cycle = whole;
            // Example: x = -0.25 truncates to a whole part of 0 and t = -0.25; the shift makes it
            // 0.75, back inside the cycle.
            if (shift)
                t += 1.0f;
        }
    }
    else
    {
        // The NaN test comes first because clamp's comparisons are all false for NaN and would let
        // it through.
        t = normalizedTime != normalizedTime ? 0.0f : std::clamp(normalizedTime, 0.0f, 1.0f);
        cycle = 0.0f;
    }
    if (std::signbit(speed))
        t = 1.0f - t;
    timeInCycle = t;
    return startTime + (stopTime - startTime) * t;
}
} // namespace morix
