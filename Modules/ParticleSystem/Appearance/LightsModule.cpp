/*
 * Holds the settings of the lights module and picks which new particles carry a light. Loading,
 * the script setters and animation all bring a value under the limits that ClampSettings applies,
 * so the per-step code can use it unchecked. SelectNewParticles turns ratio into one light bit per
 * particle, and UpdateLights later gives a record to those whose bit is set. The choice depends on
 * the random state and the accumulator, which ResetRandom sets together, so seeding has to come
 * before selection for a repeatable result.
 */
#include "Modules/ParticleSystem/Appearance/LightsModule.h"

#include <algorithm>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemHooks.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
// Keeps both constants of a curve at zero or above, because UpdateLights multiplies range and
// intensity by the curve's value. Only the two scalars are raised here, not the curves' keys.
void RaiseCurveScalars(MinMaxCurve& curve)
{
    curve.scalar = RaiseSetting(curve.scalar, 0.0f);
    curve.UpdatePolynomialReady();
    curve.minScalar = RaiseSetting(curve.minScalar, 0.0f);
}
} // namespace

LightsModule::LightsModule(MemoryLabel label)
    : ParticleSystemModule(false), rangeCurve(label), intensityCurve(label), m_UsedLights(label), m_FreeLights(label)
{
    Reset();
}

// Gives back the pool's own references; a record that a camera's cull results still hold lives on
// until they release it.
LightsModule::~LightsModule() { ReleaseLights(); }

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    color = true;
    range = true;
    intensity = true;
    // A constant 1 leaves the template's range and intensity as they are.
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    m_RatioAccumulator = 0.0f;
    ReleaseLights();
}

// The template and pool still belong to the former light after the copy; the next UpdateTemplate
// notices the different instance ID and releases the old records.
void LightsModule::CopyFrom(const LightsModule& other)
{
    enabled = other.enabled;
    light = other.light;
    ratio = other.ratio;
    randomDistribution = other.randomDistribution;
    color = other.color;
    range = other.range;
    intensity = other.intensity;
    rangeCurve.CopyFrom(other.rangeCurve);
    intensityCurve.CopyFrom(other.intensityCurve);
    maxLights = other.maxLights;
}

void LightsModule::ClampSettings()
{
    ratio = ClampSetting(ratio, 0.0f, 1.0f);
    RaiseCurveScalars(rangeCurve);
    RaiseCurveScalars(intensityCurve);
    // AddVisibleLights casts this to size_t, where a negative count would become a huge one.
    maxLights = std::max(maxLights, 0);
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    // Each value is limited right after its own transfer, so no out-of-range setting outlives a
    // load.
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(ratio, "ratio");
    // A NaN ratio lights nothing.
    ratio = ratio >= 0.0f ? std::min(ratio, 1.0f) : 0.0f;
    transfer.Transfer(light, "light");
    // The four flags fill four bytes: the curves start aligned.
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    transfer.Transfer(range, "range");
    transfer.Transfer(intensity, "intensity");
    transfer.Transfer(rangeCurve, "rangeCurve");
    RaiseCurveScalars(rangeCurve);
    transfer.Transfer(intensityCurve, "intensityCurve");
    RaiseCurveScalars(intensityCurve);
    transfer.Transfer(maxLights, "maxLights");
    maxLights = std::max(maxLights, 0);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(LightsModule);

void LightsModule::AttachToSystem(ParticleSystem& system)
{
    // The seed is read through the component's record (installed whenever a system exists).
    if (const ParticleSystemHooks* hooks = GetParticleSystemHooks())
        ResetRandom(hooks->settings(system).randomSeed);
}

void LightsModule::ResetRandom(uint32_t seed)
{
    // Seed and accumulator restart together, so the same seed and the same emissions light the
    // same particles again.
    m_Random.SetSeed(seed);
    m_RatioAccumulator = 0.0f;
}

void LightsModule::SelectNewParticles(ParticleStore& store, size_t first, uint64_t newCount)
{
    if (!store.hasLights)
        return;
    const size_t count = store.GetCount();
    for (size_t i = first, visited = 0; i < count; ++i, ++visited)
    {
        bool lit = false;
        // Zero is tested first: a draw of 0 would pass the >= comparison, and no draw is spent
        // when nothing can be lit.
        if (randomDistribution)
            lit = ratio != 0.0f && ratio >= DrawParticleRandom01(m_Random);
        else if (visited < newCount)
        {
            // The remainder carries over between calls, so small bursts still reach the ratio.
            // With 0.75 from zero, the sums 0.75, 1.5, 1.25 and 1.0 light the second, third and
            // fourth particles and leave 0.
            m_RatioAccumulator += ratio;
            if (m_RatioAccumulator >= 1.0f)
            {
                lit = true;
                m_RatioAccumulator -= 1.0f;
            }
        }
        store.SetLightBit(i, lit);
    }
}

void LightsModule::SetRatio(float value)
{
    ratio = value;
    ClampSettings();
}

void LightsModule::SetMaxLights(int32_t value) { maxLights = std::max(value, 0); }

void LightsModule::SetRangeCurve(const MinMaxCurve& value)
{
    // The limits follow the copy, which may bring in negative scalars.
    SetScriptCurve(rangeCurve, value);
    RaiseCurveScalars(rangeCurve);
}

void LightsModule::SetIntensityCurve(const MinMaxCurve& value)
{
    SetScriptCurve(intensityCurve, value);
    RaiseCurveScalars(intensityCurve);
}

float LightsModule::GetAnimatedProperty(int32_t index) const
{
    // The indices follow the order of kAnimatedProperties, here and in SetAnimatedProperty; a new
    // row needs the same place in all three.
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return ratio;
        case 2: return randomDistribution ? 1.0f : 0.0f;
        case 3: return color ? 1.0f : 0.0f;
        case 4: return range ? 1.0f : 0.0f;
        case 5: return intensity ? 1.0f : 0.0f;
        case 6: return rangeCurve.scalar;
        case 7: return rangeCurve.minScalar;
        case 8: return intensityCurve.scalar;
        case 9: return intensityCurve.minScalar;
        default: return 0.0f;
    }
}

void LightsModule::SetAnimatedProperty(int32_t index, float value)
{
    switch (index)
    {
        case 0: enabled = AnimatedBoolValue(value); break;
        case 1: ratio = ClampSetting(value, 0.0f, 1.0f); break;
        case 2: randomDistribution = AnimatedBoolValue(value); break;
        case 3: color = AnimatedBoolValue(value); break;
        case 4: range = AnimatedBoolValue(value); break;
        case 5: intensity = AnimatedBoolValue(value); break;
        case 6:
        case 7:
        case 8:
        case 9:
        {
            // Indices below 8 belong to the range curve, and even ones to scalar: 7 is the range
            // curve's minScalar, 8 the intensity curve's scalar.
            MinMaxCurve& curve = index < 8 ? rangeCurve : intensityCurve;
            ((index % 2) == 0 ? curve.scalar : curve.minScalar) = value;
            curve.UpdatePolynomialReady();
            RaiseCurveScalars(curve);
            break;
        }
        default: break;
    }
}
} // namespace morix
