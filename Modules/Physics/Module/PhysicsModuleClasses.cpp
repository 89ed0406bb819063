/*
 * Caches the scripting classes and methods of the physics assembly in one heap-allocated table.
 * The first successful GetPhysicsModuleClasses call builds it and registers the domain callbacks,
 * which from then on delete and rebuild it with each scripting domain. Pointers taken from the
 * table must not be kept across a domain reload.
 */
#include "Modules/Physics/Module/PhysicsModuleClasses.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
namespace
{
constexpr const char* kAssembly = "MorixEngine.PhysicsModule.dll";
constexpr const char* kNamespace = "MorixEngine";

PhysicsModuleClasses* s_Classes = nullptr;
bool s_DomainCallbacksRegistered = false;

void BuildClasses()
{
    // Allocates only when there is no table; otherwise the existing one is filled again in place.
    if (s_Classes == nullptr)
        s_Classes = MORIX_NEW(PhysicsModuleClasses, kMemScriptManager);
    s_Classes->boxCollider = FindManagedClassOrLog(kAssembly, kNamespace, "BoxCollider");
    s_Classes->capsuleCollider = FindManagedClassOrLog(kAssembly, kNamespace, "CapsuleCollider");
    s_Classes->collider = FindManagedClassOrLog(kAssembly, kNamespace, "Collider");
    s_Classes->collision = FindManagedClassOrLog(kAssembly, kNamespace, "Collision");
    s_Classes->contactPoint = FindManagedClassOrLog(kAssembly, kNamespace, "ContactPoint");
    s_Classes->controllerColliderHit = FindManagedClassOrLog(kAssembly, kNamespace, "ControllerColliderHit");
    s_Classes->meshCollider = FindManagedClassOrLog(kAssembly, kNamespace, "MeshCollider");
    s_Classes->raycast = FindManagedMethodOrLog(kAssembly, kNamespace, "Physics", "Raycast");
    s_Classes->raycastAll = FindManagedMethodOrLog(kAssembly, kNamespace, "Physics", "RaycastAll");
    s_Classes->raycastHit = FindManagedClassOrLog(kAssembly, kNamespace, "RaycastHit");
    s_Classes->sphereCollider = FindManagedClassOrLog(kAssembly, kNamespace, "SphereCollider");
}

void ReleaseClasses()
{
    MORIX_DELETE(s_Classes, kMemScriptManager);
    // The null makes the next request build a new table instead of reading freed memory.
    s_Classes = nullptr;
}

void OnDomainCreated()
{
    if (GetMonoManagerInstance() != nullptr)
        BuildClasses();
}
} // namespace

const PhysicsModuleClasses* GetPhysicsModuleClasses()
{
    if (s_Classes != nullptr)
        return s_Classes;
    if (GetMonoManagerInstance() == nullptr)
        return nullptr;
    BuildClasses();
    // The flag outlives the table, so a rebuild after ReleaseClasses does not register the
    // callbacks a second time.
    if (!s_DomainCallbacksRegistered)
    {
        RegisterDomainCallbacks(&OnDomainCreated, &ReleaseClasses);
        s_DomainCallbacksRegistered = true;
    }
    return s_Classes;
}
} // namespace morix
