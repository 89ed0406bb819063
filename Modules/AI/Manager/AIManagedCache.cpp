/*
 * Keeps one set of managed handles per scripting domain and calls the navigation pre-update method
 * through it. GetAIManagedCache registers the make and release callbacks on its first call, then
 * tries the look-up itself; a flag limits that look-up to one run until the next release.
 * ReleaseAIManagedCache deletes the cache, so a pointer from the getter must not be kept across a
 * domain unload.
 */
#include "Modules/AI/Manager/AIManagedCache.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
const char* const kAIModuleAssembly = "MorixEngine.AIModule.dll";

namespace
{
constexpr const char* kNamespace = "MorixEngine.AI";

AIManagedCache* s_Cache = nullptr;
// Whether this domain's look-up ran: a game without the assembly looks once per domain, not
// once per frame.
bool s_LookedUp = false;
bool s_DomainCallbacksRegistered = false;

void MakeAIManagedCache()
{
    // Without a scripting manager the flag stays false, so a call made too early does not use up
    // the domain's one look-up.
    if (s_LookedUp || GetMonoManagerInstance() == nullptr)
        return;
    s_LookedUp = true;
    // A game without the module's assembly has no managed navigation: its look-up would only log.
    MonoClass* navMesh = FindManagedClassByPath(kAIModuleAssembly, kNamespace, "NavMesh");
    if (navMesh == nullptr)
        return;
    s_Cache = MORIX_NEW(AIManagedCache, kMemScriptManager);
    if (s_Cache == nullptr)
        return;
    s_Cache->navMeshPreUpdate = FindManagedMethodOrLog(kAIModuleAssembly, kNamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    s_Cache->navMeshBuildSource = FindManagedClassByPath(kAIModuleAssembly, kNamespace, "NavMeshBuildSource");
    s_Cache->navMeshTriangulation = FindManagedClassByPath(kAIModuleAssembly, kNamespace, "NavMeshTriangulation");
}
} // namespace

const AIManagedCache* GetAIManagedCache()
{
    if (!s_DomainCallbacksRegistered)
    {
        RegisterDomainCallbacks(&MakeAIManagedCache, &ReleaseAIManagedCache);
        s_DomainCallbacksRegistered = true;
    }
    MakeAIManagedCache();
    return s_Cache;
}

void ReleaseAIManagedCache()
{
    if (s_Cache != nullptr)
        MORIX_DELETE(s_Cache, kMemScriptManager);
    s_Cache = nullptr;
    // Reset even when no cache was made: the next domain may have the assembly this one lacked.
    s_LookedUp = false;
}

void CallNavMeshPreUpdate()
{
    const AIManagedCache* cache = GetAIManagedCache();
    // A cache with a null method is possible, as the cache is made once the "NavMesh" class is
    // found.
    if (cache == nullptr || cache->navMeshPreUpdate == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(cache->navMeshPreUpdate);
    MonoException* exception = nullptr;
    call.InvokeForObject(&exception);
}
} // namespace morix
