#pragma once
// The resolver of generic bindings into live targets. One manager lives from the runtime's
// start-up to its clean-up (GetAnimationBindingManager). A binding names its value by hashes;
// resolving it against a transform finds the game object's active flag, a field of a native
// component (through the class's serialized layout), or a property a registered binder serves,
// and BoundProperty's value operations then read and write it.
//
// Field layouts are reduced once per class to a table of {path hash, byte offset, kind} sorted
// by hash. Native tables stay until shutdown; script tables go with every domain reload, since
// the script classes and their field offsets are reloaded with the domain.
//
// Threads: main thread only; the manager has no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
class Transform;
class GameObject;
struct MonoClass;
struct MonoObject;
// Modules/Animation/Clips/AnimationClip.h.
enum TransformPropertyKind : uint32_t;

// One field of a class's serialized layout that curves may drive.
struct TypeTreeField
{
    uint32_t pathHash;
    uint32_t offset;
    BoundPropertyKind kind;
    // The engine class an object-reference field refers to (script object references only).
    const TypeRecord* referencedType;
};

// Header of one block (label "Animation", 16-aligned); the sorted entries follow it.
struct TypeTreeFieldTable
{
    MonoClass* scriptClass;
    const TypeRecord* type;
    uint32_t count;
    uint32_t padding;

    const TypeTreeField* Entries() const { return reinterpret_cast<const TypeTreeField*>(this + 1); }
    // The entry of the hash by a binary search for the first entry not below it; fills bound
    // (target, value = base + offset, kind) and answers the value's type, or null with bound
    // cleared when the hash is missing or the entry's kind does not suit the request.
    const TypeRecord* Find(uint32_t hash, bool wantsObjectReference, Object& target, void* base, BoundProperty& bound) const;
};

// What a type-tree node holds for curves: 0 (nothing), float 5, bool 6, int 10.
BoundPropertyKind ClassifyTypeTreeField(const char* typeName, TransferMetaFlags metaFlags);

// A new table of the object's serialized fields, or null when the block cannot be had. Without a
// managed object the native fields; with one (a script component's instance, the table keyed by
// its script class) the script's fields: floats, bools, ints and enumerations at their offsets
// inside the instance, and top-level references to engine components (kind 9). Freed with
// FreeTypeTreeFieldTable.
TypeTreeFieldTable* BuildTypeTreeFieldTable(const TypeRecord& type, MonoObject* managed, MonoClass* key, Object& object);
inline TypeTreeFieldTable* BuildTypeTreeFieldTable(const TypeRecord& type, Object& object)
{
    return BuildTypeTreeFieldTable(type, nullptr, nullptr, object);
}
void FreeTypeTreeFieldTable(TypeTreeFieldTable* table);

// A binding by names, as editors and the path queries give one.
struct GenericBindingDescription
{
    String path;
    String attribute;
    const TypeRecord* type = nullptr;
    InstanceID script = 0;
    bool isObjectReference = false;
};

class AnimationBindingManager
{
public:
    static constexpr int32_t kBinderSlotCount = 31;

    AnimationBindingManager();
    ~AnimationBindingManager();
    AnimationBindingManager(const AnimationBindingManager&) = delete;
    AnimationBindingManager& operator=(const AnimationBindingManager&) = delete;

    // Records {type, kind} and keeps the binder in the kind's slot (a later registration of the
    // kind replaces the slot). A kind of 31 or more is refused with an error.
    void RegisterPropertyBinder(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder);
    // Withdraws a binder its owner is about to free: its {type, kind} entries leave the list and
    // the slot is emptied when it still holds this binder.
    void UnregisterPropertyBinder(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder);

    // Hashes path and attribute; an Animator's muscle curve name becomes its channel index under
    // customType 8; otherwise, for a class with registered binders, the first (in registration
    // order) that claims the attribute sets customType to its kind.
    void CreateGenericBinding(const String& path, const TypeRecord& type, InstanceID script, const String& attribute,
                              bool isObjectReference, GenericBinding& out) const;

    const TypeRecord* BindCustomProperty(const GenericBinding& binding, Transform& transform, BoundProperty& out) const;
    const TypeRecord* BindNativeField(const GenericBinding& binding, Transform& transform, BoundProperty& out);
    // A field of the script component whose class derives from the binding's script, through
    // the script class's table (built at the first bind after each domain reload).
    const TypeRecord* BindScriptField(const GenericBinding& binding, Transform& transform, BoundProperty& out);

    // The object a description names below the root: its game object, its first component of
    // the type, or its script component of the description's script; null when none.
    Object* FindBindingTarget(GameObject& root, const GenericBindingDescription& description) const;
    // The attribute the first registered binder for the target's class gives for a serialized
    // property path, empty when none has one.
    String SerializedPathToAttribute(Object& target, const String& path) const;
    // The serialized path of the property a description binds through a custom binder, empty
    // when it binds otherwise or not at all.
    String BoundPropertyToSerializedPath(GameObject& root, const GenericBindingDescription& description) const;

    // Drops every registered binder (the manager never owns them): the module's interface, the
    // only way binders withdraw, is going away.
    void ForgetBinders();
    // Frees every script field table; native tables and binders stay.
    void ForgetScriptTables();

    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }
    PropertyBinder* GetBinder(BoundPropertyKind kind) const;
    uint32_t GetRegisteredBinderCount() const { return static_cast<uint32_t>(m_RegisteredBinders.size()); }
    uint32_t GetScriptTableCount() const { return static_cast<uint32_t>(m_ScriptFieldTables.size()); }
    // The native table of a class once a bind has built it, else null.
    const TypeTreeFieldTable* GetNativeTable(const TypeRecord& type) const;

    // After-reload callback (no user data).
    static void OnDomainReloaded();

private:
    struct RegisteredBinder
    {
        const TypeRecord* type;
        BoundPropertyKind kind;
    };

    dynamic_array<RegisteredBinder> m_RegisteredBinders;
    dynamic_array<PropertyBinder*> m_Binders;
    dynamic_array<TypeTreeFieldTable*> m_NativeFieldTables;
    dynamic_array<TypeTreeFieldTable*> m_ScriptFieldTables;
    uint32_t m_IsActiveHash;
};

// Null before the runtime's start-up and after its clean-up.
AnimationBindingManager* GetAnimationBindingManager();
// The runtime's initialise and clean-up pair (registered at order 0 by this unit).
void InitializeAnimationBindings(void* userData);
void CleanupAnimationBindings(void* userData);

// CRC-32 of a name's bytes: the identity of paths and attributes of animated values.
uint32_t Crc32OfString(const String& text);

// A binding of a transform property at the path.
void CreateTransformBinding(const String& path, TransformPropertyKind kind, GenericBinding& out);
// Whether the script's class has a field of the name whose type is an enumeration; false for no
// script, an unloadable one, a class not derived from MonoBehaviour or no such field.
bool IsEnumScriptField(InstanceID script, const String& attribute, const TypeRecord& type);
// An Animator's muscle value, and a Transform property.
bool IsMuscleBinding(const GenericBinding& binding);
bool IsTransformBinding(const GenericBinding& binding);

// Resolves a float curve's binding against the transform its path found.
const TypeRecord* BindGenericFloatCurve(const GenericBinding& binding, Transform& transform, BoundProperty& out);
// Object-reference curves bind through binders or script fields only.
const TypeRecord* BindGenericPPtrCurve(const GenericBinding& binding, Transform& transform, BoundProperty& out);

// The value operations of a bound property; the setters answer whether the stored value changed
// (binder kinds and the active flag report unchanged).
bool SetBoundFloatValue(const BoundProperty& bound, float value);
float GetBoundFloatValue(const BoundProperty& bound);
// Object references: a script field (kind 9) holds the managed object of the referenced engine
// object; any other kind goes to its binder, reported unchanged. The setter answers whether
// the stored reference changed.
InstanceID GetBoundPPtrValue(const BoundProperty& bound);
bool SetBoundPPtrValue(const BoundProperty& bound, InstanceID value);
// Tells the target an animation wrote into it.
void NotifyBoundTarget(Object& target);
} // namespace morix
