#pragma once
// The collision module: particles meet up to six planes (each a transform's up direction
// through its position) or the physics world, and each collision bounces, slows, ages or kills
// the particle, records an event for the "OnParticleCollision" messages and fires the system's
// collision sub-emitters. A particle meets at most one plane a pass, the first in slot order;
// planes are one-sided, so a particle behind one is pushed to its front. The curves are drawn
// four hits at a time from the module's own four-lane generator.
//
// In world mode each pass sweeps the particles of a query window as spheres through the 3D or 2D
// physics world's particle query; at medium and low quality the window is the system's share
// of the frame's query budget, taken round-robin, and the other particles are answered from a
// cache of earlier hits by cell and direction (CollisionModuleWorld.cpp). Pushes on bodies are
// queued in the job and handed to physics on the main thread after it.
//
// Settings are written on the main thread once the system's jobs are waited for. PrepareUpdate
// runs on the main thread before the update job (it reads transforms and may load them, and
// makes the world cache); the plane transform, the pass and the release run in the job on the
// system's own update record.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/Physics2DParticleRecords.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleModuleLeastForms.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class CollisionPlaneCache;
class ParticleStore;
struct ParticleUpdateRecord;
class Transform;

// What a collision search takes of a particle: the velocity it moves with ((velocity + module
// velocity) x speed modifier) and its size (the current size when there is one; the largest
// axis of a 3D size).
Vector3f ParticleCollisionVelocity(const ParticleStore& store, size_t i);
float ParticleCollisionSize(const ParticleStore& store, size_t i);

// One prepared plane: dot(p, normal) + distance is a point's signed distance.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t transformInstanceID;
};

// What one pass hands to the hit searches and the response.
struct CollisionParameters
{
    const MinMaxCurve* bounce;
    const MinMaxCurve* lifetimeLoss;
    const MinMaxCurve* dampen;
    float minKillSpeedSquared;
    float maxKillSpeedSquared;
    alignas(16) float halfRadiusScale[4];
    // World mode at medium and low quality: hits are tested again as planes through their point.
    bool cachedPlaneTest;
    bool world;
    float voxelSize;
};

// The script event of one collision (intersection, normal, velocity: world space), as the
// store's event record begins.
struct ParticleCollisionScriptEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
};
static_assert(sizeof(ParticleCollisionScriptEvent) == 40);

class CollisionModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "CollisionModule";
    static constexpr int kPlaneCount = 6;
    static constexpr int kVersion = 3;
    // A killed particle's age: just above 100.
    static constexpr float kKilledAge = 100.00000762939453f;

    explicit CollisionModule(MemoryLabel label);
    ~CollisionModule();
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;
    void Reset();
    void CopyFrom(const CollisionModule& other);

    // The generator from the system's seed, at every seeding whatever enabled says.
    void SeedRandom(uint32_t seed) { m_Random.SetSeed(seed); }
    void AwakeFromLoad() {}
    // Main thread, before the job: the planes from their transforms into the record.
    void PrepareUpdate(ParticleUpdateRecord& update) const;
    // In the job, before the steps: the planes into the simulation space.
    void BeginUpdate(ParticleUpdateRecord& update, ParticleStore& store) const;
    // The pass over the particles [first, count) after a step.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, const ParticleStepLengths& steps) const;
    // The prepared planes freed, their count 0.
    void ReleaseUpdateCache(ParticleUpdateRecord& update) const;

    // The plane search and the response, as the pass runs them.
    void FindPlaneHits(dynamic_array<ParticleCollisionHit>& hits, const ParticleUpdateRecord& update, const ParticleStore& store,
                       const CollisionParameters& parameters, size_t first) const;
    // World mode: the window's sweeps through the physics query of collisionMode (hits brought
    // into the simulation space and cached at medium and low quality), then the particles
    // before and after the window from the cache.
    void FindWorldHits(dynamic_array<ParticleCollisionHit>& hits, ParticleUpdateRecord& update, const ParticleStore& store,
                       const CollisionParameters& parameters, size_t first, const ParticleStepLengths& steps) const;
    // The cached hits of [first, end), looked up by each particle's world start and movement.
    void FindCachedHits(dynamic_array<ParticleCollisionHit>& hits, const ParticleUpdateRecord& update, const ParticleStore& store,
                        size_t first, size_t end, const ParticleStepLengths& steps) const;
    // Main thread, after the job: the queued pushes to the physics of collisionMode, then
    // forgotten.
    void ApplyColliderForces();
    const CollisionPlaneCache* GetWorldCache() const { return m_WorldCache; }
    // Where the next query window begins.
    size_t GetNextCollisionQuery() const { return m_NextCollisionQuery; }
    const dynamic_array<ParticleRigidbodyForce>& GetQueuedForces() const { return m_Forces; }
    const dynamic_array<ForceAtPoint2D>& GetQueuedForces2D() const { return m_Forces2D; }

    void ApplyCollisions(const dynamic_array<ParticleCollisionHit>& hits, ParticleUpdateRecord& update, ParticleStore& store,
                         const CollisionParameters& parameters, const ParticleStepLengths& steps) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Every setting within its range (the curves' scalars, polynomialReady, then minScalars).
    void ClampSettings();

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"CollisionModule.enabled", ModulePropertyKind::kBool},
        {"CollisionModule.m_Dampen.scalar", ModulePropertyKind::kFloat},
        {"CollisionModule.m_Dampen.minScalar", ModulePropertyKind::kFloat},
        {"CollisionModule.m_Bounce.scalar", ModulePropertyKind::kFloat},
        {"CollisionModule.m_Bounce.minScalar", ModulePropertyKind::kFloat},
        {"CollisionModule.m_EnergyLossOnCollision.scalar", ModulePropertyKind::kFloat},
        {"CollisionModule.m_EnergyLossOnCollision.minScalar", ModulePropertyKind::kFloat},
        {"CollisionModule.minKillSpeed", ModulePropertyKind::kFloat},
        {"CollisionModule.maxKillSpeed", ModulePropertyKind::kFloat},
        {"CollisionModule.collidesWithDynamic", ModulePropertyKind::kFloat},
        {"CollisionModule.radiusScale", ModulePropertyKind::kFloat},
        {"CollisionModule.colliderForce", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    XorshiftRandom4& GetRandom() const { return m_Random; }

    // 0 planes, 1 world.
    int32_t type = kParticleCollisionPlanes;
    // World: 0 3D, 1 2D.
    int32_t collisionMode = kParticleCollision3D;
    float colliderForce = 0.0f;
    bool multiplyColliderForceByCollisionAngle = true;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByParticleSize = false;
    PPtr<Transform> planes[kPlaneCount];
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    BitField collidesWith{0xFFFFFFFFu};
    int32_t maxCollisionShapes = 256;
    // 0 high, 1 medium, 2 low.
    int32_t quality = kParticleCollisionQualityHigh;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    bool collidesWithDynamic = true;
    bool interiorCollisions = false;

private:
    // Advanced by the update job that owns the system.
    mutable XorshiftRandom4 m_Random;
    // World mode at medium and low quality: made on the main thread before the first such
    // update, read and filled by the system's job, never emptied.
    mutable CollisionPlaneCache* m_WorldCache = nullptr;
    mutable size_t m_NextCollisionQuery = 0;
    // Pushes queued by the job, handed to physics on the main thread.
    mutable dynamic_array<ParticleRigidbodyForce> m_Forces;
    mutable dynamic_array<ForceAtPoint2D> m_Forces2D;
};
} // namespace morix
