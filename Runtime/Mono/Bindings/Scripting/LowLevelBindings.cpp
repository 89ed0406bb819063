// The internal calls of "MorixEngine.AtomicSafetyHandle", "UnsafeUtility",
// "PropertyNameUtils", "ScriptingRuntime" and "Cache". Safety handles arrive by reference in
// their native layout (node pointer, version); a failed check throws InvalidOperationException
// through the handler the runtime installs (MonoModule.cpp) and does not return. These calls
// keep no state and may run on any attached thread, as managed job code calls them.
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/AtomicSafetyHandle.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Services/ScriptFacingServices.h"

namespace morix
{
namespace
{
// ---- AtomicSafetyHandle

void AtomicSafetyHandle_Create_Injected(AtomicSafetyHandle* handle) { *handle = AtomicSafetyHandle::Create(); }
void AtomicSafetyHandle_Release_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::Release(*handle); }
// The flag is ORed into the version field of the handle the script passed in, leaving the other
// version bits as they were. Nothing is written through the node pointer here, so a copy of the
// handle made before this call does not carry the flag.
void AtomicSafetyHandle_PrepareUndisposable(AtomicSafetyHandle* handle) { handle->version |= AtomicSafetyHandle::kDisallowDeallocate; }
void AtomicSafetyHandle_UseSecondaryVersion(AtomicSafetyHandle* handle) { AtomicSafetyHandle::UseSecondaryVersion(*handle); }
void AtomicSafetyHandle_CheckWriteAndBumpSecondaryVersion_Injected(AtomicSafetyHandle* handle)
{
    // The handle is dereferenced in place, as in the neighbouring calls, because the managed side
    // owns the struct and passes its address. A copy taken here would keep any change to the
    // handle's fields from reaching the script.
    AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion(*handle);
}
// Nothing waits: no job of this player holds buffers when a script releases them.
void AtomicSafetyHandle_EnforceAllBufferJobsHaveCompletedAndRelease_Injected(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::Release(*handle);
}
// The three checks below return nothing: passing means coming back, failing means leaving through
// the throw. No native object with a destructor is alive in them, so nothing is left undone when
// the throw skips their frames.
void AtomicSafetyHandle_CheckReadAndThrowNoEarlyOut_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckRead(*handle); }
void AtomicSafetyHandle_CheckWriteAndThrowNoEarlyOut_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckWrite(*handle); }
void AtomicSafetyHandle_CheckDeallocateAndThrow_Injected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckDeallocate(*handle); }
void AtomicSafetyHandle_CheckGetSecondaryDataPointerAndThrow_Injected(AtomicSafetyHandle*) {}

// Each row gives the managed class, the managed method and the native function. The table macro
// below takes the whole list, and the registrar at the end of the file hands over the resulting
// names and functions. A new call therefore needs one row here, and its native signature has to
// match the managed declaration.
#define MORIX_ATOMIC_SAFETY_HANDLE_CALLS(CALL)                                                                                             \
    CALL("AtomicSafetyHandle", Create_Injected, AtomicSafetyHandle_Create_Injected)                                                        \
    CALL("AtomicSafetyHandle", Release_Injected, AtomicSafetyHandle_Release_Injected)                                                      \
    CALL("AtomicSafetyHandle", PrepareUndisposable, AtomicSafetyHandle_PrepareUndisposable)                                                \
    CALL("AtomicSafetyHandle", UseSecondaryVersion, AtomicSafetyHandle_UseSecondaryVersion)                                                \
    CALL("AtomicSafetyHandle", CheckWriteAndBumpSecondaryVersion_Injected, AtomicSafetyHandle_CheckWriteAndBumpSecondaryVersion_Injected)  \
    CALL("AtomicSafetyHandle", EnforceAllBufferJobsHaveCompletedAndRelease_Injected,                                                       \
         AtomicSafetyHandle_EnforceAllBufferJobsHaveCompletedAndRelease_Injected)                                                          \
    CALL("AtomicSafetyHandle", CheckReadAndThrowNoEarlyOut_Injected, AtomicSafetyHandle_CheckReadAndThrowNoEarlyOut_Injected)              \
    CALL("AtomicSafetyHandle", CheckWriteAndThrowNoEarlyOut_Injected, AtomicSafetyHandle_CheckWriteAndThrowNoEarlyOut_Injected)            \
    CALL("AtomicSafetyHandle", CheckDeallocateAndThrow_Injected, AtomicSafetyHandle_CheckDeallocateAndThrow_Injected)                      \
    CALL("AtomicSafetyHandle", CheckGetSecondaryDataPointerAndThrow_Injected,                                                              \
         AtomicSafetyHandle_CheckGetSecondaryDataPointerAndThrow_Injected)
MORIX_DEFINE_BINDING_TABLES(kAtomicSafetyHandle, MORIX_ATOMIC_SAFETY_HANDLE_CALLS)

// ---- UnsafeUtility

// The allocator numbers scripts pass.
enum UnsafeAllocator : int32_t
{
    kUnsafeAllocatorTemp = 2,
    kUnsafeAllocatorTempJob = 3,
    kUnsafeAllocatorPersistent = 4,
};

// Turns a script's allocator number into the label the memory system wants: 3 gives
// kMemTempJobAlloc, while 1 or 5 gives false. On false the label is left untouched, so callers
// must test the result before using it. Malloc and Free both go through here, which keeps a
// block's label the same at both ends as long as the script passes the same number twice.
bool LabelOfAllocator(int32_t allocator, MemoryLabel& label)
{
    switch (allocator)
    {
        case kUnsafeAllocatorTemp: label = kMemTempAlloc; return true;
        case kUnsafeAllocatorTempJob: label = kMemTempJobAlloc; return true;
        case kUnsafeAllocatorPersistent: label = kMemNativeArray; return true;
        default: return false;
    }
}

// The memory system rounds alignments up to 16; one that is no power of two goes up to the next.
size_t UsableAlignment(int32_t alignment)
{
    size_t usable = 16;
    // The sign is tested first, since a negative alignment cast to size_t would become a huge
    // number. Doubling from 16 gives 16 for 0, 8 or 16, 32 for 24, and 64 for 64. The last
    // condition ends the doubling at 2^30, which is also the result for any larger request.
    while (alignment > 0 && usable < static_cast<size_t>(alignment) && usable < (size_t(1) << 30))
        usable <<= 1;
    return usable;
}

void* UnsafeUtility_Malloc(int32_t size, int32_t alignment, int32_t allocator)
{
    MemoryLabel label;
    // A negative size has to be refused before the cast below, where -1 would turn into the
    // largest size_t. An unknown allocator number is refused in the same way, with null rather
    // than an exception. A size of 0 is not refused and goes on to the memory system.
    if (size < 0 || !LabelOfAllocator(allocator, label))
        return nullptr;
    return MORIX_MALLOC_ALIGNED(label, static_cast<size_t>(size), UsableAlignment(alignment));
}

// The number must be the one the block was allocated with, because the label is worked out from it
// again and not read from the block. With a number that has no label the call does nothing.
void UnsafeUtility_Free(void* memory, int32_t allocator)
{
    MemoryLabel label;
    if (LabelOfAllocator(allocator, label))
        MORIX_FREE(label, memory);
}

void UnsafeUtility_MemCpy(void* destination, const void* source, int32_t size)
{
    // Sizes of 0 and below copy nothing, so a negative size is never cast to a huge count and an
    // empty copy may come with null pointers. The two ranges must not overlap, as memcpy does not
    // allow it; overlapping ranges belong to MemMove.
    if (size > 0)
        std::memcpy(destination, source, static_cast<size_t>(size));
}

void UnsafeUtility_MemMove(void* destination, const void* source, int32_t size)
{
    // Same size rule as MemCpy, but the ranges may overlap. Shifting elements within one buffer,
    // such as moving bytes 0 to 11 up to 4 to 15, needs this call.
    if (size > 0)
        std::memmove(destination, source, static_cast<size_t>(size));
}

void UnsafeUtility_MemClear(void* destination, int32_t size)
{
    // The size is in bytes, not elements: clearing ten 4-byte integers takes 40.
    if (size > 0)
        std::memset(destination, 0, static_cast<size_t>(size));
}

// A null type has no class whose size could be asked.
int32_t UnsafeUtility_SizeOfStruct(MonoReflectionType* type)
{
    // The null test must come first, as the class is looked up from the type. A type without a
    // class also gives 0, so both cases reach the script as a size of 0 and not as an exception.
    if (type == nullptr || GetClassFromSystemType(type) == nullptr)
        return 0;
    return GetValueSizeOfSystemType(type);
}

void UnsafeUtility_LogError(MonoString* message, MonoString* fileName, int32_t line)
{
    const String text = ConvertManagedStringArgument(message);
    const String file = ConvertManagedStringArgument(fileName);
    // The message is posted under the script's own file and line, so the log points at the managed
    // caller and not at this function. The mode marks it as a script error without a stack trace.
    // Both native strings are locals because their c_str pointers have to stay valid until the
    // call returns.
    PostLogMessage(text.c_str(), 0, file.c_str(), line, kLogModeScriptError | kLogModeNoStackTrace);
}

#define MORIX_UNSAFE_UTILITY_CALLS(CALL)                                                                                                   \
    CALL("UnsafeUtility", Malloc, UnsafeUtility_Malloc)                                                                                    \
    CALL("UnsafeUtility", Free, UnsafeUtility_Free)                                                                                        \
    CALL("UnsafeUtility", MemCpy, UnsafeUtility_MemCpy)                                                                                    \
    CALL("UnsafeUtility", MemMove, UnsafeUtility_MemMove)                                                                                  \
    CALL("UnsafeUtility", MemClear, UnsafeUtility_MemClear)                                                                                \
    CALL("UnsafeUtility", SizeOfStruct, UnsafeUtility_SizeOfStruct)                                                                        \
    CALL("UnsafeUtility", LogError, UnsafeUtility_LogError)
MORIX_DEFINE_BINDING_TABLES(kUnsafeUtility, MORIX_UNSAFE_UTILITY_CALLS)

// ---- PropertyNameUtils

void PropertyNameUtils_PropertyNameFromString_Injected(MonoString* name, int32_t* result)
{
    *result = static_cast<int32_t>(PropertyNameHashOfManagedString(name));
}

// The one call here gives its result through the int32 pointer in its last parameter instead of
// returning it, so the managed declaration needs a matching out or ref argument.
#define MORIX_PROPERTY_NAME_UTILS_CALLS(CALL)                                                                                              \
    CALL("PropertyNameUtils", PropertyNameFromString_Injected, PropertyNameUtils_PropertyNameFromString_Injected)
MORIX_DEFINE_BINDING_TABLES(kPropertyNameUtils, MORIX_PROPERTY_NAME_UTILS_CALLS)

// ---- ScriptingRuntime

// The names are copied out before anything can throw: a throw runs no destructors.
MonoArray* ScriptingRuntime_GetAllUserAssemblies()
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoClass* stringClass = corlib != nullptr ? corlib->stringClass : nullptr;
    // The string class is needed to create the array, so its absence is settled before any name is
    // collected. The null return covers the path on which the throw comes back.
    if (stringClass == nullptr)
    {
        ThrowArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    dynamic_array<String> names = CollectUserAssemblyNames();
    // The elements are references to managed strings, hence an element size of one pointer. The
    // array is created at its final length: three assemblies give length 3, filled at indexes 0 to
    // 2.
    MonoArray* array = NewManagedArray(stringClass, sizeof(void*), names.size());
    // The null test sits in the loop condition, so when no array could be made the loop is skipped
    // and null is returned.
    for (size_t i = 0; array != nullptr && i < names.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), reinterpret_cast<MonoObject*>(NewManagedString(names[i].c_str())));
    return array;
}

#define MORIX_SCRIPTING_RUNTIME_CALLS(CALL) CALL("ScriptingRuntime", GetAllUserAssemblies, ScriptingRuntime_GetAllUserAssemblies)
MORIX_DEFINE_BINDING_TABLES(kScriptingRuntime, MORIX_SCRIPTING_RUNTIME_CALLS)

// ---- Cache

bool Cache_Cache_IsValid(int32_t handle) { return IsCacheHandleValid(handle); }

// Runs the read on the cache the handle names, else builds "Cache is invalid." and gives the
// neutral result; the exception is thrown last, as a managed throw does not come back.
template<typename Result, typename Read>
Result WithCache(int32_t handle, Result neutral, Read read)
{
    // The exception is only created in the branch below and thrown after it, so both outcomes
    // leave through the same end of the function. A refusal that is still null means the read has
    // run.
    MonoException* refusal = nullptr;
    Result result = neutral;
    if (Cache* cache = GetCachingManager().FindCacheByHandle(handle))
        result = read(*cache);
    else
        refusal = CreateInvalidOperationException("Cache is invalid.");
    if (refusal != nullptr)
        ThrowManagedException(refusal);
    return result;
}

bool Cache_Cache_IsReady(int32_t handle)
{
    return WithCache(handle, false, [](Cache& cache) { return cache.IsReady(); });
}
bool Cache_Cache_IsReadonly(int32_t handle)
{
    return WithCache(handle, false, [](Cache& cache) { return cache.IsReadOnly(); });
}
MonoString* Cache_Cache_GetPath(int32_t handle)
{
    // Result is deduced from the neutral value, so that value has to be of the exact return type.
    // A bare nullptr would make Result std::nullptr_t, which cannot hold the string the lambda
    // returns.
    return WithCache(handle, static_cast<MonoString*>(nullptr), [](Cache& cache) {
        const String& path = cache.GetPath();
        // The length is passed along with the characters, so the managed string does not depend on
        // where a terminator is found.
        return NewManagedStringWithLength(path.c_str(), static_cast<uint32_t>(path.length()));
    });
}
// Goes straight to the manager instead of through WithCache, so this function raises no "Cache is
// invalid." exception itself. What an unknown handle gives is whatever GetCacheIndex answers.
int32_t Cache_Cache_GetIndex(int32_t handle) { return GetCachingManager().GetCacheIndex(handle); }
// The budget left, without asking the disk: scripts see what the cache may still take.
int64_t Cache_Cache_GetSpaceFree(int32_t handle)
{
    // The neutral value is written as int64_t{0} because a plain 0 would deduce Result as int and
    // cut byte counts above 2 GB. The other calls that return byte counts do it for the same
    // reason.
    return WithCache(handle, int64_t{0}, [](Cache& cache) {
        const int64_t maximum = cache.GetMaximumAvailableDiskSpace();
        const int64_t used = cache.GetUsedBytes();
        // With a maximum of 1000 and 300 used the answer is 700. With 1200 used it is 0, as
        // scripts should not see a negative amount of free space.
        return maximum > used ? maximum - used : 0;
    });
}
int64_t Cache_Cache_GetMaximumDiskSpaceAvailable(int32_t handle)
{
    return WithCache(handle, int64_t{0}, [](Cache& cache) { return cache.GetMaximumAvailableDiskSpace(); });
}
void Cache_Cache_SetMaximumDiskSpaceAvailable(int32_t handle, int64_t bytes)
{
    // WithCache has to return a value, so the setters use bool and have their lambda return true,
    // which is then dropped. An invalid handle still shows, since the exception is thrown inside
    // WithCache.
    WithCache(handle, false, [bytes](Cache& cache) {
        cache.SetMaximumAvailableDiskSpace(bytes);
        return true;
    });
}
int64_t Cache_Cache_GetCachingDiskSpaceUsed(int32_t handle)
{
    return WithCache(handle, int64_t{0}, [](Cache& cache) { return cache.GetUsedBytes(); });
}
int32_t Cache_Cache_GetExpirationDelay(int32_t handle)
{
    return WithCache(handle, int32_t{0}, [](Cache& cache) { return cache.GetExpirationDelay(); });
}
void Cache_Cache_SetExpirationDelay(int32_t handle, int32_t seconds)
{
    WithCache(handle, false, [seconds](Cache& cache) {
        cache.SetExpirationDelay(seconds);
        return true;
    });
}
bool Cache_Cache_ClearCache(int32_t handle)
{
    // An invalid handle throws, so a false that reaches the script comes from the cache's own
    // ClearCache and not from the neutral value. The same holds for the other bool calls made
    // through WithCache.
    return WithCache(handle, false, [](Cache& cache) { return cache.ClearCache(); });
}
bool Cache_Cache_ClearCache_Expiration(int32_t handle, int32_t seconds)
{
    return WithCache(handle, false, [seconds](Cache& cache) { return cache.ClearExpired(seconds); });
}

// clang-format off
#define MORIX_CACHE_CALLS(CALL) \
    CALL("Cache", Cache_IsValid, Cache_Cache_IsValid) \
    CALL("Cache", Cache_IsReady, Cache_Cache_IsReady) \
    CALL("Cache", Cache_IsReadonly, Cache_Cache_IsReadonly) \
    CALL("Cache", Cache_GetPath, Cache_Cache_GetPath) \
    CALL("Cache", Cache_GetIndex, Cache_Cache_GetIndex) \
    CALL("Cache", Cache_GetSpaceFree, Cache_Cache_GetSpaceFree) \
    CALL("Cache", Cache_GetMaximumDiskSpaceAvailable, Cache_Cache_GetMaximumDiskSpaceAvailable) \
    CALL("Cache", Cache_SetMaximumDiskSpaceAvailable, Cache_Cache_SetMaximumDiskSpaceAvailable) \
    CALL("Cache", Cache_GetCachingDiskSpaceUsed, Cache_Cache_GetCachingDiskSpaceUsed) \
    CALL("Cache", Cache_GetExpirationDelay, Cache_Cache_GetExpirationDelay) \
    CALL("Cache", Cache_SetExpirationDelay, Cache_Cache_SetExpirationDelay) \
    CALL("Cache", Cache_ClearCache, Cache_Cache_ClearCache) \
    CALL("Cache", Cache_ClearCache_Expiration, Cache_Cache_ClearCache_Expiration)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCache, MORIX_CACHE_CALLS)
} // namespace

// Makes the same lookup as WithCache, so both agree on which handles are valid. The answer holds
// only for the moment of the call: a cache removed afterwards makes the same handle throw in the
// calls above.
bool IsCacheHandleValid(int32_t handle) { return GetCachingManager().FindCacheByHandle(handle) != nullptr; }

// The tables have internal linkage, so these registrars are the way for other code to install
// them. Names and functions of a registrar must come from the same list, as they are passed as a
// pair.
void RegisterAtomicSafetyHandleBindings() { RegisterInternalCallTable(kAtomicSafetyHandleNames, kAtomicSafetyHandleFunctions); }
void RegisterUnsafeUtilityBindings() { RegisterInternalCallTable(kUnsafeUtilityNames, kUnsafeUtilityFunctions); }
void RegisterPropertyNameUtilsBindings() { RegisterInternalCallTable(kPropertyNameUtilsNames, kPropertyNameUtilsFunctions); }
void RegisterScriptingRuntimeBindings() { RegisterInternalCallTable(kScriptingRuntimeNames, kScriptingRuntimeFunctions); }
void RegisterCacheBindings() { RegisterInternalCallTable(kCacheNames, kCacheFunctions); }
} // namespace morix
