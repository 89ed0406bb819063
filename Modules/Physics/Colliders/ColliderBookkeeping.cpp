/*
 * Ties colliders to the transform system through a count per game object. When a count rises from
 * zero or falls back to it, interest in transform changes is switched on or off, and that interest
 * is what later brings changes back here. Scale and pose changes are pulled from the dispatch by
 * SyncColliderTransforms, while hierarchy changes arrive as handles in ColliderHierarchyChanged.
 * Both turn a handle into its game object and visit the colliders on it. The counts live in the
 * physics interest map, and the pending message list is the one piece of state held here.
 */
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Records/PendingPhysicsMessage.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"
#include "Modules/Physics/Records/PhysicsTransformSystems.h"

namespace morix
{
namespace
{
// Colliders link entries they own into this list, as MeshCollider does with m_PendingMessage, so
// an entry has to be unlinked before its collider goes away.
PendingPhysicsMessageList s_PendingMessages;

void SetColliderTransformInterest(GameObject* gameObject, bool on)
{
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    // A system index of -1 means there is no such system, and its interest is left alone. The
    // hierarchy interest is set outside the dispatch check because it does not go through the
    // dispatch.
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && transform->GetHierarchy() != nullptr)
    {
        // Asking first skips the set call when the interest already has the wanted value.
        for (int32_t system : {systems.scale, systems.positionRotation})
            if (system != -1 && dispatch->IsSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), system) != on)
                transform->SetSystemInterested(system, on);
    }
    if (systems.hierarchy != -1 && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), systems.hierarchy,
                                                              on);
}

template<class Visit>
void ForEachCollider(GameObject& gameObject, Visit visit)
{
    // The component count is read again on each pass, so the index stays below the current count
    // even if a visit changes the component list.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(Collider::GetStaticTypeRecord()))
            visit(*static_cast<Collider*>(component));
    }
}

GameObject* GameObjectOf(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}
} // namespace

void RegisterColliderGameObject(Collider& collider, bool add)
{
    PhysicsInterestMap* map = GetPhysicsTransformInterestMap();
    if (map == nullptr)
        return;
    GameObject* gameObject = collider.GetGameObjectPtr();
    // Colliders without a game object share the entry of ID 0. Their count is kept like the
    // others, but switching interest does nothing for them, as there is no transform.
    const InstanceID id = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
    if (add)
    {
        // The lookup creates a missing entry with count zero, so the first collider brings it to
        // 1. With two colliders on one object the count goes 1, 2, and only the first step
        // switches the interest on; removing them goes 1, 0, and only the last step switches it
        // off.
        int32_t& count = (*map)[id];
        if (++count == 1)
            SetColliderTransformInterest(gameObject, true);
        return;
    }
    auto entry = map->find(id);
    if (entry == map->end())
        return;
    if (--entry->value() <= 0)
    {
        map->erase(entry);
        SetColliderTransformInterest(gameObject, false);
    }
}

int32_t GetColliderGameObjectCount(InstanceID gameObject)
{
    const PhysicsInterestMap* map = GetPhysicsTransformInterestMap();
    if (map == nullptr)
        return 0;
    auto entry = map->find(gameObject);
    return entry != map->end() ? entry->value() : 0;
}

void DropColliderPairs(Collider& collider)
{
    if (const PhysicsTriggerPairHooks* hooks = GetPhysicsTriggerPairHooks(); hooks != nullptr && hooks->dropPairsOfCollider != nullptr)
        hooks->dropPairsOfCollider(collider);
}

void RefreshTriggerStayForCollider(Collider& collider)
{
    if (const PhysicsTriggerPairHooks* hooks = GetPhysicsTriggerPairHooks(); hooks != nullptr && hooks->refreshStayOfCollider != nullptr)
        hooks->refreshStayOfCollider(collider);
}

PendingPhysicsMessageList& GetPendingPhysicsMessages() { return s_PendingMessages; }

void SyncColliderTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    if (dispatch == nullptr || systems.scale == -1 || systems.positionRotation == -1)
        return;
    // Each system owns one bit of the mask: index 3, for example, gives 1 << 3 = 8. The -1 check
    // above must come first, since a shift by a negative count is undefined.
    const uint64_t scaleBit = uint64_t(1) << systems.scale;
    const uint64_t poseBit = uint64_t(1) << systems.positionRotation;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dynamic_array<uint64_t> bits(kMemTempAlloc);
    const uint32_t count = dispatch->GetChangedTransformsWithBits(scaleBit | poseBit, handles, bits);
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject* gameObject = GameObjectOf(handles[i]);
        if (gameObject == nullptr)
            continue;
        // One entry can carry both bits. The scale goes first and the pose call passes false,
        // since ScaleChanged has already dealt with the scale. handles and bits run in parallel,
        // so index i belongs to the same transform in both.
        ForEachCollider(*gameObject, [&](Collider& collider) {
            if ((bits[i] & scaleBit) != 0)
                collider.ScaleChanged();
            if ((bits[i] & poseBit) != 0)
                collider.TransformChanged(false);
        });
    }
}

void ColliderHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (GameObject* gameObject = GameObjectOf(handles[i]))
            ForEachCollider(*gameObject, [](Collider& collider) { collider.ReattachIfRigidbodyChanged(); });
}
} // namespace morix
