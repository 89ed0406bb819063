#pragma once
// The managed classes and methods of "MorixEngine.PhysicsModule.dll" the module uses, looked up
// on first use (a missing one is logged by the lookup and left null) and rebuilt with every
// scripting domain: released before a domain unloads, looked up again after one is created.
//
// Main thread.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct PhysicsModuleClasses
{
    MonoClass* boxCollider;
    MonoClass* capsuleCollider;
    MonoClass* collider;
    MonoClass* collision;
    MonoClass* contactPoint;
    MonoClass* controllerColliderHit;
    MonoClass* meshCollider;
    MonoMethod* raycast;
    MonoMethod* raycastAll;
    MonoClass* raycastHit;
    MonoClass* sphereCollider;
};

// Null while no scripting manager has loaded the assemblies.
const PhysicsModuleClasses* GetPhysicsModuleClasses();
} // namespace morix
