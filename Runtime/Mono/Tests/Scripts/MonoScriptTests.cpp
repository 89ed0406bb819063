// The script asset: names of nested classes, the class it resolves on awake, its stored form
// against bytes written by hand, the legacy assembly identifier, and the scripting manager's
// script list with its finds.
#include "Runtime/Mono/Scripts/MonoScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks a script asset from three sides: the managed class its names lead to, the bytes and type
// tree it is stored as, and its place in the manager's script list. Helpers build class handles,
// scripts, version 1 data and a manager. Tests that need managed classes open a
// ScopedScriptingManager before they ask for one. The tests of list order and name lookup take the
// manager slot and make their own manager before the first script, because scripts enter the list
// of the manager found there. The stored-form tests need neither and work on bare objects.
MonoClass* NestedClass(const char* outer, std::initializer_list<const char*> path)
{
    MonoClass* current = test::ScriptClass(outer);
    for (const char* name : path)
    {
        // The runtime keeps its place in the enumeration here, so each level has to start again
        // from null.
        void* iterator = nullptr;
        MonoClass* found = nullptr;
        while (MonoClass* nested = g_ScriptingRuntime.mono_class_get_nested_types(current, &iterator))
            if (std::string(g_ScriptingRuntime.mono_class_get_name(nested)) == name)
                found = nested;
        // One level down per name: Outer, then Middle, then Inner. A last name without a match
        // leaves null, so the handle is checked before use.
        current = found;
    }
    return current;
}

// Gives the class part alone: Player in the namespace Game comes out as "Player", and the
// namespace is compared separately.
std::string NestedName(MonoClass* klass)
{
    String name;
    AppendNestedManagedClassName(klass, name);
    return name.c_str();
}

// Init takes the text content first and the editor flag last; these scripts have no text and are
// not editor scripts. The assembly is given with its file extension.
MonoScript* MakeScript(test::TestObjects& objects, const char* className, const char* nameSpace, const char* assembly)
{
    MonoScript* script = objects.Make<MonoScript>();
    script->Init(String(), String(className), String(nameSpace), String(assembly), false);
    return script;
}

// A static outlives a single test, so the test that reads it sets it to zero first.
int s_CachesMade = 0;
void CountCache(void*, intptr_t) { ++s_CachesMade; }

// A layout of version 1: the name, the class name, the namespace and the identifier.
struct LegacyScript
{
    String name{"Legacy"};
    String className;
    String nameSpace;
    String identifier;
    // The order of the calls is the stored order. Being a template, the one field list can serve
    // whichever transfer walks it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current script stores version 4; the lower number is what leads the reader to
        // convert the old fields.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        // The current layout has no field of this name. It stores m_AssemblyName, which has to be
        // derived from this value.
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
    }
};

// A manager of its own, in the manager slot (the scripts made after it register there).
MonoManager* MakeManager()
{
    // The caller owns the manager and deletes it while its slot guard is still in scope.
    return static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Copies in the order of the manager's own container, so a comparison also shows sorting and
// duplicates.
std::vector<InstanceID> ScriptIDs(const MonoManager& manager)
{
    return std::vector<InstanceID>(manager.GetScripts().begin(), manager.GetScripts().end());
}

TEST(MonoScript, NestedClassesAreNamedOutermostFirstAndResolveAgain)
{
    // Opened before the table below is filled, since its entries are handles to loaded classes.
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    struct Case
    {
        MonoClass* klass;
        const char* name;
        const char* nameSpace;
    };
    // Nested names are joined with a slash and the namespace stays out of them. The cases cover
    // two levels, one level, a plain class and a class in a namespace.
    const Case cases[] = {
        {NestedClass("Outer", {"Middle", "Inner"}), "Outer/Middle/Inner", ""},
        {NestedClass("Outer", {"Single"}), "Outer/Single", ""},
        {test::ScriptClass("TableDerived"), "TableDerived", ""},
        {test::ScriptClass("Player", "Game"), "Player", "Game"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr) << c.name;
        EXPECT_EQ(NestedName(c.klass), c.name);
        // From class to names; GetScriptClass below goes the other way, from the names back to the
        // same handle.
        MonoScript* script = CreateMonoScriptForClass(c.klass);
        ASSERT_NE(script, nullptr);
        EXPECT_STREQ(script->GetScriptClassName().c_str(), c.name);
        EXPECT_STREQ(script->GetNamespace().c_str(), c.nameSpace);
        EXPECT_STREQ(script->GetAssemblyName().c_str(), "TestScripts");
        EXPECT_EQ(script->GetScriptClass(), c.klass) << "the name finds the class again";
        EXPECT_EQ(script->GetScriptKind(), kScriptKindBehaviour);
        // This script was not made through the objects fixture, so the loop deletes it.
        Object::Delete(script);
    }
}

TEST(MonoScript, FullClassNameJoinsTheNamespace)
{
    test::TestObjects objects;
    EXPECT_STREQ(MakeScript(objects, "C", "A.B", "X.dll")->GetScriptFullClassName().c_str(), "A.B.C");
    // An empty namespace adds no leading dot.
    EXPECT_STREQ(MakeScript(objects, "C", "", "X.dll")->GetScriptFullClassName().c_str(), "C");
}

TEST(MonoScript, AwakeWithModeBitTwoKeepsTheCacheAndOthersRebuild)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    MonoScript* script = MakeScript(objects, "TableDerived", "", "TestScripts.dll");
    s_CachesMade = 0;
    // Registered after the count is set to zero, so the numbers below belong to this script alone.
    GetEngineCallbacks().scriptClassCached.Register(&CountCache);
    script->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(script->GetScriptCache(), nullptr) << "a read script resolved on the loading thread already";
    // This call builds the cache; the file-mode awake before it left the script without one.
    script->AwakeOnLoadingThread();
    ASSERT_NE(script->GetScriptCache(), nullptr);
    EXPECT_EQ(s_CachesMade, 1);
    // The same mode again, now with a cache present: it is neither dropped nor rebuilt, and the
    // count stays at 1.
    script->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(s_CachesMade, 1);
    script->AwakeFromLoad(kAwakeModeClone);
    EXPECT_EQ(s_CachesMade, 2) << "the old cache went first, so the class was resolved anew";
    EXPECT_EQ(MonoScriptCache::GetRefCount(*script->GetScriptCache()), 2);
    GetEngineCallbacks().scriptClassCached.Unregister(&CountCache);
}

// The stored form: the named object's name, the order, the hash, three padded strings and the
// editor flag's byte without padding.
TEST(MonoScript, StoredFormMatchesBytesWrittenByHand)
{
    test::TestObjects objects;
    MonoScript* script = objects.Make<MonoScript>();
    script->SetName("Abc");
    // The text is given on purpose: the expected bytes below have no room for it, so storing it
    // would fail the comparison.
    script->Init(String("ignored text"), String("Abc"), String("Game"), String("Assembly-CSharp.dll"), true);
    // A negative order also shows that the sign survives writing and reading.
    script->SetExecutionOrder(-5);
    test::HandWrittenBytes expected;
    expected.Text("Abc").Int32(-5);
    // The properties hash takes sixteen bytes, all zero because nothing here sets one.
    for (int i = 0; i < 16; ++i)
        expected.UInt8(0);
    // The class name is spelled out: length 3, three letters and one zero to reach a multiple of
    // four. "Game" needs no padding, and the 19 characters of the assembly name need one byte. In
    // all 8 + 4 + 16 + 8 + 8 + 24 + 1 = 69 bytes.
    expected.Word(3).Bytes({'A', 'b', 'c', 0}).Text("Game").Text("Assembly-CSharp.dll").UInt8(1);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*script);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    // A fresh object, so the values checked below can only come from the bytes.
    MonoScript* read = objects.Make<MonoScript>();
    // The reader has to stop right after the flag's single byte; expecting padding there would
    // give another count.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), *read), expected.Size());
    EXPECT_STREQ(read->GetScriptFullClassName().c_str(), "Game.Abc");
    EXPECT_STREQ(read->GetAssemblyName().c_str(), "Assembly-CSharp.dll");
    EXPECT_EQ(read->GetExecutionOrder(), -5);
    EXPECT_TRUE(read->IsEditorScript());
    EXPECT_TRUE(read->GetScript().empty()) << "the text asset's content is not stored";
}

TEST(MonoScript, TypeTreeIsVersionFourWithFlaggedFields)
{
    test::TestObjects objects;
    MonoScript* script = objects.Make<MonoScript>();
    TypeTree tree;
    GenerateTypeTree(*script, tree, kTransferOptionNone);
    EXPECT_EQ(tree.Root().Node().version, 4);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<test::NodeRow> topLevel;
    // Depth 1 holds the script's own fields. The root and the inner nodes of the strings are left
    // out.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            topLevel.push_back(row);
    // The comparison covers order, type, byte size and flags together. Strings vary in length and
    // have the size -1.
    EXPECT_EQ(topLevel, (std::vector<test::NodeRow>{
                            {1, "m_Name", "string", -1, 0x8001},
                            {1, "m_ExecutionOrder", "int", 4, 0x10},
                            {1, "m_PropertiesHash", "Hash128", 16, 0x10},
                            {1, "m_ClassName", "string", -1, 0x8010},
                            {1, "m_Namespace", "string", -1, 0x8010},
                            {1, "m_AssemblyName", "string", -1, 0x8010},
                            {1, "m_IsEditorScript", "bool", 1, 0x1},
                        }));
}

// Stored lengths beyond the bytes left read as data that ends there: nothing is allocated
// for them and the read stays inside its range.
TEST(MonoScript, LengthPastTheEndReadsAsEmpty)
{
    test::TestObjects objects;
    test::HandWrittenBytes stored;
    // Everything before the class name is intact, so the damage begins exactly at its length.
    stored.Text("").Int32(0);
    for (int i = 0; i < 16; ++i)
        stored.UInt8(0);
    // The length claims almost two gigabytes while two bytes follow.
    stored.Word(0x7FFFFFF0u).Bytes({'x', 'y'});
    MonoScript* read = objects.Make<MonoScript>();
    // Only the upper bound is fixed: the read may stop early but must not report more bytes than
    // there are.
    EXPECT_LE(test::ReadObjectBytes(stored.ToArray(), *read), stored.Size());
    EXPECT_TRUE(read->GetScriptClassName().empty());
    // Fields after the damaged one come out empty as well.
    EXPECT_TRUE(read->GetAssemblyName().empty());
}

TEST(MonoScript, VersionOneDataConvertsItsAssemblyIdentifier)
{
    struct Case
    {
        const char* identifier;
        const char* nameSpace;
        const char* assembly;
        const char* expectedNamespace;
    };
    // The two special identifiers name an engine assembly and replace the namespace, even a filled
    // one: "Other" becomes "MorixEditor". Another identifier is wrapped, "Game" giving "Assembly -
    // Game.dll", and the namespace is kept.
    const Case cases[] = {
        {"Morix Engine Special", "", "MorixEngine.dll", "MorixEngine"},
        {"Morix Editor Special", "Other", "MorixEditor.dll", "MorixEditor"},
        {"Game", "", "Assembly - Game.dll", ""},
        {"Game", "Tools", "Assembly - Game.dll", "Tools"},
    };
    test::TestObjects objects;
    for (const Case& c : cases)
    {
        LegacyScript legacy;
        legacy.className = "Mover";
        legacy.nameSpace = c.nameSpace;
        legacy.identifier = c.identifier;
        // The tree carries the type name of the object that is read from it.
        test::StoredLayoutImage<LegacyScript> image(legacy, "MonoScript");
        MonoScript* script = objects.Make<MonoScript>();
        // The exact count does not matter here, only that the result is not the all-ones value.
        EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *script), ~uint64_t(0));
        EXPECT_STREQ(script->GetAssemblyName().c_str(), c.assembly) << c.identifier;
        EXPECT_STREQ(script->GetNamespace().c_str(), c.expectedNamespace) << c.identifier;
        EXPECT_STREQ(script->GetScriptClassName().c_str(), "Mover");
        EXPECT_STREQ(script->GetName(), "Legacy");
    }
}

// ---- The scripting manager's script list.

TEST(MonoScriptRegistry, RegisteringKeepsOneSortedEntryPerScript)
{
    test::ScopedManagerSlot slot;
    MonoManager* manager = MakeManager();
    test::TestObjects objects;
    MonoScript* first = MakeScript(objects, "A", "", "X.dll");
    MonoScript* second = MakeScript(objects, "B", "", "X.dll");
    // A second Init of the same script must not add a second entry.
    first->Init(String(), String("A"), String(), String("X.dll"), false);
    // Null is accepted and entered as ID 0.
    manager->RegisterScript(nullptr);
    // The script made second has the lower ID. With -2 for the first and -4 for the second, the
    // list would be -4, -2, 0.
    EXPECT_EQ(ScriptIDs(*manager), (std::vector<InstanceID>{second->GetInstanceID(), first->GetInstanceID(), 0}))
        << "ascending (run-time IDs fall), each once, 0 for none";
    Object::Delete(manager);
}

TEST(MonoScriptRegistry, FindsByClassIdentityAndByNameSplitAtTheLastDot)
{
    test::ScopedManagerSlot slot;
    MonoManager* manager = MakeManager();
    test::TestObjects objects;
    // Two scripts share a class name and differ in namespace; the order in which they are made
    // decides the search without a namespace.
    MonoScript* otherPlayer = MakeScript(objects, "Player", "Other", "X.dll");
    MonoScript* gamePlayer = MakeScript(objects, "Player", "Game", "X.dll");
    MonoScript* nested = MakeScript(objects, "C", "A.B", "X.dll");
    MonoScript* gone = MakeScript(objects, "Gone", "", "X.dll");
    MonoScript* unnamed = MakeScript(objects, "", "", "X.dll");
    // Destroyed after it was registered, so the search by its name meets an entry without a living
    // object.
    objects.Delete(gone);

    EXPECT_EQ(manager->FindScriptByClassName("Game.Player"), gamePlayer);
    EXPECT_EQ(manager->FindScriptByClassName("Other.Player"), otherPlayer);
    // The lowest ID first: run-time IDs fall, so the latest made comes first.
    EXPECT_EQ(manager->FindScriptByClassName("Player"), gamePlayer);
    // The split gives "A.B" and "C". For "B.C" below it gives "B" and "C", and the namespace has
    // to match whole, so nothing is found.
    EXPECT_EQ(manager->FindScriptByClassName("A.B.C"), nested);
    EXPECT_EQ(manager->FindScriptByClassName("B.C"), nullptr);
    EXPECT_EQ(manager->FindScriptByClassName("Gone"), nullptr) << "a destroyed script is skipped";
    // An empty name is searched like another and matches the script whose class name is empty.
    EXPECT_EQ(manager->FindScriptByClassName(""), unnamed);
    Object::Delete(manager);
}

TEST(MonoScriptRegistry, FindForClassIsIdentityWithoutDerivation)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    // The fixture's overload, which takes a class handle in place of the three names.
    MonoScript* base = test::MakeScript(objects, test::ScriptClass("TableBase"));
    EXPECT_EQ(test::BootManager().FindScriptForClass(test::ScriptClass("TableBase")), base);
    // TableDerived inherits from TableBase, yet the base's script is not offered for it.
    EXPECT_EQ(test::BootManager().FindScriptForClass(test::ScriptClass("TableDerived")), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
