#pragma once

#include "Runtime/Foundation/Utilities/CommonHandles.h"
// Interfaces through which engine code reaches optional modules. A module registers its
// interface when it starts and removes it when it stops; callers answer "no module" when the
// pointer is null.
//
// Threads: registered on the main thread at module start-up and shutdown; read on the main
// thread.

namespace morix
{
// The 3D physics module.
class PhysicsModuleInterface
{
public:
    // Stores the capsule collider's height when it differs and updates its physics shape.
    virtual void SetCapsuleColliderHeight(Component& capsuleCollider, float height) = 0;

protected:
    ~PhysicsModuleInterface() = default;
};

// Null removes the interface.
void SetPhysicsInterface(PhysicsModuleInterface* physics);
PhysicsModuleInterface* GetPhysicsInterface();
} // namespace morix
