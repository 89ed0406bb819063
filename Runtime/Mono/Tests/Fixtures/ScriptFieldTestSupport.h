#pragma once
// The script field serialization's tests: the script classes of the fixtures (namespace
// "Morix.Tests.Serialized"), instances of them pinned while a test holds them, their fields
// read and set by name, command lists dumped as text, and the transfers run over memory.
// Lists are built with the tables the boot's assembly load made; the scripting manager
// must be in its slot (ScopedScriptingManager), as the class tests ask it for loaded images.
// Main thread unless a test says otherwise.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

namespace morix
{
struct MonoScriptCache;
class PPtrRemapFunctor;
}

namespace morix::test
{
MonoClass* SerializedClass(const char* name);
// A static method of a fixture class without arguments, for its text.
std::string CallSerializedForString(const char* className, const char* method);
// The field of the class (or of its bases).
MonoClassField* SerializedField(MonoClass* klass, const char* name);

// A constructed instance, held by a pinned handle until the value goes.
class ScriptInstance
{
public:
    explicit ScriptInstance(const char* className);
    ScriptInstance(MonoObject* object, MonoClass* klass);
    ~ScriptInstance();
    ScriptInstance(const ScriptInstance&) = delete;
    ScriptInstance& operator=(const ScriptInstance&) = delete;

    MonoObject* Get() const { return m_Object; }
    MonoClass* Class() const { return m_Class; }
    uint8_t* FieldAddress(const char* name) const;
    template<class T>
    T Value(const char* name) const
    {
        T value;
        std::memcpy(&value, FieldAddress(name), sizeof(T));
        return value;
    }
    template<class T>
    void SetValue(const char* name, const T& value)
    {
        std::memcpy(FieldAddress(name), &value, sizeof(T));
    }
    MonoObject* Object(const char* name) const { return Value<MonoObject*>(name); }
    // Through the write barrier.
    void SetObject(const char* name, MonoObject* value);
    std::string Text(const char* name) const;
    // A method of the instance's class with no or one int argument.
    MonoObject* Call(const char* method) const;
    int32_t CallForInt(const char* method, int32_t argument = 0, bool withArgument = false) const;

private:
    MonoObject* m_Object;
    MonoClass* m_Class;
    uint32_t m_Handle;
};

ScriptFieldCommandList BuildCommands(MonoClass* klass, ScriptTransferKind kind = {kScriptTransferBinaryRead, 0});
// One line per command, indented by nesting: the field name ("(before)" and "(after)" for
// callbacks) and, for nested commands, "{count}".
std::vector<std::string> DumpCommands(const ScriptFieldCommandList& list);

dynamic_array<uint8_t> WriteScript(MonoObject* instance, MonoClass* klass, MonoScriptCache* cache = nullptr,
                                   TransferOptionFlags flags = kTransferOptionNone);
struct ScriptReadResult
{
    uint64_t consumed = 0;
    bool outOfBounds = false;
};
ScriptReadResult ReadScript(const dynamic_array<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache = nullptr,
                            TransferOptionFlags flags = kTransferOptionNone);
ScriptReadResult ReadScript(const std::vector<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache = nullptr,
                            TransferOptionFlags flags = kTransferOptionNone);
// The script's fields under a root "Base" of type "MonoBehaviour", offsets taken within the
// instance.
void BuildScriptTree(TypeTree& tree, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache = nullptr);
// The byte-swapped binary read of big-endian bytes.
ScriptReadResult ReadScriptSwapped(const dynamic_array<uint8_t>& bytes, MonoObject* instance, MonoClass* klass,
                                   TransferOptionFlags flags = kTransferOptionNone);
// The tolerant read of bytes stored along tree (a root "Base" holding the stored fields).
ScriptReadResult ReadScriptTolerant(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, MonoObject* instance, MonoClass* klass,
                                    MonoScriptCache* cache = nullptr, TransferOptionFlags flags = kTransferOptionNone);
// The reference remap of the script's fields with the functor.
void RemapScript(MonoObject* instance, MonoClass* klass, PPtrRemapFunctor& functor, bool applyResults,
                 TransferOptionFlags flags = kTransferOptionNone, MonoScriptCache* cache = nullptr);
// The big-endian form of little-endian bytes that follow the tree: every leaf of 2, 4 or 8
// bytes it names reversed (counts included), a packed colour's "rgba" excepted. Empty when
// the bytes do not follow the tree.
dynamic_array<uint8_t> ToBigEndian(const dynamic_array<uint8_t>& bytes, const TypeTree& tree);

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes);

// The GUI module's style class of the tests, "TestGUIStyle": its "Init", "Cleanup", "GetName"
// and "SetName" are test bindings over a native GUIStyle, registered when the runtime boots.
void RegisterTestGUIStyleBindings();
// While it lives the GUI module's interface reports "TestGUIStyle" and the handler tables (the
// JSON module's too, while it has them) hold its row; they are rebuilt without it afterwards.
class ScopedTestGUIModule
{
public:
    ScopedTestGUIModule();
    ~ScopedTestGUIModule();
    ScopedTestGUIModule(const ScopedTestGUIModule&) = delete;
    ScopedTestGUIModule& operator=(const ScopedTestGUIModule&) = delete;
};
// "InternalOnAfterDeserialize" appends the style's name and ';' to a log this takes.
std::string TakeStyleAfterDeserializeLog();

// The JSON module's engine part while it lives (JsonSerializeModule.h): its converter tables
// for the loaded domain and its builder of cached lists, then its clean-up; the JsonUtility
// calls are registered for good.
class ScopedJsonModule
{
public:
    ScopedJsonModule();
    ~ScopedJsonModule();
    ScopedJsonModule(const ScopedJsonModule&) = delete;
    ScopedJsonModule& operator=(const ScopedJsonModule&) = delete;
};

// A managed engine-backed value (a gradient, a rect offset) whose native value is one the test
// owns, held by a pinned handle while it lives; its native pointer is cleared when it goes.
class BackedObject
{
public:
    BackedObject(ManagedClassTableEntry entry, void* native);
    ~BackedObject();
    BackedObject(const BackedObject&) = delete;
    BackedObject& operator=(const BackedObject&) = delete;
    MonoObject* Get() const { return m_Object; }

private:
    MonoObject* m_Object;
    uint32_t m_Handle;
};

// The instance's fields as JSON text (ObjectToJson), and a text read into them
// (JsonToObjectOverwrite): false, with the error in error when given, when it is refused.
std::string WriteScriptJson(MonoObject* instance, TransferOptionFlags flags = kTransferOptionNone, bool pretty = false);
bool ReadScriptJson(const std::string& text, MonoObject* instance, TransferOptionFlags flags = kTransferOptionNone,
                    std::string* error = nullptr);
} // namespace morix::test
