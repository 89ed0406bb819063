/*
 * Gives a system's settings their defaults, copies them and brings values back inside their
 * limits. The static clamps return the corrected value and leave storing it to the caller, while
 * ApplyConsistencyRule and ClampStartDelay change the settings in place. Nothing here calls the
 * clamps, so code that writes a field directly has to call them itself.
 */
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"

#include <algorithm>
#include <cmath>

namespace morix
{
ParticleSystemSettings::ParticleSystemSettings(MemoryLabel label) : startDelay(label)
{
    startDelay.Reset(kMinMaxCurveScalar, 1.0f);
    Reset();
}

void ParticleSystemSettings::Reset()
{
    startDelay.Reset(kMinMaxCurveScalar, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = kParticleStopActionNone;
    moveWithTransform = kParticleSimulationLocal;
    scalingMode = kParticleScalingLocal;
    moveWithCustomTransform = PPtr<Transform>();
}

void ParticleSystemSettings::CopyFrom(const ParticleSystemSettings& other)
{
    // Copying onto itself would hand the delay's curve copy the same object as source and
    // destination.
    if (&other == this)
        return;
    startDelay.CopyFrom(other.startDelay);
    lengthInSec = other.lengthInSec;
    simulationSpeed = other.simulationSpeed;
    randomSeed = other.randomSeed;
    autoRandomSeed = other.autoRandomSeed;
    looping = other.looping;
    prewarm = other.prewarm;
    playOnAwake = other.playOnAwake;
    useUnscaledTime = other.useUnscaledTime;
    useRigidbodyForVelocity = other.useRigidbodyForVelocity;
    stopAction = other.stopAction;
    moveWithTransform = other.moveWithTransform;
    scalingMode = other.scalingMode;
    moveWithCustomTransform = other.moveWithCustomTransform;
}

void ParticleSystemSettings::ApplyConsistencyRule()
{
    // Prewarm is cleared first, so a system that does not loop keeps its delay: a delay of 2 stays
    // 2 there, but becomes 0 with looping and prewarm both on.
    if (!looping)
        prewarm = false;
    if (looping && prewarm)
        startDelay.Reset(kMinMaxCurveScalar, 0.0f);
}

float ParticleSystemSettings::ClampLength(float value)
{
    // NaN takes the lower limit: the comparison fails towards it.
    return value > 0.0001f ? std::min(value, 100000.0f) : 0.0001f;
}

// NaN and negative speeds fail the comparison and give 0; 250 gives 100.
float ParticleSystemSettings::ClampSimulationSpeed(float value) { return value > 0.0f ? std::min(value, 100.0f) : 0.0f; }

int32_t ParticleSystemSettings::ClampStopAction(int32_t value) { return std::clamp(value, 0, 3); }

int32_t ParticleSystemSettings::ClampSpace(int32_t value) { return std::clamp(value, 0, 2); }

void ParticleSystemSettings::ClampStartDelay()
{
    // With 0 as the first argument, std::max returns 0 for NaN as well. The polynomial update
    // comes last so that it sees the clamped scalars.
    startDelay.scalar = std::max(0.0f, startDelay.scalar);
    startDelay.minScalar = std::max(0.0f, startDelay.minScalar);
    startDelay.UpdatePolynomialReady();
}
} // namespace morix
