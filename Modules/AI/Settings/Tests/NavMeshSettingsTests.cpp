// The scene's navigation settings: the reference to the baked data in its stored form (against
// bytes of an independent writer, both reference modes, a read across block borders), its
// remapping, and the module's four scene hooks through the engine's lists with the manager's
// scene registrations, their registration and clean-up.
#include "Modules/AI/Settings/NavMeshSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/MemoryBlockCacheReader.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/UnusedAssetCollector.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Settings/NavigationModuleHooks.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
dynamic_array<uint8_t> Stream(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " MORIX_AI_SETTINGS_STREAMS "/NavSettingsStreams.py " + arguments + " 2>&1";
    const std::vector<uint8_t> bytes = test::BytesFromHex(test::CommandOutput(command));
    dynamic_array<uint8_t> result;
    result.assign(bytes.data(), bytes.data() + bytes.size());
    return result;
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

class NavMeshSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetNavigationManager(), nullptr) << "the class initialisation made the manager";
        ClearRegistrations();
    }
    void TearDown() override
    {
        ClearRegistrations();
        for (Object* object : made)
            Object::Delete(object);
    }
    static void ClearRegistrations()
    {
        NavigationManager* manager = GetNavigationManager();
        while (manager != nullptr && !manager->GetSceneData().empty())
            manager->RemoveSceneNavMeshData(manager->GetSceneData()[0].sceneHandle);
    }
    NavMeshSettings* Make(InstanceID data = 0)
    {
        Object* object = ProduceObject(nullptr, NavMeshSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        made.push_back(object);
        NavMeshSettings* settings = static_cast<NavMeshSettings*>(object);
        settings->SetNavMeshDataID(data);
        return settings;
    }
    // A scene's load as the loading layer reports it, its settings among the loaded objects.
    static void RaiseSceneLoaded(int32_t sceneHandle, NavMeshSettings* settings)
    {
        AwakeOrderQueue queue(kMemTempAlloc);
        if (settings != nullptr)
            queue.Add(settings);
        GetEngineCallbacks().sceneLoadedAfterAwake.Invoke(sceneHandle, &queue, 1);
    }
    // Scene entries as (scene, data's instance ID), sorted: removal moves the last entry.
    static std::vector<std::pair<int32_t, InstanceID>> Registrations()
    {
        std::vector<std::pair<int32_t, InstanceID>> out;
        for (const SceneDataEntry& entry : GetNavigationManager()->GetSceneData())
            out.emplace_back(entry.sceneHandle, entry.data != nullptr ? entry.data->GetInstanceID() : 0);
        std::sort(out.begin(), out.end());
        return out;
    }
    // An empty navigation data asset (no tiles: its instance is a surface of its own).
    InstanceID MakeData()
    {
        Object* object = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        made.push_back(object);
        return object->GetInstanceID();
    }

    std::vector<Object*> made;
};

TEST_F(NavMeshSettingsTest, TheReferenceIsAFileIndexAndAPathID)
{
    // No data with reference conversion: file index 0, path ID 0.
    NavMeshSettings* none = Make(0);
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*none, kTransferOptionFileLocalReferences)), Bytes(Stream("reference 0 0")));
    // Without conversion: the raw instance ID and path ID 0.
    NavMeshSettings* raw = Make(-12345);
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*raw)), Bytes(Stream("reference -12345 0")));
    // A raw read takes the 4 bytes as the ID and drops the 8 after them.
    NavMeshSettings* read = Make(5);
    const dynamic_array<uint8_t> stored = Stream("reference 777 99");
    EXPECT_EQ(test::ReadObjectBytes(stored, *read), 12u);
    EXPECT_EQ(read->GetNavMeshDataID(), 777);
    // Read back what was written, each row.
    for (InstanceID id : {0, -12345, 2147483647})
    {
        NavMeshSettings* written = Make(id);
        NavMeshSettings* back = Make(1);
        EXPECT_EQ(test::ReadObjectBytes(test::WriteObjectBytes(*written), *back), 12u);
        EXPECT_EQ(back->GetNavMeshDataID(), id);
    }
}

TEST_F(NavMeshSettingsTest, AReferenceIntoAnotherFileGoesThroughItsExternal)
{
    // The store of the test's own when the program runs without one.
    struct StoreScope
    {
        bool made = GetObjectStorePtr() == nullptr;
        StoreScope()
        {
            if (made)
                CreateObjectStore();
        }
        ~StoreScope()
        {
            if (made)
                DestroyObjectStore();
        }
    } storeScope;
    test::TempFolder folder;
    const std::string target = folder.Join("navdata.assets");
    const std::string output = folder.Join("level.assets");
    for (const std::string& path : {target, output})
    {
        AssetFileWriter writer;
        NavMeshSettings* content = Make(0);
        AssetFileObjectOptions options;
        options.pathID = 4;
        ASSERT_EQ(writer.AddObject(*content, options), 4);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }
    ObjectStore& store = GetObjectStore();
    const InstanceID data = store.InstanceIDForFileObject(String(target.c_str()), 4);
    store.Lock();
    const int32_t outputIndex = store.PathToFileIndex(String(output.c_str()), true);
    AssetFile* file = store.GetFile(outputIndex);
    store.Unlock();
    ASSERT_NE(file, nullptr);
    const int32_t expectedFileIndex = static_cast<int32_t>(file->GetExternalCount()) + 1;

    NavMeshSettings* settings = Make(data);
    store.Lock();
    store.SetActiveFile(ObjectStore::kActiveWriteFile, outputIndex);
    store.Unlock();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*settings, kTransferOptionFileLocalReferences);
    store.Lock();
    store.ClearActiveFile(ObjectStore::kActiveWriteFile);
    store.Unlock();
    EXPECT_EQ(Bytes(written), Bytes(Stream("reference " + std::to_string(expectedFileIndex) + " 4")));

    // Read back in the same file: the pair names the same object again.
    NavMeshSettings* read = Make(0);
    store.Lock();
    store.SetActiveFile(ObjectStore::kActiveReadFile, outputIndex);
    store.Unlock();
    const uint64_t consumed = test::ReadObjectBytes(written, *read, kTransferOptionFileLocalReferences);
    store.Lock();
    store.ClearActiveFile(ObjectStore::kActiveReadFile);
    store.Unlock();
    EXPECT_EQ(consumed, 12u);
    EXPECT_EQ(read->GetNavMeshDataID(), data);
}

TEST_F(NavMeshSettingsTest, AReadAcrossBlockBordersTakesAllTwelveBytes)
{
    // Blocks of 8 bytes; the reference starts at 6, so both of its parts straddle a border.
    const dynamic_array<uint8_t> reference = Stream("reference 123456 -2");
    ASSERT_EQ(reference.size(), 12u);
    uint8_t blocks[3][8] = {};
    for (size_t i = 0; i < reference.size(); ++i)
        blocks[(6 + i) / 8][(6 + i) % 8] = reference[i];
    uint8_t* const list[3] = {blocks[0], blocks[1], blocks[2]};
    MemoryBlockCacheReader cache(list, 24, 8);
    NavMeshSettings* read = Make(0);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 6, 12);
    read->VirtualTransfer(transfer);
    EXPECT_EQ(transfer.GetCacheReader().EndReading(), 18u);
    EXPECT_EQ(read->GetNavMeshDataID(), 123456);
}

TEST_F(NavMeshSettingsTest, TheTypeTreeHasTheReferenceField)
{
    NavMeshSettings* settings = Make();
    TypeTree tree;
    test::BuildObjectTypeTree(*settings, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "NavMeshSettings", 12, 0},
        {1, "m_NavMeshData", "PPtr<NavMeshData>", 12, 0},
        {2, "m_FileID", "int", 4, 0x1},
        {2, "m_PathID", "SInt64", 8, 0x1},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(NavMeshSettingsTest, TheRemapStoresItsAnswerOnlyWhenWritingBack)
{
    for (bool writeBack : {true, false})
    {
        // The remap's answer must name a live object for the house's remap to keep it.
        const InstanceID target = Make()->GetInstanceID();
        NavMeshSettings* settings = Make(41);
        test::RecordingRemap remap;
        remap.mapping = {{41, target}};
        PPtrRemapTransfer transfer(kTransferOptionNone, remap, writeBack);
        settings->VirtualTransfer(transfer);
        ASSERT_EQ(remap.visits.size(), 1u) << writeBack;
        EXPECT_EQ(remap.visits[0].first, 41);
        EXPECT_EQ(remap.visits[0].second, transfer.GetMetaFlags());
        EXPECT_EQ(settings->GetNavMeshDataID(), writeBack ? target : 41);
    }
}

TEST_F(NavMeshSettingsTest, ScenesRegisterTheirDataAndForgetItWhenTheyUnload)
{
    const InstanceID data = MakeData();
    NavMeshSettings* withData = Make(data);
    RaiseSceneLoaded(70, withData);
    RaiseSceneLoaded(71, Make(0));
    RaiseSceneLoaded(72, nullptr);
    // A reference to an object that is not navigation data registers nothing.
    RaiseSceneLoaded(73, Make(Make(0)->GetInstanceID()));
    EXPECT_EQ(Registrations(), (std::vector<std::pair<int32_t, InstanceID>>{{70, data}}));
    ASSERT_EQ(GetNavigationManager()->GetDataInstanceCount(), 1);
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceData(0)->GetInstanceID(), data);
    // A scene that registered nothing unloads without a change.
    GetEngineCallbacks().sceneUnloading.Invoke(71);
    EXPECT_EQ(Registrations(), (std::vector<std::pair<int32_t, InstanceID>>{{70, data}}));
    GetEngineCallbacks().sceneUnloading.Invoke(70);
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 0);
}

TEST_F(NavMeshSettingsTest, MergedDataFollowsTheDestinationScene)
{
    Scene* a = Scene::Create(80);
    Scene* b = Scene::Create(81);
    const InstanceID d500 = MakeData();
    const InstanceID d501 = MakeData();
    const InstanceID d502 = MakeData();
    RaiseSceneLoaded(80, Make(d500));
    RaiseSceneLoaded(81, Make(d501));
    GetEngineCallbacks().scenesMerged.Invoke(a, b);
    // A later scene under A's handle leaves A's data alone; B's unload takes it.
    RaiseSceneLoaded(80, Make(d502));
    GetEngineCallbacks().sceneUnloading.Invoke(80);
    std::vector<std::pair<int32_t, InstanceID>> expected{{81, d500}, {81, d501}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Registrations(), expected);
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 2);
    GetEngineCallbacks().sceneUnloading.Invoke(81);
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 0);
    a->Release();
    b->Release();
}

TEST_F(NavMeshSettingsTest, UnusedAssetCollectionKeepsTheDataOfLoadedScenes)
{
    // Two baked data assets: one a loaded scene names, one nothing holds.
    auto makeData = [] {
        return ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)->GetInstanceID();
    };
    const InstanceID kept = makeData();
    const InstanceID unused = makeData();
    NavMeshSettings* scene = Make(kept);
    RaiseSceneLoaded(95, scene);
    // The scene's own settings object goes first: only the registration holds the data now.
    Object::Delete(scene);
    made.clear();
    // Everything else of the program is held for the collection (keep-loaded objects are its
    // roots) and let go again after it.
    std::vector<std::pair<Object*, HideFlags>> held;
    GetInstanceIDMap()->ForEach([&](InstanceID id, Object* object) {
        if (object != nullptr && id != kept && id != unused)
            held.emplace_back(object, object->GetHideFlags());
    });
    for (const auto& [object, flags] : held)
        object->SetHideFlags(static_cast<HideFlags>(flags | kHideFlagKeepLoaded));
    UnloadUnusedAssets(false);
    for (const auto& [object, flags] : held)
        object->SetHideFlags(flags);
    EXPECT_NE(FindInInstanceIDMap(kept, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(unused, false), nullptr);
    GetEngineCallbacks().sceneUnloading.Invoke(95);
    if (Object* data = FindInInstanceIDMap(kept, false))
        Object::Delete(data);
}

TEST_F(NavMeshSettingsTest, TheSceneManagerRaisesTheMergeAndTheUnloading)
{
    SceneManager& scenes = GetSceneManager();
    Scene* a = scenes.CreateScene();
    Scene* b = scenes.CreateScene();
    Scene* kept = scenes.CreateScene(); // the last loaded scene cannot unload
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(kept, nullptr);
    const int32_t handleB = b->GetHandle();
    const int32_t handleKept = kept->GetHandle();
    const InstanceID d600 = MakeData();
    const InstanceID d601 = MakeData();
    RaiseSceneLoaded(a->GetHandle(), Make(d600));
    RaiseSceneLoaded(handleKept, Make(d601));
    // The merge retags before the source unloads, so the data survives the source's unload.
    EXPECT_TRUE(scenes.MergeScenes(a, b));
    std::vector<std::pair<int32_t, InstanceID>> expected{{handleB, d600}, {handleKept, d601}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Registrations(), expected);
    EXPECT_TRUE(scenes.UnloadScene(b));
    EXPECT_EQ(Registrations(), (std::vector<std::pair<int32_t, InstanceID>>{{handleKept, d601}}));
}

// A scene's load under each load kind: the additive kinds 1 and 5 take the first settings object
// among the loaded ones, the others the level's settings in slot 27, whatever the list holds.
// The scene rows: A singly then B additively with the same data share one instance, B's
// unload keeps it, A's removes it; an additive scene without data adds nothing.
TEST_F(NavMeshSettingsTest, TheLoadKindChoosesWhereTheSettingsComeFrom)
{
    Object* previous = GetGameManagerByIndexUnchecked(kManagerSlotNavMeshSettings);
    const InstanceID shared = MakeData();
    const InstanceID other = MakeData();
    NavMeshSettings* level = Make(shared);
    SetGameManagerByIndex(kManagerSlotNavMeshSettings, level);
    EXPECT_EQ(GetNavMeshSettings(), level);
    auto raise = [](int32_t scene, NavMeshSettings* listed, int32_t loadNumber) {
        AwakeOrderQueue queue(kMemTempAlloc);
        if (listed != nullptr)
            queue.Add(listed);
        GetEngineCallbacks().sceneLoadedAfterAwake.Invoke(scene, &queue, loadNumber);
    };
    // A single load: the level's settings, not the listed ones.
    raise(40, Make(other), 0);
    EXPECT_EQ(Registrations(), (std::vector<std::pair<int32_t, InstanceID>>{{40, shared}}));
    // Additive loads: the listed settings; none listed, or one naming no data, adds nothing.
    raise(41, Make(shared), 1);
    raise(42, nullptr, 1);
    raise(43, Make(0), 5);
    EXPECT_EQ(Registrations(), (std::vector<std::pair<int32_t, InstanceID>>{{40, shared}, {41, shared}}));
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 1);
    raise(44, Make(other), 5);
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 2);
    GetEngineCallbacks().sceneUnloading.Invoke(44);
    GetEngineCallbacks().sceneUnloading.Invoke(41);
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 1);
    GetEngineCallbacks().sceneUnloading.Invoke(40);
    EXPECT_EQ(GetNavigationManager()->GetDataInstanceCount(), 0);
    // Kind 2 (another single kind) with an empty slot adds nothing.
    SetGameManagerByIndex(kManagerSlotNavMeshSettings, nullptr);
    EXPECT_EQ(GetNavMeshSettings(), nullptr);
    raise(45, Make(shared), 2);
    EXPECT_TRUE(Registrations().empty());
    SetGameManagerByIndex(kManagerSlotNavMeshSettings, previous);
}

// A reference to an object that is not navigation data registers nothing and says so; the
// manager virtual answers whether the reference names an object.
TEST_F(NavMeshSettingsTest, AReferenceToAnotherClassIsRefusedWithAnError)
{
    NavMeshSettings* wrong = Make(Make(0)->GetInstanceID());
    test::LogCapture capture;
    RaiseSceneLoaded(46, wrong);
    EXPECT_TRUE(Registrations().empty());
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_NE(capture.Messages()[0].find("not a NavMeshData"), std::string::npos);

    NavMeshSettings* none = Make(0);
    EXPECT_FALSE(static_cast<GameManager*>(none)->HasContent());
    NavMeshSettings* some = Make(MakeData());
    EXPECT_TRUE(static_cast<GameManager*>(some)->HasContent());
    NavMeshSettings* gone = Make(0x7FFFFF00);
    EXPECT_FALSE(gone->HasNavMeshData()) << "an ID nothing can load";
}

bool HasAllFourHooks()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    return callbacks.sceneUnloading.Contains(&OnNavMeshSceneUnloading) && callbacks.sceneLoadedAfterAwake.Contains(&OnNavMeshSceneLoaded) &&
           callbacks.collectUnusedAssetRoots.Contains(&MarkNavMeshDataReachable) && callbacks.scenesMerged.Contains(&OnNavMeshScenesMerged);
}

bool HasAnyHook()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    return callbacks.sceneUnloading.Contains(&OnNavMeshSceneUnloading) || callbacks.sceneLoadedAfterAwake.Contains(&OnNavMeshSceneLoaded) ||
           callbacks.collectUnusedAssetRoots.Contains(&MarkNavMeshDataReachable) || callbacks.scenesMerged.Contains(&OnNavMeshScenesMerged);
}

void Filler(int32_t) {}

// The class callbacks as the type registry runs them; each test leaves them as the start-up did.
class NavMeshSettingsClassTest : public NavMeshSettingsTest
{
protected:
    void TearDown() override
    {
        NavMeshSettingsTest::TearDown();
        if (GetNavigationManager() == nullptr)
            NavMeshSettings::InitializeClass();
        EXPECT_TRUE(HasAllFourHooks());
    }
};

TEST_F(NavMeshSettingsClassTest, TheClassInitialisationAppendsTheFourHooks)
{
    EXPECT_TRUE(HasAllFourHooks());
    EngineCallbacks& callbacks = GetEngineCallbacks();
    const uint32_t counts[] = {callbacks.sceneUnloading.GetCount(), callbacks.sceneLoadedAfterAwake.GetCount(),
                               callbacks.collectUnusedAssetRoots.GetCount(), callbacks.scenesMerged.GetCount()};
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(GetNavigationManager(), nullptr);
    EXPECT_FALSE(HasAnyHook());
    const uint32_t after[] = {callbacks.sceneUnloading.GetCount(), callbacks.sceneLoadedAfterAwake.GetCount(),
                              callbacks.collectUnusedAssetRoots.GetCount(), callbacks.scenesMerged.GetCount()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i] + 1, counts[i]) << i;
    // The hooks go in without user data.
    NavMeshSettings::InitializeClass();
    CallbackListBase::Entry last;
    ASSERT_TRUE(callbacks.scenesMerged.ReadEntry(callbacks.scenesMerged.GetCount() - 1, last));
    EXPECT_FALSE(last.hasUserData);
    EXPECT_EQ(last.userData, nullptr);
}

TEST_F(NavMeshSettingsClassTest, AFullListRefusesItsHookAndTheOthersStillJoin)
{
    NavMeshSettings::CleanupClass();
    EngineCallbacks& callbacks = GetEngineCallbacks();
    int added = 0;
    // The list's own capacity (its slots) is where it starts refusing.
    while (callbacks.sceneUnloading.GetCount() < CallbackListBase::kSlotCount)
    {
        ASSERT_TRUE(callbacks.sceneUnloading.Register(&Filler));
        ++added;
    }
    {
        test::LogCapture log;
        NavMeshSettings::InitializeClass();
        EXPECT_EQ(log.Messages(), std::vector<std::string>({"Callback registration failed. Increase kMaxCallback."}));
    }
    EXPECT_NE(GetNavigationManager(), nullptr);
    EXPECT_FALSE(callbacks.sceneUnloading.Contains(&OnNavMeshSceneUnloading));
    EXPECT_TRUE(callbacks.sceneLoadedAfterAwake.Contains(&OnNavMeshSceneLoaded));
    EXPECT_TRUE(callbacks.collectUnusedAssetRoots.Contains(&MarkNavMeshDataReachable));
    EXPECT_TRUE(callbacks.scenesMerged.Contains(&OnNavMeshScenesMerged));
    // The clean-up leaves the list without the hook alone.
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(callbacks.sceneUnloading.GetCount(), CallbackListBase::kSlotCount);
    for (int i = 0; i < added; ++i)
        EXPECT_TRUE(callbacks.sceneUnloading.Unregister(&Filler));
}

TEST_F(NavMeshSettingsClassTest, TheCleanUpRemovesOnlyTheFirstEntryWithoutUserData)
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    using WithUserData = CallbackList<void(int32_t)>::FunctionWithUserData;
    // The hook's own function with user data (never raised while it is there) and a second
    // plain copy after it.
    int marker = 0;
    const WithUserData sameFunction = reinterpret_cast<WithUserData>(reinterpret_cast<void (*)()>(&OnNavMeshSceneUnloading));
    ASSERT_TRUE(callbacks.sceneUnloading.Register(sameFunction, &marker));
    ASSERT_TRUE(callbacks.sceneUnloading.Register(&OnNavMeshSceneUnloading));
    const uint32_t count = callbacks.sceneUnloading.GetCount();
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(callbacks.sceneUnloading.GetCount(), count - 1);
    EXPECT_TRUE(callbacks.sceneUnloading.Contains(sameFunction, &marker));
    EXPECT_TRUE(callbacks.sceneUnloading.Contains(&OnNavMeshSceneUnloading));
    EXPECT_TRUE(callbacks.sceneUnloading.Unregister(sameFunction, &marker));
    EXPECT_TRUE(callbacks.sceneUnloading.Unregister(&OnNavMeshSceneUnloading));
    EXPECT_FALSE(callbacks.sceneUnloading.Contains(&OnNavMeshSceneUnloading));
}

TEST_F(NavMeshSettingsClassTest, ASecondCleanUpAndLateListsDoNoHarm)
{
    NavMeshSettings::CleanupClass();
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(GetNavigationManager(), nullptr);
    EXPECT_FALSE(HasAnyHook());
    // Lists raised during shutdown after the clean-up: a hook left behind finds no manager.
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.sceneUnloading.Register(&OnNavMeshSceneUnloading);
    callbacks.sceneLoadedAfterAwake.Register(&OnNavMeshSceneLoaded);
    callbacks.scenesMerged.Register(&OnNavMeshScenesMerged);
    Scene* a = Scene::Create(90);
    Scene* b = Scene::Create(91);
    RaiseSceneLoaded(90, Make(700));
    callbacks.scenesMerged.Invoke(a, b);
    callbacks.sceneUnloading.Invoke(91);
    MarkNavMeshDataReachable(nullptr);
    callbacks.sceneUnloading.Unregister(&OnNavMeshSceneUnloading);
    callbacks.sceneLoadedAfterAwake.Unregister(&OnNavMeshSceneLoaded);
    callbacks.scenesMerged.Unregister(&OnNavMeshScenesMerged);
    a->Release();
    b->Release();
    EXPECT_EQ(GetNavigationManager(), nullptr);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
