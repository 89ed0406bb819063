// The internal calls of "NavMeshPath": the native path behind the managed object, its corners
// and its status.
#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Bindings/AIBindingHelpers.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"

namespace morix
{
namespace
{
// Corner scratch on the stack up to this many bytes (capacity × 12 + 3).
constexpr size_t kStackCornerBytes = 1999;
// The managed object's fields after its header: the native pointer, then the corner cache.
constexpr size_t kCornerCacheOffset = 16 + sizeof(void*);
#if MORIX_TEST_FAULTS
// Counts the calls whose scratch did not come from the stack buffer, a failed allocation included.
int32_t s_CornerScratchAllocations = 0;
#endif
} // namespace

#if MORIX_TEST_FAULTS
// The counter is never reset, so a test has to compare the values before and after a call.
int32_t GetCornerScratchAllocationsForTests() { return s_CornerScratchAllocations; }
#endif

NavMeshPath& NativePathOf(MonoObject* managedPath)
{
    // The managed object is tested before its pointer is read. A null object and an object without
    // a native path thus both end as a null path, which the next line turns into the exception.
    NavMeshPath* path = managedPath != nullptr ? static_cast<NavMeshPath*>(GetManagedObjectNativePointer(managedPath)) : nullptr;
    ThrowIfNullArgument(path);
    return *path;
}

void NavMeshPath_ctor(MonoObject* self)
{
    // A failed allocation yields null instead of a C++ exception. The null is stored, and the
    // error surfaces at the first use through NativePathOf.
    NavMeshPath* path = new (std::nothrow) NavMeshPath();
    SetManagedObjectNativePointer(self, path);
    // The cache field holds a managed reference, so it is cleared through the collector's barrier
    // function and not by a plain write. With 8-byte pointers it lies at offset 24.
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(self) + kCornerCacheOffset, nullptr);
}

void NavMeshPath_DestroyNavMeshPath(MonoObject* self)
{
    NavMeshPath* path = static_cast<NavMeshPath*>(GetManagedObjectNativePointer(self));
    // A path already destroyed, or never allocated, is no error here, unlike in the other calls.
    if (path == nullptr)
        return;
    // Cleared before the delete, so a repeated destroy returns early and a later use throws
    // instead of reaching freed memory.
    SetManagedObjectNativePointer(self, nullptr);
    delete path;
}

int32_t NavMeshPath_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    const NavMeshPath& path = NativePathOf(self);
    const int32_t length = ManagedArrayLength(results);
    NavigationManager* manager = GetNavigationManager();
    // The path was resolved first, so a bad path throws even when the results array is null. Fewer
    // than two slots cannot hold a start and an end, which gives 0 corners.
    if (results == nullptr || length < 2 || manager == nullptr)
        return 0;
    return manager->CalculatePathCorners(static_cast<Vector3f*>(ManagedArrayElementAddress(results, 0, sizeof(Vector3f))), length, path);
}

MonoArray* NavMeshPath_CalculateCornersInternal(MonoObject* self)
{
    const NavMeshPath& path = NativePathOf(self);
    // One corner per polygon plus the start and the end. Five polygons give 7 corners and 87
    // bytes; 164 polygons need 1995 bytes and still fit the stack buffer, while 165 need 2007 and
    // go to the heap.
    const size_t capacity = path.GetPolygons().size() + 2;
    const size_t bytes = capacity * sizeof(Vector3f) + 3;
    alignas(Vector3f) char stackCorners[kStackCornerBytes];
    Vector3f* corners =
        bytes <= kStackCornerBytes ? reinterpret_cast<Vector3f*>(stackCorners) : static_cast<Vector3f*>(MORIX_MALLOC(kMemTempAlloc, bytes));
#if MORIX_TEST_FAULTS
    s_CornerScratchAllocations += corners != reinterpret_cast<Vector3f*>(stackCorners) ? 1 : 0;
#endif
    int32_t count = 0;
    NavigationManager* manager = GetNavigationManager();
    // A failed allocation or a missing manager leaves the count at 0, so the script receives an
    // empty array.
    if (corners != nullptr && manager != nullptr)
        count = manager->CalculatePathCorners(corners, int32_t(capacity), path);
    MonoArray* result = NewManagedArray(GetEngineClass(kEngineClassVector3), sizeof(Vector3f), uint64_t(count));
    if (result != nullptr && count > 0)
        memcpy(ManagedArrayElementAddress(result, 0, sizeof(Vector3f)), corners, size_t(count) * sizeof(Vector3f));
    // Only the heap block is freed, and only after its corners have been copied out; comparing
    // addresses tells it from the stack buffer.
    if (corners != nullptr && corners != reinterpret_cast<Vector3f*>(stackCorners))
        MORIX_FREE(kMemTempAlloc, corners);
    return result;
}

// Corners are worked out from the polygons, so emptying the polygon list is what clears them. The
// status is not touched.
void NavMeshPath_ClearCornersInternal(MonoObject* self) { NativePathOf(self).GetPolygons().resize_uninitialized(0); }

int32_t NavMeshPath_get_status(MonoObject* self) { return int32_t(NativePathOf(self).status); }
} // namespace morix
