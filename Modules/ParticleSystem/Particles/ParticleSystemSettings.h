#pragma once
// A particle system's own stored settings: duration, looping, delay, speed, simulation space,
// scaling, seed and what happens when it finishes. Every write path keeps the values inside
// their limits (the Clamp functions); the start values, the particle cap and gravity belong to
// the main module instead.
//
// Main thread; update jobs read the settings of the system they run.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class Transform;

enum ParticleSimulationSpace : int32_t
{
    kParticleSimulationLocal = 0,
    kParticleSimulationWorld = 1,
    kParticleSimulationCustom = 2,
};

enum ParticleScalingMode : int32_t
{
    kParticleScalingHierarchy = 0,
    kParticleScalingLocal = 1,
    kParticleScalingShape = 2,
};

enum ParticleStopAction : int32_t
{
    kParticleStopActionNone = 0,
    kParticleStopActionDisable = 1,
    kParticleStopActionDestroy = 2,
    kParticleStopActionCallback = 3,
};

struct alignas(16) ParticleSystemSettings
{
    // startDelay is made as the constant 1, then the reset gives every default.
    explicit ParticleSystemSettings(MemoryLabel label);

    // The defaults: 5 s looping, no delay, speed 1, local space, local scale, play on awake,
    // automatic seeds.
    void Reset();
    // Every setting made the other's (the delay's curves copied).
    void CopyFrom(const ParticleSystemSettings& other);
    // Not looping clears prewarm; looping with prewarm makes the delay the constant 0.
    void ApplyConsistencyRule();

    static float ClampLength(float value);
    static float ClampSimulationSpeed(float value);
    static int32_t ClampStopAction(int32_t value);
    static int32_t ClampSpace(int32_t value);
    // A delay is never negative.
    void ClampStartDelay();

    MinMaxCurve startDelay;
    float lengthInSec = 5.0f;
    float simulationSpeed = 1.0f;
    uint32_t randomSeed = 0;
    bool autoRandomSeed = true;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool useUnscaledTime = false;
    bool useRigidbodyForVelocity = true;
    int32_t stopAction = kParticleStopActionNone;
    int32_t moveWithTransform = kParticleSimulationLocal;
    int32_t scalingMode = kParticleScalingLocal;
    // The transform whose space is the simulation space in custom mode.
    PPtr<Transform> moveWithCustomTransform;
};
} // namespace morix
