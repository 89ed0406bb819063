/*
 * Simulates cloth as particles held in the cloth's own frame and moved by position-based steps.
 * StepCloths runs each cloth's step, which splits the time into iterations: integrate predicts
 * positions, then the fabric, tether, self collision, motion, separation and collider passes
 * correct them in place. Velocity is not stored; it is the difference between m_Current and
 * m_Previous, so a pass that moves a particle also changes its speed. After all cloths have
 * stepped, StepCloths pushes particles of different cloths apart in world space. The setters check
 * their input and keep the old value when they reject it.
 */
#include "PlatformLayers/PhysicsEngine/Cloth/ClothInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace physx
{
namespace engine
{
namespace
{
// collide marks spheres in a 32-bit mask, one bit for each sphere, so this limit can't grow
// without a wider mask there.
constexpr PxU32 kMaxCollisionSpheres = 32;
constexpr PxU32 kMaxCollisionCapsules = 32;
// Steps in a row with every particle slower than the sleep velocity before the cloth sleeps.
constexpr PxU32 kClothSleepSteps = 10;

PxQuat NlerpQuat(const PxQuat& a, const PxQuat& b, PxReal t)
{
    const PxReal d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation. A negative dot product flips b so that the blend takes the
    // shorter way round.
    const PxReal s = d < 0 ? -1.0f : 1.0f;
    return PxQuat(a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t, a.w + (s * b.w - a.w) * t)
        .getNormalized();
}

PxTransform LerpPose(const PxTransform& a, const PxTransform& b, PxReal t)
{
    return PxTransform(a.p + (b.p - a.p) * t, NlerpQuat(a.q, b.q, t));
}

// Per-iteration factor of a stiffness given per stiffness period.
PxReal IterationStiffness(PxReal stiffness, PxReal exponent)
{
    // Turns a stiffness s into 1 - (1 - s)^exponent, so that repeated iterations add up to s over
    // one stiffness period. With s = 0.5 and exponent 10/60, one iteration gets about 0.109, and
    // six of them leave 0.891^6, about 0.5, of the error. Full stiffness returns 1 directly.
    stiffness = std::clamp(stiffness, 0.0f, 1.0f);
    return stiffness >= 1.0f ? 1.0f : 1.0f - std::pow(1.0f - stiffness, exponent);
}

bool AllFinite(const PxClothParticle* particles, PxU32 n)
{
    for (PxU32 i = 0; i < n; ++i)
    {
        // Negative inverse weights are refused too, because the solver passes divide by sums of
        // them. Zero is allowed and marks a particle that the solver holds in place.
        if (!particles[i].pos.isFinite() || !std::isfinite(particles[i].invWeight) || particles[i].invWeight < 0)
            return false;
    }
    return true;
}

// Pushes p out of the cone capsule (a, ra)-(b, rb); true and the push when p is inside.
bool CapsulePush(const PxVec3& p, const PxVec3& a, PxReal ra, const PxVec3& b, PxReal rb, PxVec3& push)
{
    const PxVec3 axis = b - a;
    const PxReal lengthSquared = axis.magnitudeSquared();
    // Equal end points make the axis length zero; t is then 0 and the capsule becomes a sphere.
    // collide relies on this by passing one sphere as both ends.
    PxReal t = lengthSquared > 0 ? (p - a).dot(axis) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const PxVec3 closest = a + axis * t;
    // The radius runs linearly between the ends: with ra = 1, rb = 2 and t = 0.5 it is 1.5, so a
    // point at distance 1.2 is pushed out by 0.3.
    const PxReal radius = ra + (rb - ra) * t;
    const PxVec3 d = p - closest;
    const PxReal distance = d.magnitude();
    if (distance >= radius)
        return false;
    // A point on the axis has no direction of its own, so it is pushed along +y rather than
    // divided by zero.
    const PxVec3 normal = distance > 1e-9f ? d * (1.0f / distance) : PxVec3(0, 1, 0);
    // push is written only on a hit, so after several calls the caller still holds the push of the
    // latest hit.
    push = normal * (radius - distance);
    return true;
}
} // namespace

// A cloth actor that holds a reference to its fabric for its whole life. Particle positions are
// relative to m_Pose, and m_Current and m_Previous keep the fabric's particle count, which index
// checks and solver loops depend on.
class ClothImpl final : public PxCloth
{
public:
    ClothImpl(const PxTransform& pose, ClothFabric& fabric, const PxClothParticle* particles, PxClothFlags flags)
        : m_Fabric(fabric)
        , m_Pose(pose)
        , m_TargetPose(pose)
        , m_PreviousIterationPose(pose)
        , m_Flags(flags)
    {
        // Paired with removeReference in the destructor; the solver reads the fabric's phases and
        // tethers through m_Fabric at every step.
        fabric.addReference();
        const PxU32 n = fabric.getNbParticles();
        m_Current.assign(particles, particles + n);
        // Equal current and previous positions mean that the cloth starts at rest.
        m_Previous = m_Current;
        for (PxU32 type = 0; type < PxClothFabricPhaseType::eCOUNT; ++type)
            m_StretchConfigs[type] = PxClothStretchConfig();
    }
    ~ClothImpl() override { m_Fabric.removeReference(); }

    // PxActor
    void release() override
    {
        if (m_Scene)
        {
            // A step may be using this cloth's particles, so deletion is refused until it ends.
            // The scene has to be told before Delete, while the object still exists.
            if (m_Scene->stepping())
            {
                PX_INVALID_OPERATION("PxCloth::release: refused while the scene steps");
                return;
            }
            m_Scene->clothReleased(*this);
        }
        Delete(this);
    }
    PxActorType::Enum getType() const override { return PxActorType::eCLOTH; }
    PxScene* getScene() const override { return m_Scene; }
    void setActorFlag(PxActorFlag::Enum flag, bool value) override { value ? m_ActorFlags.set(flag) : m_ActorFlags.clear(flag); }
    PxActorFlags getActorFlags() const override { return m_ActorFlags; }
    PxBounds3 getWorldBounds(float inflation) const override
    {
        PxBounds3 bounds;
        if (m_Current.empty())
        {
            bounds.minimum = bounds.maximum = m_Pose.p;
            return bounds;
        }
        // The box starts inside out, so the first particle sets both corners.
        bounds.minimum = PxVec3(std::numeric_limits<PxReal>::max());
        bounds.maximum = PxVec3(-std::numeric_limits<PxReal>::max());
        for (const PxClothParticle& particle : m_Current)
        {
            const PxVec3 w = m_Pose.transform(particle.pos);
            bounds.minimum = PxVec3(std::min(bounds.minimum.x, w.x), std::min(bounds.minimum.y, w.y), std::min(bounds.minimum.z, w.z));
            bounds.maximum = PxVec3(std::max(bounds.maximum.x, w.x), std::max(bounds.maximum.y, w.y), std::max(bounds.maximum.z, w.z));
        }
        // inflation scales the half extents about the centre: 1 keeps the box, and 1.1 turns a
        // half extent of 2 into 2.2.
        const PxVec3 centre = bounds.getCenter(), extents = bounds.getExtents() * inflation;
        bounds.minimum = centre - extents;
        bounds.maximum = centre + extents;
        return bounds;
    }

    // PxCloth
    PxClothFabric* getFabric() const override { return &m_Fabric; }
    PxU32 getNbParticles() const override { return static_cast<PxU32>(m_Current.size()); }
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous) override
    {
        const PxU32 n = getNbParticles();
        // In spite of its name the helper returns true when the call may go on, and false after it
        // has reported a refusal.
        if (!refuseWhileStepping("setParticles"))
            return;
        // Both arrays are checked before either is copied, so a rejected call leaves the particles
        // as they were. Each array given must hold getNbParticles() entries.
        if ((current && !AllFinite(current, n)) || (previous && !AllFinite(previous, n)))
        {
            PX_INVALID_PARAMETER("PxCloth::setParticles: a particle is not finite");
            return;
        }
        if (current)
            std::copy(current, current + n, m_Current.begin());
        if (previous)
            std::copy(previous, previous + n, m_Previous.begin());
        else if (current)
            m_Previous = m_Current;
        wakeUp();
    }
    PxClothParticleData* lockParticleData(PxDataAccessFlags) override
    {
        if (m_Locked)
        {
            PX_INVALID_OPERATION("PxCloth::lockParticleData: the data is locked already");
            return nullptr;
        }
        // The lock is a plain flag that refuses a second lock until unlock clears it. The returned
        // object belongs to the cloth, and its pointers lead straight into the particle vectors,
        // so writes through them change the cloth at once.
        m_Locked = true;
        m_Data.owner = this;
        m_Data.particles = m_Current.data();
        m_Data.previousParticles = m_Previous.data();
        return &m_Data;
    }
    void setGlobalPose(const PxTransform& pose) override
    {
        if (!pose.isValid())
        {
            PX_INVALID_PARAMETER("PxCloth::setGlobalPose: invalid pose");
            return;
        }
        // The pose jumps without interpolation, but m_PreviousIterationPose keeps its old value.
        // The next step therefore sees the jump as frame motion and passes it to the particles
        // through inertia, unless clearInterpolation is called first.
        m_Pose = m_TargetPose = pose;
    }
    PxTransform getGlobalPose() const override { return m_Pose; }
    void setTargetPose(const PxTransform& pose) override
    {
        if (!pose.isValid())
        {
            PX_INVALID_PARAMETER("PxCloth::setTargetPose: invalid pose");
            return;
        }
        // Only a pose that differs from the current one wakes the cloth, so setting the same
        // target every frame doesn't keep it awake. The move itself happens in step, spread over
        // the iterations.
        if (!(pose.p == m_Pose.p) || !(pose.q == m_Pose.q))
            wakeUp();
        m_TargetPose = pose;
    }
    void clearInterpolation() override
    {
        // All three poses become the target, so the next step finds no frame motion, and equal
        // particle arrays remove the velocity.
        m_PreviousIterationPose = m_Pose = m_TargetPose;
        m_Previous = m_Current;
    }
    void setExternalAcceleration(const PxVec3& acceleration) override
    {
        if (!acceleration.isFinite())
        {
            PX_INVALID_PARAMETER("PxCloth::setExternalAcceleration: not finite");
            return;
        }
        // The acceleration is in the cloth's frame: integrate adds it without rotating it, unlike
        // gravity. An unchanged value lets a sleeping cloth sleep on.
        if (acceleration != m_ExternalAcceleration)
            wakeUp();
        m_ExternalAcceleration = acceleration;
    }
    PxVec3 getExternalAcceleration() const override { return m_ExternalAcceleration; }
    void setLinearInertiaScale(const PxVec3& scale) override { setFinite(m_LinearInertia, scale, "setLinearInertiaScale"); }
    void setAngularInertiaScale(const PxVec3& scale) override { setFinite(m_AngularInertia, scale, "setAngularInertiaScale"); }
    PxVec3 getLinearInertiaScale() const override { return m_LinearInertia; }
    PxVec3 getAngularInertiaScale() const override { return m_AngularInertia; }
    void setDampingCoefficient(const PxVec3& damping) override
    {
        if (!damping.isFinite())
        {
            PX_INVALID_PARAMETER("PxCloth::setDampingCoefficient: not finite");
            return;
        }
        // Each axis is clamped to 0..1, where 0 keeps all velocity and 1 removes it; step turns
        // the value into a factor for one iteration.
        m_Damping = PxVec3(std::clamp(damping.x, 0.0f, 1.0f), std::clamp(damping.y, 0.0f, 1.0f), std::clamp(damping.z, 0.0f, 1.0f));
    }
    PxVec3 getDampingCoefficient() const override { return m_Damping; }
    void setFrictionCoefficient(PxReal friction) override { setClamped(m_Friction, friction, 0.0f, 1.0f, "setFrictionCoefficient"); }
    PxReal getFrictionCoefficient() const override { return m_Friction; }
    void setCollisionMassScale(PxReal scale) override
    {
        setClamped(m_CollisionMassScale, scale, 0.0f, std::numeric_limits<PxReal>::max(), "setCollisionMassScale");
    }
    PxReal getCollisionMassScale() const override { return m_CollisionMassScale; }
    void setClothFlag(PxClothFlag::Enum flag, bool value) override { value ? m_Flags.set(flag) : m_Flags.clear(flag); }
    PxClothFlags getClothFlags() const override { return m_Flags; }
    void setSolverFrequency(PxReal frequency) override
    {
        // The lower bound of 1 keeps the divisor of the stiffness exponent in step away from zero.
        setClamped(m_SolverFrequency, frequency, 1.0f, std::numeric_limits<PxReal>::max(), "setSolverFrequency");
    }
    PxReal getSolverFrequency() const override { return m_SolverFrequency; }
    void setStiffnessFrequency(PxReal frequency) override
    {
        setClamped(m_StiffnessFrequency, frequency, 1.0f, std::numeric_limits<PxReal>::max(), "setStiffnessFrequency");
    }
    PxReal getStiffnessFrequency() const override { return m_StiffnessFrequency; }
    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) override
    {
        // The type is used as an array index, so it is checked before the write together with the
        // values.
        if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT || !std::isfinite(config.stiffness) ||
            !std::isfinite(config.stiffnessMultiplier) || !std::isfinite(config.compressionLimit) || !std::isfinite(config.stretchLimit))
        {
            PX_INVALID_PARAMETER("PxCloth::setStretchConfig: invalid phase type or value");
            return;
        }
        m_StretchConfigs[type] = config;
    }
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const override
    {
        return type < PxClothFabricPhaseType::eCOUNT ? m_StretchConfigs[type] : PxClothStretchConfig();
    }
    void setTetherConfig(const PxClothTetherConfig& config) override
    {
        if (!std::isfinite(config.stiffness) || !std::isfinite(config.stretchLimit))
        {
            PX_INVALID_PARAMETER("PxCloth::setTetherConfig: not finite");
            return;
        }
        m_Tether = config;
    }
    PxClothTetherConfig getTetherConfig() const override { return m_Tether; }

    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) override
    {
        // Motion constraints wake a sleeping cloth when they change; separation constraints are
        // stored through the same helper without waking it.
        setSpheres(m_Motion, constraints, "setMotionConstraints", true);
    }
    bool getMotionConstraints(PxClothParticleMotionConstraint* buffer) const override { return getSpheres(m_Motion, buffer); }
    PxU32 getNbMotionConstraints() const override { return static_cast<PxU32>(m_Motion.size()); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) override
    {
        setSpheres(m_Separation, constraints, "setSeparationConstraints", false);
    }
    bool getSeparationConstraints(PxClothParticleSeparationConstraint* buffer) const override { return getSpheres(m_Separation, buffer); }
    PxU32 getNbSeparationConstraints() const override { return static_cast<PxU32>(m_Separation.size()); }

    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count) override
    {
        // A null array is fine with count 0, which removes all spheres. Capsules stay, and collide
        // skips those whose spheres no longer exist.
        if (count > kMaxCollisionSpheres || (count && !spheres))
        {
            PX_INVALID_PARAMETER("PxCloth::setCollisionSpheres: at most %u spheres", kMaxCollisionSpheres);
            return;
        }
        for (PxU32 i = 0; i < count; ++i)
        {
            if (!spheres[i].pos.isFinite() || !std::isfinite(spheres[i].radius))
            {
                PX_INVALID_PARAMETER("PxCloth::setCollisionSpheres: a sphere is not finite");
                return;
            }
        }
        m_Spheres.assign(spheres, spheres + count);
    }
    PxU32 getNbCollisionSpheres() const override { return static_cast<PxU32>(m_Spheres.size()); }
    void getCollisionSpheres(PxClothCollisionSphere* buffer) const override { std::copy(m_Spheres.begin(), m_Spheres.end(), buffer); }
    PxU32 addCollisionCapsule(PxU32 first, PxU32 second) override
    {
        if (m_Capsules.size() >= kMaxCollisionCapsules)
        {
            PX_INVALID_PARAMETER("PxCloth::addCollisionCapsule: at most %u capsules", kMaxCollisionCapsules);
            return static_cast<PxU32>(m_Capsules.size());
        }
        // The sphere indices aren't checked here, so capsules may be added before their spheres
        // are set. The return value is the new number of capsules, not an index; when the list is
        // full it is the unchanged number.
        m_Capsules.push_back({first, second});
        return static_cast<PxU32>(m_Capsules.size());
    }
    PxU32 getNbCollisionCapsules() const override { return static_cast<PxU32>(m_Capsules.size()); }

    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 numWeights, const PxVec3* weights) override
    {
        const PxU32 n = getNbParticles();
        if ((count && !indices) || (numWeights && !weights))
        {
            PX_INVALID_PARAMETER("PxCloth::setVirtualParticles: missing data");
            return;
        }
        for (PxU32 i = 0; i < count; ++i)
        {
            // Each virtual particle takes four numbers: three particle indices, then the index of
            // its weights. The entry 4, 5, 9, 0 is a point blended from particles 4, 5 and 9 with
            // weights[0].
            const PxU32* v = indices + size_t(i) * 4;
            if (v[0] >= n || v[1] >= n || v[2] >= n || v[3] >= numWeights)
            {
                PX_INVALID_PARAMETER("PxCloth::setVirtualParticles: an index is past the particles or weights");
                return;
            }
        }
        for (PxU32 w = 0; w < numWeights; ++w)
        {
            if (!weights[w].isFinite())
            {
                PX_INVALID_PARAMETER("PxCloth::setVirtualParticles: a weight is not finite");
                return;
            }
        }
        // Both arrays are replaced together after all checks, because collideVirtualParticles uses
        // the stored indices without testing them again.
        m_VirtualIndices.assign(indices, indices + size_t(count) * 4);
        m_VirtualWeights.assign(weights, weights + numWeights);
    }
    PxU32 getNbVirtualParticles() const override { return static_cast<PxU32>(m_VirtualIndices.size() / 4); }

    void setSelfCollisionDistance(PxReal distance) override
    {
        setClamped(m_SelfDistance, distance, 0.0f, std::numeric_limits<PxReal>::max(), "setSelfCollisionDistance");
    }
    PxReal getSelfCollisionDistance() const override { return m_SelfDistance; }
    void setSelfCollisionStiffness(PxReal stiffness) override
    {
        setClamped(m_SelfStiffness, stiffness, 0.0f, 1.0f, "setSelfCollisionStiffness");
    }
    PxReal getSelfCollisionStiffness() const override { return m_SelfStiffness; }
    void setSelfCollisionIndices(const PxU32* indices, PxU32 count) override
    {
        if (count && !indices)
        {
            PX_INVALID_PARAMETER("PxCloth::setSelfCollisionIndices: missing data");
            return;
        }
        // selfCollide uses these as particle indices without a check, so one bad index rejects the
        // whole list. An empty list makes every particle take part.
        for (PxU32 i = 0; i < count; ++i)
        {
            if (indices[i] >= getNbParticles())
            {
                PX_INVALID_PARAMETER("PxCloth::setSelfCollisionIndices: an index is past the particles");
                return;
            }
        }
        m_SelfIndices.assign(indices, indices + count);
    }
    PxU32 getNbSelfCollisionIndices() const override { return static_cast<PxU32>(m_SelfIndices.size()); }

    void setSleepLinearVelocity(PxReal threshold) override
    {
        setClamped(m_SleepVelocity, threshold, 0.0f, std::numeric_limits<PxReal>::max(), "setSleepLinearVelocity");
    }
    PxReal getSleepLinearVelocity() const override { return m_SleepVelocity; }
    bool isSleeping() const override { return m_Sleeping; }
    void putToSleep() override { m_Sleeping = true; }
    void wakeUp() override
    {
        m_Sleeping = false;
        // The quiet count starts again, so a woken cloth needs a full run of slow steps before it
        // sleeps.
        m_QuietSteps = 0;
    }

    // The layer's side.
    Scene* m_Scene = nullptr;
    void step(const ClothStepContext& context);
    // Particles in world space, for inter collision.
    PxVec3 worldPosition(PxU32 i) const { return m_Pose.transform(m_Current[i].pos); }

    struct ParticleData final : PxClothParticleData
    {
        ClothImpl* owner = nullptr;
        void unlock() override { owner->m_Locked = false; }
    };
    // Verlet state: current positions, and those at the start of the latest iteration. Both have
    // the same length and order, and lockParticleData hands out their storage.
    Vector<PxClothParticle> m_Current, m_Previous;

private:
    bool refuseWhileStepping(const char* call)
    {
        if (m_Scene && m_Scene->stepping())
        {
            PX_INVALID_OPERATION("PxCloth::%s: refused while the scene steps", call);
            return false;
        }
        return true;
    }
    void setClamped(PxReal& field, PxReal value, PxReal low, PxReal high, const char* call)
    {
        // This has to come before the clamp, which would let NaN through unchanged.
        if (!std::isfinite(value))
        {
            PX_INVALID_PARAMETER("PxCloth::%s: not finite", call);
            return;
        }
        field = std::clamp(value, low, high);
    }
    void setFinite(PxVec3& field, const PxVec3& value, const char* call)
    {
        if (!value.isFinite())
        {
            PX_INVALID_PARAMETER("PxCloth::%s: not finite", call);
            return;
        }
        field = value;
    }
    void setSpheres(Vector<PxClothParticleMotionConstraint>& field, const PxClothParticleMotionConstraint* constraints, const char* call,
                    bool wakeOnChange)
    {
        // A null array removes the constraints, and the solver skips an empty list. Otherwise the
        // array must hold one entry for each particle, which is why no count is passed.
        if (!constraints)
        {
            field.clear();
            return;
        }
        const PxU32 n = getNbParticles();
        for (PxU32 i = 0; i < n; ++i)
        {
            // Only NaN radii are refused. An infinite radius passes, and for a motion constraint
            // it means no limit.
            if (!constraints[i].pos.isFinite() || std::isnan(constraints[i].radius))
            {
                PX_INVALID_PARAMETER("PxCloth::%s: a constraint is not finite", call);
                return;
            }
        }
        // The comparison is made before the new values overwrite the old ones. The size test comes
        // first, so memcmp never reads past a shorter stored list.
        if (wakeOnChange && m_Sleeping &&
            (field.size() != n || std::memcmp(field.data(), constraints, n * sizeof(PxClothParticleMotionConstraint)) != 0))
            wakeUp();
        field.assign(constraints, constraints + n);
    }
    static bool getSpheres(const Vector<PxClothParticleMotionConstraint>& field, PxClothParticleMotionConstraint* buffer)
    {
        if (field.empty() || !buffer)
            return false;
        std::copy(field.begin(), field.end(), buffer);
        return true;
    }
    void collide(PxVec3& position, const PxVec3& previous, PxReal weight);
    void collideVirtualParticles();
    void selfCollide(PxReal stiffness);
    // The parts of one solver iteration of step, in their order.
    void integrate(const PxTransform& before, const PxTransform& now, const PxTransform& next, const PxVec3& gravityWorld,
                   const PxVec3& damping, PxReal inertia, bool framesMove, PxReal h);
    void solveFabric(PxReal exponent);
    void solveTethers(PxReal stiffness);
    void applyMotionAndSeparation();

    ClothFabric& m_Fabric;
    // m_Pose is the frame the particles are in, m_TargetPose is where the next step ends, and
    // m_PreviousIterationPose is the frame that m_Previous was in, which integrate needs to find
    // world velocities.
    PxTransform m_Pose, m_TargetPose, m_PreviousIterationPose;
    PxActorFlags m_ActorFlags;
    PxClothFlags m_Flags;
    PxVec3 m_ExternalAcceleration;
    PxVec3 m_LinearInertia{1.0f}, m_AngularInertia{1.0f};
    PxVec3 m_Damping;
    PxReal m_Friction = 0;
    PxReal m_CollisionMassScale = 0;
    PxReal m_SolverFrequency = 60;
    PxReal m_StiffnessFrequency = 10;
    PxClothStretchConfig m_StretchConfigs[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    Vector<PxClothParticleMotionConstraint> m_Motion, m_Separation;
    Vector<PxClothCollisionSphere> m_Spheres;
    struct Capsule
    {
        PxU32 first, second;
    };
    Vector<Capsule> m_Capsules;
    Vector<PxU32> m_VirtualIndices;
    Vector<PxVec3> m_VirtualWeights;
    PxReal m_SelfDistance = 0, m_SelfStiffness = 1;
    Vector<PxU32> m_SelfIndices;
    // Scratch list of selfCollide, kept as a member so that its storage can be reused between
    // iterations.
    Vector<PxU32> m_SelfOrder;
    PxReal m_SleepVelocity = 0;
    bool m_Sleeping = false;
    // Steps in a row below the sleep velocity; one faster step sets it back to 0.
    PxU32 m_QuietSteps = 0;
    bool m_Locked = false;
    ParticleData m_Data;
};

void ClothImpl::collide(PxVec3& position, const PxVec3& previous, PxReal weight)
{
    // Particles of zero inverse weight are held in place and are not pushed by colliders.
    if (weight == 0.0f)
        return;
    PxVec3 push;
    bool hit = false;
    // Spheres that take part in a capsule are met as the capsule only.
    PxU32 inCapsule = 0;
    for (const Capsule& capsule : m_Capsules)
    {
        // Capsules may name spheres that aren't set, so the indices are tested on each use.
        if (capsule.first >= m_Spheres.size() || capsule.second >= m_Spheres.size())
            continue;
        if (capsule.first < 32)
            inCapsule |= 1u << capsule.first;
        if (capsule.second < 32)
            inCapsule |= 1u << capsule.second;
        const PxClothCollisionSphere& a = m_Spheres[capsule.first];
        const PxClothCollisionSphere& b = m_Spheres[capsule.second];
        // Negative radii count as 0. Each push is applied before the next shape is tested, so
        // where shapes overlap, their order affects the result.
        if (CapsulePush(position, a.pos, std::max(a.radius, 0.0f), b.pos, std::max(b.radius, 0.0f), push))
        {
            position += push;
            hit = true;
        }
    }
    for (PxU32 s = 0; s < m_Spheres.size(); ++s)
    {
        if (inCapsule & (1u << s))
            continue;
        const PxClothCollisionSphere& sphere = m_Spheres[s];
        // With the same sphere as both ends the capsule test becomes a plain sphere test.
        if (CapsulePush(position, sphere.pos, std::max(sphere.radius, 0.0f), sphere.pos, std::max(sphere.radius, 0.0f), push))
        {
            position += push;
            hit = true;
        }
    }
    if (hit && m_Friction > 0)
    {
        // Friction takes a share of the motion along the surface away.
        const PxVec3 n = push.getNormalized();
        const PxVec3 motion = position - previous;
        // Removing the part along the normal leaves the sliding motion. With friction 0.25, a
        // slide of 0.4 is cut by 0.1. The normal comes from the latest hit when there were
        // several.
        const PxVec3 tangential = motion - n * motion.dot(n);
        position -= tangential * m_Friction;
    }
}

void ClothImpl::collideVirtualParticles()
{
    for (size_t v = 0; v + 3 < m_VirtualIndices.size(); v += 4)
    {
        const PxU32 i0 = m_VirtualIndices[v], i1 = m_VirtualIndices[v + 1], i2 = m_VirtualIndices[v + 2];
        // The indices were checked by setVirtualParticles, so they are used directly.
        const PxVec3& w = m_VirtualWeights[m_VirtualIndices[v + 3]];
        PxClothParticle& a = m_Current[i0];
        PxClothParticle& b = m_Current[i1];
        PxClothParticle& c = m_Current[i2];
        const PxVec3 point = a.pos * w.x + b.pos * w.y + c.pos * w.z;
        PxVec3 moved = point;
        // The point is passed as its own previous position, so friction sees only what the pushes
        // moved. Weight 1 keeps collide from returning early.
        collide(moved, point, 1.0f);
        const PxVec3 correction = moved - point;
        if (correction.magnitudeSquared() == 0)
            continue;
        // Spread the correction so the weighted point moves by it (inverse weights respected).
        const PxReal denominator = w.x * w.x * a.invWeight + w.y * w.y * b.invWeight + w.z * w.z * c.invWeight;
        if (denominator <= 0)
            continue;
        const PxVec3 scaled = correction * (1.0f / denominator);
        a.pos += scaled * (w.x * a.invWeight);
        b.pos += scaled * (w.y * b.invWeight);
        c.pos += scaled * (w.z * c.invWeight);
    }
}

void ClothImpl::selfCollide(PxReal stiffness)
{
    const PxU32 n = getNbParticles();
    // The order is rebuilt at every call, because the particles move between iterations.
    m_SelfOrder.clear();
    if (m_SelfIndices.empty())
    {
        for (PxU32 i = 0; i < n; ++i)
            m_SelfOrder.push_back(i);
    }
    else
        m_SelfOrder.assign(m_SelfIndices.begin(), m_SelfIndices.end());
    // Sweep along x: only particles closer than the distance on that axis can touch.
    std::sort(m_SelfOrder.begin(), m_SelfOrder.end(), [this](PxU32 a, PxU32 b) { return m_Current[a].pos.x < m_Current[b].pos.x; });
    const PxReal distance = m_SelfDistance;
    for (size_t a = 0; a < m_SelfOrder.size(); ++a)
    {
        PxClothParticle& p = m_Current[m_SelfOrder[a]];
        for (size_t b = a + 1; b < m_SelfOrder.size(); ++b)
        {
            PxClothParticle& q = m_Current[m_SelfOrder[b]];
            // The list is sorted by x, so the later ones are at least as far away and the inner
            // loop can stop. With distance 0.1, p at x = 1.0 and q at 1.15 end the search for p.
            if (q.pos.x - p.pos.x >= distance)
                break;
            // The caller's index list may name a particle twice; a particle must not be paired
            // with itself.
            if (m_SelfOrder[a] == m_SelfOrder[b])
                continue;
            const PxVec3 d = q.pos - p.pos;
            const PxReal length = d.magnitude();
            const PxReal weights = p.invWeight + q.invWeight;
            if (length >= distance || length <= 1e-9f || weights <= 0)
                continue;
            // Each side moves in proportion to its inverse weight. With distance 0.1, a gap of
            // 0.06, stiffness 1 and equal weights, each moves 0.02 apart; if one is held in place,
            // the other moves the full 0.04.
            const PxVec3 correction = d * ((distance - length) / length * stiffness / weights);
            p.pos -= correction * p.invWeight;
            q.pos += correction * q.invWeight;
        }
    }
}

// Verlet in the cloth's frame; with inertia the particles also keep (that share of) their world
// motion while the frame moves under them.
void ClothImpl::integrate(const PxTransform& before, const PxTransform& now, const PxTransform& next, const PxVec3& gravityWorld,
                          const PxVec3& damping, PxReal inertia, bool framesMove, PxReal h)
{
    const PxU32 n = getNbParticles();
    // New positions are in the frame of next, so world gravity is rotated into that frame.
    const PxVec3 gravityLocal = next.q.rotateInv(gravityWorld);
    const PxVec3 accelerationStep = (gravityLocal + m_ExternalAcceleration) * (h * h);
    for (PxU32 i = 0; i < n; ++i)
    {
        PxClothParticle& particle = m_Current[i];
        PxClothParticle& previous = m_Previous[i];
        if (particle.invWeight == 0.0f)
        {
            // Keeps a held particle's velocity at zero, so it doesn't jump if its weight is
            // changed later.
            previous.pos = particle.pos;
            continue;
        }
        const PxVec3 v = particle.pos - previous.pos;
        PxVec3 predicted = particle.pos + v.multiply(damping) + accelerationStep;
        // Without frame motion the local prediction is enough, and the transforms are skipped.
        if (framesMove && inertia != 0.0f)
        {
            const PxVec3 worldNow = now.transform(particle.pos);
            // Each position is taken to world space with the frame it was stored in, previous with
            // before and current with now. Using one pose for both would lose the motion of the
            // frame.
            const PxVec3 worldVelocity = worldNow - before.transform(previous.pos);
            const PxVec3 world =
                next.transformInv(worldNow + worldVelocity.multiply(damping) + gravityWorld * (h * h)) + m_ExternalAcceleration * (h * h);
            // Inertia blends the two predictions: 0 lets the cloth move rigidly with its frame, 1
            // keeps the full world motion, so the cloth lags behind a moving frame.
            predicted = predicted + (world - predicted) * inertia;
        }
        // The old position has to be saved before it is overwritten, since the difference is the
        // velocity of the next iteration.
        previous.pos = particle.pos;
        particle.pos = predicted;
    }
}

// Fabric phases in order, Gauss-Seidel.
void ClothImpl::solveFabric(PxReal exponent)
{
    for (PxU32 p = 0; p < m_Fabric.getNbPhases(); ++p)
    {
        // All constraints of a phase share the config of the phase's type.
        const PxClothStretchConfig& config = m_StretchConfigs[m_Fabric.getPhaseType(p)];
        const PxReal stiffness = IterationStiffness(config.stiffness, exponent);
        const PxReal softStiffness = IterationStiffness(config.stiffness * config.stiffnessMultiplier, exponent);
        if (stiffness <= 0 && softStiffness <= 0)
            continue;
        const PxClothFabricConstraint* constraints = m_Fabric.getConstraints(p);
        for (PxU32 c = 0, count = m_Fabric.getNbConstraints(p); c < count; ++c)
        {
            PxClothParticle& a = m_Current[constraints[c].first];
            PxClothParticle& b = m_Current[constraints[c].second];
            const PxReal weights = a.invWeight + b.invWeight;
            if (weights <= 0)
                continue;
            const PxVec3 d = b.pos - a.pos;
            const PxReal length = d.magnitude();
            if (length <= 1e-9f)
                continue;
            const PxReal rest = constraints[c].restLength;
            // Between the two limits, given as multiples of the rest length, the softened
            // stiffness applies. With rest 2 and limits 0.9 and 1.1, lengths from 1.8 to 2.2 are
            // soft and others get the full stiffness.
            const bool soft = length >= rest * config.compressionLimit && length <= rest * config.stretchLimit;
            const PxReal k = soft ? softStiffness : stiffness;
            // With rest 1, length 1.2, k = 1 and equal weights, each end moves 0.1 towards the
            // other. A negative difference pushes them apart. Later constraints already see the
            // moved positions.
            const PxVec3 correction = d * ((length - rest) / length * k / weights);
            a.pos += correction * a.invWeight;
            b.pos -= correction * b.invWeight;
        }
    }
}

// Tethers keep each particle within its rest length (times the limit) of its anchor.
void ClothImpl::solveTethers(PxReal tetherStiffness)
{
    const PxU32 n = getNbParticles();
    // Tethers are used only when the fabric has one for each particle, because both arrays are
    // indexed by particle.
    const PxU32* tetherAnchors = m_Fabric.getNbTethers() == n ? m_Fabric.getTetherAnchors() : nullptr;
    const PxReal* tetherLengths = m_Fabric.getTetherLengths();
    if (tetherAnchors && tetherStiffness > 0)
    {
        for (PxU32 i = 0; i < n; ++i)
        {
            PxClothParticle& particle = m_Current[i];
            const PxU32 anchor = tetherAnchors[i];
            // A particle that is its own anchor has no tether.
            if (particle.invWeight == 0.0f || anchor == i)
                continue;
            const PxVec3 d = particle.pos - m_Current[anchor].pos;
            const PxReal length = d.magnitude();
            const PxReal limit = tetherLengths[i] * m_Tether.stretchLimit;
            // Only the particle moves, never the anchor, and a slack tether does nothing. At
            // length 1.5 with limit 1 and stiffness 0.5 the particle moves 0.25 towards its
            // anchor.
            if (length > limit && length > 1e-9f)
                particle.pos -= d * ((length - limit) / length * tetherStiffness);
        }
    }
}

// Each particle inside its motion sphere and outside its separation sphere.
void ClothImpl::applyMotionAndSeparation()
{
    const PxU32 n = getNbParticles();
    if (!m_Motion.empty())
    {
        for (PxU32 i = 0; i < n; ++i)
        {
            PxClothParticle& particle = m_Current[i];
            const PxClothParticleMotionConstraint& m = m_Motion[i];
            const PxReal radius = std::max(m.radius, 0.0f);
            const PxVec3 d = particle.pos - m.pos;
            const PxReal lengthSquared = d.magnitudeSquared();
            // The radius is never negative, so passing this test means that the length is above
            // zero and the division is valid. Radius 0 puts the particle on the centre. Held
            // particles are moved as well, as there is no weight test here.
            if (lengthSquared > radius * radius)
                particle.pos = m.pos + d * (radius / std::sqrt(lengthSquared));
        }
    }
    // Separation runs second, so it wins where the two spheres can't both be met.
    if (!m_Separation.empty())
    {
        for (PxU32 i = 0; i < n; ++i)
        {
            PxClothParticle& particle = m_Current[i];
            const PxClothParticleSeparationConstraint& s = m_Separation[i];
            if (particle.invWeight == 0.0f || !(s.radius > 0))
                continue;
            const PxVec3 d = particle.pos - s.pos;
            const PxReal length = d.magnitude();
            // A particle at the centre has no direction to leave by and is put on the sphere along
            // +y.
            if (length < s.radius)
                particle.pos = s.pos + (length > 1e-9f ? d * (1.0f / length) : PxVec3(0, 1, 0)) * s.radius;
        }
    }
}

void ClothImpl::step(const ClothStepContext& context)
{
    const PxU32 n = getNbParticles();
    if (m_Sleeping || n == 0 || context.dt <= 0)
        return;
    // The small subtraction keeps rounding from adding an iteration. At 60 Hz, dt = 1/60 gives 1
    // iteration and dt = 1/50 gives 1.2, rounded up to 2 with h = 0.01. At least one always runs.
    const PxU32 iterations = std::max<PxU32>(1, static_cast<PxU32>(std::ceil(context.dt * m_SolverFrequency - 1e-4f)));
    const PxReal h = context.dt / static_cast<PxReal>(iterations);
    const PxReal exponent = m_StiffnessFrequency / m_SolverFrequency;
    const PxVec3 gravityWorld = m_ActorFlags.isSet(PxActorFlag::eDISABLE_GRAVITY) ? PxVec3() : context.gravity;
    // Damping becomes the share of velocity that each iteration keeps: damping 0.5 at exponent 1/6
    // keeps about 0.89.
    const PxVec3 damping(1.0f - IterationStiffness(m_Damping.x, exponent), 1.0f - IterationStiffness(m_Damping.y, exponent),
                         1.0f - IterationStiffness(m_Damping.z, exponent));
    const PxReal inertia = (m_LinearInertia.x + m_LinearInertia.y + m_LinearInertia.z) / 3.0f;
    const PxReal tetherStiffness = IterationStiffness(m_Tether.stiffness, exponent);
    const PxTransform startPose = m_Pose;
    // The previous pose is compared as well, so the step after a move still counts as frame motion
    // and the particles feel the frame stop.
    const bool framesMove = !(m_TargetPose.p == startPose.p) || !(m_TargetPose.q == startPose.q) ||
                            !(m_PreviousIterationPose.p == startPose.p) || !(m_PreviousIterationPose.q == startPose.q);
    PxReal maxSpeedSquared = 0;

    for (PxU32 iteration = 0; iteration < iterations; ++iteration)
    {
        const PxTransform before = m_PreviousIterationPose;
        const PxTransform now = m_Pose;
        // The blend always starts from startPose, not from the changing m_Pose, so the frame moves
        // in even parts: with 4 iterations t is 0.25, 0.5, 0.75 and 1.
        const PxTransform next = LerpPose(startPose, m_TargetPose, static_cast<PxReal>(iteration + 1) / static_cast<PxReal>(iterations));
        integrate(before, now, next, gravityWorld, damping, inertia, framesMove, h);
        // The poses move on only after integrate has used the old ones; from here the particles
        // are in the frame of next.
        m_PreviousIterationPose = now;
        m_Pose = next;

        solveFabric(exponent);

        solveTethers(tetherStiffness);

        if (m_SelfDistance > 0 && m_SelfStiffness > 0)
            selfCollide(IterationStiffness(m_SelfStiffness, exponent));

        // Motion and separation constraints, then the colliders: a particle never ends a step
        // inside a collision shape.
        applyMotionAndSeparation();
        // Collision with the given spheres and capsules.
        if (!m_Spheres.empty())
        {
            for (PxU32 i = 0; i < n; ++i)
                collide(m_Current[i].pos, m_Previous[i].pos, m_Current[i].invWeight);
            collideVirtualParticles();
        }

        if (iteration + 1 == iterations)
        {
            // Measured after all corrections and in the cloth's frame, so only motion relative to
            // the frame counts.
            for (PxU32 i = 0; i < n; ++i)
                maxSpeedSquared = std::max(maxSpeedSquared, (m_Current[i].pos - m_Previous[i].pos).magnitudeSquared());
        }
    }
    // Ends exactly on the given target, free of rounding from the blend, so that the next step's
    // pose comparisons find no false motion.
    m_Pose = m_TargetPose;

    const PxReal maxSpeed = std::sqrt(maxSpeedSquared) / h;
    // The comparison is strict, so the default sleep velocity of 0 never puts a cloth to sleep by
    // itself.
    if (maxSpeed < m_SleepVelocity)
    {
        if (++m_QuietSteps >= kClothSleepSteps)
            m_Sleeping = true;
    }
    else
        m_QuietSteps = 0;
}

ClothImpl* AsCloth(PxActor& actor) { return actor.getType() == PxActorType::eCLOTH ? static_cast<ClothImpl*>(&actor) : nullptr; }

void StepCloths(PxActor* const* cloths, PxU32 count, const ClothStepContext& context)
{
    // The result of AsCloth is used without a test, so the array must hold cloth actors only. All
    // cloths finish their own step before any pair is compared.
    for (PxU32 c = 0; c < count; ++c)
        AsCloth(*cloths[c])->step(context);
    if (context.interCollisionDistance <= 0 || count < 2)
        return;
    // Inter collision: particles of different cloths pushed apart in world space.
    const PxReal distance = context.interCollisionDistance;
    const PxReal stiffness = std::clamp(context.interCollisionStiffness, 0.0f, 1.0f);
    for (PxU32 a = 0; a < count; ++a)
    {
        ClothImpl& first = *AsCloth(*cloths[a]);
        for (PxU32 b = a + 1; b < count; ++b)
        {
            ClothImpl& second = *AsCloth(*cloths[b]);
            // A pair is skipped only if both sleep; an awake cloth is still tested against a
            // sleeping one.
            if (first.isSleeping() && second.isSleeping())
                continue;
            const PxTransform poseA = first.getGlobalPose(), poseB = second.getGlobalPose();
            // Every particle of one cloth is tested against every particle of the other: two
            // cloths of 1000 particles cost a million tests.
            for (PxU32 i = 0; i < first.getNbParticles(); ++i)
            {
                PxClothParticle& p = first.m_Current[i];
                for (PxU32 j = 0; j < second.getNbParticles(); ++j)
                {
                    PxClothParticle& q = second.m_Current[j];
                    const PxReal weights = p.invWeight + q.invWeight;
                    if (weights <= 0)
                        continue;
                    const PxVec3 d = poseB.transform(q.pos) - poseA.transform(p.pos);
                    const PxReal length = d.magnitude();
                    if (length >= distance || length <= 1e-9f)
                        continue;
                    const PxVec3 correction = d * ((distance - length) / length * stiffness / weights);
                    // The push is found in world space but positions are local, so it is rotated
                    // back by each cloth's own pose. Only the rotation is undone, as the push is a
                    // direction and not a point.
                    p.pos -= poseA.q.rotateInv(correction) * p.invWeight;
                    q.pos += poseB.q.rotateInv(correction) * q.invWeight;
                }
            }
        }
    }
}

void ClothSceneGone(PxActor& cloth)
{
    if (ClothImpl* impl = AsCloth(cloth))
        impl->m_Scene = nullptr;
}

bool ClothJoinScene(PxActor& cloth, Scene& scene)
{
    ClothImpl* impl = AsCloth(cloth);
    // A cloth belongs to one scene at a time; a second join fails and leaves the first in place.
    if (!impl || impl->m_Scene)
        return false;
    impl->m_Scene = &scene;
    return true;
}

void ClothLeaveScene(PxActor& cloth)
{
    if (ClothImpl* impl = AsCloth(cloth))
        impl->m_Scene = nullptr;
}
} // namespace engine

PxCloth* PxCreateCloth(PxPhysics&, const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                       PxClothFlags flags)
{
    using namespace engine;
    if (!ClothRegistered())
    {
        PX_INVALID_OPERATION("PxCreateCloth: cloth is not registered");
        return nullptr;
    }
    // The array must hold as many particles as the fabric, since that count is used to read it.
    if (!globalPose.isValid() || !particles || !AllFinite(particles, fabric.getNbParticles()))
    {
        PX_INVALID_PARAMETER("PxCreateCloth: invalid pose or particles");
        return nullptr;
    }
    return New<ClothImpl>(globalPose, static_cast<ClothFabric&>(fabric), particles, flags);
}

namespace
{
// The const_cast lets the getters and setters below share one helper; the getters only read
// through it.
engine::Scene* SceneOf(const PxScene& scene) { return const_cast<engine::Scene*>(static_cast<const engine::Scene*>(&scene)); }
} // namespace

void PxSceneSetClothInterCollisionDistance(PxScene& scene, PxReal distance)
{
    if (!std::isfinite(distance))
    {
        PX_INVALID_PARAMETER("PxScene::setClothInterCollisionDistance: not finite");
        return;
    }
    // Negative distances become 0, which StepCloths takes as inter collision switched off.
    SceneOf(scene)->m_ClothInterCollisionDistance = std::max(distance, 0.0f);
}

PxReal PxSceneGetClothInterCollisionDistance(const PxScene& scene) { return SceneOf(scene)->m_ClothInterCollisionDistance; }

void PxSceneSetClothInterCollisionStiffness(PxScene& scene, PxReal stiffness)
{
    if (!std::isfinite(stiffness))
    {
        PX_INVALID_PARAMETER("PxScene::setClothInterCollisionStiffness: not finite");
        return;
    }
    SceneOf(scene)->m_ClothInterCollisionStiffness = std::clamp(stiffness, 0.0f, 1.0f);
}

PxReal PxSceneGetClothInterCollisionStiffness(const PxScene& scene) { return SceneOf(scene)->m_ClothInterCollisionStiffness; }

} // namespace physx
