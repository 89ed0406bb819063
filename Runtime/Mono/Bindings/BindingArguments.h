#pragma once
// The arguments of internal calls that stand for engine objects. A managed engine object
// holds its native object's pointer right after its header; a released wrapper (the native
// object destroyed) holds null there, so a null reference and a dead one read the same.
//
//     Transform& transform = NativeThisOrThrow<Transform>(self);   // throws for null or dead
//     Transform* parent = NativeOfManaged<Transform>(managedParent); // null for null or dead
//     Object& source = RequiredNativeOf<Object>(managedSource);     // throws for null or dead
//
// The class is not checked: the managed class of a wrapper follows its native class, so a
// managed Transform always holds a Transform. Main thread, as the calls that use them.

#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
template<class T>
T* NativeOfManaged(MonoObject* managed)
{
    return managed != nullptr ? static_cast<T*>(GetManagedObjectNativePointer(managed)) : nullptr;
}

// The native object of the managed `this`; a null or dead one throws "NullReferenceException"
// without a message, which does not return.
template<class T>
T& NativeThisOrThrow(MonoObject* self)
{
    T* native = NativeOfManaged<T>(self);
    if (native == nullptr)
        ThrowNullReferenceNoMessage();
    return *native;
}

// A managed argument the call cannot do without: null or dead throws as for `this`.
template<class T>
T& RequiredNativeOf(MonoObject* managed)
{
    return NativeThisOrThrow<T>(managed);
}
} // namespace morix
