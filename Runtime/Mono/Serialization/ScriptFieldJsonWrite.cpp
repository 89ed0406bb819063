// The JSON write of script fields (kind 8): each handler adds one member named after its field
// to the current JSON value, with the command's meta flags pushed while it is built (unless
// the skip rule leaves the field out). Numbers and the value types take their JSON forms from
// their native layout; strings are cut at their first NUL, a null string writes as ""; null
// arrays and lists write as [] and stay null; null nested class fields and null class elements
// of nested arrays receive default instances, which are written and kept; an engine-backed
// field holding null writes the value of a new default object, which is not kept, a null
// element the kind's default value. GUI styles write their textures and font as {"instanceID"}.

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldJsonSupport.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"

namespace morix
{
namespace
{
// The transfers share their helpers' names: each keeps its own in a namespace of its own, so
// that they may compile in one unity batch.
namespace json_write
{
using Transfer = JsonWriteTransfer;
// The name every element of a JSON array is added under (an array ignores it).
constexpr const char* kElementName = "data";

int32_t WrittenCount(const ScriptArrayPair& pair) { return pair.array != nullptr && pair.count > 0 ? pair.count : 0; }

// A JSON array member named after the field, element i added by write(i) under "data".
template<class WriteElement>
void WriteArrayMember(const ScriptFieldCommand& command, Transfer& transfer, size_t count, WriteElement write)
{
    const Transfer::MemberScope scope = transfer.BeginArrayMember(command.fieldName, command.metaFlags, count);
    for (size_t i = 0; i < count; ++i)
        write(i);
    transfer.EndMember(scope);
}

template<class Native>
Native LoadNative(const void* address)
{
    Native value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}

template<class Native>
void WriteValue(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    transfer.WriteMember(LoadNative<Native>(ScriptFieldAddress(context.owner, command.fieldOffset)), command.fieldName, command.metaFlags);
}

// The elements of the array in order, each as a single value; a field without an array gives [].
template<class Native>
void WriteValueArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (IsSkippedInJson(command, transfer))
        return;
    const ScriptArrayPair& pair = *context.array;
    WriteArrayMember(command, transfer, static_cast<size_t>(WrittenCount(pair)), [&](size_t i) {
        transfer.WriteMember(LoadNative<Native>(ManagedArrayElementAddress(pair.array, static_cast<int32_t>(i), sizeof(Native))),
                             kElementName, kMetaFlagNone);
    });
}

// Every element of the buffer, whatever the script stored there.
template<class Native>
void WriteFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    const size_t capacity = static_cast<size_t>(GetManagedArrayElementSize(command.fieldClass)) / sizeof(Native);
    const uint8_t* address = ScriptFieldAddress(context.owner, command.fieldOffset);
    WriteArrayMember(command, transfer, capacity, [&](size_t i) {
        transfer.WriteMember(LoadNative<Native>(address + i * sizeof(Native)), kElementName, kMetaFlagNone);
    });
}

// UTF-8, cut at the first NUL; null gives the empty text.
String ScriptText(MonoString* managed)
{
    String text = ManagedStringToEngineString(managed);
    const size_t length = std::strlen(text.c_str());
    if (length != text.length())
        text.resize(length);
    return text;
}

void WriteString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    const MonoString* managed = static_cast<MonoString*>(LoadManagedReference(ScriptFieldAddress(context.owner, command.fieldOffset)));
    transfer.WriteMember(ScriptText(const_cast<MonoString*>(managed)), command.fieldName, command.metaFlags);
}

// The elements as engine strings first, then the array of them.
void WriteStringArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (IsSkippedInJson(command, transfer))
        return;
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = WrittenCount(pair);
    dynamic_array<String> texts(kMemTempAlloc);
    texts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(ScriptText(static_cast<MonoString*>(ManagedArrayObjectElement(pair.array, i))));
    WriteArrayMember(command, transfer, texts.size(), [&](size_t i) { transfer.WriteMember(texts[i], kElementName, kMetaFlagNone); });
}

void WriteObjectReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    const InstanceID instanceID =
        GetInstanceIDOfManagedObject(LoadManagedReference(ScriptFieldAddress(context.owner, command.fieldOffset)));
    transfer.WriteObjectReference(instanceID, command.fieldName, command.metaFlags);
}

void WriteObjectReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (IsSkippedInJson(command, transfer))
        return;
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = WrittenCount(pair);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    instanceIDs.resize_uninitialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        instanceIDs[static_cast<size_t>(i)] = GetInstanceIDOfManagedObject(ManagedArrayObjectElement(pair.array, i));
    WriteArrayMember(command, transfer, instanceIDs.size(),
                     [&](size_t i) { transfer.WriteObjectReference(instanceIDs[i], kElementName, kMetaFlagNone); });
}

// The native value of the field's object, or of a new default object (not kept) for a null
// field; a null element writes the default value.
template<class Native>
void WriteBacked(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    transfer.WriteMember(EngineBackedFieldValue<Native>(context.owner, command), command.fieldName, command.metaFlags);
}

template<class Native>
void WriteBackedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if (IsSkippedInJson(command, transfer))
        return;
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = WrittenCount(pair);
    dynamic_array<Native> values(kMemTempAlloc);
    values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        values.push_back(EngineBackedElementValue<Native>(pair.array, i));
    WriteArrayMember(command, transfer, values.size(), [&](size_t i) { transfer.WriteMember(values[i], kElementName, kMetaFlagNone); });
}

// The nested value (a null class field receives a new instance, which stays) as an object
// member of its fields.
void WriteNestedClass(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    const ScriptFieldLocation nested =
        NestedValueLocation(context.owner, command.fieldClass, command.fieldOffset, command.isValueType != 0);
    if (nested.base == nullptr)
        return;
    const Transfer::MemberScope scope = transfer.BeginObjectMember(command.fieldName, command.metaFlags);
    RunScriptFieldCommands(members, memberCount, nested, context.transfer);
    transfer.EndMember(scope);
}

// One object per element; null class elements receive new instances, which stay in the array.
void WriteNestedClassArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    if (IsSkippedInJson(command, transfer))
        return;
    const ScriptArrayPair& pair = *context.array;
    const ScriptArrayElementIterator elements(pair, command.valueClass);
    WriteArrayMember(command, transfer, static_cast<size_t>(WrittenCount(pair)), [&](size_t i) {
        const ScriptFieldLocation element = elements.Locate(static_cast<int32_t>(i));
        const Transfer::MemberScope elementScope = transfer.BeginObjectMember(kElementName, kMetaFlagNone);
        if (element.base != nullptr)
            RunScriptFieldCommands(members, memberCount, element, context.transfer);
        transfer.EndMember(elementScope);
    });
}

void RunWriteCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.before && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_JSON_NUMBER_ROW(row, native)                                                                                                 \
    handlers.rows[kScriptFieldRow##row] = {&WriteValue<native>, &WriteValueArray<native>, &WriteFixedBuffer<native>};
#define MORIX_JSON_VALUE_ROW(row, native) handlers.rows[kScriptFieldRow##row] = {&WriteValue<native>, &WriteValueArray<native>, nullptr};
#define MORIX_JSON_BACKED_ROW(row, native) handlers.rows[kScriptFieldRow##row] = {&WriteBacked<native>, &WriteBackedArray<native>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldJsonRows.inc"
#undef MORIX_JSON_NUMBER_ROW
#undef MORIX_JSON_VALUE_ROW
#undef MORIX_JSON_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&WriteString, &WriteStringArray, nullptr};
    handlers.callback = &RunWriteCallback;
    handlers.arrayField = &WriteScriptArrayField;
    handlers.nestedClass = {&WriteNestedClass, &WriteNestedClassArray, nullptr};
    handlers.objectReference = {&WriteObjectReference, &WriteObjectReferenceArray, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace json_write
} // namespace

void FillJsonWriteHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, json_write::kHandlers); }
} // namespace morix
