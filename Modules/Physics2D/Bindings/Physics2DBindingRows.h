#pragma once
// How the rows of the 2D physics call tables (the *.inc files beside this header) become
// internal calls. A row names the managed class, the member and how the value crosses; the
// same row makes the entry function, its registration and the managed declaration's check.
//
//   MORIX_P2D_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)
//       get_prop returns getExpr, set_prop runs setStmt with `value`
//   MORIX_P2D_GETTER(Class, Native, prop, Cpp, Cs, getExpr)
//   MORIX_P2D_PROPERTY_INJECTED / MORIX_P2D_GETTER_INJECTED: the same through pointers
//       (get_prop_Injected, set_prop_Injected)
//   MORIX_P2D_STATIC_PROPERTY(prop, Cpp, Cs, getExpr, setStmt), *_INJECTED: MorixEngine.Physics2D
//       over the settings object (`self`)
//   MORIX_P2D_METHOD(Class, member, function, CsDeclaration): an entry written by hand
//
// In the expressions `self` is the native object of the wrapper (a null or destroyed wrapper
// raises "NullReferenceException" without a message before anything else). Cpp is the native
// type, Cs the managed one (for the declarations). Bools cross as one byte (the low byte
// counts), enumerations as 32-bit integers, structs through pointers. Main thread.

#include <cstdint>
#include <type_traits>

#include "Runtime/Mono/Bindings/BindingArguments.h"

namespace morix
{
// The form a native value takes at the boundary.
template<class T, bool IsEnum = std::is_enum_v<T>>
struct P2DWire
{
    using Type = T;
    static T From(T wire) { return wire; }
    static T To(T value) { return value; }
};
template<>
struct P2DWire<bool, false>
{
    using Type = uint8_t;
    static bool From(uint8_t wire) { return wire != 0; }
    static uint8_t To(bool value) { return value ? 1 : 0; }
};
template<class T>
struct P2DWire<T, true>
{
    using Type = int32_t;
    static T From(int32_t wire) { return static_cast<T>(wire); }
    static int32_t To(T value) { return static_cast<int32_t>(value); }
};

// One registered entry: its managed class (relative to "MorixEngine"), full name and function.
struct Physics2DBindingEntry
{
    const char* managedClass;
    const char* name;
    const void* function;
};

#define MORIX_P2D_FN(function) reinterpret_cast<const void*>(&function)
#define MORIX_P2D_NAME(Class, member) "MorixEngine." #Class "::" #member

// The entry functions of the rows.
#define MORIX_P2D_DEFINE_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                          \
    P2DWire<Cpp>::Type Class##_get_##prop(MonoObject* wrapper)                                                                             \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        return P2DWire<Cpp>::To(getExpr);                                                                                                  \
    }                                                                                                                                      \
    void Class##_set_##prop(MonoObject* wrapper, P2DWire<Cpp>::Type wire)                                                                  \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp value = P2DWire<Cpp>::From(wire);                                                                                        \
        setStmt;                                                                                                                           \
    }
#define MORIX_P2D_DEFINE_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                                     \
    P2DWire<Cpp>::Type Class##_get_##prop(MonoObject* wrapper)                                                                             \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        return P2DWire<Cpp>::To(getExpr);                                                                                                  \
    }
#define MORIX_P2D_DEFINE_PROPERTY_INJECTED(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                 \
    void Class##_get_##prop##_Injected(MonoObject* wrapper, Cpp* result)                                                                   \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp local = getExpr;                                                                                                         \
        *result = local;                                                                                                                   \
    }                                                                                                                                      \
    void Class##_set_##prop##_Injected(MonoObject* wrapper, const Cpp* pointer)                                                            \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp value = *pointer;                                                                                                        \
        setStmt;                                                                                                                           \
    }
#define MORIX_P2D_DEFINE_GETTER_INJECTED(Class, Native, prop, Cpp, Cs, getExpr)                                                            \
    void Class##_get_##prop##_Injected(MonoObject* wrapper, Cpp* result)                                                                   \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp local = getExpr;                                                                                                         \
        *result = local;                                                                                                                   \
    }
#define MORIX_P2D_DEFINE_STATIC_PROPERTY(prop, Cpp, Cs, getExpr, setStmt)                                                                  \
    P2DWire<Cpp>::Type Physics2D_get_##prop()                                                                                              \
    {                                                                                                                                      \
        Physics2DSettings& self = *GetPhysics2DSettings();                                                                                 \
        return P2DWire<Cpp>::To(getExpr);                                                                                                  \
    }                                                                                                                                      \
    void Physics2D_set_##prop(P2DWire<Cpp>::Type wire)                                                                                     \
    {                                                                                                                                      \
        Physics2DSettings& self = *GetPhysics2DSettings();                                                                                 \
        const Cpp value = P2DWire<Cpp>::From(wire);                                                                                        \
        setStmt;                                                                                                                           \
    }
#define MORIX_P2D_DEFINE_STATIC_PROPERTY_INJECTED(prop, Cpp, Cs, getExpr, setStmt)                                                         \
    void Physics2D_get_##prop##_Injected(Cpp* result)                                                                                      \
    {                                                                                                                                      \
        Physics2DSettings& self = *GetPhysics2DSettings();                                                                                 \
        const Cpp local = getExpr;                                                                                                         \
        *result = local;                                                                                                                   \
    }                                                                                                                                      \
    void Physics2D_set_##prop##_Injected(const Cpp* pointer)                                                                               \
    {                                                                                                                                      \
        Physics2DSettings& self = *GetPhysics2DSettings();                                                                                 \
        const Cpp value = *pointer;                                                                                                        \
        setStmt;                                                                                                                           \
    }

// The registered entries of the rows.
#define MORIX_P2D_ENTRY_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                           \
    {#Class, MORIX_P2D_NAME(Class, get_##prop), MORIX_P2D_FN(Class##_get_##prop)},                                                         \
        {#Class, MORIX_P2D_NAME(Class, set_##prop), MORIX_P2D_FN(Class##_set_##prop)},
#define MORIX_P2D_ENTRY_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                                      \
    {#Class, MORIX_P2D_NAME(Class, get_##prop), MORIX_P2D_FN(Class##_get_##prop)},
#define MORIX_P2D_ENTRY_PROPERTY_INJECTED(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                  \
    {#Class, MORIX_P2D_NAME(Class, get_##prop##_Injected), MORIX_P2D_FN(Class##_get_##prop##_Injected)},                                   \
        {#Class, MORIX_P2D_NAME(Class, set_##prop##_Injected), MORIX_P2D_FN(Class##_set_##prop##_Injected)},
#define MORIX_P2D_ENTRY_GETTER_INJECTED(Class, Native, prop, Cpp, Cs, getExpr)                                                             \
    {#Class, MORIX_P2D_NAME(Class, get_##prop##_Injected), MORIX_P2D_FN(Class##_get_##prop##_Injected)},
#define MORIX_P2D_ENTRY_STATIC_PROPERTY(prop, Cpp, Cs, getExpr, setStmt)                                                                   \
    {"Physics2D", MORIX_P2D_NAME(Physics2D, get_##prop), MORIX_P2D_FN(Physics2D_get_##prop)},                                              \
        {"Physics2D", MORIX_P2D_NAME(Physics2D, set_##prop), MORIX_P2D_FN(Physics2D_set_##prop)},
#define MORIX_P2D_ENTRY_STATIC_PROPERTY_INJECTED(prop, Cpp, Cs, getExpr, setStmt)                                                          \
    {"Physics2D", MORIX_P2D_NAME(Physics2D, get_##prop##_Injected), MORIX_P2D_FN(Physics2D_get_##prop##_Injected)},                        \
        {"Physics2D", MORIX_P2D_NAME(Physics2D, set_##prop##_Injected), MORIX_P2D_FN(Physics2D_set_##prop##_Injected)},
#define MORIX_P2D_ENTRY_METHOD(Class, member, function, declaration) {#Class, MORIX_P2D_NAME(Class, member), MORIX_P2D_FN(function)},

} // namespace morix
