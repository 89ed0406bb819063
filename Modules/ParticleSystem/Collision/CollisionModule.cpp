/*
 * Bounces particles off planes or world colliders: an update first collects hits, then turns them
 * into new positions, velocities and ages, with sub-emitters and script events as side results.
 * For planes the order of calls matters. PrepareUpdate builds world-space planes in the update
 * record, BeginUpdate moves them in place into the simulation's space, Update reads them, and
 * ReleaseUpdateCache frees them. The settings are held within the same limits whether they come
 * from ClampSettings, the current stored form or an animated property, and the update code relies
 * on those limits.
 */
#include "Modules/ParticleSystem/Collision/CollisionModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/VectorOperations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Utilities/CollisionPlaneCache.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// Lengths at or below this are treated as no direction at all when a plane normal is normalized.
constexpr float kCollisionPlaneEpsilon = 0.00001f;
// The per-hit draw arrays stay on the stack up to this many hits.
constexpr size_t kCollisionStackHits = 496;

// Asks a transfer for its stored version if it can tell. A transfer type without that query
// answers false, so its data is taken as the current form.
template<class TransferFunction>
bool CollisionStoredVersionAtMost(TransferFunction& transfer, int version)
{
    if constexpr (requires { transfer.IsStoredVersionAtMost(version); })
        return transfer.IsStoredVersionAtMost(version);
    else
        return false;
}

void ClampCollisionCurve(MinMaxCurve& curve, float hi)
{
    // min(hi, max(0, v)) in this order also turns a NaN into 0.
    curve.scalar = std::min(hi, std::max(0.0f, curve.scalar));
    // Direct writes to a curve's scalar in this code are followed by this call, so what the curve
    // derives from the scalar does not go stale.
    curve.UpdatePolynomialReady();
    curve.minScalar = std::min(hi, std::max(0.0f, curve.minScalar));
}

// With lo as the first argument of std::max a NaN gives lo, because the comparison with NaN is
// false and the first argument is returned.
float CollisionAtLeast(float value, float lo) { return std::max(lo, value); }
int32_t ClampCollisionInt(int32_t value, int32_t lo, int32_t hi) { return std::min(hi, std::max(lo, value)); }

Vector3f ReadCollisionColumns(const float* const columns[3], size_t i) { return Vector3f(columns[0][i], columns[1][i], columns[2][i]); }

// Scales normal and distance by the same factor, so the plane stays where it is. Normal (0, 2, 0)
// with distance -4 is the plane at height 2; it becomes (0, 1, 0) with -2.
void NormalizeCollisionPlane(CollisionPlane& plane)
{
    float inverseLength = 0.0f;
    plane.normal = NormalizeRobustWithLength(plane.normal, kCollisionPlaneEpsilon, inverseLength);
    plane.distance *= inverseLength;
}
} // namespace

// The velocity a particle really moves with: its own plus the modules' share, times the speed
// modifier if that array exists. Own 2, module 1 and modifier 0.5 give 1.5. ApplyCollisions undoes
// exactly this sum when it writes the velocity back, so the two must change together.
Vector3f ParticleCollisionVelocity(const ParticleStore& store, size_t i)
{
    Vector3f v(store.Floats(kParticleVelocityX)[i] + store.Floats(kParticleModuleVelocityX)[i],
               store.Floats(kParticleVelocityY)[i] + store.Floats(kParticleModuleVelocityY)[i],
               store.Floats(kParticleVelocityZ)[i] + store.Floats(kParticleModuleVelocityZ)[i]);
    if (const float* speed = store.Floats(kParticleSpeedModifier))
        v = v * speed[i];
    return v;
}

// Gives the full width, not a radius; callers multiply by half the radius scale. With 3D sizes the
// largest axis counts: 1, 3, 2 gives 3, and at a radius scale of 1 a radius of 1.5.
float ParticleCollisionSize(const ParticleStore& store, size_t i)
{
    // The current size is used where the store keeps one, otherwise the start size. The y and z
    // arrays are tested for null before use, as they may be absent.
    const bool current = store.hasSizeScale && store.Floats(kParticleSizeScaleX) != nullptr;
    const ParticleArrayId x = current ? kParticleSizeScaleX : kParticleStartSizeX;
    const ParticleArrayId y = current ? kParticleSizeScaleY : kParticleStartSizeY;
    const ParticleArrayId z = current ? kParticleSizeScaleZ : kParticleStartSizeZ;
    float size = store.Floats(x)[i];
    if (store.has3DSize && store.Floats(y) != nullptr && store.Floats(z) != nullptr)
        size = std::max(size, std::max(store.Floats(y)[i], store.Floats(z)[i]));
    return size;
}

CollisionModule::CollisionModule(MemoryLabel label)
    : ParticleSystemModule(false), m_Dampen(label), m_Bounce(label), m_EnergyLossOnCollision(label), m_Forces(label), m_Forces2D(label)
{
    // Reset sets the settings but not the generator, so the lanes are seeded here. The seeds are
    // fixed, so two new modules start with the same draws.
    Reset();
    const uint32_t zeros[4] = {0u, 0u, 0u, 0u};
    m_Random.SetLaneSeeds(zeros);
}

void CollisionModule::Reset()
{
    enabled = false;
    type = kParticleCollisionPlanes;
    collisionMode = kParticleCollision3D;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    for (PPtr<Transform>& plane : planes)
        plane = PPtr<Transform>();
    // With dampen 0, bounce 1 and no lifetime loss, a new module reflects particles at full speed.
    m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    // All 32 bits set: no layer is left out.
    collidesWith = BitField(0xFFFFFFFFu);
    maxCollisionShapes = 256;
    quality = kParticleCollisionQualityHigh;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWithDynamic = true;
    interiorCollisions = false;
}

// Copies the settings only. The state of m_Random and the world cache stay those of this module.
void CollisionModule::CopyFrom(const CollisionModule& other)
{
    enabled = other.enabled;
    type = other.type;
    collisionMode = other.collisionMode;
    colliderForce = other.colliderForce;
    multiplyColliderForceByCollisionAngle = other.multiplyColliderForceByCollisionAngle;
    multiplyColliderForceByParticleSpeed = other.multiplyColliderForceByParticleSpeed;
    multiplyColliderForceByParticleSize = other.multiplyColliderForceByParticleSize;
    for (int i = 0; i < kPlaneCount; ++i)
        planes[i] = other.planes[i];
    m_Dampen.CopyFrom(other.m_Dampen);
    m_Bounce.CopyFrom(other.m_Bounce);
    m_EnergyLossOnCollision.CopyFrom(other.m_EnergyLossOnCollision);
    minKillSpeed = other.minKillSpeed;
    maxKillSpeed = other.maxKillSpeed;
    radiusScale = other.radiusScale;
    collidesWith = other.collidesWith;
    maxCollisionShapes = other.maxCollisionShapes;
    quality = other.quality;
    voxelSize = other.voxelSize;
    collisionMessages = other.collisionMessages;
    collidesWithDynamic = other.collidesWithDynamic;
    interiorCollisions = other.interiorCollisions;
}

// Puts each setting back into its range after a change from outside. Bounce may go up to 2, which
// doubles the speed along the normal, while dampen and lifetime loss are fractions up to 1.
// Transfer and SetAnimatedProperty repeat these limits, so a changed limit has to be changed there
// too.
void CollisionModule::ClampSettings()
{
    type = ClampCollisionInt(type, 0, 1);
    collisionMode = ClampCollisionInt(collisionMode, 0, 1);
    colliderForce = CollisionAtLeast(colliderForce, 0.0f);
    ClampCollisionCurve(m_Dampen, 1.0f);
    ClampCollisionCurve(m_Bounce, 2.0f);
    ClampCollisionCurve(m_EnergyLossOnCollision, 1.0f);
    minKillSpeed = CollisionAtLeast(minKillSpeed, 0.0f);
    maxKillSpeed = CollisionAtLeast(maxKillSpeed, 0.0f);
    // The lower limit is above zero, so a particle with a size keeps a radius for the hit tests.
    radiusScale = CollisionAtLeast(radiusScale, 0.0001f);
    maxCollisionShapes = std::max(0, maxCollisionShapes);
    quality = ClampCollisionInt(quality, 0, 2);
    voxelSize = CollisionAtLeast(voxelSize, 0.0001f);
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    // The order and names of the fields below are the stored form. Changing them needs a higher
    // version and a step for older data.
    transfer.SetVersion(kVersion);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    transfer.Transfer(colliderForce, "colliderForce");
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    // The three flags before this take a byte each, so the stream is brought back to its alignment
    // before the planes.
    transfer.Align();
    // One name per plane slot. If kPlaneCount grew without new names here, the extra entries would
    // be null pointers.
    const char* const planeNames[kPlaneCount] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < kPlaneCount; ++i)
        transfer.Transfer(planes[i], planeNames[i]);
    // Only a read can meet the first form; writing uses the curve form in every case.
    bool legacy = false;
    if constexpr (TransferFunction::IsReading())
        legacy = CollisionStoredVersionAtMost(transfer, 1);
    if (legacy)
    {
        // The first form kept plain numbers: each becomes its curve's scalar as stored; a number
        // the stream lacks leaves the scalar as it is.
        MinMaxCurve* const curves[3] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
        const char* const names[3] = {"dampen", "bounce", "energyLossOnCollision"};
        for (int i = 0; i < 3; ++i)
        {
            float value = curves[i]->scalar;
            transfer.Transfer(value, names[i]);
            curves[i]->scalar = value;
            curves[i]->UpdatePolynomialReady();
        }
    }
    else
    {
        transfer.Transfer(m_Dampen, "m_Dampen");
        // Limited straight after it is transferred, as the closing limits below leave the curves
        // out.
        ClampCollisionCurve(m_Dampen, 1.0f);
        transfer.Transfer(m_Bounce, "m_Bounce");
        ClampCollisionCurve(m_Bounce, 2.0f);
        transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
        ClampCollisionCurve(m_EnergyLossOnCollision, 1.0f);
    }
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // World 3D collision measured radii a hundred times larger before version 3.
        if (CollisionStoredVersionAtMost(transfer, 2) && type == kParticleCollisionWorld && collisionMode == kParticleCollision3D)
            radiusScale = 0.01f;
    }
    // These run for reading and writing alike, and after the version step above, so a radius scale
    // set there passes the same limit. NaN in a float setting ends up at its lower limit.
    type = ClampCollisionInt(type, 0, 1);
    collisionMode = ClampCollisionInt(collisionMode, 0, 1);
    colliderForce = CollisionAtLeast(colliderForce, 0.0f);
    minKillSpeed = CollisionAtLeast(minKillSpeed, 0.0f);
    maxKillSpeed = CollisionAtLeast(maxKillSpeed, 0.0f);
    radiusScale = CollisionAtLeast(radiusScale, 0.0001f);
    maxCollisionShapes = std::max(0, maxCollisionShapes);
    quality = ClampCollisionInt(quality, 0, 2);
    voxelSize = CollisionAtLeast(voxelSize, 0.0001f);
}

// Transfer is a template defined in this source file, so its instances have to be made here for
// other units to link against.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(CollisionModule);

// Fills the record with one world-space plane per transform that still exists. Missing transforms,
// like a failed allocation, leave it with no planes, and FindPlaneHits then finds nothing.
void CollisionModule::PrepareUpdate(ParticleUpdateRecord& update) const
{
    // Frees what an earlier prepare left, so preparing twice does not leak. The record's pointer
    // must therefore be null or a valid block on entry.
    ReleaseUpdateCache(update);
    if (type == kParticleCollisionWorld)
    {
        // The cache is made at first need and kept by the module for later updates. High quality
        // does without it.
        if (quality > kParticleCollisionQualityHigh && m_WorldCache == nullptr)
            m_WorldCache = MORIX_NEW(CollisionPlaneCache, kMemParticles);
        return;
    }
    Transform* found[kPlaneCount] = {};
    int32_t count = 0;
    // Skips both empty slots and references whose transform is gone. The count is needed first, so
    // that the block below has the exact size.
    for (int i = 0; i < kPlaneCount; ++i)
        if (!planes[i].IsNull() && (found[i] = planes[i].Get()) != nullptr)
            ++count;
    if (count == 0)
        return;
    CollisionPlane* prepared =
        static_cast<CollisionPlane*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(CollisionPlane) * static_cast<size_t>(count)));
    if (prepared == nullptr)
        return;
    int32_t at = 0;
    for (Transform* transform : found)
    {
        if (transform == nullptr)
            continue;
        // The planes are packed without gaps: transforms in slots 0 and 3 become entries 0 and 1.
        CollisionPlane& plane = prepared[at++];
        // The plane faces along the transform's up axis and passes through its position. At height
        // 2 and unrotated, the distance is -2, so a point at height 5 lies 5 - 2 = 3 in front.
        plane.normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        plane.transformInstanceID = transform->GetInstanceID();
        NormalizeCollisionPlane(plane);
    }
    update.collisionPlanes = prepared;
    update.collisionPlaneCount = count;
}

// Brings the planes into the space the particles are simulated in; with world simulation they are
// there already. Run it once per PrepareUpdate, since it overwrites the planes and a second run
// would transform them again.
void CollisionModule::BeginUpdate(ParticleUpdateRecord& update, ParticleStore&) const
{
    if (type == kParticleCollisionWorld || update.settings->moveWithTransform == kParticleSimulationWorld)
        return;
    const Matrix4x4f& worldToLocal = update.state->worldToLocal;
    for (int32_t k = 0; k < update.collisionPlaneCount; ++k)
    {
        CollisionPlane& plane = update.collisionPlanes[k];
        Vector3f normal = worldToLocal.MultiplyVector3(plane.normal);
        // The normal times minus the distance is the plane's point nearest the origin, which holds
        // because PrepareUpdate left the normal at unit length. The point takes the full
        // transform, the normal just its direction part, and the distance is rebuilt from both.
        const Vector3f point = worldToLocal.MultiplyPoint3(plane.normal * -plane.distance);
        const float length = Magnitude(normal);
        // A matrix that flattens the normal to almost nothing would cause a division by zero, so a
        // fixed axis stands in.
        normal = length > kCollisionPlaneEpsilon ? normal / length : Vector3f(0.0f, 0.0f, 1.0f);
        plane.normal = normal;
        plane.distance = -Dot(normal, point);
        NormalizeCollisionPlane(plane);
    }
}

// Clearing pointer and count lets this be called again without a double free. The label must be
// the one PrepareUpdate allocated with. The module's world cache is not touched.
void CollisionModule::ReleaseUpdateCache(ParticleUpdateRecord& update) const
{
    if (update.collisionPlanes != nullptr)
        MORIX_FREE(kMemTempJobAlloc, update.collisionPlanes);
    update.collisionPlanes = nullptr;
    update.collisionPlaneCount = 0;
}

// Handles the particles from first to the end of the store; an empty range returns before the
// event setting is changed.
void CollisionModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, const ParticleStepLengths& steps) const
{
    const size_t count = store.GetCount();
    if (first >= count)
        return;
    // Set before ApplyCollisions, which tests the store's event state to decide whether to record.
    store.SetRecordCollisionEvents(collisionMessages);
    CollisionParameters parameters{};
    parameters.bounce = &m_Bounce;
    parameters.lifetimeLoss = &m_EnergyLossOnCollision;
    parameters.dampen = &m_Dampen;
    // Speeds are compared as squares, which saves a root per hit. Squaring loses the sign, so this
    // relies on both limits being held at 0 or more.
    parameters.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    parameters.maxKillSpeedSquared = maxKillSpeed * maxKillSpeed;
    // Half the scale, because the particle size it multiplies is a width. The lanes hold the same
    // number; FindPlaneHits picks one by i & 3.
    for (float& lane : parameters.halfRadiusScale)
        lane = 0.5f * radiusScale;
    parameters.world = type == kParticleCollisionWorld;
    parameters.cachedPlaneTest = parameters.world && quality > kParticleCollisionQualityHigh;
    parameters.voxelSize = voxelSize;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(count - first, 32));
    if (parameters.world)
        FindWorldHits(hits, update, store, parameters, first, steps);
    else
        FindPlaneHits(hits, update, store, parameters, first);
    if (hits.empty())
        return;
    ApplyCollisions(hits, update, store, parameters, steps);
    if (store.hasCollisionEvents)
    {
        dynamic_array<ParticleCollisionRecord>& events = store.CollisionEvents();
        // Brings the events of one body next to each other. std::sort is not stable, so the order
        // within a body is not fixed.
        std::sort(events.begin(), events.end(),
                  [](const ParticleCollisionRecord& a, const ParticleCollisionRecord& b) { return a.bodyInstanceID < b.bodyInstanceID; });
    }
}

// Records at most one hit per particle, against the first plane in slot order that it touches, so
// a nearer later plane is not considered. The hits come out in rising particle order.
void CollisionModule::FindPlaneHits(dynamic_array<ParticleCollisionHit>& hits, const ParticleUpdateRecord& update,
                                    const ParticleStore& store, const CollisionParameters& parameters, size_t first) const
{
    if (update.collisionPlaneCount == 0)
        return;
    const float* position[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    const size_t count = store.GetCount();
    for (size_t i = first; i < count; ++i)
    {
        const Vector3f p = ReadCollisionColumns(position, i);
        const Vector3f v = ParticleCollisionVelocity(store, i);
        const float r = ParticleCollisionSize(store, i) * parameters.halfRadiusScale[i & 3];
        for (int32_t k = 0; k < update.collisionPlaneCount; ++k)
        {
            const CollisionPlane& plane = update.collisionPlanes[k];
            // Signed distance of the centre from the plane. There is no lower limit, so a particle
            // far behind the plane counts as touching it too, and a distance equal to the radius
            // is a hit.
            const float d = Dot(p, plane.normal) + plane.distance;
            if (d > r)
                continue;
            const float vn = Dot(plane.normal, v);
            // Movement along the plane never changes the distance, and the division below would be
            // by zero.
            if (vn == 0.0f)
                continue;
            // Time along the velocity at which the centre is exactly one radius from the plane. At
            // distance 0.3, radius 0.5 and normal speed -2 it is 0.2 / -2 = -0.1, so the hit lies
            // a little back on the path, at distance 0.5.
            const float t = (r - d) / vn;
            ParticleCollisionHit hit;
            hit.particleIndex = static_cast<int32_t>(i);
            hit.start = p;
            hit.direction = v;
            hit.normal = plane.normal;
            hit.position = p + v * t;
            hit.colliderInstanceID = plane.transformInstanceID;
            hit.bodyInstanceID = plane.transformInstanceID;
            hits.push_back(hit);
            break;
        }
    }
}

// Works out the response for every hit and writes it into the store. The random curve values are
// drawn up front in groups of four; after that each hit is handled by itself, from last to first.
void CollisionModule::ApplyCollisions(const dynamic_array<ParticleCollisionHit>& hits, ParticleUpdateRecord& update, ParticleStore& store,
                                      const CollisionParameters& parameters, const ParticleStepLengths& steps) const
{
    const size_t hitCount = hits.size();
    // Rounded up to a multiple of four, since Evaluate4 writes four values at a time: 5 hits need
    // room for 8. Up to 496 the stack arrays serve; 497 hits round to 500 and go to the heap.
    const size_t padded = (hitCount + 3) & ~size_t(3);
    alignas(16) float stackDraws[3][kCollisionStackHits];
    float* values[3];
    const bool onStack = padded <= kCollisionStackHits;
    for (int c = 0; c < 3; ++c)
        values[c] = onStack ? stackDraws[c] : static_cast<float*>(MORIX_MALLOC(kMemTempAlloc, padded * sizeof(float)));
    // One generator step per curve and group of four hits: bounce, lifetime loss, dampen.
    const MinMaxCurve* const curves[3] = {parameters.bounce, parameters.lifetimeLoss, parameters.dampen};
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t group = 0; group < padded; group += 4)
        for (int c = 0; c < 3; ++c)
        {
            uint32_t words[4];
            // The generator steps for each curve whether or not that curve uses the draw, and also
            // for hits that are rejected later. The number of steps thus depends on the hit count
            // alone.
            m_Random.Get(words);
            float draws[4];
            for (int lane = 0; lane < 4; ++lane)
                draws[lane] = static_cast<float>(words[lane] & 0x7FFFFFu) * kParticleRandomScale;
            curves[c]->Evaluate4(zeros, draws, values[c] + group);
        }
    float* position[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    float* velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                      store.Floats(kParticleModuleVelocityZ)};
    const float* speedModifier = store.Floats(kParticleSpeedModifier);
    float* ages = store.Floats(kParticleAgePercent);
    // Kept so that the store can be put back to this size after the sub-emitters have been
    // triggered.
    const size_t countOnEntry = store.GetCount();
    const bool toWorld = update.settings->moveWithTransform != kParticleSimulationWorld;
    const Matrix4x4f& localToWorld = update.state->localToWorld;
    const float dt = steps.values[0];
    for (size_t h = hitCount; h-- > 0;)
    {
        const ParticleCollisionHit& hit = hits[h];
        const size_t i = static_cast<size_t>(hit.particleIndex);
        const Vector3f p = ReadCollisionColumns(position, i);
        const Vector3f v = ParticleCollisionVelocity(store, i);
        const Vector3f n = hit.normal;
        Vector3f q = hit.position;
        if (parameters.cachedPlaneTest)
        {
            // A cached hit is the plane through its point: it counts only when this step's
            // movement crosses that plane inward.
            const Vector3f s = v * dt;
            // Both tests are written so that NaN fails them too. Without a clear inward movement
            // there is no crossing, and the division by dn would not be sound.
            const float dn = Dot(s, n);
            if (!(std::fabs(dn) >= 1.1920929e-07f) || !(dn < 0.0f))
                continue;
            const Vector3f o = p - s;
            // Fraction of the step at which the plane is crossed. From height 1.3 by -0.5 with the
            // plane at 1.0 it is 0.3 / 0.5 = 0.6, which puts the contact at height 1.0. Outside 0
            // to 1 the crossing is not in this step.
            const float t = -(Dot(o, n) - Dot(n, q)) / dn;
            if (!(t >= 0.0f && t <= 1.0f))
                continue;
            q = o + s * t;
        }
        // The share of the normal movement to take away: 1 at bounce 0, nothing at bounce 1, and
        // -1 at bounce 2, which adds to it.
        const float g = 1.0f - values[0][h];
        const float loss = values[1][h];
        const float f = 1.0f - values[2][h];
        const float a0 = ages[i];
        // Ages are in percent of the lifetime: a loss of 0.25 at age 40 gives 65. Passing 100, or
        // a speed outside the kill limits, kills the particle.
        ages[i] = a0 + loss * 100.0f;
        const float speedSquared = SqrMagnitude(v);
        if (ages[i] > 100.0f || speedSquared < parameters.minKillSpeedSquared || speedSquared > parameters.maxKillSpeedSquared)
            ages[i] = kKilledAge;
        // The way travelled beyond the contact is mirrored, dampened, and its normal part scaled
        // by bounce. From 0.2 below the plane with dampen 0.5 and bounce 0.5 it becomes 0.2, then
        // 0.1, then 0.05 above.
        const Vector3f e = p - q;
        const Vector3f reflected = (e - n * (2.0f * Dot(e, n))) * f;
        const Vector3f moved = q + reflected - n * (g * Dot(reflected, n));
        // The velocity gets the same treatment: (3, -4) on a level plane with dampen and bounce
        // 0.5 becomes (1.5, 2) and then (1.5, 1). Dampen slows all axes, bounce just the normal
        // one.
        const Vector3f w0 = (v - n * (2.0f * Dot(v, n))) * f;
        const Vector3f w = w0 - n * (g * Dot(w0, n));
        for (int axis = 0; axis < 3; ++axis)
            position[axis][i] = moved[axis];
        // A speed modifier of 0 keeps the particle still: its own velocity stays, rather than
        // becoming infinite and spoiling every later step.
        if (speedModifier == nullptr)
            for (int axis = 0; axis < 3; ++axis)
                velocity[axis][i] = w[axis] - moduleVelocity[axis][i];
        else if (speedModifier[i] != 0.0f)
            for (int axis = 0; axis < 3; ++axis)
                velocity[axis][i] = w[axis] / speedModifier[i] - moduleVelocity[axis][i];
        // Tests the age from before this hit. A particle already past its life raises nothing
        // more, while one killed by this very hit still triggers its sub-emitters and event.
        if (!(a0 <= 100.0f))
            continue;
        if (update.collisionCount > 0)
        {
            const float normalisedAge = std::min(1.0f, std::max(0.0f, ages[i] * 0.01f));
            // Built from the particle's own seed and the system's seed word; the unsigned sum may
            // wrap without harm.
            const uint32_t seed = store.Words(kParticleRandomSeed)[i] + update.state->emission.random.GetSeedWord();
            for (int32_t k = 0; k < update.collisionCount; ++k)
            {
                // A fresh record per sub-emitter, seeded alike, so no trigger depends on how many
                // draws the one before it took.
                EmissionState record;
                record.random.SetSeed(seed);
                update.TriggerSubEmitter(record, store, kParticleSubEmitterCollision, k, 0.0f, 0.0f, normalisedAge, 0.0f, i);
            }
        }
        if (store.hasCollisionEvents && hit.colliderInstanceID != 0)
        {
            // Holds the velocity from before the bounce. When the simulation is not in world
            // space, point, normal and velocity are taken to world space for the script.
            ParticleCollisionScriptEvent event{q, n, v, hit.colliderInstanceID};
            if (toWorld)
            {
                event.intersection = localToWorld.MultiplyPoint3(q);
                event.normal = localToWorld.MultiplyVector3(n);
                event.velocity = localToWorld.MultiplyVector3(v);
            }
            ParticleCollisionRecord record;
            // The record keeps the event as raw bytes, so record.event must be no larger than the
            // event struct that is copied into it.
            std::memcpy(record.event, &event, sizeof(record.event));
            record.bodyInstanceID = hit.bodyInstanceID;
            store.CollisionEvents().push_back(record);
        }
    }
    // A changed particle count would upset the caller's range, so the store leaves with the size
    // it came in with.
    if (store.GetCount() != countOnEntry)
        store.Resize(countOnEntry);
    if (!onStack)
        for (float* array : values)
            MORIX_FREE(kMemTempAlloc, array);
}

// Indices 1 to 6 are pairs per curve, odd for the scalar and even for the lower scalar: 3 gives
// curves[1], the bounce, and 4 its minScalar. An unknown index reads as 0.
float CollisionModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[3] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    if (index >= 1 && index <= 6)
        return (index & 1) != 0 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    switch (index)
    {
        case 7: return minKillSpeed;
        case 8: return maxKillSpeed;
        case 9: return collidesWithDynamic ? 1.0f : 0.0f;
        case 10: return radiusScale;
        case 11: return colliderForce;
        default: return 0.0f;
    }
}

// Uses the same numbering as GetAnimatedProperty and must stay in step with it. Values are limited
// as they arrive, and an unknown index changes nothing.
void CollisionModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[3] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
    // In the order of the curves above: dampen, bounce, lifetime loss.
    const float limits[3] = {1.0f, 2.0f, 1.0f};
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 6)
    {
        MinMaxCurve& curve = *curves[(index - 1) / 2];
        if ((index & 1) != 0)
            curve.scalar = value;
        else
            curve.minScalar = value;
        // Limits both scalars of the pair, not just the one written, and refreshes the curve after
        // the change.
        ClampCollisionCurve(curve, limits[(index - 1) / 2]);
    }
    else if (index == 7)
        minKillSpeed = CollisionAtLeast(value, 0.0f);
    else if (index == 8)
        maxKillSpeed = CollisionAtLeast(value, 0.0f);
    else if (index == 9)
        collidesWithDynamic = AnimatedBoolValue(value);
    else if (index == 10)
        radiusScale = CollisionAtLeast(value, 0.0001f);
    else if (index == 11)
        colliderForce = CollisionAtLeast(value, 0.0f);
}
} // namespace morix
