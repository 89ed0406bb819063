// The run-on-load manager: its stored layout against bytes written out by hand, its type tree's
// alignment flags, the running of its lists (order, repeats, skipped entries, a throwing
// method), and the two moments of a first-scene load from a file, which single and additive
// loads do not have.
#include "Runtime/Mono/Services/RuntimeInitializeOnLoadManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds run-on-load managers by hand and checks the bytes they store, the type tree they describe
// and the script methods they run. Entries chain by index: an execution list holds positions in
// the method table, a method entry gives the position of its class, and a class entry gives those
// of its assembly and namespace. The running tests put the manager in its game-manager slot,
// trigger the before-awake or after-load moment, and read what ran from a script log that empties
// when taken. The last fixture writes real scene files, so that there the moments come from the
// loader and not from the test.
dynamic_array<int32_t> List(std::initializer_list<int32_t> values)
{
    dynamic_array<int32_t> list(kMemManager);
    for (int32_t value : values)
        list.push_back(value);
    return list;
}

// MakeManager leaves the count and first index at 0 for its game classes, yet their methods run: a
// run starts from the method entry's class index and does not need this range. The stored-bytes
// test passes (2, 0) and (0, 2) here, so that swapped fields would show.
RuntimeInitializeClassInfo Class(int32_t assembly, int32_t nameSpace, const char* name, int32_t methods = 0, int32_t first = 0,
                                 bool engine = false)
{
    RuntimeInitializeClassInfo info;
    info.m_AssemblyNameIndex = assembly;
    info.m_NamespaceIndex = nameSpace;
    info.m_ClassName = String(name);
    info.m_NumOfMethods = methods;
    info.m_MethodIndex = first;
    info.m_IsMorixClass = engine;
    return info;
}

// With the order number left at 0, as in MakeManager, the order seen in the running tests can come
// from the execution lists alone.
RuntimeInitializeClassMethodInfo Method(int32_t klass, const char* name, int32_t order = 0)
{
    RuntimeInitializeClassMethodInfo info;
    info.m_ClassIndex = klass;
    info.m_MethodName = String(name);
    info.m_OrderNumber = order;
    return info;
}

// The shared table of the running tests. Method positions 0 to 5 resolve; 6 to 9 each break at a
// different link: no such method, class index 9 out of range, a class that does not exist, and a
// class whose assembly index is out of range.
RuntimeInitializeOnLoadManager* MakeManager(test::TestObjects& objects)
{
    RuntimeInitializeOnLoadManager* manager = objects.Make<RuntimeInitializeOnLoadManager>();
    manager->m_AssemblyNames.push_back(String("TestScripts.dll"));
    manager->m_NamespaceNames.push_back(String(""));
    manager->m_NamespaceNames.push_back(String("Morix.Services"));
    manager->m_ClassInfos.push_back(Class(0, 0, "RunOnLoadMethods"));
    // The range (1, 4) says one method starting at position 4, which is where "Engine" stands in
    // the table below. A row put in before it would shift both this range and the numbers in the
    // tests' lists.
    manager->m_ClassInfos.push_back(Class(0, 1, "EngineRunOnLoad", 1, 4, true));
    manager->m_ClassInfos.push_back(Class(0, 0, "RunOnLoadDerived"));
    manager->m_ClassInfos.push_back(Class(0, 0, "NoSuchClass"));
    // The class name is a real one, but there is just one assembly name, at position 0, so index 3
    // is the single reason for this class not to resolve.
    manager->m_ClassInfos.push_back(Class(3, 0, "RunOnLoadMethods"));
    // A row's place here is the number the execution lists use, so new rows belong at the end.
    for (const auto& [klass, name] : std::initializer_list<std::pair<int32_t, const char*>>{{0, "First"},
                                                                                            {0, "Second"},
                                                                                            {0, "Throws"},
                                                                                            {0, "Overloaded"},
                                                                                            {1, "Engine"},
                                                                                            {2, "Inherited"},
                                                                                            {0, "NoSuchMethod"},
                                                                                            {9, "First"},
                                                                                            {3, "First"},
                                                                                            {4, "First"}})
        manager->m_ClassMethodInfos.push_back(Method(klass, name));
    return manager;
}

// The manager in slot 18 while it lives.
class ScopedRunOnLoadManager
{
public:
    // The old occupant is read in the initializer, before the body overwrites the slot.
    explicit ScopedRunOnLoadManager(Object* manager) : m_Previous(GetGameManagerByIndex(kManagerSlotRuntimeInitializeOnLoadManager))
    {
        SetGameManagerByIndex(kManagerSlotRuntimeInitializeOnLoadManager, manager);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~ScopedRunOnLoadManager() { SetGameManagerByIndex(kManagerSlotRuntimeInitializeOnLoadManager, m_Previous); }

private:
    // Borrowed, like the manager put in the slot: neither is deleted here, so both must outlive
    // this object.
    Object* m_Previous;
};

// Every count and integer 4 bytes, strings padded to four (5 characters take 12 bytes), the
// bool one byte and 3 of padding (a class with an empty name takes 24 bytes).
TEST(RuntimeInitializeOnLoadManager, StoredBytesFollowTheTable)
{
    test::TestObjects objects;
    RuntimeInitializeOnLoadManager* manager = objects.Make<RuntimeInitializeOnLoadManager>();
    manager->m_AssemblyNames.push_back(String("Game.dll"));
    manager->m_NamespaceNames.push_back(String(""));
    manager->m_NamespaceNames.push_back(String("Morix"));
    manager->m_ClassInfos.push_back(Class(0, 1, "Boots", 2, 0, false));
    manager->m_ClassInfos.push_back(Class(0, 0, "", 0, 2, true));
    manager->m_ClassMethodInfos.push_back(Method(0, "Start", 7));
    // The lists get the lengths 1, 0, 2 and 1 in stored order, with the engine's after list left
    // empty, so that a list written in the wrong place mostly changes the bytes.
    manager->m_BeforeMorixMethodExecutionOrders = List({0});
    manager->m_BeforeMethodExecutionOrders = List({0, 0});
    manager->m_AfterMethodExecutionOrders = List({0});

    test::HandWrittenBytes expected;
    expected.Texts({"Game.dll"}).Texts({"", "Morix"});
    // The first class takes 32 bytes: 4 + 4 for the indices, 12 for the name, 4 + 4 for the method
    // range, and 1 + 3 for the bool with its padding.
    expected.Word(2).Int32(0).Int32(1).Text("Boots").Int32(2).Int32(0).UInt8(0).Align();
    expected.Int32(0).Int32(0).Text("").Int32(0).Int32(2).UInt8(1).Align();
    expected.Word(1).Int32(0).Text("Start").Int32(7);
    // Stored order differs from running order by moment: engine before, engine after, game before,
    // game after. With the counts that is 8 + 4 + 12 + 8 = 32 bytes.
    expected.Word(1).Int32(0).Word(0).Word(2).Int32(0).Int32(0).Word(1).Int32(0);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*manager);
    const dynamic_array<uint8_t> wanted = expected.ToArray();
    ASSERT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(wanted.begin(), wanted.end()));

    RuntimeInitializeOnLoadManager* read = objects.Make<RuntimeInitializeOnLoadManager>();
    // The returned size must equal the whole input, so a field read too short or too long fails
    // here even if the values checked below happen to match.
    EXPECT_EQ(test::ReadObjectBytes(written, *read), written.size());
    ASSERT_EQ(read->m_ClassInfos.size(), 2u);
    EXPECT_STREQ(read->m_ClassInfos[0].m_ClassName.c_str(), "Boots");
    EXPECT_EQ(read->m_ClassInfos[0].m_NamespaceIndex, 1);
    EXPECT_TRUE(read->m_ClassInfos[1].m_IsMorixClass);
    EXPECT_EQ(read->m_ClassInfos[1].m_MethodIndex, 2);
    ASSERT_EQ(read->m_ClassMethodInfos.size(), 1u);
    EXPECT_STREQ(read->m_ClassMethodInfos[0].m_MethodName.c_str(), "Start");
    EXPECT_EQ(read->m_ClassMethodInfos[0].m_OrderNumber, 7);
    EXPECT_EQ(read->m_BeforeMethodExecutionOrders.size(), 2u);
    EXPECT_TRUE(read->m_AfterMorixMethodExecutionOrders.empty());
    EXPECT_EQ(read->m_AfterMethodExecutionOrders.size(), 1u);
}

TEST(RuntimeInitializeOnLoadManager, TypeTreeAlignsTheListedNodes)
{
    test::TestObjects objects;
    TypeTree tree;
    // The manager is empty, yet the tree must still describe the elements of its lists, since the
    // rows checked below include the fields of both entry types.
    GenerateTypeTree(*objects.Make<RuntimeInitializeOnLoadManager>(), tree, kTransferOptionNone);
    EXPECT_EQ(tree.Root().Node().version, 1);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(rows[0].type, "RuntimeInitializeOnLoadManager");
    const std::vector<std::string> aligned = {
        "m_NamespaceIndex", "m_ClassName",      "m_MethodIndex", "m_IsMorixClass",     "m_MethodName",
        "m_OrderNumber",    "m_NamespaceNames", "m_ClassInfos",  "m_ClassMethodInfos", "m_AfterMethodExecutionOrders"};
    const std::vector<std::string> unaligned = {"m_AssemblyNames",
                                                "m_AssemblyNameIndex",
                                                "m_NumOfMethods",
                                                "m_ClassIndex",
                                                "m_BeforeMorixMethodExecutionOrders",
                                                "m_AfterMorixMethodExecutionOrders",
                                                "m_BeforeMethodExecutionOrders"};
    size_t arrays = 0;
    for (const test::NodeRow& row : rows)
    {
        // Alignment is a bit of the node's meta flags, so it is masked out and other flags on the
        // same node do not disturb the check.
        const bool aligns = (row.metaFlags & 0x4000u) != 0;
        if (std::find(aligned.begin(), aligned.end(), row.name) != aligned.end())
        {
            EXPECT_TRUE(aligns) << row.name;
        }
        if (std::find(unaligned.begin(), unaligned.end(), row.name) != unaligned.end())
        {
            EXPECT_FALSE(aligns) << row.name;
        }
        if (row.name == "Array")
        {
            EXPECT_TRUE(aligns) << "an Array node at depth " << row.depth;
            ++arrays;
        }
        if (row.name == "m_ClassInfos" || row.name == "m_ClassMethodInfos")
        {
            EXPECT_EQ(row.type, "vector");
        }
        // Depth 3 picks the elements of the manager's own lists: root 0, list 1, Array 2, data 3.
        // The characters of a string are also called "data" but lie deeper, for example at 5 for
        // an assembly name.
        if (row.name == "data" && row.depth == 3)
        {
            EXPECT_TRUE(row.type == "string" || row.type == "int" || row.type == "ClassInfo" || row.type == "ClassMethodInfo") << row.type;
        }
    }
    // Eight lists: two of names, two of entries and four of execution orders. The four strings are
    // the assembly name element, the namespace name element, m_ClassName and m_MethodName, each
    // with an Array of its own.
    EXPECT_EQ(arrays, 8u + 4u) << "the eight arrays and the strings of the element rows";
}

class RunOnLoadTest : public testing::Test
{
protected:
    // Taking the log throws away what earlier tests left in it, since the tests compare the whole
    // text.
    void SetUp() override { test::TakeScriptLog(); }

    // Declared before the objects and therefore destroyed after them, so the scripting manager is
    // still there while they are deleted.
    test::ScopedScriptingManager m_Scripting;
    test::TestObjects m_Objects;
};

// The engine list before the game's; an entry listed twice runs twice; classes, methods and
// indices that do not resolve are skipped silently; a throwing method is logged once with no
// object and the list goes on; a base class's method counts.
TEST_F(RunOnLoadTest, ListsRunInOrderSkippingWhatDoesNotResolve)
{
    RuntimeInitializeOnLoadManager* manager = MakeManager(m_Objects);
    manager->m_BeforeMorixMethodExecutionOrders = List({4});
    // Traced through the table: 0 runs First, 6 to 9 are skipped, 2 runs Throws, 1 and 1 run
    // Second twice, 99 and -1 lie outside the ten entries, 3 runs Overloaded and 5 runs Inherited.
    // The skipped and throwing entries stand before good ones, so stopping at any of them would
    // shorten the log.
    manager->m_BeforeMethodExecutionOrders = List({0, 6, 7, 8, 9, 2, 1, 1, 99, -1, 3, 5});
    manager->m_AfterMorixMethodExecutionOrders = List({});
    manager->m_AfterMethodExecutionOrders = List({1});
    ScopedRunOnLoadManager slot(manager);

    test::LogCapture log;
    // Goes through the engine callback, so it also checks that the manager's handler is registered
    // there; the next test calls the handler directly.
    GetEngineCallbacks().sceneLoadedBeforeAwake.Invoke(0, nullptr, 2);
    EXPECT_EQ(test::TakeScriptLog(), "Engine First Throws Second Second Overloaded Inherited");
    const std::vector<test::CapturedRecord> records = log.Records();
    // One record in total: the throwing method's. A message for a skipped entry would raise the
    // count.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kLogTypeException);
    EXPECT_EQ(records[0].instanceID, 0);
    EXPECT_NE(records[0].message.find("run-on-load failure"), std::string::npos);

    // The after lists run from a call of their own and not from the callback. The engine's list is
    // empty here, which leaves the game's single entry.
    RunLoadMethodsAfterSceneLoad();
    EXPECT_EQ(test::TakeScriptLog(), "Second");
}

// Only modes 2 and 4 run the before lists; without a manager nothing runs.
TEST_F(RunOnLoadTest, OnlyFirstSceneModesRunAndOnlyWithAManager)
{
    RuntimeInitializeOnLoadManager* manager = MakeManager(m_Objects);
    manager->m_BeforeMethodExecutionOrders = List({0});
    {
        // The inner block ends the manager's stay in the slot, so that the calls after it find the
        // slot as it was before the test.
        ScopedRunOnLoadManager slot(manager);
        for (int32_t mode : {0, 1, 3, 5})
            RuntimeInitializeOnLoadManager::HandleSceneBeforeAwake(0, nullptr, mode);
        EXPECT_EQ(test::TakeScriptLog(), "");
        RuntimeInitializeOnLoadManager::HandleSceneBeforeAwake(0, nullptr, 4);
        EXPECT_EQ(test::TakeScriptLog(), "First");
    }
    test::LogCapture log;
    RuntimeInitializeOnLoadManager::HandleSceneBeforeAwake(0, nullptr, 2);
    RunLoadMethodsAfterSceneLoad();
    EXPECT_EQ(test::TakeScriptLog(), "");
    EXPECT_TRUE(log.Records().empty());
}

// Scene 0 of the build settings: a game object with a LifeCycleRecorder, and its script.
class RunOnLoadSceneTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // A new scene manager keeps scenes of earlier tests out of the loads and out of the loop
        // in TearDown.
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        CreateObjectStore();
        test::RegisterScriptHooks();
        m_Settings = m_Objects.Make<BuildSettings>();
        dynamic_array<String> scenes(kMemTempAlloc);
        scenes.push_back(String("Assets/Scene0.morix"));
        scenes.push_back(String("Assets/Scene1.morix"));
        m_Settings->SetScenes(scenes);
        SetGameManagerByIndex(kManagerSlotBuildSettings, m_Settings);
        WriteScene("level0");
        WriteScene("level1");

        m_RunOnLoad = MakeManager(m_Objects);
        m_RunOnLoad->m_BeforeMorixMethodExecutionOrders = List({4});
        m_RunOnLoad->m_BeforeMethodExecutionOrders = List({0});
        m_RunOnLoad->m_AfterMethodExecutionOrders = List({1});
        SetGameManagerByIndex(kManagerSlotRuntimeInitializeOnLoadManager, m_RunOnLoad);
        // Writing the scenes creates live behaviours with the recorder script; whatever they
        // logged must not count as part of a load.
        test::TakeScriptLog();
    }

    void TearDown() override
    {
        // The slots are emptied here because m_Objects deletes the managers only after TearDown,
        // when the fixture's members are destroyed.
        SetGameManagerByIndex(kManagerSlotRuntimeInitializeOnLoadManager, nullptr);
        SceneManager& manager = GetSceneManager();
        manager.AbortPendingSceneLoads();
        // Loaded objects are not in m_Objects, so they are destroyed scene by scene, before their
        // scripts and the object store go.
        for (Scene* scene : manager.scenes)
        {
            scene->DestroyRootGameObjects();
            scene->DestroyLevelManagers();
        }
        test::TakeScriptLog();
        // The scripts the scenes loaded stay in memory with the IDs of their files.
        dynamic_array<Object*> scripts(kMemTempAlloc);
        Object::FindAllOfType(MonoScript::GetStaticTypeRecord(), scripts, false);
        // The ID test leaves the scripts made by WriteScene to the last loop; deleting them here
        // as well would free them twice.
        for (Object* script : scripts)
            if (script->GetInstanceID() > 0)
                Object::Delete(script);
        SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
        SceneManager::DestroyInstance(nullptr);
        DestroyObjectStore();
        // Later tests expect a scene manager to exist, so an empty one is left behind.
        SceneManager::CreateInstance(nullptr);
        for (MonoScript* script : m_Scripts)
            Object::Delete(script);
    }

    // Builds the objects in memory, writes them to a file in the temp folder and maps the plain
    // scene name to that path, so that the loader finds it by name.
    void WriteScene(const std::string& file)
    {
        MonoScript* script = CreateMonoScriptForClass(test::ScriptClass("LifeCycleRecorder"));
        m_Scripts.push_back(script);
        GameObject* gameObject = m_Objects.MakeGameObject(true);
        Transform* transform = m_Objects.MakeComponent<Transform>(gameObject);
        transform->Reset();
        MonoBehaviour* behaviour = m_Objects.MakeComponent<MonoBehaviour>(gameObject);
        behaviour->Reset();
        behaviour->SetScript(script->GetInstanceID());
        AssetFileWriter writer;
        EXPECT_NE(writer.AddObject(*script), 0);
        // The index returned here ties the behaviour's record to its script through the options
        // below, so the reference must be added before the behaviour is.
        const int16_t scriptIndex = writer.AddScriptReference(0, 1);
        EXPECT_NE(writer.AddObject(*transform), 0);
        EXPECT_NE(writer.AddObject(*gameObject), 0);
        AssetFileObjectOptions options;
        options.scriptTypeIndex = scriptIndex;
        EXPECT_NE(writer.AddObject(*behaviour, options), 0);
        const std::string path = m_Folder.Join(file);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String(file.c_str()), String(path.c_str()));
    }

    // Returns once the load has finished. A failed ASSERT leaves this helper only; the calling
    // test goes on.
    void Load(int32_t buildIndex, SceneLoadMode mode)
    {
        AsyncOperation* operation = GetSceneManager().LoadSceneByNameOrIndex(String(""), buildIndex, mode, false);
        ASSERT_NE(operation, nullptr);
        GetPreloadQueue().WaitForAllOperations();
        // The caller holds a reference to the operation and has to give it back.
        operation->Release();
    }

    test::ScopedScriptingManager m_Scripting;
    test::TestObjects m_Objects;
    BuildSettings* m_Settings = nullptr;
    RuntimeInitializeOnLoadManager* m_RunOnLoad = nullptr;
    std::vector<MonoScript*> m_Scripts;
};

// Before any loaded object wakes, the engine's then the game's before list; once the scene is
// loaded the after list. A script's single or additive load runs neither.
TEST_F(RunOnLoadSceneTest, FirstSceneLoadRunsBothMomentsOtherLoadsNone)
{
    Load(0, SceneLoadMode::FirstScene);
    // "ctor" comes first because the managed object is constructed while the file is loaded, ahead
    // of the before lists; they still run before Awake.
    EXPECT_EQ(test::TakeScriptLog(), "ctor Engine First Awake OnEnable Second");
    Load(1, SceneLoadMode::Additive);
    EXPECT_EQ(test::TakeScriptLog(), "ctor Awake OnEnable");
    // A single load also replaces the scenes loaded so far, whose objects may log as they go, so
    // the text is searched for the methods' names and not compared whole.
    Load(1, SceneLoadMode::Single);
    const std::string single = test::TakeScriptLog();
    EXPECT_EQ(single.find("First"), std::string::npos) << single;
    EXPECT_EQ(single.find("Second"), std::string::npos) << single;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
