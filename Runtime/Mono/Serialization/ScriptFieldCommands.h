#pragma once
// Script field command lists: which fields of a managed class serialize, flattened into one
// ScriptFieldCommand per field (and per serialization callback), each naming the handler
// that moves that field in one transfer kind. A transfer of a script object walks the list
// and makes one indirect call per command; nested serializable classes are flattened into
// the same list, each nested command followed by its sub-command count of commands.
//
// Lists are built once per class and kind (ScriptSerializationCache.h keeps them) with the
// kind's ScriptFieldHandlerTable (ScriptFieldHandlerTables.h). A built list never changes
// and may be run by any number of threads at once; building and running need a thread
// attached to the scripting runtime. The depth-limit warning's script lookup runs only on
// the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"

namespace morix
{
struct ManagedClassTable;

// The transfer kind bytes; a table exists for each of them but 4.
enum ScriptTransferKindByte : uint8_t
{
    kScriptTransferBinaryRead = 1,
    kScriptTransferSwappedBinaryRead = 2,
    kScriptTransferBinaryWrite = 3,
    kScriptTransferTypeTreeRead = 5,
    kScriptTransferTypeTreeBuild = 6,
    kScriptTransferReferenceRemap = 7,
    kScriptTransferJsonWrite = 8,
    kScriptTransferJsonRead = 9,
};

// {kind, variant}: the kind selects the handler table, the pair the cached list. Variant 1
// (references only) exists for the remapping kind alone.
struct ScriptTransferKind
{
    uint8_t kind = 0;
    uint8_t variant = 0;
    bool operator==(const ScriptTransferKind& other) const = default;
};
constexpr ScriptTransferKind kScriptReferencesOnlyRemap{kScriptTransferReferenceRemap, 1};
ScriptTransferKind GetReferenceRemapTransferKind();

// Meta flags script fields add of their own.
constexpr TransferMetaFlags kMetaFlagScriptBoolean = static_cast<TransferMetaFlags>(0x100);
constexpr TransferMetaFlags kMetaFlagScriptCharacter = static_cast<TransferMetaFlags>(0x2000000);
constexpr TransferMetaFlags kMetaFlagFixedBuffer = static_cast<TransferMetaFlags>(0x8000000);

struct ScriptFieldCommand;
struct ScriptFieldContext;
// Every handler has this shape; it reports nothing.
using ScriptFieldHandler = void (*)(const ScriptFieldCommand& command, ScriptFieldContext& context);

// One row of a handler table.
struct ScriptFieldHandlerEntry
{
    MonoClass* klass = nullptr;
    ScriptFieldHandler valueHandler = nullptr;
    ScriptFieldHandler arrayElementHandler = nullptr;
    ScriptFieldHandler fixedBufferHandler = nullptr;
    TransferMetaFlags metaFlags = kMetaFlagNone;
    uint8_t holdsReferences = 0;
};

struct ScriptFieldHandlerTable
{
    dynamic_array<ScriptFieldHandlerEntry> rows{kMemSerialization};
    ScriptFieldHandler callbackHandler = nullptr;
    ScriptFieldHandler arrayFieldHandler = nullptr;
    // No class: nested serializable class fields and the elements of arrays of them.
    ScriptFieldHandlerEntry nestedClassEntry;
    // The engine Object class: one reference, and the elements of arrays of references.
    ScriptFieldHandlerEntry objectReferenceEntry;

    void Clear();
    void Add(const ScriptFieldHandlerEntry& entry);
    // An enumeration as its underlying type (a 64-bit one logs "Unsupported enum type '%s'
    // used for field '%s' in class '%s'" and answers null), then the first row of exactly
    // this class, then the reference entry for classes derived from the engine Object
    // class (interfaces are no classes); else null.
    const ScriptFieldHandlerEntry* FindEntry(MonoClass* klass, MonoClassField* field, MonoClass* engineObjectClass) const;
};

struct ScriptFieldCommand
{
    ScriptFieldHandler handler = nullptr;
    // The payload the handler receives.
    MonoClassField* field = nullptr; // null in callback commands
    const char* fieldName = nullptr;
    const char* typeName = nullptr;
    MonoClass* fieldClass = nullptr; // arrays: the array class; lists: the list class
    int32_t typeCode = 0;
    // As the runtime reports it for an instance of the declaring class (header included).
    int32_t fieldOffset = 0;
    TransferMetaFlags metaFlags = kMetaFlagNone;
    // Arrays and lists: the element class; else the field's class.
    MonoClass* valueClass = nullptr;
    int32_t valueTypeCode = 0;
    // Arrays and lists of nested serializable classes only.
    const char* elementClassName = nullptr;
    ScriptFieldHandler elementHandler = nullptr;
    // Commands right after this one that belong to it.
    int32_t subCommandCount = 0;
    uint8_t isValueType = 0;
    // Callback commands: the class's own implementation, and which callback it is.
    MonoMethod* method = nullptr;
    uint8_t before = 0;
    uint8_t after = 0;
};

struct ScriptFieldCommandList
{
    dynamic_array<ScriptFieldCommand> commands{kMemDynamicArray};
    // Set once the depth-limit warning was logged for this list or one merged into it.
    uint8_t depthReported = 0;
};

struct ScriptCommandCursor
{
    const ScriptFieldCommand* first = nullptr;
    const ScriptFieldCommand* next = nullptr;
    const ScriptFieldCommand* end = nullptr;
    int32_t total = 0;
    // Commands after the current one (worked out when asked: the run loop stores nothing
    // per command but the cursor).
    int32_t Remaining() const { return static_cast<int32_t>(end - next); }
};

// What a handler receives besides its command.
struct ScriptFieldContext
{
    ScriptFieldLocation owner;
    ScriptCommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    // For the element handlers an array-field handler calls: the array being moved.
    ScriptArrayPair* array = nullptr;

    template<class Transfer>
    Transfer& GetTransfer() const
    {
        return *static_cast<Transfer*>(transfer);
    }
};

// The field being examined while a list is built.
struct ScriptFieldInfo
{
    MonoClassField* field = nullptr;
    MonoClass* fieldClass = nullptr;
    MonoType* fieldType = nullptr;
    int32_t typeCode = 0;
    uint32_t attributeFlags = 0;
    const char* fieldName = nullptr;
    ScriptTransferKind kind;
    TransferMetaFlags metaFlags = kMetaFlagNone;
    int32_t depth = 0;
    const ManagedClassTable* engineClasses = nullptr;
    // The field whose nested class holds this one; null at the top and through base classes.
    const ScriptFieldInfo* enclosing = nullptr;
};

// The walk of one class.
struct ScriptFieldWalk
{
    MonoClass* klass = nullptr;
    MonoClass* startClass = nullptr;
    const ManagedClassTable* engineClasses = nullptr;
    int32_t depth = 0;
    ScriptTransferKind kind;
    const ScriptFieldHandlerTable* table = nullptr;
};

// Nested classes nest at most this deep; fields that could nest further are refused.
constexpr int32_t kScriptSerializationDepthLimit = 7;

// Fills the info from the field and the walk, then answers ShouldSerializeScriptField.
bool InitScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* enclosing, MonoClassField* field, MonoClass* klass,
                         const ScriptFieldWalk& walk, ScriptFieldCommandList& list);
// The acceptance rules; klass is the class whose fields are walked (the field's declaring one).
bool ShouldSerializeScriptField(ScriptFieldCommandList& list, MonoClass* klass, int32_t depth, ScriptFieldInfo& info,
                                const ManagedClassTable& engineClasses);
// The command, or the command and its sub-commands, of an accepted field; nothing when the
// field's type cannot be serialized.
void AppendScriptFieldCommands(const ScriptFieldHandlerTable& table, const ScriptFieldInfo& info, ScriptFieldCommandList& list);

// The class walk: at the top OnBeforeSerialize first, then the base class's fields (unless
// the base is the engine MonoBehaviour, ScriptableObject or Object class or the core
// library's Dictionary`2), then the class's own fields in the runtime's order, and at the
// top OnAfterDeserialize last.
void BuildScriptFieldCommandList(const ScriptFieldWalk& walk, ScriptFieldCommandList& list, bool isBasePass,
                                 const ScriptFieldInfo* enclosing);
// A whole list of one class and kind at depth 0; the depth-reported byte starts as given.
void BuildScriptFieldCommandListForClass(MonoClass* klass, ScriptTransferKind kind, const ScriptFieldHandlerTable& table,
                                         ScriptFieldCommandList& list);
// Nothing unless the class implements ISerializationCallbackReceiver and has a loadable
// implementation of the method.
void AddSerializationCallbackCommand(MonoMethod* interfaceMethod, MonoClass* interfaceClass, MonoClass* klass, ScriptFieldCommandList& list,
                                     ScriptFieldHandler handler, uint8_t after, uint8_t before);

// Calls a callback command's method on the owner: the object, or the value in place.
void InvokeScriptFieldCallback(const ScriptFieldCommand& command, const ScriptFieldContext& context);
// Whether a command is data rather than a serialization callback.
inline bool IsScriptFieldCallback(const ScriptFieldCommand& command) { return command.field == nullptr; }

// Runs commands in order against the owner; nested handlers consume their sub-commands.
void RunScriptFieldCommands(const ScriptFieldCommand* first, int32_t count, const ScriptFieldLocation& owner, void* transfer,
                            ScriptArrayPair* array = nullptr);
// Moves the cursor past a nested command's sub-commands and runs them against the owner.
void RunNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptFieldContext& context, const ScriptFieldLocation& owner);
// The nested value handler of the byte-moving kinds: the members run against the struct in
// place or the object the field holds (made when null).
void RunNestedValueCommands(const ScriptFieldCommand& command, ScriptFieldContext& context);
// Hands the array and its count to the command's element handler.
void RunScriptArrayElements(const ScriptFieldCommand& command, ScriptFieldContext& context, ScriptArrayPair& pair);
// The array-field handler of the read kinds: the element handler gets the field's array and
// count (made for a null list), and the field receives what it left unless it had no array.
void ReadScriptArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context);
// The array-field handler of the binary and JSON writes: the element handler gets the field's
// array and count; the field is left as it is.
void WriteScriptArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context);
// Moves the cursor past them without running them.
const ScriptFieldCommand* SkipNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptFieldContext& context);
} // namespace morix
