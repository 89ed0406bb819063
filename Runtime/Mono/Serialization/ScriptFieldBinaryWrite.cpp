// The binary write of script fields (kind 3): each handler copies its field from managed
// memory to the transfer's writer in the stored layout, little-endian, padding where the
// layout aligns. Null strings, arrays and lists write as empty and stay null; null nested
// class fields and null class elements of nested arrays receive default instances, which
// are written. The engine-backed values write a copy of their native value with its own
// write; a null one writes the value of a new object, which the field does not receive.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include <array>
#include <cstring>

#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineBacked.h"
#include "Runtime/Mono/Serialization/ScriptFieldLayout.h"

namespace morix
{
namespace
{
// The transfers share their helpers' names: each keeps its own in a namespace of its own, so
// that they may compile in one unity batch.
namespace binary_write
{
using Transfer = BinaryWriteTransfer;

// A null array and a count below zero, such as -1, both become 0, so the loops and byte counts
// built on this get zero or more, and no element of a null array is asked for.
int32_t StoredCount(const ScriptArrayPair& pair) { return pair.array != nullptr && pair.count > 0 ? pair.count : 0; }

// An array written element by element: its count, each element as write(index) gives it, the
// padding.
template<class WriteElement>
void WriteStoredElements(Transfer& transfer, const ScriptArrayPair& pair, WriteElement write)
{
    const int32_t count = StoredCount(pair);
    transfer.GetCacheWriter().WriteInt32(count);
    for (int32_t i = 0; i < count; ++i)
        write(i);
    // StageStoredElements aligns at the same point when it reads, so the two calls must stay in
    // step.
    transfer.Align();
}

// The bytes go out as they lie in managed memory. Types under 4 bytes are padded so that the next
// field starts aligned: a 2-byte value takes 2 bytes and 2 of padding, and ReadPrimitive passes
// over the same pad.
template<size_t kBytes>
void WritePrimitive(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    std::array<uint8_t, kBytes> value;
    std::memcpy(&value, ScriptFieldAddress(context.owner, command.fieldOffset), kBytes);
    transfer.GetCacheWriter().WriteValue(value);
    if constexpr (kBytes < 4)
        transfer.Align();
}

// The elements lie packed, with one pad after the last instead of one each: three 2-byte values
// take 4 bytes of count, 6 of data and 2 of padding.
template<size_t kBytes>
void WritePrimitiveArray(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = StoredCount(pair);
    BlockCacheWriter& writer = transfer.GetCacheWriter();
    writer.WriteInt32(count);
    // The test also keeps a null array away from ManagedArrayElementAddress, since StoredCount
    // gives 0 for it.
    if (count > 0)
        writer.WriteLarge(ManagedArrayElementAddress(pair.array, 0, kBytes), static_cast<size_t>(count) * kBytes);
    transfer.Align();
}

// The buffer lies inline in its owner, so there is no array object and no null case. Its capacity
// is the struct's size over the element's: 32 bytes of 4-byte elements write a count of 8 and then
// all 32 bytes. ReadFixedBuffer keeps what fits and skips the rest, so a capacity that has changed
// since the write leaves the stream in step.
template<size_t kBytes>
void WriteFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const int32_t capacity = GetManagedArrayElementSize(command.fieldClass) / static_cast<int32_t>(kBytes);
    BlockCacheWriter& writer = transfer.GetCacheWriter();
    writer.WriteInt32(capacity);
    writer.WriteLarge(ScriptFieldAddress(context.owner, command.fieldOffset), static_cast<size_t>(capacity) * kBytes);
    transfer.Align();
}

template<ScriptLayoutKind kLayout, size_t kBytes>
void WriteMathValue(Transfer& transfer, const uint8_t* address)
{
    BlockCacheWriter& writer = transfer.GetCacheWriter();
    if constexpr (kLayout == kScriptLayoutMatrix4x4)
    {
        // Held column by column, stored row by row.
        float columns[16];
        std::memcpy(columns, address, sizeof(columns));
        float stored[16];
        // Row 1, column 2 comes from columns[9] and lands in stored[6]; a straight copy would
        // store the transpose.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                stored[4 * row + column] = columns[row + 4 * column];
        writer.WriteValue(stored);
    }
    else
    {
        std::array<uint8_t, kBytes> value;
        std::memcpy(&value, address, kBytes);
        writer.WriteValue(value);
        // This pad belongs to each value and not to the end of an array, so an array of property
        // names cannot go out as one block.
        if constexpr (kLayout == kScriptLayoutPropertyName)
            transfer.Align();
    }
}

template<ScriptLayoutKind kLayout, size_t kBytes>
void WriteMath(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    WriteMathValue<kLayout, kBytes>(context.GetTransfer<Transfer>(), ScriptFieldAddress(context.owner, command.fieldOffset));
}

template<ScriptLayoutKind kLayout, size_t kBytes>
void WriteMathArray(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = StoredCount(pair);
    transfer.GetCacheWriter().WriteInt32(count);
    // Matrices must be reordered and property names padded one at a time. The other layouts are
    // the same in memory and in the stream, so one write takes the whole array.
    if constexpr (kLayout == kScriptLayoutMatrix4x4 || kLayout == kScriptLayoutPropertyName)
    {
        for (int32_t i = 0; i < count; ++i)
            WriteMathValue<kLayout, kBytes>(transfer, static_cast<const uint8_t*>(ManagedArrayElementAddress(pair.array, i, kBytes)));
    }
    else if (count > 0)
        transfer.GetCacheWriter().WriteLarge(ManagedArrayElementAddress(pair.array, 0, kBytes), static_cast<size_t>(count) * kBytes);
    transfer.Align();
}

// Its length, the bytes up to the first NUL, the pad; null writes as empty.
void WriteManagedString(Transfer& transfer, MonoString* managed)
{
    BlockCacheWriter& writer = transfer.GetCacheWriter();
    const String text = ManagedStringToEngineString(managed);
    // The stored length must match the bytes that follow it: a text of two characters, a NUL and
    // two more writes 2, two bytes and two of padding, 8 bytes in all.
    const size_t length = std::strlen(text.c_str());
    writer.WriteInt32(static_cast<int32_t>(length));
    writer.WriteLarge(text.c_str(), length);
    transfer.Align();
}

void WriteString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    WriteManagedString(context.GetTransfer<Transfer>(),
                       static_cast<MonoString*>(LoadManagedReference(ScriptFieldAddress(context.owner, command.fieldOffset))));
}

// Each string brings its own length and pad, so a null element still takes 4 bytes, the least that
// ReadStringArray assumes when it bounds the count.
void WriteStringArray(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptArrayPair& pair = *context.array;
    WriteStoredElements(transfer, pair,
                        [&](int32_t i) { WriteManagedString(transfer, static_cast<MonoString*>(ManagedArrayObjectElement(pair.array, i))); });
}

// A reference takes 12 bytes, 4 for m_FileID and 8 for m_PathID, and so needs no pad.
// ReadObjectReferenceArray bounds its count by the same 12.
void WriteReference(Transfer& transfer, MonoObject* managed)
{
    const InstanceID instanceID = GetInstanceIDOfManagedObject(managed);
    LocalReference reference;
    // Without the flag the instance ID itself travels in m_FileID, and ReadReference then ignores
    // m_PathID. Reader and writer must therefore agree on this flag.
    if (transfer.HasFlag(kTransferOptionFileLocalReferences))
        reference = InstanceIDToFileReference(instanceID);
    else
        reference.m_FileID = instanceID;
    BlockCacheWriter& writer = transfer.GetCacheWriter();
    writer.WriteInt32(reference.m_FileID);
    writer.WriteInt64(reference.m_PathID);
}

void WriteObjectReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    WriteReference(context.GetTransfer<Transfer>(), LoadManagedReference(ScriptFieldAddress(context.owner, command.fieldOffset)));
}

void WriteObjectReferenceArray(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptArrayPair& pair = *context.array;
    WriteStoredElements(transfer, pair, [&](int32_t i) { WriteReference(transfer, ManagedArrayObjectElement(pair.array, i)); });
}

// The value the field's object wraps, or that of a new object made for the write (not
// stored into the field).
template<ScriptFieldRow kRow>
void WriteBacked(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using Native = typename EngineBackedRow<kRow>::Native;
    Native value = EngineBackedFieldValue<Native>(context.owner, command);
    value.Transfer(context.GetTransfer<Transfer>());
}

// A null element writes the kind's default value.
template<ScriptFieldRow kRow>
void WriteBackedArray(const ScriptFieldCommand&, ScriptFieldContext& context)
{
    using Native = typename EngineBackedRow<kRow>::Native;
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptArrayPair& pair = *context.array;
    WriteStoredElements(transfer, pair, [&](int32_t i) {
        Native value = EngineBackedElementValue<Native>(pair.array, i);
        value.Transfer(transfer);
    });
}

// The commands of the element's members lie directly behind this one. They are skipped first, even
// for an empty array, because the outer loop would otherwise run them against the array's owner.
// With three member commands and two elements, the three run twice, each time on a cursor of their
// own.
void WriteNestedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = StoredCount(pair);
    transfer.GetCacheWriter().WriteInt32(count);
    const ScriptArrayElementIterator elements(pair, command.valueClass);
    // No pad follows the loop, and ReadNestedArray has none either, since the field handlers leave
    // the stream 4-aligned.
    for (int32_t i = 0; i < count; ++i)
        RunScriptFieldCommands(members, memberCount, elements.Locate(i), context.transfer);
}

// One list holds the commands of both callbacks. The write runs the one marked before, which
// stands ahead of the fields so that the script can fill them first; the one marked after is
// passed over here and run by the reads.
void RunWriteCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.before && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

// The include file expands through the macros defined here, each use setting one row of three
// handlers: value, array element, fixed buffer. The read handlers define macros of the same names,
// so these are undefined straight after the include.
constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_SCRIPT_PRIMITIVE_ROW(row, bytes, typeName)                                                                                   \
    handlers.rows[kScriptFieldRow##row] = {&WritePrimitive<bytes>, &WritePrimitiveArray<bytes>, &WriteFixedBuffer<bytes>};
// Math rows have no fixed-buffer handler, so AppendScriptFieldCommands adds no command for a fixed
// buffer of such elements.
#define MORIX_SCRIPT_MATH_ROW(row, layout, bytes)                                                                                          \
    handlers.rows[kScriptFieldRow##row] = {&WriteMath<kScriptLayout##layout, bytes>, &WriteMathArray<kScriptLayout##layout, bytes>,        \
                                           nullptr};
#define MORIX_SCRIPT_BACKED_ROW(row, layout)                                                                                               \
    handlers.rows[kScriptFieldRow##row] = {&WriteBacked<kScriptFieldRow##row>, &WriteBackedArray<kScriptFieldRow##row>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&WriteString, &WriteStringArray, nullptr};
    handlers.callback = &RunWriteCallback;
    handlers.arrayField = &WriteScriptArrayField;
    // The value handler is the function the reads use too, so a nested value's commands are
    // stepped through the same way in both directions.
    handlers.nestedClass = {&RunNestedValueCommands, &WriteNestedArray, nullptr};
    handlers.objectReference = {&WriteObjectReference, &WriteObjectReferenceArray, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace binary_write
} // namespace

void FillBinaryWriteHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, binary_write::kHandlers); }
} // namespace morix
