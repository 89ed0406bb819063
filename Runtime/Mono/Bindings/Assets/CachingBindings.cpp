// The internal calls of "MorixEngine.Caching", in two tables: the cache list and its settings
// (compression, space, the cache for writing, adding, ordering and removing caches, versions
// marked and cleared), and the reads of the download caches (a bundle's cached versions, as a
// new array or into a script's List<Hash128>, and the cache folders of the caching root). A
// refused call builds its exception, lets its engine strings go, then throws. Main thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The managed CacheIndex: the folder's name, then its used bytes (at most the largest int) and
// expiration time (its low 32 bits).
struct ManagedCacheIndex
{
    // A managed reference, so Caching_get_index stores it through the collector's write barrier
    // and not by assignment.
    MonoString* name;
    int32_t bytesUsed;
    int32_t expirationTime;
};
// An 8-byte pointer and two 4-byte integers: 8 + 4 + 4 = 16 with no padding. Array elements are
// addressed by this size, so a mismatch would misplace every element after the first. With 4-byte
// pointers the sum is 12 and the build stops here.
static_assert(sizeof(ManagedCacheIndex) == 16, "CacheIndex is 16 bytes per element");

dynamic_array<Hash128> CachedVersionsOf(MonoString* bundleName)
{
    dynamic_array<Hash128> versions(kMemTempAlloc);
    // The engine string made from the name is a temporary that ends with this statement, so only
    // the list of versions outlives the call.
    GetCachingManager().GetCachedVersions(ConvertManagedStringArgument(bundleName), versions);
    return versions;
}

// Copies the hashes as raw bytes, which needs no write barrier because they hold no managed
// references. The array must have room for every version; both callers size it from the same list.
// An empty list is skipped, as there may be no element 0 to address.
void CopyVersions(MonoArray* array, const dynamic_array<Hash128>& versions)
{
    if (array != nullptr && !versions.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Hash128)), versions.data(), versions.size() * sizeof(Hash128));
}

MonoArray* Caching_GetCachedVersions(MonoString* bundleName)
{
    const dynamic_array<Hash128> versions = CachedVersionsOf(bundleName);
    // A bundle with no cached versions gives an empty array; null means the array could not be
    // made.
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassHash128), sizeof(Hash128), versions.size());
    CopyVersions(array, versions);
    return array;
}

// Fills the list in place: its array kept when long enough, else one of exactly the count.
void Caching_GetCachedVersionsInternal(MonoString* bundleName, MonoObject* list)
{
    ManagedListLayout layout;
    // An object whose list layout cannot be read is left untouched, and the caching manager is not
    // asked at all.
    if (!GetManagedListLayout(list, layout))
        return;
    const dynamic_array<Hash128> versions = CachedVersionsOf(bundleName);
    const int32_t count = static_cast<int32_t>(versions.size());
    // This may give the list a new backing array, so the copy must go into the array returned
    // here. When none can be had, the list keeps its old count.
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    if (items == nullptr)
        return;
    CopyVersions(items, versions);
    // The count is set last, when the elements are in place. A longer array that was kept holds
    // old values past the count: 3 versions in an array of 8 leave 5 slots that are no part of the
    // list.
    SetManagedListCount(list, layout, count);
}

// Builds one CacheIndex per cache folder, written straight into the array's storage. The sizes are
// clamped before narrowing: 3,000,000,000 used bytes show as 2,147,483,647, where a bare cast
// would give -1,294,967,296.
MonoArray* Caching_get_index()
{
    dynamic_array<CacheFolderInfo> folders(kMemTempAlloc);
    GetCachingManager().GetCacheFolders(folders);
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassCacheIndex), sizeof(ManagedCacheIndex), folders.size());
    for (size_t i = 0; array != nullptr && i < folders.size(); ++i)
    {
        auto* element =
            static_cast<ManagedCacheIndex*>(ManagedArrayElementAddress(array, static_cast<int32_t>(i), sizeof(ManagedCacheIndex)));
        // The managed field is 32 bits: a folder past 2 GiB shows as full rather than negative.
        element->bytesUsed = static_cast<int32_t>(std::min<int64_t>(folders[i].bytesUsed, INT32_MAX));
        element->expirationTime = static_cast<int32_t>(folders[i].expirationTime);
        // The length is passed along, so the name does not depend on its terminator.
        MonoString* name = NewManagedStringWithLength(folders[i].name.c_str(), static_cast<uint32_t>(folders[i].name.length()));
        // The barrier tells the garbage collector that a heap object now refers to this string.
        // With a plain store the collector could miss the reference and reclaim a string still in
        // use.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(name));
    }
    return array;
}

// ---- The cache list and its settings

void ThrowIfRefused(MonoException* refusal)
{
    // A null refusal means the call went through, so callers can end with this unconditionally.
    if (refusal != nullptr)
        ThrowManagedException(refusal);
}

bool Caching_get_compressionEnabled() { return GetCachingManager().GetCompressionEnabled(); }
void Caching_set_compressionEnabled(bool enabled) { GetCachingManager().SetCompressionEnabled(enabled); }
bool Caching_get_ready() { return GetCachingManager().IsReady(); }
int32_t Caching_get_cacheCount() { return static_cast<int32_t>(GetCachingManager().GetCacheCount()); }
bool Caching_ClearCache() { return GetCachingManager().ClearCache(); }
bool Caching_ClearCache_Int(int32_t seconds) { return GetCachingManager().ClearExpired(seconds); }

// The cache for writing exists from the manager's start; before it the reads are 0.
template<typename Result, typename Read>
Result OfWritingCache(Result neutral, Read read)
{
    // Asked for on every call and not kept, so a script that selects another cache for writing
    // sees that cache's values from the next read on.
    Cache* cache = GetCachingManager().GetCurrentCacheForWriting();
    return cache != nullptr ? read(*cache) : neutral;
}

int32_t Caching_get_expirationDelay()
{
    return OfWritingCache(int32_t{0}, [](Cache& cache) { return cache.GetExpirationDelay(); });
}
void Caching_set_expirationDelay(int32_t seconds)
{
    // The setters borrow the same helper. The bool only gives it something to return and is
    // dropped here; without a cache for writing the lambda does not run and nothing is stored.
    OfWritingCache(false, [seconds](Cache& cache) {
        cache.SetExpirationDelay(seconds);
        return true;
    });
}
int64_t Caching_get_maximumAvailableDiskSpace()
{
    // The neutral value is int64_t{0} and not a bare 0, because Result is deduced from it alone:
    // an int would cut the byte counts to 32 bits.
    return OfWritingCache(int64_t{0}, [](Cache& cache) { return cache.GetMaximumAvailableDiskSpace(); });
}
void Caching_set_maximumAvailableDiskSpace(int64_t bytes)
{
    OfWritingCache(false, [bytes](Cache& cache) {
        cache.SetMaximumAvailableDiskSpace(bytes);
        return true;
    });
}
int64_t Caching_get_spaceOccupied()
{
    return OfWritingCache(int64_t{0}, [](Cache& cache) { return cache.GetUsedBytes(); });
}
// The budget left, without asking the disk.
int64_t Caching_get_spaceFree()
{
    return OfWritingCache(int64_t{0}, [](Cache& cache) {
        const int64_t maximum = cache.GetMaximumAvailableDiskSpace();
        const int64_t used = cache.GetUsedBytes();
        // Never negative, even when more is used than the maximum allows: a maximum of 100 with 30
        // used gives 70, with 130 used it gives 0.
        return maximum > used ? maximum - used : 0;
    });
}

// Scripts hold a cache by its integer handle, with -1 for none. The result is written in either
// case, so it already holds -1 when the exception for a bad position is thrown.
void Caching_GetCacheAt_Injected(int32_t position, int32_t* result)
{
    MonoException* refusal = nullptr;
    Cache* cache = GetCachingManager().GetCacheAt(position);
    *result = cache != nullptr ? cache->GetHandle() : -1;
    if (cache == nullptr)
        refusal = CreateIndexOutOfRangeException("Invalid input cache index %d", position);
    ThrowIfRefused(refusal);
}

// An empty path is refused with an exception, while a path that belongs to no cache is an ordinary
// answer of -1.
void Caching_GetCacheByPath_Injected(MonoString* path, int32_t* result)
{
    MonoException* refusal = nullptr;
    {
        // The inner block exists to end this string's life before ThrowIfRefused runs; a throw
        // inside it would skip the destructor and leak the text. That is also why refusal is
        // declared outside the block.
        const String text = ConvertManagedStringArgument(path);
        *result = -1;
        if (text.empty())
            refusal = CreateArgumentException("Invalid empty input cache path.");
        else if (Cache* cache = GetCachingManager().FindCacheByPath(text))
            *result = cache->GetHandle();
    }
    ThrowIfRefused(refusal);
}

void Caching_AddCache_Injected(MonoString* path, bool readOnly, int32_t* result)
{
    // The manager's answer goes to the script as it is. Nothing here throws, so the string needs
    // no block of its own.
    const String text = ConvertManagedStringArgument(path);
    *result = GetCachingManager().AddCache(text.c_str(), readOnly);
}

bool Caching_RemoveCache_Injected(const int32_t* handle)
{
    // The manager removes by position, so the handle is translated first; a negative position
    // means no cache has it. The position is used at once, since it holds only while the list
    // stays unchanged. With no engine string alive, the refusal can be thrown directly.
    const int32_t position = GetCachingManager().GetCacheIndex(*handle);
    if (position < 0)
        ThrowManagedException(CreateInvalidOperationException("Input cache is invalid."));
    return GetCachingManager().RemoveCacheAt(position);
}

// src is looked up first, so a pair of unknown caches reports src.
void MoveCache(const int32_t* source, const int32_t* destination, bool after)
{
    // Serves both move calls, with after choosing the side. Either handle being unknown refuses
    // the call before the list is touched. Moving a cache next to itself matches none of the
    // branches below, so it leaves the order alone and is no error.
    MonoException* refusal = nullptr;
    Cache* from = GetCachingManager().FindCacheByHandle(*source);
    Cache* to = from != nullptr ? GetCachingManager().FindCacheByHandle(*destination) : nullptr;
    if (from == nullptr)
        refusal = CreateArgumentException("Cache src is invalid.");
    else if (to == nullptr)
        refusal = CreateArgumentException("Cache dst is invalid.");
    else if (from != to && after)
        GetCachingManager().MoveCacheAfter(from, to);
    else if (from != to)
        GetCachingManager().MoveCacheBefore(from, to);
    ThrowIfRefused(refusal);
}

void Caching_MoveCacheBefore_Injected(const int32_t* source, const int32_t* destination) { MoveCache(source, destination, false); }
void Caching_MoveCacheAfter_Injected(const int32_t* source, const int32_t* destination) { MoveCache(source, destination, true); }

// Gives a missing cache the same -1 that GetCacheAt and GetCacheByPath write.
int32_t HandleOf(const Cache* cache) { return cache != nullptr ? cache->GetHandle() : -1; }
void Caching_get_defaultCache_Injected(int32_t* result) { *result = HandleOf(GetCachingManager().GetDefaultCache()); }
void Caching_get_currentCacheForWriting_Injected(int32_t* result) { *result = HandleOf(GetCachingManager().GetCurrentCacheForWriting()); }

// Refuses an unknown handle first, then a read-only cache, so the manager is only ever given a
// known cache that can be written. A refusal leaves the current choice as it was.
void Caching_set_currentCacheForWriting_Injected(const int32_t* handle)
{
    MonoException* refusal = nullptr;
    Cache* cache = GetCachingManager().FindCacheByHandle(*handle);
    if (cache == nullptr)
        refusal = CreateInvalidOperationException("The input cache is invalid.");
    else if (cache->IsReadOnly())
        refusal = CreateInvalidOperationException("The input cache '%s' is readonly.", cache->GetPath().c_str());
    else
        GetCachingManager().SetCurrentCacheForWriting(cache);
    ThrowIfRefused(refusal);
}

bool Caching_IsVersionCached_Injected(MonoString* url, MonoString* name, const Hash128* hash)
{
    // Both converted strings are temporaries that live until the manager has answered, and the
    // hash is read through the address the script side passed.
    return GetCachingManager().IsVersionCached(ConvertManagedStringArgument(url), ConvertManagedStringArgument(name), *hash);
}
bool Caching_MarkAsUsed_Injected(MonoString* url, MonoString* name, const Hash128* hash)
{
    return GetCachingManager().MarkAsUsed(ConvertManagedStringArgument(url), ConvertManagedStringArgument(name), *hash);
}
bool Caching_ClearCachedVersionInternal_Injected(MonoString* name, const Hash128* hash)
{
    return GetCachingManager().ClearCachedVersion(ConvertManagedStringArgument(name), *hash);
}
bool Caching_ClearCachedVersions_Injected(MonoString* name, const Hash128* hash, bool keepHash)
{
    return GetCachingManager().ClearCachedVersions(ConvertManagedStringArgument(name), *hash, keepHash);
}

// clang-format off
#define MORIX_CACHING_LIST_CALLS(CALL) \
    CALL("Caching", get_compressionEnabled, Caching_get_compressionEnabled) \
    CALL("Caching", set_compressionEnabled, Caching_set_compressionEnabled) \
    CALL("Caching", get_ready, Caching_get_ready) \
    CALL("Caching", get_cacheCount, Caching_get_cacheCount) \
    CALL("Caching", ClearCache, Caching_ClearCache) \
    CALL("Caching", ClearCache_Int, Caching_ClearCache_Int) \
    CALL("Caching", get_expirationDelay, Caching_get_expirationDelay) \
    CALL("Caching", set_expirationDelay, Caching_set_expirationDelay) \
    CALL("Caching", get_maximumAvailableDiskSpace, Caching_get_maximumAvailableDiskSpace) \
    CALL("Caching", set_maximumAvailableDiskSpace, Caching_set_maximumAvailableDiskSpace) \
    CALL("Caching", get_spaceOccupied, Caching_get_spaceOccupied) \
    CALL("Caching", get_spaceFree, Caching_get_spaceFree) \
    CALL("Caching", GetCacheAt_Injected, Caching_GetCacheAt_Injected) \
    CALL("Caching", GetCacheByPath_Injected, Caching_GetCacheByPath_Injected) \
    CALL("Caching", AddCache_Injected, Caching_AddCache_Injected) \
    CALL("Caching", RemoveCache_Injected, Caching_RemoveCache_Injected) \
    CALL("Caching", MoveCacheBefore_Injected, Caching_MoveCacheBefore_Injected) \
    CALL("Caching", MoveCacheAfter_Injected, Caching_MoveCacheAfter_Injected) \
    CALL("Caching", get_defaultCache_Injected, Caching_get_defaultCache_Injected) \
    CALL("Caching", get_currentCacheForWriting_Injected, Caching_get_currentCacheForWriting_Injected) \
    CALL("Caching", set_currentCacheForWriting_Injected, Caching_set_currentCacheForWriting_Injected) \
    CALL("Caching", IsVersionCached_Injected, Caching_IsVersionCached_Injected) \
    CALL("Caching", MarkAsUsed_Injected, Caching_MarkAsUsed_Injected) \
    CALL("Caching", ClearCachedVersionInternal_Injected, Caching_ClearCachedVersionInternal_Injected) \
    CALL("Caching", ClearCachedVersions_Injected, Caching_ClearCachedVersions_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCachingList, MORIX_CACHING_LIST_CALLS)

// clang-format off
#define MORIX_CACHING_CALLS(CALL) \
    CALL("Caching", GetCachedVersions, Caching_GetCachedVersions) \
    CALL("Caching", GetCachedVersionsInternal, Caching_GetCachedVersionsInternal) \
    CALL("Caching", get_index, Caching_get_index)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCaching, MORIX_CACHING_CALLS)
} // namespace

// The class's calls are split over two registrars. This one covers the three reads of the download
// caches, RegisterCaching2Bindings the cache list and its settings; a new call belongs in just one
// of the two lists.
void RegisterCachingBindings() { RegisterInternalCallTable(kCachingNames, kCachingFunctions); }
void RegisterCaching2Bindings() { RegisterInternalCallTable(kCachingListNames, kCachingListFunctions); }
} // namespace morix
