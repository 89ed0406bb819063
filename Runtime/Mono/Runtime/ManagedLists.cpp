/*
 * Works on a managed List`1 directly in its memory. GetManagedListLayout resolves the fields and
 * the element class once, and the other functions trust that layout to fit their list, so it has
 * to succeed first. To fill a list, EnsureManagedListItems comes before the item writes and
 * SetManagedListCount after them.
 */
#include "Runtime/Mono/Runtime/ManagedLists.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
int32_t ReadInt(MonoObject* object, uint32_t offset)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

void WriteInt(MonoObject* object, uint32_t offset, int32_t value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(value));
}
} // namespace

bool GetManagedListLayout(MonoObject* list, ManagedListLayout& layout)
{
    MonoClass* klass = list != nullptr ? GetClassOfManagedObject(list) : nullptr;
    if (!IsManagedGenericList(klass))
        return false;
    MonoClassField* items = GetManagedClassField(klass, "_items");
    MonoClassField* size = GetManagedClassField(klass, "_size");
    MonoClassField* version = GetManagedClassField(klass, "_version");
    // Tested before anything is stored, so a missing field leaves layout untouched.
    if (items == nullptr || size == nullptr || version == nullptr)
        return false;
    layout.items = items;
    layout.itemsOffset = GetManagedFieldOffset(items);
    layout.sizeOffset = GetManagedFieldOffset(size);
    layout.versionOffset = GetManagedFieldOffset(version);
    layout.elementClass = GetElementClassOfType(GetManagedFieldType(items));
    return layout.elementClass != nullptr;
}

MonoArray* GetManagedListItems(MonoObject* list, const ManagedListLayout& layout)
{
    MonoArray* items;
    std::memcpy(&items, reinterpret_cast<const char*>(list) + layout.itemsOffset, sizeof(items));
    return items;
}

int32_t GetManagedListCount(MonoObject* list, const ManagedListLayout& layout)
{
    const int32_t count = ReadInt(list, layout.sizeOffset);
    // A stored size of 7 over 4 items gives 4 and a negative one gives 0, so a loop up to the
    // count stays inside the array.
    return std::clamp(count, 0, ManagedArrayLength(GetManagedListItems(list, layout)));
}

MonoArray* EnsureManagedListItems(MonoObject* list, const ManagedListLayout& layout, int32_t count)
{
    MonoArray* items = GetManagedListItems(list, layout);
    // An array of 4 serves a count of 3 as it is; a count of 10 gets a new array of 10.
    if (items != nullptr && ManagedArrayLengthUnchecked(items) >= count)
        return items;
    items =
        NewManagedArray(layout.elementClass, GetManagedArrayElementSize(layout.elementClass), static_cast<uint64_t>(std::max(count, 0)));
    if (items != nullptr)
        SetManagedFieldValue(list, layout.items, items);
    return items;
}

void SetManagedListCount(MonoObject* list, const ManagedListLayout& layout, int32_t count)
{
    // Stored without a check: the array must already hold that many items.
    WriteInt(list, layout.sizeOffset, count);
    WriteInt(list, layout.versionOffset, ReadInt(list, layout.versionOffset) + 1);
}
} // namespace morix
