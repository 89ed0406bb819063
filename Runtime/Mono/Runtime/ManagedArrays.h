#pragma once
// Managed single-dimension arrays read and written in place: a 32-byte header (object
// header, a bounds word at 16, the element count as a 64-bit word at 24), then the elements
// from 32, contiguous. No routine checks an index against the length: callers do.
//
// Stores of object references go through the collector's write barrier: a plain store of a
// young object into an old array would be missed by the next young collection.
// Any thread attached to the runtime.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
constexpr size_t kManagedArrayLengthOffset = 24;
constexpr size_t kManagedArrayElementsOffset = 32;

inline void* ManagedArrayElementAddress(MonoArray* array, int32_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kManagedArrayElementsOffset +
           static_cast<ptrdiff_t>(index) * static_cast<ptrdiff_t>(elementSize);
}
inline void* ManagedArrayPointerElementAddress(MonoArray* array, int32_t index) { return ManagedArrayElementAddress(array, index, 8); }
inline void* ManagedArrayElementAddress8(MonoArray* array, int32_t index) { return ManagedArrayElementAddress(array, index, 8); }
inline void* ManagedArrayFirstElementAddress(MonoArray* array) { return ManagedArrayElementAddress(array, 0, 8); }

// Stores a pointer-size value; into an array of references through the write barrier.
void SetManagedArrayPointerElement(MonoArray* array, int32_t index, void* value);
// Stores an object reference through the write barrier.
void SetManagedArrayObjectElement(MonoArray* array, int32_t index, MonoObject* value);
inline MonoObject* ManagedArrayObjectElement(MonoArray* array, int32_t index)
{
    return *static_cast<MonoObject**>(ManagedArrayPointerElementAddress(array, index));
}
inline MonoObject* ManagedArrayObjectElementRaw(MonoArray* array, int32_t index) { return ManagedArrayObjectElement(array, index); }

// The count read as a signed 32-bit value; 0 for null.
int32_t ManagedArrayLength(MonoArray* array);
int32_t ManagedArrayLengthUnchecked(MonoArray* array);
// The same reads under the renderer code's names: no null check, and 0 for null.
inline int32_t ManagedArrayLengthOf(MonoArray* array) { return ManagedArrayLengthUnchecked(array); }
inline int32_t ManagedArrayLengthOrZero(MonoArray* array) { return ManagedArrayLength(array); }

// In the current domain. The element size is not used: the runtime knows it from the class.
MonoArray* NewManagedArray(MonoClass* elementClass, int32_t elementSize, uint64_t length);
MonoArray* NewManagedArray2D(MonoClass* elementClass, int32_t elementSize, uint64_t length0, uint64_t length1);
MonoArray* NewManagedArray3D(MonoClass* elementClass, int32_t elementSize, uint64_t length0, uint64_t length1, uint64_t length2);
MonoClass* GetManagedArrayClass(MonoClass* elementClass, uint32_t rank);
int32_t GetManagedArrayClassElementSize(MonoClass* arrayClass);
int32_t GetManagedArrayElementSize(MonoClass* elementClass);
// An array of the class with element i set to pointer i.
MonoArray* NewManagedArrayFromPointers(void* const* pointers, int32_t count, MonoClass* elementClass);
} // namespace morix
