/*
 * Caches the managed class and method pointers in one allocated record behind a file-level
 * pointer. The first GetPhysics2DModuleClasses call that finds a manager builds it and registers
 * two domain callbacks, which from then on free and refill it. Callers should therefore ask again
 * after a domain change instead of keeping the pointer.
 */
#include "Modules/Physics2D/Records/Physics2DModuleClasses.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
namespace
{
constexpr const char* kAssembly2D = "MorixEngine.Physics2DModule.dll";
constexpr const char* kNamespace2D = "MorixEngine";

Physics2DModuleClasses* s_Classes2D = nullptr;
bool s_DomainCallbacksRegistered2D = false;

void BuildClasses2D()
{
    if (s_Classes2D == nullptr)
        s_Classes2D = MORIX_NEW(Physics2DModuleClasses, kMemScriptManager);
    // The two records found by path are looked up without a message.
    s_Classes2D->collision2D = FindManagedClassOrLog(kAssembly2D, kNamespace2D, "Collision2D");
    s_Classes2D->contactPoint2D = FindManagedClassByPath(kAssembly2D, kNamespace2D, "ContactPoint2D");
    s_Classes2D->raycast = FindManagedMethodOrLog(kAssembly2D, kNamespace2D, "Physics2D", "Raycast");
    s_Classes2D->getRayIntersectionAll = FindManagedMethodOrLog(kAssembly2D, kNamespace2D, "Physics2D", "GetRayIntersectionAll");
    s_Classes2D->raycastHit2D = FindManagedClassByPath(kAssembly2D, kNamespace2D, "RaycastHit2D");
}

void ReleaseClasses2D()
{
    MORIX_DELETE(s_Classes2D, kMemScriptManager);
    // Nulling the pointer makes the next build allocate a new record instead of writing into the
    // freed one.
    s_Classes2D = nullptr;
}

void OnDomainCreated2D()
{
    // Without a manager the record stays null, and the next GetPhysics2DModuleClasses call tries
    // again.
    if (GetMonoManagerInstance() != nullptr)
        BuildClasses2D();
}
} // namespace

const Physics2DModuleClasses* GetPhysics2DModuleClasses()
{
    if (s_Classes2D != nullptr)
        return s_Classes2D;
    if (GetMonoManagerInstance() == nullptr)
        return nullptr;
    BuildClasses2D();
    // The flag outlives the record, so a rebuild after a release does not register the callbacks a
    // second time.
    if (!s_DomainCallbacksRegistered2D)
    {
        RegisterDomainCallbacks(&OnDomainCreated2D, &ReleaseClasses2D);
        s_DomainCallbacksRegistered2D = true;
    }
    return s_Classes2D;
}
} // namespace morix
