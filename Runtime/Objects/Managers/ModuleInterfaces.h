#pragma once
// Interfaces through which engine code reaches optional modules. Each interface is a record
// of the module's operations (see Runtime/Foundation/Callbacks/UpCallSlot.h): the module
// installs its record when it starts and removes it when it stops; callers answer "no
// module" when the getter gives null.
//
// Threads: installed on the main thread at module start-up and shutdown; read from any
// thread.

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
// The 3D physics module. Its operations keep the names they are called by, so call sites
// read GetPhysicsInterface()->SetCapsuleColliderHeight(...).
struct PhysicsModuleInterface
{
    // Stores the capsule collider's height when it differs and updates its physics shape.
    void (*SetCapsuleColliderHeight)(Component& capsuleCollider, float height) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetPhysicsInterface(const PhysicsModuleInterface* physics);
const PhysicsModuleInterface* GetPhysicsInterface();

// The animation module (PropertyBinder.h).
class PropertyBinder;
enum BoundPropertyKind : int32_t;
struct AnimationModuleInterface
{
    // Keeps the binder in the slot of the kind and records the pair (class, kind): the binder
    // then serves properties of that class and of the classes derived from it.
    void (*RegisterBindingInterface)(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) = nullptr;
};

void SetAnimationInterface(const AnimationModuleInterface* animation);
const AnimationModuleInterface* GetAnimationInterface();
} // namespace morix
