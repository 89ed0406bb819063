#pragma once
// A particle system's run-time state: playback, flags, emitter matrices and velocity, bounds,
// the emission record and the pending emission batches. Not stored.
//
// Main thread, except while the system's update job runs, which owns it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
enum ParticlePlayState : int32_t
{
    kParticleStopped = 0,
    kParticlePlaying = 1,
    kParticlePaused = 2,
};

// The emission module's run-time record: the emission interval, the fraction carried between
// steps, and the generator of burst probabilities.
struct EmissionState
{
    float interval = 0.0f;
    float accumulator = 0.0f;
    XorshiftRandom random{0};
};

// One step's emission recorded by the procedural path, turned into particles later.
struct EmissionBatch
{
    float time;
    float age;
    float spacingOffset;
    float spacing;
    int32_t count;
    int32_t spacedCount;
};

struct alignas(16) ParticleSystemState
{
    explicit ParticleSystemState(MemoryLabel label);

    float simulateRemaining = 0.0f;
    float delayRemaining = 0.0f;
    int32_t playState = kParticleStopped;
    bool needRestart = true;
    bool stopEmitting = false;
    bool isSubEmitter = false;
    bool supportsProcedural = true;
    bool settingsDirty = false;
    bool transformDirty = false;
    bool keep3DRotation = false;
    bool keep3DSize = false;
    bool culled = false;
    bool firstUpdate = true;
    // The start delay of this restart is drawn (by Play, or by the first update of a system
    // started otherwise); it is drawn once per restart.
    bool startDelayDrawn = false;
    // The largest particle count a growth of the store was refused for since it was last
    // reported (0: none); the update job records it, the main thread logs it.
    uint64_t refusedParticleCount = 0;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f emitterLocalToWorld;
    Matrix4x4f worldToLocal;
    Quaternionf emitterRotation;
    Matrix3x3f emitterRotationMatrix;
    Vector3f previousPosition;
    Vector3f emitterVelocity;
    Vector3f shapeScale;
    Vector3f emitterScale;
    bool hasRigidbodyPosition = false;
    Vector3f previousRigidbodyPosition;
    Vector3f rigidbodyPosition;
    Vector3f rigidbodyVelocity;
    // Box of the particles in simulation space: min x, y, z, then max x, y, z.
    float bounds[6] = {};
    float maxSize = 0.0f;
    float time = 0.0f;
    dynamic_array<EmissionBatch> emissionBatches;
    EmissionState emission;
};
} // namespace morix
