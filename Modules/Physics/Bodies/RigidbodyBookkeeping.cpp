/*
 * Holds two kinds of intrusive list at file scope, one array indexed by hierarchy depth and one
 * list of interpolation records, and forwards pair and transform-interest requests to other
 * systems. Depth links belong to the caller and are only threaded through the lists, while
 * interpolation records are allocated and freed here. The pair calls go through an optional hook
 * record and do nothing when it, or the entry they need, is absent.
 */
#include "Modules/Physics/Bodies/RigidbodyBookkeeping.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"
#include "Modules/Physics/Records/PhysicsTransformSystems.h"

namespace morix
{
namespace
{
IntrusiveList<RigidbodyDepthLink> s_DepthLists[kRigidbodyDepthListCount];
IntrusiveList<RigidbodyInterpolationInfo> s_InterpolationList;
} // namespace

void AddRigidbodyToDepthList(RigidbodyDepthLink& link, int32_t depth)
{
    // List 63 is shared by depths 63 and up, so bodies in it keep only the order they were added
    // in, not parent before child.
    if (depth > kRigidbodyDepthListCount - 2)
    {
        MORIX_LOG_ERROR("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kRigidbodyDepthListCount - 1;
    }
    if (depth < 0)
        depth = 0;
    s_DepthLists[depth].PushBack(link);
}

IntrusiveList<RigidbodyDepthLink>& GetRigidbodyDepthList(int32_t depth)
{
    // Clamps without logging: -3 gives list 0 and 64 gives list 63, so the index stays inside the
    // array.
    return s_DepthLists[depth < 0 ? 0 : (depth >= kRigidbodyDepthListCount ? kRigidbodyDepthListCount - 1 : depth)];
}

RigidbodyInterpolationInfo* CreateRigidbodyInterpolationInfo(Rigidbody& body)
{
    RigidbodyInterpolationInfo* record = MORIX_NEW(RigidbodyInterpolationInfo, kMemNewDelete);
    record->body = &body;
    s_InterpolationList.PushBack(*record);
    return record;
}

void DeleteRigidbodyInterpolationInfo(RigidbodyInterpolationInfo* record)
{
    if (record == nullptr)
        return;
    // Unlinking must come before the free, or the neighbours would keep pointers into released
    // memory. The caller's own pointer is not cleared.
    record->RemoveFromList();
    MORIX_DELETE(record, kMemNewDelete);
}

IntrusiveList<RigidbodyInterpolationInfo>& GetRigidbodyInterpolationList() { return s_InterpolationList; }

void SetRigidbodyTransformInterest(Rigidbody& body, bool interested)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (transform == nullptr || dispatch == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    // An id of -1 is skipped, and so is a system whose interest already matches.
    for (int32_t system : {systems.full, systems.animation})
        if (system != -1 && dispatch->IsSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), system) != interested)
            transform->SetSystemInterested(system, interested);
}

void DropRigidbodyPairs(Rigidbody& body)
{
    if (const PhysicsTriggerPairHooks* hooks = GetPhysicsTriggerPairHooks(); hooks != nullptr && hooks->dropPairsOfRigidbody != nullptr)
        hooks->dropPairsOfRigidbody(body);
}

void RefreshTriggerStayForRigidbody(Rigidbody& body)
{
    if (const PhysicsTriggerPairHooks* hooks = GetPhysicsTriggerPairHooks(); hooks != nullptr && hooks->refreshStayOfRigidbody != nullptr)
        hooks->refreshStayOfRigidbody(body);
}

void UnlinkAllRigidbodyLists()
{
    // Nothing is freed here: an interpolation record still needs DeleteRigidbodyInterpolationInfo.
    for (IntrusiveList<RigidbodyDepthLink>& list : s_DepthLists)
        list.UnlinkAll();
    s_InterpolationList.UnlinkAll();
}
} // namespace morix
