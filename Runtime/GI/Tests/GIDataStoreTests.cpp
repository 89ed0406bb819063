// The GI data store over the writer's files of a patch scene and damaged copies of them: what a
// missing file leaves of a system or probe set, the commit, retain and unused-removal steps,
// the dynamic buffers, and the hash sets beneath it all.
#include "Runtime/GI/Enlighten/GIDataStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PlatformLayers/Enlighten/GeoCore.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Assets/AssetsModule.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Hash128 MakeHash(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.hash1 = first;
    hash.hash2 = second;
    return hash;
}

std::vector<Hash128> Listed(HashSet128& set)
{
    const dynamic_array<Hash128>& hashes = set.GetHashes();
    return std::vector<Hash128>(hashes.begin(), hashes.end());
}

TEST(HashSet128, KeepsItsHashesSortedWithoutDuplicatesAndDigestsThem)
{
    const Hash128 a = MakeHash(1, 9), b = MakeHash(1, 10), c = MakeHash(0xF000000000000000ull, 0);
    HashSet128 set;
    EXPECT_EQ(set.GetDigest(), Hash128());
    set.Insert(c);
    set.Insert(b);
    set.Insert(a);
    set.Insert(b);
    // Ordered by the first word, then the second, both unsigned.
    EXPECT_EQ(Listed(set), (std::vector<Hash128>{a, b, c}));

    // The digest chains the elements from the seeds (0, 0); a duplicate changes nothing.
    HashSet128 once, twice;
    once.Insert(b);
    twice.Insert(b);
    twice.Insert(b);
    Hash128 expected;
    SpookyHash128(&b, 16, expected);
    EXPECT_EQ(once.GetDigest(), expected);
    EXPECT_EQ(twice.GetDigest(), expected);
    Hash128 chained;
    for (const Hash128& h : {a, b, c})
        SpookyHash128(&h, 16, chained);
    EXPECT_EQ(set.GetDigest(), chained);

    // Removing the last element leaves the others in order; an absent hash changes nothing.
    set.Remove(c);
    EXPECT_EQ(Listed(set), (std::vector<Hash128>{a, b}));
    set.Remove(MakeHash(7, 7));
    EXPECT_EQ(set.Size(), 2u);
    set.Remove(a);
    EXPECT_EQ(Listed(set), (std::vector<Hash128>{b}));
    EXPECT_EQ(set.GetDigest(), expected);
}

TEST(HashSet128, DifferenceListsWhatToAddAndWhatToRemoveInOrder)
{
    const Hash128 h1 = MakeHash(1, 0), h2 = MakeHash(2, 0), h3 = MakeHash(3, 0), h4 = MakeHash(4, 0);
    struct Case
    {
        std::vector<Hash128> from, to, add, remove;
    } cases[] = {
        {{}, {h1}, {h1}, {}},
        {{h1}, {}, {}, {h1}},
        {{h4, h1, h3}, {h2, h3, h4}, {h2}, {h1}},
        {{h1, h2}, {h2, h1}, {}, {}},
    };
    for (const Case& c : cases)
    {
        HashSet128 from, to;
        for (const Hash128& h : c.from)
            from.Insert(h);
        for (const Hash128& h : c.to)
            to.Insert(h);
        HashSet128Difference difference;
        HashSet128::Difference(from, to, difference);
        EXPECT_EQ(std::vector<Hash128>(difference.toAdd.begin(), difference.toAdd.end()), c.add);
        EXPECT_EQ(std::vector<Hash128>(difference.toRemove.begin(), difference.toRemove.end()), c.remove);
        EXPECT_EQ(difference.GetTotalCount(), c.add.size() + c.remove.size());
    }
}

// The writer's files of the closed box in a folder of the test's own.
class GIDataStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::ifstream in(std::string(MORIX_GI_SCENES_FOLDER) + "/closed_box.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(GIDataWriter::ParsePatchScene(text, scene, error)) << error;
        system = GIDataWriter::GenerateSystem(scene);
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scene, system));
        memcpy(static_cast<void*>(&systemHash), &system.dataHash, 16);
        memcpy(static_cast<void*>(&probeSetHash), &system.probeSetDataHash, 16);
    }
    void RemoveFile(const Hash128& hash, const char* extension)
    {
        ASSERT_TRUE(std::filesystem::remove(folder.Join(GetGIDataFilePath(hash, String(extension)).c_str())));
    }
    String Folder() const { return String(folder.Path().c_str()); }

    test::TempFolder folder;
    GIDataWriter::PatchScene scene;
    GIDataWriter::GeneratedSystem system;
    Hash128 systemHash, probeSetHash;
};

TEST_F(GIDataStoreTest, ASystemAndAProbeSetLoadCommitAndLeaveAgain)
{
    test::LogCapture log;
    GIDataStore store;
    ASSERT_TRUE(store.LoadSystem(Folder(), systemHash));
    ASSERT_TRUE(store.LoadProbeSet(Folder(), probeSetHash));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(Listed(store.GetNewlyLoadedSystems()), std::vector<Hash128>{systemHash});
    EXPECT_EQ(Listed(store.GetNewlyLoadedProbeSets()), std::vector<Hash128>{probeSetHash});
    EXPECT_TRUE(store.GetLoadedSystems().Empty());
    store.CommitNewlyLoaded();
    EXPECT_EQ(Listed(store.GetLoadedSystems()), std::vector<Hash128>{systemHash});
    EXPECT_EQ(Listed(store.GetLoadedProbeSets()), std::vector<Hash128>{probeSetHash});
    EXPECT_TRUE(store.GetNewlyLoadedSystems().Empty());

    RadiosityData* data = store.FindSystem(systemHash);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->inputWorkspace != nullptr && data->visibilityData != nullptr && data->core != nullptr && data->materialData != nullptr &&
                data->rgbxTexture != nullptr && data->texelImage != nullptr);
    EXPECT_EQ(data->GetAlbedoTextureDataIfMade(), nullptr);
    // The dynamic buffers come with the first getter, all five, the textures W x H of the core's
    // albedo size (the output's: 20 x 20) and zero.
    uint8_t* albedo = data->GetAlbedoTextureData();
    ASSERT_NE(albedo, nullptr);
    EXPECT_TRUE(data->GetEmissiveTextureDataIfMade() != nullptr && data->albedoBuffer != nullptr && data->emissiveBuffer != nullptr &&
                data->dynamicMaterialWorkspace != nullptr);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(Enlighten::GetBufferClusterCount(data->GetAlbedoBuffer()), 96);
    EXPECT_EQ(albedo[20 * 20 * 4 - 1], 0);
    EXPECT_EQ(data->GetEmissiveTextureData()[20 * 20 * 8 - 1], 0);
    store.ReleaseAllDynamicBuffers();
    EXPECT_EQ(data->albedoBuffer, nullptr);
    EXPECT_EQ(data->GetAlbedoTextureDataIfMade(), nullptr);
    EXPECT_NE(data->GetEmissiveBuffer(), nullptr);

    ASSERT_NE(store.FindProbeSet(probeSetHash), nullptr);
    EXPECT_EQ(store.FindProbeSet(probeSetHash)->positions->positions.size(), 2u);

    // Retaining what is loaded keeps it; a target without the system removes it.
    HashSet128 same;
    same.Insert(systemHash);
    store.RetainSystems(same);
    EXPECT_EQ(store.GetSystemCount(), 1u);
    HashSet128 none;
    store.RetainSystems(none);
    EXPECT_EQ(store.FindSystem(systemHash), nullptr);
    EXPECT_TRUE(store.GetLoadedSystems().Empty());
    store.RetainProbeSets(none);
    EXPECT_EQ(store.GetProbeSetCount(), 0u);
}

TEST_F(GIDataStoreTest, AMissingTextureOrTexelImageDropsTheWholeSystemAndTheMaterialDataComesBackAlone)
{
    for (const char* missing : {"rgb", "ecm"})
    {
        SCOPED_TRACE(missing);
        test::TempFolder other;
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(other.Path(), scene, system));
        ASSERT_TRUE(std::filesystem::remove(other.Join(GetGIDataFilePath(systemHash, String(missing)).c_str())));
        test::LogCapture log;
        GIDataStore store;
        const String data(other.Path().c_str());
        EXPECT_TRUE(store.LoadSystemInputWorkspace(data, systemHash));
        EXPECT_TRUE(store.LoadSystemVisibility(data, systemHash));
        EXPECT_FALSE(store.LoadSystemCore(data, systemHash));
        // The input workspace and visibility went with the system.
        EXPECT_EQ(store.FindSystem(systemHash), nullptr);
        EXPECT_TRUE(store.LoadSystemMaterialData(data, systemHash));
        RadiosityData* left = store.FindSystem(systemHash);
        ASSERT_NE(left, nullptr);
        EXPECT_TRUE(left->inputWorkspace == nullptr && left->core == nullptr && left->rgbxTexture == nullptr && left->texelImage == nullptr);
        EXPECT_NE(left->materialData, nullptr);
        EXPECT_TRUE(store.GetNewlyLoadedSystems().Empty());
        EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: '" +
                                 std::string(GetGIDataFilePath(systemHash, String(missing)).c_str()) + "'"));
        // Without an input workspace and core the dynamic buffers cannot be made: none is.
        EXPECT_EQ(left->GetEmissiveTextureData(), nullptr);
        EXPECT_TRUE(left->albedoBuffer == nullptr && left->dynamicMaterialWorkspace == nullptr);
    }
}

TEST_F(GIDataStoreTest, WithoutItsMaterialDataASystemMakesNoDynamicBuffers)
{
    RemoveFile(systemHash, "caw");
    GIDataStore store;
    EXPECT_FALSE(store.LoadSystem(Folder(), systemHash));
    RadiosityData* data = store.FindSystem(systemHash);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Listed(store.GetNewlyLoadedSystems()), std::vector<Hash128>{systemHash});
    EXPECT_EQ(data->GetEmissiveTextureData(), nullptr);
    EXPECT_EQ(data->GetAlbedoBuffer(), nullptr);
    EXPECT_TRUE(data->albedoTextureData == nullptr && data->emissiveBuffer == nullptr && data->dynamicMaterialWorkspace == nullptr);
}

TEST_F(GIDataStoreTest, AProbeSetMissingAFileIsNotKept)
{
    for (const char* missing : {"rpc.sse", "pos"})
    {
        SCOPED_TRACE(missing);
        test::TempFolder other;
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(other.Path(), scene, system));
        ASSERT_TRUE(std::filesystem::remove(other.Join(GetGIDataFilePath(probeSetHash, String(missing)).c_str())));
        test::LogCapture log;
        GIDataStore store;
        EXPECT_FALSE(store.LoadProbeSet(String(other.Path().c_str()), probeSetHash));
        EXPECT_EQ(store.FindProbeSet(probeSetHash), nullptr);
        EXPECT_EQ(store.GetProbeSetCount(), 0u);
        EXPECT_TRUE(store.GetNewlyLoadedProbeSets().Empty());
        EXPECT_EQ(log.Messages().size(), 1u);
    }
}

TEST_F(GIDataStoreTest, UnusedSystemsAreThoseTheManagerDoesNotFindLive)
{
    GIDataStore store;
    ASSERT_TRUE(store.LoadSystem(Folder(), systemHash));
    store.CommitNewlyLoaded();
    struct Live
    {
        Hash128 hash;
        int asked = 0;
    } live{systemHash};
    const auto isLive = [](const Hash128& hash, void* user) {
        Live& l = *static_cast<Live*>(user);
        ++l.asked;
        return hash == l.hash;
    };
    store.RemoveUnused(isLive, &live);
    EXPECT_EQ(live.asked, 1);
    EXPECT_NE(store.FindSystem(systemHash), nullptr);
    live.hash = Hash128();
    store.RemoveUnused(isLive, &live);
    EXPECT_EQ(store.FindSystem(systemHash), nullptr);
    EXPECT_TRUE(store.GetLoadedSystems().Empty());
}

// The manager's loads of requested data into its store: a budget of 0 ends after the first
// system read; with everything loaded the budget comes back whole; a system that cannot be read
// is named by its hash; probe sets load alike.
TEST_F(GIDataStoreTest, TheManagersLoadsSpendTheirBudgetOnlyOnWhatIsMissing)
{
    RealtimeGIManager manager;
    const Hash128 missing = MakeHash(0xFFFFFFFFFFFFFFFFull, 1);
    HashSet128 requested;
    requested.Insert(missing);
    requested.Insert(systemHash);
    test::LogCapture log;
    EXPECT_EQ(manager.LoadSystemData(Folder(), requested, 0), -1);
    EXPECT_NE(manager.GetGIDataStore().FindSystem(systemHash), nullptr);
    EXPECT_EQ(manager.GetGIDataStore().FindSystem(missing), nullptr);
    EXPECT_TRUE(log.Messages().empty());

    const int32_t left = manager.LoadSystemData(Folder(), requested, 100000);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 100000);
    EXPECT_TRUE(log.Contains("Failed loading Enlighten system data for hash: 0xffffffffffffffff0100000000000000"));
    // Nothing left to read: the whole budget, less what a busy machine takes for the walk.
    requested.Remove(missing);
    const int32_t whole = manager.LoadSystemData(Folder(), requested, 5000);
    EXPECT_TRUE(whole > 4000 && whole <= 5000) << whole;

    HashSet128 probeSets;
    probeSets.Insert(probeSetHash);
    EXPECT_EQ(manager.LoadProbeSetData(Folder(), probeSets, 0), -1);
    EXPECT_NE(manager.GetGIDataStore().FindProbeSet(probeSetHash), nullptr);
    const int32_t probeBudget = manager.LoadProbeSetData(Folder(), probeSets, 5000);
    EXPECT_TRUE(probeBudget > 4000 && probeBudget <= 5000) << probeBudget;
}

// A system read in part (its material data missing) stays in the store, so no later slice reads
// it again: the slice that tried it names it, also when that slice ran out of time.
TEST_F(GIDataStoreTest, ASystemReadInPartIsNamedByTheSliceThatRanOutOfTime)
{
    RemoveFile(systemHash, "caw");
    RealtimeGIManager manager;
    HashSet128 requested;
    requested.Insert(systemHash);
    test::LogCapture log;
    EXPECT_EQ(manager.LoadSystemData(Folder(), requested, 0), -1);
    uint8_t bytes[16];
    memcpy(bytes, &systemHash, sizeof(bytes));
    const std::string failure = std::string("Failed loading Enlighten system data for hash: 0x") + FormatBytesHex(bytes).c_str();
    EXPECT_TRUE(log.Contains(failure));
    ASSERT_NE(manager.GetGIDataStore().FindSystem(systemHash), nullptr);
    const size_t logged = log.Messages().size();
    EXPECT_GT(manager.LoadSystemData(Folder(), requested, 5000), 0);
    EXPECT_EQ(log.Messages().size(), logged);
}

// The scene set-up's data part: the systems and probe sets the current lightmap settings' mapping
// names are read into the store and committed; an additive set-up of a scene without systems of
// its own keeps them; a replacing one after the mapping lost them trims the store.
TEST_F(GIDataStoreTest, TheSceneSetUpReadsWhatTheMappingNamesAndTrimsTheStoreToIt)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(settings, nullptr);
    SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenSystemInformation record;
    memcpy(static_cast<void*>(&record.inputSystemHash), &system.guid, 16);
    record.radiositySystemHash = systemHash;
    mapping.GetSystems().push_back(record);
    mapping.GetProbesets().push_back(probeSetHash);
    mapping.SetSingleSceneRange(7);
    {
        test::ConsoleCapture console{true};
        test::LogCapture log;
        RealtimeGIManager manager;
        manager.SetupSceneGI(7, false, Folder(), false);
        GIDataStore& store = manager.GetGIDataStore();
        EXPECT_EQ(Listed(store.GetLoadedSystems()), std::vector<Hash128>{systemHash});
        EXPECT_EQ(Listed(store.GetLoadedProbeSets()), std::vector<Hash128>{probeSetHash});
        EXPECT_TRUE(store.GetNewlyLoadedSystems().Empty());
        EXPECT_NE(manager.GetUpdateManagerIfCreated(), nullptr);

        manager.SetupSceneGI(9, true, Folder(), false);
        EXPECT_NE(store.FindSystem(systemHash), nullptr);

        mapping.Clear();
        manager.SetupSceneGI(7, false, Folder(), false);
        EXPECT_EQ(store.GetSystemCount(), 0u);
        EXPECT_EQ(store.GetProbeSetCount(), 0u);
        EXPECT_TRUE(store.GetLoadedSystems().Empty());
        EXPECT_TRUE(log.Messages().empty());
        // No scene of that handle is loaded: no folder.
        EXPECT_TRUE(RealtimeGIManager::BuildSceneGIDataPath(12345).empty());
    }
    SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    Object::Delete(settings);
}

// A scene of a loaded streamed-scene bundle ("Assets/Maps/Cave.morix" in the archive whose
// mount directory is "BuildPlayer-Cave/"): its GI folder lies beside its scene file inside the
// archive, which holds no such folder but the GI files under "Lightmaps". The scene set-up
// reads the systems and probe sets the mapping names from there; a probe-set core cut short
// there is logged with the kit's text and the loader's, and leaves the system loaded alone.
TEST_F(GIDataStoreTest, AStreamedScenesSetUpReadsItsGIDataFromTheArchivesLightmapsFolder)
{
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    const bool ownScenes = GetSceneManagerPtr() == nullptr;
    if (ownScenes)
        SceneManager::CreateInstance(nullptr);
    InitializeAssetsModule();
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(settings, nullptr);
    SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenSystemInformation record;
    memcpy(static_cast<void*>(&record.inputSystemHash), &system.guid, 16);
    record.radiositySystemHash = systemHash;
    mapping.GetSystems().push_back(record);
    mapping.GetProbesets().push_back(probeSetHash);
    const std::string probeCore = GetGIDataFilePath(probeSetHash, String("rpc.sse")).c_str();

    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged ? "a damaged probe-set core" : "intact files");
        const std::string bundlePath = folder.Join(damaged ? "damaged.bundle" : "cave.bundle");
        {
            AssetBundleWriter writer("BuildPlayer-Cave.sharedAssets");
            writer.GetBundle().SetAssetBundleName(damaged ? "damaged" : "cave");
            writer.GetBundle().SetIsStreamedSceneAssetBundle(true);
            writer.AddRawEntry("Assets/Maps/Cave.morix", 0, 0, 0);
            writer.AddSerializedFile("BuildPlayer-Cave");
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            {
                if (!entry.is_regular_file() || entry.path().extension() == ".bundle")
                    continue;
                const std::string relative = std::filesystem::relative(entry.path(), folder.Path()).string();
                std::ifstream in(entry.path(), std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (damaged && relative == probeCore)
                    bytes.resize(100);
                writer.AddRawFile(("Lightmaps/" + relative).c_str(), bytes.data(), bytes.size());
            }
            ASSERT_TRUE(writer.Write(bundlePath.c_str()));
        }
        AssetBundleLoadFromFileOperation* load = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
        load->SetPath(String(bundlePath.c_str()));
        load->LoadSync();
        AssetBundle* bundle = static_cast<AssetBundle*>(FindInInstanceIDMap(load->GetAssetBundleInstanceID(), false));
        load->Release();
        ASSERT_NE(bundle, nullptr);

        Scene* scene = GetSceneManager().CreateScene();
        ASSERT_NE(scene, nullptr);
        scene->SetPathAndGUID(String("Assets/Maps/Cave.morix"), GUID());
        EXPECT_STREQ(RealtimeGIManager::BuildSceneGIDataPath(scene->GetHandle()).c_str(), "archive:/BuildPlayer-Cave/GI/BuildPlayer-Cave");
        {
            test::LogCapture log;
            std::string kitErrors;
            Geo::SetErrorHandler([](Geo::Severity severity, const char* message, void* user)
                                 { *static_cast<std::string*>(user) += std::to_string(int(severity)) + " " + message + "\n"; },
                                 &kitErrors);
            RealtimeGIManager manager;
            manager.SetupSceneGI(scene->GetHandle(), false, RealtimeGIManager::BuildSceneGIDataPath(scene->GetHandle()), false);
            GIDataStore& store = manager.GetGIDataStore();
            EXPECT_EQ(Listed(store.GetLoadedSystems()), std::vector<Hash128>{systemHash});
            ASSERT_NE(store.FindSystem(systemHash), nullptr);
            EXPECT_NE(store.FindSystem(systemHash)->core, nullptr);
            if (damaged)
            {
                EXPECT_TRUE(store.GetLoadedProbeSets().Empty());
                EXPECT_EQ(store.FindProbeSet(probeSetHash), nullptr);
                EXPECT_EQ(kitErrors, "16 ReadRadProbeSetCore failed : corrupt data\n");
                EXPECT_TRUE(log.Contains("Failed reading from: '" + probeCore + "'."));
            }
            else
            {
                EXPECT_EQ(Listed(store.GetLoadedProbeSets()), std::vector<Hash128>{probeSetHash});
                EXPECT_NE(store.FindProbeSet(probeSetHash), nullptr);
                EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
                EXPECT_EQ(kitErrors, "");
            }
        }
        Geo::SetErrorHandler(nullptr, nullptr);
        GetSceneManager().RemoveScene(scene);
        AssetBundle::Unload(bundle, true, true);
    }
    SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    Object::Delete(settings);
    CleanupAssetsModule();
    if (ownScenes)
        SceneManager::DestroyInstance(nullptr);
    if (ownStore)
        DestroyObjectStore();
}

// The writer's files of a scene description, read by the store through the engine's loaders and
// handed to the kit through its own interface, solve to the NumPy reference of the same
// description.
TEST(GIDataStoreSolve, TheStoresRecordsOfAWrittenSceneSolveToTheNumPyReference)
{
    for (const char* name : {"closed_box", "open_floor"})
    {
        SCOPED_TRACE(name);
        test::TempFolder folder;
        GIDataStore store;
        KitTestObjects::LiveScene live(name, new KitTestObjects::RecordingThreadGroup(2));
        ASSERT_TRUE(live.scene.ok);
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), live.scene.scene, live.scene.system));
        Hash128 systemHash, probeSetHash;
        memcpy(static_cast<void*>(&systemHash), &live.scene.system.dataHash, 16);
        memcpy(static_cast<void*>(&probeSetHash), &live.scene.system.probeSetDataHash, 16);
        const String data(folder.Path().c_str());
        ASSERT_TRUE(store.LoadSystem(data, systemHash));
        ASSERT_TRUE(store.LoadProbeSet(data, probeSetHash));
        RadiosityData* system = store.FindSystem(systemHash);
        ProbeSetData* probes = store.FindProbeSet(probeSetHash);
        live.UseRecords(system->inputWorkspace, system->visibilityData, system->core, system->materialData, probes->core,
                        reinterpret_cast<const float*>(probes->positions->positions.data()));
        ASSERT_TRUE(live.MakeLive());
        KitTestObjects::ExpectSolvedToTheNumPyReference(live);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
