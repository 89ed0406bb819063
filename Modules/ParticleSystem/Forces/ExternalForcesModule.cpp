/*
 * Pushes particles with the scene's wind zones in three steps that share the update record.
 * GatherForceSources copies the zones into a temporary array, with the pulsing strength already
 * worked out; Update reads that array and adds to the velocities; ReleaseForceSources frees it.
 * Gathering must come before the updates and the release after the last one, because Update works
 * from the copy and does not touch the wind manager. With no zones, or no memory for them, the
 * count stays 0 and Update returns at once.
 */
#include "Modules/ParticleSystem/Forces/ExternalForcesModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"
#include "Modules/Wind/WindManager.h"

namespace morix
{
namespace
{
float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// u = d / |d| by the processor's estimate, capped and refined once; 0 where q <= 1e-30.
Float4 FastInverseLength4(Float4 q)
{
    // The cap turns the infinite estimate of q = 0 into a finite number before it is multiplied;
    // the select below then replaces that lane with 0. The refinement is one Newton-Raphson step:
    // for q = 4 and an estimate of 0.499 it gives 0.499 * 0.5 * (3 - 0.996004), about 0.499997.
    const Float4 estimate = Min4(ReciprocalSqrtEstimate4(q) * BitsToFloat(0x3F7FFFFDu), Splat4(3.4028234663852886e+38f));
    const Float4 refined = estimate * 0.5f * (Splat4(BitsToFloat(0x40400001u)) - q * estimate * estimate);
    return Select4(q > BitsToFloat(0x0DA24260u), refined, Splat4(0.0f));
}

// The squared distance from p to the box of centre c and half extent e.
float SquaredDistanceToBox(const Vector3f& p, const Vector3f& c, const Vector3f& e)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Within the box's span on an axis the difference is negative and counts as 0, so a point
        // inside the box has distance 0. With p = 5, c = 1 and e = 2 the axis adds 2 * 2 = 4.
        const float d = std::max(std::fabs(p[axis] - c[axis]) - e[axis], 0.0f);
        sum += d * d;
    }
    return sum;
}
} // namespace

float WindZoneStrength(float windTime, float windMain, float pulseMagnitude, float pulseFrequency)
{
    const float b = 3.1415927f * windTime * pulseFrequency;
    return ((std::cos(b) + std::cos(0.375f * b) + std::cos(0.05f * b)) * 0.333f * pulseMagnitude + 1.0f) * windMain;
}

ExternalForcesModule::ExternalForcesModule(MemoryLabel) : ParticleSystemModule(false) {}

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
}

void ExternalForcesModule::CopyFrom(const ExternalForcesModule& other)
{
    enabled = other.enabled;
    multiplier = other.multiplier;
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ExternalForcesModule);

void ExternalForcesModule::GatherForceSources(ParticleUpdateRecord& update) const
{
    // A snapshot still in the record is freed first, so gathering twice does not leak and the
    // early returns below leave a null pointer with count 0.
    ReleaseForceSources(update);
    const WindManager& wind = WindManager::GetInstance();
    const size_t listed = wind.Count();
    update.windTime = WindManager::GetWindTime();
    if (listed == 0)
        return;
    // A failed allocation means no wind this update, never a write through null.
    WindZoneRecord* records = static_cast<WindZoneRecord*>(MORIX_MALLOC_MAY_FAIL(kMemTempJobAlloc, sizeof(WindZoneRecord) * listed, 16));
    if (records == nullptr)
        return;
    size_t filled = 0;
    wind.ForEach([&](const WindZone& zone) {
        // The array holds as many records as Count gave, so the fill stops there even if ForEach
        // visits more.
        if (filled >= listed)
            return;
        const WindZoneState state = zone.GetState();
        WindZoneRecord& record = records[filled++];
        for (int axis = 0; axis < 3; ++axis)
        {
            record.position[axis] = state.position[axis];
            record.direction[axis] = state.forward[axis];
        }
        record.mode = state.mode;
        record.radius = state.radius;
        record.strength = WindZoneStrength(update.windTime, state.windMain, state.pulseMagnitude, state.pulseFrequency);
    });
    update.windZones = records;
    update.windZoneCount = filled;
}

void ExternalForcesModule::ReleaseForceSources(ParticleUpdateRecord& update) const
{
    if (update.windZones != nullptr)
        MORIX_FREE(kMemTempJobAlloc, update.windZones);
    update.windZones = nullptr;
    update.windZoneCount = 0;
}

void ExternalForcesModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end,
                                  const ParticleStepLengths& steps) const
{
    if (update.windZoneCount == 0 || first >= end)
        return;
    const bool world = update.settings->moveWithTransform == kParticleSimulationWorld;
    // The zones were gathered in world space; outside world simulation each one is brought into
    // the particles' space, which costs one transform per zone instead of one per particle.
    const Matrix4x4f m = world ? Matrix4x4f::identity : update.state->worldToLocal;
    const float* bounds = update.state->bounds;
    const Vector3f lo(bounds[0], bounds[1], bounds[2]), hi(bounds[3], bounds[4], bounds[5]);
    const Vector3f centre = (lo + hi) * 0.5f, extent = (hi - lo) * 0.5f;
    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    const Float4 dt = Load4(steps.values);
    for (uint64_t z = 0; z < update.windZoneCount; ++z)
    {
        const WindZoneRecord& record = update.windZones[z];
        const Vector3f p = m.MultiplyPoint3(Vector3f(record.position[0], record.position[1], record.position[2]));
        const Vector3f d = m.MultiplyVector3(Vector3f(record.direction[0], record.direction[1], record.direction[2]));
        const Float4 s = Splat4(record.strength * multiplier) * dt;
        if (record.mode == 1)
        {
            // Compared as squares and negated, so a NaN skips the zone too. A radius of 0 also
            // skips, since no squared distance is below 0, and that keeps the division below from
            // dividing by 0.
            if (!(SquaredDistanceToBox(p, centre, extent) < record.radius * record.radius))
                continue;
            const float inverseRadius = 1.0f / record.radius;
            for (size_t i = first; i < end; i += 4)
            {
                const Float4 dx = Splat4(p.x) - Load4(px + i), dy = Splat4(p.y) - Load4(py + i), dz = Splat4(p.z) - Load4(pz + i);
                const Float4 q = dx * dx + dy * dy + dz * dz;
                const Float4 inverse = FastInverseLength4(q);
                // Distance over radius, held to 0..1. Halfway out f is 0.5 and the push is 1 -
                // 0.25 = 0.75 of the strength; at the radius and beyond it is 0.
                const Float4 f = Min4(Splat4(1.0f), Max4(Splat4(0.0f), Sqrt4(q) * inverseRadius));
                // dx, dy and dz times inverse form the unit direction to the centre. At the centre
                // itself inverse is 0, so the particle gets no push instead of an infinite one.
                const Float4 push = s * (1.0f - f * f) * inverse;
                Store4(vx + i, Load4(vx + i) + dx * push);
                Store4(vy + i, Load4(vy + i) + dy * push);
                Store4(vz + i, Load4(vz + i) + dz * push);
            }
        }
        else if (record.mode == 0)
        {
            for (size_t i = first; i < end; i += 4)
            {
                Store4(vx + i, Load4(vx + i) + s * d.x);
                Store4(vy + i, Load4(vy + i) + s * d.y);
                Store4(vz + i, Load4(vz + i) + s * d.z);
            }
        }
    }
}

float ExternalForcesModule::GetAnimatedProperty(int32_t index) const
{
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return multiplier;
        default: return 0.0f;
    }
}

void ExternalForcesModule::SetAnimatedProperty(int32_t index, float value)
{
    // Indices follow kAnimatedProperties; an unknown index changes nothing.
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index == 1)
        multiplier = value;
}
} // namespace morix
