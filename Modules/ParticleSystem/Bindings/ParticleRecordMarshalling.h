#pragma once
// The managed containers the particle calls read and fill: arrays of records and the core
// library's List`1, each checked against the element size the engine copies (a list or array of
// another element type is refused with a managed exception, never read past), and the list
// resize that the filling calls share (the count set, the version bumped, a new item array of
// exactly the count when the one it has is shorter). Main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The array's first element, null for a null or empty array; length gets its element count.
// An array whose elements are not elementSize bytes throws.
void* CheckedArrayElements(MonoArray* array, size_t elementSize, int32_t& length);
// The list's items and count (bounded by its item array); null with count 0 for an empty list.
// A null list throws "NullReferenceException" with the message given; a list of elements of
// another size throws.
void* CheckedListElements(MonoObject* list, size_t elementSize, int32_t& count, const char* nullMessage);
// Sets the list's count to count (its version + 1), replacing its item array by a new one of
// count elements when the array is shorter, and answers the first item; null when count is 0.
// A null list throws as above.
void* ResizeListForCount(MonoObject* list, size_t elementSize, int32_t count, const char* nullMessage);
} // namespace morix
