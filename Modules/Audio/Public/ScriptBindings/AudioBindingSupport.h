#pragma once
// What every audio internal call shares: the managed `this` resolved to its native object (an
// empty "NullReferenceException" when null or destroyed), the instance ID a log names (0 when
// `this` does not resolve), objects handed back as their managed wrappers by instance ID
// (loaded when needed, made when missing; null for 0), managed curves made without a
// constructor that own their native copy, and float arrays as address and count.
//
// Main thread, as the calls.

#include <cstdint>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix::audio_bindings
{
template<class T>
T& This(MonoObject* self)
{
    return NativeThisOrThrow<T>(self);
}

// The instance ID of `this` when it resolves, else 0: the context of a call's log.
inline InstanceID ContextOf(MonoObject* self)
{
    Object* native = NativeOfManaged<Object>(self);
    return native != nullptr ? native->GetInstanceID() : 0;
}

inline MonoObject* WrapperOf(InstanceID instanceID)
{
    return instanceID != 0 ? ManagedObjectFromInstanceID(instanceID, kTransferOptionNone) : nullptr;
}

inline MonoObject* WrapperOf(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// A new managed AnimationCurve, made without its constructor, owning a copy of the curve (freed
// by its finalizer); null when no managed object can be made.
MonoObject* NewManagedCurveCopy(const AnimationCurve& curve);
// The key count of a managed curve's native curve; 0 for a null curve or one without a native
// curve.
int32_t ManagedCurveKeyCount(MonoObject* curve);

struct FloatArray
{
    float* data;
    int32_t count;
};
inline FloatArray FloatsOf(MonoArray* array)
{
    const int32_t count = array != nullptr ? ManagedArrayLength(array) : 0;
    return {count > 0 ? static_cast<float*>(ManagedArrayElementAddress(array, 0, sizeof(float))) : nullptr, count};
}

// The tables' rows: CALL(class, method, function, signature), the class a string literal
// relative to "MorixEngine". Each row's function is declared from its signature, so a
// definition that differs does not link.
#define MORIX_AUDIO_DECLARE_CALL(klass, method, function, signature) std::type_identity_t<signature> function;
#define MORIX_AUDIO_CALL_NAME(klass, method, function, signature) "MorixEngine." klass "::" #method,
#define MORIX_AUDIO_CALL_FUNCTION(klass, method, function, signature) reinterpret_cast<const void*>(&function),
} // namespace morix::audio_bindings
