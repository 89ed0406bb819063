/*
 * Turns a managed class into a flat list of field commands and runs such a list over an object.
 * The build walks the bases before the class itself, tests whether each field is stored, and picks
 * its handler from a table, which must be filled beforehand because commands copy their handlers
 * from it. The commands of a nested class go directly behind the command that owns them, which
 * holds their count. The run steps a cursor through the list, and a handler that owns sub-commands
 * must move that cursor past them.
 */
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The runtime's field attributes and class flags the rules read.
constexpr uint32_t kFieldAttributeStatic = 0x10;
constexpr uint32_t kFieldAttributeInitOnly = 0x20;
constexpr uint32_t kFieldAttributeNotSerialized = 0x80;
// The low three bits are one number, not three flags, so the masked value is compared whole: a
// public static field has 0x16, and 0x16 & 0x7 is 0x6.
constexpr uint32_t kFieldAttributeAccessMask = 0x7;
constexpr uint32_t kFieldAttributePublic = 0x6;
constexpr uint32_t kTypeAttributeSerializable = 0x2000;

int32_t FieldTypeCodeOfClass(MonoClass* klass) { return klass != nullptr ? GetManagedTypeKind(GetManagedClassType(klass)) : 0; }

bool DerivesFrom(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && IsManagedSubclassOfNoInterfaces(klass, base);
}

// "Namespace::Class.field", or "Class.field" without a namespace.
String QualifiedFieldName(MonoClassField* field)
{
    MonoClass* declaring = GetManagedFieldParent(field);
    const char* nameSpace = GetManagedClassNamespace(declaring);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return FormatString("%s::%s.%s", nameSpace, GetManagedClassName(declaring), GetManagedFieldName(field));
    return FormatString("%s.%s", GetManagedClassName(declaring), GetManagedFieldName(field));
}

void ReportDepthLimit(const ScriptFieldInfo& info)
{
    String hierarchy;
    // The chain runs from the field outward, so the numbers fall: a field at depth 8 prints 8,
    // then 7, then 6. It ends at a field declared in a base class, because the base pass has no
    // enclosing field to link to.
    int32_t number = info.depth;
    for (const ScriptFieldInfo* entry = &info; entry != nullptr; entry = entry->enclosing)
        hierarchy += FormatString("%i: %s\n", number--, QualifiedFieldName(entry->field).c_str());
    // The script asset is looked up on the main thread only: the scripting manager's lists
    // are not guarded.
    int32_t context = 0;
    if (CurrentThreadIsMainThread())
    {
        if (Object* script = FindScriptForClass(AsScriptingClass(GetManagedFieldParent(info.field))))
            context = script->GetInstanceID();
    }
    MORIX_LOG_WARNING_OBJECT(context,
                             "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of "
                             "your serialized classes.\n\nSerialization hierarchy:\n%s",
                             kScriptSerializationDepthLimit, QualifiedFieldName(info.field).c_str(), hierarchy.c_str());
}

// Decides whether a class without a table entry is stored as a list of its own fields. It must be
// marked serializable and come from an assembly the manager lists. Generic instances fail on the
// type code unless the caller replaces it first.
bool IsNestedSerializableClass(MonoClass* klass, int32_t typeCode)
{
    if (klass == nullptr || (typeCode != kManagedTypeValueType && typeCode != kManagedTypeClass))
        return false;
    if ((GetManagedClassFlags(klass) & kTypeAttributeSerializable) == 0 || IsManagedClassAbstract(klass) || IsManagedInterface(klass))
        return false;
    // An enumeration's one field is its value, never a nested field list.
    if (IsManagedEnum(klass))
        return false;
    MonoImage* image = GetManagedClassImage(klass);
    if (image == GetCorlibImage())
        return false;
    const MonoManager* manager = GetMonoManagerInstance();
    return manager != nullptr && manager->GetAssemblyIndexOfImage(image) >= 0;
}

// valueClass starts as the field's own class, and AppendArrayCommands replaces it with the
// element's. For an int[] field, fieldClass stays int[] and valueClass becomes int.
ScriptFieldCommand MakeFieldCommand(const ScriptFieldInfo& info)
{
    ScriptFieldCommand command;
    command.field = info.field;
    command.fieldName = info.fieldName;
    command.typeName = GetManagedClassName(info.fieldClass);
    command.fieldClass = info.fieldClass;
    command.typeCode = info.typeCode;
    command.fieldOffset = static_cast<int32_t>(GetManagedFieldOffset(info.field));
    command.isValueType = IsManagedValueType(info.fieldClass) ? 1 : 0;
    command.valueClass = info.fieldClass;
    command.valueTypeCode = info.typeCode;
    return command;
}

// The element class of an array class, or of a List`1's items array.
MonoClass* ElementClassOf(MonoClass* containerClass, bool isList)
{
    if (!isList)
        return g_ScriptingRuntime.mono_class_get_element_class(containerClass);
    // A List`1 keeps its elements in an array field, so a list of int leads through int[] to int.
    // Without that field the result is null and the caller adds no command.
    MonoClassField* items = GetListItemsField(containerClass);
    if (items == nullptr)
        return nullptr;
    MonoClass* itemsClass = GetClassFromManagedType(GetManagedFieldType(items));
    return itemsClass != nullptr ? g_ScriptingRuntime.mono_class_get_element_class(itemsClass) : nullptr;
}

// The first match wins, so a class added twice uses its earlier row. A null class would match a
// row whose class is null, which is why the fixed-buffer path tests the element class as well as
// the row. The pointer leads into table.rows and must not be kept across a change to them.
const ScriptFieldHandlerEntry* FindExactRow(const ScriptFieldHandlerTable& table, MonoClass* klass)
{
    for (const ScriptFieldHandlerEntry& row : table.rows)
        if (row.klass == klass)
            return &row;
    return nullptr;
}

// Walks a nested class into a list of its own; true when its commands are to be kept.
bool BuildNestedCommands(const ScriptFieldHandlerTable& table, const ScriptFieldInfo& info, MonoClass* nestedClass,
                         const ScriptFieldInfo& enclosing, ScriptFieldCommandList& list, ScriptFieldCommandList& nested)
{
    // The mark goes down into the nested build and comes back up, so one list reports the depth
    // limit once, however many nested classes reach it.
    nested.depthReported = list.depthReported;
    ScriptFieldWalk walk;
    walk.klass = nestedClass;
    walk.startClass = nestedClass;
    walk.engineClasses = info.engineClasses;
    walk.depth = info.depth + 1;
    walk.kind = info.kind;
    walk.table = &table;
    // This is a full pass and not a base pass, so the nested class brings its own callback
    // commands. Cycles of classes end because ShouldSerializeScriptField refuses class, array and
    // list fields beyond the depth limit.
    BuildScriptFieldCommandList(walk, nested, false, &enclosing);
    if (nested.depthReported)
        list.depthReported = 1;
    // Variant 0 keeps a nested class without commands, since an array of it still has its count in
    // the stream. Other variants drop it: under variant 1, a class with neither references nor
    // callbacks yields an empty list.
    return info.kind.variant == 0 || !nested.commands.empty();
}

// subCommandCount covers every descendant, not just the direct members. Leaving callbacks aside, a
// class with an int and a struct of three ints gets 1 + 1 + 3 = 5, so skipping 5 commands lands on
// the next sibling.
void AppendWithSubCommands(ScriptFieldCommandList& list, ScriptFieldCommand command, const ScriptFieldCommandList& nested)
{
    command.subCommandCount = static_cast<int32_t>(nested.commands.size());
    list.commands.push_back(command);
    for (const ScriptFieldCommand& sub : nested.commands)
        list.commands.push_back(sub);
}

// An element class with an array handler in the table gives one command, and a nested serializable
// one gives a command followed by its members. Anything else adds nothing, and the field is left
// out. In the command, handler deals with the array itself and elementHandler with its contents.
void AppendArrayCommands(const ScriptFieldHandlerTable& table, const ScriptFieldInfo& info, ScriptFieldCommandList& list, bool isList)
{
    MonoClass* engineObject = info.engineClasses->GetClass(kEngineClassObject);
    MonoClass* elementClass = ElementClassOf(info.fieldClass, isList);
    if (elementClass == nullptr)
        return;
    const int32_t elementTypeCode = FieldTypeCodeOfClass(elementClass);
    const ScriptFieldHandlerEntry* entry = table.FindEntry(elementClass, info.field, engineObject);
    if (entry != nullptr && entry->arrayElementHandler != nullptr)
    {
        if (info.kind.variant == 1 && entry->holdsReferences == 0)
            return;
        ScriptFieldCommand command = MakeFieldCommand(info);
        command.handler = table.arrayFieldHandler;
        command.elementHandler = entry->arrayElementHandler;
        command.metaFlags = entry->metaFlags;
        command.valueClass = elementClass;
        command.valueTypeCode = elementTypeCode;
        list.commands.push_back(command);
        return;
    }
    // An element that is itself an array or a List`1 has neither of the accepted type codes, so
    // without a table entry it is left out here.
    if (!IsNestedSerializableClass(elementClass, elementTypeCode))
        return;
    // The infos of the nested fields point to this copy, so it must live until BuildNestedCommands
    // returns; the commands keep no pointer to it.
    ScriptFieldInfo enclosing = info;
    enclosing.depth = info.depth + 1;
    ScriptFieldCommandList nested;
    if (!BuildNestedCommands(table, info, elementClass, enclosing, list, nested))
        return;
    ScriptFieldCommand command = MakeFieldCommand(info);
    command.handler = table.arrayFieldHandler;
    command.elementHandler = table.nestedClassEntry.arrayElementHandler;
    command.elementClassName = GetManagedClassName(elementClass);
    command.valueClass = elementClass;
    command.valueTypeCode = elementTypeCode;
    AppendWithSubCommands(list, command, nested);
}
} // namespace

ScriptTransferKind GetReferenceRemapTransferKind() { return kScriptReferencesOnlyRemap; }

void ScriptFieldHandlerTable::Clear() { rows.ReleaseStorage(); }

void ScriptFieldHandlerTable::Add(const ScriptFieldHandlerEntry& entry) { rows.push_back(entry); }

// A class's own row is looked for before the general object reference entry, so an engine class
// with a row of its own gets that row. On null the callers go on to try the class as a nested one.
const ScriptFieldHandlerEntry* ScriptFieldHandlerTable::FindEntry(MonoClass* klass, MonoClassField* field,
                                                                  MonoClass* engineObjectClass) const
{
    if (klass == nullptr)
        return nullptr;
    if (IsManagedEnum(klass))
    {
        MonoType* baseType = GetManagedEnumBaseType(klass);
        const int32_t baseCode = GetManagedTypeKind(baseType);
        // Enumerations over 64-bit integers are refused with an error. IsNestedSerializableClass
        // turns enumerations away as well, so such a field gets no command.
        if (baseCode == kManagedTypeInt64 || baseCode == kManagedTypeUInt64)
        {
            MORIX_LOG_ERROR("%s", FormatUnsupportedEnumFieldMessage(field, klass).c_str());
            return nullptr;
        }
        // From here on an enumeration counts as its base type: one declared over byte uses the row
        // of byte.
        klass = GetClassFromManagedType(baseType);
    }
    if (const ScriptFieldHandlerEntry* row = FindExactRow(*this, klass))
        return row;
    if (FieldTypeCodeOfClass(klass) == kManagedTypeClass && engineObjectClass != nullptr &&
        (klass == engineObjectClass || DerivesFrom(klass, engineObjectClass)))
        return &objectReferenceEntry;
    return nullptr;
}

bool InitScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* enclosing, MonoClassField* field, MonoClass* klass,
                         const ScriptFieldWalk& walk, ScriptFieldCommandList& list)
{
    info = ScriptFieldInfo();
    info.field = field;
    info.fieldType = GetManagedFieldType(field);
    info.typeCode = GetManagedTypeKind(info.fieldType);
    info.fieldClass = GetClassFromManagedType(info.fieldType);
    info.attributeFlags = GetManagedFieldFlags(field);
    info.fieldName = GetManagedFieldName(field);
    info.kind = walk.kind;
    info.depth = walk.depth;
    info.engineClasses = walk.engineClasses;
    info.enclosing = enclosing;
    return ShouldSerializeScriptField(list, klass, walk.depth, info, *walk.engineClasses);
}

bool ShouldSerializeScriptField(ScriptFieldCommandList& list, MonoClass* klass, int32_t depth, ScriptFieldInfo& info,
                                const ManagedClassTable& engineClasses)
{
    info.metaFlags = kMetaFlagNone;
    // Refusals come before permissions: a static, readonly or [NonSerialized] field is out even
    // when it is public or carries a serialize attribute.
    if ((info.attributeFlags & (kFieldAttributeStatic | kFieldAttributeInitOnly | kFieldAttributeNotSerialized)) != 0)
        return false;
    if (IsManagedGenericDictionary(info.fieldClass))
        return false;
    if (info.typeCode == kManagedTypeClass)
    {
        const CorlibClassTable* corlib = GetCorlibClassTable();
        if (corlib != nullptr && DerivesFrom(info.fieldClass, corlib->multicastDelegateClass))
            return false;
        // A class that holds itself by value, such as a list node with a next field, is refused at
        // once, while an engine object may refer to its own kind. A cycle through a second class
        // passes this test and is stopped by the depth limit.
        if (info.fieldClass == klass && !DerivesFrom(klass, engineClasses.GetClass(kEngineClassObject)))
            return false;
    }
    // Fields of the top class have depth 0. Past the limit, primitives, strings and plain structs
    // still pass. A List`1 has the generic type code and therefore needs a test of its own.
    if (depth > kScriptSerializationDepthLimit &&
        (info.typeCode == kManagedTypeClass || info.typeCode == kManagedTypeArray || IsManagedGenericList(info.fieldClass)))
    {
        if (list.depthReported == 0)
        {
            ReportDepthLimit(info);
            list.depthReported = 1;
        }
        return false;
    }
    if (info.fieldName == nullptr || std::strchr(info.fieldName, '.') != nullptr)
        return false;
    if ((info.attributeFlags & kFieldAttributeAccessMask) == kFieldAttributePublic)
        return true;
    MonoClass* privateVariables = engineClasses.GetClass(kEngineClassSerializePrivateVariables);
    if (privateVariables != nullptr && ClassHasAttribute(klass, privateVariables))
        return true;
    MonoClass* serializeField = engineClasses.GetClass(kEngineClassSerializeField);
    return serializeField != nullptr && FieldHasAttribute(klass, info.field, serializeField);
}

// The routes are tried in a fixed order: array or list, fixed buffer, table entry, nested class. A
// field that fits none of them adds no command.
void AppendScriptFieldCommands(const ScriptFieldHandlerTable& table, const ScriptFieldInfo& info, ScriptFieldCommandList& list)
{
    if (info.fieldClass == nullptr || info.engineClasses == nullptr)
        return;
    const bool isList = IsManagedGenericList(info.fieldClass);
    if (info.typeCode == kManagedTypeArray || isList)
    {
        AppendArrayCommands(table, info, list, isList);
        return;
    }

    const CorlibClassTable* corlib = GetCorlibClassTable();
    // C# turns a fixed buffer, such as fixed int data[8], into a struct field marked with an
    // attribute. Such buffers can be declared only inside structs, so a field without an enclosing
    // one is not tested.
    if (info.typeCode == kManagedTypeValueType && info.enclosing != nullptr && corlib != nullptr &&
        corlib->fixedBufferAttributeClass != nullptr &&
        FieldHasAttribute(GetManagedFieldParent(info.field), info.field, corlib->fixedBufferAttributeClass))
    {
        // The generated struct has one field of this name, whose type is the element type. The
        // number of elements is not taken here; the handler works it out from the struct's size.
        MonoClassField* elementField = GetManagedClassField(info.fieldClass, "FixedElementField");
        MonoClass* elementClass = elementField != nullptr ? GetClassFromManagedType(GetManagedFieldType(elementField)) : nullptr;
        const ScriptFieldHandlerEntry* row = FindExactRow(table, elementClass);
        if (elementClass == nullptr || row == nullptr || row->fixedBufferHandler == nullptr)
            return;
        ScriptFieldCommand command = MakeFieldCommand(info);
        command.handler = row->fixedBufferHandler;
        command.metaFlags = row->metaFlags | kMetaFlagFixedBuffer;
        list.commands.push_back(command);
        return;
    }

    MonoClass* engineObject = info.engineClasses->GetClass(kEngineClassObject);
    if (const ScriptFieldHandlerEntry* entry = table.FindEntry(info.fieldClass, info.field, engineObject);
        entry != nullptr && entry->valueHandler != nullptr)
    {
        if (info.kind.variant == 1 && entry->holdsReferences == 0)
            return;
        ScriptFieldCommand command = MakeFieldCommand(info);
        command.handler = entry->valueHandler;
        command.metaFlags = entry->metaFlags;
        list.commands.push_back(command);
        return;
    }

    int32_t nestedTypeCode = info.typeCode;
    if (nestedTypeCode == kManagedTypeGenericInstance)
    {
        // The one generic nested class: the engine's exposed reference.
        MonoClass* exposed = info.engineClasses->GetClass(kEngineClassExposedReference1);
        // The names are compared because a constructed generic class is not the same class object
        // as its definition. The type code is then replaced, as IsNestedSerializableClass accepts
        // plain value types and classes alone.
        if (exposed == nullptr || std::strcmp(GetManagedClassName(info.fieldClass), GetManagedClassName(exposed)) != 0)
            return;
        nestedTypeCode = IsManagedValueType(info.fieldClass) ? kManagedTypeValueType : kManagedTypeClass;
    }
    if (!IsNestedSerializableClass(info.fieldClass, nestedTypeCode))
        return;
    ScriptFieldCommandList nested;
    if (!BuildNestedCommands(table, info, info.fieldClass, info, list, nested))
        return;
    ScriptFieldCommand command = MakeFieldCommand(info);
    command.handler = table.nestedClassEntry.valueHandler;
    AppendWithSubCommands(list, command, nested);
}

void AddSerializationCallbackCommand(MonoMethod* interfaceMethod, MonoClass* interfaceClass, MonoClass* klass, ScriptFieldCommandList& list,
                                     ScriptFieldHandler handler, uint8_t after, uint8_t before)
{
    if (interfaceMethod == nullptr || interfaceClass == nullptr || klass == nullptr || !IsManagedSubclassOf(klass, interfaceClass))
        return;
    // The instance serves only to resolve the interface method to the implementation in klass. The
    // command keeps the method and not the object.
    MonoObject* instance = NewManagedObject(klass);
    MonoMethod* implementation = instance != nullptr ? GetVirtualMethodOfObject(instance, interfaceMethod) : nullptr;
    if (implementation == nullptr)
        return;
    ScriptFieldCommand command;
    command.handler = handler;
    command.method = implementation;
    command.before = before;
    command.after = after;
    list.commands.push_back(command);
}

// For a class B over A over MonoBehaviour, the list holds the before callback, A's fields, B's
// fields and the after callback. The base pass adds no callbacks, so each is called once per
// object and not once per base. The field order is also the order in the stream, so changing it
// changes the stored layout.
void BuildScriptFieldCommandList(const ScriptFieldWalk& walk, ScriptFieldCommandList& list, bool isBasePass,
                                 const ScriptFieldInfo* enclosing)
{
    const ManagedClassTable& engine = *walk.engineClasses;
    MonoClass* receiver = engine.GetClass(kEngineClassISerializationCallbackReceiver);
    if (!isBasePass)
        AddSerializationCallbackCommand(engine.GetMethod(kEngineMethodISerializationCallbackReceiverOnBeforeSerialize), receiver,
                                        walk.klass, list, walk.table->callbackHandler, 0, 1);

    MonoClass* parent = GetManagedClassParent(walk.klass);
    // The climb ends at the engine's own base classes, so their fields are not taken for script
    // fields.
    if (parent != nullptr && parent != engine.GetClass(kEngineClassMonoBehaviour) &&
        parent != engine.GetClass(kEngineClassScriptableObject) && parent != engine.GetClass(kEngineClassObject) &&
        !IsManagedGenericDictionary(parent))
    {
        ScriptFieldWalk baseWalk = walk;
        baseWalk.klass = parent;
        BuildScriptFieldCommandList(baseWalk, list, true, nullptr);
    }

    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    GetManagedClassFields(walk.klass, fields);
    for (MonoClassField* field : fields)
    {
        ScriptFieldInfo info;
        if (InitScriptFieldInfo(info, enclosing, field, walk.klass, walk, list))
            AppendScriptFieldCommands(*walk.table, info, list);
    }

    // Added last, so that the after callback runs when the object's fields have been read.
    if (!isBasePass)
        AddSerializationCallbackCommand(engine.GetMethod(kEngineMethodISerializationCallbackReceiverOnAfterDeserialize), receiver,
                                        walk.klass, list, walk.table->callbackHandler, 1, 0);
}

// Commands are appended, and the list is not cleared first. A null class or a missing engine class
// table leaves it as it was.
void BuildScriptFieldCommandListForClass(MonoClass* klass, ScriptTransferKind kind, const ScriptFieldHandlerTable& table,
                                         ScriptFieldCommandList& list)
{
    const ManagedClassTable* engine = GetManagedClassTable();
    if (klass == nullptr || engine == nullptr)
        return;
    ScriptFieldWalk walk;
    walk.klass = klass;
    walk.startClass = klass;
    walk.engineClasses = engine;
    walk.depth = 0;
    walk.kind = kind;
    walk.table = &table;
    BuildScriptFieldCommandList(walk, list, false, nullptr);
}

void InvokeScriptFieldCallback(const ScriptFieldCommand& command, const ScriptFieldContext& context)
{
    if (command.method == nullptr || context.owner.base == nullptr)
        return;
    ManagedMethodCall call;
    // A struct stored inside an object or an array has no object header, so its method gets a raw
    // address, base plus offset. An owner that is an object is passed as one.
    if (context.owner.isObject)
        call.InitInstance(static_cast<MonoObject*>(context.owner.base), command.method);
    else
        call.InitForRawTarget(static_cast<uint8_t*>(context.owner.base) + context.owner.offset, command.method);
    call.InvokeNoResult();
}

void RunScriptFieldCommands(const ScriptFieldCommand* first, int32_t count, const ScriptFieldLocation& owner, void* transfer,
                            ScriptArrayPair* array)
{
    ScriptCommandCursor cursor;
    cursor.first = first;
    cursor.next = first;
    cursor.end = first + count;
    cursor.total = count;
    ScriptFieldContext context;
    context.owner = owner;
    context.cursor = &cursor;
    context.transfer = transfer;
    context.array = array;
    while (cursor.next != cursor.end)
    {
        // The cursor moves on before the handler runs, so a nested handler finds its first
        // sub-command at cursor.next.
        const ScriptFieldCommand& command = *cursor.next++;
        command.handler(command, context);
    }
}

// Callers get the number of sub-commands as cursor.next minus the returned pointer, which takes
// the limit below into account.
const ScriptFieldCommand* SkipNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ScriptCommandCursor& cursor = *context.cursor;
    const ScriptFieldCommand* subCommands = cursor.next;
    int32_t count = command.subCommandCount;
    // Keeps the cursor within this run: a count of 5 with 3 commands left takes 3. If next went
    // past end, the run loop, which tests for equality, would not stop.
    if (count > cursor.end - cursor.next)
        count = static_cast<int32_t>(cursor.end - cursor.next);
    cursor.next += count;
    return subCommands;
}

void RunNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptFieldContext& context, const ScriptFieldLocation& owner)
{
    const ScriptFieldCommand* subCommands = SkipNestedScriptFieldCommands(command, context);
    RunScriptFieldCommands(subCommands, static_cast<int32_t>(context.cursor->next - subCommands), owner, context.transfer);
}

// The context is copied, but its cursor pointer is shared: when an element handler skips its
// member commands, the outer loop's cursor moves too. The array pointer is set in the copy alone.
void RunScriptArrayElements(const ScriptFieldCommand& command, ScriptFieldContext& context, ScriptArrayPair& pair)
{
    ScriptFieldContext elements = context;
    elements.array = &pair;
    command.elementHandler(command, elements);
}

void ReadScriptArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ScriptArrayAccess access;
    access.Init(context.owner, command);
    ScriptArrayPair pair = access.GetArray();
    RunScriptArrayElements(command, context, pair);
    // The element handler may have put another array into the pair, so the field has to be set
    // after it has run. With a count of -1 the field is left as it was.
    if (pair.count != -1)
        access.SetArray(pair);
}

void WriteScriptArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ScriptArrayAccess access;
    access.Init(context.owner, command);
    ScriptArrayPair pair = access.GetArray();
    RunScriptArrayElements(command, context, pair);
}

// Serves reads and writes alike. A nested struct lies inline in its owner, while a nested class is
// an object that the field refers to, so the location depends on isValueType.
void RunNestedValueCommands(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    RunNestedScriptFieldCommands(command, context,
                                 NestedValueLocation(context.owner, command.fieldClass, command.fieldOffset, command.isValueType != 0));
}
} // namespace morix
