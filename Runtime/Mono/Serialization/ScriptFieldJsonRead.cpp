// The JSON read of script fields (kind 9). Every handler follows one frame: the reader's
// did-read flag cleared, the skip rule, the member of the field's name looked up in the current
// object (nothing happens when the current node is no object or the member is missing), the
// member made current under the value's type name with the command's meta flags pushed, the
// value converted and stored, then the reader restored and the flag set. Arrays are gathered
// into temporary memory first and stored in one go, reusing the field's array when its length
// is the element count; an array member of another kind logs "Unexpected node type." and
// reads as empty. Engine-backed values read into a value that starts from the type's defaults;
// GUI styles then run their InternalOnAfterDeserialize.

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldJsonSupport.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"

namespace morix
{
namespace
{
// The transfers share their helpers' names: each keeps its own in a namespace of its own, so
// that they may compile in one unity batch.
namespace json_read
{
using Transfer = JsonReadTransfer;
using FieldScope = JsonReadTransfer::FieldScope;

// The frame's start: false when the field takes no part or its member is missing.
bool BeginFieldRead(const ScriptFieldCommand& command, Transfer& transfer, const char* typeName, FieldScope& scope)
{
    transfer.SetDidReadLastField(false);
    if (IsSkippedInJson(command, transfer))
        return false;
    return transfer.BeginField(command.fieldName, typeName, command.metaFlags, scope);
}

// The current node as an array: its element count; 0 for null and, logged, for another kind.
size_t CurrentElementCount(const Transfer& transfer)
{
    const int64_t count = transfer.GetArrayElementCount();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// Numbers and the value types: the field's value in its native form, converted in place, so
// that the members a value's object lacks keep the field's.
template<class Native>
void ReadValue(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    FieldScope scope;
    if (context.owner.base == nullptr || !BeginFieldRead(command, transfer, JsonReadTypeName<Native>(), scope))
        return;
    uint8_t* address = ScriptFieldAddress(context.owner, command.fieldOffset);
    Native value;
    std::memcpy(&value, address, sizeof(value));
    transfer.ReadValue(value);
    std::memcpy(address, &value, sizeof(value));
    transfer.EndField(scope);
}

// The elements of the current array node in their native form, each starting from zero.
template<class Native>
void GatherElements(Transfer& transfer, dynamic_array<Native>& staged)
{
    JsonNode* array = transfer.GetCurrentNode();
    staged.resize_initialized(CurrentElementCount(transfer), Native());
    const char* elementTypeName = JsonReadTypeName<Native>();
    for (size_t i = 0; i < staged.size(); ++i)
    {
        transfer.EnterElement(array, i, elementTypeName);
        transfer.ReadValue(staged[i]);
    }
}

// The elements of the field's array member, the frame around them; false when the field has
// no member (the field then keeps its array).
template<class Native>
bool GatherArrayMember(const ScriptFieldCommand& command, Transfer& transfer, dynamic_array<Native>& staged)
{
    FieldScope scope;
    if (!BeginFieldRead(command, transfer, kJsonScriptArrayTypeName, scope))
        return false;
    GatherElements(transfer, staged);
    transfer.EndField(scope);
    return true;
}

// The array is stored in one block: a managed array of these types holds its values in the
// native layout.
template<class Native>
void ReadValueArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    dynamic_array<Native> staged(kMemTempAlloc);
    if (!GatherArrayMember(command, context.GetTransfer<Transfer>(), staged))
        return;
    ScriptArrayPair& pair = *context.array;
    const int32_t count = static_cast<int32_t>(staged.size());
    if (!ResizeManagedArray(pair, command.valueClass, count) || count == 0)
        return;
    std::memcpy(ManagedArrayElementAddress(pair.array, 0, sizeof(Native)), staged.data(), staged.size() * sizeof(Native));
}

// A fixed-size buffer keeps its length: the first elements of the array member replace the
// buffer's, the rest keep theirs; a null member or one of another kind changes nothing.
template<class Native>
void ReadFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    FieldScope scope;
    if (context.owner.base == nullptr || !BeginFieldRead(command, transfer, kJsonScriptArrayTypeName, scope))
        return;
    JsonNode* array = transfer.GetCurrentNode();
    const size_t count = CurrentElementCount(transfer);
    const size_t capacity = static_cast<size_t>(GetManagedArrayElementSize(command.fieldClass)) / sizeof(Native);
    uint8_t* address = ScriptFieldAddress(context.owner, command.fieldOffset);
    const char* elementTypeName = JsonReadTypeName<Native>();
    for (size_t i = 0; i < count && i < capacity; ++i)
    {
        transfer.EnterElement(array, i, elementTypeName);
        Native value = Native();
        transfer.ReadValue(value);
        std::memcpy(address + i * sizeof(Native), &value, sizeof(value));
    }
    transfer.EndField(scope);
}

void ReadString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    FieldScope scope;
    if (context.owner.base == nullptr || !BeginFieldRead(command, transfer, JsonReadTypeName<String>(), scope))
        return;
    String text(kMemTempAlloc);
    transfer.ReadValue(text);
    transfer.EndField(scope);
    // The text ends at its first NUL.
    SetFieldObjectReference(context.owner, command.fieldOffset, NewManagedString(text.c_str()));
}

void ReadStringArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    dynamic_array<String> staged(kMemTempAlloc);
    if (!GatherArrayMember(command, context.GetTransfer<Transfer>(), staged))
        return;
    StoreManagedArray(staged, *context.array, command.valueClass);
}

// A reference's instance ID from the current node: 0 when it is no object or lacks the member.
InstanceID ReadReference(Transfer& transfer)
{
    InstanceID instanceID = 0;
    transfer.ReadObjectReference(instanceID);
    return instanceID;
}

// The object found is checked against the field's class: another class stores null.
void ReadObjectReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    FieldScope scope;
    if (context.owner.base == nullptr || !BeginFieldRead(command, transfer, kJsonObjectReferenceTypeName, scope))
        return;
    const InstanceID instanceID = ReadReference(transfer);
    transfer.EndField(scope);
    SetFieldObjectReference(context.owner, command.fieldOffset,
                            ManagedObjectForReference(instanceID, command.valueClass, transfer.GetFlags()));
}

void ReadObjectReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    FieldScope scope;
    if (!BeginFieldRead(command, transfer, kJsonScriptArrayTypeName, scope))
        return;
    JsonNode* array = transfer.GetCurrentNode();
    dynamic_array<InstanceID> staged(kMemTempAlloc);
    staged.resize_initialized(CurrentElementCount(transfer), 0);
    for (size_t i = 0; i < staged.size(); ++i)
    {
        transfer.EnterElement(array, i, kJsonObjectReferenceTypeName);
        staged[i] = ReadReference(transfer);
    }
    transfer.EndField(scope);
    StoreManagedArray(staged, *context.array, command.valueClass, transfer.GetFlags());
}

// Read into the type's default value, not into the field's, so that what the member lacks
// takes the defaults; the field's object (made when null) then takes the whole value, and a GUI
// style runs its InternalOnAfterDeserialize.
template<ScriptFieldRow kRow>
void ReadBacked(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    using Native = typename EngineBackedRow<kRow>::Native;
    Transfer& transfer = context.GetTransfer<Transfer>();
    FieldScope scope;
    if (context.owner.base == nullptr || !BeginFieldRead(command, transfer, JsonReadTypeName<Native>(), scope))
        return;
    Native value;
    transfer.ReadValue(value);
    transfer.EndField(scope);
    StoreReadEngineBackedValue<kRow>(context.owner, command, value);
}

// Every element read into a default value; styles run their InternalOnAfterDeserialize once all
// elements are stored.
template<ScriptFieldRow kRow>
void ReadBackedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    dynamic_array<typename EngineBackedRow<kRow>::Native> staged(kMemTempAlloc);
    if (!GatherArrayMember(command, context.GetTransfer<Transfer>(), staged))
        return;
    StoreReadEngineBackedArray<kRow>(staged, *context.array, command.valueClass);
}

// The nested value is taken (a null class field first receives a new instance, kept whether
// or not the text has its member); its commands then read the member's object.
void ReadNestedClass(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    transfer.SetDidReadLastField(false);
    if (context.owner.base == nullptr || IsSkippedInJson(command, transfer))
        return;
    const ScriptFieldLocation nested =
        NestedValueLocation(context.owner, command.fieldClass, command.fieldOffset, command.isValueType != 0);
    FieldScope scope;
    if (nested.base == nullptr || !transfer.BeginField(command.fieldName, JsonNestedTypeName(command.typeName), command.metaFlags, scope))
        return;
    RunScriptFieldCommands(members, memberCount, nested, context.transfer);
    transfer.EndField(scope);
}

// Null empties the array, an array gives one element per JSON element (the field's array and
// its element objects kept when the lengths agree), another kind is logged and keeps it.
void ReadNestedClassArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    FieldScope scope;
    if (!BeginFieldRead(command, transfer, kJsonScriptArrayTypeName, scope))
        return;
    JsonNode* array = transfer.GetCurrentNode();
    const int64_t count = transfer.GetArrayElementCount();
    ScriptArrayPair& pair = *context.array;
    if (count >= 0 && ResizeManagedArray(pair, command.valueClass, static_cast<int32_t>(count)))
    {
        const ScriptArrayElementIterator elements(pair, command.valueClass);
        const char* elementTypeName = JsonNestedTypeName(command.elementClassName);
        for (int32_t i = 0; i < static_cast<int32_t>(count); ++i)
        {
            const ScriptFieldLocation element = elements.Locate(i);
            transfer.EnterElement(array, static_cast<size_t>(i), elementTypeName);
            if (element.base != nullptr)
                RunScriptFieldCommands(members, memberCount, element, context.transfer);
        }
    }
    transfer.EndField(scope);
}

void RunReadCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.after && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_JSON_NUMBER_ROW(row, native)                                                                                                 \
    handlers.rows[kScriptFieldRow##row] = {&ReadValue<native>, &ReadValueArray<native>, &ReadFixedBuffer<native>};
#define MORIX_JSON_VALUE_ROW(row, native) handlers.rows[kScriptFieldRow##row] = {&ReadValue<native>, &ReadValueArray<native>, nullptr};
#define MORIX_JSON_BACKED_ROW(row, native)                                                                                                 \
    handlers.rows[kScriptFieldRow##row] = {&ReadBacked<kScriptFieldRow##row>, &ReadBackedArray<kScriptFieldRow##row>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldJsonRows.inc"
#undef MORIX_JSON_NUMBER_ROW
#undef MORIX_JSON_VALUE_ROW
#undef MORIX_JSON_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&ReadString, &ReadStringArray, nullptr};
    handlers.callback = &RunReadCallback;
    handlers.arrayField = &ReadScriptArrayField;
    handlers.nestedClass = {&ReadNestedClass, &ReadNestedClassArray, nullptr};
    handlers.objectReference = {&ReadObjectReference, &ReadObjectReferenceArray, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace json_read
} // namespace

void FillJsonReadHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, json_read::kHandlers); }
} // namespace morix
