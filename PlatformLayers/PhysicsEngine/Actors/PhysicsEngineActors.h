#pragma once

// Actors of the 3D physics engine: materials, rigid actors and their shapes, filtering and the
// simulation events, the scene that steps the actors and answers queries over them, and the
// SDK that makes them all. Threads: as PhysicsEngine.h says.

#include "PlatformLayers/PhysicsEngine/Queries/PhysicsEngineQueries.h"

namespace physx
{

// ---- Materials ------------------------------------------------------------------------------

namespace PxCombineMode
{
enum Enum : PxI32
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
    eN_VALUES = 4
};
} // namespace PxCombineMode

class PxMaterial
{
public:
    virtual void release() = 0;
    virtual void setDynamicFriction(PxReal value) = 0;
    virtual PxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(PxReal value) = 0;
    virtual PxReal getStaticFriction() const = 0;
    virtual void setRestitution(PxReal value) = 0;
    virtual PxReal getRestitution() const = 0;
    // Values other than the four modes act as average.
    virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxMaterial() = default;
};

// The value two surfaces share: the higher-ranked mode of the two decides.
PxReal PxCombineMaterialValues(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB);

// ---- Actors and shapes ----------------------------------------------------------------------

class PxScene;
class PxShape;
class PxRigidActor;

namespace PxActorType
{
enum Enum : PxI32
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1,
    ePARTICLE_SYSTEM = 2,
    ePARTICLE_FLUID = 3,
    eARTICULATION_LINK = 4,
    eCLOTH = 5
};
} // namespace PxActorType

// Which actors getNbActors and getActors select.
namespace PxActorTypeSelectionFlag
{
enum Enum : PxU16
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2,
    eCLOTH = 32
};
} // namespace PxActorTypeSelectionFlag
using PxActorTypeSelectionFlags = PxFlags<PxActorTypeSelectionFlag::Enum, PxU16>;

namespace PxActorFlag
{
enum Enum : PxU8
{
    eVISUALIZATION = 1,
    eDISABLE_GRAVITY = 2,
    // onWake and onSleep report the body at the fetch after it changed state (by the step or by a
    // call); one report per change, none when it is added.
    eSEND_SLEEP_NOTIFIES = 4,
    // Out of the step (no pairs, motion or joints; touching pairs end as lost and the bodies on
    // it wake), still seen by the queries; waking, forces and targets are refused meanwhile.
    eDISABLE_SIMULATION = 8
};
} // namespace PxActorFlag
using PxActorFlags = PxFlags<PxActorFlag::Enum, PxU8>;

class PxActor
{
public:
    virtual void release() = 0;
    virtual PxActorType::Enum getType() const = 0;
    virtual PxScene* getScene() const = 0;
    virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
    virtual PxActorFlags getActorFlags() const = 0;
    virtual PxBounds3 getWorldBounds(float inflation = 1.01f) const = 0;
    // Without RTTI: true when this actor is of class T (PxRigidActor, PxRigidStatic,
    // PxRigidBody, PxRigidDynamic).
    template<typename T>
    T* is();
    template<typename T>
    const T* is() const;
    void* userData = nullptr;

protected:
    virtual ~PxActor() = default;
};

namespace PxShapeFlag
{
enum Enum : PxU8
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8
};
} // namespace PxShapeFlag
using PxShapeFlags = PxFlags<PxShapeFlag::Enum, PxU8>;

class PxShape
{
public:
    // Detaches the shape from its actor and destroys it.
    virtual void release() = 0;
    virtual PxGeometryType::Enum getGeometryType() const = 0;
    // Refused (invalid parameter) for a geometry of another kind or an invalid one.
    virtual void setGeometry(const PxGeometry& geometry) = 0;
    virtual PxGeometryHolder getGeometry() const = 0;
    virtual bool getSphereGeometry(PxSphereGeometry& geometry) const = 0;
    virtual bool getBoxGeometry(PxBoxGeometry& geometry) const = 0;
    virtual bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const = 0;
    virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const = 0;
    virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const = 0;
    virtual bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const = 0;
    virtual PxRigidActor* getActor() const = 0;
    virtual void setLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getLocalPose() const = 0;
    // Writing the simulation filter data makes the filter shader run again for the shape's
    // pairs at the next step.
    virtual void setSimulationFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getQueryFilterData() const = 0;
    virtual void setMaterials(PxMaterial* const* materials, PxU16 count) = 0;
    virtual PxU16 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const = 0;
    virtual void setContactOffset(PxReal offset) = 0;
    virtual PxReal getContactOffset() const = 0;
    virtual void setRestOffset(PxReal offset) = 0;
    virtual PxReal getRestOffset() const = 0;
    virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
    virtual void setFlags(PxShapeFlags flags) = 0;
    virtual PxShapeFlags getFlags() const = 0;
    virtual bool isExclusive() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxShape() = default;
};

class PxRigidActor : public PxActor
{
public:
    virtual PxTransform getGlobalPose() const = 0;
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
    // Null (invalid parameter) on an invalid geometry or no material; null past the SDK's limit
    // of shapes.
    virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                                 PxShapeFlags flags = PxShapeFlags(PxU8(PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                                        PxShapeFlag::eSIMULATION_SHAPE))) = 0;
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlags(PxU8(PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                                PxShapeFlag::eSIMULATION_SHAPE)))
    {
        PxMaterial* one = const_cast<PxMaterial*>(&material);
        return createShape(geometry, &one, 1, flags);
    }
    // Destroys the shape (it belongs to this actor alone).
    virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbShapes() const = 0;
    virtual PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
};

class PxRigidStatic : public PxRigidActor
{
};

namespace PxForceMode
{
enum Enum : PxI32
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3
};
} // namespace PxForceMode

namespace PxRigidBodyFlag
{
enum Enum : PxU8
{
    eKINEMATIC = 1,
    eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
    eENABLE_CCD = 4,
    eENABLE_CCD_FRICTION = 8
};
} // namespace PxRigidBodyFlag
using PxRigidBodyFlags = PxFlags<PxRigidBodyFlag::Enum, PxU8>;

class PxRigidBody : public PxRigidActor
{
public:
    // The centre of mass and the inertia's principal axes, relative to the actor.
    virtual void setCMassLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getCMassLocalPose() const = 0;
    virtual void setMass(PxReal mass) = 0;
    virtual PxReal getMass() const = 0;
    virtual PxReal getInvMass() const = 0;
    virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
    virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
    virtual PxVec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
    virtual PxVec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;
    // Accumulated until the next step (forces and accelerations) or applied at once (impulses
    // and velocity changes), at the centre of mass.
    virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void clearForce(PxForceMode::Enum mode = PxForceMode::eFORCE) = 0;
    virtual void clearTorque(PxForceMode::Enum mode = PxForceMode::eFORCE) = 0;
    virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
    virtual void setRigidBodyFlags(PxRigidBodyFlags flags) = 0;
    virtual PxRigidBodyFlags getRigidBodyFlags() const = 0;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    // Moves a kinematic body to the pose over the next step (its velocity follows from it).
    virtual void setKinematicTarget(const PxTransform& destination) = 0;
    virtual bool getKinematicTarget(PxTransform& target) const = 0;
    virtual void setLinearDamping(PxReal damping) = 0;
    virtual PxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(PxReal damping) = 0;
    virtual PxReal getAngularDamping() const = 0;
    virtual void setMaxAngularVelocity(PxReal maxAngularVelocity) = 0;
    virtual PxReal getMaxAngularVelocity() const = 0;
    virtual void setMaxDepenetrationVelocity(PxReal velocity) = 0;
    virtual PxReal getMaxDepenetrationVelocity() const = 0;
    virtual bool isSleeping() const = 0;
    virtual void setSleepThreshold(PxReal threshold) = 0;
    virtual PxReal getSleepThreshold() const = 0;
    virtual void setWakeCounter(PxReal wakeCounterValue) = 0;
    virtual PxReal getWakeCounter() const = 0;
    virtual void wakeUp() = 0;
    virtual void putToSleep() = 0;
    virtual void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters = 1) = 0;
    virtual void getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const = 0;
};

template<typename T>
T* PxActor::is()
{
    return const_cast<T*>(static_cast<const PxActor*>(this)->is<T>());
}
template<>
inline const PxActor* PxActor::is<PxActor>() const
{
    return this;
}
template<>
inline const PxRigidActor* PxActor::is<PxRigidActor>() const
{
    return getType() == PxActorType::eRIGID_STATIC || getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<const PxRigidActor*>(this)
                                                                                               : nullptr;
}
template<>
inline const PxRigidStatic* PxActor::is<PxRigidStatic>() const
{
    return getType() == PxActorType::eRIGID_STATIC ? static_cast<const PxRigidStatic*>(this) : nullptr;
}
template<>
inline const PxRigidBody* PxActor::is<PxRigidBody>() const
{
    return getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<const PxRigidBody*>(this) : nullptr;
}
template<>
inline const PxRigidDynamic* PxActor::is<PxRigidDynamic>() const
{
    return getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<const PxRigidDynamic*>(this) : nullptr;
}

// ---- Filtering and events -------------------------------------------------------------------

namespace PxFilterObjectFlag
{
enum Enum : PxU32
{
    eKINEMATIC = 16,
    eTRIGGER = 32
};
} // namespace PxFilterObjectFlag
namespace PxFilterObjectType
{
enum Enum : PxU32
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1
};
} // namespace PxFilterObjectType
using PxFilterObjectAttributes = PxU32;

namespace PxFilterFlag
{
enum Enum : PxU16
{
    eKILL = 1,
    eSUPPRESS = 2,
    eCALLBACK = 4,
    eNOTIFY = 12,
    eDEFAULT = 0
};
} // namespace PxFilterFlag
using PxFilterFlags = PxFlags<PxFilterFlag::Enum, PxU16>;

namespace PxPairFlag
{
enum Enum : PxU16
{
    eSOLVE_CONTACT = 0x1,
    eMODIFY_CONTACTS = 0x2,
    eNOTIFY_TOUCH_FOUND = 0x4,
    eNOTIFY_TOUCH_PERSISTS = 0x8,
    eNOTIFY_TOUCH_LOST = 0x10,
    eNOTIFY_CONTACT_IMPULSES = 0x20,
    eNOTIFY_CONTACT_POINTS = 0x200,
    eDETECT_DISCRETE_CONTACT = 0x400,
    eDETECT_CCD_CONTACT = 0x800,
    eCONTACT_DEFAULT = 0x401,
    eTRIGGER_DEFAULT = 0x414
};
} // namespace PxPairFlag
using PxPairFlags = PxFlags<PxPairFlag::Enum, PxU16>;

// Called once per new shape pair (and again after either shape's simulation filter data is
// written). Runs during simulate, on the thread of the step.
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
                                                   const void* constantBlock, PxU32 constantBlockSize);

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0; // negative in penetration
    PxVec3 normal;         // the direction shape 0 moves to separate from shape 1
    PxU32 internalFaceIndex0 = 0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = 0;
};

namespace PxContactPairFlag
{
enum Enum : PxU16
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
    eACTOR_PAIR_HAS_FIRST_TOUCH = 4,
    eACTOR_PAIR_LOST_TOUCH = 8,
    eINTERNAL_HAS_IMPULSES = 0x20
};
} // namespace PxContactPairFlag
using PxContactPairFlags = PxFlags<PxContactPairFlag::Enum, PxU16>;

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    const PxContactPairPoint* contactPoints = nullptr; // the layer's own record of the points
    PxU32 contactCount = 0;
    PxContactPairFlags flags;
    PxPairFlags events;
    // Copies up to bufferSize points; the count copied.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const;
};

namespace PxContactPairHeaderFlag
{
enum Enum : PxU16
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2
};
} // namespace PxContactPairHeaderFlag
using PxContactPairHeaderFlags = PxFlags<PxContactPairHeaderFlag::Enum, PxU16>;

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxContactPairHeaderFlags flags;
};

namespace PxTriggerPairFlag
{
enum Enum : PxU8
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2
};
} // namespace PxTriggerPairFlag
using PxTriggerPairFlags = PxFlags<PxTriggerPairFlag::Enum, PxU8>;

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND; // found or lost
    PxTriggerPairFlags flags;
};

class PxConstraint;

// The kind of object behind a constraint's external reference.
namespace PxConstraintExtIDs
{
enum Enum : PxU32
{
    eJOINT = 1 // the reference is the PxJoint
};
} // namespace PxConstraintExtIDs

// A broken constraint, reported by onConstraintBreak at the fetch after the step that broke it.
struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr; // the PxJoint for type eJOINT
    PxU32 type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;

protected:
    virtual ~PxSimulationEventCallback() = default;
};

// ---- Scene ----------------------------------------------------------------------------------

namespace PxSceneFlag
{
enum Enum : PxU32
{
    eENABLE_ACTIVETRANSFORMS = 0x2,
    eENABLE_CCD = 0x4,
    eDISABLE_CCD_RESWEEP = 0x8,
    eADAPTIVE_FORCE = 0x10,
    eENABLE_KINEMATIC_STATIC_PAIRS = 0x20,
    eENABLE_KINEMATIC_PAIRS = 0x40,
    eENABLE_PCM = 0x200
};
} // namespace PxSceneFlag
using PxSceneFlags = PxFlags<PxSceneFlag::Enum, PxU32>;

namespace PxBroadPhaseType
{
enum Enum : PxI32
{
    eSAP = 0,
    eMBP = 1
};
} // namespace PxBroadPhaseType

struct PxBroadPhaseRegion
{
    PxBounds3 bounds;
    void* userData = nullptr;
};

class PxSceneDesc
{
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}
    bool isValid() const;
    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSceneFlags flags;
    PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
    PxReal bounceThresholdVelocity = 2.0f;
    PxTolerancesScale tolerancesScale;
    void* userData = nullptr;
};

struct PxSimulationStatistics
{
    PxU32 nbActiveConstraints = 0; // unbroken joints with an awake body
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbActiveKinematicBodies = 0;
    PxU32 nbStaticBodies = 0;
    PxU32 nbDynamicBodies = 0; // non-kinematic dynamic bodies in the scene
    PxU32 nbShapes[PxGeometryType::eGEOMETRY_COUNT] = {};
};

class PxBatchQuery;
struct PxBatchQueryDesc;

class PxScene
{
public:
    virtual void release() = 0;
    virtual void addActor(PxActor& actor) = 0;
    virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbActors(PxActorTypeSelectionFlags types) const = 0;
    virtual PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    virtual void setGravity(const PxVec3& gravity) = 0;
    virtual PxVec3 getGravity() const = 0;
    virtual void setBounceThresholdVelocity(PxReal t) = 0;
    virtual PxReal getBounceThresholdVelocity() const = 0;
    virtual void setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client = 0) = 0;
    virtual PxSimulationEventCallback* getSimulationEventCallback(PxU32 client = 0) const = 0;
    virtual PxSceneFlags getFlags() const = 0;
    // One step of elapsedTime (no sub-steps), run as a task of the scene's dispatcher; the
    // completion task loses a reference when the step is over.
    virtual void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                          PxU32 scratchMemBlockSize = 0, bool controlSimulation = true) = 0;
    // Waits for the step (when block) and delivers its events on this thread; false when no
    // step has finished.
    virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;
    virtual bool checkResults(bool block = false) = 0;
    virtual void getSimulationStatistics(PxSimulationStatistics& stats) const = 0;
    virtual PxTaskManager* getTaskManager() const = 0;
    virtual PxCpuDispatcher* getCpuDispatcher() const = 0;
    // Region bookkeeping of the multi-box broad phase (type 1); the pairs come from one tree.
    virtual PxU32 getNbBroadPhaseRegions() const = 0;
    virtual PxU32 getBroadPhaseRegions(PxBroadPhaseRegion* buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    virtual PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion = false) = 0;
    virtual bool removeBroadPhaseRegion(PxU32 handle) = 0;
    virtual PxBroadPhaseType::Enum getBroadPhaseType() const = 0;
    // The queries see shapes with the scene-query flag. Without a filter callback (or without
    // ePREFILTER) every shape counts as blocking.
    virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                         PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT), const PxQueryFilterData& filterData = PxQueryFilterData(),
                         PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr) const = 0;
    virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                       PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT),
                       const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
                       const PxQueryCache* cache = nullptr, PxReal inflation = 0.0f) const = 0;
    virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                         const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const = 0;
    // Rays run together over the scene's query shapes (PxBatchQuery below); null
    // (invalid parameter) for a description without result memory.
    PxBatchQuery* createBatchQuery(const PxBatchQueryDesc& desc);
    void* userData = nullptr;

protected:
    virtual ~PxScene() = default;
};

// ---- Batched queries ----------------------------------------------------------------------

enum class PxBatchQueryStatus : PxU8
{
    ePENDING = 0,
    eSUCCESS = 1,
    eOVERFLOW = 2
};

struct PxRaycastQueryResult
{
    PxRaycastHit block;
    PxRaycastHit* touches = nullptr;
    PxU32 nbTouches = 0;
    void* userData = nullptr;
    PxU8 queryStatus = 0;
    bool hasBlock = false;
};

// Decides per candidate shape from the query's and the shape's query filter data: eNONE skips
// it, eBLOCK (or eTOUCH, taken as blocking) keeps it.
using PxBatchQueryPreFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                             const void* constantBlock, PxU32 constantBlockSize, PxHitFlags& hitFlags);
using PxBatchQueryPostFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                              const void* constantBlock, PxU32 constantBlockSize, const PxQueryHit& hit);

struct PxBatchQueryMemory
{
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    PxU32 raycastResultBufferSize = 0;
    PxU32 raycastTouchBufferSize = 0;
};

struct PxBatchQueryDesc
{
    PxBatchQueryMemory queryMemory;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    PxBatchQueryPostFilterShader postFilterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    bool isValid() const;
};

// Rays queued and run together; each ray's nearest blocking hit goes to the next result of the
// user's buffer. Rays past the buffer's capacity are refused (invalid operation) and not queued.
class PxBatchQuery
{
public:
    virtual void release() = 0;
    virtual void raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance = 3.4028235e38f, PxU16 maxTouchHits = 0,
                         PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT), const PxQueryFilterData& filterData = PxQueryFilterData(),
                         void* userData = nullptr, const PxQueryCache* cache = nullptr) = 0;
    // Runs the queued rays into the results and empties the queue.
    virtual void execute() = 0;
    virtual PxU32 getNbQueued() const = 0;
    virtual const PxBatchQueryDesc& getDesc() const = 0;

protected:
    virtual ~PxBatchQuery() = default;
};

// Mass, centre of mass and inertia of a body from its shapes, force at a point, point velocity.
struct PxRigidBodyExt
{
    // Uniform density over the body's simulation shapes (spheres, boxes, capsules exactly; convex
    // hulls by their tetrahedra); sets mass, centre of mass and inertia. False when the shapes
    // give no volume.
    static bool updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose = nullptr);
    // The same, to a given total mass.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                              bool wakeup = true);
    static void addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                                   bool wakeup = true);
    // A force in the body's frame at a point in the body's frame.
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
    static PxVec3 getLocalVelocityAtLocalPos(const PxRigidBody& body, const PxVec3& pos);
    // Sweeps every scene-query shape of the body; a filter data of four zero words means each
    // shape's own query filter data. The body's own shapes are never hit.
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                  PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                  PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr,
                                  PxReal inflation = 0.0f);
    static PxU32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                     PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block,
                                     PxI32& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                     PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr,
                                     PxReal inflation = 0.0f);
};

// ---- SDK --------------------------------------------------------------------------------------

class PxProfileZoneManager;

class PxPhysics
{
public:
    virtual void release() = 0;
    virtual PxFoundation& getFoundation() = 0;
    virtual const PxTolerancesScale& getTolerancesScale() const = 0;
    // Null (invalid parameter) when the description lacks a filter shader or dispatcher.
    virtual PxScene* createScene(const PxSceneDesc& desc) = 0;
    virtual PxU32 getNbScenes() const = 0;
    virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
    virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;
    // Null past 65535 materials.
    virtual PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) = 0;
    virtual PxU32 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    // Every shape of the SDK; creation past kMaxShapes fails.
    virtual PxU32 getNbShapes() const = 0;
    // Meshes read from cooked bytes; null (invalid parameter) for bytes the reader refuses.
    virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
    // Null (invalid parameter) for a description the layer refuses.
    virtual PxHeightField* createHeightField(const PxHeightFieldDesc& desc) = 0;
    virtual PxPhysicsInsertionCallback& getPhysicsInsertionCallback() = 0;
    static constexpr PxU32 kMaxShapes = 262143;
    static constexpr PxU32 kMaxMaterials = 65535;

protected:
    virtual ~PxPhysics() = default;
};

// Null when the version is not kPxPhysicsVersion, the foundation is missing or an SDK exists.
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations = false, PxProfileZoneManager* profileZoneManager = nullptr);
// Height fields are always available; kept for the callers' start-up order.
void PxRegisterHeightFields(PxPhysics& physics);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

// The layer's own count of live allocations through the foundation's allocator (tests).
PxU64 PxGetLiveAllocationCount();

// The most shapes the SDK holds: PxPhysics::kMaxShapes, unless a test lowers it (0 restores it)
// to reach the limit without creating a quarter of a million shapes.
PxU32 PxGetShapeLimit();
void PxSetShapeLimitForTests(PxU32 limit);

} // namespace physx
