#include "Runtime/Mono/Runtime/ManagedObjects.h"

#include <cstring>

#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
MonoObject* NewManagedObject(MonoClass* klass) { return g_ScriptingRuntime.mono_object_new(g_ScriptingRuntime.mono_domain_get(), klass); }
MonoObject* NewManagedObjectOrNull(MonoClass* klass) { return klass != nullptr ? NewManagedObject(klass) : nullptr; }

MonoObject* NewManagedWrapper(MonoClass* klass, Object* native)
{
    MonoObject* object = NewManagedObjectOrNull(klass);
    return object != nullptr ? BindManagedWrapper(object, native) : nullptr;
}

MonoObject* NewManagedWrapperWithDefaultConstructor(MonoClass* klass, Object* native, MonoException*& exception)
{
    exception = nullptr;
    MonoObject* object = NewManagedObjectOrNull(klass);
    if (object == nullptr)
        return nullptr;
    MonoObject* bound = BindManagedWrapper(object, native);
    RunDefaultConstructorWithException(object, exception);
    return bound;
}

MonoObject* NewManagedObjectWithDefaultConstructor(MonoClass* klass, MonoException*& exception)
{
    exception = nullptr;
    MonoObject* object = NewManagedObjectOrNull(klass);
    if (object != nullptr)
        RunDefaultConstructorWithException(object, exception);
    return object;
}

MonoObject* CreateManagedObjectAndConstruct(MonoClass* klass)
{
    MonoException* exception = nullptr;
    MonoObject* object = NewManagedObjectWithDefaultConstructor(klass, exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
    return object;
}

void RunManagedObjectInit(MonoObject* object) { g_ScriptingRuntime.mono_runtime_object_init(object); }
MonoClass* GetClassOfManagedObject(MonoObject* object) { return g_ScriptingRuntime.mono_object_get_class(object); }
uint32_t GetManagedObjectSize(MonoObject* object) { return g_ScriptingRuntime.mono_object_get_size(object); }
MonoObject* BoxManagedValue(MonoClass* valueClass, void* value)
{
    return g_ScriptingRuntime.mono_value_box(g_ScriptingRuntime.mono_domain_get(), valueClass, value);
}
void* UnboxManagedValue(MonoObject* boxed) { return g_ScriptingRuntime.mono_object_unbox(boxed); }

void SetManagedObjectNativePointer(MonoObject* object, void* nativePointer)
{
    std::memcpy(reinterpret_cast<char*>(object) + kManagedObjectNativePointerOffset, &nativePointer, sizeof(nativePointer));
}

void* GetManagedObjectNativePointer(MonoObject* object)
{
    void* nativePointer;
    std::memcpy(&nativePointer, reinterpret_cast<const char*>(object) + kManagedObjectNativePointerOffset, sizeof(nativePointer));
    return nativePointer;
}

MonoObject* GetOrCreateManagedObjectForHandle(void* record, MonoClass* klass)
{
    if (record == nullptr)
        return nullptr;
    ManagedObjectHandle& handle = *static_cast<ManagedObjectHandle*>(record);
    if (handle.HasHandle())
    {
        if (void* existing = ManagedObjectHandle::GetScriptObject(handle))
            return static_cast<MonoObject*>(existing);
        ManagedObjectHandle::Release(handle);
    }
    MonoObject* object = NewManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    ManagedObjectHandle::AcquireStrong(handle, object);
    SetManagedObjectNativePointer(object, record);
    return object;
}
} // namespace morix
