// The JSON read of a script object from hostile text: every field kind of the fixtures' script
// classes (numbers, strings, arrays, lists, nested classes and structs, fixed buffers,
// references, and the engine-backed curves of a second class) filled from the input, made a
// NUL-terminated text, through the entry point JsonUtility uses, into new instances and into
// one that keeps what earlier inputs left. The parse and the read must never crash, hang or
// recurse with the nesting, no array may come out longer than the texts the instance read
// could describe (the current one for a new instance, the longest so far for the kept one),
// and the result must write as JSON and leave managed memory the collector can walk.
//
// Each input frees what it made before it returns: the engine-backed values (curves, gradients,
// offsets) own native blocks that only their finalizers free. Left to the collector's own
// pace, they would be freed during a later input, every input would end with more blocks than
// it began with, and the fuzzer would run it again and check the whole heap for leaks after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Runtime/Mono/Tests/Fuzz/ScriptFieldFuzzRuntime.h"

namespace
{
using namespace morix;

MonoClass* s_Class = nullptr;
MonoClass* s_BackedClass = nullptr;
MonoObject* s_Kept = nullptr;
// The longest text read into the kept instance: an overwrite keeps the fields a text does not
// name, so its arrays are bounded by every text it has read, not by the current one.
size_t s_LongestKeptText = 0;
// System.GC.WaitForPendingFinalizers: the runtime's finalizer thread is the only one that may
// run finalizers, and this waits until it has run those pending.
MonoMethod* s_WaitForPendingFinalizers = nullptr;
// The array fields of the fuzzed class, whose lengths the text bounds.
const char* const kArrayFields[] = {"ints",     "bools",      "doubles", "texts",       "vectors",
                                    "matrices", "properties", "inners",  "nestedArray", "references"};

void CheckArraysBounded(MonoObject* instance, size_t bound)
{
    for (const char* name : kArrayFields)
    {
        MonoClassField* field = GetManagedClassField(s_Class, name);
        if (field == nullptr)
            std::abort();
        MonoArray* array = nullptr;
        g_ScriptingRuntime.mono_field_get_value(instance, field, &array);
        if (static_cast<size_t>(ManagedArrayLength(array)) > bound)
            std::abort();
    }
}

// What the text made of one value must write as JSON again.
void CheckWrites(MonoObject* instance)
{
    String json;
    ObjectToJson(instance, json, false, kTransferOptionNone);
    if (json.empty() || json.c_str()[0] != '{')
        std::abort();
}

// The bound is the longest text the instance has read, this one included.
void ReadInto(MonoObject* instance, const char* text, size_t bound)
{
    String error;
    JsonToObjectOverwrite(text, instance, error, kTransferOptionNone);
    CheckArraysBounded(instance, bound);
    CheckWrites(instance);
}

void ReadBacked(const char* text, size_t textSize)
{
    MonoObject* instance = CreateManagedObjectAndConstruct(s_BackedClass);
    String error;
    JsonToObjectOverwrite(text, instance, error, kTransferOptionNone);
    MonoObject* curve = nullptr;
    g_ScriptingRuntime.mono_field_get_value(instance, GetManagedClassField(s_BackedClass, "curve"), &curve);
    const AnimationCurve* native = curve != nullptr ? static_cast<const AnimationCurve*>(GetManagedObjectNativePointer(curve)) : nullptr;
    if (native != nullptr && static_cast<size_t>(native->GetKeyCount()) > textSize)
        std::abort();
    CheckWrites(instance);
}

// Kept out of line, so that no pointer to what the reads made stays in the frame the
// collection's scan of the stack sees.
[[gnu::noinline]] void ReadInput(const uint8_t* data, size_t size)
{
    String text(reinterpret_cast<const char*>(data), size);
    ReadInto(CreateManagedObjectAndConstruct(s_Class), text.c_str(), size);
    s_LongestKeptText = size > s_LongestKeptText ? size : s_LongestKeptText;
    ReadInto(s_Kept, text.c_str(), s_LongestKeptText);
    ReadBacked(text.c_str(), size);
}

// A full collection walks what the reads stored and finds what they left unreachable; the
// input then waits for the finalizers that free their native blocks.
void CollectWhatTheInputMade()
{
    CollectManagedGarbage(GetManagedGCMaxGeneration());
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(s_WaitForPendingFinalizers, nullptr, nullptr, &exception);
    if (exception != nullptr)
        std::abort();
}
} // namespace

// The runtime keeps blocks the leak check cannot see it hold (it points at them from its own
// heap); as for the tests, only its own library is named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmonosgen-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeMonoLayer);
    MonoManager* manager = morix::fuzz::BootScriptFieldRuntime(MORIX_SCRIPT_FIELD_FUZZ_DATA_FOLDER);
    s_Class = manager != nullptr ? morix::fuzz::FuzzedScriptClass(*manager) : nullptr;
    MonoImage* fixtures = manager != nullptr ? manager->GetAssemblyImage(48) : nullptr;
    s_BackedClass =
        fixtures != nullptr ? g_ScriptingRuntime.mono_class_from_name(fixtures, "Morix.Tests.Serialized", "JsonBacked") : nullptr;
    MonoClass* collector = g_ScriptingRuntime.mono_class_from_name(GetCorlibImage(), "System", "GC");
    s_WaitForPendingFinalizers =
        collector != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(collector, "WaitForPendingFinalizers", 0) : nullptr;
    if (s_Class == nullptr || s_BackedClass == nullptr || s_WaitForPendingFinalizers == nullptr)
        std::abort();
    // The JSON module's part of engine initialisation, for the domain already loaded.
    JsonSerializeOnEngineInit();
    BuildJsonConverterTables();
    s_Kept = CreateManagedObjectAndConstruct(s_Class);
    g_ScriptingRuntime.mono_gchandle_new(s_Kept, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadInput(data, size);
    CollectWhatTheInputMade();
    return 0;
}
