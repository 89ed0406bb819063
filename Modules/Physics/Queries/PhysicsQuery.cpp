/*
 * Runs ray, overlap and sweep queries on the physics scene and turns PhysX hits into RaycastHit
 * records or Collider pointers. The shape methods build a geometry and a pose and pass them to a
 * few private workers, which fetch the scene, push transforms, set up a filter and make the scene
 * call. Yes-or-no and first-hit queries answer from a buffer on the stack. The collecting ones
 * receive hits in batches through the member touch buffers, so they must pass BeginSharedQuery and
 * then hold a DeliveryScope during the call.
 */
#include "Modules/Physics/Queries/PhysicsQuery.h"

#include <bit>
#include <cfloat>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Queries/PhysicsQueryFilter.h"
#include "Modules/Physics/Queries/QueryShapes.h"

namespace morix
{
namespace
{
namespace PxHitFlag = physx::PxHitFlag;
namespace PxQueryFlag = physx::PxQueryFlag;

// Any-hit ends the traversal at the first accepted shape, so a block found with these flags need
// not be the nearest one.
constexpr physx::PxU16 kFlagsTest = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER |
                                    PxQueryFlag::eANY_HIT;
// No post-filter stage: shapes are judged by the pre-filter alone, before an exact hit exists. The
// overlap and all-hits sweep workers use this set.
constexpr physx::PxU16 kFlagsCollect = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
// No-block turns blocking answers into touches, and any-hit still stops at the first of them and
// reports it as the block, which is what OverlapAny reads.
constexpr physx::PxU16 kFlagsCheck = kFlagsCollect | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK;
// Differs from kFlagsCollect only by the post-filter stage, which sees the computed hit. Queries
// that collect touches use it too; whether one hit or many come back depends on the hit type given
// to the filter.
constexpr physx::PxU16 kFlagsFirst = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;

// With all four filter words zero, PhysX skips its built-in bit test, so accepting or rejecting a
// shape is left to the filter callback passed beside this data.
physx::PxQueryFilterData SceneQueryData(physx::PxU16 flags)
{
    // Scene queries carry no collider, so the colliders' ignore pairs never apply to them.
    return physx::PxQueryFilterData(physx::PxFilterData(0, 0, 0, 0), physx::PxQueryFlags(flags));
}

// Rays take an unbounded distance as the largest float; the layer refuses infinity.
float ClampedDistance(float distance) { return distance > FLT_MAX ? FLT_MAX : distance; }

physx::PxVec3 ToPx(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }

// A ray's hit as the query answers it.
void ConvertRaycastHit(const physx::PxRaycastHit& source, RaycastHit& hit) { RaycastHitFromRaycast(source, hit); }

// A sweep's hit: u and v stay 0, and a hit at the start (distance 0 or less) has no point.
void ConvertSweepHit(const physx::PxSweepHit& source, RaycastHit& hit)
{
    // A PxSweepHit has no barycentric coordinates. The target may be the caller's own record with
    // old values in it, so both are set here.
    hit.u = 0.0f;
    hit.v = 0.0f;
    RaycastHitFromLocationHit(source, hit);
    // The negated comparison is also true for a NaN distance, which therefore clears the point as
    // well.
    if (!(hit.distance > 0.0f))
        hit.point = Vector3f(0.0f, 0.0f, 0.0f);
}

// Grows the result array batch by batch, so any number of hits is collected.
template<class Hit, void (*Convert)(const Hit&, RaycastHit&)>
struct AppendTouches final : physx::PxHitCallback<Hit>
{
    AppendTouches(Hit* buffer, physx::PxU32 capacity, dynamic_array<RaycastHit>& results) : physx::PxHitCallback<Hit>(buffer, capacity), out(results)
    {
    }
    // PhysX calls this whenever the touch buffer is full and once more for the remainder: with a
    // buffer of 128, 300 touches arrive as 128, 128 and 44. The touch pointer is valid only during
    // the call, so hits are converted at once.
    bool processTouches(const Hit* touchHits, physx::PxU32 count) override
    {
        // One reservation per batch, so the array does not have to grow in the middle of the loop.
        out.reserve(out.size() + count);
        for (physx::PxU32 i = 0; i < count; ++i)
            Convert(touchHits[i], out.emplace_back());
        // True asks the scene to go on; false here would cut the result off after the first batch.
        return true;
    }
    dynamic_array<RaycastHit>& out;
};

// Writes into the caller's storage until it is full, then stops the query.
template<class Hit, void (*Convert)(const Hit&, RaycastHit&)>
struct CopyTouches final : physx::PxHitCallback<Hit>
{
    // The first two arguments are PhysX's working buffer, the last two the caller's storage. The
    // sizes are independent: the storage may be smaller or larger than one batch.
    CopyTouches(Hit* buffer, physx::PxU32 capacity, RaycastHit* storage, int32_t storageCapacity)
        : physx::PxHitCallback<Hit>(buffer, capacity), out(storage), outCapacity(storageCapacity)
    {
    }
    // With storage for 200 hits and batches of 128, the first call writes 128 and goes on; the
    // second writes 72, drops the rest of its batch and stops the query.
    bool processTouches(const Hit* touchHits, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count && written < outCapacity; ++i)
            Convert(touchHits[i], out[written++]);
        // Storage filled exactly by this batch also stops the query, which spares the scene from
        // looking for hits that have no room.
        return written < outCapacity;
    }
    RaycastHit* out;
    int32_t outCapacity;
    // Doubles as the next free index and, after the query, as the count returned to the caller.
    int32_t written = 0;
};

using AppendRaycastTouches = AppendTouches<physx::PxRaycastHit, &ConvertRaycastHit>;
using CopyRaycastTouches = CopyTouches<physx::PxRaycastHit, &ConvertRaycastHit>;
using AppendSweepTouches = AppendTouches<physx::PxSweepHit, &ConvertSweepHit>;
using CopySweepTouches = CopyTouches<physx::PxSweepHit, &ConvertSweepHit>;

// The largest float below 2^63 (bit pattern 0x5effffff): larger sphere radii are lowered to it.
constexpr float kLargestSphereRadius = std::bit_cast<float>(0x5effffffu);
// Infinity is lowered too, while a radius of 5 passes unchanged. A NaN compares false and is
// passed on as it is.
float LoweredRadius(float radius) { return radius > kLargestSphereRadius ? kLargestSphereRadius : radius; }

// Both quaternion types are given in x, y, z, w order. The orientation is not normalised here, and
// PhysX expects a unit quaternion, so that is up to the caller.
physx::PxTransform PoseOf(const Vector3f& centre, const Quaternionf& orientation)
{
    return physx::PxTransform(ToPx(centre), physx::PxQuat(orientation.x, orientation.y, orientation.z, orientation.w));
}

// The cast from void* holds only if exactly a Collider pointer was stored in userData; a pointer
// to some other type stored there would be misread. A null shape, or one with empty userData,
// gives null.
Collider* ColliderOfShape(const physx::PxShape* shape) { return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr; }

// The overlap counterpart of AppendTouches: it keeps just the collider behind each touched shape,
// in the order the scene reports them.
struct AppendOverlapColliders final : physx::PxOverlapCallback
{
    AppendOverlapColliders(physx::PxOverlapHit* buffer, physx::PxU32 capacity, dynamic_array<Collider*>& results)
        : physx::PxOverlapCallback(buffer, capacity), out(results)
    {
    }
    bool processTouches(const physx::PxOverlapHit* touchHits, physx::PxU32 count) override
    {
        out.reserve(out.size() + count);
        // One entry is added per touch, so a shape whose userData is empty appears as a null
        // entry.
        for (physx::PxU32 i = 0; i < count; ++i)
            out.push_back(ColliderOfShape(touchHits[i].shape));
        return true;
    }
    dynamic_array<Collider*>& out;
};

// The overlap counterpart of CopyTouches, with the same stop rule. Entries of the caller's array
// past the written count are left alone.
struct CopyOverlapColliders final : physx::PxOverlapCallback
{
    CopyOverlapColliders(physx::PxOverlapHit* buffer, physx::PxU32 capacity, Collider** storage, int32_t storageCapacity)
        : physx::PxOverlapCallback(buffer, capacity), out(storage), outCapacity(storageCapacity)
    {
    }
    bool processTouches(const physx::PxOverlapHit* touchHits, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count && written < outCapacity; ++i)
            out[written++] = ColliderOfShape(touchHits[i].shape);
        return written < outCapacity;
    }
    Collider** out;
    int32_t outCapacity;
    int32_t written = 0;
};

// The callback form: the post-filter hands each accepted collider over and reports no hit.
class VisitingQueryFilter final : public PhysicsQueryFilter
{
public:
    // The null actor means that no body is left out of the query. The callback is held by
    // reference and must outlive the scene call.
    VisitingQueryFilter(uint32_t layerMask, bool hitTriggers, PhysicsOverlapCallback& callback)
        : PhysicsQueryFilter(physx::PxQueryHitType::eTOUCH, nullptr, layerMask, hitTriggers), m_Callback(callback)
    {
    }
    // Runs in the middle of the scene's traversal, once the pre-filter has let the shape through.
    // It needs a query flag set containing the post-filter stage; otherwise the callback would not
    // be reached.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit) override
    {
        if (Collider* collider = ColliderOfShape(hit.shape))
            m_Callback.Visit(*collider);
        // Answering none keeps the hit out of the buffer and neither blocks nor ends the query, so
        // the traversal goes on to the remaining shapes however many were visited.
        return physx::PxQueryHitType::eNONE;
    }

private:
    PhysicsOverlapCallback& m_Callback;
};

// Marks the shared buffers busy for the length of one scene call.
class DeliveryScope
{
public:
    // The flag must be false on entry, which BeginSharedQuery has checked by then. The destructor
    // sets it to false instead of restoring an earlier value, so nested scopes would release the
    // buffers too early.
    explicit DeliveryScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~DeliveryScope() { m_Flag = false; }
    // A copy would clear the flag when it is destroyed, while the original scope is still
    // delivering.
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    bool& m_Flag;
};
} // namespace

// Keeps a copy of the owner record, but the settings inside it are pointers, so what they point to
// must stay alive as long as this object.
PhysicsQuery::PhysicsQuery(const PhysicsQueryOwner& owner, MemoryLabel label)
    : m_Owner(owner)
    , m_SweepTouches(label)
    , m_RaycastTouches(label)
    , m_OverlapTouches(label)
    , m_ColliderResults(label)
    , m_HitResults(label)
{
    // The touch buffers are given their full size, not just reserved, because their size() is what
    // the queries pass to PhysX as the batch capacity.
    m_SweepTouches.resize(kTouchBatch, true);
    m_RaycastTouches.resize(kTouchBatch, true);
    m_OverlapTouches.resize(kTouchBatch, true);
    // The result arrays start empty with room for one batch and grow from there when a query finds
    // more.
    m_ColliderResults.reserve(kTouchBatch);
    m_HitResults.reserve(kTouchBatch);
}

// The setting is read through its pointer on each call, so a change takes effect with the next
// query. An explicit ignore or collide wins over it.
bool PhysicsQuery::HitsTriggers(PhysicsTriggerOption qti) const
{
    switch (qti)
    {
        case kPhysicsTriggerIgnore: return false;
        case kPhysicsTriggerCollide: return true;
        // Any other value acts as the setting.
        default: return *m_Owner.queriesHitTriggers;
    }
}

// Selects which hit fields PhysX computes; RaycastTest passes no flags instead because it needs
// none of them.
physx::PxHitFlags PhysicsQuery::DefaultHitFlags() const
{
    physx::PxU16 flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    // Without this flag a ray or sweep meeting a mesh triangle from behind does not hit it.
    if (*m_Owner.queriesHitBackfaces)
        flags |= PxHitFlag::eMESH_BOTH_SIDES;
    return physx::PxHitFlags(flags);
}

// Called after the early exits of a query and before its scene call, so that the query sees
// transforms changed since the last push.
void PhysicsQuery::SyncIfAutomatic()
{
    // A ray from a job (flare occlusion) reads the scene as last pushed: pushing transforms
    // from a worker would race the main thread's changes.
    if (*m_Owner.autoSyncTransforms && CurrentThreadIsMainThread())
        m_Owner.syncTransforms(m_Owner.owner);
}

// Gate for the queries that use the member buffers. Those answering from a stack buffer do not
// come through here and so are not refused during a delivery. A caller that gets true should open
// a DeliveryScope before its scene call.
bool PhysicsQuery::BeginSharedQuery()
{
    if (m_Delivering)
    {
        MORIX_LOG_ERROR("A physics query cannot run while another query is delivering its hits; it answers nothing.");
        return false;
    }
    // Comes after the refusal, so a refused query does not push transforms into a scene that is
    // still being traversed.
    SyncIfAutomatic();
    return true;
}

bool PhysicsQuery::RaycastTest(const Ray& ray, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    SyncIfAutomatic();
    // The blocking type makes an accepted shape show up as the buffer's block, the only thing read
    // below. The mask keeps its bits in the cast: -1 becomes 0xffffffff, which has all 32 layer
    // bits set.
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxRaycastBuffer buffer;
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), buffer, physx::PxHitFlags(0),
                   SceneQueryData(kFlagsTest), &filter);
    return buffer.hasBlock;
}

// With blocking hits and no any-hit flag, PhysX keeps the closest one, so the block is the nearest
// accepted hit. Like RaycastTest it uses only local buffers, which is what lets it run on jobs.
bool PhysicsQuery::Raycast(const Ray& ray, RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    SyncIfAutomatic();
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxRaycastBuffer buffer;
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), buffer, DefaultHitFlags(),
                   SceneQueryData(kFlagsFirst), &filter);
    if (!buffer.hasBlock)
        return false;
    RaycastHitFromRaycast(buffer.block, hit);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    // Cleared before the early returns, so a query without a scene, or one that is refused,
    // returns an empty array and not the previous query's hits.
    m_HitResults.clear();
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || !BeginSharedQuery())
        return m_HitResults;
    // As touches, accepted hits neither stop nor shorten the ray, so shapes behind the first one
    // are reported as well.
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    AppendRaycastTouches touches(m_RaycastTouches.data(), static_cast<physx::PxU32>(m_RaycastTouches.size()), m_HitResults);
    DeliveryScope delivering(m_Delivering);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), touches, DefaultHitFlags(),
                   SceneQueryData(kFlagsFirst), &filter);
    return m_HitResults;
}

// Hits come in traversal order, not by distance. When there are more than capacity, the ones kept
// are the first reported and not necessarily the nearest.
int32_t PhysicsQuery::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int32_t capacity, int32_t mask, PhysicsTriggerOption qti,
                                      float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    // BeginSharedQuery comes last in the chain, so a call that can have no result neither pushes
    // transforms nor logs an error.
    if (capacity <= 0 || hits == nullptr || scene == nullptr || !BeginSharedQuery())
        return 0;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    CopyRaycastTouches touches(m_RaycastTouches.data(), static_cast<physx::PxU32>(m_RaycastTouches.size()), hits, capacity);
    DeliveryScope delivering(m_Delivering);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), touches, DefaultHitFlags(),
                   SceneQueryData(kFlagsFirst), &filter);
    return touches.written;
}

// Common worker of the overlap methods that return the shared array. That array stays valid only
// until the next such query clears it.
const dynamic_array<Collider*>& PhysicsQuery::OverlapAll(const physx::PxGeometry& geometry, const physx::PxTransform& pose, int32_t mask,
                                                       PhysicsTriggerOption qti)
{
    m_ColliderResults.clear();
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || !BeginSharedQuery())
        return m_ColliderResults;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    AppendOverlapColliders touches(m_OverlapTouches.data(), static_cast<physx::PxU32>(m_OverlapTouches.size()), m_ColliderResults);
    DeliveryScope delivering(m_Delivering);
    scene->overlap(geometry, pose, touches, SceneQueryData(kFlagsCollect), &filter);
    return m_ColliderResults;
}

// Common worker of the non-allocating overlaps. PhysX writes to the member touch buffer first and
// the colliders are copied from there, so this form needs the shared gate too, although its
// results go to the caller.
int32_t PhysicsQuery::OverlapInto(const physx::PxGeometry& geometry, const physx::PxTransform& pose, Collider** colliders, int32_t capacity,
                                  int32_t mask, PhysicsTriggerOption qti)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (capacity <= 0 || colliders == nullptr || scene == nullptr || !BeginSharedQuery())
        return 0;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    CopyOverlapColliders touches(m_OverlapTouches.data(), static_cast<physx::PxU32>(m_OverlapTouches.size()), colliders, capacity);
    DeliveryScope delivering(m_Delivering);
    scene->overlap(geometry, pose, touches, SceneQueryData(kFlagsCollect), &filter);
    return touches.written;
}

// Common worker of the Check methods. The buffer has no room for touches, so the answer rests on
// hasBlock alone; the any-hit flag in kFlagsCheck sets it at the first accepted shape.
bool PhysicsQuery::OverlapAny(const physx::PxGeometry& geometry, const physx::PxTransform& pose, int32_t mask, PhysicsTriggerOption qti)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    SyncIfAutomatic();
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxOverlapBuffer buffer;
    scene->overlap(geometry, pose, buffer, SceneQueryData(kFlagsCheck), &filter);
    return buffer.hasBlock;
}

// A sphere looks the same from all sides, so its pose is built from the centre alone, with no
// rotation.
const dynamic_array<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, int32_t mask, PhysicsTriggerOption qti)
{
    return OverlapAll(physx::PxSphereGeometry(LoweredRadius(radius)), physx::PxTransform(ToPx(centre)), mask, qti);
}

int32_t PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** colliders, int32_t capacity, int32_t mask,
                                            PhysicsTriggerOption qti)
{
    return OverlapInto(physx::PxSphereGeometry(LoweredRadius(radius)), physx::PxTransform(ToPx(centre)), colliders, capacity, mask, qti);
}

bool PhysicsQuery::CheckSphere(const Vector3f& centre, float radius, int32_t mask, PhysicsTriggerOption qti)
{
    return OverlapAny(physx::PxSphereGeometry(LoweredRadius(radius)), physx::PxTransform(ToPx(centre)), mask, qti);
}

// Half extents run from the centre to the faces: (1, 2, 3) describes a box measuring 2 by 4 by 6.
const dynamic_array<Collider*>& PhysicsQuery::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                                       int32_t mask, PhysicsTriggerOption qti)
{
    return OverlapAll(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), mask, qti);
}

int32_t PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                         Collider** colliders, int32_t capacity, int32_t mask, PhysicsTriggerOption qti)
{
    return OverlapInto(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), colliders, capacity, mask, qti);
}

bool PhysicsQuery::CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, int32_t mask,
                            PhysicsTriggerOption qti)
{
    return OverlapAny(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), mask, qti);
}

// A PhysX capsule lies along its local x axis, so the two end points have to become a length and a
// pose. CapsuleFromSegment fills both; a default PxTransform holds no defined value, so it must
// run before the pose is used.
const dynamic_array<Collider*>& PhysicsQuery::OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, int32_t mask,
                                                           PhysicsTriggerOption qti)
{
    physx::PxCapsuleGeometry capsule;
    physx::PxTransform pose;
    CapsuleFromSegment(point0, point1, radius, capsule, pose);
    return OverlapAll(capsule, pose, mask, qti);
}

int32_t PhysicsQuery::OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** colliders,
                                             int32_t capacity, int32_t mask, PhysicsTriggerOption qti)
{
    physx::PxCapsuleGeometry capsule;
    physx::PxTransform pose;
    CapsuleFromSegment(point0, point1, radius, capsule, pose);
    return OverlapInto(capsule, pose, colliders, capacity, mask, qti);
}

bool PhysicsQuery::CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, int32_t mask, PhysicsTriggerOption qti)
{
    physx::PxCapsuleGeometry capsule;
    physx::PxTransform pose;
    CapsuleFromSegment(point0, point1, radius, capsule, pose);
    return OverlapAny(capsule, pose, mask, qti);
}

// Common worker of the single-hit casts. Blocking hits leave the nearest one in the buffer, and
// the caller's record is written only after hasBlock is confirmed.
bool PhysicsQuery::SweepFirst(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction, RaycastHit& hit,
                              int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    SyncIfAutomatic();
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxSweepBuffer buffer;
    scene->sweep(geometry, pose, ToPx(direction), maxDistance, buffer, DefaultHitFlags(), SceneQueryData(kFlagsFirst), &filter);
    if (!buffer.hasBlock)
        return false;
    ConvertSweepHit(buffer.block, hit);
    return true;
}

// Common worker of the all-hits casts. Its flags leave out the post-filter stage that SweepFirst
// runs, and ConvertSweepHit then clears the point of a hit whose distance is 0.
const dynamic_array<RaycastHit>& PhysicsQuery::SweepAll(const physx::PxGeometry& geometry, const physx::PxTransform& pose,
                                                        const Vector3f& direction, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    m_HitResults.clear();
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || !BeginSharedQuery())
        return m_HitResults;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    AppendSweepTouches touches(m_SweepTouches.data(), static_cast<physx::PxU32>(m_SweepTouches.size()), m_HitResults);
    DeliveryScope delivering(m_Delivering);
    scene->sweep(geometry, pose, ToPx(direction), maxDistance, touches, DefaultHitFlags(), SceneQueryData(kFlagsCollect), &filter);
    return m_HitResults;
}

// Null storage or a capacity of 0 or less returns 0 before the gate, so CopyTouches can rely on
// having at least one free slot.
int32_t PhysicsQuery::SweepInto(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction, RaycastHit* hits,
                                int32_t capacity, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (capacity <= 0 || hits == nullptr || scene == nullptr || !BeginSharedQuery())
        return 0;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    CopySweepTouches touches(m_SweepTouches.data(), static_cast<physx::PxU32>(m_SweepTouches.size()), hits, capacity);
    DeliveryScope delivering(m_Delivering);
    scene->sweep(geometry, pose, ToPx(direction), maxDistance, touches, DefaultHitFlags(), SceneQueryData(kFlagsCollect), &filter);
    return touches.written;
}

bool PhysicsQuery::CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit& hit,
                               int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxCapsuleGeometry capsule;
    physx::PxTransform pose;
    CapsuleFromSegment(point0, point1, radius, capsule, pose);
    return SweepFirst(capsule, pose, direction, hit, mask, qti, maxDistance);
}

const dynamic_array<RaycastHit>& PhysicsQuery::CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius,
                                                              const Vector3f& direction, int32_t mask, PhysicsTriggerOption qti,
                                                              float maxDistance)
{
    physx::PxCapsuleGeometry capsule;
    physx::PxTransform pose;
    CapsuleFromSegment(point0, point1, radius, capsule, pose);
    return SweepAll(capsule, pose, direction, mask, qti, maxDistance);
}

int32_t PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
                                          RaycastHit* hits, int32_t capacity, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    // SweepInto tests this again; here it only spares building the capsule.
    if (capacity <= 0)
        return 0;
    physx::PxCapsuleGeometry capsule;
    physx::PxTransform pose;
    CapsuleFromSegment(point0, point1, radius, capsule, pose);
    return SweepInto(capsule, pose, direction, hits, capacity, mask, qti, maxDistance);
}

bool PhysicsQuery::BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
                           RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    return SweepFirst(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), direction, hit, mask, qti, maxDistance);
}

const dynamic_array<RaycastHit>& PhysicsQuery::BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                                                          const Quaternionf& orientation, int32_t mask, PhysicsTriggerOption qti,
                                                          float maxDistance)
{
    return SweepAll(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), direction, mask, qti, maxDistance);
}

int32_t PhysicsQuery::BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits,
                                      int32_t capacity, const Quaternionf& orientation, int32_t mask, PhysicsTriggerOption qti,
                                      float maxDistance)
{
    return SweepInto(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), direction, hits, capacity, mask, qti, maxDistance);
}

namespace
{
constexpr int32_t kWheelColliderClassID = 146;
constexpr int32_t kTerrainColliderClassID = 154;

// Works by exclusion: a collider kind that is not named here is accepted, so a new kind that PhysX
// cannot measure a point distance to must be added.
bool ClosestPointSupported(const Collider& collider)
{
    const int32_t classID = collider.GetTypeRecord()->classID;
    if (classID == kWheelColliderClassID || classID == kTerrainColliderClassID)
        return false;
    // A mesh collider qualifies only while it is set to convex, because a concave one has no solid
    // inside to measure from.
    if (collider.IsDerivedFrom(&MeshCollider::s_TypeRecord))
        return static_cast<const MeshCollider&>(collider).GetConvex();
    return true;
}
} // namespace

// Takes the fields of an earlier hit and makes no scene query, which is why it can be static. Each
// failed requirement along the way returns (0, 0).
Vector2f PhysicsQuery::CalculateRaycastTexCoord(const Collider* collider, const Vector2f& uv, const Vector3f& point, int32_t faceIndex,
                                                int32_t channel)
{
    const Vector2f none(0.0f, 0.0f);
    if (collider == nullptr)
        return none;
    if (collider->GetTypeRecord()->classID == kTerrainColliderClassID)
    {
        // The terrain's extent comes from its height field: samples along x and z less one,
        // times their spacing.
        const physx::PxShape* shape = collider->GetShape();
        if (shape == nullptr || shape->getGeometryType() != physx::PxGeometryType::eHEIGHTFIELD || collider->GetGameObjectPtr() == nullptr)
            return none;
        // The holder is kept in a local because the height field reference below points into it
        // and would dangle if taken from a temporary.
        const physx::PxGeometryHolder geometry = shape->getGeometry();
        const physx::PxHeightFieldGeometry& field = geometry.heightField();
        if (field.heightField == nullptr)
            return none;
        // Rows run along x and columns along z. With 513 rows spaced 2 apart there are 512 gaps,
        // giving an extent of 1024.
        const float sizeX = static_cast<float>(field.heightField->getNbRows() - 1) * field.rowScale;
        const float sizeZ = static_cast<float>(field.heightField->getNbColumns() - 1) * field.columnScale;
        const Vector3f position = collider->GetGameObject().QueryTransform()->GetPosition();
        // With an extent of 1024, a hit 256 past the terrain's position gives 0.25. Only the
        // position is subtracted, rotation plays no part, and a point beyond the extent gives a
        // value below 0 or above 1.
        return Vector2f((point.x - position.x) * (1.0f / sizeX), (point.z - position.z) * (1.0f / sizeZ));
    }
    // The sign is tested before the cast to unsigned below, where -1 would become 4294967295 and
    // be taken for a triangle number.
    if (!collider->IsDerivedFrom(&MeshCollider::s_TypeRecord) || faceIndex < 0)
        return none;
    const Mesh* mesh = static_cast<const MeshCollider*>(collider)->GetSharedMeshObject();
    uint32_t corners[3];
    if (mesh == nullptr || !mesh->GetTriangle(static_cast<uint32_t>(faceIndex), corners))
        return none;
    const VertexData& vertices = mesh->GetVertexData();
    // The first set is required even when the second is asked for, since it is the fallback.
    if (!vertices.HasChannel(kShaderChannelTexCoord0) || vertices.GetDataPtr() == nullptr)
        return none;
    // Only channel 1 selects the second set; values such as 2 or -1 use the first.
    const int set = channel == 1 && vertices.HasChannel(kShaderChannelTexCoord1) ? kShaderChannelTexCoord1 : kShaderChannelTexCoord0;
    const ChannelInfo& info = vertices.GetChannel(set);
    // The copy below takes two raw floats per vertex, so a packed format or a single component
    // would be misread. Components past the second are ignored.
    if (info.format != kVertexFormatFloat || info.dimension < 2)
        return none;
    Vector2f at[3];
    for (int corner = 0; corner < 3; ++corner)
    {
        // An index past the vertex count would make the copy read outside the vertex data.
        if (corners[corner] >= vertices.GetVertexCount())
            return none;
        // Vertices lie a stride apart: with a stride of 32, corner index 5 starts 160 bytes in.
        // The multiplication is done in size_t so that large meshes do not overflow 32 bits, and
        // memcpy needs no particular alignment.
        std::memcpy(&at[corner], vertices.GetChannelDataPtr(set) + static_cast<size_t>(vertices.GetChannelStride(set)) * corners[corner],
                    sizeof(Vector2f));
    }
    // u weighs the second corner, v the third and the remainder the first. For uv (0.25, 0.5) the
    // weights are 0.25, 0.5 and 0.25; corners at (0, 0), (1, 0) and (0, 1) then give (0.25, 0.5).
    return at[1] * uv.x + at[2] * uv.y + at[0] * (1.0f - uv.x - uv.y);
}

// Measures against the collider's geometry at the pose passed in, not at its place in the scene,
// so it needs no scene and no query filter.
Vector3f PhysicsQuery::ClosestPoint(const Collider& collider, const Vector3f& point, const Vector3f& position, const Quaternionf& rotation)
{
    if (!ClosestPointSupported(collider))
    {
        MORIX_LOG_WARNING_OBJECT(collider.GetInstanceID(),
                               "Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex "
                               "MeshCollider.");
        return point;
    }
    if (collider.GetShape() == nullptr)
        return point;
    SyncIfAutomatic();
    // Fetched again after the transform push, so no shape pointer from before the push is used.
    const physx::PxShape* shape = collider.GetShape();
    if (shape == nullptr)
        return point;
    physx::PxVec3 closest;
    // The result is a squared distance. The geometry holder is a temporary that lives until the
    // end of this statement, long enough for the call.
    const physx::PxReal squared =
        physx::PxGeometryQuery::pointDistance(ToPx(point), shape->getGeometry().any(), PrimitiveColliderPoseAt(collider, position, rotation), &closest);
    // PhysX gives 0 for a point inside and a negative value when it cannot answer, and sets the
    // closest point only for a positive result. Both other cases therefore return the input point.
    return squared > 0.0f ? Vector3f(closest.x, closest.y, closest.z) : point;
}

// Like ClosestPoint it compares geometry at given poses without touching the scene. On true,
// moving A by direction times distance separates the two: (0, 1, 0) and 0.5 mean half a unit up.
bool PhysicsQuery::ComputePenetration(const Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA,
                                      const Collider& colliderB, const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction,
                                      float& distance)
{
    if (colliderA.GetShape() == nullptr || colliderB.GetShape() == nullptr)
        return false;
    SyncIfAutomatic();
    const physx::PxShape* shapeA = colliderA.GetShape();
    const physx::PxShape* shapeB = colliderB.GetShape();
    if (shapeA == nullptr || shapeB == nullptr)
        return false;
    physx::PxVec3 pushOut(0.0f, 0.0f, 0.0f);
    // Starts from the caller's value, so the write-back below leaves distance as it was if PhysX
    // supplies no depth. The direction has no such carry-over and comes back as zero then.
    physx::PxF32 depth = distance;
    const bool overlapping = physx::PxGeometryQuery::computePenetration(pushOut, depth, shapeA->getGeometry().any(),
                                                                        PrimitiveColliderPoseAt(colliderA, positionA, rotationA),
                                                                        shapeB->getGeometry().any(),
                                                                        PrimitiveColliderPoseAt(colliderB, positionB, rotationB));
    direction = Vector3f(pushOut.x, pushOut.y, pushOut.z);
    distance = depth;
    return overlapping;
}

// The nearest hit over all shapes of the body, swept from the body's current pose. It answers from
// locals, so it does not go through BeginSharedQuery.
bool PhysicsQuery::SweepRigidbody(physx::PxRigidDynamic* actor, const Vector3f& direction, RaycastHit& hit, int32_t mask,
                                  PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (actor == nullptr || scene == nullptr)
        return false;
    SyncIfAutomatic();
    // Passing the actor lets the filter leave out the body being swept, whose own shapes lie at
    // the start of the sweep.
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, actor, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxSweepHit closest;
    // The call requires a place for the index of the shape that hit; the answer does not use it.
    physx::PxU32 shapeIndex = 0;
    if (!physx::PxRigidBodyExt::linearSweepSingle(*actor, *scene, ToPx(direction), ClampedDistance(maxDistance), DefaultHitFlags(), closest,
                                                  shapeIndex, SceneQueryData(kFlagsFirst), &filter))
        return false;
    ConvertSweepHit(closest, hit);
    return true;
}

// Unlike SweepAll, this makes one call with a fixed buffer and no batch callback, so the result is
// limited to kTouchBatch hits.
const dynamic_array<RaycastHit>& PhysicsQuery::SweepRigidbodyAll(physx::PxRigidDynamic* actor, const Vector3f& direction, int32_t mask,
                                                                 PhysicsTriggerOption qti, float maxDistance)
{
    m_HitResults.clear();
    physx::PxScene* scene = GetPhysicsScene();
    if (actor == nullptr || scene == nullptr || !BeginSharedQuery())
        return m_HitResults;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, actor, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxU32 shapeIndices[kTouchBatch];
    // Out-parameters the call demands. The touch type given to the filter means accepted hits
    // arrive in the touch buffer, so the block is not read.
    physx::PxSweepHit block;
    physx::PxI32 blockIndex = -1;
    bool overflow = false;
    physx::PxU32 count = 0;
    {
        // The scope covers just the call that fills m_SweepTouches; the conversion below runs no
        // query or callback.
        DeliveryScope delivering(m_Delivering);
        count = physx::PxRigidBodyExt::linearSweepMultiple(*actor, *scene, ToPx(direction), ClampedDistance(maxDistance), DefaultHitFlags(),
                                                           m_SweepTouches.data(), shapeIndices, kTouchBatch, block, blockIndex, overflow,
                                                           SceneQueryData(kFlagsFirst), &filter);
    }
    // Keeps the loop below within the touch buffer, whatever count is returned.
    if (count > kTouchBatch)
        count = kTouchBatch;
    m_HitResults.resize(count);
    for (physx::PxU32 i = 0; i < count; ++i)
        ConvertSweepHit(m_SweepTouches[i], m_HitResults[i]);
    return m_HitResults;
}

// Hands out colliders during the traversal instead of collecting them, so nothing is allocated for
// results and there is no upper limit on their number.
void PhysicsQuery::OverlapBoxCallback(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, int32_t mask,
                                      PhysicsTriggerOption qti, PhysicsOverlapCallback& callback)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || !BeginSharedQuery())
        return;
    VisitingQueryFilter filter(static_cast<uint32_t>(mask), HitsTriggers(qti), callback);
    // One slot is enough, because the visiting filter turns down each hit after handing its
    // collider over.
    physx::PxOverlapHit single;
    physx::PxOverlapBuffer buffer(&single, 1);
    // The callback may be user code: a query from inside it is refused rather than run over the
    // shared buffers.
    DeliveryScope delivering(m_Delivering);
    // The flag set must contain the post-filter stage, since the callback is called from there;
    // with kFlagsCollect no collider would be visited.
    scene->overlap(physx::PxBoxGeometry(ToPx(halfExtents)), PoseOf(centre, orientation), buffer, SceneQueryData(kFlagsFirst), &filter);
}
} // namespace morix
