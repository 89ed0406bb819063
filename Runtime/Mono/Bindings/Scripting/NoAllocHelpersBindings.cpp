// The internal calls of "MorixEngine.NoAllocHelpers", which let the managed side fill a
// List`1 without allocating: its item array, and setting its count. Native calls read lists
// in place by their count, so a count below 0 or past the item array throws
// "ArgumentException" instead of being stored. Main thread.

#include <cstdint>

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"

namespace morix
{
namespace
{
void NoAllocHelpers_ResizeList(MonoObject* list, int32_t size)
{
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
    {
        ThrowArgumentException("list is null or no List");
        return;
    }
    MonoArray* items = GetManagedListItems(list, layout);
    const int32_t capacity = items != nullptr ? ManagedArrayLength(items) : 0;
    if (size < 0 || size > capacity)
    {
        ThrowArgumentException("list size %d is outside its item array of %d elements", size, capacity);
        return;
    }
    SetManagedListCount(list, layout, size);
}

MonoArray* NoAllocHelpers_ExtractArrayFromList(MonoObject* list)
{
    ManagedListLayout layout;
    return list != nullptr && GetManagedListLayout(list, layout) ? GetManagedListItems(list, layout) : nullptr;
}

// clang-format off
#define MORIX_NO_ALLOC_HELPERS_CALLS(CALL) \
    CALL("NoAllocHelpers", ResizeList, NoAllocHelpers_ResizeList) \
    CALL("NoAllocHelpers", ExtractArrayFromList, NoAllocHelpers_ExtractArrayFromList)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kNoAllocHelpers, MORIX_NO_ALLOC_HELPERS_CALLS)
} // namespace

void RegisterNoAllocHelpersBindings() { RegisterInternalCallTable(kNoAllocHelpersNames, kNoAllocHelpersFunctions); }
} // namespace morix
