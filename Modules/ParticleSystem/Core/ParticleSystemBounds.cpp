// The box a particle system reports: its particles' positions (with the stretched billboards'
// tails and the oldest trail points), or, for a system that can be simulated procedurally, what
// its settings allow, grown by the largest particle size.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Foundation/Math/Simd/Float4.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Geometry/ParticleRendererSettings.h"

namespace morix
{
namespace
{
// Half the size of the box of a system without particles.
constexpr float kEmptyHalfSize = 0.00001f;

// 1 / sqrt(x) four at a time: the estimate (scaled just below 1 and kept finite) refined by one
// Newton step.
Float4 ReciprocalSqrt4(Float4 x)
{
#if defined(__SSE__)
    Float4 estimate = (Float4)_mm_rsqrt_ps((__m128)x);
#else
    Float4 estimate = {1.0f / std::sqrt(x[0]), 1.0f / std::sqrt(x[1]), 1.0f / std::sqrt(x[2]), 1.0f / std::sqrt(x[3])};
#endif
    // For x = 0 the estimate is infinite and x * estimate would be NaN; the clamp keeps that
    // product at 0. The result is still huge, so a caller has to reject tiny x itself, as the
    // stretch pass does with its 1e-30 test.
    estimate = Min4(estimate * 0.9999998f, Splat4(FLT_MAX));
    // With x = 4 and an estimate of 0.499 this gives 0.2495 * (3 - 0.996) = 0.499997.
    return estimate * 0.5f * (3.0000002f - x * estimate * estimate);
}

// A box is six floats: the minimum corner in 0 to 2, the maximum corner in 3 to 5.
void Grow(float bounds[6], float amount)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds[axis] -= amount;
        bounds[axis + 3] += amount;
    }
}

// min to min, max to max, then the sum merged with the box it came from.
void AddProceduralBox(float bounds[6], const float box[6])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // The box can widen the bounds but not shrink them: 0..5 with a box of 2..3 becomes 0..8,
        // as the minimum stays at 0 rather than moving to 2.
        bounds[axis] = std::min(bounds[axis], bounds[axis] + box[axis]);
        bounds[axis + 3] = std::max(bounds[axis + 3], bounds[axis + 3] + box[axis + 3]);
    }
}

// On the inverted box that UpdateBounds starts from, the first point becomes both corners.
void AddPoint(float bounds[6], const Vector3f& point)
{
    const float p[3] = {point.x, point.y, point.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds[axis] = std::min(bounds[axis], p[axis]);
        bounds[axis + 3] = std::max(bounds[axis + 3], p[axis]);
    }
}

// The slots past the count up to the next multiple of four take the last particle, so that
// four-wide passes over whole groups see real values.
void FillLastGroup(ParticleStore& store)
{
    const size_t count = store.GetCount();
    // A full last group needs no filling, and with no particles there is no last value to copy:
    // count - 1 would wrap around.
    if (count == 0 || count % 4 == 0)
        return;
    static constexpr ParticleArrayId kFilled[] = {
        kParticlePositionX,  kParticlePositionY,       kParticlePositionZ,       kParticleVelocityX,       kParticleVelocityY,
        kParticleVelocityZ,  kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleStartSizeX,
        kParticleStartSizeY, kParticleStartSizeZ,      kParticleSizeScaleX,      kParticleSizeScaleY,      kParticleSizeScaleZ,
        kParticleRotationX,  kParticleRotationY,       kParticleRotationZ,       kParticleAgePercent};
    for (ParticleArrayId id : kFilled)
    {
        float* values = store.Floats(id);
        if (values == nullptr)
            continue;
        // With 5 particles, slots 5, 6 and 7 take the value of slot 4. The arrays must have room
        // up to the rounded count.
        for (size_t slot = count; slot < ((count + 3) & ~size_t(3)); ++slot)
            values[slot] = values[count - 1];
    }
}

// Merges into the bounds passed in, so they must be initialised. The passes read whole groups of
// four, so FillLastGroup has to run first: stale values in the spare slots would otherwise widen
// the box.
void ParticleBounds(const ParticleStore& store, const ParticleRendererSettings* renderer, const TrailModule& trail, float bounds[6])
{
    const size_t end = (store.GetCount() + 3) & ~size_t(3);
    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    Float4 minX = Splat4(bounds[0]), minY = Splat4(bounds[1]), minZ = Splat4(bounds[2]);
    Float4 maxX = Splat4(bounds[3]), maxY = Splat4(bounds[4]), maxZ = Splat4(bounds[5]);
    for (size_t i = 0; i < end; i += 4)
    {
        const Float4 x = Load4(px + i), y = Load4(py + i), z = Load4(pz + i);
        minX = Min4(minX, x), minY = Min4(minY, y), minZ = Min4(minZ, z);
        maxX = Max4(maxX, x), maxY = Max4(maxY, y), maxZ = Max4(maxZ, z);
    }
    if (renderer != nullptr && renderer->GetRenderMode() == kParticleSystemRenderStretched)
    {
        // The tail of a stretched particle lies behind it along its velocity.
        const float* vx = store.Floats(kParticleVelocityX);
        const float* vy = store.Floats(kParticleVelocityY);
        const float* vz = store.Floats(kParticleVelocityZ);
        const float* mx = store.Floats(kParticleModuleVelocityX);
        const float* my = store.Floats(kParticleModuleVelocityY);
        const float* mz = store.Floats(kParticleModuleVelocityZ);
        const float* size = store.Floats(kParticleStartSizeX);
        const Float4 velocityScale = Splat4(renderer->GetVelocityScale());
        const Float4 lengthScale = Splat4(renderer->GetLengthScale());
        for (size_t i = 0; i < end; i += 4)
        {
            const Float4 x = Load4(vx + i) + Load4(mx + i);
            const Float4 y = Load4(vy + i) + Load4(my + i);
            const Float4 z = Load4(vz + i) + Load4(mz + i);
            const Float4 lengthSquared = x * x + y * y + z * z;
            // Dividing by the speed makes the length part of the tail independent of it once
            // multiplied by the velocity. At speed 4, with velocity scale 0.5, length scale 2 and
            // size 1, k is 0.5 + 2 / 4 = 1 and the tail ends 4 units behind.
            const Float4 length = lengthScale * Load4(size + i) * ReciprocalSqrt4(lengthSquared);
            // A particle at rest has no direction to stretch along, so the length part is dropped
            // and the reciprocal's overflow for zero is not used.
            const Float4 k = velocityScale + (lengthSquared > 1e-30f ? length : Splat4(0.0f));
            const Float4 tx = Load4(px + i) - x * k, ty = Load4(py + i) - y * k, tz = Load4(pz + i) - z * k;
            minX = Min4(minX, tx), minY = Min4(minY, ty), minZ = Min4(minZ, tz);
            maxX = Max4(maxX, tx), maxY = Max4(maxY, ty), maxZ = Max4(maxZ, tz);
        }
    }
    // Folds the four lanes of each axis into one value.
    bounds[0] = HorizontalMin4(minX), bounds[1] = HorizontalMin4(minY), bounds[2] = HorizontalMin4(minZ);
    bounds[3] = HorizontalMax4(maxX), bounds[4] = HorizontalMax4(maxY), bounds[5] = HorizontalMax4(maxZ);
    // The store gives its rings through writable accessors; nothing is written here.
    ParticleStore& rings = const_cast<ParticleStore&>(store);
    if (trail.enabled && trail.mode == kParticleTrailPerParticle && rings.TrailHead() != nullptr)
    {
        // Particles past the trail capacity are left out, which keeps the ring index inside the
        // trail storage.
        const size_t count = std::min<size_t>(store.GetCount(), static_cast<size_t>(store.GetTrailCapacity()));
        // Rings lie one after another: with 8 points per particle, particle 2 with start 3 reads
        // point 2 * 8 + 3 = 19. A ring without points is skipped, since its start slot holds no
        // valid position.
        const uint64_t ring = store.GetTrailPointsPerParticle();
        for (size_t i = 0; i < count; ++i)
            if (rings.TrailCount()[i] != 0)
                AddPoint(bounds, rings.TrailPoints()[i * ring + rings.TrailStart()[i]].position);
    }
}

// Gives both ends of the range: the start speed needs min as well as max, because a negative speed
// carries particles backwards.
ParticleValueRange UpperOf(const MinMaxCurve& curve) { return curve.GetValueRange(); }
} // namespace

// Null when there is no game object or no hook to find the renderer with.
ParticleSystemRenderer* ParticleSystem::GetParticleRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    const ParticleRendererHooks* hooks = GetParticleRendererHooks();
    return gameObject != nullptr && hooks != nullptr && hooks->find != nullptr ? hooks->find(*gameObject) : nullptr;
}

// Reads the box stored by the last UpdateBounds and does not recompute it. The corners become a
// centre and half sizes: -1..3 gives centre 1 and half size 2. A world-simulated box is already in
// world space, any other is local and goes through localToWorld.
AABB ParticleSystem::GetWorldBounds() const
{
    const float* b = m_State->bounds;
    const AABB box(Vector3f((b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f),
                   Vector3f((b[3] - b[0]) * 0.5f, (b[4] - b[1]) * 0.5f, (b[5] - b[2]) * 0.5f));
    return m_Settings->moveWithTransform == kParticleSimulationWorld ? box : TransformAABB(box, m_State->localToWorld);
}

void ParticleSystem::UpdateBounds() { UpdateBounds(GetParticleRenderer()); }

void ParticleSystem::UpdateBounds(const ParticleSystemRenderer* renderer)
{
    const ParticleRendererSettings* rendererSettings = GetParticleRendererSettings(renderer);
    ParticleStore& store = *m_Particles;
    ParticleSystemState& state = *m_State;
    const ParticleSystemModules& m = *m_Modules;
    // Without renderer settings the mode counts as billboard. The stretched and mesh branches
    // below rely on this, as they use the settings without a null test.
    const ParticleSystemRenderMode renderMode =
        rendererSettings != nullptr ? rendererSettings->GetRenderMode() : kParticleSystemRenderBillboard;
    const bool world = m_Settings->moveWithTransform == kParticleSimulationWorld;
    float* bounds = state.bounds;
    for (int axis = 0; axis < 3; ++axis)
    {
        // An inverted box, so that the first point merged in sets both corners.
        bounds[axis] = INFINITY;
        bounds[axis + 3] = -INFINITY;
    }
    FillLastGroup(store);
    const bool hasParticles = store.GetCount() > 0;
    // With settingsDirty set, the live particles are measured instead of trusting what the
    // settings allow.
    const bool procedural = state.supportsProcedural && !state.settingsDirty;
    if (!procedural)
    {
        if (hasParticles)
            ParticleBounds(store, rendererSettings, m.trail, bounds);
        else
        {
            // The early return skips the size margin and pivot, so an empty system reports a box
            // just 0.00002 wide around its centre.
            const Vector3f centre = world ? GetEmitterPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            AddPoint(bounds, centre);
            Grow(bounds, kEmptyHalfSize);
            return;
        }
    }
    else
    {
        const Vector3f origin(0.0f, 0.0f, 0.0f);
        AddPoint(bounds, origin);
        // The longest lifetime bounds the travel. With speeds 2 to 5 and lifetime 3 the points
        // below lie at z = 6 and z = 15, and the origin stretches the box to 0..15.
        const float lifetime = UpperOf(m.initial.startLifetime).max;
        const ParticleValueRange speed = UpperOf(m.initial.startSpeed);
        AddPoint(bounds, Vector3f(0.0f, 0.0f, speed.min * lifetime));
        AddPoint(bounds, Vector3f(0.0f, 0.0f, speed.max * lifetime));
        if (m.shape.enabled)
        {
            // The shortest and longest start travel.
            float distances[2] = {speed.min * lifetime, speed.max * lifetime};
            m.shape.ComputeStartBounds(bounds, state.shapeScale, distances);
        }
        // Fall distance is half of gravity times time squared: gravity -10 on y, lifetime 2 and
        // modifier 1 give -20.
        Vector3f gravity = m.initial.GetGravity() * (lifetime * lifetime * 0.5f * m.initial.gravityModifier.scalar);
        // The box of a non-world system is in local space, so gravity is turned into the emitter's
        // axes.
        if (!world)
            gravity = state.worldToLocal.MultiplyVector3(gravity);
        const float g[3] = {gravity.x, gravity.y, gravity.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // Gravity moves one side per axis: a fall of -20 lowers the minimum by 20 and leaves
            // the maximum, since young particles are still near the start.
            bounds[axis + 3] += std::max(0.0f, g[axis]);
            bounds[axis] += std::min(0.0f, g[axis]);
        }
        // Each motion module's box is added corner by corner and the sum merged in.
        float box[6];
        if (m.velocity.enabled)
        {
            // The box is uninitialised here, so the module has to write all six values.
            m.velocity.CalculateProceduralBounds(box, state.worldToLocal, lifetime);
            AddProceduralBox(bounds, box);
        }
        if (m.force.enabled)
        {
            m.force.CalculateProceduralBounds(box, state.worldToLocal, lifetime);
            AddProceduralBox(bounds, box);
        }
        if (renderMode == kParticleSystemRenderStretched)
        {
            const float largestSize = UpperOf(m.initial.size3D ? m.initial.startSizeY : m.initial.startSize).max;
            const float largestSpeed = speed.max;
            // The same tail formula as for measured particles, taken at the largest speed. Scales
            // 0.5 and 2 with size 1 and speed 4 give a stretch of 1 and a growth of 4, applied to
            // all sides because the direction is not known. The speed test avoids dividing by
            // zero.
            float stretch = rendererSettings->GetVelocityScale();
            if (largestSpeed > 0.000001f)
                stretch += std::fabs(rendererSettings->GetLengthScale()) * largestSize / largestSpeed;
            Grow(bounds, largestSpeed * stretch);
        }
    }
    // The size margin: no particle's quad reaches past it.
    float size = UpperOf(m.initial.startSize).max;
    if (store.has3DSize)
        size = std::max({size, UpperOf(m.initial.startSizeY).max, UpperOf(m.initial.startSizeZ).max});
    // Slightly over half the diagonal of a unit square (0.7071), so a quad of size 2 gets a margin
    // of 1.42 and its corners stay inside at any rotation.
    size *= 0.71f;
    if (m.size.enabled)
        size *= m.size.GetUpperSizeFactor(store.has3DSize);
    if (m.sizeBySpeed.enabled)
        size *= m.sizeBySpeed.GetUpperSizeFactor(store.has3DSize);
    // The larger of the size kept in the state and the size the settings allow.
    float margin = std::max(state.maxSize, size);
    // A range factor under 1 must not shrink the margin below the particles themselves.
    if (m.lights.enabled)
        margin *= std::max(m.lights.GetRangeFactor(), 1.0f);
    // A largest extent of 0 is ignored, as it would wipe out the margin.
    if (renderMode == kParticleSystemRenderMesh && rendererSettings->GetLargestMeshExtent() != 0.0f)
        margin *= rendererSettings->GetLargestMeshExtent();
    // World-space bounds get no later transform, so the emitter's scale is applied here; local
    // bounds receive it through localToWorld in GetWorldBounds.
    if (world)
        margin *= std::max({state.emitterScale.x, state.emitterScale.y, state.emitterScale.z});
    Grow(bounds, margin);
    if (rendererSettings != nullptr)
    {
        // The largest offset on one axis grows all sides: a pivot of (0, -0.5, 0.2) adds 0.5
        // everywhere.
        const Vector3f& pivot = rendererSettings->GetPivot();
        Grow(bounds, std::max({std::fabs(pivot.x), std::fabs(pivot.y), std::fabs(pivot.z)}));
    }
}
} // namespace morix
