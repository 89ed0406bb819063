// The binary reads of script fields: kind 1 over the machine's byte order, kind 2 over data
// of the other order. Both read the same stream, field for field and pad for pad, and leave
// the same results in managed memory; kind 2 reverses every leaf of 2, 4 or 8 bytes after
// reading it (a packed colour's four bytes excepted) and so reads leaf by leaf, never a raw
// block. Values are stored unconverted. Counts and lengths are bounded by the bytes left in
// the object's range before anything is sized; a count that cannot be right reads like data
// that ends there. The engine-backed values go through their own native reads.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include <array>
#include <cstring>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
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
namespace binary_read
{
template<class Transfer>
constexpr bool kSwapped = Transfer::ConvertEndianess();

template<size_t kBytes>
void Reverse(uint8_t* bytes)
{
    for (size_t i = 0; i < kBytes / 2; ++i)
    {
        const uint8_t swap = bytes[i];
        bytes[i] = bytes[kBytes - 1 - i];
        bytes[kBytes - 1 - i] = swap;
    }
}

// One leaf of kBytes into the address, reversed for the other byte order.
template<class Transfer, size_t kBytes>
void ReadLeaf(BlockCacheReader& reader, uint8_t* address)
{
    std::array<uint8_t, kBytes> value;
    reader.ReadValue(value);
    if constexpr (kSwapped<Transfer>)
        Reverse<kBytes>(value.data());
    std::memcpy(address, value.data(), kBytes);
}

template<class Transfer>
int32_t ReadInt32(BlockCacheReader& reader)
{
    int32_t value;
    ReadLeaf<Transfer, 4>(reader, reinterpret_cast<uint8_t*>(&value));
    return value;
}

template<class Transfer, size_t kBytes>
void ReadPrimitive(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    BlockCacheReader& reader = context.GetTransfer<Transfer>().GetCacheReader();
    ReadLeaf<Transfer, kBytes>(reader, ScriptFieldAddress(context.owner, command.fieldOffset));
    if constexpr (kBytes < 4)
        reader.Align();
}

// count elements into the managed storage at elements: one raw read, or leaf by leaf.
template<class Transfer, size_t kBytes>
void ReadPrimitiveElements(Transfer& transfer, uint8_t* elements, int32_t count)
{
    if constexpr (kSwapped<Transfer>)
    {
        BlockCacheReader& reader = transfer.GetCacheReader();
        for (int32_t i = 0; i < count; ++i)
            ReadLeaf<Transfer, kBytes>(reader, elements + static_cast<size_t>(i) * kBytes);
    }
    else
        transfer.ReadRaw(elements, static_cast<size_t>(count) * kBytes);
}

template<class Transfer, size_t kBytes>
void ReadPrimitiveArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    ScriptArrayPair& pair = *context.array;
    const int32_t count = transfer.ReadCount(kBytes);
    // Elements without references go straight into the array's storage.
    if (ResizeManagedArray(pair, command.valueClass, count))
        ReadPrimitiveElements<Transfer, kBytes>(transfer, static_cast<uint8_t*>(ManagedArrayElementAddress(pair.array, 0, kBytes)), count);
    else
        transfer.GetCacheReader().Skip(static_cast<size_t>(count) * kBytes);
    transfer.Align();
}

// A fixed-size buffer: the struct's size over the element size is its capacity.
template<class Transfer, size_t kBytes>
void ReadFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const int32_t count = transfer.ReadCount(kBytes);
    const int32_t capacity = GetManagedArrayElementSize(command.fieldClass) / static_cast<int32_t>(kBytes);
    const int32_t kept = count < capacity ? count : capacity;
    ReadPrimitiveElements<Transfer, kBytes>(transfer, ScriptFieldAddress(context.owner, command.fieldOffset), kept);
    transfer.GetCacheReader().Skip(static_cast<size_t>(count - kept) * kBytes);
    transfer.Align();
}

// Stored row by row; the managed matrix keeps element R,C at float R + 4 x C.
void ReadMatrix(BlockCacheReader& reader, uint8_t* address)
{
    float stored[16];
    reader.ReadValue(stored);
    float columns[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            columns[row + 4 * column] = stored[4 * row + column];
    std::memcpy(address, columns, sizeof(columns));
}

template<class Transfer, ScriptLayoutKind kLayout, size_t kBytes>
void ReadMathValue(Transfer& transfer, uint8_t* address)
{
    BlockCacheReader& reader = transfer.GetCacheReader();
    if constexpr (kSwapped<Transfer>)
        ReadScriptLayoutSwapped(transfer, GetScriptLayout(kLayout), address);
    else if constexpr (kLayout == kScriptLayoutMatrix4x4)
        ReadMatrix(reader, address);
    else
    {
        std::array<uint8_t, kBytes> value;
        reader.ReadValue(value);
        std::memcpy(address, &value, kBytes);
        if constexpr (kLayout == kScriptLayoutPropertyName)
            reader.Align();
    }
}

template<class Transfer, ScriptLayoutKind kLayout, size_t kBytes>
void ReadMath(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ReadMathValue<Transfer, kLayout, kBytes>(context.GetTransfer<Transfer>(), ScriptFieldAddress(context.owner, command.fieldOffset));
}

template<class Transfer, ScriptLayoutKind kLayout, size_t kBytes>
void ReadMathArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    ScriptArrayPair& pair = *context.array;
    const int32_t count = transfer.ReadCount(kBytes);
    if (!ResizeManagedArray(pair, command.valueClass, count))
    {
        transfer.GetCacheReader().Skip(static_cast<size_t>(count) * kBytes);
        transfer.Align();
        return;
    }
    if constexpr (kSwapped<Transfer> || kLayout == kScriptLayoutMatrix4x4 || kLayout == kScriptLayoutPropertyName)
    {
        for (int32_t i = 0; i < count; ++i)
            ReadMathValue<Transfer, kLayout, kBytes>(transfer, static_cast<uint8_t*>(ManagedArrayElementAddress(pair.array, i, kBytes)));
    }
    else
        transfer.ReadRaw(ManagedArrayElementAddress(pair.array, 0, kBytes), static_cast<size_t>(count) * kBytes);
    transfer.Align();
}

// A stored string: its length, the bytes, the pad. The text ends at its first NUL.
template<class Transfer>
void ReadText(Transfer& transfer, String& text)
{
    BlockCacheReader& reader = transfer.GetCacheReader();
    const int32_t length = transfer.ReadCount(1);
    text.resize(static_cast<size_t>(length));
    if (text.length() != static_cast<size_t>(length))
    {
        // The storage could not be had (reported by the memory system).
        text.clear();
        reader.Skip(static_cast<size_t>(length));
    }
    else if constexpr (kSwapped<Transfer>)
    {
        char* bytes = text.GetMutableData();
        for (int32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(reader.ReadUInt8());
    }
    else if (length > 0)
        reader.ReadLarge(text.GetMutableData(), static_cast<size_t>(length));
    transfer.Align();
}

template<class Transfer>
MonoString* ReadManagedString(Transfer& transfer)
{
    if constexpr (!kSwapped<Transfer>)
    {
        // Short texts need no engine string of their own.
        BlockCacheReader& reader = transfer.GetCacheReader();
        const int32_t length = transfer.ReadCount(1);
        char shortText[256];
        if (length < static_cast<int32_t>(sizeof(shortText)))
        {
            reader.ReadLarge(shortText, static_cast<size_t>(length));
            shortText[length] = '\0';
            transfer.Align();
            return NewManagedString(shortText);
        }
        String text(kMemString);
        text.resize(static_cast<size_t>(length));
        if (text.length() == static_cast<size_t>(length))
            reader.ReadLarge(text.GetMutableData(), static_cast<size_t>(length));
        else
            reader.Skip(static_cast<size_t>(length));
        transfer.Align();
        return NewManagedString(text.c_str());
    }
    else
    {
        String text(kMemString);
        ReadText(transfer, text);
        return NewManagedString(text.c_str());
    }
}

template<class Transfer>
void ReadString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    MonoString* text = ReadManagedString(context.GetTransfer<Transfer>());
    SetFieldObjectReference(context.owner, command.fieldOffset, text);
}

// An array read element by element into temporary memory, to be stored in one go: its count
// (bounded by the bytes left at minimumBytes an element), each element as read gives it, the
// padding. Elements past the end of the data keep their zero values. False, the array left
// as it is, when the memory cannot be had.
template<class Transfer, class Element, class ReadElement>
bool StageStoredElements(Transfer& transfer, size_t minimumBytes, dynamic_array<Element>& staged, ReadElement read)
{
    const int32_t count = transfer.ReadCount(minimumBytes);
    staged.resize(static_cast<size_t>(count));
    if (staged.size() != static_cast<size_t>(count))
        return false;
    for (Element& element : staged)
    {
        if (transfer.GetCacheReader().IsOutOfBounds())
            break;
        read(element);
    }
    transfer.Align();
    return true;
}

template<class Transfer>
void ReadStringArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    dynamic_array<String> staged(kMemTempAlloc);
    if (StageStoredElements(transfer, 4, staged, [&](String& text) { ReadText(transfer, text); }))
        StoreManagedArray(staged, *context.array, command.valueClass);
}

// "m_FileID" and "m_PathID", reversed before the pair is resolved.
template<class Transfer>
InstanceID ReadReference(Transfer& transfer, const char* fieldName)
{
    BlockCacheReader& reader = transfer.GetCacheReader();
    LocalReference reference;
    reference.m_FileID = ReadInt32<Transfer>(reader);
    ReadLeaf<Transfer, 8>(reader, reinterpret_cast<uint8_t*>(&reference.m_PathID));
    if (!transfer.HasFlag(kTransferOptionFileLocalReferences))
        return reference.m_FileID;
    const StoredReferenceField field{fieldName, nullptr};
    return FileReferenceToInstanceID(reference, transfer.HasFlag(kTransferOptionLockedReferenceLookup), &field);
}

template<class Transfer>
void ReadObjectReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const InstanceID instanceID = ReadReference(transfer, command.fieldName);
    SetFieldObjectReference(context.owner, command.fieldOffset,
                            ManagedObjectForReference(instanceID, command.valueClass, transfer.GetFlags()));
}

template<class Transfer>
void ReadObjectReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    dynamic_array<InstanceID> staged(kMemTempAlloc);
    if (StageStoredElements(transfer, 12, staged, [&](InstanceID& instanceID) { instanceID = ReadReference(transfer, command.fieldName); }))
        StoreManagedArray(staged, *context.array, command.valueClass, transfer.GetFlags());
}

// The value is read whole into a default native value, which then replaces the one the field's
// object wraps.
template<class Transfer, ScriptFieldRow kRow>
void ReadBacked(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    typename EngineBackedRow<kRow>::Native value;
    value.Transfer(context.GetTransfer<Transfer>());
    StoreReadEngineBackedValue<kRow>(context.owner, command, value);
}

template<class Transfer, ScriptFieldRow kRow, ScriptLayoutKind kLayout>
void ReadBackedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using Native = typename EngineBackedRow<kRow>::Native;
    Transfer& transfer = context.GetTransfer<Transfer>();
    dynamic_array<Native> staged(kMemTempAlloc);
    if (StageStoredElements(transfer, GetScriptLayoutMinimumBytes(GetScriptLayout(kLayout)), staged,
                            [&](Native& value) { value.Transfer(transfer); }))
        StoreReadEngineBackedArray<kRow>(staged, *context.array, command.valueClass);
}

// The fewest bytes one element takes: every field kind leaves at least 4 bytes and the
// stream 4-aligned; an element without fields is bounded as if it took one byte.
size_t MinimumElementBytes(const ScriptFieldCommand* members, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptFieldCommand& member = members[i];
        // A nested value's own members follow it.
        if (IsScriptFieldCallback(member) || member.handler == &RunNestedValueCommands)
            continue;
        return 4;
    }
    return 1;
}

template<class Transfer>
void ReadNestedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    Transfer& transfer = context.GetTransfer<Transfer>();
    const int32_t count = transfer.ReadCount(MinimumElementBytes(members, memberCount));
    ScriptArrayPair& pair = *context.array;
    if (!ResizeManagedArray(pair, command.valueClass, count))
        return;
    const ScriptArrayElementIterator elements(pair, command.valueClass);
    for (int32_t i = 0; i < count; ++i)
        RunScriptFieldCommands(members, memberCount, elements.Locate(i), context.transfer);
}

template<class Transfer>
void RunReadCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.after && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

template<class Transfer>
constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_SCRIPT_PRIMITIVE_ROW(row, bytes, typeName)                                                                                   \
    handlers.rows[kScriptFieldRow##row] = {&ReadPrimitive<Transfer, bytes>, &ReadPrimitiveArray<Transfer, bytes>,                          \
                                           &ReadFixedBuffer<Transfer, bytes>};
#define MORIX_SCRIPT_MATH_ROW(row, layout, bytes)                                                                                          \
    handlers.rows[kScriptFieldRow##row] = {&ReadMath<Transfer, kScriptLayout##layout, bytes>,                                              \
                                           &ReadMathArray<Transfer, kScriptLayout##layout, bytes>, nullptr};
#define MORIX_SCRIPT_BACKED_ROW(row, layout)                                                                                               \
    handlers.rows[kScriptFieldRow##row] = {&ReadBacked<Transfer, kScriptFieldRow##row>,                                                    \
                                           &ReadBackedArray<Transfer, kScriptFieldRow##row, kScriptLayout##layout>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&ReadString<Transfer>, &ReadStringArray<Transfer>, nullptr};
    handlers.callback = &RunReadCallback<Transfer>;
    handlers.arrayField = &ReadScriptArrayField;
    handlers.nestedClass = {&RunNestedValueCommands, &ReadNestedArray<Transfer>, nullptr};
    handlers.objectReference = {&ReadObjectReference<Transfer>, &ReadObjectReferenceArray<Transfer>, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers<BinaryReadTransfer>();
constexpr ScriptFieldKindHandlers kSwappedHandlers = MakeHandlers<SwappedBinaryReadTransfer>();
} // namespace binary_read
} // namespace

void FillBinaryReadHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, binary_read::kHandlers); }
void FillSwappedBinaryReadHandlerTable(ScriptFieldHandlerTable& table)
{
    FillScriptFieldHandlerTable(table, binary_read::kSwappedHandlers);
}
} // namespace morix
