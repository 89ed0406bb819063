/*
 * Checks that the table of core library classes is filled and emptied completely, and that the
 * domain callback lists keep their order, their uniqueness and their limit. The two belong
 * together: setting up a table runs the created callbacks and clearing it runs the unloading ones.
 * The table test works on a local table inside the test process, while the list test uses a child
 * process and compares the counts and the call trace it prints.
 */
#include "Runtime/Mono/Runtime/CorlibClassTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Views the table as a plain array of pointers so that a loop can visit each entry. This holds
// only while the struct consists of nothing but pointer-sized members.
const void* const* Entries(const CorlibClassTable& table) { return reinterpret_cast<const void* const*>(&table); }

// Set up after the engine's assemblies: every entry found, the engine image from the engine's
// Object class; cleared: every entry null.
TEST(CorlibClassTable, SetupFillsAllAndClearEmptiesAll)
{
    test::ScopedScriptingManager scope;
    CorlibClassTable table{};
    // Capturing starts before the setup, so zero records means that no lookup logged a problem.
    test::LogCapture capture;
    SetupCorlibClassTable(table);
    EXPECT_EQ(capture.Records().size(), 0u);
    // The 33 must match the number of pointers in the table: a larger value would read past its
    // end, a smaller one would leave entries unchecked.
    for (int i = 0; i < 33; ++i)
        EXPECT_NE(Entries(table)[i], nullptr) << "entry " << i;
    EXPECT_EQ(table.engineImage, test::CoreModuleImage());
    EXPECT_EQ(table.stringClass, g_ScriptingRuntime.mono_get_string_class());
    EXPECT_EQ(table.enumClass, g_ScriptingRuntime.mono_get_enum_class());
    // The array class is checked by its shape, one dimension with the single class as its element.
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_element_class(table.floatArrayClass), table.singleClass);
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_rank(table.floatArrayClass), 1);
    EXPECT_STREQ(GetManagedMethodName(table.getCurrentMethod), "get_Current");
    EXPECT_STREQ(GetManagedClassName(GetManagedMethodClass(table.disposeMethod)), "IDisposable");

    ClearCorlibClassTable(table);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(Entries(table)[i], nullptr) << "entry " << i;
    EXPECT_FALSE(HasManagedClassTable()) << "the unloading callbacks ran";
    EXPECT_EQ(GetCorlibClassTable(), &test::BootManager().GetCorlibClassTableStorage());
}

// ---- The domain lists, which keep their entries for the run: in a process of their own.

std::string s_Calls;

// Each index yields a separate function with its own address, which is what the lists compare;
// Created<1> adds "c1 " to the trace.
template<int kIndex>
void Created()
{
    s_Calls += "c" + std::to_string(kIndex) + " ";
}
template<int kIndex>
void Unloading()
{
    s_Calls += "u" + std::to_string(kIndex) + " ";
}
// Adds a pair while the created callbacks are being run, so the pass has to cope with a list that
// grows under it.
void CreatedThatRegisters()
{
    s_Calls += "registering ";
    RegisterDomainCallbacks(&Created<90>, &Unloading<90>);
}

// The fold over the comma operator registers from left to right. Indices 0 to 69 become 100 to
// 169, clear of the numbers used by hand.
template<int... kIndices>
void RegisterMany(std::integer_sequence<int, kIndices...>)
{
    (RegisterDomainCallbacks(&Created<kIndices + 100>, &Unloading<kIndices + 100>), ...);
}

MORIX_CHILD_SCENARIO(DomainCallbackLists)
{
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    // Taken from the created list but subtracted from both, which requires the two lists to be
    // equally long at this point.
    const uint32_t baseCount = GetDomainCreatedCallbacks().GetCount();
    RegisterDomainCallbacks(&Created<1>, &Unloading<1>);
    RegisterDomainCallbacks(&Created<1>, &Unloading<1>);
    // Each list checks for duplicates by itself: Created<1> is refused as known while Unloading<2>
    // is new and goes in. After the four calls the created list has grown by 2 and the unloading
    // list by 3.
    RegisterDomainCallbacks(&Created<1>, &Unloading<2>);
    RegisterDomainCallbacks(&CreatedThatRegisters, &Unloading<3>);
    std::printf("counts %u %u\n", GetDomainCreatedCallbacks().GetCount() - baseCount, GetDomainUnloadingCallbacks().GetCount() - baseCount);
    CorlibClassTable table{};
    // The setup runs the created callbacks and the clearing the unloading ones; u90 comes last
    // because its pair was added during the setup.
    SetupCorlibClassTable(table);
    ClearCorlibClassTable(table);
    std::printf("calls %s\n", s_Calls.c_str());

    test::LogCapture capture;
    RegisterMany(std::make_integer_sequence<int, 70>());
    std::printf("full %u %u\n", GetDomainCreatedCallbacks().GetCount(), GetDomainUnloadingCallbacks().GetCount());
    int refusals = 0;
    for (const test::CapturedRecord& record : capture.Records())
        refusals += record.message == "Callback registration failed. Increase kMaxCallback." ? 1 : 0;
    // Printing the total beside the refusals shows whether anything else was logged.
    std::printf("refusals %d of %zu records\n", refusals, capture.Records().size());
    return 0;
}

TEST(CorlibClassTable, DomainListsTakeEachFunctionOnceUpToSixtyFive)
{
    const test::ChildResult result = test::RunChild("DomainCallbackLists", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("counts 2 3\n"), std::string::npos) << result.output;
    // Created in registration order, a callback registered during the pass run in it.
    EXPECT_NE(result.output.find("calls c1 registering c90 u1 u2 u3 u90 \n"), std::string::npos) << result.output;
    // These are total lengths, not growth: 4 + 61 created and 5 + 60 unloading entries. The
    // refusals are the rest, 9 + 10 = 19.
    EXPECT_NE(result.output.find("full 65 65\n"), std::string::npos) << result.output;
    // Of the 70 pairs 61 and 60 fit (beside 1, the registering one, 90 and the engine class
    // table's pair): each refusal logged once.
    EXPECT_NE(result.output.find("refusals 19 of 19 records\n"), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
