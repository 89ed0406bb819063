/*
 * Holds the trail settings, keeps them in range, and records and expires each particle's trail
 * points. Settings arrive through Transfer, CopyFrom or SetAnimatedProperty; Transfer also raises
 * a reset flag that the next UpdateRings consumes before it touches a ring. Update unpacks the
 * step record and hands over to UpdateRings, which advances the module's clock, drops points from
 * the old end of each ring and then may append one at the new end. The rings themselves belong to
 * the ParticleStore, so head, start and count have to stay consistent between steps. The animated
 * properties are addressed by index, in the order of kAnimatedProperties.
 */
#include "Modules/ParticleSystem/Trails/TrailModule.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace trail_module
{
namespace
{
// UpdatePolynomialReady comes last so that it sees the scalars after they are limited; the same
// order holds in RaiseTrailCurveScalars.
void ClampTrailCurveScalars(MinMaxCurve& curve, float lo, float hi)
{
    curve.scalar = ClampSetting(curve.scalar, lo, hi);
    curve.minScalar = ClampSetting(curve.minScalar, lo, hi);
    curve.UpdatePolynomialReady();
}

// Has a lower bound of 0 but no upper one, since a width may exceed 1 where a lifetime fraction
// may not.
void RaiseTrailCurveScalars(MinMaxCurve& curve)
{
    curve.scalar = RaiseSetting(curve.scalar, 0.0f);
    curve.minScalar = RaiseSetting(curve.minScalar, 0.0f);
    curve.UpdatePolynomialReady();
}

// Returns a pointer into the color passed, so a write through it changes that color and the
// pointer lives no longer than it does. The channel must be 0..3.
float* TrailColorChannel(ColorRGBA& color, int channel)
{
    float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
    return channels[channel];
}

// The particle's size for sizeAffectsLifetime: the largest axis with 3D sizes, else x.
float TrailParticleSize(const ParticleStore& store, size_t i)
{
    // The scaled sizes count only when the store both flags them and has their array; otherwise
    // the start sizes are used for every axis.
    const bool current = store.hasSizeScale && store.HasArray(kParticleSizeScaleX);
    const float x = store.Floats(current ? kParticleSizeScaleX : kParticleStartSizeX)[i];
    if (!store.has3DSize)
        return x;
    const float* y = store.Floats(current ? kParticleSizeScaleY : kParticleStartSizeY);
    const float* z = store.Floats(current ? kParticleSizeScaleZ : kParticleStartSizeZ);
    // An axis without an array falls back to x, so it cannot change the maximum.
    return std::max(x, std::max(y != nullptr ? y[i] : x, z != nullptr ? z[i] : x));
}

// Empties every slot of the trail capacity, not just those of living particles, so that a slot
// filled later starts empty as well.
void EmptyTrailRings(ParticleStore& store)
{
    if (store.TrailHead() == nullptr)
        return;
    const uint64_t ring = store.GetTrailPointsPerParticle();
    for (uint64_t i = 0; i < store.GetTrailCapacity(); ++i)
    {
        // The head sits one before slot 0 because appending advances it first: with a ring of 8,
        // (7 + 1) % 8 = 0, which is where start points.
        store.TrailHead()[i] = ring - 1;
        store.TrailStart()[i] = 0;
        store.TrailCount()[i] = 0;
    }
}
} // namespace
} // namespace trail_module

using namespace trail_module;

// The label goes to the members that take one; Reset then gives the curves and gradients their
// defaults, which the in-class initializers do not cover.
TrailModule::TrailModule(MemoryLabel label)
    : ParticleSystemModule(false)
    , lifetime(label)
    , colorOverLifetime(label)
    , widthOverTrail(label)
    , colorOverTrail(label)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = false;
    mode = kParticleTrailPerParticle;
    ratio = 1.0f;
    // A constant 1 lets a point live as long as its particle's whole start lifetime.
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = kParticleTrailTextureStretch;
    ribbonCount = 1;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    colorOverLifetime.Reset(kMinMaxGradientFixedColor);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientFixedColor);
}

// Copies settings only: the clock, the pending reset and the growth refusal remain those of this
// module.
void TrailModule::CopyFrom(const TrailModule& other)
{
    enabled = other.enabled;
    mode = other.mode;
    ratio = other.ratio;
    lifetime.CopyFrom(other.lifetime);
    minVertexDistance = other.minVertexDistance;
    textureMode = other.textureMode;
    ribbonCount = other.ribbonCount;
    worldSpace = other.worldSpace;
    dieWithParticles = other.dieWithParticles;
    sizeAffectsWidth = other.sizeAffectsWidth;
    sizeAffectsLifetime = other.sizeAffectsLifetime;
    inheritParticleColor = other.inheritParticleColor;
    generateLightingData = other.generateLightingData;
    splitSubEmitterRibbons = other.splitSubEmitterRibbons;
    colorOverLifetime.CopyFrom(other.colorOverLifetime);
    widthOverTrail.CopyFrom(other.widthOverTrail);
    colorOverTrail.CopyFrom(other.colorOverTrail);
}

// Applies the same ranges as Transfer does value by value, for settings written directly. A range
// changed in one has to change in the other, and in SetAnimatedProperty where the value is
// animated.
void TrailModule::ClampSettings()
{
    mode = std::clamp(mode, 0, 1);
    ratio = ClampSetting(ratio, 0.0f, 1.0f);
    ClampTrailCurveScalars(lifetime, 0.0f, 1.0f);
    minVertexDistance = RaiseSetting(minVertexDistance, 0.0f);
    textureMode = std::clamp(textureMode, 0, 3);
    ribbonCount = std::max(ribbonCount, 1);
    RaiseTrailCurveScalars(widthOverTrail);
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    // Remembered so that the end of the transfer can tell whether the recorded points still fit
    // the settings.
    const int32_t modeBefore = mode;
    const bool worldSpaceBefore = worldSpace;
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    mode = std::clamp(mode, 0, 1);
    transfer.Transfer(ratio, "ratio");
    ratio = ClampSetting(ratio, 0.0f, 1.0f);
    transfer.Transfer(lifetime, "lifetime");
    ClampTrailCurveScalars(lifetime, 0.0f, 1.0f);
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    minVertexDistance = RaiseSetting(minVertexDistance, 0.0f);
    transfer.Transfer(textureMode, "textureMode");
    textureMode = std::clamp(textureMode, 0, 3);
    transfer.Transfer(ribbonCount, "ribbonCount");
    ribbonCount = std::max(ribbonCount, 1);
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    // The bools take a byte each, so the stream is aligned again before the larger values.
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    RaiseTrailCurveScalars(widthOverTrail);
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    // Points recorded in another space or mode cannot be continued. The comparison uses the
    // clamped mode: a stored 5 read over mode 1 becomes 1 and resets nothing. The rings are only
    // flagged here, as the store is not at hand.
    if (mode != modeBefore || worldSpace != worldSpaceBefore)
        trailResetPending = true;
}

// Transfer is a template defined in this .cpp, so other translation units rely on the
// instantiations made here.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(TrailModule);

void TrailModule::Update(ParticleUpdateRecord& data, ParticleStore& store, size_t first, const ParticleStepLengths& steps)
{
    UpdateRings(store, first, steps.values[0], data.settings->moveWithTransform == kParticleSimulationWorld, data.state->localToWorld);
}

// Handles the particles from first up to the count; those before first are left alone. For each
// one, expiry runs before recording, so that room freed in this step can be reused without growing
// the rings.
void TrailModule::UpdateRings(ParticleStore& store, size_t first, float dt, bool systemInWorldSpace, const Matrix4x4f& localToWorld)
{
    if (trailResetPending)
    {
        EmptyTrailRings(store);
        trailResetPending = false;
    }
    // The clock advances even when the store has no rings. Points carry its value, so their age is
    // a difference of two clock readings.
    trailClock += dt;
    const float now = trailClock;
    if (store.TrailHead() == nullptr || store.TrailPoints() == nullptr || store.GetTrailPointsPerParticle() == 0)
        return;
    // Squared once here so that the distance test below needs no square root.
    const float d2 = minVertexDistance * minVertexDistance;
    const Matrix4x4f toWorld = localToWorld;
    // Particles of a world-space system are already in world space; transforming them again would
    // misplace the points.
    const bool transform = worldSpace && !systemInWorldSpace;
    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const float* invLifetimes = store.Floats(kParticleInvStartLifetime);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // The trail arrays may cover fewer slots than there are particles, and those beyond have no
    // ring to write.
    const size_t count = std::min<size_t>(store.GetCount(), static_cast<size_t>(store.GetTrailCapacity()));
    for (size_t i = first; i < count; ++i)
    {
        // Fetched anew for each particle, because growth during an earlier one changes the ring
        // size and may move the arrays.
        uint64_t ring = store.GetTrailPointsPerParticle();
        uint64_t* head = store.TrailHead();
        uint64_t* start = store.TrailStart();
        uint64_t* points = store.TrailCount();
        // Expiry comes before the ratio and age tests below, so a particle that no longer records
        // still sheds its old points.
        if (points[i] != 0)
        {
            const float r1 = ParticleRandom01(seeds[i], kLifetimeRandomConstant);
            float span = lifetime.Evaluate(ages[i] * 0.01f, r1);
            if (sizeAffectsLifetime)
                span *= TrailParticleSize(store, i);
            // Dividing by the inverse start lifetime gives seconds: a span of 0.5 with an inverse
            // of 0.25 (a 4 second particle) keeps points for 2 seconds.
            const float life = span / invLifetimes[i];
            const ParticleTrailPoint* base = store.TrailPoints() + i * ring;
            // Points are in time order, so the loop can stop at the first one still alive. One
            // exactly life old is kept.
            while (points[i] > 0 && now > base[start[i]].time + life)
            {
                start[i] = (start[i] + 1) % ring;
                --points[i];
            }
        }
        // The separate test for 0 is needed because a random value of exactly 0 is not greater
        // than a ratio of 0. The seed and constant are fixed, so a particle gets the same draw
        // each step. Ages are in percent, 100 being the end of life.
        if (ratio == 0.0f || ParticleRandom01(seeds[i], kRatioRandomConstant) > ratio || ages[i] >= 100.0f)
            continue;
        Vector3f p(px[i], py[i], pz[i]);
        if (transform)
            p = toWorld.MultiplyPoint3(p);
        // With no point left there is nothing to measure from, and the position is recorded
        // whatever the distance.
        if (points[i] > 0)
        {
            const Vector3f q = store.TrailPoints()[i * ring + head[i]].position;
            const float dx = p.x - q.x;
            const float dy = p.y - q.y;
            const float dz = p.z - q.z;
            // The negated form also skips NaN distances, and a particle at rest when the minimum
            // is 0. With a minimum of 0.2, a move of 0.15 gives 0.0225 against 0.04 and records
            // nothing.
            if (!(d2 < dx * dx + dy * dy + dz * dz))
                continue;
        }
        if (points[i] >= ring)
        {
            // After a refusal, a full ring takes new points only once expiry has freed a slot.
            if (growthRefused)
                continue;
            const uint64_t grown = 2 * ring;
            const uint64_t slots = std::max<uint64_t>(store.GetTrailCapacity(), store.GetCapacity());
            // Dividing the limit avoids a product that could overflow. With 1000 slots the
            // quotient is 2147483, so a ring may grow to 2^21 points but not to 2^22.
            if (slots != 0 && grown > kMaxTrailPoints / slots)
            {
                MORIX_LOG_ERROR("Particle trails would need more than %llu points; longer trails are not recorded",
                                static_cast<unsigned long long>(kMaxTrailPoints));
                growthRefused = true;
                continue;
            }
            store.SetTrailPointsPerParticle(grown);
            // If the store did not take the new size, the ring is still full, and appending would
            // overwrite its oldest point.
            if (store.GetTrailPointsPerParticle() != grown)
                continue;
            // Growth lays the points out oldest first, so head and count must be read again; the
            // append below then lands in the first new slot. The start is not needed again for
            // this particle.
            ring = grown;
            head = store.TrailHead();
            points = store.TrailCount();
        }
        head[i] = (head[i] + 1) % ring;
        ParticleTrailPoint& entry = store.TrailPoints()[i * ring + head[i]];
        entry.position = p;
        entry.time = now;
        ++points[i];
    }
}

// Indices follow kAnimatedProperties, so inserting an entry there shifts the cases and the color
// ranges here and in SetAnimatedProperty. Bools read as 0 or 1, and an unknown index as 0.
float TrailModule::GetAnimatedProperty(int32_t index) const
{
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return ratio;
        case 2: return lifetime.scalar;
        case 3: return lifetime.minScalar;
        case 4: return minVertexDistance;
        case 5: return dieWithParticles ? 1.0f : 0.0f;
        case 6: return sizeAffectsWidth ? 1.0f : 0.0f;
        case 7: return sizeAffectsLifetime ? 1.0f : 0.0f;
        case 8: return inheritParticleColor ? 1.0f : 0.0f;
        case 17: return widthOverTrail.scalar;
        case 18: return widthOverTrail.minScalar;
        default: break;
    }
    if (index >= 9 && index <= 16)
    {
        // Four channels of the minimum color, then four of the maximum: index 14 is past 12, so it
        // takes maxColor, and (14 - 9) % 4 = 1 picks g. The color is copied because the channel
        // helper needs a mutable one.
        ColorRGBA color = index < 13 ? colorOverLifetime.minColor : colorOverLifetime.maxColor;
        return *TrailColorChannel(color, (index - 9) % 4);
    }
    if (index >= 19 && index <= 26)
    {
        ColorRGBA color = index < 23 ? colorOverTrail.minColor : colorOverTrail.maxColor;
        return *TrailColorChannel(color, (index - 19) % 4);
    }
    return 0.0f;
}

// Limits each ranged value as it is written, while color channels are stored as given. Unknown
// indices are ignored. Neither mode nor worldSpace can be animated, so no ring reset is needed
// here.
void TrailModule::SetAnimatedProperty(int32_t index, float value)
{
    switch (index)
    {
        case 0: enabled = AnimatedBoolValue(value); return;
        case 1: ratio = ClampSetting(value, 0.0f, 1.0f); return;
        case 2:
            lifetime.scalar = value;
            ClampTrailCurveScalars(lifetime, 0.0f, 1.0f);
            return;
        case 3:
            lifetime.minScalar = value;
            ClampTrailCurveScalars(lifetime, 0.0f, 1.0f);
            return;
        case 4: minVertexDistance = RaiseSetting(value, 0.0f); return;
        case 5: dieWithParticles = AnimatedBoolValue(value); return;
        case 6: sizeAffectsWidth = AnimatedBoolValue(value); return;
        case 7: sizeAffectsLifetime = AnimatedBoolValue(value); return;
        case 8: inheritParticleColor = AnimatedBoolValue(value); return;
        case 17:
            widthOverTrail.scalar = value;
            RaiseTrailCurveScalars(widthOverTrail);
            return;
        case 18:
            widthOverTrail.minScalar = value;
            RaiseTrailCurveScalars(widthOverTrail);
            return;
        default: break;
    }
    if (index >= 9 && index <= 16)
        *TrailColorChannel(index < 13 ? colorOverLifetime.minColor : colorOverLifetime.maxColor, (index - 9) % 4) = value;
    else if (index >= 19 && index <= 26)
        *TrailColorChannel(index < 23 ? colorOverTrail.minColor : colorOverTrail.maxColor, (index - 19) % 4) = value;
}
} // namespace morix
