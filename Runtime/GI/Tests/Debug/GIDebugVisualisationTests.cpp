// The GI debug view's state without a device: the start-up entry that makes it, the cycle list
// of a scene mapping (a chunked terrain listed once), instance and system skips with their
// wrapping, the cycle mode's resets, the texture keys' versions, and Render keeping or replacing
// the texture of a selected system.
#include "Runtime/GI/Debug/GIDebugVisualisation.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GI/Debug/GIDebugTexture.h"
#include "Runtime/GI/Tests/Fixtures/GIDebugTestScene.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GIDebugVisualisationTest : public test::GIDebugSceneTest
{
protected:
    void SetUp() override
    {
        GIDebugSceneTest::SetUp();
        ASSERT_TRUE(HasGIDebugVisualisationState()) << "made at start-up";
        state = GetGIDebugVisualisationState();
        Restore();
    }
    void TearDown() override
    {
        Restore();
        if (m_ModuleStarted)
        {
            ShutdownRealtimeGIModule();
            GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
        }
        for (Object* object : m_Objects)
            Object::Delete(object);
        GIDebugSceneTest::TearDown();
    }
    void Restore()
    {
        state->SetCycleMode(false);
        state->ResetTexture();
        state->cyclePaused = false;
        state->cycleIndex = 0;
        state->selectedRenderer = 0;
        state->selectedSystem = Hash128();
        state->textureType = GITextureType::Irradiance;
    }
    // A loaded object to stand for a renderer of the mapping.
    int32_t MakeRendererObject()
    {
        Object* object = ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Objects.push_back(object);
        return object->GetInstanceID();
    }
    // Systems of the GUIDs (1, s) with one renderer record each for the system indices given.
    std::vector<int32_t> MapRenderers(const std::vector<int>& systemOfRenderer)
    {
        std::vector<int32_t> ids;
        int systems = 0;
        for (int s : systemOfRenderer)
            systems = s + 1 > systems ? s + 1 : systems;
        for (int s = 0; s < systems; ++s)
        {
            EnlightenSystemInformation system;
            system.inputSystemHash = Hash128{1, uint64_t(s) + 1};
            Mapping().GetSystems().push_back(system);
        }
        for (int s : systemOfRenderer)
        {
            EnlightenRendererInformation record;
            record.renderer = MakeRendererObject();
            record.systemId = s;
            ids.push_back(record.renderer);
            Mapping().GetRenderers().push_back(record);
        }
        Mapping().BuildRendererIndex();
        return ids;
    }
    const GIDebugVisualisationHooks& Hooks()
    {
        const GIDebugVisualisationHooks* hooks = GetGIDebugVisualisationHooks();
        EXPECT_NE(hooks, nullptr);
        return *hooks;
    }

    GIDebugVisualisationState* state = nullptr;
    std::vector<Object*> m_Objects;
    bool m_ModuleStarted = false;
};

TEST_F(GIDebugVisualisationTest, TheStateStartsOnIrradianceWithPointFilteringAndATwoSecondCycle)
{
    GIDebugVisualisationState fresh;
    EXPECT_EQ(fresh.textureType, GITextureType::Irradiance);
    EXPECT_EQ(fresh.filterMode, 0);
    EXPECT_EQ(fresh.cycleInterval, 2.0f);
    EXPECT_EQ(fresh.selectedRenderer, 0);
    EXPECT_FALSE(fresh.cycleMode);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetGIDebugVisualisationState()) % 16, 0u) << "16-aligned";
    ASSERT_NE(GetGIDebugVisualisationHooks(), nullptr) << "the state's record is installed with it";
    EXPECT_EQ(Hooks().GetTextureType(), 3);
}

TEST_F(GIDebugVisualisationTest, SkippingInstancesWrapsByTheCountWithItsSign)
{
    const std::vector<int32_t> ids = MapRenderers({0, 1, 2, 3, 4});
    struct Case
    {
        int32_t from;
        int32_t count;
        int32_t to;
    };
    for (const Case& c : {Case{0, -1, 4}, Case{4, 7, 1}, Case{2, 0, 2}, Case{1, -6, 0}, Case{3, 12, 0}, Case{0, 5, 0}})
    {
        state->cycleIndex = c.from;
        state->CycleSkipInstances(c.count);
        EXPECT_EQ(state->cycleIndex, c.to) << c.from << " by " << c.count;
        EXPECT_EQ(state->selectedRenderer, ids[size_t(c.to)]) << c.from << " by " << c.count;
        EXPECT_EQ(state->selectedSystem, (Hash128{1, uint64_t(c.to) + 1}));
    }
}

TEST_F(GIDebugVisualisationTest, SkippingSystemsPassesOverTheSelectedSystemsRenderersAndStopsWhenNoOtherIsLeft)
{
    const std::vector<int32_t> ids = MapRenderers({0, 0, 1, 1, 2});
    state->CycleSkipInstances(0);
    ASSERT_EQ(state->selectedRenderer, ids[0]);
    struct Case
    {
        int32_t count;
        int32_t to;
    };
    // From system 0 at 0: on to 2 (system 1); two on: 3 is system 1 again, so 4 (system 2), then
    // 0; back one: 4 (system 2)... and -1 from 4 lands on 3 (system 1, the first one of another).
    for (const Case& c : {Case{1, 2}, Case{2, 0}, Case{-1, 4}, Case{-1, 3}, Case{0, 3}})
    {
        state->CycleSkipSystems(c.count);
        EXPECT_EQ(state->cycleIndex, c.to) << c.count;
        EXPECT_EQ(state->selectedRenderer, ids[size_t(c.to)]) << c.count;
    }
}

TEST_F(GIDebugVisualisationTest, SkippingSystemsOverOneSystemChangesNothing)
{
    const std::vector<int32_t> ids = MapRenderers({0, 0, 0});
    state->cycleIndex = 1;
    state->CycleSkipInstances(0);
    state->CycleSkipSystems(1);
    EXPECT_EQ(state->cycleIndex, 1);
    EXPECT_EQ(state->selectedRenderer, ids[1]);
    state->CycleSkipSystems(-3);
    EXPECT_EQ(state->cycleIndex, 1);
    // An index the list has shrunk under is brought into range first, so the turn still ends.
    state->cycleIndex = 9;
    state->CycleSkipSystems(1);
    EXPECT_EQ(state->cycleIndex, 2);
}

TEST_F(GIDebugVisualisationTest, PlayingTwiceKeepsTheSelectionAndStoppingClearsIt)
{
    const std::vector<int32_t> ids = MapRenderers({0, 1, 2});
    const GIDebugVisualisationHooks& hooks = Hooks();
    hooks.PlayCycleMode();
    EXPECT_TRUE(hooks.GetCycleMode());
    EXPECT_EQ(state->selectedRenderer, ids[0]);
    hooks.CycleSkipInstances(2);
    hooks.PauseCycleMode();
    EXPECT_TRUE(hooks.GetCyclePaused());
    hooks.PlayCycleMode();
    EXPECT_FALSE(hooks.GetCyclePaused());
    EXPECT_EQ(state->cycleIndex, 2) << "the mode did not change";
    EXPECT_EQ(state->selectedRenderer, ids[2]);
    hooks.StopCycleMode();
    EXPECT_FALSE(hooks.GetCycleMode());
    EXPECT_EQ(state->cycleIndex, 0);
    EXPECT_EQ(state->selectedRenderer, 0);
    EXPECT_EQ(state->selectedSystem, Hash128());
}

TEST_F(GIDebugVisualisationTest, AChunkedTerrainIsListedOnceThroughItsFirstChunksRenderer)
{
    // Renderer 0 a mesh of system 0; the terrain's 2 x 2 chunks are systems 1 to 4 with one
    // record each (records 1 to 4, all the terrain); renderer 5 a mesh of system 5.
    const std::vector<int32_t> ids = MapRenderers({0, 1, 2, 3, 4, 5});
    for (uint32_t s = 0; s < 6; ++s)
    {
        Mapping().GetSystems()[s].rendererIndex = s;
        Mapping().GetSystems()[s].rendererSize = 1;
    }
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 1;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    Mapping().GetTerrainChunkRecords().push_back(chunks);
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildGIDebugCycleList(Mapping(), entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].renderer->GetInstanceID(), ids[0]);
    EXPECT_EQ(entries[1].renderer->GetInstanceID(), ids[1]);
    EXPECT_EQ(entries[1].guid, (Hash128{1, 2}));
    EXPECT_EQ(entries[2].renderer->GetInstanceID(), ids[5]);
    EXPECT_EQ(entries[2].guid, (Hash128{1, 6}));
}

TEST_F(GIDebugVisualisationTest, ASceneWithoutGIRenderersSelectsAndDrawsNothing)
{
    InitializeRealtimeGIModule(nullptr);
    m_ModuleStarted = true;
    const GIDebugVisualisationHooks& hooks = Hooks();
    hooks.PlayCycleMode();
    hooks.CycleSkipInstances(3);
    hooks.CycleSkipSystems(-1);
    EXPECT_EQ(state->selectedRenderer, 0);
    EXPECT_EQ(state->cycleIndex, 0);
    state->nextCycleTime = 0.0;
    hooks.Render();
    EXPECT_EQ(state->selectedRenderer, 0);
    EXPECT_EQ(state->texture, nullptr);
}

TEST_F(GIDebugVisualisationTest, KeysChangeWithTheSystemTheKindAndOnlyTheVersionOfTheirKind)
{
    RealtimeGIManager manager;
    const Hash128 system{5, 6};
    const Hash128 albedo = GetDebugTextureKey(manager, system, GITextureType::Albedo);
    EXPECT_NE(albedo, GetDebugTextureKey(manager, Hash128{5, 7}, GITextureType::Albedo));
    EXPECT_NE(albedo, GetDebugTextureKey(manager, system, GITextureType::Emissive));
    // The key is the type hashed with the system's words as seeds, chained with the version.
    Hash128 expected = system;
    const int32_t type = 1, version = 0;
    SpookyHash128(&type, 4, expected);
    SpookyHash128(&version, 4, expected);
    EXPECT_EQ(albedo, expected);
    Hash128 charting = system;
    const int32_t chartingType = 0;
    SpookyHash128(&chartingType, 4, charting);
    EXPECT_EQ(GetDebugTextureKey(manager, system, GITextureType::Charting), charting) << "no version for charting";
    EXPECT_NE(GetDebugTextureKey(manager, system, GITextureType::Irradiance), GetDebugTextureKey(manager, system, GITextureType::Directionality));
}

TEST_F(GIDebugVisualisationTest, RenderFetchesTheTextureOnceAndAgainAfterTheTypeChanges)
{
    InitializeRealtimeGIModule(nullptr);
    m_ModuleStarted = true;
    RealtimeGIManager& manager = *GetRealtimeGIManager();
    const int32_t renderer = MakeRendererObject();
    const test::MappedSystem mapped = AddSystem(test::ClusterRowScene("debug_render", 4), {renderer});
    SetUpSceneGI(manager);
    ASSERT_NE(manager.FindLiveSystem(mapped.dataHash), nullptr);

    state->textureType = GITextureType::Albedo;
    state->CycleSkipInstances(0);
    ASSERT_EQ(state->selectedRenderer, renderer);
    ASSERT_EQ(state->selectedSystem, mapped.guid);
    Hooks().Render();
    Texture2D* first = state->texture;
    ASSERT_NE(first, nullptr);
    const InstanceID firstID = first->GetInstanceID();
    EXPECT_EQ(state->textureKey, GetDebugTextureKey(manager, mapped.guid, GITextureType::Albedo));
    Hooks().Render();
    EXPECT_EQ(state->texture, first) << "nothing changed: the texture is kept";

    Hooks().SetTextureType(int32_t(GITextureType::InputWorkspace));
    EXPECT_EQ(state->texture, first) << "replaced at the next Render only";
    Hooks().Render();
    ASSERT_NE(state->texture, nullptr);
    EXPECT_NE(state->texture->GetInstanceID(), firstID);
    EXPECT_EQ(FindInInstanceIDMap(firstID, false), nullptr) << "the old texture is deleted";
    EXPECT_EQ(state->texture->GetDataWidth(), 2) << "4 points: 2 x 3";
    EXPECT_EQ(state->texture->GetDataHeight(), 3);

    // The texture's own filter mode is put back after drawing with point filtering.
    state->texture->SetFilterMode(kTexFilterBilinear);
    Hooks().Render();
    EXPECT_EQ(state->texture->GetSettings().filterMode, int32_t(kTexFilterBilinear));

    // A texture deleted elsewhere (the engine's teardown deletes every object before the
    // runtime's clean-up frees the state) is forgotten, not used or deleted again: the next
    // Render fetches a new one, and a reset after another such deletion deletes nothing.
    const InstanceID heldID = state->texture->GetInstanceID();
    Object::Delete(state->texture);
    Hooks().Render();
    ASSERT_NE(state->texture, nullptr);
    EXPECT_NE(state->texture->GetInstanceID(), heldID);
    EXPECT_EQ(state->textureID, state->texture->GetInstanceID());
    Object::Delete(state->texture);
    Hooks().ResetTexture();
    EXPECT_EQ(state->texture, nullptr);
    EXPECT_EQ(state->textureID, 0);
    EXPECT_EQ(state->textureKey, Hash128());
}

TEST_F(GIDebugVisualisationTest, WithoutAManagerRenderNeitherCyclesNorFetches)
{
    const std::vector<int32_t> ids = MapRenderers({0, 1});
    Hooks().PlayCycleMode();
    state->nextCycleTime = 0.0;
    Hooks().Render();
    EXPECT_EQ(state->cycleIndex, 0);
    EXPECT_EQ(state->texture, nullptr);
    // With the manager, a due cycle steps on by one.
    InitializeRealtimeGIModule(nullptr);
    m_ModuleStarted = true;
    state->nextCycleTime = 0.0;
    Hooks().Render();
    EXPECT_EQ(state->cycleIndex, 1);
    EXPECT_EQ(state->selectedRenderer, ids[1]);
    EXPECT_GT(state->nextCycleTime, 0.0);
    // Paused, it does not.
    Hooks().PauseCycleMode();
    state->nextCycleTime = 0.0;
    Hooks().Render();
    EXPECT_EQ(state->cycleIndex, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
