#pragma once
// The accessor kinds every module value type's internal calls share, as macros that define the
// calls of one property from its native setting. The first argument of each call is the managed
// system the module value belongs to; the system is live when that reference and its native
// pointer are set (nothing else is looked at).
//
// Without a live system plain getters (flag, int, enum, float, multiplier, object, vector) answer
// false, 0, 0.0, null or a zero vector, and setters and curve or gradient getters throw
// "NullReferenceException" with kModuleInstanceMessage; nothing is written. A setter waits for
// the system's update job, writes, applies the row's rule (the module's own limits, the ones its
// stored form applies) and sets settingsDirty; a curve setter waits again before the rule, as a
// curve's write may have run long. Settings setters of the main module wait too: the update job
// reads those settings.
//
// In a row, `s` names the ParticleSystem and `value` the argument; getter expressions and setter
// statements are written with them. Main thread.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/ParticleSystem/Bindings/ScriptingMinMaxValues.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace morix
{
inline constexpr const char* kModuleInstanceMessage = "Do not create your own module instances, get them from a ParticleSystem instance";

// The native system of a module value's system reference, null when it is not live.
inline ParticleSystem* LiveModuleSystem(MonoObject* system) { return NativeOfManaged<ParticleSystem>(system); }

// The system of a setter or a curve or gradient getter: not live throws before any effect.
inline ParticleSystem& RequiredModuleSystem(MonoObject* system)
{
    ParticleSystem* native = LiveModuleSystem(system);
    if (native == nullptr)
        ThrowNullReferenceException("%s", kModuleInstanceMessage);
    return *native;
}

// The system of a list or indexed accessor (sub-emitters, sprites, planes, colliders, custom-data
// streams): not live throws with an empty message, before any effect.
inline ParticleSystem& RequiredListSystem(MonoObject* system)
{
    ParticleSystem* native = LiveModuleSystem(system);
    if (native == nullptr)
        ThrowNullReferenceNoMessage();
    return *native;
}

// The start of a write: the live test, then the wait for the update job.
inline ParticleSystem& BeginModuleWrite(MonoObject* system)
{
    ParticleSystem& native = RequiredModuleSystem(system);
    native.SyncJobs(true);
    return native;
}

// The end of a write: the procedural shortcuts are off until the next restart.
inline void EndModuleWrite(ParticleSystem& system) { system.GetState().settingsDirty = true; }

// The object of an instance ID: the instance-ID map, else the object store; null for 0.
inline Object* DereferenceModuleObject(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindInInstanceIDMap(instanceID, false);
    return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
}

// The managed object of an instance ID, null for 0 or an object that is gone.
inline MonoObject* ManagedOfModuleObject(InstanceID instanceID)
{
    Object* object = DereferenceModuleObject(instanceID);
    return object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
}
} // namespace morix

#define MORIX_MODULE_FLAG(Module, Stem, getter, setter)                                                                                    \
    uint8_t Module##_Get##Stem(MonoObject* system)                                                                                         \
    {                                                                                                                                      \
        const ParticleSystem* live = LiveModuleSystem(system);                                                                             \
        if (live == nullptr)                                                                                                               \
            return 0;                                                                                                                      \
        const ParticleSystem& s = *live;                                                                                                   \
        return (getter) ? 1 : 0;                                                                                                           \
    }                                                                                                                                      \
    void Module##_Set##Stem(MonoObject* system, uint8_t argument)                                                                          \
    {                                                                                                                                      \
        ParticleSystem& s = BeginModuleWrite(system);                                                                                      \
        const bool value = argument != 0;                                                                                                  \
        setter;                                                                                                                            \
        EndModuleWrite(s);                                                                                                                 \
    }

// int and enum rows: the setter statement applies the row's rule (an enum's clamp to 0..n-1).
#define MORIX_MODULE_NUMBER(Module, Stem, Type, getter, setter)                                                                            \
    Type Module##_Get##Stem(MonoObject* system)                                                                                            \
    {                                                                                                                                      \
        const ParticleSystem* live = LiveModuleSystem(system);                                                                             \
        if (live == nullptr)                                                                                                               \
            return Type(0);                                                                                                                \
        const ParticleSystem& s = *live;                                                                                                   \
        return (getter);                                                                                                                   \
    }                                                                                                                                      \
    void Module##_Set##Stem(MonoObject* system, Type value)                                                                                \
    {                                                                                                                                      \
        ParticleSystem& s = BeginModuleWrite(system);                                                                                      \
        setter;                                                                                                                            \
        EndModuleWrite(s);                                                                                                                 \
    }

// field: the MinMaxCurve (an lvalue over s); rule: the statement that applies the row's limits to
// both scalars and rebuilds the fast form.
#define MORIX_MODULE_CURVE_VALUE(Module, Stem, field, rule)                                                                                \
    void Module##_Get##Stem(MonoObject* system, ScriptingMinMaxCurve* out)                                                                 \
    {                                                                                                                                      \
        ParticleSystem& s = RequiredModuleSystem(system);                                                                                  \
        ThrowIfNullArgument(out);                                                                                                          \
        ConvertCurveToScript(field, *out);                                                                                                 \
    }                                                                                                                                      \
    void Module##_Set##Stem(MonoObject* system, const ScriptingMinMaxCurve* in)                                                            \
    {                                                                                                                                      \
        ParticleSystem& s = RequiredModuleSystem(system);                                                                                  \
        ThrowIfNullArgument(in);                                                                                                           \
        s.SyncJobs(true);                                                                                                                  \
        ConvertCurveFromScript(*in, field);                                                                                                \
        s.SyncJobs(true);                                                                                                                  \
        rule;                                                                                                                              \
        (field).UpdatePolynomialReady();                                                                                                   \
        EndModuleWrite(s);                                                                                                                 \
    }

#define MORIX_MODULE_CURVE(Module, Stem, field, rule)                                                                                      \
    MORIX_MODULE_CURVE_VALUE(Module, Stem, field, rule)                                                                                    \
    float Module##_Get##Stem##Multiplier(MonoObject* system)                                                                               \
    {                                                                                                                                      \
        ParticleSystem* live = LiveModuleSystem(system);                                                                                   \
        if (live == nullptr)                                                                                                               \
            return 0.0f;                                                                                                                   \
        ParticleSystem& s = *live;                                                                                                         \
        return (field).scalar;                                                                                                             \
    }                                                                                                                                      \
    void Module##_Set##Stem##Multiplier(MonoObject* system, float value)                                                                   \
    {                                                                                                                                      \
        ParticleSystem& s = BeginModuleWrite(system);                                                                                      \
        (field).scalar = value;                                                                                                            \
        (field).UpdatePolynomialReady();                                                                                                   \
        s.SyncJobs(true);                                                                                                                  \
        rule;                                                                                                                              \
        (field).UpdatePolynomialReady();                                                                                                   \
        EndModuleWrite(s);                                                                                                                 \
    }

#define MORIX_MODULE_GRADIENT(Module, Stem, field)                                                                                         \
    void Module##_Get##Stem(MonoObject* system, ScriptingMinMaxGradient* out)                                                              \
    {                                                                                                                                      \
        ParticleSystem& s = RequiredModuleSystem(system);                                                                                  \
        ThrowIfNullArgument(out);                                                                                                          \
        ConvertGradientToScript(field, *out);                                                                                              \
    }                                                                                                                                      \
    void Module##_Set##Stem(MonoObject* system, const ScriptingMinMaxGradient* in)                                                         \
    {                                                                                                                                      \
        ParticleSystem& s = RequiredModuleSystem(system);                                                                                  \
        ThrowIfNullArgument(in);                                                                                                           \
        s.SyncJobs(true);                                                                                                                  \
        ConvertGradientFromScript(*in, field);                                                                                             \
        EndModuleWrite(s);                                                                                                                 \
    }

// The vector kinds: Type the passed vector (Vector3f, or Vector2f for a speed range), zero
// without a live system.
#define MORIX_MODULE_VECTOR_OF(Module, Stem, Type, getter, setter)                                                                         \
    void Module##_INTERNAL_CALL_Get##Stem(MonoObject* system, Type* out)                                                                   \
    {                                                                                                                                      \
        ThrowIfNullArgument(out);                                                                                                          \
        const ParticleSystem* live = LiveModuleSystem(system);                                                                             \
        if (live == nullptr)                                                                                                               \
        {                                                                                                                                  \
            *out = Type{};                                                                                                                 \
            return;                                                                                                                        \
        }                                                                                                                                  \
        const ParticleSystem& s = *live;                                                                                                   \
        *out = (getter);                                                                                                                   \
    }                                                                                                                                      \
    void Module##_INTERNAL_CALL_Set##Stem(MonoObject* system, const Type* in)                                                              \
    {                                                                                                                                      \
        ParticleSystem& s = BeginModuleWrite(system);                                                                                      \
        ThrowIfNullArgument(in);                                                                                                           \
        const Type value = *in;                                                                                                            \
        setter;                                                                                                                            \
        EndModuleWrite(s);                                                                                                                 \
    }
#define MORIX_MODULE_VECTOR(Module, Stem, getter, setter) MORIX_MODULE_VECTOR_OF(Module, Stem, Vector3f, getter, setter)
// module: the module (an lvalue over s) with its range and its own SetRange, which raises x and y
// to 0 each.
#define MORIX_MODULE_RANGE(Module, module)                                                                                                 \
    MORIX_MODULE_VECTOR_OF(Module, Range, Vector2f, (module).range, (module).SetRange(value.x, value.y))

// field: the stored PPtr (an lvalue over s); changed: the statement run before a different
// instance ID is stored. The argument is taken by instance ID (0 for null or a managed object
// without a native one) before anything else.
#define MORIX_MODULE_OBJECT(Module, Stem, field, changed)                                                                                  \
    MonoObject* Module##_Get##Stem(MonoObject* system)                                                                                     \
    {                                                                                                                                      \
        ParticleSystem* live = LiveModuleSystem(system);                                                                                   \
        if (live == nullptr)                                                                                                               \
            return nullptr;                                                                                                                \
        ParticleSystem& s = *live;                                                                                                         \
        return ManagedOfModuleObject((field).GetInstanceID());                                                                             \
    }                                                                                                                                      \
    void Module##_Set##Stem(MonoObject* system, MonoObject* argument)                                                                      \
    {                                                                                                                                      \
        const InstanceID value = GetInstanceIDOfManagedObject(argument);                                                                   \
        ParticleSystem& s = BeginModuleWrite(system);                                                                                      \
        if ((field).GetInstanceID() != value)                                                                                              \
            changed;                                                                                                                       \
        (field).SetInstanceID(value);                                                                                                      \
        EndModuleWrite(s);                                                                                                                 \
    }

// The table entries of the kinds' calls, in their registration order (setter first).
#define MORIX_MODULE_FLAG_ENTRIES(Module, Stem, ...)                                                                                       \
    {"Set" #Stem, reinterpret_cast<const void*>(&Module##_Set##Stem)}, {"Get" #Stem, reinterpret_cast<const void*>(&Module##_Get##Stem)},
#define MORIX_MODULE_NUMBER_ENTRIES(Module, Stem, ...) MORIX_MODULE_FLAG_ENTRIES(Module, Stem)
#define MORIX_MODULE_OBJECT_ENTRIES(Module, Stem, ...) MORIX_MODULE_FLAG_ENTRIES(Module, Stem)
#define MORIX_MODULE_GRADIENT_ENTRIES(Module, Stem, ...) MORIX_MODULE_FLAG_ENTRIES(Module, Stem)
#define MORIX_MODULE_CURVE_VALUE_ENTRIES(Module, Stem, ...) MORIX_MODULE_FLAG_ENTRIES(Module, Stem)
#define MORIX_MODULE_RANGE_ENTRIES(Module, ...) MORIX_MODULE_VECTOR_ENTRIES(Module, Range)
// The entry of a call written out by hand, Module_member.
#define MORIX_MODULE_CALL_ENTRY(Module, member)                                                                                            \
    {                                                                                                                                      \
#member, reinterpret_cast < const void*>(&Module##_##member)                                                                       \
    }
#define MORIX_MODULE_CURVE_ENTRIES(Module, Stem, ...)                                                                                      \
    MORIX_MODULE_FLAG_ENTRIES(Module, Stem){"Set" #Stem "Multiplier", reinterpret_cast<const void*>(&Module##_Set##Stem##Multiplier)},     \
        {"Get" #Stem "Multiplier", reinterpret_cast<const void*>(&Module##_Get##Stem##Multiplier)},
#define MORIX_MODULE_VECTOR_ENTRIES(Module, Stem, ...)                                                                                     \
    {"INTERNAL_CALL_Set" #Stem, reinterpret_cast<const void*>(&Module##_INTERNAL_CALL_Set##Stem)},                                         \
        {"INTERNAL_CALL_Get" #Stem, reinterpret_cast<const void*>(&Module##_INTERNAL_CALL_Get##Stem)},

// The function that answers a module's call list (declared in ParticleSystemBindings.h); the
// list's size is checked against the module's accessor count.
#define MORIX_MODULE_CALL_LIST(Function, name, calls, expected)                                                                            \
    static_assert(sizeof(calls) / sizeof(calls[0]) == (expected), "the accessors of " name);                                               \
    const ParticleModuleCallList& Function()                                                                                               \
    {                                                                                                                                      \
        static const ParticleModuleCallList list{name, calls, sizeof(calls) / sizeof(calls[0])};                                           \
        return list;                                                                                                                       \
    }
