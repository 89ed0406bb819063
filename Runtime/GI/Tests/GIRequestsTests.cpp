// The realtime-GI manager's requests and the fast emissive path: the environment a script gives
// (its float count checked) and the resend a frame makes after UpdateEnvironment, the terrain
// rectangles' chunk systems, renderers queued once, the ready systems' buffers handed to the
// solver or refused with their texts, the extraction slice dropping what it cannot extract, the
// unfinished frames' rule, the convergence rows, and the emission colour laid over one material's
// clusters in linear space with both kit calls made even when the first fails.
#include "Runtime/GI/RealtimeGIManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Names = std::vector<std::string>;

// Copies the 16 bytes of the GUID's words unchanged, so the hash compares equal to one read from
// the same bytes elsewhere. The cast to void* tells the compiler that writing over the object's
// raw bytes is meant.
Hash128 HashOf(const Geo::GeoGuid& words)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &words, 16);
    return hash;
}

// Filters the kit's journal down to the wanted names, in the order the calls were made. Taking the
// journal empties it, so each call reports only what happened since the last one, and entries with
// other names are lost with it: a test asks for all the names it cares about in one call.
Names KitCallsNamed(std::initializer_list<const char*> wanted)
{
    Names names;
    for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
        for (const char* name : wanted)
            if (entry.name == name)
                names.push_back(entry.name);
    return names;
}

// Runs each test on a null graphics device with a registered LightmapSettings that has realtime
// lightmaps switched on. The tests build their own RealtimeGIManager as a local, so it is gone
// before TearDown takes the settings and the device away.
class GIRequestsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are one global object. They are copied here and put back in TearDown,
        // so the values set below do not reach later tests.
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().maxTextureSize = 16384;
        GraphicsCapabilitiesInstance().npotSupport = 2;
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        // The thread running the test is made the owner of the backend device, since the tests
        // call into the managers directly from it.
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        // Set before a test body constructs its manager, so that every manager made in these tests
        // finds realtime lightmaps enabled.
        settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    }
    void TearDown() override
    {
        // The journal and the injected failure belong to the kit, not to the fixture. Resetting
        // both here covers a test that stopped at a failed ASSERT between switching them on and
        // off.
        Enlighten::EnableJournal(false);
        Enlighten::InjectFailure(nullptr);
        // The manager slot is emptied before the settings are deleted, so the slot does not point
        // to a deleted object at any moment.
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        Object::Delete(settings);
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
    }
    EnlightenSceneMapping& Mapping() { return settings->GetEnlightenSceneMapping(); }

    // The closed box's data written and mapped as one system whose renderers are its patches.
    void MapClosedBox(RealtimeGIManager& manager)
    {
        // The loaded scene is kept in the fixture because the tests read its cluster tables and
        // hashes after this helper has returned.
        scene = std::make_unique<PatchSceneFixture::LoadedScene>("closed_box");
        ASSERT_TRUE(scene->ok);
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scene->scene, scene->system));
        EnlightenSystemInformation system;
        // A system has two hashes and the tests use both: the GUID names it in requests such as
        // ApplyAlbedo and in the pending list, the data hash finds its loaded data and its live
        // system. Swapping them makes the lookups miss.
        system.inputSystemHash = HashOf(scene->system.guid);
        system.radiositySystemHash = HashOf(scene->system.dataHash);
        // The system owns the renderers from rendererIndex on, rendererSize of them. Being the
        // only system, it starts at 0 and takes one renderer for each patch.
        system.rendererIndex = 0;
        system.rendererSize = uint32_t(scene->scene.patches.size());
        Mapping().GetSystems().push_back(system);
        for (size_t patch = 0; patch < scene->scene.patches.size(); ++patch)
        {
            EnlightenRendererInformation renderer;
            // The ids are made up and no renderer objects stand behind them: patch 2 is renderer
            // 5002. The order of the patches is the order of the renderers.
            renderer.renderer = kFirstRenderer + int32_t(patch);
            renderer.systemId = 0;
            // The instance hash is the material GUID that the data writer gave the patch. A
            // request that names the renderer can thus reach that material's clusters in the
            // system's data.
            renderer.instanceHash = HashOf(GIDataWriter::PatchMaterialGuid(scene->scene, int(patch)));
            Mapping().GetRenderers().push_back(renderer);
        }
        // Built only after the last renderer has been added, because the index describes the list
        // as it stands at this moment.
        Mapping().BuildRendererIndex();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 32;
        atlas.atlasHash = Hash128{77, 7};
        Mapping().GetSystemAtlases().push_back(atlas);
        // The handle 1 given here is the one SetupSceneGI is called with below; the two must agree
        // for the system to be found as part of the scene.
        Mapping().SetSingleSceneRange(1);
        manager.SetupSceneGI(1, false, String(folder.Path().c_str()), true);
        // The system is live as soon as SetupSceneGI returns, with no frame step in between, and
        // it is found by its data hash.
        ASSERT_NE(manager.FindLiveSystem(system.radiositySystemHash), nullptr);
    }

    static constexpr int32_t kFirstRenderer = 5000;
    test::ConsoleCapture m_Console{true};
    test::TempFolder folder;
    // TearDown takes this device out of the globals before the fixture's members are destroyed, so
    // the globals never outlive it.
    NullGfxDevice device;
    GraphicsCapabilities m_SavedCaps;
    LightmapSettings* settings = nullptr;
    std::unique_ptr<PatchSceneFixture::LoadedScene> scene;
};

TEST(FastAlbedoUpdates, GammaToLinearTakesEachChannelOnItsOwnAndKeepsAlpha)
{
    // ((0.5 + 0.055) / 1.055)^2.4, 1, 2^2.2 and 0.04045 / 12.92 in single precision (NumPy).
    const ColorRGBA linear = GIGammaToLinear(ColorRGBA(0.5f, 1.0f, 2.0f, 0.3f));
    EXPECT_NEAR(linear.r, 0.21404114f, 1e-6f);
    EXPECT_EQ(linear.g, 1.0f);
    // Above 1 the curve is a plain power of 2.2. Carrying the sRGB segment on would give ((2 +
    // 0.055) / 1.055)^2.4, about 4.95, which the tolerance tells apart from 4.594794.
    EXPECT_NEAR(linear.b, 4.594794f, 1e-5f);
    EXPECT_EQ(linear.a, 0.3f);
    // 0.04045 is the last value of the linear segment, so it is divided by 12.92 and not raised to
    // a power.
    EXPECT_FLOAT_EQ(GIGammaToLinear(0.04045f), 0.003130805f);
    EXPECT_EQ(GIGammaToLinear(0.0f), 0.0f);
}

TEST_F(GIRequestsTest, AnEmissionColourReachesItsMaterialsClustersAndBothKitCallsAreMadeEvenAfterAFailure)
{
    RealtimeGIManager manager;
    MapClosedBox(manager);
    RadiosityData* data = manager.GetGIDataStore().FindSystem(HashOf(scene->system.dataHash));
    ASSERT_NE(data, nullptr);
    // The material of patch 2 is addressed by the same GUID the data writer stored, so only the
    // clusters made from that patch should change.
    const Hash128 material = HashOf(GIDataWriter::PatchMaterialGuid(scene->scene, 2));
    ASSERT_TRUE(SetSystemMaterialEmissiveColour(material, data, ColorRGBA(0.5f, 1.0f, 2.0f, 1.0f)));
    const float* colours = Enlighten::GetEmissiveColours(data->GetEmissiveBuffer());
    ASSERT_NE(colours, nullptr);
    int coloured = 0;
    // Each cluster has three consecutive floats in the buffer. Clusters of the other patches must
    // still be zero, which shows that the colour did not spill over to a neighbouring material.
    for (int32_t cluster = 0; cluster < scene->system.clusterCount; ++cluster)
    {
        const bool ofPatch = scene->system.clusterPatch[size_t(cluster)] == 2;
        coloured += ofPatch ? 1 : 0;
        EXPECT_NEAR(colours[3 * cluster + 0], ofPatch ? 0.21404114f : 0.0f, 1e-6f) << cluster;
        // Green can be compared exactly because 1 maps to exactly 1; red and blue go through a
        // power and get a tolerance.
        EXPECT_EQ(colours[3 * cluster + 1], ofPatch ? 1.0f : 0.0f) << cluster;
        EXPECT_NEAR(colours[3 * cluster + 2], ofPatch ? 4.594794f : 0.0f, 1e-5f) << cluster;
    }
    // Without this count the loop would also pass if patch 2 had no cluster at all and every
    // expectation were zero.
    EXPECT_GT(coloured, 0);

    Enlighten::EnableJournal(true);
    // Throws away whatever the journal already holds, so that the next reading starts with the
    // call made below.
    Enlighten::TakeJournal();
    // Makes the first of the two kit calls fail. The result must be false, yet the journal must
    // show the second call as well, in this order.
    Enlighten::InjectFailure("InitialiseMaterialEmissiveAsDynamic");
    EXPECT_FALSE(SetSystemMaterialEmissiveColour(material, data, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(KitCallsNamed({"InitialiseMaterialEmissiveAsDynamic", "SetMaterialEmissiveColour"}),
              (Names{"InitialiseMaterialEmissiveAsDynamic", "SetMaterialEmissiveColour"}));
    // The failure stays injected until it is cleared, and the requests below are expected to
    // succeed.
    Enlighten::InjectFailure(nullptr);

    // Through the request: the renderer's system is ready for the hand-over, once.
    EXPECT_TRUE(manager.SetEmissive(kFirstRenderer + 2, ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f)));
    // The second request carries another colour but names the same renderer. Its system is already
    // in the ready list, so the list stays at one entry.
    EXPECT_TRUE(manager.SetEmissive(kFirstRenderer + 2, ColorRGBA(0.3f, 0.2f, 0.2f, 1.0f)));
    EXPECT_EQ(manager.GetAlbedoReadySystems().size(), 1u);
    EXPECT_FALSE(manager.SetEmissive(kFirstRenderer + 100, ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f))) << "not in the mapping";
}

TEST_F(GIRequestsTest, WithoutMaterialDataTheFastPathAllocatesNothing)
{
    // A default-constructed RadiosityData holds no material data. It is refused in the same way as
    // a null pointer, with false and without a crash.
    RadiosityData data;
    EXPECT_FALSE(SetSystemMaterialEmissiveColour(Hash128{1, 2}, &data, ColorRGBA(1, 1, 1, 1)));
    EXPECT_FALSE(SetSystemMaterialEmissiveColour(Hash128{1, 2}, nullptr, ColorRGBA(1, 1, 1, 1)));
}

TEST_F(GIRequestsTest, TheEnvironmentTakesExactlyItsFloatsAndIsSentAgainAfterAnUpdateRequest)
{
    RealtimeGIManager manager;
    // Asking for the update manager creates it. Doing so before the journal is enabled keeps any
    // calls made at its creation out of the readings below.
    ASSERT_NE(manager.GetUpdateManager(), nullptr);
    Enlighten::EnableJournal(true);
    Enlighten::TakeJournal();
    // 8 * 8 * 24 is 1536 floats, the one count that is accepted with data. One float fewer, 1535,
    // is refused below.
    std::vector<float> environment(8 * 8 * 24, 0.25f);
    EXPECT_TRUE(manager.SetEnvironmentData(environment.data(), environment.size()));
    // ClearEnvironment is among the wanted names although it is not expected, which proves that
    // giving an environment does not clear the old one first.
    EXPECT_EQ(KitCallsNamed({"UpdateEnvironment", "RelightAll", "ClearEnvironment"}), (Names{"UpdateEnvironment", "RelightAll"}));
    EXPECT_FALSE(manager.SetEnvironmentData(environment.data(), environment.size() - 1));
    // A refused environment must not reach the solver at all. The previous reading emptied the
    // journal, so an empty result here speaks for the refused call alone.
    EXPECT_EQ(KitCallsNamed({"UpdateEnvironment", "RelightAll"}), Names{});
    // Gives the manager a hash other than the default, so the reset by the null environment below
    // can be seen.
    manager.SetEnvironmentHash(Hash128{3, 4});
    EXPECT_TRUE(manager.SetEnvironmentData(nullptr, 0));
    EXPECT_EQ(manager.GetEnvironmentHash(), Hash128());

    // The scene's environment has no hash of its own yet: a frame after UpdateEnvironment finds
    // the hash changed and clears the solver's environment; the next frame finds nothing to do.
    manager.Update();
    // The journal was last read before the null environment was set, so this covers that call and
    // the frame together: neither cleared or relit anything.
    EXPECT_EQ(KitCallsNamed({"ClearEnvironment", "RelightAll"}), Names{});
    manager.UpdateEnvironment();
    // UpdateEnvironment does not clear the environment itself. It sets the hash to all ones, a
    // value that differs from the scene's, and the next frame acts on the difference.
    EXPECT_EQ(manager.GetEnvironmentHash(), (Hash128{~0ull, ~0ull}));
    manager.Update();
    EXPECT_EQ(KitCallsNamed({"ClearEnvironment", "RelightAll"}), (Names{"ClearEnvironment", "RelightAll"}));
    manager.Update();
    EXPECT_EQ(KitCallsNamed({"ClearEnvironment", "RelightAll"}), Names{});
}

TEST_F(GIRequestsTest, ATerrainRectangleQueuesTheChunkSystemsItTouches)
{
    // A 4 x 4 chunked terrain: system k is chunk (k % 4, k / 4), the terrain the first system's
    // first renderer.
    constexpr int32_t kTerrain = 900;
    // One system and one renderer are added for each chunk. The GUID's first word is k + 1, so
    // that no system has the zero GUID; the expected lists below are therefore one higher than the
    // system ids.
    for (int k = 0; k < 16; ++k)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = Hash128{uint64_t(k) + 1, 0};
        system.rendererIndex = uint32_t(k);
        system.rendererSize = 1;
        Mapping().GetSystems().push_back(system);
        EnlightenRendererInformation renderer;
        // Only system 0 carries the terrain's id. The others get 1000 + k, so renderer 1003 used
        // further down belongs to system 3.
        renderer.renderer = k == 0 ? kTerrain : 1000 + k;
        renderer.systemId = k;
        Mapping().GetRenderers().push_back(renderer);
    }
    EnlightenTerrainChunksInformation chunks;
    // The chunk systems are found by counting on from this id, row by row, so the sixteen systems
    // must lie next to each other in the mapping.
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 4;
    chunks.numChunksInY = 4;
    Mapping().GetTerrainChunkRecords().push_back(chunks);
    Mapping().BuildRendererIndex();
    struct Row
    {
        Rectf rectangle;
        std::vector<uint64_t> systems; // first words of the queued GUIDs
    };
    // A chunk is 0.25 wide. The first rectangle runs from 0.3 to 0.7, that is 1.2 to 2.8 chunks,
    // so it touches chunks 1 and 2 on both axes: systems 5, 6, 9 and 10, whose GUIDs start with 6,
    // 7, 10 and 11. The last two rectangles lie wholly beyond the terrain and must not be clamped
    // onto its border chunks.
    const Row rows[] = {
        {Rectf(0.3f, 0.3f, 0.4f, 0.4f), {6, 7, 10, 11}},
        {Rectf(0.3f, 0.3f, 0.2f, 0.2f), {6}}, // 0.5 / 0.25 is exactly 2, an exclusive end
        {Rectf(0.0f, 0.0f, 1.0f, 1.0f), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {Rectf(1.5f, 1.5f, 0.2f, 0.2f), {}},
        {Rectf(-2.0f, -2.0f, 0.5f, 0.5f), {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rectangle.x << "," << row.rectangle.y << " " << row.rectangle.width << "x" << row.rectangle.height);
        // A new manager for each row starts with an empty pending list, so one rectangle's systems
        // cannot hide those missing from the next.
        RealtimeGIManager manager;
        // The answer is true for the rectangles off the terrain too: it says that the renderer is
        // known, not that something was queued.
        EXPECT_TRUE(manager.UpdateGIMaterialsForTerrain(kTerrain, row.rectangle));
        std::vector<uint64_t> queued;
        for (const Hash128& guid : manager.GetPendingAlbedoSystems())
        {
            uint64_t words[2];
            memcpy(words, &guid, 16);
            queued.push_back(words[0]);
        }
        // Compares the order as well as the set: systems are queued along x first and then along
        // y.
        EXPECT_EQ(queued, row.systems);
    }
    // A renderer that is no chunked terrain queues its own system, once however often asked.
    RealtimeGIManager manager;
    EXPECT_TRUE(manager.UpdateGIMaterialsForTerrain(1003, Rectf(0, 0, 1, 1)));
    // Both requests lead to system 3, the first by way of the terrain call falling back to the
    // plain renderer, so the second finds it already queued.
    EXPECT_TRUE(manager.UpdateGIMaterialsForRenderer(1003));
    EXPECT_EQ(manager.GetPendingAlbedoSystems().size(), 1u);
    EXPECT_FALSE(manager.UpdateGIMaterialsForRenderer(4242)) << "not in the mapping";
}

TEST_F(GIRequestsTest, ReadySystemsAreHandedOverOrRefusedWithTheirTexts)
{
    RealtimeGIManager manager;
    MapClosedBox(manager);
    {
        // The capture lives in its own scope, so its error does not turn up in the exact list of
        // messages checked at the end of the test.
        test::LogCapture log;
        EXPECT_FALSE(manager.ApplyAlbedo(Hash128{5, 5}));
        EXPECT_TRUE(log.Contains("Failed to apply albedo. SystemCoreData 00000000000000000000000000000000 not found."));
    }
    Enlighten::EnableJournal(true);
    Enlighten::TakeJournal();
    EXPECT_TRUE(manager.ApplyAlbedo(HashOf(scene->system.guid)));
    // The hand-over runs through the update manager's queue. The flush makes sure the kit call has
    // been made before the journal is read.
    manager.GetUpdateManagerIfCreated()->Flush();
    EXPECT_EQ(KitCallsNamed({"SetAlbedoData"}), Names{"SetAlbedoData"});

    // The extraction slice: without a graphics device nothing is extracted, and the pending
    // system leaves the list with the device's error alone.
    manager.GetPendingAlbedoSystems().clear();
    manager.GetAlbedoReadySystems().clear();
    manager.ResetAllAlbedo();
    ASSERT_EQ(manager.GetPendingAlbedoSystems().size(), 1u);
    manager.GetPendingAlbedoSystems().push_back(Hash128{~0ull, 1}); // a system without data: dropped quietly
    test::LogCapture log;
    // True here means that no pending system is left, not that something was extracted: both
    // entries are dropped, and neither becomes ready.
    EXPECT_TRUE(manager.ProcessPendingAlbedo(1000));
    EXPECT_TRUE(manager.GetPendingAlbedoSystems().empty());
    EXPECT_TRUE(manager.GetAlbedoReadySystems().empty());
    // The whole list is compared, so one message is allowed and no more: the entry without data
    // adds none.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Error: Global Illumination requires a graphics device to render albedo."});
}

TEST_F(GIRequestsTest, OnTheNullDeviceAlbedoIsNotDrawnAndTheDestinationIsLeftAlone)
{
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    // Filled with a marker that a clear to black or white would overwrite, so all 256 bytes show
    // whether the refused call wrote anything.
    std::vector<uint8_t> destination(8 * 8 * 4, 0xEE);
    test::LogCapture log;
    EXPECT_FALSE(ExtractAlbedo(8, 8, objects, destination.data(), 0, 0, GIMetaAlbedo, false, nullptr));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Error: Global Illumination requires a graphics device to render albedo."});
    for (uint8_t byte : destination)
        ASSERT_EQ(byte, 0xEE);
}

TEST(RealtimeGIFrameStep, UnfinishedExtractionHoldsTheStepWhileThePendingListShrinksAndRunsItEveryFifthFrame)
{
    struct Row
    {
        bool finished;
        // The sizes of the pending list before and after the extraction slice; the list shrinks
        // when pending is below previous.
        int32_t previous, pending;
        bool goesOn;
        // The counter's value after the call, which is also the value the next row starts from.
        int32_t unfinishedAfter;
    };
    // From unfinished frames 0: four frames that do not shrink wait, the fifth runs and resets;
    // a shrinking list waits whatever the count; a finished extraction leaves the count.
    const Row rows[] = {
        {false, 3, 3, false, 1}, {false, 3, 3, false, 2}, {false, 3, 3, false, 3}, {false, 3, 3, false, 4},
        {false, 3, 3, true, 0},  {false, 3, 4, false, 1}, {false, 4, 2, false, 2}, {true, 2, 2, true, 2},
        {false, 2, 2, false, 3}, {false, 2, 2, false, 4}, {false, 5, 2, false, 5}, {false, 2, 2, true, 0},
    };
    // Carried through all rows by reference, so the rows form one sequence and cannot be
    // reordered. The eleventh row brings the count to 5 but still waits, because its list shrinks
    // from 5 to 2; the twelfth does not shrink, so it runs and resets the count to 0.
    int32_t unfinished = 0;
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_EQ(RealtimeGIManager::ContinueAfterExtraction(rows[i].finished, rows[i].previous, rows[i].pending, unfinished), rows[i].goesOn)
            << "row " << i;
        EXPECT_EQ(unfinished, rows[i].unfinishedAfter) << "row " << i;
    }
}

TEST_F(GIRequestsTest, ConvergenceNeedsSettledSolutionsAndUploadedValidSlots)
{
    {
        RealtimeGIManager manager;
        EXPECT_TRUE(manager.IsConverged()) << "no live systems";
    }
    // One record is shared by all the rows below. Slot 0 holds the irradiance, slot 1 the
    // directionality and slot 2 the assembled atlas.
    RealtimeAtlasTextures record;
    Texture2D* textures[3] = {BuildSystemTexture(4, 4, GITextureType::Irradiance), BuildSystemTexture(4, 4, GITextureType::Directionality),
                              BuildSystemTexture(4, 4, GITextureType::Directionality)};
    for (int slot = 0; slot < 3; ++slot)
    {
        ASSERT_NE(textures[slot], nullptr);
        // The record keeps instance ids and not pointers, which is how a deleted texture can be
        // noticed at the end of the test.
        record.textureIDs[slot] = textures[slot]->GetInstanceID();
    }
    struct Row
    {
        const char* name;
        bool dirty[3];
        bool valid[3];
        bool directional;
        bool converged;
    };
    // Slots 0 and 2 count in both modes, slot 1 only in the directional one: the same flags with
    // slot 1 not valid converge in the fourth row and fail in the fifth.
    const Row rows[] = {
        {"all uploaded and valid", {false, false, false}, {true, true, true}, true, true},
        {"irradiance dirty", {true, false, false}, {true, true, true}, false, false},
        {"irradiance not valid", {false, false, false}, {false, true, true}, false, false},
        {"directionality not valid, non-directional", {false, false, false}, {true, false, true}, false, true},
        {"directionality not valid, directional", {false, false, false}, {true, false, true}, true, false},
        {"directionality dirty, non-directional", {false, true, false}, {true, true, true}, false, true},
        {"assembled atlas not valid", {false, false, false}, {true, true, false}, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The mode is set before the manager is made, because the update manager takes it over
        // when it is created.
        settings->SetLightmapsMode(row.directional ? kLightmapsModeDirectional : kLightmapsModeNonDirectional);
        RealtimeGIManager manager;
        ASSERT_NE(manager.GetUpdateManager(), nullptr); // takes the lightmaps mode
        // The system has no solution data, and the first row still expects convergence, so the
        // texture slots alone decide the result here.
        AtlasedSystem system;
        system.atlas = &record;
        for (int slot = 0; slot < 3; ++slot)
        {
            record.dirty[slot] = row.dirty[slot];
            record.valid[slot] = row.valid[slot];
        }
        manager.GetLiveSystems().GetSystemsByGuid().Append(Hash128{9, 9}, &system);
        EXPECT_EQ(manager.IsConverged(), row.converged);
        // The map holds a pointer to a local. The system is declared after the manager and so
        // destroyed before it, which is why the entry has to go first.
        manager.GetLiveSystems().GetSystemsByGuid().Remove(Hash128{9, 9});
        // The record belongs to the test and not to the system, so the link is cut before the
        // system is destroyed.
        system.atlas = nullptr;
    }
    // A slot whose texture is gone is not asked.
    Object::Delete(textures[2]);
    // The same flags as in the last row, which was not converged. With the texture deleted the
    // slot no longer counts, and the answer turns to true.
    record.valid[2] = false;
    record.dirty[0] = record.dirty[1] = false;
    record.valid[0] = record.valid[1] = true;
    RealtimeGIManager manager;
    AtlasedSystem system;
    system.atlas = &record;
    manager.GetLiveSystems().GetSystemsByGuid().Append(Hash128{9, 9}, &system);
    EXPECT_TRUE(manager.IsConverged());
    manager.GetLiveSystems().GetSystemsByGuid().Remove(Hash128{9, 9});
    system.atlas = nullptr;
    Object::Delete(textures[0]);
    Object::Delete(textures[1]);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
