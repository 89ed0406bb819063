#pragma once
// The core library's List`1 read and written in place by internal calls that take a list to
// read from or to fill: its item array ("_items"), count ("_size") and version ("_version"),
// found by name on the list's class. A binding that fills a list makes room first (a new
// item array of exactly the needed length when the one it has is shorter; the old contents
// are not carried over), writes the items, then sets the count, which also bumps the version
// so that enumerators running over the list notice the change.
//
// Any thread attached to the runtime, one thread per list at a time.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct ManagedListLayout
{
    MonoClassField* items = nullptr;
    uint32_t itemsOffset = 0;
    uint32_t sizeOffset = 0;
    uint32_t versionOffset = 0;
    MonoClass* elementClass = nullptr;
};

// False for null and for an object that is no core-library List`1.
bool GetManagedListLayout(MonoObject* list, ManagedListLayout& layout);

// The item array and the count, the count bounded by the array's length.
MonoArray* GetManagedListItems(MonoObject* list, const ManagedListLayout& layout);
int32_t GetManagedListCount(MonoObject* list, const ManagedListLayout& layout);

// The item array, replaced through the write barrier by a new one of exactly count elements
// when it is shorter (or missing); null only when the runtime could not make one.
MonoArray* EnsureManagedListItems(MonoObject* list, const ManagedListLayout& layout, int32_t count);
// Sets the count and adds 1 to the version.
void SetManagedListCount(MonoObject* list, const ManagedListLayout& layout, int32_t count);
} // namespace morix
