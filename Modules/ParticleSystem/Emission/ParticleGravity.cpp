// Gravity at the start of every step, and the clearing of the accumulators the later modules of
// the step fill again.
#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/ParticleSystem/Emission/InitialModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"

namespace morix
{
namespace
{
// Set once the missing-physics warning is logged. Jobs of several systems reach it at once:
// the exchange lets exactly one of them log.
std::atomic<bool> s_WarnedMissingPhysicsGravity{false};

// A step's gravity per slot, already in simulation space.
struct SlotVectors
{
    // Each member holds one component for four slots, a lane per slot.
    Float4 x;
    Float4 y;
    Float4 z;
};

// Scales g by a factor of its own for each lane, then takes it into local space unless the system
// simulates in world space. Only the 3x3 part of worldToLocal is read: gravity is a direction, so
// the matrix's translation must stay out of it.
SlotVectors GravityPerSlot(const Vector3f& g, const Float4& factor, const ParticleSystemSettings& settings, const ParticleSystemState& state)
{
    SlotVectors out{factor * g.x, factor * g.y, factor * g.z};
    if (settings.moveWithTransform == kParticleSimulationWorld)
        return out;
    const Matrix4x4f& m = state.worldToLocal;
    return SlotVectors{out.x * m.Get(0, 0) + out.y * m.Get(0, 1) + out.z * m.Get(0, 2), out.x * m.Get(1, 0) + out.y * m.Get(1, 1) + out.z * m.Get(1, 2),
                       out.x * m.Get(2, 0) + out.y * m.Get(2, 1) + out.z * m.Get(2, 2)};
}

// Works in whole groups of four, so a last group that the range covers only in part is cleared in
// full. A null column is skipped. The caller issues the StreamFence after its last call.
void StreamZero(float* column, size_t first, size_t end)
{
    if (column == nullptr)
        return;
    for (size_t i = first; i < end; i += 4)
        StreamStore4(column + i, Splat4(0.0f));
}
} // namespace

Vector3f InitialModule::GetGravity() const
{
    // Returns before the physics interface is asked, so a system with a zero modifier never logs
    // the warning below.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->GetGravity != nullptr)
        return physics->GetGravity();
    // Relaxed order is enough because the flag publishes no other data.
    if (!s_WarnedMissingPhysicsGravity.exchange(true, std::memory_order_relaxed))
        MORIX_LOG_WARNING("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
                          "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::IntegrateGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleStore& store,
                                     size_t first, size_t end, const ParticleStepLengths& steps, bool resetAngularVelocity) const
{
    // Has to come before the rounding: an empty range at 5 would otherwise become 4 to 8 and move
    // a whole group.
    if (first >= end)
        return;
    // Widens the range to whole groups: 5 to 10 becomes 4 to 12. The extra slots get the gravity
    // too, so two calls whose ranges share a group would add it there twice.
    first -= first % 4;
    end = (end + 3) & ~size_t(3);
    const float t = state.time / settings.lengthInSec;
    const float times[4] = {t, t, t, t};
    const Vector3f g = GetGravity();
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    const Float4 dt = Load4(steps.values);
    const MinMaxCurveState mode = gravityModifier.GetEffectiveState();
    // These two modes need no random draw, so one evaluation at the current time serves the whole
    // range.
    if (mode == kMinMaxCurveScalar || mode == kMinMaxCurveScaledCurve)
    {
        // 1e-8 is the square of 1e-4: gravity shorter than that, the zero vector from GetGravity
        // included, leaves the velocities untouched.
        if (g.x * g.x + g.y * g.y + g.z * g.z > 1e-8f)
        {
            const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            float modifier[4];
            gravityModifier.Evaluate4(times, ones, modifier);
            const SlotVectors add = GravityPerSlot(g, Load4(modifier) * dt, settings, state);
            for (size_t i = first; i < end; i += 4)
            {
                Store4(vx + i, Load4(vx + i) + add.x);
                Store4(vy + i, Load4(vy + i) + add.y);
                Store4(vz + i, Load4(vz + i) + add.z);
            }
        }
    }
    else
    {
        // The change of space is linear, so it is done once for g times dt, and each particle's
        // modifier is multiplied in afterwards.
        const SlotVectors add = GravityPerSlot(g, dt, settings, state);
        const uint32_t* seeds = store.Words(kParticleRandomSeed);
        for (size_t i = first; i < end; i += 4)
        {
            // The draw depends on the particle's stored seed and a fixed constant, so its modifier
            // does not jump at random from step to step.
            const Float4 r = DrawParticleRandomFirst4(seeds + i, kParticleGravityRandomConstant);
            float draws[4];
            float modifier[4];
            Store4(draws, r);
            gravityModifier.Evaluate4(times, draws, modifier);
            const Float4 m = Load4(modifier);
            Store4(vx + i, Load4(vx + i) + add.x * m);
            Store4(vy + i, Load4(vy + i) + add.y * m);
            Store4(vz + i, Load4(vz + i) + add.z * m);
        }
    }
    // Outside the gravity branches, so the module velocities are cleared even when no gravity was
    // added.
    StreamZero(store.Floats(kParticleModuleVelocityX), first, end);
    StreamZero(store.Floats(kParticleModuleVelocityY), first, end);
    StreamZero(store.Floats(kParticleModuleVelocityZ), first, end);
    if (resetAngularVelocity && store.hasAngularVelocity)
    {
        StreamZero(store.Floats(kParticleAngularVelocityZ), first, end);
        if (store.has3DRotation)
        {
            StreamZero(store.Floats(kParticleAngularVelocityX), first, end);
            StreamZero(store.Floats(kParticleAngularVelocityY), first, end);
        }
    }
    // Orders the stream stores above before whatever the caller does next with these columns.
    StreamFence();
}
} // namespace morix
