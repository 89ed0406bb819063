#pragma once

// The rigid-body core behind PhysicsEngineActors.h, over Bullet: materials, shapes, actors, the
// scene with its pairs and step, and the SDK. What stands above (the joints, the cloths) is seen
// here through ActorJoint and the scene's cloth hooks. Only this layer's sources include this
// file.

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"
#include "PlatformLayers/PhysicsEngine/Foundation/KeyedStateTable.h"
#include "PlatformLayers/PhysicsEngine/Queries/QueriesInternal.h"

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace physx::engine
{

// ---- Objects --------------------------------------------------------------------------------

class Scene;
class Physics;
struct ActorCore;
class ActorJoint;

// PxCombineMaterialValues, inline for the contact callback that runs it for every point.
inline PxReal CombineMaterialValues(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB)
{
    auto rank = [](PxCombineMode::Enum mode) {
        return mode >= PxCombineMode::eAVERAGE && mode <= PxCombineMode::eMAX ? static_cast<int>(mode) : 0;
    };
    switch (rank(modeA) > rank(modeB) ? rank(modeA) : rank(modeB))
    {
        case PxCombineMode::eMIN: return a < b ? a : b;
        case PxCombineMode::eMULTIPLY: return a * b;
        case PxCombineMode::eMAX: return a > b ? a : b;
        default: return (a + b) * 0.5f;
    }
}

// Bumped whenever any material is made, changed or released: the contact callback's cache of
// combined values for the last material pair holds while the revision does.
extern std::atomic<PxU32> g_MaterialRevision;
inline void MaterialsChanged() { g_MaterialRevision.fetch_add(1, std::memory_order_relaxed); }

class Material final : public PxMaterial
{
public:
    Material(Physics& physics, PxU32 index, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    void release() override;
    void setDynamicFriction(PxReal value) override;
    PxReal getDynamicFriction() const override { return m_DynamicFriction; }
    void setStaticFriction(PxReal value) override;
    PxReal getStaticFriction() const override { return m_StaticFriction; }
    void setRestitution(PxReal value) override;
    PxReal getRestitution() const override { return m_Restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) override
    {
        m_FrictionCombine = mode;
        MaterialsChanged();
    }
    PxCombineMode::Enum getFrictionCombineMode() const override { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) override
    {
        m_RestitutionCombine = mode;
        MaterialsChanged();
    }
    PxCombineMode::Enum getRestitutionCombineMode() const override { return m_RestitutionCombine; }
    PxU32 index() const { return m_Index; }

private:
    Physics& m_Physics;
    PxU32 m_Index;
    PxReal m_StaticFriction, m_DynamicFriction, m_Restitution;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};

class Shape final : public PxShape
{
public:
    Shape(ActorCore& actor, PxU32 id, const PxGeometry& geometry, btCollisionShape* bulletShape, PxShapeFlags flags);
    ~Shape() override;
    void release() override;
    PxGeometryType::Enum getGeometryType() const override { return m_Geometry.getType(); }
    void setGeometry(const PxGeometry& geometry) override;
    PxGeometryHolder getGeometry() const override { return m_Geometry; }
    bool getSphereGeometry(PxSphereGeometry& g) const override;
    bool getBoxGeometry(PxBoxGeometry& g) const override;
    bool getCapsuleGeometry(PxCapsuleGeometry& g) const override;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& g) const override;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const override;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& g) const override;
    PxRigidActor* getActor() const override;
    void setLocalPose(const PxTransform& pose) override;
    PxTransform getLocalPose() const override { return m_LocalPose; }
    void setSimulationFilterData(const PxFilterData& data) override;
    PxFilterData getSimulationFilterData() const override { return m_SimulationFilter; }
    void setQueryFilterData(const PxFilterData& data) override { m_QueryFilter = data; }
    PxFilterData getQueryFilterData() const override { return m_QueryFilter; }
    void setMaterials(PxMaterial* const* materials, PxU16 count) override;
    PxU16 getNbMaterials() const override { return static_cast<PxU16>(m_Materials.size()); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const override;
    void setContactOffset(PxReal offset) override;
    PxReal getContactOffset() const override { return m_ContactOffset; }
    void setRestOffset(PxReal offset) override;
    PxReal getRestOffset() const override { return m_RestOffset; }
    void setFlag(PxShapeFlag::Enum flag, bool value) override;
    void setFlags(PxShapeFlags flags) override;
    PxShapeFlags getFlags() const override { return m_Flags; }
    bool isExclusive() const override { return true; }

    PxU32 id() const { return m_Id; }
    // Bullet's shape carries the id too, for the pair filter that sees only Bullet's shapes.
    void setId(PxU32 id)
    {
        m_Id = id;
        m_BulletShape->setUserIndex(static_cast<int>(id));
    }
    ActorCore& actor() const { return *m_Actor; }
    btCollisionShape* bulletShape() const { return m_BulletShape; }
    // A stand-alone object at the shape's world pose, for exact pair and query tests.
    btCollisionObject& queryObject();
    PxTransform worldPose() const;
    // In the actor's compound (simulation or trigger shapes).
    bool inCompound() const { return m_InCompound; }
    void setInCompound(bool value) { m_InCompound = value; }
    bool isTrigger() const { return m_Flags.isSet(PxShapeFlag::eTRIGGER_SHAPE); }
    PxMaterial* firstMaterial() const { return m_FirstMaterial; }

private:
    ActorCore* m_Actor;
    PxU32 m_Id;
    // Beside the id: the contact callback reads both for every point.
    PxMaterial* m_FirstMaterial = nullptr;
    PxGeometryHolder m_Geometry;
    btCollisionShape* m_BulletShape;
    btCollisionObject* m_QueryObject = nullptr;
    PxTransform m_LocalPose;
    PxShapeFlags m_Flags;
    PxFilterData m_SimulationFilter, m_QueryFilter;
    Vector<PxMaterial*> m_Materials;
    PxReal m_ContactOffset = 0.02f;
    PxReal m_RestOffset = 0.0f;
    bool m_InCompound = false;
};

// What static and dynamic actors share: the Bullet body with its compound of shapes.
struct ActorCore
{
    ActorCore(Physics& physics, PxRigidActor& self, PxActorType::Enum type, const PxTransform& pose);
    ~ActorCore();

    Physics& physics;
    PxRigidActor& self;
    PxActorType::Enum type;
    Scene* scene = nullptr;
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    Vector<Shape*> shapes;
    Vector<ActorJoint*> joints; // the joints naming this actor
    PxActorFlags actorFlags = PxActorFlags(PxU8(PxActorFlag::eVISUALIZATION));
    PxTransform cmassLocalPose; // identity for statics
    // The sleep state last reported to the event callback (moving bodies with sleep notifies).
    bool reportedAsleep = false;

    bool isDynamic() const { return type == PxActorType::eRIGID_DYNAMIC; }
    // Kept out of the step (no pairs, no motion) while still seen by the queries.
    bool simulationDisabled() const { return actorFlags.isSet(PxActorFlag::eDISABLE_SIMULATION); }
    // Sets or clears the actor flag; refused while the actor's scene steps.
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxTransform globalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake);
    // The compound child transform of a shape: the local pose seen from the body frame.
    btTransform childTransform(const Shape& shape) const;
    void addToCompound(Shape& shape);
    void removeFromCompound(Shape& shape);
    void refreshCompound(Shape& shape);
    void shapesChanged();
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count, PxShapeFlags flags);
    void destroyShape(Shape& shape, bool removed);
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start) const;
    PxBounds3 worldBounds(float inflation) const;
    bool isKinematic() const;
    // The actor's scene, simulation flag or centre of mass changed: its joints follow.
    void refreshJoints();
    // Refused while the actor's scene steps.
    bool refuseWhileStepping(const char* what) const;
};

template<typename Interface>
class RigidActorImpl : public Interface
{
public:
    RigidActorImpl(Physics& physics, PxActorType::Enum type, const PxTransform& pose) : m_Core(physics, *this, type, pose) {}
    PxActorType::Enum getType() const override { return m_Core.type; }
    PxScene* getScene() const override;
    void setActorFlag(PxActorFlag::Enum flag, bool value) override { m_Core.setActorFlag(flag, value); }
    PxActorFlags getActorFlags() const override { return m_Core.actorFlags; }
    PxBounds3 getWorldBounds(float inflation) const override { return m_Core.worldBounds(inflation); }
    PxTransform getGlobalPose() const override { return m_Core.globalPose(); }
    void setGlobalPose(const PxTransform& pose, bool autowake) override { m_Core.setGlobalPose(pose, autowake); }
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count, PxShapeFlags flags) override
    {
        return m_Core.createShape(geometry, materials, count, flags);
    }
    void detachShape(PxShape& shape, bool wakeOnLostTouch) override;
    PxU32 getNbShapes() const override { return static_cast<PxU32>(m_Core.shapes.size()); }
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start) const override { return m_Core.getShapes(buffer, size, start); }
    ActorCore& core() { return m_Core; }

protected:
    ActorCore m_Core;
};

class RigidStatic final : public RigidActorImpl<PxRigidStatic>
{
public:
    RigidStatic(Physics& physics, const PxTransform& pose) : RigidActorImpl(physics, PxActorType::eRIGID_STATIC, pose) {}
    void release() override;
};

class RigidDynamic final : public RigidActorImpl<PxRigidDynamic>
{
public:
    RigidDynamic(Physics& physics, const PxTransform& pose);
    void release() override;
    void setCMassLocalPose(const PxTransform& pose) override;
    PxTransform getCMassLocalPose() const override { return m_Core.cmassLocalPose; }
    void setMass(PxReal mass) override;
    PxReal getMass() const override { return m_Mass; }
    PxReal getInvMass() const override { return m_Mass > 0 ? 1.0f / m_Mass : 0.0f; }
    void setMassSpaceInertiaTensor(const PxVec3& m) override;
    PxVec3 getMassSpaceInertiaTensor() const override { return m_Inertia; }
    PxVec3 getLinearVelocity() const override;
    void setLinearVelocity(const PxVec3& velocity, bool autowake) override;
    PxVec3 getAngularVelocity() const override;
    void setAngularVelocity(const PxVec3& velocity, bool autowake) override;
    void addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) override;
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake) override;
    void clearForce(PxForceMode::Enum mode) override;
    void clearTorque(PxForceMode::Enum mode) override;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override;
    void setRigidBodyFlags(PxRigidBodyFlags flags) override;
    PxRigidBodyFlags getRigidBodyFlags() const override { return m_Flags; }
    void setKinematicTarget(const PxTransform& destination) override;
    bool getKinematicTarget(PxTransform& target) const override;
    void setLinearDamping(PxReal damping) override;
    PxReal getLinearDamping() const override { return m_LinearDamping; }
    void setAngularDamping(PxReal damping) override;
    PxReal getAngularDamping() const override { return m_AngularDamping; }
    void setMaxAngularVelocity(PxReal value) override;
    PxReal getMaxAngularVelocity() const override { return m_MaxAngularVelocity; }
    void setMaxDepenetrationVelocity(PxReal value) override;
    PxReal getMaxDepenetrationVelocity() const override { return m_MaxDepenetrationVelocity; }
    bool isSleeping() const override { return m_Core.body->getActivationState() == ISLAND_SLEEPING; }
    void setSleepThreshold(PxReal threshold) override;
    PxReal getSleepThreshold() const override { return m_SleepThreshold; }
    void setWakeCounter(PxReal value) override;
    PxReal getWakeCounter() const override;
    void wakeUp() override;
    void putToSleep() override;
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations) override;
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const override;

    // Before a step of dt: damping, kinematic motion, continuous detection.
    // True when the body sweeps for continuous collision in this step.
    bool prepareStep(PxReal dt, bool sceneCcd);
    // After a step: the kinematic target is used up.
    void finishStep();
    // After integration: a fast body in continuous mode stops where its sweep hits.
    void sweepContinuous(Scene& scene);
    void clampAngularVelocity();
    PxU32 positionIterations() const { return m_PositionIterations; }
    // The body joined a scene: gravity and deactivation follow the body's flags.
    void addedToScene();
    void applyGravityFlag();
    // Refuses a call that needs the body in the step (invalid operation) when it is not.
    bool refuseWithoutSimulation(const char* what) const;

private:
    void applyMassProperties();
    void applyKinematic();

    PxReal m_Mass = 1.0f;
    PxVec3 m_Inertia{1.0f, 1.0f, 1.0f};
    PxRigidBodyFlags m_Flags;
    PxReal m_LinearDamping = 0.0f;
    PxReal m_AngularDamping = 0.05f;
    PxReal m_MaxAngularVelocity = 7.0f;
    PxReal m_MaxDepenetrationVelocity = 1e32f;
    PxReal m_SleepThreshold = 0.005f;
    PxU32 m_PositionIterations = 4;
    PxU32 m_VelocityIterations = 1;
    bool m_HasTarget = false;
    PxTransform m_Target;
    bool m_CcdActive = false;
    btTransform m_CcdStart;
    // Bullet's damping factors for the step length and coefficients they were made from
    // (a step length of 0: none made yet).
    PxReal m_DampedStep = 0.0f;
    PxReal m_DampedLinear = 0.0f;
    PxReal m_DampedAngular = 0.0f;
    btScalar m_BulletLinearDamping = 0.0f;
    btScalar m_BulletAngularDamping = 0.0f;
};

// Asked for every actor several times a step: inline, where the body's class is whole.
inline bool ActorCore::isKinematic() const
{
    return isDynamic() && static_cast<const RigidDynamic&>(self).getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC);
}

ActorCore* CoreOf(PxActor& actor);

// ---- Joints, as the actors see them ---------------------------------------------------------

// A joint as its actors and their scene see it; the joint kinds (Joints/) derive from it.
class ActorJoint
{
public:
    ActorCore* actors[2] = {nullptr, nullptr};
    PxReal stepLength = 1.0f / 60.0f; // of the step being solved

    virtual bool broken() const = 0;
    // Attaches, detaches or rebuilds Bullet's constraint as the actors now stand.
    virtual void refresh(bool rebuild) = 0;
    virtual void detach() = 0;
    // The actor is going away: its slot empties and the joint breaks without a report.
    virtual void actorReleased(ActorCore& actor) = 0;
    // Before a step of dt: what the kind sets up for it (the revolute joint's drive).
    virtual void prepareStep(PxReal dt) = 0;
    // After a step: measures the force and torque on actor 0; true when the joint broke.
    virtual bool measure() = 0;
    // What onConstraintBreak reports of the joint.
    virtual PxConstraintInfo breakInfo() = 0;

protected:
    virtual ~ActorJoint() = default;
};

// ---- Pairs and events -----------------------------------------------------------------------

struct PairState
{
    Shape* shapes[2] = {nullptr, nullptr};
    PxFilterFlags filterFlags;
    PxPairFlags pairFlags;
    bool filtered = false;
    bool touching = false;
    bool wasTouching = false;
    bool isTrigger = false;
    PxU32 lastSeenStep = 0;
    Vector<PxContactPairPoint> points;
};

// ---- Cloths, as the scene sees them -------------------------------------------------------

// What a step of a scene gives its cloths.
struct ClothStepContext
{
    PxReal dt = 0;
    PxVec3 gravity;
    PxReal interCollisionDistance = 0;
    PxReal interCollisionStiffness = 1;
};

// What the scene asks of the cloths among its actors. Cloth/ installs the record when cloth is
// registered with the SDK; without it the scene takes no cloth.
struct SceneClothHooks
{
    // The scene took the cloth (false: not a cloth of this layer, or in a scene already).
    bool (*joinScene)(PxActor& cloth, Scene& scene);
    void (*leaveScene)(PxActor& cloth);
    // The scene is going: its cloths forget it.
    void (*sceneGone)(PxActor& cloth);
    // Steps every awake cloth of the list by the context's dt, then pushes the particles of
    // different cloths apart to the inter-collision distance.
    void (*step)(PxActor* const* cloths, PxU32 count, const ClothStepContext& context);
};
void SetSceneClothHooks(const SceneClothHooks* hooks);
const SceneClothHooks* GetSceneClothHooks();

// ---- Scene ----------------------------------------------------------------------------------

class Scene final : public PxScene
{
public:
    Scene(Physics& physics, const PxSceneDesc& desc);
    ~Scene() override;
    void release() override;
    void addActor(PxActor& actor) override;
    void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const override;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
    void setGravity(const PxVec3& gravity) override;
    PxVec3 getGravity() const override { return m_Gravity; }
    void setBounceThresholdVelocity(PxReal t) override;
    PxReal getBounceThresholdVelocity() const override { return m_BounceThreshold; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client) override;
    PxSimulationEventCallback* getSimulationEventCallback(PxU32 client) const override;
    PxSceneFlags getFlags() const override { return m_Flags; }
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratch, PxU32 scratchSize, bool controlSimulation) override;
    bool fetchResults(bool block, PxU32* errorState) override;
    bool checkResults(bool block) override;
    void getSimulationStatistics(PxSimulationStatistics& stats) const override;
    PxTaskManager* getTaskManager() const override { return const_cast<PxTaskManager*>(&m_TaskManager); }
    PxCpuDispatcher* getCpuDispatcher() const override { return m_Dispatcher; }
    PxU32 getNbBroadPhaseRegions() const override;
    PxU32 getBroadPhaseRegions(PxBroadPhaseRegion* buffer, PxU32 bufferSize, PxU32 startIndex) const override;
    PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion) override;
    bool removeBroadPhaseRegion(PxU32 handle) override;
    PxBroadPhaseType::Enum getBroadPhaseType() const override { return m_BroadPhaseType; }
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                 const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxQueryCache* cache) const override;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
               PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxQueryCache* cache,
               PxReal inflation) const override;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
                 PxQueryFilterCallback* filterCall) const override;

    btDiscreteDynamicsWorld& world() { return *m_World; }
    bool stepping() const { return m_Stepping.load(std::memory_order_acquire); }
    void actorReleased(ActorCore& actor);
    void jointAttached(ActorJoint& joint) { m_Joints.push_back(&joint); }
    void jointDetached(ActorJoint& joint);
    // A joint broke in the step: reported at the fetch.
    void jointBroken(ActorJoint& joint);
    // The actor's simulation flag changed: its pairs end and Bullet's world takes it anew.
    void actorSimulationChanged(ActorCore& actor);
    // A shape leaves the scene: its touching pairs report lost at the next fetchResults.
    void shapeRemoved(Shape& shape, bool actorRemoved);
    void shapeFilterChanged(Shape& shape);
    // Called during the step by Bullet for each child-shape pair whose bounds overlap, with the
    // two shapes' ids.
    bool admitShapePair(PxU32 idA, PxU32 idB, Shape& a, Shape& b);
    void runStep();
    void stepFinished();
    bool ccdEnabled() const { return m_Flags.isSet(PxSceneFlag::eENABLE_CCD); }
    bool admitActorPair(const ActorCore& a, const ActorCore& b) const;
    // Cloth actors (Cloth/, through the scene's cloth hooks) step at the start of each step,
    // before the rigid bodies.
    void clothReleased(PxActor& cloth);
    const Vector<ActorCore*>& actors() const { return m_Actors; }
    // The bodies whose continuous collision sweeps in the running step.
    const Vector<ActorCore*>& sweepingActors() const { return m_Sweeping; }
    PxReal m_ClothInterCollisionDistance = 0;
    PxReal m_ClothInterCollisionStiffness = 1;

private:
    static PxU64 PairKey(PxU32 a, PxU32 b);
    static PxU64 PairKey(const Shape& a, const Shape& b);
    // The shapes are read only when the pair is new or not filtered yet.
    PairState& findOrFilter(PxU64 key, Shape& a, Shape& b);
    void runFilterShader(PairState& pair);
    void refilterDirtyShapes();
    void queueLost(PairState& pair, bool removedShape, const Shape* removed);
    void waitForStepTask() const;
    void gatherContacts();
    void updateTriggers();
    void buildReports();
    void collectSleepChanges();
    void deliverReports();

    struct StepTask final : PxBaseTask
    {
        Scene* scene = nullptr;
        void run() override { scene->runStep(); }
        const char* getName() const override { return "PhysicsEngine.Step"; }
        void release() override { scene->stepFinished(); }
    };

    Physics& m_Physics;
    btDefaultCollisionConfiguration* m_Configuration = nullptr;
    btCollisionDispatcher* m_Dispatcher0 = nullptr;
    btDbvtBroadphase* m_Broadphase = nullptr;
    btSequentialImpulseConstraintSolver* m_Solver = nullptr;
    btDiscreteDynamicsWorld* m_World = nullptr;
    btOverlapFilterCallback* m_OverlapFilter = nullptr;

    PxVec3 m_Gravity;
    PxReal m_BounceThreshold;
    PxSceneFlags m_Flags;
    PxBroadPhaseType::Enum m_BroadPhaseType;
    PxSimulationFilterShader m_FilterShader;
    Vector<PxU8> m_FilterShaderData;
    PxCpuDispatcher* m_Dispatcher;
    PxTaskManager m_TaskManager;
    PxSimulationEventCallback* m_EventCallback = nullptr;

    Vector<ActorCore*> m_Actors;
    Vector<ActorCore*> m_Sweeping;
    Vector<PxActor*> m_Cloths;
    Vector<Shape*> m_DirtyFilterShapes;
    KeyedStateTable<PairState, Allocator> m_Pairs;
    PxU32 m_AdmitCursor = 0; // the position after the pair Bullet's pair filter last found
    PxU32 m_StepIndex = 0;

    // Reports of the finished step, delivered by fetchResults.
    struct ContactReport
    {
        PxContactPairHeader header;
        PxContactPair pair;
        Vector<PxContactPairPoint> points;
    };
    Vector<ContactReport> m_ContactReports;
    Vector<PxTriggerPair> m_TriggerReports;
    Vector<PxActor*> m_WakeReports;
    Vector<PxActor*> m_SleepReports;
    Vector<PxConstraintInfo> m_BreakReports;
    Vector<ActorJoint*> m_Joints; // attached joints

    struct Region
    {
        PxU32 handle;
        PxBroadPhaseRegion region;
    };
    Vector<Region> m_Regions;
    PxU32 m_NextRegionHandle = 0;

    StepTask m_StepTask;
    PxBaseTask* m_Completion = nullptr;
    PxReal m_StepLength = 0;
    std::atomic<bool> m_Stepping{false};
    // Set while the dispatcher holds the step task; its last write ends the task's use of the
    // scene.
    std::atomic<bool> m_TaskActive{false};
    ActorCore* m_ReleasingActor = nullptr;
    std::mutex m_StepMutex;
    std::condition_variable m_StepCondition;
    bool m_StepDone = false;
};

// ---- SDK ------------------------------------------------------------------------------------

class Physics final : public PxPhysics
{
public:
    Physics(PxFoundation& foundation, const PxTolerancesScale& scale);
    ~Physics() override;
    void release() override;
    PxFoundation& getFoundation() override { return m_Foundation; }
    const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    PxScene* createScene(const PxSceneDesc& desc) override;
    PxU32 getNbScenes() const override { return m_SceneCount; }
    PxRigidStatic* createRigidStatic(const PxTransform& pose) override;
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override;
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) override;
    PxU32 getNbMaterials() const override { return m_MaterialCount; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
    PxU32 getNbShapes() const override { return m_ShapeCount; }
    PxConvexMesh* createConvexMesh(PxInputStream& stream) override { return ReadConvexMesh(stream); }
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override { return ReadTriangleMesh(stream); }
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) override { return CreateHeightFieldObject(desc); }
    PxPhysicsInsertionCallback& getPhysicsInsertionCallback() override { return m_Insertion; }

    void sceneReleased() { --m_SceneCount; }
    void materialReleased(Material& material);
    // Shape ids are small and reused; 0 is none.
    PxU32 acquireShapeId(Shape* shape);
    void releaseShapeId(PxU32 id);
    Shape* shapeById(PxU32 id) const { return id < m_ShapesById.size() ? m_ShapesById[id] : nullptr; }
    bool shapeLimitReached() const { return m_ShapeCount >= PxGetShapeLimit(); }

private:
    PxFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    PxU32 m_SceneCount = 0;
    Vector<Material*> m_Materials; // in creation order; released entries leave the list
    PxU32 m_MaterialCount = 0;
    Vector<Shape*> m_ShapesById;
    Vector<PxU32> m_FreeShapeIds;
    PxU32 m_ShapeCount = 0;
    PxPhysicsInsertionCallback m_Insertion;
};

Physics* TheSdk();
bool IsLayerFoundation(const PxFoundation& foundation);
// The SDK is gone: a new one may be created.
void ForgetSdk();

} // namespace physx::engine
