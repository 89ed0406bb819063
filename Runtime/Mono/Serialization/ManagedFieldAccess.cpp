/*
 * Moves values between native code and the fields, arrays and lists of managed script objects. A
 * caller describes a field's owner as a location, opens an array or list field with
 * ScriptArrayAccess::Init, takes its array and count with GetArray, lets a StoreManagedArray
 * overload or an element iterator fill it, and writes the result back with SetArray. The pair
 * passed along is only a local copy, so a replaced array reaches the field through SetArray alone.
 * The offsets inside List`1 are shared state, cached until ResetManagedListLayout clears them.
 */
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"

#include <atomic>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/RectOffset.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

namespace morix
{
namespace
{
// The list's field offsets, found once per domain; 0 until then, -1 when the list lacks them.
std::atomic<int32_t> s_ListItemsOffset{0};
std::atomic<int32_t> s_ListCountOffset{0};

// Gives -1 for a missing field. Reported offsets count the 16-byte object header, so a real
// instance field is never at 0, which leaves 0 free to mean "not looked up yet" in the cached
// offsets.
int32_t FieldOffsetByName(MonoClass* klass, const char* name)
{
    MonoClassField* field = GetManagedClassField(klass, name);
    return field != nullptr ? static_cast<int32_t>(GetManagedFieldOffset(field)) : -1;
}

// Copies values into the native objects behind the elements instead of replacing the elements.
// When the count already matches, existing managed objects keep their identity; after a resize
// every slot is null and gets a new object.
template<class Native>
void StoreEngineBackedArray(const dynamic_array<Native>& staged, ScriptArrayPair& pair, MonoClass* elementClass)
{
    const int32_t count = static_cast<int32_t>(staged.size());
    if (!ResizeManagedArray(pair, elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        MonoObject* element = ManagedArrayObjectElement(pair.array, i);
        if (element == nullptr)
        {
            element = CreateManagedObjectAndConstruct(elementClass);
            SetManagedArrayObjectElement(pair.array, i, element);
        }
        // An element without a native value is skipped, and the rest of the array is still stored.
        if (Native* native = EngineBackedValueOf<Native>(element))
            *native = staged[static_cast<size_t>(i)];
    }
}
} // namespace

void StoreManagedReference(void* slot, MonoObject* value) { g_ScriptingRuntime.mono_gc_wbarrier_generic_store(slot, value); }

void SetFieldObjectReference(const ScriptFieldLocation& owner, int32_t fieldOffset, MonoObject* object)
{
    // Without an owner the address would be little more than the field offset itself, so the store
    // is dropped.
    if (owner.base != nullptr)
        StoreManagedReference(ScriptFieldAddress(owner, fieldOffset), object);
}

// With store false a newly made object is known only to the returned location, and the caller must
// attach it later. If creation fails, the location still carries fieldClass but has a null base,
// so test base rather than klass.
ScriptFieldLocation GetFieldObjectLocation(MonoClass* fieldClass, int32_t fieldOffset, const ScriptFieldLocation& owner, bool store)
{
    if (owner.base == nullptr)
        return ScriptFieldLocation::ForObject(nullptr, nullptr);
    uint8_t* slot = ScriptFieldAddress(owner, fieldOffset);
    MonoObject* object = LoadManagedReference(slot);
    if (object == nullptr)
    {
        object = CreateManagedObjectAndConstruct(fieldClass);
        if (store && object != nullptr)
            StoreManagedReference(slot, object);
    }
    return ScriptFieldLocation::ForObject(object, fieldClass);
}

ScriptFieldLocation NestedValueLocation(const ScriptFieldLocation& owner, MonoClass* fieldClass, int32_t fieldOffset, bool isValueType)
{
    // For a struct field reported at 24 in an object, the embedded offset is 24; the struct's own
    // first field, reported at 16, then resolves to base + 24 + 16 - 16 = base + 24.
    return isValueType ? EmbeddedFieldLocation(owner, fieldOffset, fieldClass)
                       : GetFieldObjectLocation(fieldClass, fieldOffset, owner, true);
}

bool GetManagedListLayout(MonoClass* listClass, int32_t& itemsOffset, int32_t& countOffset)
{
    int32_t items = s_ListItemsOffset.load(std::memory_order_acquire);
    int32_t count = s_ListCountOffset.load(std::memory_order_acquire);
    // Either offset still at 0 starts the lookup, so a thread that arrives between the two stores
    // below just repeats it. A cached -1 skips the lookup and ends in the false result.
    if (items == 0 || count == 0)
    {
        // Every instantiation of List`1 lays out its fields alike: the items are a reference
        // whatever the element type. Racing threads compute the same values.
        items = FieldOffsetByName(listClass, "_items");
        count = FieldOffsetByName(listClass, "_size");
        if (items <= 0 || count <= 0)
        {
            // The exchange lets only the first thread to record the failure log it.
            if (s_ListItemsOffset.exchange(-1) != -1)
                MORIX_LOG_ERROR("The runtime's List`1 has no \"_items\" and \"_size\" fields: list fields of scripts are not serialized");
            items = count = -1;
        }
        else
            s_ListItemsOffset.store(items, std::memory_order_release);
        s_ListCountOffset.store(count, std::memory_order_release);
    }
    itemsOffset = items;
    countOffset = count;
    return items > 0 && count > 0;
}

void ResetManagedListLayout()
{
    // Clearing a stored -1 also allows the missing-field error to be logged once more after the
    // next lookup.
    s_ListItemsOffset.store(0, std::memory_order_release);
    s_ListCountOffset.store(0, std::memory_order_release);
}

// Reduces both field kinds to one shape: an owner and the offset of an array reference in it. For
// an array field that is the field itself; for a list it is the items field of the list object,
// and the list's own field is remembered separately for SetArray.
void ScriptArrayAccess::Init(const ScriptFieldLocation& owner, const ScriptFieldCommand& command)
{
    *this = ScriptArrayAccess();
    m_ElementClass = command.valueClass;
    if (command.typeCode == kManagedTypeArray)
    {
        m_ArrayFieldOffset = command.fieldOffset;
        m_ArrayOwner = owner;
        return;
    }
    m_IsList = 1;
    int32_t itemsOffset = 0;
    int32_t countOffset = 0;
    if (!GetManagedListLayout(command.fieldClass, itemsOffset, countOffset))
    {
        // No usable list: the access has no storage.
        m_ArrayOwner = ScriptFieldLocation::ForObject(nullptr, nullptr);
        return;
    }
    m_ArrayFieldOffset = itemsOffset;
    // A null list field stays null here, so access that only reads leaves the script's object
    // unchanged.
    m_ArrayOwner = GetFieldObjectLocation(command.fieldClass, command.fieldOffset, owner, false);
    m_ListFieldOffset = command.fieldOffset;
    m_ListOwner = owner;
}

// Returns (null, -1) both without storage and for a null array, so a count of 0 always means an
// array that exists.
ScriptArrayPair ScriptArrayAccess::GetArray() const
{
    if (m_ArrayOwner.base == nullptr)
        return ScriptArrayPair{};
    MonoArray* array = static_cast<MonoArray*>(LoadManagedReference(ScriptFieldAddress(m_ArrayOwner, m_ArrayFieldOffset)));
    if (array == nullptr)
        return ScriptArrayPair{};
    if (!m_IsList)
        return ScriptArrayPair{array, ManagedArrayLengthUnchecked(array)};
    int32_t itemsOffset = 0;
    int32_t countOffset = 0;
    // The result needs no test: Init gives a list without a usable layout no storage, and the
    // first check has already returned for it.
    GetManagedListLayout(m_ArrayOwner.klass, itemsOffset, countOffset);
    int32_t count;
    std::memcpy(&count, static_cast<uint8_t*>(m_ArrayOwner.base) + countOffset, sizeof(count));
    // A count beyond the items would let element handlers run past the array.
    const int32_t length = ManagedArrayLengthUnchecked(array);
    // With 8 item slots, a count of 3 stays 3, while 12 or -1 becomes 8.
    if (count < 0 || count > length)
        count = length;
    return ScriptArrayPair{array, count};
}

void ScriptArrayAccess::SetArray(const ScriptArrayPair& pair) const
{
    if (m_ArrayOwner.base == nullptr)
        return;
    // The list object goes into its field last, so a list made by Init becomes visible to the
    // script only with its items and count in place. For a list that was already there, the last
    // store rewrites the same reference.
    StoreManagedReference(ScriptFieldAddress(m_ArrayOwner, m_ArrayFieldOffset), pair.array);
    if (!m_IsList)
        return;
    int32_t itemsOffset = 0;
    int32_t countOffset = 0;
    GetManagedListLayout(m_ArrayOwner.klass, itemsOffset, countOffset);
    // The (null, -1) pair for "no array" is written as a count of 0.
    const int32_t count = pair.count < 0 ? 0 : pair.count;
    std::memcpy(static_cast<uint8_t*>(m_ArrayOwner.base) + countOffset, &count, sizeof(count));
    SetFieldObjectReference(m_ListOwner, m_ListFieldOffset, static_cast<MonoObject*>(m_ArrayOwner.base));
}

// Element size and kind are looked up once here, because Locate runs for every element.
ScriptArrayElementIterator::ScriptArrayElementIterator(const ScriptArrayPair& pair, MonoClass* elementClass)
    : m_Array(pair.array)
    , m_ElementClass(elementClass)
    , m_ElementSize(GetManagedArrayElementSize(elementClass))
    , m_IsValueType(IsManagedValueType(elementClass))
{
}

// The index is not checked here; the caller keeps it from 0 to below the pair's count.
ScriptFieldLocation ScriptArrayElementIterator::Locate(int32_t index) const
{
    if (m_Array == nullptr)
        return ScriptFieldLocation::ForObject(nullptr, nullptr);
    // Struct elements lie in the array itself: with 12-byte elements, index 2 starts at 32 + 2 *
    // 12 = 56. No object is made for them, so writes through the location change the array
    // directly.
    if (m_IsValueType)
        return ScriptFieldLocation::Embedded(m_Array, m_ElementClass,
                                             static_cast<int32_t>(kManagedArrayElementsOffset) + index * m_ElementSize);
    MonoObject* element = ManagedArrayObjectElement(m_Array, index);
    if (element == nullptr)
    {
        element = CreateManagedObjectAndConstruct(m_ElementClass);
        SetManagedArrayObjectElement(m_Array, index, element);
    }
    return ScriptFieldLocation::ForObject(element, m_ElementClass);
}

// Old elements are not copied into a new array, so callers must fill every slot. The comparison
// uses the pair's count, not the array's length: a list with 3 items in 8 slots keeps its array
// for a count of 3, but gets a new array of exactly 5 for a count of 5.
bool ResizeManagedArray(ScriptArrayPair& pair, MonoClass* elementClass, int32_t count)
{
    if (pair.array != nullptr && pair.count == count)
        return true;
    MonoArray* array = NewManagedArray(elementClass, 0, static_cast<uint64_t>(count < 0 ? 0 : count));
    // On failure the pair still holds the old array and count, and the callers here return without
    // storing anything.
    if (array == nullptr)
        return false;
    pair = ScriptArrayPair{array, count};
    return true;
}

void StoreManagedArray(const dynamic_array<String>& staged, ScriptArrayPair& pair, MonoClass* elementClass)
{
    const int32_t count = static_cast<int32_t>(staged.size());
    if (!ResizeManagedArray(pair, elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
        SetManagedArrayObjectElement(pair.array, i, NewManagedString(staged[static_cast<size_t>(i)].c_str()));
}

MonoObject* ManagedObjectForReference(InstanceID instanceID, MonoClass* klass, TransferOptionFlags options)
{
    if (instanceID == 0)
        return nullptr;
    // The lookup takes the transfer's options, so how an ID resolves may depend on the kind of
    // transfer. The check below also accepts objects of derived classes, and a null klass turns it
    // off.
    MonoObject* object = ManagedObjectFromInstanceID(instanceID, options);
    // A stored reference to an object of another class would break the field's type.
    if (object != nullptr && klass != nullptr && g_ScriptingRuntime.mono_object_isinst(object, klass) == nullptr)
        return nullptr;
    return object;
}

// Every slot is overwritten even when the array is reused, so an ID that resolves to nothing
// clears the reference that was there.
void StoreManagedArray(const dynamic_array<InstanceID>& staged, ScriptArrayPair& pair, MonoClass* elementClass, TransferOptionFlags options)
{
    const int32_t count = static_cast<int32_t>(staged.size());
    if (!ResizeManagedArray(pair, elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
        SetManagedArrayObjectElement(pair.array, i, ManagedObjectForReference(staged[static_cast<size_t>(i)], elementClass, options));
}

void* GetEngineBackedValue(MonoObject* object) { return object != nullptr ? GetManagedObjectNativePointer(object) : nullptr; }

// This overload and the three below differ only in the native type. The header merely declares
// those types; the shared template assigns whole values and needs their full definitions, which is
// why it stays in this source file.
void StoreManagedArray(const dynamic_array<AnimationCurve>& staged, ScriptArrayPair& pair, MonoClass* elementClass)
{
    StoreEngineBackedArray(staged, pair, elementClass);
}

void StoreManagedArray(const dynamic_array<Gradient>& staged, ScriptArrayPair& pair, MonoClass* elementClass)
{
    StoreEngineBackedArray(staged, pair, elementClass);
}

void StoreManagedArray(const dynamic_array<RectOffset>& staged, ScriptArrayPair& pair, MonoClass* elementClass)
{
    StoreEngineBackedArray(staged, pair, elementClass);
}

void StoreManagedArray(const dynamic_array<GUIStyle>& staged, ScriptArrayPair& pair, MonoClass* elementClass)
{
    StoreEngineBackedArray(staged, pair, elementClass);
}

void InvokeInternalOnAfterDeserialize(MonoObject* style)
{
    if (style == nullptr)
        return;
    const IMGUIModuleInterface* gui = GetIMGUIInterface();
    // A missing module, a missing class getter and a null class all lead to a null method and the
    // single return below.
    MonoClass* styleClass = gui != nullptr && gui->GetGUIStyleClass != nullptr ? gui->GetGUIStyleClass() : nullptr;
    // The call passes no arguments: only a parameterless method can take it.
    MonoMethod* method = styleClass != nullptr ? SearchManagedMethod(styleClass, "InternalOnAfterDeserialize", 0) : nullptr;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    // The method comes from the module's style class, not from the object's own class, so the
    // caller must pass an instance of that class or of one derived from it.
    call.InitInstance(style, method);
    call.InvokeNoResult();
}
} // namespace morix
