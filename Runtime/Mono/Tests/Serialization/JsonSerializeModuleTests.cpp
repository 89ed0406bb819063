// The JSON module's registration: its three module callbacks, what engine initialisation and
// clean-up add and remove, the converter tables built after each assembly load, the class
// caches' JSON lists, and a whole start-up whose module table holds the module.

#include "Runtime/Mono/Serialization/JsonSerializeModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Searches from entry 0 until ReadEntry returns false, which ends the loop at once on an empty
// list. An entry registered with user data does not count as a match, even when its function is
// the one looked for.
template<class List>
bool ListHolds(const List& list, CallbackListBase::AnyFunction function)
{
    CallbackListBase::Entry entry;
    for (uint32_t i = 0; list.ReadEntry(i, entry); ++i)
        if (entry.function == function && !entry.hasUserData)
            return true;
    return false;
}

// The parameter type fixes the signature to a plain void(), and the return converts it to the
// list's erased type, so that it can be compared with an entry's function.
CallbackListBase::AnyFunction Erased(void (*function)()) { return function; }

// Looks in the engine-wide callback lists, not in a test's own ModuleCallbackLists.
bool ReloadListHoldsTheTables()
{
    return ListHolds(GetEngineCallbacks().assemblyReloadBeforeObjectCheck, Erased(&BuildJsonConverterTables));
}

// Bindings, initialisation and clean-up, one entry each; initialisation adds the tables'
// build to the after-load list and the command builder, clean-up removes both and the tables.
TEST(JsonSerializeModule, RegistersItsCallbacksAndItsEngineParts)
{
    test::ScopedScriptingManager manager;
    // The module registers into this local object, so the test decides when each callback runs.
    // What the callbacks change is still engine-wide: the reload list, the command builders and
    // the tables.
    ModuleCallbackLists lists;
    RegisterJsonSerializeModuleCallbacks(lists);
    CallbackListBase::Entry entry;
    ASSERT_EQ(lists.moduleRegisterBindings.GetCount(), 1u);
    // The ASSERT stops the test when there is no entry, since the comparison below would otherwise
    // read whatever the entry held before.
    ASSERT_TRUE(lists.moduleRegisterBindings.ReadEntry(0, entry));
    EXPECT_EQ(entry.function, Erased(&RegisterJsonUtilityBindings));
    ASSERT_TRUE(lists.moduleInitialize.ReadEntry(0, entry));
    EXPECT_EQ(entry.function, Erased(&JsonSerializeOnEngineInit));
    ASSERT_TRUE(lists.moduleCleanup.ReadEntry(0, entry));
    EXPECT_EQ(entry.function, Erased(&JsonSerializeOnEngineCleanup));

    // A baseline, because other builders may already be registered: initialisation has to give
    // this number plus one, and clean-up has to bring it back.
    const size_t builders = GetSerializationCommandBuilderCount();
    // Were the build in the list already, finding it after initialisation would prove nothing.
    ASSERT_FALSE(ReloadListHoldsTheTables());
    lists.moduleInitialize.Invoke();
    EXPECT_TRUE(ReloadListHoldsTheTables());
    EXPECT_EQ(GetSerializationCommandBuilderCount(), builders + 1);

    // Built by hand, as no assembly load happens in this test. The clean-up then has real tables
    // to remove, and the null checks at the end mean something.
    BuildJsonConverterTables();
    EXPECT_NE(GetScriptFieldHandlerTable(kScriptTransferJsonRead), nullptr);
    lists.moduleCleanup.Invoke();
    EXPECT_FALSE(ReloadListHoldsTheTables());
    EXPECT_EQ(GetSerializationCommandBuilderCount(), builders);
    EXPECT_EQ(GetScriptFieldHandlerTable(kScriptTransferJsonRead), nullptr);
    EXPECT_EQ(GetScriptFieldHandlerTable(kScriptTransferJsonWrite), nullptr);
}

// The tables hold the common rows, as every kind's do, and the style row only while the GUI
// module's interface is set; every assembly load builds them again after the other kinds'.
TEST(JsonSerializeModule, TablesFollowTheLoadedDomainAndTheGUIModule)
{
    test::ScopedScriptingManager manager;
    test::ScopedJsonModule json;
    const ScriptFieldHandlerTable* binary = GetScriptFieldHandlerTable(kScriptTransferBinaryRead);
    ASSERT_NE(binary, nullptr);
    for (uint8_t kind : {kScriptTransferJsonRead, kScriptTransferJsonWrite})
    {
        const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows.size(), 31u);
        // Row i must describe the same class with the same flags in both tables. Fixed-buffer
        // handlers are compared for presence, not for being the same function.
        for (size_t i = 0; i < table->rows.size(); ++i)
        {
            EXPECT_EQ(table->rows[i].klass, binary->rows[i].klass) << i;
            EXPECT_EQ(table->rows[i].metaFlags, binary->rows[i].metaFlags) << i;
            EXPECT_EQ(table->rows[i].fixedBufferHandler != nullptr, binary->rows[i].fixedBufferHandler != nullptr) << i;
        }
        EXPECT_EQ(table->rows[kScriptFieldRowBoolean].valueHandler, table->rows[kScriptFieldRowByte].valueHandler);
        EXPECT_EQ(table->rows[kScriptFieldRowChar].valueHandler, table->rows[kScriptFieldRowUInt16].valueHandler);
    }

    // Static, because a lambda without captures can name it only then. It is assigned in a
    // statement of its own, since a static's initialiser runs once and a repeated run of the test
    // needs the class looked up again.
    static MonoClass* s_Style = nullptr;
    s_Style = test::SerializedClass("TestGUIStyle");
    static const IMGUIModuleInterface s_Interface = {.GetGUIStyleClass = [] { return s_Style; }};
    SetIMGUIInterface(&s_Interface);
    // Running the end step of a reload is enough to rebuild the tables: the counts go from 31 rows
    // to 32 with the interface set, and back to 31 once it is cleared.
    ReloadAssemblyState state;
    test::BootManager().EndReloadAssembly(state, AssemblyLoadMask());
    for (uint8_t kind : {kScriptTransferJsonRead, kScriptTransferJsonWrite})
    {
        // Fetched again after the reload, rather than keeping a pointer from before the rebuild.
        const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows.size(), 32u);
        EXPECT_EQ(table->rows[kScriptFieldRowGUIStyle].klass, s_Style);
        EXPECT_EQ(table->rows[kScriptFieldRowGUIStyle].holdsReferences, 1);
    }
    // The interface has to be cleared before the next rebuild for the style row to go. This also
    // leaves none set for later tests.
    SetIMGUIInterface(nullptr);
    test::BootManager().EndReloadAssembly(state, AssemblyLoadMask());
    EXPECT_EQ(GetScriptFieldHandlerTable(kScriptTransferJsonRead)->rows.size(), 31u);
    EXPECT_EQ(GetScriptFieldHandlerTable(kScriptTransferBinaryRead)->rows.size(), 31u);
}

// A class cache made while the module runs holds the JSON lists after the five built-in
// ones, and the conversions use them.
TEST(JsonSerializeModule, ClassCachesHoldTheJsonListsAfterTheBuiltInOnes)
{
    test::ScopedScriptingManager manager;
    test::ScopedJsonModule json;
    MonoScriptCache* cache = NewScriptCacheRecord(test::SerializedClass("JsonNesting"), 0);
    uint8_t depth = 0;
    // One request for the read kind is made, yet the checks below expect the write kind's list in
    // the cache too.
    const ScriptFieldCommandList* read = GetSerializationCommands(cache, {kScriptTransferJsonRead, 0}, depth);
    ASSERT_NE(read, nullptr);
    const ScriptSerializationCache* lists = PeekScriptSerializationCache(*cache);
    // Five built-in lists and two JSON ones, so the JSON entries sit at indices 5 and 6.
    ASSERT_EQ(lists->count, 7);
    EXPECT_EQ(lists->entries[5].key, (ScriptTransferKind{kScriptTransferJsonRead, 0}));
    EXPECT_EQ(lists->entries[6].key, (ScriptTransferKind{kScriptTransferJsonWrite, 0}));
    // The cached list and a freshly built one are separate objects, so their dumps are compared.
    EXPECT_EQ(test::DumpCommands(*read), test::DumpCommands(test::BuildCommands(cache->klass, {kScriptTransferJsonRead, 0})));

    test::ScriptInstance script("JsonNesting");
    {
        JsonReadTransfer transfer("{\"after\":6}");
        ReadScriptObjectJson(transfer, script.Get(), script.Class(), cache);
    }
    EXPECT_EQ(script.Value<int32_t>("after"), 6);
    // Released last, after the final use of the lists obtained through it.
    ReleaseScriptCache(cache);
}

const test::AssemblySlot kChildAssemblies[] = {
    {0, "MorixEngine.dll"},
    {1, "MorixEngine.CoreModule.dll"},
    {test::kTestFixturesSlot, "Morix.TestFixtures.dll", kUserAssemblyType},
};
const ModuleRegistrationFunction kJsonModule[] = {&RegisterJsonSerializeModule};
// The count must be kept equal to the length of the array above.
const ModuleRegistrationTable kJsonModuleTable = {kJsonModule, 1};

// The player's way: the module table names the module, the boot registers its bindings, engine
// initialisation its parts, the assembly load builds its tables; a script then converts.
MORIX_CHILD_SCENARIO(JsonModuleFromTheModuleTable)
{
    // Set before the runtime starts, because the boot registers the bindings of the modules named
    // here.
    SetModuleRegistrationTable(&kJsonModuleTable);
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    // Has to come before the load below: initialisation puts the table build in the after-load
    // list, and a load that ended earlier would leave the tables unbuilt.
    GetModuleCallbackLists().moduleInitialize.Invoke();
    MonoManager* manager =
        test::LoadScriptingManager({kChildAssemblies[0], kChildAssemblies[1], kChildAssemblies[2]}, kAwakeModeLoadedFromFile);
    // A null at any step is carried down to the single check, which exits with 2; exit code 1
    // means the runtime did not start.
    MonoImage* fixtures = manager != nullptr ? manager->GetAssemblyImage(test::kTestFixturesSlot) : nullptr;
    MonoClass* scripts = fixtures != nullptr ? g_ScriptingRuntime.mono_class_from_name(fixtures, "Morix.Tests", "JsonScripts") : nullptr;
    MonoMethod* method = scripts != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(scripts, "CompactAndPretty", 0) : nullptr;
    if (method == nullptr)
        return 2;
    MonoObject* exception = nullptr;
    MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, nullptr, &exception);
    std::printf("tables %d %d\n", GetScriptFieldHandlerTable(kScriptTransferJsonRead) != nullptr,
                GetScriptFieldHandlerTable(kScriptTransferJsonWrite) != nullptr);
    std::printf("json %s\n", exception == nullptr ? test::ToStdString(static_cast<MonoString*>(text)).c_str() : "threw");
    GetModuleCallbackLists().moduleCleanup.Invoke();
    std::printf("after clean-up %d\n", GetScriptFieldHandlerTable(kScriptTransferJsonRead) != nullptr);
    return 0;
}

TEST(JsonSerializeModule, TheModuleTableBringsItUp)
{
    // The module table and the runtime start belong to a whole process, so the scenario runs in a
    // child and is judged by its exit code and printed text.
    const test::ChildResult result = test::RunChild("JsonModuleFromTheModuleTable", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // One string spans both prints, so nothing may be printed between them. It covers the whole
    // compact text but just the first two lines of the pretty one.
    EXPECT_NE(result.output.find("tables 1 1\njson {\"count\":2,\"inner\":{\"depth\":3,\"note\":\"n\"}}\n{\n    \"count\": 2,"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("after clean-up 0\n"), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
