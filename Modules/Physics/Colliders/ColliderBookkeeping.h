#pragma once
// The physics manager's book of colliders: which game objects' transforms the registered
// colliders watch, the messages colliders leave for the next step, the push of changed
// collider transforms into PhysX and the re-attachment after re-parenting. The trigger-pair
// calls reach the live overlaps the simulation keeps.
//
// Main thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Collider;
struct PendingPhysicsMessageList;
struct TransformHierarchyHandle;

// Counts the collider in or out of its game object's entry (instance ID 0 without one); the
// first in and the last out switch the transform's interest in the scale, position-and-rotation
// and hierarchy systems.
void RegisterColliderGameObject(Collider& collider, bool add);
// The colliders' registrations of a game object (0 when none).
int32_t GetColliderGameObjectCount(InstanceID gameObject);

// The pairs of the collider are flagged as removed; the stay bookkeeping of its pairs refreshed.
void DropColliderPairs(Collider& collider);
void RefreshTriggerStayForCollider(Collider& collider);

// The list colliders link their pending messages into.
PendingPhysicsMessageList& GetPendingPhysicsMessages();

// Pushes the collider transforms changed since the last push: a scale change first, then a
// position or rotation change, for every collider of each changed game object.
void SyncColliderTransforms();
// The hierarchy system's callback: the colliders of re-parented game objects re-attach.
void ColliderHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count);
} // namespace morix
