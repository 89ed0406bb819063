// The internal calls of "MorixEngine.Caching" that read the download caches: a bundle's cached
// versions, as a new array or into a script's List<Hash128>, and the cache folders of the
// caching root. They throw nothing; an unknown bundle name has no versions. The rest of the
// class (compression, space, the cache list's changes, clearing) comes with the web requests.
// Main thread, where scripts run.

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The managed CacheIndex: the folder's name, then its used bytes and expiration time, each
// the low 32 bits.
struct ManagedCacheIndex
{
    MonoString* name;
    int32_t bytesUsed;
    int32_t expirationTime;
};
static_assert(sizeof(ManagedCacheIndex) == 16, "CacheIndex is 16 bytes per element");

dynamic_array<Hash128> CachedVersionsOf(MonoString* bundleName)
{
    dynamic_array<Hash128> versions(kMemTempAlloc);
    GetCachingManager().GetCachedVersions(ConvertManagedStringArgument(bundleName), versions);
    return versions;
}

void CopyVersions(MonoArray* array, const dynamic_array<Hash128>& versions)
{
    if (array != nullptr && !versions.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Hash128)), versions.data(), versions.size() * sizeof(Hash128));
}

MonoArray* Caching_GetCachedVersions(MonoString* bundleName)
{
    const dynamic_array<Hash128> versions = CachedVersionsOf(bundleName);
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassHash128), sizeof(Hash128), versions.size());
    CopyVersions(array, versions);
    return array;
}

// Fills the list in place: its array kept when long enough, else one of exactly the count.
void Caching_GetCachedVersionsInternal(MonoString* bundleName, MonoObject* list)
{
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return;
    const dynamic_array<Hash128> versions = CachedVersionsOf(bundleName);
    const int32_t count = static_cast<int32_t>(versions.size());
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    if (items == nullptr)
        return;
    CopyVersions(items, versions);
    SetManagedListCount(list, layout, count);
}

MonoArray* Caching_get_index()
{
    dynamic_array<CacheFolderInfo> folders(kMemTempAlloc);
    GetCachingManager().GetCacheFolders(folders);
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassCacheIndex), sizeof(ManagedCacheIndex), folders.size());
    for (size_t i = 0; array != nullptr && i < folders.size(); ++i)
    {
        auto* element = static_cast<ManagedCacheIndex*>(ManagedArrayElementAddress(array, static_cast<int32_t>(i), sizeof(ManagedCacheIndex)));
        element->bytesUsed = static_cast<int32_t>(folders[i].bytesUsed);
        element->expirationTime = static_cast<int32_t>(folders[i].expirationTime);
        MonoString* name = NewManagedStringWithLength(folders[i].name.c_str(), static_cast<uint32_t>(folders[i].name.length()));
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(name));
    }
    return array;
}

// clang-format off
#define MORIX_CACHING_CALLS(CALL) \
    CALL("Caching", GetCachedVersions, Caching_GetCachedVersions) \
    CALL("Caching", GetCachedVersionsInternal, Caching_GetCachedVersionsInternal) \
    CALL("Caching", get_index, Caching_get_index)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCaching, MORIX_CACHING_CALLS)
} // namespace

void RegisterCachingBindings() { RegisterInternalCallTable(kCachingNames, kCachingFunctions); }
} // namespace morix
