/*
 * Declares the classes that carry out the public interfaces over Bullet, with the memory, error
 * and conversion helpers they share. A rigid actor or joint object wraps a core (ActorCore,
 * JointCore) that holds Bullet's objects and the state kept beside them. Scene holds the Bullet
 * world, refers to the cores by pointer and runs a step as a task: run() does the step, release()
 * ends it, and the reports wait for fetchResults. Physics hands out shape ids and keeps the
 * counts. Objects refer to one another by raw pointers, so each must be unlinked before it is
 * destroyed.
 */
#pragma once

// The layer's own classes behind PhysicsEngine.h, over Bullet. Only this layer's sources
// include this file.

#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace physx::engine
{

// ---- Memory and errors ----------------------------------------------------------------------

void* Allocate(size_t size, const char* typeName);
// Accepts null. It is also handed to Bullet as its plain free hook, so the signature has to stay
// void(void*).
void Free(void* ptr);

// Returns null when the allocation fails, and the constructor then does not run, so callers must
// test the result. Objects made here go back through Delete; a plain delete would give the block
// to the global heap.
template<typename T, typename... Args>
T* New(Args&&... args)
{
    void* memory = Allocate(sizeof(T), "PhysicsEngine");
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// T must be the type the object was made as, because the pointer itself is passed to Free. A
// ConvexMesh has two bases, and a pointer to its MeshReference part need not be the start of the
// block. Null is ignored.
template<typename T>
void Delete(T* object)
{
    if (object)
    {
        object->~T();
        Free(object);
    }
}

// Lets standard containers draw their memory from the foundation's allocator, so their blocks show
// up in the live allocation count. It has no state; the converting constructor exists because
// containers rebind it to their own node types.
template<typename T>
struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template<typename U>
    Allocator(const Allocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T), "PhysicsEngine")); }
    void deallocate(T* p, size_t) { Free(p); }
    template<typename U>
    bool operator==(const Allocator<U>&) const
    {
        // Memory from one instance may be freed by another, so containers can move and swap by
        // taking over the buffer instead of copying elements.
        return true;
    }
    template<typename U>
    bool operator!=(const Allocator<U>&) const
    {
        return false;
    }
};

template<typename T>
using Vector = std::vector<T, Allocator<T>>;
// The allocator is given std::pair<const K, V> because that is the map's element type; the
// standard requires the two to match.
template<typename K, typename V>
using HashMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, Allocator<std::pair<const K, V>>>;

// The attribute counts from 1: argument 4 is the format and 5 the first value, so the compiler
// checks each call's values against its format string.
void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Has to be a macro so that __FILE__ and __LINE__ name the place of the error. The leading :: lets
// it be used from any namespace.
#define PX_REPORT(code, ...) ::physx::engine::ReportError(code, __FILE__, __LINE__, __VA_ARGS__)
#define PX_INVALID_PARAMETER(...) PX_REPORT(::physx::PxErrorCode::eINVALID_PARAMETER, __VA_ARGS__)
#define PX_INVALID_OPERATION(...) PX_REPORT(::physx::PxErrorCode::eINVALID_OPERATION, __VA_ARGS__)

// ---- Conversions ----------------------------------------------------------------------------

inline btVector3 ToBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
// The rotation must not have zero length: Bullet turns the quaternion into a matrix and divides by
// its squared length on the way.
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxVec3 ToPx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline PxQuat ToPx(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
// The rotation comes back out of a matrix, which cannot tell q from -q, so a round trip may flip
// the sign: (0, 0, 0, -1) returns as (0, 0, 0, 1). Compare rotations accordingly, not component by
// component.
inline PxTransform ToPx(const btTransform& t) { return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation())); }

// ---- Objects --------------------------------------------------------------------------------

class Scene;
class Physics;
struct ActorCore;
class JointCore;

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
    void setFrictionCombineMode(PxCombineMode::Enum mode) override { m_FrictionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const override { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) override { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getRestitutionCombineMode() const override { return m_RestitutionCombine; }
    PxU32 index() const { return m_Index; }

private:
    // A reference, so a material must not outlive the SDK object that made it.
    Physics& m_Physics;
    PxU32 m_Index;
    PxReal m_StaticFriction, m_DynamicFriction, m_Restitution;
    // eAVERAGE has the lowest rank in PxCombineMaterialValues, so a material left at this default
    // yields to whatever mode the other material asks for.
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};

// ---- Meshes ---------------------------------------------------------------------------------

// Meshes and height fields live while the user's reference or a shape's holds them.
class MeshReference
{
public:
    // Needs an object that is still held by someone: once the count has reached zero the mesh is
    // on its way out and cannot be revived.
    void acquireReference() { m_References.fetch_add(1); }
    void releaseReference();

protected:
    // Protected, so that nobody deletes a mesh through this base; the end of a mesh goes through
    // destroy().
    virtual ~MeshReference() = default;
    // Left to the concrete class, which knows its full type and so can hand the right pointer to
    // Delete.
    virtual void destroy() = 0;

private:
    // The 1 is the creator's reference, given up by release(). A mesh used by one shape stands at
    // 2; after the user's release() it stands at 1 and lives on until the shape lets go.
    std::atomic<PxU32> m_References{1};
};

class ConvexMesh final : public PxConvexMesh, public MeshReference
{
public:
    // Takes the arrays over by move, so the caller's vectors should not be read afterwards.
    ConvexMesh(Vector<PxVec3>&& vertices, Vector<PxU32>&& triangles);
    void release() override { releaseReference(); }
    PxU32 getNbVertices() const override { return static_cast<PxU32>(m_Vertices.size()); }
    const PxVec3* getVertices() const override { return m_Vertices.data(); }
    // Three indices make a triangle: 36 indices are the 12 triangles of a cube.
    PxU32 getNbTriangles() const override { return static_cast<PxU32>(m_Triangles.size() / 3); }
    const PxU32* getTriangles() const override { return m_Triangles.data(); }
    void getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const override;
    PxBounds3 getLocalBounds() const override { return m_Bounds; }

private:
    void destroy() override;
    Vector<PxVec3> m_Vertices;
    Vector<PxU32> m_Triangles;
    PxReal m_Volume = 0;
    PxReal m_Inertia[9] = {};
    PxVec3 m_Centre;
    PxBounds3 m_Bounds;
};

class TriangleMesh final : public PxTriangleMesh, public MeshReference
{
public:
    TriangleMesh(Vector<PxVec3>&& vertices, Vector<PxU32>&& triangles, Vector<PxU32>&& remap, bool sixteenBit);
    ~TriangleMesh() override;
    void release() override { releaseReference(); }
    PxU32 getNbVertices() const override { return static_cast<PxU32>(m_Vertices.size()); }
    const PxVec3* getVertices() const override { return m_Vertices.data(); }
    PxU32 getNbTriangles() const override { return static_cast<PxU32>(m_Triangles.size() / 3); }
    // The element type behind the void pointer depends on m_SixteenBit, so a caller must look at
    // getTriangleMeshFlags() first: PxU16 with e16_BIT_INDICES set, PxU32 otherwise. Reading with
    // the wrong width would give wrong indices and may run past the end.
    const void* getTriangles() const override { return m_SixteenBit ? static_cast<const void*>(m_Triangles16.data()) : m_Triangles.data(); }
    PxTriangleMeshFlags getTriangleMeshFlags() const override
    {
        return m_SixteenBit ? PxTriangleMeshFlags(PxTriangleMeshFlag::e16_BIT_INDICES) : PxTriangleMeshFlags();
    }
    const PxU32* getTrianglesRemap() const override { return m_Remap.data(); }
    PxBounds3 getLocalBounds() const override { return m_Bounds; }
    // The 32-bit indices whatever getTriangles() hands out, so the layer's own code needs no case
    // for the width.
    const PxU32* indices() const { return m_Triangles.data(); }
    btBvhTriangleMeshShape* bulletShape() const { return m_Shape; }

private:
    void destroy() override;
    Vector<PxVec3> m_Vertices;
    Vector<PxU32> m_Triangles;
    Vector<PxU16> m_Triangles16;
    Vector<PxU32> m_Remap;
    bool m_SixteenBit;
    // Bullet's vertex array keeps pointers to the vertices and indices it is given, not copies,
    // and the mesh shape refers to the array in turn. The data must therefore stay in place while
    // they exist, and they go in the order shape, array, data.
    btTriangleIndexVertexArray* m_Array = nullptr;
    btBvhTriangleMeshShape* m_Shape = nullptr;
    PxBounds3 m_Bounds;
};

class HeightField final : public PxHeightField, public MeshReference
{
public:
    explicit HeightField(const PxHeightFieldDesc& desc);
    void release() override { releaseReference(); }
    PxU32 getNbRows() const override { return m_Rows; }
    PxU32 getNbColumns() const override { return m_Columns; }
    PxReal getThickness() const override { return m_Thickness; }
    PxReal getHeight(PxReal x, PxReal z) const override;
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const override;
    // Column first here, whereas load() takes the row first. Both are plain integers, so the
    // compiler does not catch a swap. The start values are signed here and unsigned in load().
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfieldDesc, bool shrinkBounds) override;
    // Bullet's height field shape keeps the pointer it is given and does not copy the heights, so
    // this array must neither move nor shrink while such a shape uses it.
    const short* bulletHeights() const { return m_BulletHeights.data(); }
    PxI32 minHeight() const { return m_MinHeight; }
    PxI32 maxHeight() const { return m_MaxHeight; }
    bool tessellated() const { return m_Tessellated; }

private:
    void destroy() override;
    // One routine for a whole field and for a part of it: the start row and column say where in
    // the stored samples the description's samples go.
    void load(const PxHeightFieldDesc& desc, PxU32 startRow, PxU32 startColumn);
    PxU32 m_Rows, m_Columns;
    PxReal m_Thickness;
    Vector<PxHeightFieldSample> m_Samples;
    Vector<short> m_BulletHeights;
    PxI32 m_MinHeight = 0, m_MaxHeight = 0;
    bool m_Tessellated = true;
    PxU32 m_Revision = 0;
};

btCollisionShape* CreateMeshShape(const PxGeometry& geometry);
void AcquireGeometry(const PxGeometryHolder& geometry);
void ReleaseGeometry(const PxGeometryHolder& geometry);
// Where Bullet's shape sits in the geometry's frame (height fields: Bullet centres them).
PxTransform BulletOffset(const PxGeometryHolder& geometry);
PxConvexMesh* ReadConvexMesh(PxInputStream& stream);
PxTriangleMesh* ReadTriangleMesh(PxInputStream& stream);
PxHeightField* CreateHeightFieldObject(const PxHeightFieldDesc& desc);

// Builds Bullet's shape for a geometry (null for an invalid one). Boxes keep Bullet's margin
// inside their faces, so their surfaces are exact.
btCollisionShape* CreateBulletShape(const PxGeometry& geometry);
void DestroyBulletShape(btCollisionShape* shape);

class Shape final : public PxShape
{
public:
    // Receives a Bullet shape that is already built, so a geometry that Bullet cannot represent is
    // found out before a Shape exists.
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
    // A plain store, unlike the simulation data: the outcome of the simulation filter is
    // remembered per pair in the scene's PairState, so a change there has to reach the scene as
    // well.
    void setQueryFilterData(const PxFilterData& data) override { m_QueryFilter = data; }
    PxFilterData getQueryFilterData() const override { return m_QueryFilter; }
    void setMaterials(PxMaterial* const* materials, PxU16 count) override;
    // The cast loses nothing, since setMaterials takes its count as a PxU16.
    PxU16 getNbMaterials() const override { return static_cast<PxU16>(m_Materials.size()); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const override;
    void setContactOffset(PxReal offset) override;
    PxReal getContactOffset() const override { return m_ContactOffset; }
    void setRestOffset(PxReal offset) override;
    PxReal getRestOffset() const override { return m_RestOffset; }
    void setFlag(PxShapeFlag::Enum flag, bool value) override;
    void setFlags(PxShapeFlags flags) override;
    PxShapeFlags getFlags() const override { return m_Flags; }
    // A shape belongs to the one actor it was created on, which is why it can refer straight back
    // to a single ActorCore.
    bool isExclusive() const override { return true; }

    PxU32 id() const { return m_Id; }
    void setId(PxU32 id) { m_Id = id; }
    ActorCore& actor() const { return *m_Actor; }
    btCollisionShape* bulletShape() const { return m_BulletShape; }
    // A stand-alone object at the shape's world pose, for exact pair and query tests.
    btCollisionObject& queryObject();
    PxTransform worldPose() const;
    // In the actor's compound (simulation or trigger shapes).
    bool inCompound() const { return m_InCompound; }
    void setInCompound(bool value) { m_InCompound = value; }
    bool isTrigger() const { return m_Flags.isSet(PxShapeFlag::eTRIGGER_SHAPE); }
    // May be null when no material is set; callers have to allow for it.
    PxMaterial* firstMaterial() const { return m_Materials.empty() ? nullptr : m_Materials[0]; }

private:
    ActorCore* m_Actor;
    PxU32 m_Id;
    PxGeometryHolder m_Geometry;
    btCollisionShape* m_BulletShape;
    btCollisionObject* m_QueryObject = nullptr;
    PxTransform m_LocalPose;
    PxShapeFlags m_Flags;
    PxFilterData m_SimulationFilter, m_QueryFilter;
    Vector<PxMaterial*> m_Materials;
    // The defaults keep the contact offset (0.02) above the rest offset (0), so contacts are
    // picked up shortly before the surfaces meet.
    PxReal m_ContactOffset = 0.02f;
    PxReal m_RestOffset = 0.0f;
    bool m_InCompound = false;
};

// What static and dynamic actors share: the Bullet body with its compound of shapes.
struct ActorCore
{
    // RigidActorImpl passes itself as self while it is still under construction. The constructor
    // may keep the reference but must not call virtual methods through it, since the derived class
    // does not exist yet.
    ActorCore(Physics& physics, PxRigidActor& self, PxActorType::Enum type, const PxTransform& pose);
    ~ActorCore();

    Physics& physics;
    PxRigidActor& self;
    PxActorType::Enum type;
    // Null while the actor is in no scene; test it before asking whether a step runs.
    Scene* scene = nullptr;
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    Vector<Shape*> shapes;
    Vector<JointCore*> joints; // the joints naming this actor
    // Simulation starts enabled, since eDISABLE_SIMULATION is not among the initial flags.
    PxActorFlags actorFlags = PxActorFlags(PxU8(PxActorFlag::eVISUALIZATION));
    // The origin of a Bullet body is its centre of mass, so the actor's frame and the body's frame
    // differ by this pose, and poses have to be converted on the way in and out. With the centre
    // at x = 1 and no rotation, a shape at local x = 3 sits at x = 2 in the compound, and a body
    // at x = 5 belongs to an actor at x = 4. Changing it moves every child shape against the body.
    PxTransform cmassLocalPose; // identity for statics
    // The sleep state last reported to the event callback (moving bodies with sleep notifies).
    bool reportedAsleep = false;

    // True for kinematic actors too: being kinematic is a flag on a dynamic actor, asked with
    // isKinematic().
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

// A template over the public interface, so that static and dynamic actors share one set of
// forwarding methods. The state sits in ActorCore, which is no template, so the scene, the shapes
// and the joints can point at either kind through one type.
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
    // Held by value: the core's address stays fixed for the actor's whole life, which the pointers
    // kept by scene, shapes and joints depend on. It is destroyed after the members of the derived
    // class.
    ActorCore m_Core;
};

class RigidStatic final : public RigidActorImpl<PxRigidStatic>
{
public:
    RigidStatic(Physics& physics, const PxTransform& pose) : RigidActorImpl(physics, PxActorType::eRIGID_STATIC, pose) {}
    void release() override;
};

// Keeps the caller's settings in its own fields and answers the getters from them. What Bullet
// holds is derived from these fields and may be rewritten from them whenever flags or mass change.
class RigidDynamic final : public RigidActorImpl<PxRigidDynamic>
{
public:
    RigidDynamic(Physics& physics, const PxTransform& pose);
    void release() override;
    void setCMassLocalPose(const PxTransform& pose) override;
    PxTransform getCMassLocalPose() const override { return m_Core.cmassLocalPose; }
    void setMass(PxReal mass) override;
    PxReal getMass() const override { return m_Mass; }
    // A mass of 0 gives 0, meaning a body that forces do not move, and avoids the division. A mass
    // of 4 gives 0.25.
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
    bool isSleeping() const override;
    void setSleepThreshold(PxReal threshold) override;
    PxReal getSleepThreshold() const override { return m_SleepThreshold; }
    void setWakeCounter(PxReal value) override;
    PxReal getWakeCounter() const override;
    void wakeUp() override;
    void putToSleep() override;
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations) override;
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const override;

    // Before a step of dt: damping, kinematic motion, continuous detection.
    void prepareStep(PxReal dt, bool sceneCcd);
    // After a step: the kinematic target is used up.
    void finishStep();
    // After integration: a fast body in continuous mode stops where its sweep hits.
    void sweepContinuous(Scene& scene);
    // Bullet has no setting of its own for m_MaxAngularVelocity, so the limit must be enforced on
    // the velocity by hand.
    void clampAngularVelocity();
    PxU32 positionIterations() const { return m_PositionIterations; }
    // The body joined a scene: gravity and deactivation follow the body's flags.
    void addedToScene();
    // When a body is added, Bullet's world gives it the world's gravity unless a body flag forbids
    // it. A choice made earlier can thus be overwritten and has to be applied again after joining.
    void applyGravityFlag();
    // Refuses a call that needs the body in the step (invalid operation) when it is not.
    bool refuseWithoutSimulation(const char* what) const;

private:
    void applyMassProperties();
    void applyKinematic();

    // Bullet stores the inverse mass and inertia; the plain values are held here so the getters
    // return exactly what was set, without rounding from inverting twice.
    PxReal m_Mass = 1.0f;
    PxVec3 m_Inertia{1.0f, 1.0f, 1.0f};
    PxRigidBodyFlags m_Flags;
    PxReal m_LinearDamping = 0.0f;
    PxReal m_AngularDamping = 0.05f;
    // Radians per second: 7 is a little over one turn a second (7 / 6.283 = 1.11).
    PxReal m_MaxAngularVelocity = 7.0f;
    // So large that it amounts to no limit until the caller sets one.
    PxReal m_MaxDepenetrationVelocity = 1e32f;
    PxReal m_SleepThreshold = 0.005f;
    // Bullet's solver settings carry one iteration count for the whole world, so a number wanted
    // for a single body is remembered here and has to act through the scene.
    PxU32 m_PositionIterations = 4;
    PxU32 m_VelocityIterations = 1;
    bool m_HasTarget = false;
    // Means something only while m_HasTarget is true; finishStep() ends its use, so a target
    // serves one step and must be set anew for the next.
    PxTransform m_Target;
    bool m_CcdActive = false;
    // btTransform's default constructor sets no values, so this must not be read before it has
    // been written, which m_CcdActive stands for.
    btTransform m_CcdStart;
};

ActorCore* CoreOf(PxActor& actor);

// ---- Joints ---------------------------------------------------------------------------------

class ConstraintImpl final : public PxConstraint
{
public:
    explicit ConstraintImpl(JointCore& joint) : m_Joint(joint) {}
    void getForce(PxVec3& linear, PxVec3& angular) const override;
    PxConstraintFlags getFlags() const override;
    void setMinResponseThreshold(PxReal threshold) override;
    PxReal getMinResponseThreshold() const override;
    void* getExternalReference(PxU32& typeID) override;
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override;
    PxScene* getScene() const override;

private:
    JointCore& m_Joint;
};

// What every joint kind shares: actors, frames, flags, break values and measured force, and
// Bullet's constraint, which exists while the joint is attached to its actors' scene.
class JointCore
{
public:
    // As with ActorCore, self is still under construction here: keep the reference, call nothing
    // virtual on it.
    JointCore(PxJoint& self, ActorCore* actor0, ActorCore* actor1, const PxTransform& frame0, const PxTransform& frame1);
    virtual ~JointCore();

    PxJoint& self;
    // Either slot can be null, for one because a released actor empties its slot, so check before
    // use.
    ActorCore* actors[2];
    PxTransform frames[2];
    PxConstraintFlags flags;
    // The largest finite float, so a new joint does not break under any finite load until the
    // caller sets lower values.
    PxReal breakForce = 3.4028235e38f, breakTorque = 3.4028235e38f;
    PxReal invMassScale[2] = {1, 1}, invInertiaScale[2] = {1, 1};
    PxReal minResponseThreshold = 0;
    PxReal projectionLinear = 1e10f, projectionAngular = 3.1415927f;
    PxVec3 force, torque;
    // Built with a reference to the surrounding core, which is not finished at that point; this
    // works because the constructor stores the reference and does nothing else.
    ConstraintImpl constraint;
    Scene* scene = nullptr;
    // Null while detached. Settings made in that time stay in the fields and are given to Bullet
    // when the joint is attached, so code that touches Bullet has to test this pointer first.
    btTypedConstraint* bullet = nullptr;

    bool broken() const { return flags.isSet(PxConstraintFlag::eBROKEN); }
    // Attached to the scene both actors share, with their simulation on, unless broken.
    Scene* wantedScene() const;
    // Attaches, detaches or rebuilds Bullet's constraint as the actors now stand.
    void refresh(bool rebuild = false);
    void detach();
    // Bullet's frame of actor index i: relative to the body's centre of mass.
    btTransform bulletFrame(int i) const;
    btRigidBody& bulletBody(int i) const;
    void setActors(ActorCore* actor0, ActorCore* actor1);
    void setFrame(int index, const PxTransform& frame);
    void setFlags(PxConstraintFlags flags);
    void setBreakForce(PxReal force, PxReal torque);
    // After a step: the force and torque on actor 0; a break is queued on the scene.
    bool measure();
    // The actor is going away: its slot empties and the joint breaks without a report.
    void actorReleased(ActorCore& actor);
    // Before a step of dt: what the kind sets up for it (the revolute joint's drive).
    virtual void prepareStep(PxReal) {}
    // Starts at a sixtieth of a second, so it is not zero before the first step, should something
    // divide by it.
    PxReal stepLength = 1.0f / 60.0f; // of the step being solved
    bool refuseWhileStepping(const char* what) const;

protected:
    // Both bodies come as references, so an empty actor slot has to be turned into a real body
    // first. The frames are relative to the bodies' centres of mass, not to the actors.
    virtual btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) = 0;
    // A second constraint of the kind's own, solved beside Bullet's (null: none).
    virtual btTypedConstraint* createExtra(btRigidBody&, btRigidBody&) { return nullptr; }
    // Pushes the kind's own settings (limits, drives) to Bullet's constraint.
    virtual void configureBullet() {}
    // Virtual because Bullet's constraint classes share no call for changing the frames: the
    // revolute joint has its own way, and the distance joint does nothing.
    virtual void setBulletFrames(const btTransform& frameA, const btTransform& frameB);

private:
    void attach(Scene& target);
    void applyCollisionRule();
    // Only the D6 joint makes one. It names the same two bodies as the main constraint, so the two
    // must enter and leave Bullet's world together.
    btTypedConstraint* m_Extra = nullptr;
    // Bullet's constraint keeps a pointer to this and fills it in while solving, so the constraint
    // must be detached before the core goes away.
    btJointFeedback m_Feedback;
    bool m_CollisionRefs = false;
};

// Pairs a public joint interface with the core of its kind, so the methods common to all joints
// are written once. Concrete joints inherit the constructor and add what is their own.
template<typename Interface, typename Core>
class JointImpl : public Interface
{
public:
    template<typename... Args>
    explicit JointImpl(Args&&... args) : m_Core(*this, std::forward<Args>(args)...)
    {
    }
    void release() override;
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1) override;
    // Goes through the constraint view, so the joint and its PxConstraint give the same answer.
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override { m_Core.constraint.getActors(actor0, actor1); }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) override;
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const override;
    void setBreakForce(PxReal force, PxReal torque) override { m_Core.setBreakForce(force, torque); }
    void getBreakForce(PxReal& force, PxReal& torque) const override
    {
        force = m_Core.breakForce;
        torque = m_Core.breakTorque;
    }
    void setConstraintFlags(PxConstraintFlags flags) override { m_Core.setFlags(flags); }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override
    {
        // Works on a copy and hands the whole set to setFlags(), so that a single flag takes the
        // same path as setConstraintFlags(). Editing m_Core.flags here would hide the old value
        // from that path.
        PxConstraintFlags flags = m_Core.flags;
        if (value)
            flags.set(flag);
        else
            flags.clear(flag);
        m_Core.setFlags(flags);
    }
    PxConstraintFlags getConstraintFlags() const override { return m_Core.flags; }
    void setInvMassScale0(PxReal scale) override { setScale(m_Core.invMassScale[0], scale); }
    PxReal getInvMassScale0() const override { return m_Core.invMassScale[0]; }
    void setInvInertiaScale0(PxReal scale) override { setScale(m_Core.invInertiaScale[0], scale); }
    PxReal getInvInertiaScale0() const override { return m_Core.invInertiaScale[0]; }
    void setInvMassScale1(PxReal scale) override { setScale(m_Core.invMassScale[1], scale); }
    PxReal getInvMassScale1() const override { return m_Core.invMassScale[1]; }
    void setInvInertiaScale1(PxReal scale) override { setScale(m_Core.invInertiaScale[1], scale); }
    PxReal getInvInertiaScale1() const override { return m_Core.invInertiaScale[1]; }
    // The cast is needed because the interface returns a mutable constraint from a const method;
    // the object behind it is the member of this very joint.
    PxConstraint* getConstraint() const override { return const_cast<ConstraintImpl*>(&m_Core.constraint); }
    PxScene* getScene() const override { return m_Core.constraint.getScene(); }
    void setProjectionLinearTolerance(PxReal tolerance) override { setTolerance(m_Core.projectionLinear, tolerance); }
    PxReal getProjectionLinearTolerance() const override { return m_Core.projectionLinear; }
    void setProjectionAngularTolerance(PxReal tolerance) override { setTolerance(m_Core.projectionAngular, tolerance); }
    PxReal getProjectionAngularTolerance() const override { return m_Core.projectionAngular; }
    Core& core() { return m_Core; }

protected:
    static void setScale(PxReal& target, PxReal scale);
    static void setTolerance(PxReal& target, PxReal tolerance);
    Core m_Core;
};

class FixedJointCore final : public JointCore
{
public:
    using JointCore::JointCore;

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
};

class FixedJoint final : public JointImpl<PxFixedJoint, FixedJointCore>
{
public:
    using JointImpl::JointImpl;
    // Lets a caller that holds a plain PxJoint find out its kind before casting; each concrete
    // joint returns its own value.
    PxU16 getConcreteType() const override { return PxJointConcreteType::eFIXED; }
};

class D6JointCore final : public JointCore
{
public:
    using JointCore::JointCore;
    // With all six axes locked, a new D6 joint behaves like a fixed one until setMotion() frees or
    // limits an axis.
    PxD6Motion::Enum motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                   PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit linearLimit;
    PxJointAngularLimitPair twistLimit;
    PxJointLimitCone swingLimit;
    PxD6JointDrive drives[PxD6Drive::eCOUNT];
    PxTransform drivePose;
    PxVec3 driveLinearVelocity, driveAngularVelocity;
    // Pushes the settings again when attached.
    void settingsChanged()
    {
        // A detached joint has no constraint to configure; the new values wait in the fields until
        // it is attached.
        if (bullet)
            configureBullet();
    }
    // Frame 1's rotation against frame 0 at the actors' current poses.
    PxQuat relativeRotation() const;

    // The limits the layer's own rows hold (D6Rows), not Bullet's per-axis limits: the linear
    // limit over two or three limited axes (a disc or a ball) or a soft one; the swing cone
    // with both swings limited, or a soft one with the other swing locked; a soft twist limit.
    // The drives are rows of the layer's own too.
    bool ownLinearLimit() const
    {
        // Adds 1 for each limited linear axis. With X and Y limited and Z locked the count is 2,
        // so the layer holds a disc; Bullet's separate axis limits would allow the corners of a
        // square. With X alone limited the count is 1, and the layer takes over only if the limit
        // is soft.
        int limited = 0;
        for (int axis = 0; axis < 3; ++axis)
            limited += motions[axis] == PxD6Motion::eLIMITED;
        return limited >= 2 || (limited == 1 && linearLimit.isSoft());
    }
    bool ownSwingLimit() const
    {
        const PxD6Motion::Enum y = motions[PxD6Axis::eSWING1], z = motions[PxD6Axis::eSWING2];
        // Both swings limited make a cone, which is the layer's own whether hard or soft.
        if (y == PxD6Motion::eLIMITED && z == PxD6Motion::eLIMITED)
            return true;
        // With one swing limited, the limit is the layer's own only if it is soft and the other
        // swing is locked. If the other swing is free, the answer is false even for a soft limit.
        return swingLimit.isSoft() && ((y == PxD6Motion::eLIMITED && z == PxD6Motion::eLOCKED) ||
                                       (z == PxD6Motion::eLIMITED && y == PxD6Motion::eLOCKED));
    }
    // Twist is a single axis, so there is no shape to form with others and softness alone decides.
    bool ownTwistLimit() const { return motions[PxD6Axis::eTWIST] == PxD6Motion::eLIMITED && twistLimit.isSoft(); }

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
    btTypedConstraint* createExtra(btRigidBody& a, btRigidBody& b) override;
    void configureBullet() override;
};

class RevoluteJointCore final : public JointCore
{
public:
    using JointCore::JointCore;
    // A quarter turn to each side: from -90 to 90 degrees.
    PxJointAngularLimitPair limit{-3.1415927f / 2, 3.1415927f / 2};
    PxReal driveVelocity = 0;
    // The largest finite float: the drive's force is in effect unlimited until the caller lowers
    // it.
    PxReal driveForceLimit = 3.4028235e38f;
    PxRevoluteJointFlags revoluteFlags;
    void settingsChanged()
    {
        if (bullet)
            configureBullet();
    }
    // Frame 1's turn against frame 0 about X at the actors' poses, and its rate.
    PxReal angle() const;
    PxReal velocity() const;
    void prepareStep(PxReal dt) override;

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
    void configureBullet() override;
    void setBulletFrames(const btTransform& frameA, const btTransform& frameB) override;
};

class RevoluteJoint final : public JointImpl<PxRevoluteJoint, RevoluteJointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eREVOLUTE; }
    PxReal getAngle() const override { return m_Core.angle(); }
    PxReal getVelocity() const override { return m_Core.velocity(); }
    void setLimit(const PxJointAngularLimitPair& limits) override;
    PxJointAngularLimitPair getLimit() const override { return m_Core.limit; }
    void setDriveVelocity(PxReal velocity) override;
    PxReal getDriveVelocity() const override { return m_Core.driveVelocity; }
    void setDriveForceLimit(PxReal limit) override;
    PxReal getDriveForceLimit() const override { return m_Core.driveForceLimit; }
    void setRevoluteJointFlags(PxRevoluteJointFlags flags) override;
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) override;
    PxRevoluteJointFlags getRevoluteJointFlags() const override { return m_Core.revoluteFlags; }
};

// Settings are not pushed to Bullet for this kind: configureBullet() stays empty and the flag
// setters only store. The constraint made by createBullet() therefore has to read the core's
// current values whenever it is solved.
class DistanceJointCore final : public JointCore
{
public:
    using JointCore::JointCore;
    PxReal minDistance = 0, maxDistance = 0;
    PxReal tolerance = 0.025f;
    PxReal stiffness = 0, damping = 0;
    // A new joint has the maximum enabled and the minimum not. As maxDistance starts at 0, callers
    // will usually want to set it before the joint is first stepped.
    PxDistanceJointFlags distanceFlags = PxDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED);
    // The frames' world origins on Bullet's bodies.
    btVector3 anchor(int i) const;
    PxReal distance() const;

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
    // Nothing to pass on: the distance joint works with the frames' origins, which anchor()
    // computes from the core when asked.
    void setBulletFrames(const btTransform&, const btTransform&) override {}
};

class DistanceJoint final : public JointImpl<PxDistanceJoint, DistanceJointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eDISTANCE; }
    PxReal getDistance() const override { return m_Core.distance(); }
    void setMinDistance(PxReal distance) override;
    PxReal getMinDistance() const override { return m_Core.minDistance; }
    void setMaxDistance(PxReal distance) override;
    PxReal getMaxDistance() const override { return m_Core.maxDistance; }
    void setTolerance(PxReal tolerance) override;
    PxReal getTolerance() const override { return m_Core.tolerance; }
    void setStiffness(PxReal stiffness) override;
    PxReal getStiffness() const override { return m_Core.stiffness; }
    void setDamping(PxReal damping) override;
    PxReal getDamping() const override { return m_Core.damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) override { m_Core.distanceFlags = flags; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) override
    {
        if (value)
            m_Core.distanceFlags.set(flag);
        else
            m_Core.distanceFlags.clear(flag);
    }
    PxDistanceJointFlags getDistanceJointFlags() const override { return m_Core.distanceFlags; }
};

// Motions, limits and drives are kept in the core, and the getters read them from there, so they
// answer the same whether or not the joint is attached.
class D6Joint final : public JointImpl<PxD6Joint, D6JointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eD6; }
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) override;
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const override;
    PxReal getTwist() const override;
    PxReal getSwingYAngle() const override;
    PxReal getSwingZAngle() const override;
    void setLinearLimit(const PxJointLinearLimit& limit) override;
    PxJointLinearLimit getLinearLimit() const override { return m_Core.linearLimit; }
    void setTwistLimit(const PxJointAngularLimitPair& limit) override;
    PxJointAngularLimitPair getTwistLimit() const override { return m_Core.twistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit) override;
    PxJointLimitCone getSwingLimit() const override { return m_Core.swingLimit; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) override;
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const override;
    void setDrivePosition(const PxTransform& pose) override;
    PxTransform getDrivePosition() const override { return m_Core.drivePose; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) override;
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const override
    {
        linear = m_Core.driveLinearVelocity;
        angular = m_Core.driveAngularVelocity;
    }
};

// ---- Pairs and events -----------------------------------------------------------------------

struct PairState
{
    // Raw pointers: when a shape leaves, its pair states must go or be settled before the shape is
    // destroyed.
    Shape* shapes[2] = {nullptr, nullptr};
    PxFilterFlags filterFlags;
    PxPairFlags pairFlags;
    bool filtered = false;
    // Read together with wasTouching, this gives the event: true after false is a touch found,
    // false after true a touch lost, and true twice a touch that persists.
    bool touching = false;
    bool wasTouching = false;
    bool isTrigger = false;
    PxU32 lastSeenStep = 0;
    // Drawn from the foundation's allocator; the buffer can keep its capacity from one step to the
    // next, which spares allocations for lasting contacts.
    Vector<PxContactPairPoint> points;
};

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
    // The cast is needed because the interface returns a mutable manager from a const method.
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
    // The acquire load pairs with the write that clears the flag: a thread that reads false also
    // sees everything the step wrote before. Calls that are refused during a step rest on this.
    bool stepping() const { return m_Stepping.load(std::memory_order_acquire); }
    void actorReleased(ActorCore& actor);
    // Stores a bare pointer, so each attached joint must go through jointDetached() before it
    // dies, and must not be attached twice.
    void jointAttached(JointCore& joint) { m_Joints.push_back(&joint); }
    void jointDetached(JointCore& joint);
    // A joint broke in the step: reported at the fetch.
    void jointBroken(JointCore& joint);
    // The actor's simulation flag changed: its pairs end and Bullet's world takes it anew.
    void actorSimulationChanged(ActorCore& actor);
    // A shape leaves the scene: its touching pairs report lost at the next fetchResults.
    void shapeRemoved(Shape& shape, bool actorRemoved);
    void shapeFilterChanged(Shape& shape);
    // Called during the step by Bullet for each child-shape pair whose bounds overlap.
    bool admitShapePair(Shape& a, Shape& b);
    void runStep();
    void stepFinished();
    bool ccdEnabled() const { return m_Flags.isSet(PxSceneFlag::eENABLE_CCD); }
    bool admitActorPair(const ActorCore& a, const ActorCore& b) const;
    // Cloth actors (Cloth/) step at the start of each step, before the rigid bodies.
    void clothReleased(PxActor& cloth);
    PxReal m_ClothInterCollisionDistance = 0;
    PxReal m_ClothInterCollisionStiffness = 1;

private:
    // Two 32-bit ids fit in one 64-bit key. Both orders of the same two shapes have to give the
    // same key, or one pair would get two states and its touch events would be split between them.
    static PxU64 PairKey(const Shape& a, const Shape& b);
    PairState& findOrFilter(Shape& a, Shape& b);
    void runFilterShader(PairState& pair);
    void refilterDirtyShapes();
    void queueLost(PairState& pair, bool removedShape, const Shape* removed);
    void waitForStepTask() const;
    void gatherContacts();
    void updateTriggers();
    void buildReports();
    void collectSleepChanges();
    void deliverReports();

    // A member of the scene, so a step needs no allocation for its task. The dispatcher calls
    // run() and then release(); the end of the step is signalled in release(), when the work
    // itself is done.
    struct StepTask final : PxBaseTask
    {
        // Must be set before the task is submitted, since run() and release() use it unchecked.
        Scene* scene = nullptr;
        void run() override { scene->runStep(); }
        const char* getName() const override { return "PhysicsEngine.Step"; }
        void release() override { scene->stepFinished(); }
    };

    Physics& m_Physics;
    // Bullet's world refers to the configuration, dispatcher, broadphase and solver without owning
    // them. They are made before the world and destroyed after it, the configuration last because
    // the dispatcher depends on it.
    btDefaultCollisionConfiguration* m_Configuration = nullptr;
    // Bullet's collision dispatcher, which finds contacts; m_Dispatcher further down is the
    // caller's, which runs tasks.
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
    // Holds the bytes themselves, so the scene does not depend on the caller's buffer after
    // creation. Empty when the description gives a size of 0.
    Vector<PxU8> m_FilterShaderData;
    PxCpuDispatcher* m_Dispatcher;
    PxTaskManager m_TaskManager;
    PxSimulationEventCallback* m_EventCallback = nullptr;

    Vector<ActorCore*> m_Actors;
    Vector<PxActor*> m_Cloths;
    // Shapes whose filter data changed wait here for refilterDirtyShapes(). The pointers are bare,
    // so a shape that is destroyed in the meantime must be taken out.
    Vector<Shape*> m_DirtyFilterShapes;
    // Keyed by shape ids, which are reused. The states of a removed shape must be gone before its
    // id is given out again, or the new shape would inherit touches it never had.
    HashMap<PxU64, PairState> m_Pairs;
    PxU32 m_StepIndex = 0;

    // Reports of the finished step, delivered by fetchResults.
    struct ContactReport
    {
        PxContactPairHeader header;
        PxContactPair pair;
        // The report's own points, so it does not depend on a pair state that may change or vanish
        // before delivery. When m_ContactReports grows, a moved Vector keeps its buffer, so a
        // pointer to the points stays good; a pointer to the header or pair inside the report
        // would not.
        Vector<PxContactPairPoint> points;
    };
    Vector<ContactReport> m_ContactReports;
    Vector<PxTriggerPair> m_TriggerReports;
    Vector<PxActor*> m_WakeReports;
    Vector<PxActor*> m_SleepReports;
    // Filled during the step and handed over by fetchResults, so the callback does not run on the
    // dispatcher's thread.
    Vector<PxConstraintInfo> m_BreakReports;
    Vector<JointCore*> m_Joints; // attached joints

    struct Region
    {
        // Stored with the region instead of being its position in the list, so erasing one region
        // leaves the handles of the others unchanged.
        PxU32 handle;
        PxBroadPhaseRegion region;
    };
    Vector<Region> m_Regions;
    PxU32 m_NextRegionHandle = 0;

    StepTask m_StepTask;
    // Null when simulate was given no completion task.
    PxBaseTask* m_Completion = nullptr;
    PxReal m_StepLength = 0;
    std::atomic<bool> m_Stepping{false};
    // Set while the dispatcher holds the step task; its last write ends the task's use of the
    // scene.
    std::atomic<bool> m_TaskActive{false};
    ActorCore* m_ReleasingActor = nullptr;
    std::mutex m_StepMutex;
    std::condition_variable m_StepCondition;
    // Guarded by m_StepMutex. The condition variable needs this flag beside it: a wait that begins
    // after the notification would otherwise hang, and a spurious wakeup would pass for the end of
    // the step.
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
    // A separate count, so this costs nothing; it has to be kept in line with m_Materials on
    // creation and in materialReleased().
    PxU32 getNbMaterials() const override { return m_MaterialCount; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
    PxU32 getNbShapes() const override { return m_ShapeCount; }
    PxConvexMesh* createConvexMesh(PxInputStream& stream) override { return ReadConvexMesh(stream); }
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override { return ReadTriangleMesh(stream); }
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) override { return CreateHeightFieldObject(desc); }
    PxPhysicsInsertionCallback& getPhysicsInsertionCallback() override { return m_Insertion; }

    // Must come exactly once for each scene that was counted; the count is unsigned and would wrap
    // below 0.
    void sceneReleased() { --m_SceneCount; }
    void materialReleased(Material& material);
    // Shape ids are small and reused; 0 is none.
    PxU32 acquireShapeId(Shape* shape);
    void releaseShapeId(PxU32 id);
    // An id beyond the table gives null instead of a read out of range.
    Shape* shapeById(PxU32 id) const { return id < m_ShapesById.size() ? m_ShapesById[id] : nullptr; }
    // Tested with >= and not ==, because PxSetShapeLimitForTests can lower the limit below the
    // present count: 10 shapes and a limit of 5 count as reached.
    bool shapeLimitReached() const { return m_ShapeCount >= PxGetShapeLimit(); }

private:
    PxFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    PxU32 m_SceneCount = 0;
    Vector<Material*> m_Materials; // in creation order; released entries leave the list
    PxU32 m_MaterialCount = 0;
    Vector<Shape*> m_ShapesById;
    // Ids given back by released shapes. Using them again keeps the ids small and m_ShapesById
    // short, however many shapes come and go.
    Vector<PxU32> m_FreeShapeIds;
    PxU32 m_ShapeCount = 0;
    PxPhysicsInsertionCallback m_Insertion;
};

// Null until PxCreateBasePhysics succeeds and again after ForgetSdk(), so callers that may run
// outside that span must test it.
Physics* TheSdk();
// Compares addresses, so it is false for a foreign foundation and also when none exists.
bool IsLayerFoundation(const PxFoundation& foundation);

// Exact tests of one geometry, shared by the scene's and the geometry queries.
bool RayGeometry(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, const PxVec3& origin,
                 const PxVec3& dir, PxReal maxDist, PxHitFlags flags, PxRaycastHit& hit);
// Every hit of the ray, nearest first: each triangle crossed of a mesh or height field.
void RayGeometryAll(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, const PxVec3& origin,
                    const PxVec3& dir, PxReal maxDist, PxHitFlags flags, Vector<PxRaycastHit>& hits);
// The direction and length of the sweep come first, then the moving shape with pose0 and the
// target with pose1. The shapes have the same type, so swapping them compiles but moves the wrong
// one.
bool SweepGeometry(const PxVec3& dir, PxReal maxDist, btCollisionShape* swept, const PxTransform& pose0, btCollisionShape* target,
                   const PxTransform& pose1, PxHitFlags flags, PxSweepHit& hit);
bool OverlapBullet(btCollisionShape* a, const PxTransform& pose0, btCollisionShape* b, const PxTransform& pose1);
// Takes the geometry and Bullet's shape for it side by side; the two must describe the same thing,
// as nothing in the types ties them together.
PxBounds3 GeometryBounds(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, float inflation);
PxReal PointDistanceGeometry(const PxVec3& point, const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose,
                             PxVec3* closest);
// The SDK is gone: a new one may be created.
void ForgetSdk();

} // namespace physx::engine
