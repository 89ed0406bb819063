#pragma once
// How script field handlers reach managed storage: the owner of a field (an object, or a
// value embedded in an object or an array), the object a class field holds, and the array
// behind an array or list field. Offsets are those the runtime reports, which count the
// 16-byte object header even for fields of a value type:
//     object owner:   base + fieldOffset
//     embedded owner: base + fieldOffset - 16 + owner.offset
// Single-dimension arrays keep their elements from byte 32 on. A List`1 is used through its
// items array and count fields, found by name ("_items", "_size") once per domain.
//
// Every store of a managed reference into managed memory goes through the collector's write
// barrier. Missing objects (a null class field, list or class element) are made with their
// parameterless constructor; a constructor's exception is logged and the object used as it
// stands. Any thread attached to the scripting runtime.

#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
template<class T>
class AnimationCurveTpl;
using AnimationCurve = AnimationCurveTpl<float>;
class Gradient;
struct RectOffset;
struct GUIStyle;

struct ScriptFieldLocation
{
    uint8_t isObject = 1;
    // The object, or the memory the value is embedded in; null when there is no owner.
    void* base = nullptr;
    MonoClass* klass = nullptr;
    // -1 for objects; the byte offset of the value within base otherwise.
    int32_t offset = -1;
    // Where a field offset (as the runtime reports it, header included) counts from: worked
    // out once, since every field command of the owner asks for it.
    uintptr_t fieldOrigin = 0;

    static ScriptFieldLocation ForObject(MonoObject* object, MonoClass* klass)
    {
        return {1, object, klass, -1, reinterpret_cast<uintptr_t>(object)};
    }
    static ScriptFieldLocation Embedded(void* base, MonoClass* klass, int32_t offset)
    {
        return {0, base, klass, offset, reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset) - kManagedObjectHeaderSize};
    }
};

inline uint8_t* ScriptFieldAddress(const ScriptFieldLocation& owner, int32_t fieldOffset)
{
    return reinterpret_cast<uint8_t*>(owner.fieldOrigin + static_cast<uintptr_t>(static_cast<intptr_t>(fieldOffset)));
}

// A value-type field of the owner as an embedded owner of its own fields.
inline ScriptFieldLocation EmbeddedFieldLocation(const ScriptFieldLocation& owner, int32_t fieldOffset, MonoClass* klass)
{
    return ScriptFieldLocation::Embedded(
        owner.base, klass, owner.isObject ? fieldOffset : owner.offset + fieldOffset - static_cast<int32_t>(kManagedObjectHeaderSize));
}

// An array and its count (a list's count, not its capacity); (null, -1) for none.
struct ScriptArrayPair
{
    MonoArray* array = nullptr;
    int32_t count = -1;
};

// The reference stored at the address (reads need no barrier).
inline MonoObject* LoadManagedReference(const void* slot)
{
    MonoObject* object;
    std::memcpy(&object, slot, sizeof(object));
    return object;
}
// Stores the reference at the address through the write barrier.
void StoreManagedReference(void* slot, MonoObject* value);
// Writes a reference into the field of the owner (address rule above).
void SetFieldObjectReference(const ScriptFieldLocation& owner, int32_t fieldOffset, MonoObject* object);

// The object a class field holds, as {1, object, fieldClass, -1}; {1, null, null, -1} for no
// owner. A null field gets a new constructed object, written into the field only with store.
ScriptFieldLocation GetFieldObjectLocation(MonoClass* fieldClass, int32_t fieldOffset, const ScriptFieldLocation& owner, bool store);
// Where the byte-moving kinds find a nested field's members: a struct in place, else the object
// the field holds (a null field first receives a new constructed instance).
ScriptFieldLocation NestedValueLocation(const ScriptFieldLocation& owner, MonoClass* fieldClass, int32_t fieldOffset, bool isValueType);

struct ScriptFieldCommand;

class ScriptArrayAccess
{
public:
    // An array field, or a List`1 field (a missing list is made here, not yet stored).
    void Init(const ScriptFieldLocation& owner, const ScriptFieldCommand& command);
    ScriptArrayPair GetArray() const;
    // Writes the array into the field; for a list the items, the count, then the list object
    // into its field, which attaches a list Init had to make.
    void SetArray(const ScriptArrayPair& pair) const;
    MonoClass* GetElementClass() const { return m_ElementClass; }
    bool IsList() const { return m_IsList != 0; }
    bool HasStorage() const { return m_ArrayOwner.base != nullptr; }

private:
    // The array's field: the field itself, or the list's items field.
    int32_t m_ArrayFieldOffset = 0;
    ScriptFieldLocation m_ArrayOwner;
    MonoClass* m_ElementClass = nullptr;
    int32_t m_IsList = 0;
    int32_t m_ListFieldOffset = 0;
    ScriptFieldLocation m_ListOwner;
};

// The offsets of a List`1's items and count, the same for every instantiation; false (an
// error logged once per domain) when the runtime's list lacks them.
bool GetManagedListLayout(MonoClass* listClass, int32_t& itemsOffset, int32_t& countOffset);
// Forgets them: the handler tables' rebuild after each assembly load calls it.
void ResetManagedListLayout();

// Walks the elements of an array of nested serializable classes, running each element's
// sub-commands from the start.
class ScriptArrayElementIterator
{
public:
    ScriptArrayElementIterator(const ScriptArrayPair& pair, MonoClass* elementClass);
    // The location of element index: a struct in place, or the class element, made and
    // stored when null.
    ScriptFieldLocation Locate(int32_t index) const;

private:
    MonoArray* m_Array;
    MonoClass* m_ElementClass;
    int32_t m_ElementSize;
    bool m_IsValueType;
};

// A new managed array of the class when the pair's count differs from count (the pair then
// holds it); the pair as it was otherwise. False when the array cannot be made.
bool ResizeManagedArray(ScriptArrayPair& pair, MonoClass* elementClass, int32_t count);

// Staged arrays stored back: the array resized as above, then every element a new managed
// string, or the managed object of the instance ID (null for 0, for an object that cannot be
// found and for one that is not of the element class).
void StoreManagedArray(const dynamic_array<String>& staged, ScriptArrayPair& pair, MonoClass* elementClass);
void StoreManagedArray(const dynamic_array<InstanceID>& staged, ScriptArrayPair& pair, MonoClass* elementClass,
                       TransferOptionFlags options);
// The managed object of an engine object reference, checked against the class.
MonoObject* ManagedObjectForReference(InstanceID instanceID, MonoClass* klass, TransferOptionFlags options);

// The engine-backed values (curve, gradient, rect offset, GUI style): the managed object holds
// its native value's address right after its header, made by its default constructor. Null
// for a null object and for one whose native value is gone.
void* GetEngineBackedValue(MonoObject* object);
template<class Native>
Native* EngineBackedValueOf(MonoObject* object)
{
    return static_cast<Native*>(GetEngineBackedValue(object));
}
// Staged values stored back: the array resized as above, then in every element the object it
// holds (or a new constructed one, stored into the array) receives the staged value whole.
void StoreManagedArray(const dynamic_array<AnimationCurve>& staged, ScriptArrayPair& pair, MonoClass* elementClass);
void StoreManagedArray(const dynamic_array<Gradient>& staged, ScriptArrayPair& pair, MonoClass* elementClass);
void StoreManagedArray(const dynamic_array<RectOffset>& staged, ScriptArrayPair& pair, MonoClass* elementClass);
void StoreManagedArray(const dynamic_array<GUIStyle>& staged, ScriptArrayPair& pair, MonoClass* elementClass);
// After a GUI style was read into it: the style's parameterless "InternalOnAfterDeserialize",
// looked up on the GUI module's style class (and its bases) at every call, a managed exception
// logged; nothing for null, without the GUI module or without the method. Every read kind.
void InvokeInternalOnAfterDeserialize(MonoObject* style);
} // namespace morix
