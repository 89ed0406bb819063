// OcclusionCullingSettings and the renderable scene's attach of baked data: the stored form
// against bytes written by hand, the static-renderer table merged across loaded scenes (node i
// holds baked object i, placeholders where a renderer is not loaded), the portal table of any
// data's settings, the portal states, and the hostile tables that must be skipped.
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Tests/Fixtures/OcclusionSceneWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds small baked data sets and scenes whose settings refer to them, attaches them to the
// renderable scene and checks the node, portal index and gate bit each object ends with. The tests
// share a chain of indices: a baked object's user value names a slot in the merged renderer table,
// a scene's entry says where its own renderers start in that table, and the renderer found there
// goes to the node numbered like the baked object. Gates name portals the same way, with values
// counted on after the renderers. Data, settings and lists are filled before the attach, which
// reads them.
const GUID kSceneA(0x11, 0x22, 0x33, 0x44);
const GUID kSceneB(0x55, 0x66, 0x77, 0x88);

class OcclusionCullingSettingsTest : public test::OcclusionSceneWorld
{
protected:
    // Baked objects at x = 0, 2, 4, ... whose user values are the given slots.
    static OcclusionBakeDescription Objects(const std::vector<int32_t>& slots)
    {
        OcclusionBakeDescription bake;
        bake.cells.push_back(occlusion::Box{{-50, -50, -50}, {50, 50, 50}});
        // List order is object order: for {2, 0, 3, 1}, object 0 at x = 0 carries user value 2 and
        // object 3 at x = 6 carries 1.
        for (size_t i = 0; i < slots.size(); ++i)
            bake.objects.push_back({Cube(2.0f * static_cast<float>(i), 0, -10), slots[i]});
        return bake;
    }

    // expected[i] is the renderer wanted at node i, with null for a placeholder. The links are
    // checked both ways: the node must know its baked object, and the renderer must know its node.
    // A wrong count ends this helper before expected could be indexed past its end, but the
    // calling test goes on.
    static void ExpectStaticNodes(const std::vector<RendererCore*>& expected)
    {
        RenderableScene& scene = Scene();
        ASSERT_EQ(scene.GetStaticCount(), static_cast<int32_t>(expected.size()));
        for (int32_t i = 0; i < scene.GetStaticCount(); ++i)
        {
            EXPECT_EQ(scene.GetNode(i).renderer, expected[static_cast<size_t>(i)]) << "node " << i;
            EXPECT_EQ(scene.GetNode(i).occlusionIndex, i) << "node " << i;
            // A placeholder has no renderer whose handle could be compared.
            if (Renderer* renderer = Renderer::FromCore(scene.GetNode(i).renderer))
            {
                EXPECT_EQ(renderer->GetSceneHandle(), i);
            }
        }
    }
};

TEST_F(OcclusionCullingSettingsTest, TheBinaryFormIsGuidDataThenAlignedRendererAndPortalLists)
{
    OcclusionCullingSettings& settings = MakeScene(kSceneA);
    test::HandWrittenBytes bytes;
    bytes.Word(1).Word(2).Word(3).Word(4).Reference(501, 0);
    // The second renderer is a null reference. It must stay in the list as ID 0, because a
    // renderer's position is its slot and dropping one would shift those after it.
    bytes.Int32(2).Reference(601, 0).Reference(0, 0).Align();
    bytes.Int32(1).Reference(701, 0).Align();
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), settings), bytes.Size());
    EXPECT_EQ(settings.GetSceneGUID(), GUID(1, 2, 3, 4));
    ASSERT_EQ(settings.GetStaticRenderers().size(), 2u);
    EXPECT_EQ(settings.GetStaticRenderers()[0].GetInstanceID(), 601);
    EXPECT_EQ(settings.GetStaticRenderers()[1].GetInstanceID(), 0);
    ASSERT_EQ(settings.GetPortals().size(), 1u);
    EXPECT_EQ(settings.GetPortals()[0].GetInstanceID(), 701);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(settings);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
    EXPECT_FALSE(settings.HasOcclusionData()) << "instance 501 names nothing";
}

// The first stored form carried the baked bytes; they are refused with the error, and an
// empty list loads silently.
struct VersionOneSettings
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    // A value that differs from the scene's own GUID, so the test can tell that it came from the
    // old data.
    GUID guid = GUID(9, 9, 9, 9);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Align();
        transfer.Transfer(guid, "m_SceneGUID");
    }
};

TEST_F(OcclusionCullingSettingsTest, VersionOneBakedBytesAreOutOfDate)
{
    OcclusionCullingSettings& settings = MakeScene(kSceneA);
    // The log is captured afresh in each pass, so the error of the first pass cannot count in the
    // second.
    for (bool withBytes : {true, false})
    {
        VersionOneSettings old;
        if (withBytes)
            old.bytes.push_back(7);
        // The image holds the old layout with its own type tree, under the current class's name,
        // so the settings read it as their own earlier form.
        test::StoredLayoutImage<VersionOneSettings> image(old, "OcclusionCullingSettings");
        test::LogCapture log;
        test::ReadObjectWithStoredTree(image.tree, image.bytes, settings);
        EXPECT_EQ(log.Contains("Occlusion culling data is out of date. Please rebake"), withBytes);
        EXPECT_EQ(log.Records().size(), withBytes ? 1u : 0u);
        // The GUID stands after the baked bytes and must arrive in both passes: refusing the bytes
        // does not end the read.
        EXPECT_EQ(settings.GetSceneGUID(), GUID(9, 9, 9, 9));
    }
}

TEST_F(OcclusionCullingSettingsTest, TwoScenesBakedTogetherPutTheirRenderersAtTheirOffsets)
{
    // In no settings list, so it must end behind the static block: the four static nodes take 0 to
    // 3 and this one gets 4, although it was made first.
    MeshRenderer& dynamicRenderer = MakeRenderer("Dynamic");
    MeshRenderer& a0 = MakeRenderer("A0");
    MeshRenderer& a1 = MakeRenderer("A1");
    MeshRenderer& b0 = MakeRenderer("B0");
    MeshRenderer& b1 = MakeRenderer("B1");
    // Baked object i names table slot {2, 0, 3, 1}[i]; the table is A's two then B's two.
    OcclusionCullingData& data = MakeData(Objects({2, 0, 3, 1}), {Entry(kSceneA, 0, 2), Entry(kSceneB, 2, 2)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    OcclusionCullingSettings& b = MakeScene(kSceneB);
    // Both scenes must refer to the same data object for their renderers to be merged into one
    // table.
    for (OcclusionCullingSettings* settings : {&a, &b})
        settings->SetOcclusionCullingData(&data);
    a.GetStaticRenderers().push_back(&a0);
    a.GetStaticRenderers().push_back(&a1);
    b.GetStaticRenderers().push_back(&b0);
    b.GetStaticRenderers().push_back(&b1);

    Scene().AttachOcclusionData();
    EXPECT_EQ(Scene().GetOcclusionData(), data.GetRuntimeData());
    // The merged table is A0, A1, B0, B1. Objects 0 to 3 name slots 2, 0, 3, 1, which gives B0,
    // A0, B1, A1.
    ExpectStaticNodes({&b0, &a0, &b1, &a1});
    EXPECT_EQ(Scene().GetNodeCount(), 5);
    EXPECT_EQ(dynamicRenderer.GetSceneHandle(), 4);
    EXPECT_EQ(Scene().GetPortalStates(), nullptr) << "no portals";

    // Detaching keeps every renderer and forgets the indices.
    Scene().DetachOcclusionData();
    EXPECT_EQ(Scene().GetStaticCount(), 0);
    EXPECT_EQ(Scene().GetNodeCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Scene().GetNode(i).occlusionIndex, -1);
}

TEST_F(OcclusionCullingSettingsTest, RenderersOfScenesNotLoadedGetPlaceholders)
{
    MeshRenderer& a0 = MakeRenderer("A0");
    MeshRenderer& b0 = MakeRenderer("B0");
    OcclusionCullingData& data = MakeData(Objects({1, 0}), {Entry(kSceneA, 0, 1), Entry(kSceneB, 1, 1)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    OcclusionCullingSettings& b = MakeScene(kSceneB);
    a.SetOcclusionCullingData(&data);
    b.SetOcclusionCullingData(&data);
    a.GetStaticRenderers().push_back(&a0);
    b.GetStaticRenderers().push_back(&b0);
    // The state changes only after B's list is filled, so B0 is left out because of its scene's
    // state and not for want of an entry.
    SceneAt(1).SetLoadingState(SceneLoadingState::NotLoaded);

    Scene().AttachOcclusionData();
    // Object 0 names slot 1, which belongs to the scene that is not loaded, so node 0 is a
    // placeholder. Object 1 names slot 0 and gets A0.
    ExpectStaticNodes({nullptr, &a0});
    const AABB& placeholder = Scene().GetBounds()[0];
    EXPECT_EQ(placeholder.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(placeholder.m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(Scene().GetNodeCount(), 3) << "B0 stays a dynamic node";
    EXPECT_EQ(b0.GetSceneHandle(), 2);

    Scene().DetachOcclusionData();
    // Three nodes less the one placeholder leaves A0 and B0.
    EXPECT_EQ(Scene().GetNodeCount(), 2) << "placeholders go with the data";
}

TEST_F(OcclusionCullingSettingsTest, AnAdditiveSceneOfOtherDataGivesItsPortalsNotItsRenderers)
{
    MeshRenderer& a0 = MakeRenderer("A0");
    MeshRenderer& b0 = MakeRenderer("B0");
    OcclusionPortal& doorA = MakePortal("DoorA");
    OcclusionPortal& doorB = MakePortal("DoorB");
    // R = 1 (only A's entry counts renderers); gate j names portal slot j: 1 + j.
    OcclusionBakeDescription bake = Objects({0, 1});
    // The gates carry 1, 2 and 3. Less the one renderer slot, these are portals 0, 1 and 2, and no
    // scene claims the last.
    for (int32_t j = 0; j < 3; ++j)
        bake.gates.push_back(occlusion::Gate{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1 + j, 0, 0});
    OcclusionCullingData& data = MakeData(bake, {Entry(kSceneA, 0, 1, 0, 1)});
    // B's entry sits in a different data object but gives portal range 1 to 1. That is how doorB
    // gets index 1 among the gates of the data in use.
    OcclusionCullingData& other = MakeData(bake, {Entry(kSceneB, 1, 1, 1, 1)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    OcclusionCullingSettings& b = MakeScene(kSceneB);
    a.SetOcclusionCullingData(&data);
    b.SetOcclusionCullingData(&other);
    a.GetStaticRenderers().push_back(&a0);
    b.GetStaticRenderers().push_back(&b0);
    a.GetPortals().push_back(&doorA);
    b.GetPortals().push_back(&doorB);
    // Closed before the attach, so the attach itself must carry the stored state into the gate
    // bits.
    doorA.SetPortalOpen(false);
    EXPECT_EQ(doorA.GetPortalIndex(), -1) << "outside the data the state is only stored";

    Scene().AttachOcclusionData();
    // Object 1's slot lies past A's table: B's renderers are not merged from other data.
    ExpectStaticNodes({&a0, nullptr});
    EXPECT_EQ(doorA.GetPortalIndex(), 0);
    EXPECT_EQ(doorB.GetPortalIndex(), 1);
    EXPECT_EQ(GateBits(3), (std::vector<bool>{false, true, true})) << "the closed door shuts its gate; the unclaimed gate stays open";

    doorB.SetPortalOpen(false);
    EXPECT_EQ(GateBits(3), (std::vector<bool>{false, false, true}));
    doorA.GetGameObject().SetActive(false);
    // GetOpen gives the stored state, which stays closed even while the gate counts as open.
    EXPECT_FALSE(doorA.GetOpen());
    EXPECT_EQ(GateBits(3), (std::vector<bool>{true, false, true})) << "an inactive portal counts as open";

    Scene().DetachOcclusionData();
    EXPECT_EQ(doorB.GetPortalIndex(), -1);
    EXPECT_EQ(Scene().GetPortalStates(), nullptr);
}

TEST_F(OcclusionCullingSettingsTest, ClosingABakedPortalHidesTheFarRoomAtTheNextQuery)
{
    OcclusionPortal& door = MakePortal();
    OcclusionBakeDescription bake;
    bake.cells.push_back(occlusion::Box{{-10, -10, -10}, {10, 10, 10}});
    // The two cells meet at z = -10. The only gate is a 6 by 6 opening in that plane joining cells
    // 0 and 1, and the only object stands in the far cell.
    bake.cells.push_back(occlusion::Box{{-10, -10, -30}, {10, 10, -10}});
    bake.objects.push_back({Cube(0, 0, -20), 0});
    bake.gates.push_back(occlusion::Gate{{{-3, -3, -10}, {3, -3, -10}, {3, 3, -10}, {-3, 3, -10}}, 0, 0, 1});
    // The entry counts no renderers, so portal values start at 0 and the gate's value 0 means
    // portal 0.
    OcclusionCullingData& data = MakeData(bake, {Entry(kSceneA, 0, 0, 0, 1)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    a.SetOcclusionCullingData(&data);
    a.GetPortals().push_back(&door);
    Scene().AttachOcclusionData();
    ASSERT_EQ(door.GetPortalIndex(), 0);

    // Runs one whole camera query from the near cell. The view is the identity, so the projection
    // alone serves as the world-to-clip matrix and the camera at the origin looks down negative z
    // through the gate. Data and portal states are taken from the scene on each call, so a portal
    // change made in between shows in the next result.
    auto farRoomSeen = [&] {
        NodeCullParameters parameters;
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        parameters.worldToClipMatrix = projection;
        parameters.lodParameters.cameraPosition = Vector3f(0, 0, 0);
        parameters.occlusionData = Scene().GetOcclusionData();
        parameters.portalStates = Scene().GetPortalStates();
        OcclusionVisibility* visibility = m_Interface.CreateVisibility(parameters.occlusionData, nullptr, kMemTempJobAlloc);
        m_Interface.QueryCameraVisibility(visibility, parameters, 0, 0, 1);
        // With one object in the data, a count of 1 means the far room was reached. It is read
        // before the visibility is destroyed.
        const bool seen = visibility->objectCount == 1;
        m_Interface.DestroyVisibility(visibility, true, kMemTempJobAlloc);
        return seen;
    };
    EXPECT_TRUE(farRoomSeen());
    door.SetPortalOpen(false);
    EXPECT_FALSE(farRoomSeen());
    // Opening again shows that the change works in both directions.
    door.SetPortalOpen(true);
    EXPECT_TRUE(farRoomSeen());
}

TEST_F(OcclusionCullingSettingsTest, ARendererNamedTwiceClaimsOneObject)
{
    MeshRenderer& twice = MakeRenderer("Twice");
    MeshRenderer& other = MakeRenderer("Other");
    OcclusionCullingData& data = MakeData(Objects({0, 1, 2}), {Entry(kSceneA, 0, 3)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    a.SetOcclusionCullingData(&data);
    a.GetStaticRenderers().push_back(&twice);
    a.GetStaticRenderers().push_back(&other);
    // The same renderer fills slots 0 and 2. A renderer has one scene handle, so it can stand at
    // one node only: the first slot keeps it and the later one gets a placeholder.
    a.GetStaticRenderers().push_back(&twice);
    Scene().AttachOcclusionData();
    ExpectStaticNodes({&twice, &other, nullptr});
    EXPECT_EQ(Scene().GetNodeCount(), 3);
}

// Slots whose IDs name no loaded renderer (another kind of object, a destroyed renderer) come
// before ones that do: they get placeholders, and every renderer still finds its node and
// learns its place, the dynamic one too.
TEST_F(OcclusionCullingSettingsTest, IDsOfNoLoadedRendererGetPlaceholdersWhereverTheyStand)
{
    MeshRenderer& dynamicRenderer = MakeRenderer("Dynamic");
    MeshRenderer& r0 = MakeRenderer("R0");
    MeshRenderer& r1 = MakeRenderer("R1");
    GameObject& gone = MakeRenderer("Gone").GetGameObject();
    // The ID is taken while the renderer still exists; the table below needs it after the object
    // is gone.
    const InstanceID goneID = gone.QueryComponent<MeshRenderer>()->GetInstanceID();
    Forget(&gone);
    DestroyObjectImmediate(&gone);
    // Makes sure of the premise: the ID must really name nothing, or the slot would not test a
    // destroyed renderer.
    ASSERT_EQ(FindInInstanceIDMap(goneID, false), nullptr);
    // Baked object i names slot {3, 1, 0, 2}[i]; the table: a transform, the destroyed
    // renderer, R0, R1.
    OcclusionCullingData& data = MakeData(Objects({3, 1, 0, 2}), {Entry(kSceneA, 0, 4)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    a.SetOcclusionCullingData(&data);
    // Built from an ID because a transform is no Renderer: the reference has a valid ID that leads
    // to an object of the wrong kind.
    a.GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(r0.GetGameObject().QueryTransform()->GetInstanceID()));
    a.GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(goneID));
    a.GetStaticRenderers().push_back(&r0);
    a.GetStaticRenderers().push_back(&r1);

    Scene().AttachOcclusionData();
    // Objects name slots 3, 1, 0, 2: R1, the destroyed renderer, the transform, R0. Nodes 1 and 2
    // are therefore placeholders, and R0 after them must still be found.
    ExpectStaticNodes({&r1, nullptr, nullptr, &r0});
    EXPECT_EQ(Scene().GetNodeCount(), 5) << "three renderers and two placeholders";
    EXPECT_EQ(dynamicRenderer.GetSceneHandle(), 4);
    EXPECT_EQ(Scene().GetNode(4).renderer, &dynamicRenderer);
}

TEST_F(OcclusionCullingSettingsTest, SceneEntriesOutsideTheirDataAreSkippedWithAnError)
{
    // An index and size with the errors they should cause. The bake has two objects and one gate,
    // so renderer range (1, 2) ends at 3, past the 2 available, and portal range (0, 2) asks for
    // two portals where there is one. The negative cases test the index and the size, and the last
    // entry fits and must log neither error.
    struct Case
    {
        OcclusionScene entry;
        bool rendererError, portalError;
    } cases[] = {
        {Entry(kSceneA, -1, 2), true, false},       {Entry(kSceneA, 0, -2), true, false},      {Entry(kSceneA, 1, 2), true, false},
        {Entry(kSceneA, 0, 2, -1, 1), false, true}, {Entry(kSceneA, 0, 2, 0, 2), false, true}, {Entry(kSceneA, 0, 2, 0, 1), false, false},
    };
    for (const Case& c : cases)
    {
        MeshRenderer& r0 = MakeRenderer("R0");
        MeshRenderer& r1 = MakeRenderer("R1");
        OcclusionPortal& door = MakePortal();
        OcclusionBakeDescription bake = Objects({0, 1});
        // The gate's value is 2 because two renderer slots come before the portals, so it names
        // portal 0.
        bake.gates.push_back(occlusion::Gate{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, 0, 0});
        OcclusionCullingData& data = MakeData(bake, {c.entry});
        OcclusionCullingSettings& a = MakeScene(kSceneA);
        a.SetOcclusionCullingData(&data);
        a.GetStaticRenderers().push_back(&r0);
        a.GetStaticRenderers().push_back(&r1);
        a.GetPortals().push_back(&door);
        test::LogCapture log;
        Scene().AttachOcclusionData();
        const std::string what = std::to_string(c.entry.indexRenderers) + "," + std::to_string(c.entry.sizeRenderers);
        // The error must be logged against the settings object, so that the message leads to the
        // scene at fault.
        EXPECT_EQ(log.ContainsFor("renderer range", a.GetInstanceID()), c.rendererError) << what;
        EXPECT_EQ(log.ContainsFor("portal range", a.GetInstanceID()), c.portalError) << what;
        // The two ranges are judged apart: a bad portal range leaves the renderers attached, while
        // a bad renderer range leaves both nodes as placeholders.
        if (c.rendererError)
            ExpectStaticNodes({nullptr, nullptr});
        else
            ExpectStaticNodes({&r0, &r1});
        // The conditional binds more loosely than the or, so either error gives -1.
        EXPECT_EQ(door.GetPortalIndex(), c.portalError || c.rendererError ? -1 : 0) << what;
        // Each case gets a fresh world, or renderers and portals of earlier cases would add nodes
        // and list entries. The last SetUp leaves a world for the TearDown that the test framework
        // runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(OcclusionCullingSettingsTest, RefusedBytesLeaveTheSceneWithoutOcclusion)
{
    MeshRenderer& r0 = MakeRenderer("R0");
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    // Created directly so that the altered bytes can be handed to it through SetBakedBytes. The
    // test owns the object and destroys it at the end.
    auto* data = static_cast<OcclusionCullingData*>(ProduceObject(&OcclusionCullingData::s_TypeRecord, &OcclusionCullingData::s_TypeRecord,
                                                                  0, kMemBaseObject, CreationMode::kRegister));
    std::vector<uint8_t> bytes = BakeOcclusionData(Objects({0}));
    bytes[4] = 0; // another format version
    test::LogCapture log;
    data->SetBakedBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(log.Contains("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."));
    EXPECT_EQ(data->GetRuntimeData(), nullptr);
    data->GetScenes().push_back(Entry(kSceneA, 0, 1));
    a.SetOcclusionCullingData(data);
    a.GetStaticRenderers().push_back(&r0);
    // This is true although there is no runtime data: it says that the settings refer to a data
    // object, not that its bytes were accepted.
    EXPECT_TRUE(a.HasOcclusionData());
    Scene().AttachOcclusionData();
    EXPECT_EQ(Scene().GetOcclusionData(), nullptr);
    // The entry and the renderer list are in order, so only the missing runtime data keeps the
    // static block empty.
    EXPECT_EQ(Scene().GetStaticCount(), 0);
    DestroyObjectImmediate(data);
}

TEST_F(OcclusionCullingSettingsTest, LoadingOrDestroyingSettingsRebuildsBeforeTheNextRendering)
{
    MeshRenderer& r0 = MakeRenderer("R0");
    OcclusionCullingData& data = MakeData(Objects({0}), {Entry(kSceneA, 0, 1)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    a.SetOcclusionCullingData(&data);
    a.GetStaticRenderers().push_back(&r0);
    // Awaking only marks the scene as out of step; the data is still absent right after it. The
    // attach happens in SyncBeforeRendering, so no explicit call is needed here.
    a.AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(Scene().GetOcclusionData(), nullptr);
    EXPECT_TRUE(Scene().NeedsOcclusionResync());
    Scene().SyncBeforeRendering();
    EXPECT_EQ(Scene().GetOcclusionData(), data.GetRuntimeData());
    EXPECT_EQ(r0.GetSceneHandle(), 0);
}

// A handler that destroys the data object while the cull's jobs may still read it: the cull
// results keep the runtime data alive until they are destroyed.
TEST_F(OcclusionCullingSettingsTest, CullResultsKeepTheirDataAfterItsObjectIsDestroyed)
{
    OcclusionCullingData& data = MakeData(Objects({0, 1}), {Entry(kSceneA, 0, 2)});
    OcclusionCullingSettings& a = MakeScene(kSceneA);
    a.SetOcclusionCullingData(&data);
    Scene().AttachOcclusionData();
    const OcclusionBakedData* runtime = Scene().GetOcclusionData();
    ASSERT_NE(runtime, nullptr);
    {
        // Everything read through the runtime pointer stays inside this block, because the data
        // may be freed as soon as the results are destroyed.
        CullResults results;
        // From here the results hold the data, which must happen before the object that owns it is
        // destroyed.
        results.PrepareStaticOutput(runtime);
        ForgetData(&data);
        DestroyObjectImmediate(&data);
        EXPECT_EQ(Scene().GetOcclusionData(), nullptr) << "the scene dropped the data";
        EXPECT_EQ(m_Interface.GetStaticObjectCount(runtime), 2) << "still readable by the cull";
        EXPECT_EQ(m_Interface.GetStaticObjectUserValue(runtime, 1), 1);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
