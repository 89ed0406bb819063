/*
 * Tests the table of managed classes and methods that the engine looks up in its core module, and
 * the typed invokers that call methods through it. The in-process tests bring up a scripting
 * manager first, then read entries by enum index or count the calls that go through a slot of the
 * runtime's function table. The case of a core module lacking classes runs in a child process: the
 * scenario prints what it finds and the parent test searches that output, so the printed lines and
 * the expected strings must be changed together.
 */
#include "Runtime/Mono/Runtime/ManagedClassTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The macros below paste k in front of a row's lookup word, so these two constants must keep names
// that match the words used in the list.
constexpr bool kRequired = true;
constexpr bool kQuiet = false;
// Which entries are required, read from the engine's own list.
constexpr bool kEntryRequired[] = {
#define MORIX_MANAGED_CLASS(name, lookup, nameSpace, className) k##lookup,
#define MORIX_MANAGED_METHOD(name, lookup, nameSpace, className, methodName, call, result, arguments) k##lookup,
#include "Runtime/Mono/Runtime/ManagedClassTable.inc"
#undef MORIX_MANAGED_CLASS
#undef MORIX_MANAGED_METHOD
};

// Counts error records alone. Exception records have their own type and are left out, so a test
// that wants a silent log must check the number of records as well.
int CountErrors(const test::LogCapture& capture)
{
    int errors = 0;
    for (const test::CapturedRecord& record : capture.Records())
        errors += record.type == kLogTypeError ? 1 : 0;
    return errors;
}

// The core module holds every required entry: a build finds them all and logs nothing.
TEST(ManagedClassTable, CoreModuleHoldsEveryRequiredEntry)
{
    test::ScopedScriptingManager scope;
    test::LogCapture capture;
    RebuildManagedClassTable();
    EXPECT_EQ(CountErrors(capture), 0) << (capture.Records().empty() ? "" : capture.Records()[0].message);
    const ManagedClassTable* table = GetManagedClassTable();
    int required = 0;
    // One index reads both arrays, which works because kEntryRequired has one element per row of
    // the list, in row order. Quiet entries are skipped, as null is a valid result for them.
    for (int32_t entry = 0; entry < kManagedClassTableEntryCount; ++entry)
    {
        if (!kEntryRequired[entry])
            continue;
        ++required;
        EXPECT_NE(table->entries[entry], nullptr) << "entry " << entry;
    }
    EXPECT_EQ(required, 96);
    EXPECT_EQ(GetManagedClassName(table->GetClass(kEngineClassObject)), std::string("Object"));
    EXPECT_EQ(GetManagedClassImage(table->GetClass(kEngineClassObject)), test::CoreModuleImage());
    // The generic class is found under the runtime's name of its definition.
    MonoClass* exposed = table->GetClass(kEngineClassExposedReference1);
    ASSERT_NE(exposed, nullptr);
    EXPECT_TRUE(IsManagedClassGeneric(exposed));
    // An Android helper: a desktop player's core module never defines it.
    EXPECT_EQ(table->GetClass(kEngineClassAndroidJNIHelper), nullptr) << "a quiet entry the module lacks stays null";
    EXPECT_NE(table->GetClass(kEngineClassBoneWeight), nullptr) << "a quiet entry the module has";
}

// The table is built once; the unloading callbacks free it and the next use builds anew,
// without registering the callback pair again.
TEST(ManagedClassTable, BuiltOnceFreedByTheUnloadingCallbacksRebuiltOnUse)
{
    test::ScopedScriptingManager scope;
    ManagedClassTable* first = GetManagedClassTable();
    ASSERT_NE(first, nullptr);
    // Both counts are read after the first use, when the callback pair is already registered, so a
    // second registration during the rebuild would show as a rise.
    const uint32_t created = GetDomainCreatedCallbacks().GetCount();
    const uint32_t unloading = GetDomainUnloadingCallbacks().GetCount();
    {
        // An equal pointer could also come from a table freed and rebuilt at the same address.
        // Zero class lookups through the runtime show that nothing was built.
        test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_class_from_name> lookups;
        EXPECT_EQ(GetManagedClassTable(), first);
        EXPECT_EQ(lookups.Calls(), 0);
    }
    // Clearing a corlib table sets off the unloading callbacks. An empty local table is passed, so
    // the corlib table in use is not the one cleared.
    CorlibClassTable scratch{};
    ClearCorlibClassTable(scratch);
    EXPECT_FALSE(HasManagedClassTable());
    // Not compared with the first pointer, since the allocator may hand out the same address
    // again; a filled entry is the proof of a rebuild.
    ManagedClassTable* second = GetManagedClassTable();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetClass(kEngineClassMonoBehaviour), nullptr);
    EXPECT_EQ(GetDomainCreatedCallbacks().GetCount(), created);
    EXPECT_EQ(GetDomainUnloadingCallbacks().GetCount(), unloading);
}

// The typed invokers pass their arguments in order, convert the result, and hand a thrown
// exception back through the out-slot unlogged.
TEST(ManagedClassTable, TypedInvokersCallTheirMethods)
{
    test::ScopedScriptingManager scope;
    // The one frame shows each change: A.B.C becomes A.B:C, the [0x00001] offset is dropped, and
    // the file and line move into (at /x/Y.cs:3).
    String processed = InvokeStackTraceUtilityPostprocessStacktrace::Invoke("  at A.B.C () [0x00001] in /x/Y.cs:3\n", true);
    EXPECT_STREQ(processed.c_str(), "A.B:C () (at /x/Y.cs:3)\n");

    MonoObject* exceptionObject = nullptr;
    MonoObject* message = nullptr;
    MonoObject* stackTrace = nullptr;
    {
        test::LogCapture capture;
        MonoException* thrown = nullptr;
        // Not an exception object: the managed side throws.
        InvokeStackTraceUtilityExtractStringFromExceptionInternal::Invoke(reinterpret_cast<MonoObject*>(NewManagedString("x")), &message,
                                                                          &stackTrace, &thrown);
        EXPECT_NE(thrown, nullptr);
        EXPECT_EQ(CountErrors(capture), 0);
        EXPECT_EQ(capture.Records().size(), 0u);
        exceptionObject = thrown;
    }
    {
        test::LogCapture capture;
        InvokeStackTraceUtilityExtractStringFromExceptionInternal::Invoke(reinterpret_cast<MonoObject*>(NewManagedString("x")), &message,
                                                                          &stackTrace);
        ASSERT_EQ(capture.Records().size(), 1u) << "logged without a slot";
        EXPECT_EQ(capture.Records()[0].type, kLogTypeException);
    }
    // Reset so that the check below cannot pass on a value left by the failed calls. The input is
    // now a real exception, the one caught in the first call.
    message = nullptr;
    InvokeStackTraceUtilityExtractStringFromExceptionInternal::Invoke(exceptionObject, &message, &stackTrace);
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(message)),
              "ArgumentException: ExtractStringFromExceptionInternal called with an object that is no exception");

    MonoClass* mover = g_ScriptingRuntime.mono_class_from_name(test::TestScriptsImage(), "", "Mover");
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(InvokeAttributeHelperEngineGetDefaultExecutionOrderFor::Invoke(reinterpret_cast<MonoObject*>(GetSystemTypeOfClass(mover))),
              120);
    EXPECT_FALSE(InvokeAttributeHelperEngineCheckIsEditorScript::Invoke(reinterpret_cast<MonoObject*>(GetSystemTypeOfClass(mover))));
}

// An instance entry needs a target; without one nothing is called.
TEST(ManagedClassTable, InstanceInvokerWithoutTargetCallsNothing)
{
    test::ScopedScriptingManager scope;
    // Counting starts once the manager is up, so invokes made while it starts do not disturb the
    // expected zero.
    test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_runtime_invoke> invokes;
    EXPECT_EQ(InvokeAsyncOperationInvokeCompletionEvent::Invoke(nullptr), nullptr);
    EXPECT_EQ(invokes.Calls(), 0);
}

// The core module without the class of the engine's exceptions and without DiagnosticSwitch:
// the one required entry missing is reported once and the build goes on.
MORIX_CHILD_SCENARIO(ClassTableOfModuleWithoutException)
{
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    // The manager is made by hand instead of through the scoped fixture, so that AwakeFromLoad,
    // during which the missing entry is reported, runs inside the capture.
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    names.push_back(String("MorixEngine.dll"));
    names.push_back(String("MorixEngine.CoreModule.dll"));
    manager->SetAssemblyNames(names, dynamic_array<int32_t>());
    int errors = 0;
    {
        test::LogCapture capture;
        manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
        for (const test::CapturedRecord& record : capture.Records())
        {
            if (record.type != kLogTypeError)
                continue;
            ++errors;
            std::printf("error: %s\n", record.message.c_str());
        }
    }
    const ManagedClassTable* table = GetManagedClassTable();
    // The parent searches for the error line and this count as one string, so nothing may be
    // printed between them.
    std::printf("errors %d\n", errors);
    std::printf("entry 153 %s\n", table->entries[kEngineClassMorixException] != nullptr ? "set" : "null");
    int filledAfter = 0;
    // Starts at the entry after 153. Entries 154 to 172 make 172 - 154 + 1 = 19, and all of them
    // must be filled although an earlier one failed.
    for (int32_t entry = kEngineMethodMorixSynchronizationContextExecuteTasks; entry < kManagedClassTableEntryCount; ++entry)
        filledAfter += table->entries[entry] != nullptr ? 1 : 0;
    std::printf("filled after 153: %d\n", filledAfter);
    std::printf("entries 50 51 %s %s\n", table->entries[kEngineClassDiagnosticSwitch] != nullptr ? "set" : "null",
                table->entries[kEngineMethodDiagnosticSwitchAppendDiagnosticSwitchToList] != nullptr ? "set" : "null");
    {
        test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_runtime_invoke> invokes;
        InvokeDiagnosticSwitchAppendDiagnosticSwitchToList::Invoke(nullptr, "name", "description", 0, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr);
        std::printf("invoker 51 calls %d\n", invokes.Calls());
    }
    return 0;
}

// Uses a child process because the scenario starts a scripting runtime of its own, on a data
// folder whose core module has been replaced beforehand.
TEST(ManagedClassTable, ModuleWithoutExceptionClassLogsOnceAndFillsTheRest)
{
    test::TemporaryDataFolder folder("scripting-runtime-version=latest\n");
    folder.UseCoreModule(MORIX_CORE_MODULE_WITHOUT_EXCEPTION);
    const test::ChildResult result = test::RunChild("ClassTableOfModuleWithoutException", folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("error: Unable to find type [MorixEngine.CoreModule.dll]MorixEngine.MorixException\nerrors 1\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("entry 153 null\n"), std::string::npos) << result.output;
    // 154 to 172: every entry.
    EXPECT_NE(result.output.find("filled after 153: 19\n"), std::string::npos) << result.output;
    // The method entry is null along with its class. The error count of 1 belongs to
    // MorixException, so neither of these two was reported.
    EXPECT_NE(result.output.find("entries 50 51 null null\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("invoker 51 calls 0\n"), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
