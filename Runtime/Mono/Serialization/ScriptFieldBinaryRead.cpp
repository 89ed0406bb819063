// The binary read of script fields (kind 1): each handler takes its field's bytes from the
// transfer's reader in the stored layout and stores them into managed memory unconverted.
// Counts and lengths are bounded by the bytes left in the object's range before anything is
// sized; a count that cannot be right reads like data that ends there. The engine-backed
// values are read past until their native side exists.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include <array>
#include <cstring>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Mono/ManagedArrays.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldLayout.h"

namespace morix
{
namespace
{
using Transfer = BinaryReadTransfer;

template<size_t kBytes>
void ReadPrimitive(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    BlockCacheReader& reader = context.GetTransfer<Transfer>().GetCacheReader();
    std::array<uint8_t, kBytes> value;
    reader.ReadValue(value);
    std::memcpy(ScriptFieldAddress(context.owner, command.fieldOffset), &value, kBytes);
    if constexpr (kBytes < 4)
        reader.Align();
}

template<size_t kBytes>
void ReadPrimitiveArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    ScriptArrayPair& pair = *context.array;
    const int32_t count = transfer.ReadCount(kBytes);
    const size_t size = static_cast<size_t>(count) * kBytes;
    // Elements without references go straight into the array's storage.
    if (ResizeManagedArray(pair, command.valueClass, count))
        transfer.ReadRaw(ManagedArrayElementAddress(pair.array, 0, kBytes), size);
    else
        transfer.GetCacheReader().Skip(size);
    transfer.Align();
}

// A fixed-size buffer: the struct's size over the element size is its capacity.
template<size_t kBytes>
void ReadFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const int32_t count = transfer.ReadCount(kBytes);
    const int32_t capacity = GetManagedArrayElementSize(command.fieldClass) / static_cast<int32_t>(kBytes);
    const int32_t kept = count < capacity ? count : capacity;
    transfer.ReadRaw(ScriptFieldAddress(context.owner, command.fieldOffset), static_cast<size_t>(kept) * kBytes);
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

template<ScriptLayoutKind kLayout, size_t kBytes>
void ReadMathValue(BlockCacheReader& reader, uint8_t* address)
{
    if constexpr (kLayout == kScriptLayoutMatrix4x4)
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

template<ScriptLayoutKind kLayout, size_t kBytes>
void ReadMath(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ReadMathValue<kLayout, kBytes>(context.GetTransfer<Transfer>().GetCacheReader(), ScriptFieldAddress(context.owner, command.fieldOffset));
}

template<ScriptLayoutKind kLayout, size_t kBytes>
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
    if constexpr (kLayout == kScriptLayoutMatrix4x4 || kLayout == kScriptLayoutPropertyName)
    {
        for (int32_t i = 0; i < count; ++i)
            ReadMathValue<kLayout, kBytes>(transfer.GetCacheReader(), static_cast<uint8_t*>(ManagedArrayElementAddress(pair.array, i, kBytes)));
    }
    else
        transfer.ReadRaw(ManagedArrayElementAddress(pair.array, 0, kBytes), static_cast<size_t>(count) * kBytes);
    transfer.Align();
}

// A stored string: its length, the bytes, the pad. The text ends at its first NUL.
void ReadText(Transfer& transfer, String& text)
{
    transfer.TransferString(text);
}

MonoString* ReadManagedString(Transfer& transfer)
{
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

void ReadString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    MonoString* text = ReadManagedString(context.GetTransfer<Transfer>());
    SetFieldObjectReference(context.owner, command.fieldOffset, text);
}

void ReadStringArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const int32_t count = transfer.ReadCount(4);
    dynamic_array<String> staged(kMemTempAlloc);
    staged.resize(static_cast<size_t>(count));
    if (staged.size() != static_cast<size_t>(count))
        return;
    for (String& text : staged)
        ReadText(transfer, text);
    transfer.Align();
    StoreManagedArray(staged, *context.array, command.valueClass);
}

InstanceID ReadReference(Transfer& transfer)
{
    BlockCacheReader& reader = transfer.GetCacheReader();
    LocalReference reference;
    reference.m_FileID = reader.ReadInt32();
    reference.m_PathID = reader.ReadInt64();
    if (!transfer.HasFlag(kTransferOptionFileLocalReferences))
        return reference.m_FileID;
    return FileReferenceToInstanceID(reference, transfer.HasFlag(kTransferOptionLockedReferenceLookup));
}

void ReadObjectReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const InstanceID instanceID = ReadReference(transfer);
    SetFieldObjectReference(context.owner, command.fieldOffset, ManagedObjectForReference(instanceID, command.valueClass, transfer.GetFlags()));
}

void ReadObjectReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const int32_t count = transfer.ReadCount(12);
    dynamic_array<InstanceID> staged(kMemTempAlloc);
    staged.resize_uninitialized(static_cast<size_t>(count));
    if (staged.size() != static_cast<size_t>(count))
        return;
    for (InstanceID& instanceID : staged)
        instanceID = ReadReference(transfer);
    transfer.Align();
    StoreManagedArray(staged, *context.array, command.valueClass, transfer.GetFlags());
}

template<ScriptLayoutKind kLayout>
void SkipBacked(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    SkipScriptLayout(context.GetTransfer<Transfer>(), GetScriptLayout(kLayout));
}

template<ScriptLayoutKind kLayout>
void SkipBackedArray(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptLayout& layout = GetScriptLayout(kLayout);
    const int32_t count = transfer.ReadCount(GetScriptLayoutMinimumBytes(layout));
    for (int32_t i = 0; i < count && !transfer.GetCacheReader().IsOutOfBounds(); ++i)
        SkipScriptLayout(transfer, layout);
    transfer.Align();
}

void ReadArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ScriptArrayAccess access;
    access.Init(context.owner, command);
    ScriptArrayPair pair = access.GetArray();
    ScriptFieldContext elements = context;
    elements.array = &pair;
    command.elementHandler(command, elements);
    if (pair.count != -1)
        access.SetArray(pair);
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

void RunReadCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.after && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_SCRIPT_PRIMITIVE_ROW(row, bytes, typeName)                                                                                  \
    handlers.rows[kScriptFieldRow##row] = {&ReadPrimitive<bytes>, &ReadPrimitiveArray<bytes>, &ReadFixedBuffer<bytes>};
#define MORIX_SCRIPT_MATH_ROW(row, layout, bytes)                                                                                         \
    handlers.rows[kScriptFieldRow##row] = {&ReadMath<kScriptLayout##layout, bytes>, &ReadMathArray<kScriptLayout##layout, bytes>, nullptr};
#define MORIX_SCRIPT_BACKED_ROW(row, layout)                                                                                              \
    handlers.rows[kScriptFieldRow##row] = {&SkipBacked<kScriptLayout##layout>, &SkipBackedArray<kScriptLayout##layout>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&ReadString, &ReadStringArray, nullptr};
    handlers.callback = &RunReadCallback;
    handlers.arrayField = &ReadArrayField;
    handlers.nestedClass = {&RunNestedValueCommands, &ReadNestedArray, nullptr};
    handlers.objectReference = {&ReadObjectReference, &ReadObjectReferenceArray, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace

void FillBinaryReadHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, kHandlers); }
} // namespace morix
