#pragma once

// Cloth of the physics engine: a fabric (the constraint phases and tethers of a triangle mesh)
// and cloth actors simulated by a position-based solver in a scene of their own. A cloth meets
// only the collision spheres and capsules it is given, its own particles (self collision) and
// the other cloths of its scene (inter collision).
//
// Use: PxRegisterCloth once per SDK; PxClothFabricCreate from a PxClothMeshDesc; PxCreateCloth
// with the fabric and its particles; PxScene::addActor. Each simulate of the scene steps every
// awake cloth by ceil(dt x solver frequency) iterations. Particles live in the cloth's frame (its
// global pose); the target pose moves that frame, and the inertia scale says how much of the
// frame's motion the particles feel.
//
// Threads: like every call of the layer, main thread while the scene does not step. The fabric
// must outlive its cloths. Bad input (non-finite values, indices past the particles) is reported
// as an invalid parameter and not applied.

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace physx
{

struct PxClothParticle
{
    PxVec3 pos;
    PxReal invWeight = 0; // 0: the particle does not move
};

// A sphere the particle stays inside (motion) or outside (separation), in the cloth's frame.
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    PxReal radius = 0;
};
using PxClothParticleSeparationConstraint = PxClothParticleMotionConstraint;

struct PxClothCollisionSphere
{
    PxVec3 pos;
    PxReal radius = 0;
};

namespace PxClothFabricPhaseType
{
enum Enum : PxU32
{
    eINVALID = 0,
    eVERTICAL = 1,
    eHORIZONTAL = 2,
    eBENDING = 3,
    eSHEARING = 4,
    eCOUNT = 5
};
} // namespace PxClothFabricPhaseType

struct PxClothStretchConfig
{
    PxReal stiffness = 1;
    PxReal stiffnessMultiplier = 1; // stiffness applied below the compression limit
    PxReal compressionLimit = 1;
    PxReal stretchLimit = 1;
};

struct PxClothTetherConfig
{
    PxReal stiffness = 1;
    PxReal stretchLimit = 1;
};

namespace PxClothFlag
{
enum Enum : PxU16
{
    eGPU = 1,
    eSWEPT_CONTACT = 2,
    eSCENE_COLLISION = 4
};
} // namespace PxClothFlag
using PxClothFlags = PxFlags<PxClothFlag::Enum, PxU16>;

struct PxClothMeshDesc
{
    PxBoundedData points;    // PxVec3 at stride
    PxBoundedData invMasses; // PxReal at stride; absent: every particle has weight 1
    PxBoundedData triangles; // three PxU32 at stride
    PxBoundedData quads;     // four PxU32 at stride
    PxU16 flags = 0;
    bool isValid() const;
};

// One constraint of a phase: two particles kept at a rest length.
struct PxClothFabricConstraint
{
    PxU32 first = 0, second = 0;
    PxReal restLength = 0;
};

class PxClothFabric
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbParticles() const = 0;
    virtual PxU32 getNbPhases() const = 0;
    virtual PxClothFabricPhaseType::Enum getPhaseType(PxU32 phase) const = 0;
    virtual PxU32 getNbConstraints(PxU32 phase) const = 0;
    virtual const PxClothFabricConstraint* getConstraints(PxU32 phase) const = 0;
    // Tethers: per particle an anchor (a fixed particle) and the rest length along the mesh;
    // none when the mesh has no fixed particle.
    virtual PxU32 getNbTethers() const = 0;
    virtual const PxU32* getTetherAnchors() const = 0;
    virtual const PxReal* getTetherLengths() const = 0;
    // Cloths built on it.
    virtual PxU32 getReferenceCount() const = 0;

protected:
    virtual ~PxClothFabric() = default;
};

// The particle data, read between lockParticleData and unlock.
class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    virtual void unlock() = 0;

protected:
    virtual ~PxClothParticleData() = default;
};

namespace PxDataAccessFlag
{
enum Enum : PxU8
{
    eREADABLE = 1,
    eWRITABLE = 2
};
} // namespace PxDataAccessFlag
using PxDataAccessFlags = PxFlags<PxDataAccessFlag::Enum, PxU8>;

class PxCloth : public PxActor
{
public:
    virtual PxClothFabric* getFabric() const = 0;
    virtual PxU32 getNbParticles() const = 0;
    // Current and previous positions (previous null: the same as current).
    virtual void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles) = 0;
    virtual PxClothParticleData* lockParticleData(PxDataAccessFlags flags = PxDataAccessFlags(PxDataAccessFlag::eREADABLE)) = 0;

    virtual void setGlobalPose(const PxTransform& pose) = 0;
    virtual PxTransform getGlobalPose() const = 0;
    virtual void setTargetPose(const PxTransform& pose) = 0;
    virtual void clearInterpolation() = 0;
    virtual void setExternalAcceleration(const PxVec3& acceleration) = 0;
    virtual PxVec3 getExternalAcceleration() const = 0;
    virtual void setLinearInertiaScale(const PxVec3& scale) = 0;
    virtual void setAngularInertiaScale(const PxVec3& scale) = 0;
    virtual PxVec3 getLinearInertiaScale() const = 0;
    virtual PxVec3 getAngularInertiaScale() const = 0;
    void setInertiaScale(PxReal scale)
    {
        setLinearInertiaScale(PxVec3(scale));
        setAngularInertiaScale(PxVec3(scale));
    }
    virtual void setDampingCoefficient(const PxVec3& damping) = 0;
    virtual PxVec3 getDampingCoefficient() const = 0;
    virtual void setFrictionCoefficient(PxReal friction) = 0;
    virtual PxReal getFrictionCoefficient() const = 0;
    virtual void setCollisionMassScale(PxReal scale) = 0;
    virtual PxReal getCollisionMassScale() const = 0;
    virtual void setClothFlag(PxClothFlag::Enum flag, bool value) = 0;
    virtual PxClothFlags getClothFlags() const = 0;
    virtual void setSolverFrequency(PxReal frequency) = 0;
    virtual PxReal getSolverFrequency() const = 0;
    virtual void setStiffnessFrequency(PxReal frequency) = 0;
    virtual PxReal getStiffnessFrequency() const = 0;
    virtual void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) = 0;
    virtual PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const = 0;
    virtual void setTetherConfig(const PxClothTetherConfig& config) = 0;
    virtual PxClothTetherConfig getTetherConfig() const = 0;

    // One constraint per particle; null clears them.
    virtual void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) = 0;
    virtual bool getMotionConstraints(PxClothParticleMotionConstraint* constraintsBuffer) const = 0;
    virtual PxU32 getNbMotionConstraints() const = 0;
    virtual void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) = 0;
    virtual bool getSeparationConstraints(PxClothParticleSeparationConstraint* constraintsBuffer) const = 0;
    virtual PxU32 getNbSeparationConstraints() const = 0;

    // The spheres replace the earlier ones (at most 32); a capsule joins two of them (the
    // cone between them, each end its sphere's radius) and stays until the cloth goes.
    virtual void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count) = 0;
    virtual PxU32 getNbCollisionSpheres() const = 0;
    virtual void getCollisionSpheres(PxClothCollisionSphere* buffer) const = 0;
    virtual PxU32 addCollisionCapsule(PxU32 first, PxU32 second) = 0;
    virtual PxU32 getNbCollisionCapsules() const = 0;

    // Four indices per virtual particle: three particles and a weight index.
    virtual void setVirtualParticles(PxU32 numParticles, const PxU32* indices, PxU32 numWeights, const PxVec3* weights) = 0;
    virtual PxU32 getNbVirtualParticles() const = 0;

    virtual void setSelfCollisionDistance(PxReal distance) = 0;
    virtual PxReal getSelfCollisionDistance() const = 0;
    virtual void setSelfCollisionStiffness(PxReal stiffness) = 0;
    virtual PxReal getSelfCollisionStiffness() const = 0;
    virtual void setSelfCollisionIndices(const PxU32* indices, PxU32 count) = 0;
    virtual PxU32 getNbSelfCollisionIndices() const = 0;

    // A cloth whose particles all move slower than this for a while falls asleep.
    virtual void setSleepLinearVelocity(PxReal threshold) = 0;
    virtual PxReal getSleepLinearVelocity() const = 0;
    virtual bool isSleeping() const = 0;
    virtual void putToSleep() = 0;
    virtual void wakeUp() = 0;

protected:
    ~PxCloth() override = default;
};

template<>
inline const PxCloth* PxActor::is<PxCloth>() const
{
    return getType() == PxActorType::eCLOTH ? static_cast<const PxCloth*>(this) : nullptr;
}

// Makes cloth available on the SDK; creating a fabric or cloth before it is an invalid operation.
void PxRegisterCloth(PxPhysics& physics);

// Phases from the triangle (and quad) edges: an edge whose direction has |cos| >= 0.7071 to the
// gravity direction is vertical, else horizontal; the far corners of two triangles sharing an
// edge form a bending constraint. With fixed particles, tethers tie each particle to its
// nearest fixed particle (along the mesh when useGeodesicTether, else in a straight line).
// Null for an invalid description.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether = true);

// The cloth starts at the given pose with the particles (one per fabric particle).
PxCloth* PxCreateCloth(PxPhysics& physics, const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                       PxClothFlags flags = PxClothFlags());

// Inter collision of the scene's cloths (distance 0: none).
void PxSceneSetClothInterCollisionDistance(PxScene& scene, PxReal distance);
PxReal PxSceneGetClothInterCollisionDistance(const PxScene& scene);
void PxSceneSetClothInterCollisionStiffness(PxScene& scene, PxReal stiffness);
PxReal PxSceneGetClothInterCollisionStiffness(const PxScene& scene);

} // namespace physx
