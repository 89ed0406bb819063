#include "Modules/Physics/Queries/PhysicsQuery.h"

#include <cfloat>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Queries/PhysicsQueryFilter.h"

namespace morix
{
namespace
{
namespace PxHitFlag = physx::PxHitFlag;
namespace PxQueryFlag = physx::PxQueryFlag;

constexpr physx::PxU16 kFlagsTest = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER |
                                    PxQueryFlag::eANY_HIT;
constexpr physx::PxU16 kFlagsFirst = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;

physx::PxQueryFilterData SceneQueryData(physx::PxU16 flags)
{
    // Scene queries carry no collider, so the colliders' ignore pairs never apply to them.
    return physx::PxQueryFilterData(physx::PxFilterData(0, 0, 0, 0), physx::PxQueryFlags(flags));
}

// Rays take an unbounded distance as the largest float; the layer refuses infinity.
float ClampedDistance(float distance) { return distance > FLT_MAX ? FLT_MAX : distance; }

physx::PxVec3 ToPx(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }

// Grows the result array batch by batch, so any number of hits is collected.
struct AppendRaycastTouches final : physx::PxRaycastCallback
{
    AppendRaycastTouches(physx::PxRaycastHit* buffer, physx::PxU32 capacity, dynamic_array<RaycastHit>& results)
        : physx::PxRaycastCallback(buffer, capacity), out(results)
    {
    }
    bool processTouches(const physx::PxRaycastHit* touchHits, physx::PxU32 count) override
    {
        out.reserve(out.size() + count);
        for (physx::PxU32 i = 0; i < count; ++i)
            RaycastHitFromRaycast(touchHits[i], out.emplace_back());
        return true;
    }
    dynamic_array<RaycastHit>& out;
};

// Writes into the caller's storage until it is full, then stops the query.
struct CopyRaycastTouches final : physx::PxRaycastCallback
{
    CopyRaycastTouches(physx::PxRaycastHit* buffer, physx::PxU32 capacity, RaycastHit* storage, int32_t storageCapacity)
        : physx::PxRaycastCallback(buffer, capacity), out(storage), outCapacity(storageCapacity)
    {
    }
    bool processTouches(const physx::PxRaycastHit* touchHits, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count && written < outCapacity; ++i)
            RaycastHitFromRaycast(touchHits[i], out[written++]);
        return written < outCapacity;
    }
    RaycastHit* out;
    int32_t outCapacity;
    int32_t written = 0;
};

// Marks the shared buffers busy for the length of one scene call.
class DeliveryScope
{
public:
    explicit DeliveryScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~DeliveryScope() { m_Flag = false; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    bool& m_Flag;
};
} // namespace

PhysicsQuery::PhysicsQuery(PhysicsManager& manager, MemoryLabel label)
    : m_Manager(manager)
    , m_SweepTouches(label)
    , m_RaycastTouches(label)
    , m_OverlapTouches(label)
    , m_ColliderResults(label)
    , m_HitResults(label)
{
    m_SweepTouches.resize(kTouchBatch, true);
    m_RaycastTouches.resize(kTouchBatch, true);
    m_OverlapTouches.resize(kTouchBatch, true);
    m_ColliderResults.reserve(kTouchBatch);
    m_HitResults.reserve(kTouchBatch);
}

bool PhysicsQuery::HitsTriggers(PhysicsTriggerOption qti) const
{
    switch (qti)
    {
        case kPhysicsTriggerIgnore: return false;
        case kPhysicsTriggerCollide: return true;
        // Any other value acts as the setting.
        default: return m_Manager.GetQueriesHitTriggers();
    }
}

physx::PxHitFlags PhysicsQuery::DefaultHitFlags() const
{
    physx::PxU16 flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    if (m_Manager.GetQueriesHitBackfaces())
        flags |= PxHitFlag::eMESH_BOTH_SIDES;
    return physx::PxHitFlags(flags);
}

void PhysicsQuery::SyncIfAutomatic()
{
    if (m_Manager.GetAutoSyncTransforms())
        m_Manager.SyncTransforms();
}

bool PhysicsQuery::BeginSharedQuery()
{
    if (m_Delivering)
    {
        MORIX_LOG_ERROR("A physics query cannot run while another query is delivering its hits; it answers nothing.");
        return false;
    }
    SyncIfAutomatic();
    return true;
}

bool PhysicsQuery::RaycastTest(const Ray& ray, int32_t mask, PhysicsTriggerOption qti, float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    SyncIfAutomatic();
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    physx::PxRaycastBuffer buffer;
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), buffer, physx::PxHitFlags(0),
                   SceneQueryData(kFlagsTest), &filter);
    return buffer.hasBlock;
}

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
    m_HitResults.clear();
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || !BeginSharedQuery())
        return m_HitResults;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    AppendRaycastTouches touches(m_RaycastTouches.data(), static_cast<physx::PxU32>(m_RaycastTouches.size()), m_HitResults);
    DeliveryScope delivering(m_Delivering);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), touches, DefaultHitFlags(),
                   SceneQueryData(kFlagsFirst), &filter);
    return m_HitResults;
}

int32_t PhysicsQuery::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int32_t capacity, int32_t mask, PhysicsTriggerOption qti,
                                      float maxDistance)
{
    physx::PxScene* scene = GetPhysicsScene();
    if (capacity <= 0 || hits == nullptr || scene == nullptr || !BeginSharedQuery())
        return 0;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, static_cast<uint32_t>(mask), HitsTriggers(qti));
    CopyRaycastTouches touches(m_RaycastTouches.data(), static_cast<physx::PxU32>(m_RaycastTouches.size()), hits, capacity);
    DeliveryScope delivering(m_Delivering);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampedDistance(maxDistance), touches, DefaultHitFlags(),
                   SceneQueryData(kFlagsFirst), &filter);
    return touches.written;
}
} // namespace morix
