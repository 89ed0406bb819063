#pragma once
// Managed objects made, boxed and tied to native records. Every object begins with a 16-byte
// header; an engine object ("MorixEngine.Object" and its subclasses) holds the pointer of
// its native object in the first word after it. Any thread attached to the runtime.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
constexpr size_t kManagedObjectNativePointerOffset = 16;

// In the current domain; no constructor runs.
MonoObject* NewManagedObject(MonoClass* klass);
MonoObject* NewManagedObjectOrNull(MonoClass* klass);
// A new object of the class bound as the native object's wrapper (BindManagedWrapper): the
// answer is the wrapper the binding settles on, the one another thread bound first when it
// won. Null class, null.
MonoObject* NewManagedWrapper(MonoClass* klass, Object* native);
// The same, then the parameterless constructor runs on the new object; a thrown exception
// comes back in the out value.
MonoObject* NewManagedWrapperWithDefaultConstructor(MonoClass* klass, Object* native, MonoException*& exception);
// The object after its parameterless constructor ran; a thrown exception comes back in the
// out value.
MonoObject* NewManagedObjectWithDefaultConstructor(MonoClass* klass, MonoException*& exception);
// The same, with a thrown exception logged; the object is returned either way.
MonoObject* CreateManagedObjectAndConstruct(MonoClass* klass);
void RunManagedObjectInit(MonoObject* object);
MonoClass* GetClassOfManagedObject(MonoObject* object);
uint32_t GetManagedObjectSize(MonoObject* object);
MonoObject* BoxManagedValue(MonoClass* valueClass, void* value);
void* UnboxManagedValue(MonoObject* boxed);
void SetManagedObjectNativePointer(MonoObject* object, void* nativePointer);
void* GetManagedObjectNativePointer(MonoObject* object);
// For a native record that begins with a ManagedObjectHandle: the object its handle holds,
// or a new object of the class held by a new strong handle, with the record's address
// written into it. A handle whose weak target is gone is released first. Null record, null.
MonoObject* GetOrCreateManagedObjectForHandle(void* record, MonoClass* klass);
inline MonoObject* GetNullManagedObject(MonoClass*) { return nullptr; }
// The engine's handle of a managed object and the runtime's object pointer are one.
inline MonoObject* ManagedObjectFromPointer(void* pointer) { return static_cast<MonoObject*>(pointer); }
} // namespace morix
