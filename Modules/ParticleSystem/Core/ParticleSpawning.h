#pragma once
// How the counts of the emission module become particles: room under the cap on a fresh group
// of four, start values, shape, lights, start speed, the partial first step that spreads the
// rate particles over the step and back along the emitter's path, and the removal of those
// that die within it. A parent particle's death (or a birth or collision) makes a child system
// spawn through a SubEmitterEvent.
//
// The flow runs in the system's update job, or on the main thread for script emission; an event
// writes the child's store from the parent's job, which the child's job waits for.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct EmissionState;

// One parent particle's event for one child, built on the stack.
struct SubEmitterEvent
{
    // The emission state the child's counts and spawn draw from.
    EmissionState* random;
    // World space.
    Vector3f position;
    Vector3f velocity;
    // The parent's colour when inherited, else white (all bits set).
    uint32_t tint;
    Vector3f sizeMultiplier;
    Vector3f rotationOffset;
    Vector3f rotationAxis;
    float lifetimeMultiplier;
    uint64_t count;
    uint64_t rateCount;
    int32_t entryIndex;
    float spread;
    // Normalised playback time the child's start values are taken at.
    float spawnTime;
    uint32_t ribbonGroup;
    // The parent's backlog at the event: the child catches up by as much.
    float parentRemaining;
};

// The step the child catches a parent's backlog up in: the fixed delta (0.02 s outside play
// mode) raised by the backlog rule.
float SubEmitterCatchUpStep(bool unscaledTime, float backlog, float duration);
} // namespace morix
