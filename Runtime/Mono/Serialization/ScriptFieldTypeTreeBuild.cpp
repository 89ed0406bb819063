// The type-tree build of script fields (kind 6): each handler appends the nodes of its
// field's stored form, passing the field's address so that the build records the byte
// offsets of fields inside the object described. No value is read and no callback runs.
// Null nested class fields receive default instances; members of an array's element class
// are described once, without storage, whatever the array holds.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldLayout.h"

namespace morix
{
namespace
{
// The transfers share their helpers' names: each keeps its own in a namespace of its own, so
// that they may compile in one unity batch.
namespace type_tree_build
{
using Transfer = TypeTreeBuildTransfer;

// Given to both children of a reference node. Single fields and array elements get the same value,
// since both go through DescribeReferenceParts.
constexpr TransferMetaFlags kReferencePart = static_cast<TransferMetaFlags>(0x800001);

// Null stands for an owner without storage, as when DescribeNestedArray describes an element
// class. Adding the field offset to a null base would instead give a small non-null pointer that
// looks like a real address.
const void* FieldAddress(const ScriptFieldContext& context, const ScriptFieldCommand& command)
{
    return context.owner.base != nullptr ? ScriptFieldAddress(context.owner, command.fieldOffset) : nullptr;
}

// The included row list supplies one case per primitive row, so a primitive added there is named
// here without an edit. MakeHandlers instantiates the callers for primitive rows only, so the
// default is not reached from them.
constexpr const char* PrimitiveTypeName(ScriptFieldRow row)
{
    switch (row)
    {
#define MORIX_SCRIPT_PRIMITIVE_ROW(name, bytes, typeName)                                                                                \
    case kScriptFieldRow##name:                                                                                                            \
        return typeName;
// Math and backed rows add no case, but their macros must still be defined, because the included
// list uses all three.
#define MORIX_SCRIPT_MATH_ROW(name, layout, bytes)
#define MORIX_SCRIPT_BACKED_ROW(name, layout)
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    default:
        return "";
    }
}

// Describes one leaf. Its size is set by hand because no value passes through the transfer that
// could give it.
template<ScriptFieldRow kRow, int32_t kBytes>
void DescribePrimitive(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    transfer.BeginTransfer(command.fieldName, PrimitiveTypeName(kRow), FieldAddress(context, command), command.metaFlags);
    transfer.SetCurrentByteSize(kBytes);
    transfer.EndTransfer();
    // A 2-byte field is followed by 2 bytes of padding and a 1-byte field by 3, so that the next
    // field starts on a multiple of 4; fields of 4 or 8 bytes need none.
    if constexpr (kBytes < 4)
        transfer.Align();
}

// Three levels: the field as "vector", its "Array", and one "data" node that stands for every
// element. No node gets an address, as the elements lie in an array object of their own and not
// inside the owner.
template<ScriptFieldRow kRow, int32_t kBytes>
void DescribePrimitiveArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    transfer.BeginTransfer(command.fieldName, "vector", nullptr, command.metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
    transfer.BeginTransfer("data", PrimitiveTypeName(kRow), nullptr, kMetaFlagNone);
    transfer.SetCurrentByteSize(kBytes);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    // This pad comes after the "Array" has closed but while the field's node is still open; the
    // one below follows the closed field and exists only for elements under 4 bytes. Three 1-byte
    // elements, for example, end one byte short of a multiple of 4.
    transfer.Align();
    transfer.EndTransfer();
    if constexpr (kBytes < 4)
        transfer.Align();
}

// The array form of the element type; the runtime is asked for the buffer's size as the
// other kinds are, though the form does not depend on it.
template<ScriptFieldRow kRow, int32_t kBytes>
void DescribeFixedBuffer(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    (void)GetManagedArrayElementSize(command.fieldClass);
    // The capacity leaves no trace in the tree: buffers of 8 and of 16 elements are described
    // alike. The tolerant read accordingly loads a plain array and keeps as many elements as fit.
    DescribePrimitiveArray<kRow, kBytes>(command, context);
}

// The form is a template argument so that each math row gets a handler of the plain table
// signature. The members' offsets are counted from the field's address, so an owner without
// storage gives them none.
template<ScriptLayoutKind kLayout>
void DescribeLayout(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    DescribeScriptLayout(context.GetTransfer<Transfer>(), GetScriptLayout(kLayout), command.fieldName, command.metaFlags,
                         FieldAddress(context, command));
}

// Engine-backed values keep their members in native memory: no member offsets.
template<ScriptLayoutKind kLayout>
void DescribeBacked(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    DescribeScriptLayout(transfer, GetScriptLayout(kLayout), command.fieldName, command.metaFlags, nullptr);
}

// Serves math and engine-backed rows alike: array elements have no place inside the owner, so the
// two differ in nothing but the layout table.
template<ScriptLayoutKind kLayout>
void DescribeLayoutArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    DescribeScriptLayoutArray(context.GetTransfer<Transfer>(), GetScriptLayout(kLayout), command.fieldName, command.metaFlags);
}

// The address is that of the slot holding the string reference; the characters live in a separate
// managed object.
void DescribeString(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    DescribeScriptString(context.GetTransfer<Transfer>(), command.fieldName, command.metaFlags, FieldAddress(context, command));
}

void DescribeStringArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    transfer.BeginTransfer(command.fieldName, "vector", nullptr, command.metaFlags);
    // Unlike the other arrays spelled out in this file, this "Array" carries a flag of its own. It
    // is part of the described tree, so changing it to match the others changes the result.
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagHiddenPart);
    DescribeScriptString(transfer, "data", kMetaFlagNone, nullptr);
    transfer.EndArrayTransfer();
    transfer.Align();
    transfer.EndTransfer();
}

// "PPtr<$" + the managed class's name + ">", built whole for any length of name.
String ReferenceTypeName(MonoClass* klass)
{
    String name("PPtr<$");
    name += GetManagedClassName(klass);
    name += ">";
    return name;
}

// The caller must have begun the reference's node. The two leaves take 4 + 8 = 12 bytes with no
// pad between them, and their order is the order of the stored bytes. They have no addresses
// because the managed field holds an object reference, not this pair of IDs.
void DescribeReferenceParts(Transfer& transfer)
{
    transfer.BeginTransfer("m_FileID", "int", nullptr, kReferencePart);
    transfer.SetCurrentByteSize(4);
    transfer.EndTransfer();
    transfer.BeginTransfer("m_PathID", "SInt64", nullptr, kReferencePart);
    transfer.SetCurrentByteSize(8);
    transfer.EndTransfer();
}

void DescribeReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    // Kept in a local so that the pointer handed to BeginTransfer stays valid until the node is
    // closed.
    const String typeName = ReferenceTypeName(command.valueClass);
    transfer.BeginTransfer(command.fieldName, typeName.c_str(), FieldAddress(context, command), command.metaFlags);
    DescribeReferenceParts(transfer);
    transfer.EndTransfer();
}

void DescribeReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    const String typeName = ReferenceTypeName(command.valueClass);
    transfer.BeginTransfer(command.fieldName, "vector", nullptr, command.metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
    transfer.BeginTransfer("data", typeName.c_str(), nullptr, kMetaFlagNone);
    DescribeReferenceParts(transfer);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    // No pad is asked for here: 12-byte elements keep the stream on a multiple of 4.
    transfer.EndTransfer();
}

void DescribeArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    // Stays empty when the owner has no storage. The element handlers in this file describe from
    // the command alone and never look at the pair.
    ScriptArrayPair pair;
    if (context.owner.base != nullptr)
    {
        ScriptArrayAccess access;
        access.Init(context.owner, command);
        pair = access.GetArray();
    }
    // Needed for an empty or absent array too: it yields the field's nodes, and for nested classes
    // the element handler must step past the member commands that follow, or they would run as
    // fields of the owner.
    RunScriptArrayElements(command, context, pair);
}

// Members are described recursively, and the depth is bounded by the finite command list rather
// than by the objects, so a null class reference still yields its full subtree.
void DescribeNestedValue(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ScriptFieldLocation nested;
    // Reached for members of an array's element class. A class field gets a null location here, so
    // its own members have null addresses as well.
    if (context.owner.base == nullptr)
    {
        // A value without storage of its own is described from a blank instance.
        nested = command.isValueType ? ScriptFieldLocation::ForObject(NewManagedObject(command.fieldClass), command.fieldClass)
                                     : ScriptFieldLocation::ForObject(nullptr, command.fieldClass);
    }
    else
        nested = NestedValueLocation(context.owner, command.fieldClass, command.fieldOffset, command.isValueType != 0);
    Transfer& transfer = context.GetTransfer<Transfer>();
    // The address is the field's place in the owner, not that of the nested instance.
    transfer.BeginTransfer(command.fieldName, command.typeName, FieldAddress(context, command), command.metaFlags);
    // The member commands must run between Begin and End, so that their nodes become children of
    // this one.
    RunNestedScriptFieldCommands(command, context, nested);
    transfer.EndTransfer();
}

void DescribeNestedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    // The skip returns the first member and moves the cursor past the last, so the difference is
    // their number: members from index 5 with the cursor at 8 make 3. It has to be taken after the
    // skip.
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    Transfer& transfer = context.GetTransfer<Transfer>();
    // ReadNestedArray uses the same fallback name for the field and its elements; keep the two
    // equal.
    const char* elementName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    transfer.BeginTransfer(command.fieldName, elementName, nullptr, command.metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
    transfer.BeginTransfer("data", elementName, nullptr, kMetaFlagNone);
    // One pass with a null base describes the element class. Each member's FieldAddress is then
    // null, and nested value types take the blank-instance path of DescribeNestedValue.
    RunScriptFieldCommands(members, memberCount, ScriptFieldLocation::Embedded(nullptr, command.valueClass, -1), context.transfer);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// Every callback command is a before-write or an after-read one: none runs here.
void RunBuildCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    // A command with either flag set is passed over, so describing a type never enters script code
    // through its callbacks.
    if (!command.before && !command.after)
        InvokeScriptFieldCallback(command, context);
}

// Primitive rows alone get a third handler, the one for fixed buffers; the others hold null there.
constexpr ScriptFieldKindHandlers MakeHandlers()
{
    ScriptFieldKindHandlers handlers;
#define MORIX_SCRIPT_PRIMITIVE_ROW(row, bytes, typeName)                                                                                  \
    handlers.rows[kScriptFieldRow##row] = {&DescribePrimitive<kScriptFieldRow##row, bytes>,                                                \
                                           &DescribePrimitiveArray<kScriptFieldRow##row, bytes>,                                           \
                                           &DescribeFixedBuffer<kScriptFieldRow##row, bytes>};
// The byte size goes unused, since the layout table already gives the size of each leaf.
#define MORIX_SCRIPT_MATH_ROW(row, layout, bytes)                                                                                         \
    handlers.rows[kScriptFieldRow##row] = {&DescribeLayout<kScriptLayout##layout>, &DescribeLayoutArray<kScriptLayout##layout>, nullptr};
#define MORIX_SCRIPT_BACKED_ROW(row, layout)                                                                                              \
    handlers.rows[kScriptFieldRow##row] = {&DescribeBacked<kScriptLayout##layout>, &DescribeLayoutArray<kScriptLayout##layout>, nullptr};
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    handlers.rows[kScriptFieldRowString] = {&DescribeString, &DescribeStringArray, nullptr};
    handlers.callback = &RunBuildCallback;
    // The entry point for array fields; the second handler of a row, of nestedClass or of
    // objectReference then describes the elements.
    handlers.arrayField = &DescribeArrayField;
    handlers.nestedClass = {&DescribeNestedValue, &DescribeNestedArray, nullptr};
    handlers.objectReference = {&DescribeReference, &DescribeReferenceArray, nullptr};
    return handlers;
}

// Built at compile time, so the table can be filled from it at any moment, static initialisation
// included.
constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace type_tree_build
} // namespace

void FillTypeTreeBuildHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, type_tree_build::kHandlers); }
} // namespace morix
