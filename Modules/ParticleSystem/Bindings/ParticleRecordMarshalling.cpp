/*
 * Turns managed arrays and lists into raw record pointers for the particle calls, refusing element
 * sizes that differ from the caller's. The list functions share one check, which tests for a null
 * list before reading its layout, and only then touch items or count. An empty container comes
 * back as a null pointer with a zero count, so callers need a single test.
 */
#include "Modules/ParticleSystem/Bindings/ParticleRecordMarshalling.h"

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
// Control must not return to the callers: both would go on to use elements of the wrong size.
[[noreturn]] void ThrowWrongElements(size_t elementSize)
{
    ThrowArgumentException("The collection's elements are not the %d-byte records the particle system copies",
                           static_cast<int>(elementSize));
    ThrowNullReferenceNoMessage();
}

ManagedListLayout CheckedListLayout(MonoObject* list, size_t elementSize, const char* nullMessage)
{
    if (list == nullptr)
    {
        // A null or empty message selects the exception without text.
        if (nullMessage != nullptr && nullMessage[0] != '\0')
            ThrowNullReferenceException("%s", nullMessage);
        ThrowNullReferenceNoMessage();
    }
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout) || static_cast<size_t>(GetManagedArrayElementSize(layout.elementClass)) != elementSize)
        ThrowWrongElements(elementSize);
    return layout;
}
} // namespace

void* CheckedArrayElements(MonoArray* array, size_t elementSize, int32_t& length)
{
    length = ManagedArrayLength(array);
    if (array == nullptr || length <= 0)
    {
        length = 0;
        return nullptr;
    }
    // Reached for non-empty arrays only; an empty one has already returned as null, whatever its
    // elements are.
    if (static_cast<size_t>(GetManagedArrayClassElementSize(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(array)))) != elementSize)
        ThrowWrongElements(elementSize);
    return ManagedArrayElementAddress(array, 0, elementSize);
}

void* CheckedListElements(MonoObject* list, size_t elementSize, int32_t& count, const char* nullMessage)
{
    const ManagedListLayout layout = CheckedListLayout(list, elementSize, nullMessage);
    MonoArray* items = GetManagedListItems(list, layout);
    count = GetManagedListCount(list, layout);
    if (items == nullptr || count <= 0)
    {
        count = 0;
        return nullptr;
    }
    return ManagedArrayElementAddress(items, 0, elementSize);
}

void* ResizeListForCount(MonoObject* list, size_t elementSize, int32_t count, const char* nullMessage)
{
    const ManagedListLayout layout = CheckedListLayout(list, elementSize, nullMessage);
    if (count < 0)
        count = 0;
    // The items come from this call and not from an earlier read, because growing the list can
    // replace its array. The count is set afterwards, so it never exceeds the array behind it.
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    if (items == nullptr)
        ThrowNullReferenceNoMessage();
    SetManagedListCount(list, layout, count);
    return count > 0 ? ManagedArrayElementAddress(items, 0, elementSize) : nullptr;
}
} // namespace morix
