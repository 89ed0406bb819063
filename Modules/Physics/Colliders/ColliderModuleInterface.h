#pragma once
// The physics module interface's collider operations: the shape description of a collider
// (navigation-mesh building), the colliders of a hierarchy, and the capsule height that
// primitive creation sets.
//
// Main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct PhysicsColliderShape;
struct PhysicsModuleInterface;

// Box, sphere and capsule colliders; false for a null object, other objects and other collider
// classes.
bool GetColliderShape(Object* collider, PhysicsColliderShape& out);
// Appends the colliders of the game object and its descendants (inactive game objects only when
// asked); without includeDisabled the disabled ones are removed, the last taking their place.
void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Component*>& out);
// For a CapsuleCollider: its height, and the shape's geometry when it has one.
void SetCapsuleColliderHeight(Component& capsuleCollider, float height);

void InstallColliderInterfaceSlots(PhysicsModuleInterface& physics);
} // namespace morix
