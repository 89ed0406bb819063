/*
 * One list of rows, PhysicsBindings.inc, is expanded several times with the row macros pointed at
 * a different family here each time: DECLARE makes prototypes, DEFINE makes bodies, ENTRY fills
 * the name and function arrays, and COUNT adds up the entries. Plain values pass through
 * PhysicsWire in both directions, while records are copied through pointers. The prototypes must
 * come before the arrays, which take the functions' addresses. A new row form needs a macro in
 * each family, except that hand-written methods have no DEFINE form, and its ENTRY and COUNT
 * macros must agree on the number of entries.
 */
#pragma once
// How the rows of the 3D physics call table (PhysicsBindings.inc) become internal calls. A row
// names the managed class, the member and how the value crosses; the same row makes the entry
// function (or declares the one written by hand), its registration and its managed declaration
// (WriteManagedDeclarations.py).
//
//   MORIX_PHYSICS_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)  get_prop, set_prop
//   MORIX_PHYSICS_GETTER(Class, Native, prop, Cpp, Cs, getExpr)             get_prop
//   MORIX_PHYSICS_STRUCT_PROPERTY / MORIX_PHYSICS_STRUCT_GETTER: the same through pointers
//       (INTERNAL_get_prop(self, out value), INTERNAL_set_prop(self, ref value))
//   MORIX_PHYSICS_SETTING(prop, Cpp, Cs, getExpr, setStmt), MORIX_PHYSICS_STRUCT_SETTING:
//       MorixEngine.Physics over the physics manager (`self`)
//   MORIX_PHYSICS_RETIRED_SETTING(prop), MORIX_PHYSICS_RETIRED_PROPERTY(Class, prop): a float
//       setting that no longer exists (static on Physics, or on the instance): the getter
//       answers 0, the setter does nothing, neither looks at its arguments
//   MORIX_PHYSICS_METHOD(Class, member, Return, (Parameters), CsDeclaration): written by hand as
//       Return Class_member(Parameters) in the class's PhysicsBindings*.cpp
//
// In the expressions `self` is the native object of the wrapper (a null or destroyed wrapper
// raises "NullReferenceException" without a message before anything else) and `value` the
// converted argument. Bools cross as one byte (any non-zero byte is true), enumerations as
// 32-bit integers, value records through pointers. Main thread.

#include <cstdint>
#include <type_traits>

#include "Runtime/Mono/Bindings/BindingArguments.h"

namespace morix
{
// A forward declaration is enough for the pointer below, but the setting bodies evaluate getExpr
// and setStmt on a PhysicsManager&, so a file that expands them needs the full class.
class PhysicsManager;

// The form a native value takes at the boundary.
template<class T, bool IsEnum = std::is_enum_v<T>>
struct PhysicsWire
{
    using Type = T;
    // Numbers such as int and float take this general form and cross unchanged in both directions.
    static T From(T wire) { return wire; }
    static T To(T value) { return value; }
};
// std::is_enum_v<bool> is false, so without this specialization bool would fall into the general
// form and cross as a C++ bool.
template<>
struct PhysicsWire<bool, false>
{
    using Type = uint8_t;
    // The comparison, not a cast of the raw memory, makes the bool: a byte of 2 becomes true,
    // although 2 is not a valid stored value for a C++ bool.
    static bool From(uint8_t wire) { return wire != 0; }
    // Only 0 or 1 ever leaves here, so the managed side can compare the byte with either.
    static uint8_t To(bool value) { return value ? 1 : 0; }
};
// Picked through the defaulted IsEnum argument: PhysicsWire<E> for an enumeration E means
// PhysicsWire<E, true>, so rows name just the type and never the flag.
template<class T>
struct PhysicsWire<T, true>
{
    using Type = int32_t;
    // The integer is not compared with the enumerators; a number that matches none of them reaches
    // setStmt as it is, so any range rule belongs to the native setter.
    static T From(int32_t wire) { return static_cast<T>(wire); }
    // A scoped enumeration does not convert to an integer by itself, hence the cast. The
    // enumerators have to fit in 32 bits to come back unchanged.
    static int32_t To(T value) { return static_cast<int32_t>(value); }
};

// The physics manager the settings entries read and write; null before the managers exist
// (the getters then answer a zero value and the setters do nothing).
PhysicsManager* GetPhysicsManagerForBindings();

// The table in registration order: two parallel arrays of the managed names and the functions,
// each ending with a null entry, and the count of entries before it.
const char* const* GetPhysicsBindingNames(size_t& count);
// Entry i here belongs to name i of GetPhysicsBindingNames. The count comes from that function
// alone, or from walking to the null entry.
const void* const* GetPhysicsBindingFunctions();

// The cast drops the signature, so the compiler cannot compare the function with its managed
// declaration; parameter order and widths have to agree through the row. An overloaded name would
// not compile here, because the cast cannot choose between overloads.
#define MORIX_PHYSICS_FN(function) reinterpret_cast<const void*>(&function)
// Both arguments are turned into text and joined with the neighbouring literals: (Collider,
// get_material) gives "MorixEngine.Collider::get_material". Renaming a class or member in a row
// therefore changes the name it is registered under.
#define MORIX_PHYSICS_NAME(Class, member) "MorixEngine." #Class "::" #member

// Declarations of the entry functions.
#define MORIX_PHYSICS_DECLARE_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                     \
    PhysicsWire<Cpp>::Type Class##_get_##prop(MonoObject* wrapper);                                                                        \
    void Class##_set_##prop(MonoObject* wrapper, PhysicsWire<Cpp>::Type wire);
// No setter is declared, so a property that later becomes writable has to move to the PROPERTY
// form, which also changes its count from 1 to 2.
#define MORIX_PHYSICS_DECLARE_GETTER(Class, Native, prop, Cpp, Cs, getExpr) PhysicsWire<Cpp>::Type Class##_get_##prop(MonoObject* wrapper);
// The record crosses by address with no PhysicsWire conversion, so Cpp must have the same field
// order and sizes as the managed struct named by Cs. A mismatch would not show at compile time.
#define MORIX_PHYSICS_DECLARE_STRUCT_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                              \
    void Class##_INTERNAL_get_##prop(MonoObject* wrapper, Cpp* result);                                                                    \
    void Class##_INTERNAL_set_##prop(MonoObject* wrapper, const Cpp* pointer);
// The result comes back through the pointer rather than as a return value, just as for the getter
// half of the struct property.
#define MORIX_PHYSICS_DECLARE_STRUCT_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                         \
    void Class##_INTERNAL_get_##prop(MonoObject* wrapper, Cpp* result);
// These take no wrapper, because the managed members are static; the prefix is always Physics, so
// two settings cannot share a prop name.
#define MORIX_PHYSICS_DECLARE_SETTING(prop, Cpp, Cs, getExpr, setStmt)                                                                     \
    PhysicsWire<Cpp>::Type Physics_get_##prop();                                                                                           \
    void Physics_set_##prop(PhysicsWire<Cpp>::Type wire);
// The INTERNAL_ part keeps these apart from the by-value form, and the managed declaration has to
// carry the same prefix to be matched by name.
#define MORIX_PHYSICS_DECLARE_STRUCT_SETTING(prop, Cpp, Cs, getExpr, setStmt)                                                              \
    void Physics_INTERNAL_get_##prop(Cpp* result);                                                                                         \
    void Physics_INTERNAL_set_##prop(const Cpp* pointer);
// The type is fixed to float, so the row needs neither a C++ type nor expressions. The parameter
// has no name because the setter never reads it.
#define MORIX_PHYSICS_DECLARE_RETIRED_SETTING(prop)                                                                                        \
    float Physics_get_##prop();                                                                                                            \
    void Physics_set_##prop(float);
// The wrapper parameter stays in the signature, unused, since an instance member's call still
// passes its object first.
#define MORIX_PHYSICS_DECLARE_RETIRED_PROPERTY(Class, prop)                                                                                \
    float Class##_get_##prop(MonoObject*);                                                                                                 \
    void Class##_set_##prop(MonoObject*, float);
// Parameters brings its own parentheses, so it serves directly as the parameter list and its
// commas do not split the macro's arguments. (Collider, Foo, void, (MonoObject* self, int32_t n),
// ...) declares void Collider_Foo(MonoObject* self, int32_t n). The last argument is not used in
// C++.
#define MORIX_PHYSICS_DECLARE_METHOD(Class, member, Return, Parameters, declaration) Return Class##_##member Parameters;

// Definitions of the entry functions of the rows that are not written by hand.
#define MORIX_PHYSICS_DEFINE_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                      \
    PhysicsWire<Cpp>::Type Class##_get_##prop(MonoObject* wrapper)                                                                         \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        return PhysicsWire<Cpp>::To(getExpr);                                                                                              \
    }                                                                                                                                      \
    void Class##_set_##prop(MonoObject* wrapper, PhysicsWire<Cpp>::Type wire)                                                              \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp value = PhysicsWire<Cpp>::From(wire);                                                                                    \
        setStmt;                                                                                                                           \
    }
// The wrapper is resolved even when getExpr does not mention self, so a null or destroyed object
// raises in every getter of this form. A comma in getExpr outside parentheses, as in a braced
// list, would be split into another macro argument.
#define MORIX_PHYSICS_DEFINE_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                                 \
    PhysicsWire<Cpp>::Type Class##_get_##prop(MonoObject* wrapper)                                                                         \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        return PhysicsWire<Cpp>::To(getExpr);                                                                                              \
    }
// The getter evaluates getExpr completely into a local of type Cpp before it writes *result, so
// the caller's record is not touched halfway through. The setter resolves the wrapper first and
// then copies *pointer, so setStmt works on its own copy even if the caller's record changes while
// it runs.
#define MORIX_PHYSICS_DEFINE_STRUCT_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                               \
    void Class##_INTERNAL_get_##prop(MonoObject* wrapper, Cpp* result)                                                                     \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp local = getExpr;                                                                                                         \
        *result = local;                                                                                                                   \
    }                                                                                                                                      \
    void Class##_INTERNAL_set_##prop(MonoObject* wrapper, const Cpp* pointer)                                                              \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp value = *pointer;                                                                                                        \
        setStmt;                                                                                                                           \
    }
// Same order as the getter of the struct property: wrapper, value, then the write to *result. If
// the wrapper raises, the record is left as the caller had it.
#define MORIX_PHYSICS_DEFINE_STRUCT_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                          \
    void Class##_INTERNAL_get_##prop(MonoObject* wrapper, Cpp* result)                                                                     \
    {                                                                                                                                      \
        Native& self = NativeThisOrThrow<Native>(wrapper);                                                                                 \
        const Cpp local = getExpr;                                                                                                         \
        *result = local;                                                                                                                   \
    }
// The manager is fetched on every call and not cached, so an entry called before the managers
// exist works normally once they do. Without a manager the getter returns Cpp{} through
// PhysicsWire: 0 for a number, byte 0 for a bool, integer 0 for an enumeration. The reference is
// named self so that settings expressions read like those of instance rows.
#define MORIX_PHYSICS_DEFINE_SETTING(prop, Cpp, Cs, getExpr, setStmt)                                                                      \
    PhysicsWire<Cpp>::Type Physics_get_##prop()                                                                                            \
    {                                                                                                                                      \
        PhysicsManager* manager = GetPhysicsManagerForBindings();                                                                          \
        if (manager == nullptr)                                                                                                            \
            return PhysicsWire<Cpp>::To(Cpp{});                                                                                            \
        PhysicsManager& self = *manager;                                                                                                   \
        return PhysicsWire<Cpp>::To(getExpr);                                                                                              \
    }                                                                                                                                      \
    void Physics_set_##prop(PhysicsWire<Cpp>::Type wire)                                                                                   \
    {                                                                                                                                      \
        PhysicsManager* manager = GetPhysicsManagerForBindings();                                                                          \
        if (manager == nullptr)                                                                                                            \
            return;                                                                                                                        \
        PhysicsManager& self = *manager;                                                                                                   \
        const Cpp value = PhysicsWire<Cpp>::From(wire);                                                                                    \
        setStmt;                                                                                                                           \
    }
// The getter writes *result on both paths; leaving it alone when there is no manager would hand
// the caller whatever was in that memory. The setter returns before it reads *pointer in that
// case.
#define MORIX_PHYSICS_DEFINE_STRUCT_SETTING(prop, Cpp, Cs, getExpr, setStmt)                                                               \
    void Physics_INTERNAL_get_##prop(Cpp* result)                                                                                          \
    {                                                                                                                                      \
        PhysicsManager* manager = GetPhysicsManagerForBindings();                                                                          \
        if (manager == nullptr)                                                                                                            \
        {                                                                                                                                  \
            *result = Cpp{};                                                                                                               \
            return;                                                                                                                        \
        }                                                                                                                                  \
        PhysicsManager& self = *manager;                                                                                                   \
        const Cpp local = getExpr;                                                                                                         \
        *result = local;                                                                                                                   \
    }                                                                                                                                      \
    void Physics_INTERNAL_set_##prop(const Cpp* pointer)                                                                                   \
    {                                                                                                                                      \
        PhysicsManager* manager = GetPhysicsManagerForBindings();                                                                          \
        if (manager == nullptr)                                                                                                            \
            return;                                                                                                                        \
        PhysicsManager& self = *manager;                                                                                                   \
        const Cpp value = *pointer;                                                                                                        \
        setStmt;                                                                                                                           \
    }
// No manager is looked up, so the answer is 0 whether or not one exists, and a value that was set
// cannot be read back: setting 5 and then getting still gives 0.
#define MORIX_PHYSICS_DEFINE_RETIRED_SETTING(prop)                                                                                         \
    float Physics_get_##prop() { return 0.0f; }                                                                                            \
    void Physics_set_##prop(float) {}
// NativeThisOrThrow is not called here, so unlike the other instance properties these answer 0 on
// a null or destroyed object instead of raising an exception.
#define MORIX_PHYSICS_DEFINE_RETIRED_PROPERTY(Class, prop)                                                                                 \
    float Class##_get_##prop(MonoObject*) { return 0.0f; }                                                                                 \
    void Class##_set_##prop(MonoObject*, float) {}

// The registered entries of the rows: MORIX_PHYSICS_PICK(name, function) is defined by the
// table to the name or the function, for the one array or the other.
#define MORIX_PHYSICS_ENTRY_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                       \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, get_##prop), MORIX_PHYSICS_FN(Class##_get_##prop)),                                       \
        MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, set_##prop), MORIX_PHYSICS_FN(Class##_set_##prop)),
// One PICK and one trailing comma. The comma matters: two string literals with none between them
// would merge into a single name.
#define MORIX_PHYSICS_ENTRY_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                                  \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, get_##prop), MORIX_PHYSICS_FN(Class##_get_##prop)),
// The getter comes before the setter in both arrays, because the same macro writes the name and
// the function. Changing the order here moves both together and keeps each index paired.
#define MORIX_PHYSICS_ENTRY_STRUCT_PROPERTY(Class, Native, prop, Cpp, Cs, getExpr, setStmt)                                                \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, INTERNAL_get_##prop), MORIX_PHYSICS_FN(Class##_INTERNAL_get_##prop)),                     \
        MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, INTERNAL_set_##prop), MORIX_PHYSICS_FN(Class##_INTERNAL_set_##prop)),
// The read-only struct form fills one slot, matching the single function that its DEFINE macro
// makes.
#define MORIX_PHYSICS_ENTRY_STRUCT_GETTER(Class, Native, prop, Cpp, Cs, getExpr)                                                           \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, INTERNAL_get_##prop), MORIX_PHYSICS_FN(Class##_INTERNAL_get_##prop)),
// The class is written out as Physics in the name and in the function prefix, so a setting row for
// prop yields "MorixEngine.Physics::get_prop" beside Physics_get_prop.
#define MORIX_PHYSICS_ENTRY_SETTING(prop, Cpp, Cs, getExpr, setStmt)                                                                       \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Physics, get_##prop), MORIX_PHYSICS_FN(Physics_get_##prop)),                                     \
        MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Physics, set_##prop), MORIX_PHYSICS_FN(Physics_set_##prop)),
// The registered names include INTERNAL_, as the function names do; the two are spelled separately
// here, so a change to one has to be made to the other.
#define MORIX_PHYSICS_ENTRY_STRUCT_SETTING(prop, Cpp, Cs, getExpr, setStmt)                                                                \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Physics, INTERNAL_get_##prop), MORIX_PHYSICS_FN(Physics_INTERNAL_get_##prop)),                   \
        MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Physics, INTERNAL_set_##prop), MORIX_PHYSICS_FN(Physics_INTERNAL_set_##prop)),
// In the table a retired setting looks like a live one, with two slots and the same naming, so the
// managed names still find a function to call.
#define MORIX_PHYSICS_ENTRY_RETIRED_SETTING(prop)                                                                                          \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Physics, get_##prop), MORIX_PHYSICS_FN(Physics_get_##prop)),                                     \
        MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Physics, set_##prop), MORIX_PHYSICS_FN(Physics_set_##prop)),
// Same slots as an ordinary property, so turning a live float property into a retired one leaves
// the entry count as it was.
#define MORIX_PHYSICS_ENTRY_RETIRED_PROPERTY(Class, prop)                                                                                  \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, get_##prop), MORIX_PHYSICS_FN(Class##_get_##prop)),                                       \
        MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, set_##prop), MORIX_PHYSICS_FN(Class##_set_##prop)),
// The member is used exactly as the row spells it, with no added get_ or INTERNAL_: (Collider,
// INTERNAL_CALL_ClosestPoint) pairs "MorixEngine.Collider::INTERNAL_CALL_ClosestPoint" with
// Collider_INTERNAL_CALL_ClosestPoint.
#define MORIX_PHYSICS_ENTRY_METHOD(Class, member, Return, Parameters, declaration)                                                         \
    MORIX_PHYSICS_PICK(MORIX_PHYSICS_NAME(Class, member), MORIX_PHYSICS_FN(Class##_##member)),

// The number of entries each row makes (for the count check).
#define MORIX_PHYSICS_COUNT_PROPERTY(...) +2
// The sign in front lets the rows chain into one constant expression after a leading 0: a
// property, a getter and a method become 0 +2 +1 +1, which is 4.
#define MORIX_PHYSICS_COUNT_GETTER(...) +1
// This has to equal the number of PICK uses in the matching ENTRY macro; if the two differ for a
// form in use, the count assertion stops the build.
#define MORIX_PHYSICS_COUNT_STRUCT_PROPERTY(...) +2
#define MORIX_PHYSICS_COUNT_STRUCT_GETTER(...) +1
#define MORIX_PHYSICS_COUNT_SETTING(...) +2
#define MORIX_PHYSICS_COUNT_STRUCT_SETTING(...) +2
// Retired rows count in full, because their stub functions occupy real slots in both arrays.
#define MORIX_PHYSICS_COUNT_RETIRED_SETTING(...) +2
#define MORIX_PHYSICS_COUNT_RETIRED_PROPERTY(...) +2
// The variadic parameter swallows the whole row, including the parenthesized parameter list, so
// only the presence of the row matters.
#define MORIX_PHYSICS_COUNT_METHOD(...) +1
} // namespace morix
