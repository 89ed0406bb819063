// The tolerant read of script fields (kind 5): each field is looked up by name among the
// stored children of its owner's node (an old name registered as renamed matches too, in any
// stored order, the search going on from the child matched last), and read there:
// - a primitive whose stored type differs goes through the transfer's registered conversion,
//   or is left as it is;
// - every other kind is matched by name alone and read part by part, each part under the
//   primitive rule; the two colour kinds never convert into each other;
// - a field that is not stored keeps its value, and nothing is logged.
// Data stored big-endian (option 0x200) is reversed leaf by leaf by the transfer; a packed
// colour's word is reversed back. Arrays end with exactly the stored count of elements, in a
// new managed array unless the count is the one the field holds. Counts are bounded by the
// stored bytes (the transfer's), and element loops stop once the reader ran out of bounds.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include <cstring>

#include "Foundation/Strings/StringTypeTreeRead.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineBacked.h"
#include "Runtime/Mono/Serialization/ScriptFieldLayout.h"

namespace morix
{
namespace
{
// The transfers share their helpers' names: each keeps its own in a namespace of its own, so
// that they may compile in one unity batch.
namespace type_tree_read
{
using Transfer = TypeTreeReadTransfer;

template<ScriptFieldRow kRow>
struct PrimitiveOfRow;
#define MORIX_PRIMITIVE_OF_ROW(row, type)                                                                                                  \
    template<>                                                                                                                             \
    struct PrimitiveOfRow<kScriptFieldRow##row>                                                                                            \
    {                                                                                                                                      \
        using Type = type;                                                                                                                 \
    };
MORIX_PRIMITIVE_OF_ROW(Int32, int32_t)
MORIX_PRIMITIVE_OF_ROW(Single, float)
MORIX_PRIMITIVE_OF_ROW(Byte, uint8_t)
MORIX_PRIMITIVE_OF_ROW(Int16, int16_t)
MORIX_PRIMITIVE_OF_ROW(Int64, int64_t)
MORIX_PRIMITIVE_OF_ROW(SByte, int8_t)
MORIX_PRIMITIVE_OF_ROW(UInt16, uint16_t)
MORIX_PRIMITIVE_OF_ROW(UInt32, uint32_t)
MORIX_PRIMITIVE_OF_ROW(UInt64, uint64_t)
MORIX_PRIMITIVE_OF_ROW(Double, double)
#undef MORIX_PRIMITIVE_OF_ROW

// An object reference as the tolerant read finds it: "m_FileID" and "m_PathID" by name,
// turned into an instance ID (option 0x1), or "m_FileID" as the ID itself.
struct StoredReference
{
    static constexpr const char* kTypeName = "PPtr<$>";
    InstanceID instanceID = 0;

    void Transfer(TypeTreeReadTransfer& transfer) { TransferObjectReference(transfer, instanceID, nullptr); }
};

// Runs visit(index, stored) for each element of the array node the transfer stands on ("Array"
// begun, count its stored count): on the fast path at computed positions when the stored
// element has a fixed size and no alignment, else through one "data" lookup per element; a
// visit with stored false found nothing to read (an "Array" without "data").
template<class Visit>
void ReadStoredElements(Transfer& transfer, const char* elementTypeName, int32_t count, Visit&& visit)
{
    if (count <= 0)
        return;
    const int first = transfer.BeginTransfer("data", elementTypeName, nullptr, true);
    transfer.SetArrayElementIndex(0);
    if (first == Transfer::kSameFixed)
    {
        const uint64_t firstPosition = transfer.GetCurrentDataPosition();
        const int32_t elementSize = static_cast<int32_t>(transfer.GetCurrentNodeByteSize());
        for (int32_t i = 0; i < count && !transfer.GetCacheReader().IsOutOfBounds(); ++i)
        {
            transfer.MoveToFixedElement(firstPosition, elementSize, i);
            visit(i, true);
        }
        transfer.EndTransfer();
        return;
    }
    if (first != Transfer::kNotStored)
        transfer.EndTransfer();
    for (int32_t i = 0; i < count && !transfer.GetCacheReader().IsOutOfBounds(); ++i)
    {
        const bool stored =
            first != Transfer::kNotStored && transfer.BeginTransfer("data", elementTypeName, nullptr, true) != Transfer::kNotStored;
        visit(i, stored);
        if (stored)
            transfer.EndTransfer();
    }
}

template<ScriptFieldRow kRow>
void ReadPrimitive(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using T = typename PrimitiveOfRow<kRow>::Type;
    if (context.owner.base == nullptr)
        return;
    uint8_t* address = ScriptFieldAddress(context.owner, command.fieldOffset);
    T value;
    std::memcpy(&value, address, sizeof(T));
    context.GetTransfer<Transfer>().TransferWithTypeString(value, command.fieldName, TransferTypeName<T>::Get());
    std::memcpy(address, &value, sizeof(T));
}

// The stored elements into a buffer of the element type; false when the field is not stored.
template<class T>
bool ReadPrimitiveElements(Transfer& transfer, const char* fieldName, dynamic_array<T>& buffer)
{
    transfer.TransferWithTypeString(buffer, fieldName, "vector");
    return transfer.DidReadLastField();
}

template<ScriptFieldRow kRow>
void ReadPrimitiveArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using T = typename PrimitiveOfRow<kRow>::Type;
    dynamic_array<T> buffer(kMemTempAlloc);
    if (!ReadPrimitiveElements(context.GetTransfer<Transfer>(), command.fieldName, buffer))
        return;
    ScriptArrayPair& pair = *context.array;
    const int32_t count = static_cast<int32_t>(buffer.size());
    if (ResizeManagedArray(pair, command.valueClass, count) && count > 0)
        std::memcpy(ManagedArrayElementAddress(pair.array, 0, sizeof(T)), buffer.data(), buffer.size() * sizeof(T));
}

// The first min(stored count, capacity) elements; the others keep their values.
template<ScriptFieldRow kRow>
void ReadFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using T = typename PrimitiveOfRow<kRow>::Type;
    if (context.owner.base == nullptr)
        return;
    dynamic_array<T> buffer(kMemTempAlloc);
    if (!ReadPrimitiveElements(context.GetTransfer<Transfer>(), command.fieldName, buffer))
        return;
    const size_t capacity = static_cast<size_t>(GetManagedArrayElementSize(command.fieldClass)) / sizeof(T);
    const size_t kept = buffer.size() < capacity ? buffer.size() : capacity;
    if (kept > 0)
        std::memcpy(ScriptFieldAddress(context.owner, command.fieldOffset), buffer.data(), kept * sizeof(T));
}

// A string stored under another type keeps the field's text.
void ReadString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    TypeTreeReadTransfer::ConversionFunction conversion = nullptr;
    const int result = transfer.BeginTransfer(command.fieldName, "string", &conversion, false);
    if (result == Transfer::kNotStored)
        return;
    if (result == Transfer::kDifferentType)
    {
        transfer.EndTransfer();
        return;
    }
    String text(kMemString);
    TypeTreeReadString(transfer, text);
    transfer.EndTransfer();
    SetFieldObjectReference(context.owner, command.fieldOffset, NewManagedString(text.c_str()));
}

void ReadStringArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    dynamic_array<String> buffer(kMemTempAlloc);
    if (ReadPrimitiveElements(context.GetTransfer<Transfer>(), command.fieldName, buffer))
        StoreManagedArray(buffer, *context.array, command.valueClass);
}

template<ScriptLayoutKind kLayout>
void ReadMath(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (context.owner.base != nullptr)
        ReadScriptLayoutByName(context.GetTransfer<Transfer>(), GetScriptLayout(kLayout), command.fieldName,
                               ScriptFieldAddress(context.owner, command.fieldOffset));
}

template<ScriptLayoutKind kLayout, size_t kBytes>
void ReadMathArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptLayout& layout = GetScriptLayout(kLayout);
    if (transfer.BeginTransfer(command.fieldName, "vector", nullptr, true) == Transfer::kNotStored)
        return;
    // New elements are zero; parts not stored stay so.
    int32_t count = 0;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    if (transfer.BeginArrayTransfer("Array", "Array", count))
    {
        buffer.resize(static_cast<size_t>(count < 0 ? 0 : count) * kBytes);
        if (buffer.size() != static_cast<size_t>(count < 0 ? 0 : count) * kBytes)
            count = 0;
        ReadStoredElements(transfer, layout.nodes[0].typeName, count, [&](int32_t index, bool stored) {
            if (stored)
                ReadScriptLayoutParts(transfer, layout, buffer.data() + static_cast<size_t>(index) * kBytes);
        });
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
    ScriptArrayPair& pair = *context.array;
    if (count < 0)
        count = 0;
    if (ResizeManagedArray(pair, command.valueClass, count) && count > 0)
        std::memcpy(ManagedArrayElementAddress(pair.array, 0, kBytes), buffer.data(), buffer.size());
}

void ReadObjectReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    StoredReference reference;
    transfer.TransferWithTypeString(reference, command.fieldName, StoredReference::kTypeName);
    if (transfer.DidReadLastField())
        SetFieldObjectReference(context.owner, command.fieldOffset,
                                ManagedObjectForReference(reference.instanceID, command.valueClass, transfer.GetFlags()));
}

void ReadObjectReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    dynamic_array<StoredReference> buffer(kMemTempAlloc);
    if (!ReadPrimitiveElements(transfer, command.fieldName, buffer))
        return;
    dynamic_array<InstanceID> staged(kMemTempAlloc);
    staged.resize_uninitialized(buffer.size());
    if (staged.size() != buffer.size())
        return;
    for (size_t i = 0; i < buffer.size(); ++i)
        staged[i] = buffer[i].instanceID;
    StoreManagedArray(staged, *context.array, command.valueClass, transfer.GetFlags());
}

// A stored value read by name into a default one, which then replaces the field object's
// value whole: parts not stored take the defaults, not the values the object held.
template<ScriptFieldRow kRow>
void ReadBacked(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using Native = typename EngineBackedRow<kRow>::Native;
    Transfer& transfer = context.GetTransfer<Transfer>();
    Native value;
    transfer.TransferWithTypeString(value, command.fieldName, Native::kTypeName);
    if (!transfer.DidReadLastField())
        return;
    StoreReadEngineBackedValue<kRow>(context.owner, command, value);
}

template<ScriptFieldRow kRow>
void ReadBackedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    dynamic_array<typename EngineBackedRow<kRow>::Native> staged(kMemTempAlloc);
    if (!ReadPrimitiveElements(context.GetTransfer<Transfer>(), command.fieldName, staged))
        return;
    StoreReadEngineBackedArray<kRow>(staged, *context.array, command.valueClass);
}

// A null class field receives its default instance before the stored data is consulted, and
// keeps it when nothing is stored.
void ReadNestedValue(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptFieldLocation nested =
        NestedValueLocation(context.owner, command.fieldClass, command.fieldOffset, command.isValueType != 0);
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    if (transfer.BeginTransfer(command.fieldName, command.typeName, nullptr, true) == Transfer::kNotStored)
        return;
    RunScriptFieldCommands(members, static_cast<int32_t>(context.cursor->next - members), nested, context.transfer);
    transfer.EndTransfer();
}

// A stored count equal to the held one reads the elements in place; another makes a new array
// whose elements are all new.
void ReadNestedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    const char* elementName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    if (transfer.BeginTransfer(command.fieldName, elementName, nullptr, true) == Transfer::kNotStored)
        return;
    // An "Array" without "size" counts 0.
    int32_t count = 0;
    if (transfer.BeginArrayTransfer("Array", "Array", count))
    {
        ScriptArrayPair& pair = *context.array;
        if (ResizeManagedArray(pair, command.valueClass, count < 0 ? 0 : count))
        {
            const ScriptArrayElementIterator elements(pair, command.valueClass);
            ReadStoredElements(transfer, elementName, pair.count, [&](int32_t index, bool stored) {
                const ScriptFieldLocation element = elements.Locate(index);
                if (stored)
                    RunScriptFieldCommands(members, memberCount, element, context.transfer);
            });
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

void RunReadCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.after && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_SCRIPT_PRIMITIVE_ROW(row, bytes, typeName)                                                                                   \
    handlers.rows[kScriptFieldRow##row] = {&ReadPrimitive<kScriptFieldRow##row>, &ReadPrimitiveArray<kScriptFieldRow##row>,                \
                                           &ReadFixedBuffer<kScriptFieldRow##row>};
#define MORIX_SCRIPT_MATH_ROW(row, layout, bytes)                                                                                          \
    handlers.rows[kScriptFieldRow##row] = {&ReadMath<kScriptLayout##layout>, &ReadMathArray<kScriptLayout##layout, bytes>, nullptr};
#define MORIX_SCRIPT_BACKED_ROW(row, layout)                                                                                               \
    handlers.rows[kScriptFieldRow##row] = {&ReadBacked<kScriptFieldRow##row>, &ReadBackedArray<kScriptFieldRow##row>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&ReadString, &ReadStringArray, nullptr};
    handlers.callback = &RunReadCallback;
    handlers.arrayField = &ReadScriptArrayField;
    handlers.nestedClass = {&ReadNestedValue, &ReadNestedArray, nullptr};
    handlers.objectReference = {&ReadObjectReference, &ReadObjectReferenceArray, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace type_tree_read
} // namespace

void FillTypeTreeReadHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, type_tree_read::kHandlers); }
} // namespace morix
