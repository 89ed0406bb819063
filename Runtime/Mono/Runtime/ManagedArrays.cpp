#include "Runtime/Mono/Runtime/ManagedArrays.h"

#include <cstring>

#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
bool HoldsReferences(MonoArray* array)
{
    const ScriptingRuntimeFunctionTable& runtime = g_ScriptingRuntime;
    MonoClass* elementClass = runtime.mono_class_get_element_class(runtime.mono_object_get_class(array));
    return elementClass != nullptr && !runtime.mono_class_is_valuetype(elementClass);
}

void StoreElement(MonoArray* array, int32_t index, void* value, bool references)
{
    void* slot = ManagedArrayPointerElementAddress(array, index);
    if (references)
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(slot, static_cast<MonoObject*>(value));
    else
        std::memcpy(slot, &value, sizeof(value));
}
} // namespace

void SetManagedArrayPointerElement(MonoArray* array, int32_t index, void* value)
{
    StoreElement(array, index, value, HoldsReferences(array));
}

void SetManagedArrayObjectElement(MonoArray* array, int32_t index, MonoObject* value)
{
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(ManagedArrayPointerElementAddress(array, index), value);
}

int32_t ManagedArrayLength(MonoArray* array) { return array != nullptr ? ManagedArrayLengthUnchecked(array) : 0; }

int32_t ManagedArrayLengthUnchecked(MonoArray* array)
{
    uint64_t count;
    std::memcpy(&count, reinterpret_cast<const char*>(array) + kManagedArrayLengthOffset, sizeof(count));
    return static_cast<int32_t>(count);
}

MonoArray* NewManagedArray(MonoClass* elementClass, int32_t, uint64_t length)
{
    return g_ScriptingRuntime.mono_array_new(g_ScriptingRuntime.mono_domain_get(), elementClass, static_cast<uintptr_t>(length));
}

MonoArray* NewManagedArray2D(MonoClass* elementClass, int32_t, uint64_t length0, uint64_t length1)
{
    return g_ScriptingRuntime.mono_morix_array_new_2d(g_ScriptingRuntime.mono_domain_get(), elementClass, length0, length1);
}

MonoArray* NewManagedArray3D(MonoClass* elementClass, int32_t, uint64_t length0, uint64_t length1, uint64_t length2)
{
    return g_ScriptingRuntime.mono_morix_array_new_3d(g_ScriptingRuntime.mono_domain_get(), elementClass, length0, length1, length2);
}

MonoClass* GetManagedArrayClass(MonoClass* elementClass, uint32_t rank)
{
    return g_ScriptingRuntime.mono_array_class_get(elementClass, rank);
}
int32_t GetManagedArrayClassElementSize(MonoClass* arrayClass) { return g_ScriptingRuntime.mono_array_element_size(arrayClass); }
int32_t GetManagedArrayElementSize(MonoClass* elementClass) { return g_ScriptingRuntime.mono_class_array_element_size(elementClass); }

MonoArray* NewManagedArrayFromPointers(void* const* pointers, int32_t count, MonoClass* elementClass)
{
    MonoArray* array = NewManagedArray(elementClass, 8, static_cast<uint64_t>(count > 0 ? count : 0));
    if (array == nullptr)
        return nullptr;
    const bool references = HoldsReferences(array);
    for (int32_t i = 0; i < count; ++i)
        StoreElement(array, i, pointers[i], references);
    return array;
}
} // namespace morix
