// The lightmap settings manager: its shared data copied on write, the 65533-lightmap limit,
// per-scene ranges and the renderer indices that move when scenes merge and unload, the
// decode values, and the scene-load up-call that reaches it.
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/Assets/SceneLoadServices.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Arbitrary but distinct scene handles. They key the per-scene ranges, so the expected lists below
// name the scene that owns each block of lightmaps.
constexpr int32_t kSceneA = 101;
constexpr int32_t kSceneB = 102;
constexpr int32_t kSceneC = 103;

// Owns the objects that tests create through Make and offers helpers for the current manager,
// lightmap lists and lit renderers. Renderers come from the base world instead and are not in
// m_Objects.
class LightmapSettingsTest : public test::RendererTestWorld
{
protected:
    void TearDown() override
    {
        // The manager slot may still point at an object in m_Objects, so it is emptied before the
        // loop deletes them. The base class is torn down last because its world has to outlive
        // these objects.
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        for (Object* object : m_Objects)
            Object::Delete(object);
        m_Objects.clear();
        test::RendererTestWorld::TearDown();
    }

    // Produces an object of type T through its type record and registers it, since later steps
    // refer to these objects by instance ID. The fixture keeps ownership, so a test must not
    // delete the returned reference.
    template<class T>
    T& Make()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    // Makes a new manager and puts it in the global slot, which is where the static scene
    // callbacks look for the current one. A second call replaces the slot's pointer, while the
    // earlier manager lives on until TearDown. That lets a loop start each case with a fresh
    // current manager.
    LightmapSettings& MakeCurrent()
    {
        LightmapSettings& settings = Make<LightmapSettings>();
        SetGameManagerByIndex(kManagerSlotLightmapSettings, &settings);
        return settings;
    }

    // Builds a list where the number of entries is what matters. With the default colour of 0 an
    // entry refers to no texture, so its three texture IDs resolve to black.
    static dynamic_array<LightmapData> Lightmaps(size_t count, InstanceID colour = 0)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize_initialized(count, LightmapData());
        for (LightmapData& entry : lightmaps)
            entry.m_Lightmap = PPtr<Texture2D>::FromInstanceID(colour);
        return lightmaps;
    }

    // Narrows both indices to the 16 bits the render data stores, so callers pass 0 to 0xFFFF. The
    // tests use 0xFFFF and 0xFFFE as reserved values that no shift may change; other values index
    // a lightmap or a realtime atlas.
    MeshRenderer& MakeLitRenderer(int32_t staticIndex, int32_t realtimeIndex)
    {
        MeshRenderer& renderer = MakeRenderer();
        renderer.GetRenderData().lightmapIndex[kLightmapStatic] = static_cast<uint16_t>(staticIndex);
        renderer.GetRenderData().lightmapIndex[kLightmapDynamic] = static_cast<uint16_t>(realtimeIndex);
        return renderer;
    }

    // Flattens the ranges to triples of scene handle, first index and count, in stored order. For
    // example {101, 0, 3, 103, 3, 4} means scene A owns 0 to 2 and scene C owns 3 to 6, so one
    // comparison checks owner, position and order.
    static std::vector<int32_t> Ranges(const LightmapSettings& settings)
    {
        std::vector<int32_t> flat;
        for (const SceneIndexRange& range : settings.GetSceneLightmapRanges().GetRanges())
            flat.insert(flat.end(), {range.sceneHandle, range.first, range.count});
        return flat;
    }

    // Owned pointers, deleted in creation order by TearDown.
    std::vector<Object*> m_Objects;
};

// Pins the starting values that other tests build on: the Directional mode that merging and
// copying compare against, and the GI and shadowmask defaults that Reset has to bring back.
TEST_F(LightmapSettingsTest, ANewManagerHasOneReferenceDirectionalModeAndDefaultGISettings)
{
    LightmapSettings& settings = Make<LightmapSettings>();
    const SharedLightmapSettingsData& data = settings.GetSharedData();
    EXPECT_EQ(data.GetReferenceCount(), 1);
    EXPECT_EQ(data.GetLightmapsMode(), kLightmapsModeDirectional);
    const GISettings& gi = data.GetGISettings();
    EXPECT_EQ(gi.m_BounceScale, 1.0f);
    EXPECT_EQ(gi.m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(gi.m_AlbedoBoost, 1.0f);
    EXPECT_EQ(gi.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(gi.m_EnvironmentLightingMode, 0u);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    EXPECT_TRUE(settings.GetUseShadowmask());
    EXPECT_EQ(settings.GetLightProbesID(), 0);
}

// The acquire raises the count from 1 to 2, so the first write has to clone the block and drop the
// manager's reference to the old one. A reader holding the old block keeps seeing the values it
// started with.
TEST_F(LightmapSettingsTest, AWriteWhileARenderLoopHoldsTheDataLeavesTheHeldCopyAlone)
{
    LightmapSettings& settings = Make<LightmapSettings>();
    settings.SetLightmaps(Lightmaps(2));
    const LightmapTextureIDs realtime[1] = {{7, 8, 9}};
    settings.SetRealtimeLightmapTextures(realtime, 1);
    SharedLightmapSettingsData* held = settings.AcquireSharedData();
    EXPECT_EQ(held->GetReferenceCount(), 2);

    settings.SetLightmapsMode(kLightmapsModeNonDirectional);
    // By this second write the manager already has its own unshared block, so the change lands in
    // the same copy as the mode. The count of 1 and both new values are checked on that block
    // below.
    settings.GetWritableGISettings().m_IndirectOutputScale = 3.0f;

    EXPECT_NE(&settings.GetSharedData(), held);
    EXPECT_EQ(held->GetReferenceCount(), 1) << "the manager dropped its reference of the old block";
    EXPECT_EQ(held->GetLightmapsMode(), kLightmapsModeDirectional);
    EXPECT_EQ(held->GetGISettings().m_IndirectOutputScale, 1.0f);
    const SharedLightmapSettingsData& now = settings.GetSharedData();
    EXPECT_EQ(now.GetReferenceCount(), 1);
    EXPECT_EQ(now.GetLightmapsMode(), kLightmapsModeNonDirectional);
    // Both tables were copied into storage of their own.
    ASSERT_EQ(now.GetBakedTextures().size(), 2u);
    ASSERT_EQ(now.GetRealtimeTextures().size(), 1u);
    // Comparing the storage addresses shows a deep copy. If the tables shared memory, a later
    // change to one block would show up in the block still being read.
    EXPECT_NE(now.GetBakedTextures().data(), held->GetBakedTextures().data());
    EXPECT_NE(now.GetRealtimeTextures().data(), held->GetRealtimeTextures().data());
    EXPECT_EQ(now.GetRealtimeTextures()[0].directional, 8u);
    // Gives back the last reference to the old block, so held must not be read after this point.
    held->Release();

    // Unshared, a write changes the block in place.
    const SharedLightmapSettingsData* before = &settings.GetSharedData();
    // With a count of 1 there is no other reader to protect, so the address stays the same and no
    // copy is made.
    settings.SetLightmapsMode(kLightmapsModeDirectional);
    EXPECT_EQ(&settings.GetSharedData(), before);
}

// An append is accepted while present plus appended is at most 65533: 65523 + 10 fits exactly and
// 65523 + 11 is one too many. At the limit the highest index is 65532, which stays below the
// reserved renderer values 0xFFFE and 0xFFFF.
TEST_F(LightmapSettingsTest, AppendingStopsAtTheReservedIndices)
{
    const struct
    {
        size_t present;
        size_t appended;
        bool accepted;
    } cases[] = {
        {65523, 10, true}, {65523, 11, false}, {0, 65533, true}, {0, 65534, false}, {5, 0, true},
    };
    for (const auto& c : cases)
    {
        LightmapSettings& settings = Make<LightmapSettings>();
        settings.SetLightmaps(Lightmaps(c.present));
        // The capture starts after SetLightmaps, so the messages counted below come from the
        // append alone.
        test::LogCapture log;
        EXPECT_EQ(settings.AppendLightmaps(kSceneA, Lightmaps(c.appended)), c.accepted) << c.present << " + " << c.appended;
        // A refused append is all or nothing: none of the new entries are added, not even those
        // that would still have fitted.
        const size_t expected = c.accepted ? c.present + c.appended : c.present;
        EXPECT_EQ(settings.GetLightmaps().size(), expected);
        EXPECT_EQ(settings.GetSharedData().GetBakedTextures().size(), expected) << "one texture entry per lightmap";
        if (c.accepted)
        {
            EXPECT_TRUE(log.Messages().empty());
            // Lightmaps given through SetLightmaps belong to no scene but still count towards the
            // position. Appending 10 after 65523 therefore records {101, 65523, 10}.
            if (c.appended > 0)
                EXPECT_EQ(Ranges(settings), (std::vector<int32_t>{kSceneA, int32_t(c.present), int32_t(c.appended)}));
            else
                EXPECT_TRUE(Ranges(settings).empty()) << "an empty list adds no range";
        }
        else
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            // The comparison is exact, so the space at the end of the message is part of what is
            // expected.
            EXPECT_EQ(log.Messages()[0],
                      "Can't append " + std::to_string(c.appended) + " lightmaps, since that would exceed the 65533 lightmaps limit. ");
            EXPECT_TRUE(Ranges(settings).empty());
        }
    }
}

// Each entry fills different slots, so a mix-up between colour, directional and shadow mask would
// show. Unset references and references that cannot be resolved both give the black texture.
TEST_F(LightmapSettingsTest, TheTextureTableHoldsEachLightmapsTexturesAndBlackForTheRest)
{
    Texture2D& colour = Make<Texture2D>();
    Texture2D& mask = Make<Texture2D>();
    LightmapSettings& settings = Make<LightmapSettings>();
    dynamic_array<LightmapData> lightmaps = Lightmaps(2);
    lightmaps[0].m_Lightmap = &colour;
    lightmaps[1].m_ShadowMask = &mask;
    // A non-null reference to an ID that this test gives to no object, which takes a different
    // path from the empty references in the other entry.
    lightmaps[1].m_DirLightmap = PPtr<Texture2D>::FromInstanceID(987654);
    settings.SetLightmaps(lightmaps);
    // This reference is read only before the second SetLightmaps below, which rebuilds the texture
    // table.
    const dynamic_array<LightmapTextureIDs>& table = settings.GetSharedData().GetBakedTextures();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].colour, colour.GetTextureID());
    EXPECT_EQ(table[0].directional, GetBlackTextureID());
    EXPECT_EQ(table[0].shadowMask, GetBlackTextureID());
    EXPECT_EQ(table[1].colour, GetBlackTextureID());
    EXPECT_EQ(table[1].directional, GetBlackTextureID()) << "an unresolvable reference is black";
    EXPECT_EQ(table[1].shadowMask, mask.GetTextureID());
    EXPECT_TRUE(settings.GetSharedData().HasShadowMask());
    lightmaps[1].m_ShadowMask = PPtr<Texture2D>();
    // The shadow mask flag is worked out again on each set. Clearing the single mask has to turn
    // it off, not leave the earlier answer in place.
    settings.SetLightmaps(lightmaps);
    EXPECT_FALSE(settings.GetSharedData().HasShadowMask());
}

// A owns 0 to 2, B owns 3 and 4, and C owns 5 to 8. The renderers sit at 1, 4 and 8, and two more
// carry reserved values that have to come through each unload unchanged.
TEST_F(LightmapSettingsTest, UnloadingAnEarlierSceneLowersTheLaterRenderersIndices)
{
    LightmapSettings& settings = MakeCurrent();
    settings.AppendLightmaps(kSceneA, Lightmaps(3));
    settings.AppendLightmaps(kSceneB, Lightmaps(2));
    settings.AppendLightmaps(kSceneC, Lightmaps(4));
    MeshRenderer& ofA = MakeLitRenderer(1, 0xFFFF);
    MeshRenderer& ofB = MakeLitRenderer(4, 0xFFFF);
    MeshRenderer& ofC = MakeLitRenderer(8, 0xFFFF);
    MeshRenderer& reserved = MakeLitRenderer(0xFFFE, 0xFFFE);
    MeshRenderer& none = MakeLitRenderer(0xFFFF, 0xFFFF);

    // Removing B: {first after B = 5, -2}.
    const int64_t shift = settings.RemoveSceneLightmaps(kSceneB);
    EXPECT_EQ(static_cast<uint32_t>(shift), 5u);
    // The result packs two values: the low 32 bits hold the first index to move and the high 32
    // bits hold the signed change. The cast to unsigned keeps the right shift free of sign bits,
    // and the cast to int32_t then restores the sign of -2.
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint64_t>(shift) >> 32), -2);
    EXPECT_EQ(Ranges(settings), (std::vector<int32_t>{kSceneA, 0, 3, kSceneC, 3, 4}));
    EXPECT_EQ(settings.GetLightmaps().size(), 7u);
    // The same shift through the unload callback, on the renderers: A stays, C moves down.
    settings.AppendLightmaps(kSceneB, Lightmaps(2));
    // At this point A is 0 to 2, C is 3 to 6 and B is 7 and 8. Removing A gives a shift of -3 from
    // index 3, so 4 becomes 1 and 8 becomes 5. The direct RemoveSceneLightmaps call above changed
    // the lists but no renderer, which is why ofC still starts from 8.
    GetEngineCallbacks().sceneUnloaded.Invoke(kSceneA);
    EXPECT_EQ(Ranges(settings), (std::vector<int32_t>{kSceneC, 0, 4, kSceneB, 4, 2}));
    EXPECT_EQ(ofA.GetRenderData().lightmapIndex[kLightmapStatic], 1) << "below the shift's first index";
    EXPECT_EQ(ofB.GetRenderData().lightmapIndex[kLightmapStatic], 1);
    EXPECT_EQ(ofC.GetRenderData().lightmapIndex[kLightmapStatic], 5);
    EXPECT_EQ(reserved.GetRenderData().lightmapIndex[kLightmapStatic], 0xFFFE);
    EXPECT_EQ(reserved.GetRenderData().lightmapIndex[kLightmapDynamic], 0xFFFE);
    EXPECT_EQ(none.GetRenderData().lightmapIndex[kLightmapStatic], 0xFFFF);

    // Unloading the scene appended last moves nobody.
    GetEngineCallbacks().sceneUnloaded.Invoke(kSceneB);
    EXPECT_EQ(Ranges(settings), (std::vector<int32_t>{kSceneC, 0, 4}));
    EXPECT_EQ(ofC.GetRenderData().lightmapIndex[kLightmapStatic], 5);
    // Four lightmaps are removed here, yet nothing follows them, so there is no shift to report.
    // The next call returns the same value for a scene without a range, so a caller cannot use it
    // to tell whether anything was removed.
    EXPECT_EQ(settings.RemoveSceneLightmaps(kSceneC), kNoLightmapShift);
    EXPECT_EQ(settings.RemoveSceneLightmaps(kSceneA), kNoLightmapShift) << "a scene without a range";
    EXPECT_TRUE(settings.GetLightmaps().empty());
}

// SetLightmaps replaces the list, so the old ranges no longer describe it. Had the range {A, 0, 3}
// survived, unloading A would have cut the four new lightmaps to one and moved the renderer from 3
// to 0.
TEST_F(LightmapSettingsTest, SetLightmapsForgetsTheSceneRanges)
{
    LightmapSettings& settings = MakeCurrent();
    settings.AppendLightmaps(kSceneA, Lightmaps(3));
    settings.AppendLightmaps(kSceneB, Lightmaps(2));
    settings.SetLightmaps(Lightmaps(4));
    EXPECT_TRUE(Ranges(settings).empty());
    MeshRenderer& renderer = MakeLitRenderer(3, 0xFFFF);
    GetEngineCallbacks().sceneUnloaded.Invoke(kSceneA);
    EXPECT_EQ(settings.GetLightmaps().size(), 4u) << "no range, no removal";
    EXPECT_EQ(renderer.GetRenderData().lightmapIndex[kLightmapStatic], 3);
    // Handing the manager its own list keeps it.
    settings.SetLightmaps(settings.GetLightmaps());
    // The argument was the manager's own list. A setter that cleared its storage before reading
    // the argument would end up with 0 entries here.
    EXPECT_EQ(settings.GetLightmaps().size(), 4u);
}

// A realtime-GI stand-in that records what the lightmap settings tell it.
struct RealtimeGICalls
{
    // Scene handle and load mode of each call, in call order.
    std::vector<std::pair<int32_t, int32_t>> loaded;
    std::vector<int32_t> removed;
    // Returned to the manager when it asks for the realtime format. The default of 4 differs from
    // the HDR format, so it selects the other decode values.
    int32_t format = 4;
};
// The interface lambdas capture nothing, so they reach the running fixture's record through this
// pointer. It is valid only between SetUp and TearDown.
RealtimeGICalls* s_Calls = nullptr;

// Adds a recording realtime-GI interface to the base fixture, so tests can check which scenes were
// announced as loaded or removed and can choose the realtime format.
class LightmapSettingsSceneTest : public LightmapSettingsTest
{
protected:
    void SetUp() override
    {
        LightmapSettingsTest::SetUp();
        s_Calls = &m_Calls;
        m_Interface.OnSceneLoaded = [](int32_t scene, int32_t mode) { s_Calls->loaded.emplace_back(scene, mode); };
        // Records just the argument pattern that means removal: not additive, an empty path and
        // the remove flag set. A call with other arguments is ignored and so shows up as a missing
        // entry in the removed list.
        m_Interface.UpdateSceneSystems = [](int32_t scene, bool additive, const char* path, bool remove) {
            if (!additive && path[0] == '\0' && remove)
                s_Calls->removed.push_back(scene);
        };
        m_Interface.GetRealtimeLightmapFormat = [] { return s_Calls->format; };
        SetRealtimeGIInterface(&m_Interface);
    }
    void TearDown() override
    {
        SetRealtimeGIInterface(nullptr);
        s_Calls = nullptr;
        LightmapSettingsTest::TearDown();
    }

    // A mapping of the given systems, each in its own atlas with one renderer.
    static void GiveSystems(LightmapSettings& settings, int32_t count)
    {
        // System i covers renderer i alone and uses atlas i, whose first system is i. Since each
        // mapping counts from 0, merging two of them only works if the second one's indices are
        // offset. Entries are appended, so calling this twice on one mapping would repeat the
        // indices.
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        for (int32_t i = 0; i < count; ++i)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = 5000 + i;
            renderer.systemId = i;
            mapping.GetRenderers().push_back(renderer);
            EnlightenSystemInformation system;
            system.rendererIndex = static_cast<uint32_t>(i);
            system.rendererSize = 1;
            system.atlasIndex = i;
            mapping.GetSystems().push_back(system);
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = i;
            mapping.GetSystemAtlases().push_back(atlas);
        }
        // Built last, once the renderer list that it indexes is complete.
        mapping.BuildRendererIndex();
    }

    RealtimeGICalls m_Calls;
    // Registered by address, so it has to stay alive until TearDown withdraws it.
    RealtimeGIModuleInterface m_Interface;
};

// The current manager has 2 lightmaps and 3 atlases, so loaded renderers move by 2 in the static
// index and by 3 in the realtime one. For lit, 2 + 2 and 1 + 3 both give 4.
TEST_F(LightmapSettingsSceneTest, AnAdditiveLoadMergesLightmapsAndMovesTheLoadedRenderers)
{
    LightmapSettings& current = MakeCurrent();
    current.AppendLightmaps(kSceneA, Lightmaps(2));
    GiveSystems(current, 3);
    // Assigns the three systems already present to scene A, so that unloading A later knows which
    // systems to remove.
    current.GetEnlightenSceneMapping().SetSingleSceneRange(kSceneA);
    MeshRenderer& old = MakeLitRenderer(1, 2);

    LightmapSettings& loaded = Make<LightmapSettings>();
    loaded.SetLightmaps(Lightmaps(3));
    loaded.SetLightmapsMode(kLightmapsModeNonDirectional);
    GiveSystems(loaded, 2);
    MeshRenderer& lit = MakeLitRenderer(2, 1);
    MeshRenderer& unlit = MakeLitRenderer(0xFFFF, 0xFFFE);
    // The renderer lit comes before the settings object, so its offsets must be applied whatever
    // the order of the list. The renderer old is left out on purpose and has to keep its index.
    const InstanceID objects[] = {lit.GetInstanceID(), loaded.GetInstanceID(), unlit.GetInstanceID()};

    test::LogCapture log;
    LightmapSettings::OnSceneLoaded(kSceneB, objects, 3, 1);
    // The two modes differ, which gives one warning. The merge still goes ahead and the current
    // manager's mode wins.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: "
                                 "Non-Directional. Will use: Directional.");
    EXPECT_EQ(current.GetLightmapsMode(), kLightmapsModeDirectional);
    EXPECT_EQ(current.GetLightmaps().size(), 5u);
    EXPECT_EQ(Ranges(current), (std::vector<int32_t>{kSceneA, 0, 2, kSceneB, 2, 3}));
    EXPECT_EQ(lit.GetRenderData().lightmapIndex[kLightmapStatic], 4);
    EXPECT_EQ(lit.GetRenderData().lightmapIndex[kLightmapDynamic], 4) << "after the three atlases present";
    EXPECT_EQ(unlit.GetRenderData().lightmapIndex[kLightmapStatic], 0xFFFF);
    EXPECT_EQ(unlit.GetRenderData().lightmapIndex[kLightmapDynamic], 0xFFFE);
    EXPECT_EQ(old.GetRenderData().lightmapIndex[kLightmapStatic], 1) << "only loaded objects move";
    const EnlightenSceneMapping& mapping = current.GetEnlightenSceneMapping();
    ASSERT_EQ(mapping.GetSystems().size(), 5u);
    // The loaded mapping's second system used atlas 1; behind three existing atlases it becomes 4.
    EXPECT_EQ(mapping.GetSystems()[4].atlasIndex, 4);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 2u);
    EXPECT_EQ(mapping.GetSceneRanges()[1].sceneHandle, kSceneB);
    EXPECT_EQ(m_Calls.loaded, (std::vector<std::pair<int32_t, int32_t>>{{kSceneB, 1}}));

    // Unloading the first scene moves the merged renderer's both indices down.
    GetEngineCallbacks().sceneUnloaded.Invoke(kSceneA);
    EXPECT_EQ(m_Calls.removed, std::vector<int32_t>{kSceneA});
    // The two indices move by different amounts, because A owned 2 lightmaps but 3 atlases: 4 - 2
    // is 2 and 4 - 3 is 1. The reserved 0xFFFE is still left alone.
    EXPECT_EQ(lit.GetRenderData().lightmapIndex[kLightmapStatic], 2);
    EXPECT_EQ(lit.GetRenderData().lightmapIndex[kLightmapDynamic], 1);
    EXPECT_EQ(unlit.GetRenderData().lightmapIndex[kLightmapDynamic], 0xFFFE);
    EXPECT_EQ(current.GetLightmaps().size(), 3u);
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetSystems().size(), 2u);
}

// Modes 0 and 2 credit the current manager's own 2 lightmaps to the new scene and ignore the 3 of
// the loaded object. Modes 1 and 5 merge, so the new scene gets {B, 2, 3} out of 5. Modes 3 and 4
// change neither list nor ranges.
TEST_F(LightmapSettingsSceneTest, TheLoadModesDecideBetweenReplacingMergingAndNothing)
{
    const struct
    {
        int32_t mode;
        std::vector<int32_t> ranges;
        size_t lightmaps;
    } cases[] = {
        {0, {kSceneB, 0, 2}, 2}, {2, {kSceneB, 0, 2}, 2}, {1, {kSceneB, 2, 3}, 5}, {5, {kSceneB, 2, 3}, 5}, {3, {}, 2}, {4, {}, 2},
    };
    for (const auto& c : cases)
    {
        // The record is shared by the whole test, so it is emptied to let each case expect exactly
        // one call.
        m_Calls.loaded.clear();
        LightmapSettings& current = MakeCurrent();
        current.SetLightmaps(Lightmaps(2));
        GiveSystems(current, 1);
        LightmapSettings& loaded = Make<LightmapSettings>();
        loaded.SetLightmaps(Lightmaps(3));
        const InstanceID objects[] = {loaded.GetInstanceID()};
        LightmapSettings::OnSceneLoaded(kSceneB, objects, 1, c.mode);
        EXPECT_EQ(Ranges(current), c.ranges) << c.mode;
        EXPECT_EQ(current.GetLightmaps().size(), c.lightmaps) << c.mode;
        const bool replaced = c.mode == 0 || c.mode == 2;
        // A replacing load gives the existing system a scene range. In the merging cases the
        // loaded object has no systems, so the mapping gains no range.
        EXPECT_EQ(current.GetEnlightenSceneMapping().GetSceneRanges().size(), replaced ? 1u : 0u) << c.mode;
        EXPECT_EQ(m_Calls.loaded, (std::vector<std::pair<int32_t, int32_t>>{{kSceneB, c.mode}})) << "told in every mode";
    }
    // A replacing load with no lightmaps leaves the ranges as they were.
    LightmapSettings& empty = MakeCurrent();
    empty.AppendLightmaps(kSceneA, Lightmaps(1));
    // Drops the range made by the append above, and the empty append that follows adds none. The
    // load therefore starts with no lightmaps and no ranges.
    empty.SetLightmaps(dynamic_array<LightmapData>(kMemTempAlloc));
    empty.AppendLightmaps(kSceneA, Lightmaps(0));
    LightmapSettings::OnSceneLoaded(kSceneB, nullptr, 0, 0);
    // A load that skipped the empty check would have recorded {B, 0, 0} here.
    EXPECT_TRUE(Ranges(empty).empty());
}

TEST_F(LightmapSettingsSceneTest, AnAdditiveSceneWithoutLightmapsChangesNothing)
{
    LightmapSettings& current = MakeCurrent();
    current.AppendLightmaps(kSceneA, Lightmaps(2));
    LightmapSettings& loaded = Make<LightmapSettings>();
    // The mode differs on purpose, so a comparison made before the check for lightmaps would log a
    // warning.
    loaded.SetLightmapsMode(kLightmapsModeNonDirectional);
    // An offset applied by mistake would turn the static index 1 into 3, as the current manager
    // holds 2 lightmaps.
    MeshRenderer& lit = MakeLitRenderer(1, 1);
    const InstanceID objects[] = {lit.GetInstanceID(), loaded.GetInstanceID()};
    test::LogCapture log;
    LightmapSettings::OnSceneLoaded(kSceneB, objects, 2, 1);
    EXPECT_TRUE(log.Messages().empty()) << "no mode warning without lightmaps";
    EXPECT_EQ(lit.GetRenderData().lightmapIndex[kLightmapStatic], 1);
    EXPECT_EQ(Ranges(current), (std::vector<int32_t>{kSceneA, 0, 2}));
    // Without a loaded lightmap settings object nothing happens either, nor when the loaded
    // one is the current manager itself.
    LightmapSettings::OnSceneLoaded(kSceneC, objects, 1, 1);
    // The count of 1 in the call above cuts the list to lit alone, so that load has no settings
    // object to merge.
    EXPECT_EQ(current.GetLightmaps().size(), 2u);
    GiveSystems(current, 2);
    // Merging the manager into itself would double its 2 lightmaps and 2 systems to 4 each.
    const InstanceID itself[] = {current.GetInstanceID()};
    LightmapSettings::OnSceneLoaded(kSceneC, itself, 1, 1);
    EXPECT_EQ(current.GetLightmaps().size(), 2u);
    EXPECT_EQ(current.GetEnlightenSceneMapping().GetSystems().size(), 2u);
}

// Drives the same merge through the function pointer that scene loading calls, with an awake queue
// in place of an ID array. The additive mode arrives as 1, and lit moves from 0 to 2 behind the
// two existing lightmaps.
TEST_F(LightmapSettingsSceneTest, TheSceneLoadReachesTheManagerThroughItsUpCall)
{
    const SceneLoadServices* services = GetSceneLoadServices();
    ASSERT_NE(services, nullptr);
    ASSERT_NE(services->lightmapSettingsSceneLoaded, nullptr);
    LightmapSettings& current = MakeCurrent();
    current.AppendLightmaps(kSceneA, Lightmaps(2));
    LightmapSettings& loaded = Make<LightmapSettings>();
    loaded.SetLightmaps(Lightmaps(1));
    MeshRenderer& lit = MakeLitRenderer(0, 0xFFFF);
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(&loaded);
    queue.Add(&lit);
    services->lightmapSettingsSceneLoaded(kSceneB, queue, SceneLoadMode::Additive);
    EXPECT_EQ(current.GetLightmaps().size(), 3u);
    EXPECT_EQ(lit.GetRenderData().lightmapIndex[kLightmapStatic], 2);
    EXPECT_EQ(m_Calls.loaded, (std::vector<std::pair<int32_t, int32_t>>{{kSceneB, 1}}));
}

// The HDR format needs no scaling, so x is 1; other formats, and a missing interface, give 5.
TEST_F(LightmapSettingsSceneTest, TheRealtimeDecodeValuesFollowTheFormat)
{
    LightmapSettings& settings = Make<LightmapSettings>();
    m_Calls.format = kRealtimeLightmapHDRFormat;
    EXPECT_EQ(settings.GetRealtimeLightmapDecodeValues(), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    m_Calls.format = 4;
    EXPECT_EQ(settings.GetRealtimeLightmapDecodeValues(), Vector4f(5.0f, 1.0f, 0.0f, 0.0f));
    SetRealtimeGIInterface(nullptr);
    EXPECT_EQ(settings.GetRealtimeLightmapDecodeValues().x, 5.0f) << "no realtime GI, no HDR format";
}

// The usage mode and colour space of entry 0 choose the values. The two textures get different
// usage modes, so the expected result is tied to the first one.
TEST_F(LightmapSettingsTest, TheBakedDecodeValuesComeFromTheFirstLightmap)
{
    LightmapSettings& settings = Make<LightmapSettings>();
    EXPECT_EQ(settings.GetLightmapDecodeValues(), GetTextureDecodeValues(0, 0)) << "no lightmaps";
    Texture2D& first = Make<Texture2D>();
    first.SetUsageMode(2);
    Texture2D& second = Make<Texture2D>();
    second.SetUsageMode(1);
    dynamic_array<LightmapData> lightmaps = Lightmaps(2);
    lightmaps[0].m_Lightmap = &first;
    lightmaps[1].m_Lightmap = &second;
    settings.SetLightmaps(lightmaps);
    EXPECT_EQ(settings.GetLightmapDecodeValues(), GetTextureDecodeValues(2, first.GetActiveTextureColorSpace()));
    // Guards the check above: if modes 2 and 0 gave equal values, a manager that ignored its
    // lightmaps could pass as well.
    EXPECT_NE(GetTextureDecodeValues(2, 0), GetTextureDecodeValues(0, 0)) << "the case tells the modes apart";
}

// Each value is first moved away from its default, so a Reset that did too little or too much
// would show. The GI settings and shadowmask flag return to their defaults, while the lightmap
// list and the mode stay.
TEST_F(LightmapSettingsTest, ResetRestoresTheGISettingsAndKeepsTheLightmaps)
{
    LightmapSettings& settings = Make<LightmapSettings>();
    settings.SetLightmaps(Lightmaps(2));
    settings.SetUseShadowmask(false);
    settings.SetLightmapsMode(kLightmapsModeNonDirectional);
    settings.GetWritableGISettings().m_AlbedoBoost = 4.0f;
    settings.GetWritableGISettings().m_EnableRealtimeLightmaps = false;
    settings.Reset();
    EXPECT_TRUE(settings.GetUseShadowmask());
    EXPECT_EQ(settings.GetSharedData().GetGISettings().m_AlbedoBoost, 1.0f);
    EXPECT_TRUE(settings.GetSharedData().GetGISettings().m_EnableRealtimeLightmaps);
    EXPECT_EQ(settings.GetLightmaps().size(), 2u);
    EXPECT_EQ(settings.GetLightmapsMode(), kLightmapsModeNonDirectional);
}
// The lightmaps, their ranges, the probes ID, the mapping and the realtime textures go to the new
// scene's manager. Its mode, GI settings and shadowmask flag stay its own, so those are set to
// non-default values first.
TEST_F(LightmapSettingsTest, TheNewActiveSceneTakesTheLightmapsAndKeepsItsOwnSettings)
{
    LightmapSettings& previous = Make<LightmapSettings>();
    previous.AppendLightmaps(kSceneA, Lightmaps(3));
    previous.SetLightProbesID(4321);
    previous.GetEnlightenSceneMapping().GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
    const LightmapTextureIDs realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    previous.SetRealtimeLightmapTextures(realtime, 2);
    previous.SetLightmapsMode(kLightmapsModeDirectional);
    LightmapSettings& next = Make<LightmapSettings>();
    next.SetLightmapsMode(kLightmapsModeNonDirectional);
    next.GetWritableGISettings().m_BounceScale = 7.0f;
    next.SetUseShadowmask(false);

    class Scene from(kSceneA, kMemBaseObject);
    class Scene to(kSceneB, kMemBaseObject);
    // A scene's manager array starts at the first level manager, so the global slot number has to
    // be reduced by that base.
    const int slot = kManagerSlotLightmapSettings - kFirstLevelManagerSlot;
    from.levelManagers[slot] = previous.GetInstanceID();
    GetEngineCallbacks().activeSceneChanged.Invoke(&from, &to);
    EXPECT_TRUE(next.GetLightmaps().empty()) << "the new scene has no lightmap settings";
    to.levelManagers[slot] = next.GetInstanceID();
    // With no new scene there is nowhere to move the data, so the callback has to accept a null
    // pointer and change nothing.
    GetEngineCallbacks().activeSceneChanged.Invoke(&from, nullptr);
    EXPECT_TRUE(next.GetLightmaps().empty());

    GetEngineCallbacks().activeSceneChanged.Invoke(&from, &to);
    EXPECT_EQ(next.GetLightmaps().size(), 3u);
    // The range keeps scene A's handle although the manager now belongs to scene B, so a later
    // unload of A can still find these lightmaps.
    EXPECT_EQ(Ranges(next), (std::vector<int32_t>{kSceneA, 0, 3}));
    EXPECT_EQ(next.GetLightProbesID(), 4321);
    EXPECT_EQ(next.GetEnlightenSceneMapping().GetSystemAtlases().size(), 1u);
    EXPECT_EQ(next.GetSharedData().GetBakedTextures().size(), 3u);
    ASSERT_EQ(next.GetSharedData().GetRealtimeTextures().size(), 2u);
    EXPECT_EQ(next.GetSharedData().GetRealtimeTextures()[1].shadowMask, 6u);
    EXPECT_EQ(next.GetLightmapsMode(), kLightmapsModeNonDirectional);
    EXPECT_EQ(next.GetSharedData().GetGISettings().m_BounceScale, 7.0f);
    EXPECT_FALSE(next.GetUseShadowmask());
    // The fixture owns both managers and deletes them in TearDown, so the scenes give up their IDs
    // before they go out of scope.
    from.levelManagers[slot] = 0;
    to.levelManagers[slot] = 0;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
