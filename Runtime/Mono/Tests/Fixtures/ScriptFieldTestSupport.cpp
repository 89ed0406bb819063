/*
 * Runs the script field transfers over memory buffers and gives tests the means to set up and
 * inspect the managed objects involved. Instances are held by pinned handles, so their fields can
 * be reached as raw addresses, and a write, read, tree build or remap then works on the same
 * object. Command lists and JSON tables come from one shared registry, which has to be rebuilt
 * when the style class reported by the GUI interface changes. The big-endian conversion walks
 * written bytes along a type tree to make input for the swapped read. Failed lookups are reported
 * as test failures without stopping the test.
 */
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix::test
{
namespace
{
constexpr const char kSerializedNamespace[] = "Morix.Tests.Serialized";

// Null both for a null managed object and for one whose native style is not set, so callers need a
// single check.
GUIStyle* TestStyle(MonoObject* self) { return self != nullptr ? static_cast<GUIStyle*>(GetManagedObjectNativePointer(self)) : nullptr; }

void TestGUIStyle_Cleanup(MonoObject* self)
{
    GUIStyle* style = TestStyle(self);
    if (style == nullptr)
        return;
    // Cleared before the style is deleted, so the managed object never holds a dangling pointer
    // and a second Cleanup returns early.
    SetManagedObjectNativePointer(self, nullptr);
    MORIX_DELETE(style, kMemScriptingNativeRuntime);
}

void TestGUIStyle_Init(MonoObject* self)
{
    // Calling Init again on the same object frees the earlier style first; otherwise its pointer
    // would be overwritten and the style leaked.
    TestGUIStyle_Cleanup(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(GUIStyle, kMemScriptingNativeRuntime));
}

MonoString* TestGUIStyle_GetName(MonoObject* self)
{
    const GUIStyle* style = TestStyle(self);
    // An object without a style gives an empty managed string, not a null one.
    return NewManagedString(style != nullptr ? style->m_Name.c_str() : "");
}

void TestGUIStyle_SetName(MonoObject* self, MonoString* name)
{
    if (GUIStyle* style = TestStyle(self))
        style->m_Name = ManagedStringToEngineString(name);
}

MonoClass* s_TestStyleClass = nullptr;
// The lambda reads s_TestStyleClass at the time of the call, so the class has to be looked up
// before anything asks the interface for it.
const IMGUIModuleInterface s_TestGUIModule = {.GetGUIStyleClass = [] { return s_TestStyleClass; }};

// The JSON module's tables sit in the same registry: they are built again when it had them.
void RebuildHandlerTables()
{
    // Asked before the tables are destroyed, because afterwards the registry can no longer tell
    // whether the JSON tables were there.
    const bool json = GetScriptFieldHandlerTable(kScriptTransferJsonRead) != nullptr;
    DestroyScriptFieldHandlerTables();
    CreateScriptFieldHandlerTables();
    if (json)
        BuildJsonConverterTables();
}
} // namespace

void RegisterTestGUIStyleBindings()
{
    RegisterInternalCall("Morix.Tests.Serialized.TestGUIStyle::Init", reinterpret_cast<const void*>(&TestGUIStyle_Init));
    RegisterInternalCall("Morix.Tests.Serialized.TestGUIStyle::Cleanup", reinterpret_cast<const void*>(&TestGUIStyle_Cleanup));
    RegisterInternalCall("Morix.Tests.Serialized.TestGUIStyle::GetName", reinterpret_cast<const void*>(&TestGUIStyle_GetName));
    RegisterInternalCall("Morix.Tests.Serialized.TestGUIStyle::SetName", reinterpret_cast<const void*>(&TestGUIStyle_SetName));
}

ScopedTestGUIModule::ScopedTestGUIModule()
{
    // The order matters: the class is found, the interface that reports it is installed, and the
    // tables are rebuilt last so that they pick the style up.
    s_TestStyleClass = SerializedClass("TestGUIStyle");
    SetIMGUIInterface(&s_TestGUIModule);
    RebuildHandlerTables();
}

ScopedTestGUIModule::~ScopedTestGUIModule()
{
    SetIMGUIInterface(nullptr);
    // Rebuilt after the interface is taken away; in the other order the new tables would still
    // hold the test style's row.
    RebuildHandlerTables();
}

std::string TakeStyleAfterDeserializeLog() { return CallSerializedForString("TestGUIStyle", "TakeAfterDeserialize"); }

MonoClass* SerializedClass(const char* name)
{
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(TestFixturesImage(), kSerializedNamespace, name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

std::string CallSerializedForString(const char* className, const char* method)
{
    MonoClass* klass = SerializedClass(className);
    MonoMethod* found = klass != nullptr ? SearchManagedMethod(klass, method, 0) : nullptr;
    EXPECT_NE(found, nullptr) << className << "." << method;
    // EXPECT_NE records a failure but lets the function go on, so the null method has to be turned
    // away here before the invoke.
    if (found == nullptr)
        return std::string();
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << method << " threw";
    return result != nullptr ? ToStdString(static_cast<MonoString*>(result)) : std::string();
}

MonoClassField* SerializedField(MonoClass* klass, const char* name)
{
    // Starts at the class itself and moves to its parents, so a field of the derived class wins
    // over a base field of the same name.
    for (MonoClass* current = klass; current != nullptr; current = GetManagedClassParent(current))
    {
        if (MonoClassField* field = GetManagedClassField(current, name))
            return field;
    }
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

ScriptInstance::ScriptInstance(const char* className)
    : ScriptInstance(CreateManagedObjectAndConstruct(SerializedClass(className)), SerializedClass(className))
{
}

// The pin keeps m_Object valid as a raw address for as long as the value lives, which FieldAddress
// depends on when it adds a field's offset to it.
ScriptInstance::ScriptInstance(MonoObject* object, MonoClass* klass)
    : m_Object(object)
    , m_Class(klass)
    , m_Handle(g_ScriptingRuntime.mono_gchandle_new(object, 1))
{
}

ScriptInstance::~ScriptInstance() { g_ScriptingRuntime.mono_gchandle_free(m_Handle); }

uint8_t* ScriptInstance::FieldAddress(const char* name) const
{
    MonoClassField* field = SerializedField(m_Class, name);
    return reinterpret_cast<uint8_t*>(m_Object) + (field != nullptr ? GetManagedFieldOffset(field) : 0);
}

void ScriptInstance::SetObject(const char* name, MonoObject* value) { StoreManagedReference(FieldAddress(name), value); }

std::string ScriptInstance::Text(const char* name) const
{
    MonoObject* text = Object(name);
    // The "(null)" text lets a test tell a null string field from an empty one.
    return text != nullptr ? ToStdString(static_cast<MonoString*>(text)) : std::string("(null)");
}

MonoObject* ScriptInstance::Call(const char* method) const
{
    MonoMethod* found = SearchManagedMethod(m_Class, method, 0);
    EXPECT_NE(found, nullptr) << method;
    MonoObject* exception = nullptr;
    MonoObject* result = found != nullptr ? g_ScriptingRuntime.mono_runtime_invoke(found, m_Object, nullptr, &exception) : nullptr;
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result;
}

// withArgument chooses the method as well as the call: when true, a method with one parameter is
// looked up and gets argument; when false, one without parameters is looked up and argument is
// ignored. CallForInt("Get", 5) therefore does not pass the 5.
int32_t ScriptInstance::CallForInt(const char* method, int32_t argument, bool withArgument) const
{
    MonoMethod* found = SearchManagedMethod(m_Class, method, withArgument ? 1 : 0);
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return 0;
    // The runtime's invoke takes value-type arguments by address, so the array holds a pointer to
    // the int and not the int itself.
    void* arguments[] = {&argument};
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, m_Object, withArgument ? arguments : nullptr, &exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    // An int result comes back boxed and is unboxed here. A null result, as after an exception,
    // gives 0.
    return result != nullptr ? *static_cast<int32_t*>(UnboxManagedValue(result)) : 0;
}

// kind.kind picks the handler table, while the whole kind goes on to the builder. A missing table
// is a test failure and leaves the list empty.
ScriptFieldCommandList BuildCommands(MonoClass* klass, ScriptTransferKind kind)
{
    ScriptFieldCommandList list;
    const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind.kind);
    EXPECT_NE(table, nullptr) << "no table of kind " << int(kind.kind);
    if (table != nullptr)
        BuildScriptFieldCommandListForClass(klass, kind, *table, list);
    return list;
}

std::vector<std::string> DumpCommands(const ScriptFieldCommandList& list)
{
    std::vector<std::string> lines;
    // One entry for each open parent: how many of its direct sub-commands are still to come. The
    // depth of this stack is the indentation. With A having two sub-commands B and C, followed by
    // D, A pushes 2, B and C are indented by two spaces and bring it to 0, and D pops it and
    // starts at the margin.
    std::vector<int32_t> open;
    for (const ScriptFieldCommand& command : list.commands)
    {
        // A loop, since several levels can end at the same command. For A{1}, B{1}, C, D the stack
        // is 0, 0 after C, and both entries go before D is written.
        while (!open.empty() && open.back() == 0)
            open.pop_back();
        std::string line(open.size() * 2, ' ');
        // The command is counted against its parent before it pushes an entry of its own;
        // afterwards back() would be the wrong level.
        if (!open.empty())
            --open.back();
        if (IsScriptFieldCallback(command))
            line += command.before ? "(before)" : "(after)";
        else
            line += command.fieldName;
        if (command.subCommandCount > 0)
        {
            line += "{" + std::to_string(command.subCommandCount) + "}";
            open.push_back(command.subCommandCount);
        }
        lines.push_back(line);
    }
    return lines;
}

dynamic_array<uint8_t> WriteScript(MonoObject* instance, MonoClass* klass, MonoScriptCache* cache, TransferOptionFlags flags)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter writer(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCacheWriter().InitWrite(writer);
    TransferScriptObject(transfer, instance, klass, cache);
    // Finishes the write before bytes is returned, while writer and transfer still exist.
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

ScriptReadResult ReadScript(const dynamic_array<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache,
                            TransferOptionFlags flags)
{
    MemoryStreamCacheReader reader(bytes);
    BinaryReadTransfer transfer(flags);
    transfer.GetCacheReader().InitRead(reader, 0, bytes.size());
    TransferScriptObject(transfer, instance, klass, cache);
    ScriptReadResult result;
    // The bounds flag is taken while the read is open, then EndReading closes it and gives the
    // count of bytes consumed.
    result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    result.consumed = transfer.GetCacheReader().EndReading();
    return result;
}

ScriptReadResult ReadScript(const std::vector<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache,
                            TransferOptionFlags flags)
{
    // The reader works on a dynamic_array, so the vector is copied; the copy stays alive until the
    // nested call has returned.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes.data(), bytes.data() + bytes.size());
    return ReadScript(copy, instance, klass, cache, flags);
}

void BuildScriptTree(TypeTree& tree, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    const size_t size = instance != nullptr ? GetManagedObjectSize(instance) : 0;
    TypeTreeBuildTransfer transfer(tree, kTransferOptionNone, instance, size);
    // The root is opened by hand so that the script's fields become its children. ToBigEndian and
    // ReadScriptTolerant both expect a tree of this shape.
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptObject(transfer, instance, klass, cache);
    transfer.EndTransfer();
}

ScriptReadResult ReadScriptSwapped(const dynamic_array<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, TransferOptionFlags flags)
{
    MemoryStreamCacheReader reader(bytes);
    SwappedBinaryReadTransfer transfer(flags);
    transfer.GetCacheReader().InitRead(reader, 0, bytes.size());
    // No cache is passed on this path, unlike in the plain read, where the caller may give one.
    TransferScriptObject(transfer, instance, klass, nullptr);
    ScriptReadResult result;
    result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    result.consumed = transfer.GetCacheReader().EndReading();
    return result;
}

ScriptReadResult ReadScriptTolerant(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, MonoObject* instance, MonoClass* klass,
                                    MonoScriptCache* cache, TransferOptionFlags flags)
{
    MemoryStreamCacheReader reader(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), flags, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(reader, 0, bytes.size());
    ScriptReadResult result;
    // The root has to be matched before the fields can be looked up under it. If it is not stored,
    // the script transfer is skipped along with EndTransfer, which pairs with a successful begin.
    if (transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReadTransfer::kNotStored)
    {
        TransferScriptObject(transfer, instance, klass, cache);
        transfer.EndTransfer();
    }
    result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    result.consumed = transfer.GetCacheReader().EndReading();
    return result;
}

void RemapScript(MonoObject* instance, MonoClass* klass, PPtrRemapFunctor& functor, bool applyResults, TransferOptionFlags flags,
                 MonoScriptCache* cache)
{
    PPtrRemapTransfer transfer(flags, functor, applyResults);
    TransferScriptObject(transfer, instance, klass, cache);
}

namespace
{
// Walks the tree depth first with one position in the bytes, reversing multi-byte leaves in place.
// It edits the array it is given, so ToBigEndian hands it a copy.
class BigEndianCopy
{
public:
    BigEndianCopy(dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}

    bool Node(const TypeTreeCursor& node)
    {
        const TypeTreeNode& record = node.Node();
        bool walked = true;
        if (record.isArray != 0)
        {
            // An array node's first child is its count and the second describes one element; that
            // same element node is walked once for each stored element.
            const TypeTreeCursor element = node.FirstChild().NextSibling();
            int32_t count = 0;
            // Peek has to come before Leaf: the count is read in its little-endian form, and Leaf
            // then reverses it. Bytes 02 00 00 00 give a count of 2 and become 00 00 00 02.
            if (!element.IsValid() || !Peek(count) || !Leaf(4, true))
                return false;
            for (int32_t i = 0; i < count && walked; ++i)
                walked = Node(element);
        }
        else if (!node.FirstChild().IsValid())
            walked = record.byteSize >= 0 && Leaf(static_cast<size_t>(record.byteSize), std::strcmp(node.FieldName(), "rgba") != 0);
        else
        {
            for (TypeTreeCursor child = node.FirstChild(); child.IsValid() && walked; child = child.NextSibling())
                walked = Node(child);
        }
        // Padding follows the node's whole content and is counted from the start of the buffer:
        // position 5 moves to 8, and 8 stays.
        if ((record.metaFlags & kMetaFlagAlignBytes) != 0)
            m_Position = (m_Position + 3) & ~size_t(3);
        // Alignment can move past the end: five bytes ending in an aligned node without padding
        // give position 8, and the walk fails.
        return walked && m_Position <= m_Bytes.size();
    }
    size_t Position() const { return m_Position; }

private:
    bool Peek(int32_t& count) const
    {
        // The subtraction is unsigned and counts on m_Position not being past the end, which Node
        // checks before it reports success.
        if (m_Bytes.size() - m_Position < 4)
            return false;
        std::memcpy(&count, m_Bytes.data() + m_Position, 4);
        // A negative count is refused, which ends the walk as a mismatch.
        return count >= 0;
    }
    bool Leaf(size_t size, bool reverse)
    {
        // The first test keeps the unsigned subtraction in the second from wrapping round.
        if (m_Bytes.size() < m_Position || m_Bytes.size() - m_Position < size)
            return false;
        // Other sizes are stepped over unchanged, as is an "rgba" leaf, for which Node passes
        // reverse as false.
        if (reverse && (size == 2 || size == 4 || size == 8))
            std::reverse(m_Bytes.data() + m_Position, m_Bytes.data() + m_Position + size);
        m_Position += size;
        return true;
    }

    dynamic_array<uint8_t>& m_Bytes;
    size_t m_Position = 0;
};
} // namespace

dynamic_array<uint8_t> ToBigEndian(const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    dynamic_array<uint8_t> copy(bytes);
    BigEndianCopy walk(copy);
    // Starts at the root's children, so the root's own flags play no part.
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        if (!walk.Node(child))
        {
            ADD_FAILURE() << "the bytes do not follow the tree at " << walk.Position();
            return dynamic_array<uint8_t>();
        }
    }
    // Bytes left over after the last field fail the test, but the converted copy is still
    // returned.
    EXPECT_EQ(walk.Position(), copy.size());
    return copy;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

ScopedJsonModule::ScopedJsonModule()
{
    JsonSerializeOnEngineInit();
    BuildJsonConverterTables();
    RegisterJsonUtilityBindings();
}

ScopedJsonModule::~ScopedJsonModule() { JsonSerializeOnEngineCleanup(); }

BackedObject::BackedObject(ManagedClassTableEntry entry, void* native)
    : m_Object(NewManagedObject(GetEngineClass(entry)))
    , m_Handle(g_ScriptingRuntime.mono_gchandle_new(m_Object, 1))
{
    SetManagedObjectNativePointer(m_Object, native);
}

BackedObject::~BackedObject()
{
    // Done while the handle still holds the object; once that is freed the object may be collected
    // and m_Object must not be used.
    SetManagedObjectNativePointer(m_Object, nullptr);
    g_ScriptingRuntime.mono_gchandle_free(m_Handle);
}

std::string WriteScriptJson(MonoObject* instance, TransferOptionFlags flags, bool pretty)
{
    String text;
    ObjectToJson(instance, text, pretty, flags);
    // Built from pointer and length, so a zero character inside the text would not cut it short.
    return std::string(text.c_str(), text.length());
}

bool ReadScriptJson(const std::string& text, MonoObject* instance, TransferOptionFlags flags, std::string* error)
{
    String message;
    const bool accepted = JsonToObjectOverwrite(text.c_str(), instance, message, flags);
    // Written whether or not the text was accepted, so a caller's old error text does not survive
    // a successful read.
    if (error != nullptr)
        *error = message.c_str();
    return accepted;
}
} // namespace morix::test
