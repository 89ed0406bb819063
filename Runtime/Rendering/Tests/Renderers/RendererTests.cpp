// The renderer base: scene membership over its three conditions and the scene's iteration,
// the node copies of its settings, visibility messages, sorting keys, lightmap indices,
// material-count clamps and the parenting interest its game object's transform carries.
#include "Runtime/Rendering/Renderers/Renderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Renderers/RendererCountMap.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using RendererTest = test::RendererTestWorld;

// One combination of the conditions under test. The first three together decide whether the
// renderer belongs in the scene; the fourth decides whether an add takes effect at once or waits
// in the pending list.
struct MembershipCase
{
    bool enabled;
    bool renderable;
    bool active;
    bool sceneIterating;
};

TEST_F(RendererTest, OwnsANodeExactlyWhileEnabledRenderableAndActive)
{
    // Each pass makes a new renderer in the same scene, so the end of the loop body has to leave
    // the scene and its pending list empty or the counts of the next pass would be off.
    for (int bits = 0; bits < 16; ++bits)
    {
        // Bit 0 is enabled, bit 1 renderable, bit 2 active and bit 3 iterating. So 7 expects a
        // node, 15 expects a queued add instead, and 5 expects neither because renderable is off.
        const MembershipCase c{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " renderable " << c.renderable << " active " << c.active
                                        << " iterating " << c.sceneIterating);
        MeshRenderer& renderer = MakeRenderer();
        ASSERT_TRUE(renderer.IsInScene());
        // Disabling before iteration starts removes the node directly, so the steps below begin
        // outside the scene and can show nothing but an add.
        renderer.SetEnabled(false);
        ASSERT_FALSE(renderer.IsInScene());
        if (c.sceneIterating)
            Scene().SetIterating(true);
        // Enabled is set last: while the renderer is disabled, changing the other two conditions
        // cannot add it, so one add at most comes out of the three calls.
        renderer.GetGameObject().SetActive(c.active);
        renderer.SetRenderable(c.renderable);
        renderer.SetEnabled(c.enabled);
        const bool belongs = c.enabled && c.renderable && c.active;
        // While the scene is iterated an add is only queued: no handle yet.
        EXPECT_EQ(renderer.IsInScene(), belongs && !c.sceneIterating);
        EXPECT_EQ(Scene().GetNodeCount(), belongs && !c.sceneIterating ? 1 : 0);
        if (belongs && c.sceneIterating)
        {
            // A size of exactly one also shows that the three setters did not queue the same
            // renderer twice.
            ASSERT_EQ(Scene().GetPendingRenderers().size(), 1u);
            EXPECT_EQ(Scene().GetPendingRenderers()[0].renderer, &renderer);
            EXPECT_EQ(Scene().GetPendingRenderers()[0].add, 1);
        }
        if (renderer.IsInScene())
        {
            // The handle is the index of the node and the node points back at its renderer. The
            // node holds a RendererCore pointer, hence the cast before comparing.
            EXPECT_EQ(Scene().GetNode(renderer.GetSceneHandle()).renderer, static_cast<RendererCore*>(&renderer));
        }
        // Iteration ends before the game object is deactivated, so the clean-up below works on a
        // scene that accepts changes again.
        if (c.sceneIterating)
            Scene().SetIterating(false);
        // Leaving the scene forgets a queued add.
        renderer.GetGameObject().SetActive(false);
        // A forgotten entry may stay in the list with its renderer pointer nulled, so code that
        // walks the list has to skip null entries. An empty list passes as well.
        for (const RenderableScenePendingRenderer& pending : Scene().GetPendingRenderers())
            EXPECT_EQ(pending.renderer, nullptr);
        // Cleared by hand so that the size check of the next iterating pass starts from zero.
        Scene().GetPendingRenderers().clear();
        EXPECT_EQ(Scene().GetNodeCount(), 0);
    }
}

TEST_F(RendererTest, ReactivatedGameObjectBringsItsRendererBack)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.GetGameObject().SetActive(false);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.GetGameObject().SetActive(true);
    EXPECT_TRUE(renderer.IsInScene());
    EXPECT_EQ(Scene().GetNodeCount(), 1);
}

// Removal keeps the node array dense by moving the last node into the freed slot. Whatever is
// stored by index, here the bounds and the moved renderer's own handle, has to move with it.
TEST_F(RendererTest, RemovalMovesTheLastNodeAndItsRendererHandle)
{
    MeshRenderer& first = MakeRenderer("first");
    MeshRenderer& second = MakeRenderer("second");
    MeshRenderer& third = MakeRenderer("third");
    ASSERT_EQ(third.GetSceneHandle(), 2);
    // A recognisable centre in slot 2 makes it visible that the bounds are moved together with the
    // node.
    Scene().GetBounds()[2] = AABB(Vector3f(7.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Freeing slot 0 moves third from 2 to 0, while second keeps handle 1. Handles kept elsewhere
    // are therefore stale after a removal.
    first.SetEnabled(false);
    EXPECT_EQ(third.GetSceneHandle(), 0);
    EXPECT_EQ(second.GetSceneHandle(), 1);
    ASSERT_EQ(Scene().GetNodeCount(), 2);
    EXPECT_EQ(Scene().GetNode(0).renderer, static_cast<RendererCore*>(&third));
    EXPECT_EQ(Scene().GetBounds()[0].GetCenter().x, 7.0f);
    // The last node leaves without moving anything.
    third.SetEnabled(false);
    // At this point third held slot 0 and second slot 1, so second drops into the freed slot and
    // its handle goes from 1 to 0.
    EXPECT_EQ(second.GetSceneHandle(), 0);
}

TEST_F(RendererTest, RemovingAnInvalidHandleLogsAndChangesNothing)
{
    MakeRenderer();
    // With one node the valid range is just 0: -1 is the handle of a renderer outside the scene,
    // and 1 is one past the end.
    for (int32_t index : {-1, 1})
    {
        test::LogCapture log;
        EXPECT_EQ(Scene().RemoveNode(index), nullptr);
        EXPECT_TRUE(log.Contains("Invalid SceneHandle"));
        EXPECT_EQ(Scene().GetNodeCount(), 1);
    }
}

TEST_F(RendererTest, ConstructorDefaultsFillTheBlock)
{
    MeshRenderer& renderer = MakeRenderer();
    const RendererRenderData& data = renderer.GetRenderData();
    EXPECT_EQ(data.GetRendererType(), 1u);
    EXPECT_EQ(data.GetShadowCastingMode(), 1u);
    EXPECT_TRUE(data.GetReceiveShadows());
    EXPECT_EQ(data.GetMotionVectorMode(), 1u);
    EXPECT_EQ(data.GetReflectionProbeUsage(), 1u);
    EXPECT_EQ(data.GetLightProbeUsage(), 1u);
    EXPECT_TRUE(data.GetDynamicOccludee());
    EXPECT_FALSE(data.GetVisible());
    // The bytes themselves, as nodes copy them.
    EXPECT_EQ(data.flags[0], 0x41);
    EXPECT_EQ(data.flags[1], 0x45);
    EXPECT_EQ(data.flags[2], 0x05);
    // Layer 0 and order 0, each offset by 0x8000 into its half of the key.
    EXPECT_EQ(data.sortingKey, 0x80008000u);
    EXPECT_EQ(data.sortingGroup, 0xFFFFF000u);
    // 0xFFFF is how the 16-bit field stores a lightmap index of -1.
    EXPECT_EQ(data.lightmapIndex[0], 0xFFFF);
    EXPECT_EQ(data.lightmapIndex[1], 0xFFFF);
    EXPECT_EQ(data.lightmapST[1].x, 1.0f);
    EXPECT_EQ(data.lightmapST[1].z, 0.0f);
    EXPECT_EQ(data.lastTetrahedron, -1);
}

TEST_F(RendererTest, NodeCarriesShadowOccludeeLayerAndSceneMask)
{
    MeshRenderer& renderer = MakeRenderer();
    // The reference is held through the whole test, so the setters have to update the existing
    // node in place. This works because no other renderer joins or leaves the scene meanwhile.
    RenderableSceneNode& node = Scene().GetNode(renderer.GetSceneHandle());
    EXPECT_EQ(node.GetShadowCastingMode(), 1u);
    EXPECT_EQ(node.GetFlagByte() & kSceneNodeShadowModeMask, 0x40);
    EXPECT_EQ(node.dynamicOccludee, 1);
    EXPECT_EQ(node.sceneCullingMask, renderer.GetGameObject().GetSceneCullingMask());
    renderer.SetShadowCastingMode(kShadowCastingShadowsOnly);
    // The shadow mode sits in the top two bits of the flag byte: mode 1 gives 0x40 and mode 3
    // gives 0xC0.
    EXPECT_EQ(node.GetFlagByte() & kSceneNodeShadowModeMask, 0xC0);
    renderer.SetDynamicOccludee(false);
    EXPECT_EQ(node.dynamicOccludee, 0);
    // Bits of the word that belong to others stay.
    node.SetLODGroupIndex(0x0ABCDEF);
    // The LOD group index shares a word with the shadow mode, so changing the mode must replace
    // its own bits and keep the rest; a plain assignment would wipe the index.
    renderer.SetShadowCastingMode(kShadowCastingTwoSided);
    EXPECT_EQ(node.GetLODGroupIndex(), 0x0ABCDEFu);
    renderer.GetGameObject().SetLayer(9);
    EXPECT_EQ(node.layer, 9);
}

TEST_F(RendererTest, BecomingInvisibleFollowsLeavingTheScene)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.BecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // The value encodes the state at the time of the message as handle * 10 + node count. A
    // message sent before the removal would give 0 * 10 + 1 = 1, one sent after it gives -1 * 10 +
    // 0 = -10, and 0 means that no message came.
    int32_t handleWhenTold = 0;
    struct Probe
    {
        // Static, because the callback is registered as a plain function pointer and reaches the
        // test's variable through userData.
        static void Record(void* userData, Object* object, ObjectEventKind kind)
        {
            if (kind == kObjectEventBecameInvisible)
                *static_cast<int32_t*>(userData) = static_cast<Renderer*>(object)->GetSceneHandle() * 10 + GetRenderableScene().GetNodeCount();
        }
    };
    Object::AddEventCallback(&renderer, &Probe::Record, &handleWhenTold);
    renderer.SetEnabled(false);
    // Told with handle -1 and the node already gone.
    EXPECT_EQ(handleWhenTold, -10);
    EXPECT_FALSE(renderer.GetRenderData().GetVisible());
    // The registration holds the address of a local variable, so it has to go before the test
    // returns. It is removed with the same function and user data it was added with.
    Object::RemoveEventCallback(&renderer, &Probe::Record, &handleWhenTold);
}

TEST_F(RendererTest, SortingKeysOrderByLayerThenOrder)
{
    struct Case
    {
        int32_t layer;
        int32_t order;
        uint32_t key;
    };
    // Layer and order are each shifted by 32768 to become unsigned, then packed with the layer in
    // the high half. Layer 2, order -3 gives 0x8002 and 0x7FFD. A plain unsigned comparison then
    // sorts by layer first, and the lowest layer with the highest order gives 0x0000FFFF.
    for (const Case& c : {Case{-1, 5, 0x7FFF8005u}, Case{0, 0, 0x80008000u}, Case{2, -3, 0x80027FFDu}, Case{-32768, 32767, 0x0000FFFFu}})
        EXPECT_EQ(Renderer::ComputeSortingKey(c.layer, c.order), c.key) << c.layer << " " << c.order;

    MeshRenderer& renderer = MakeRenderer();
    renderer.SetSortingOrder(5);
    EXPECT_EQ(renderer.GetRenderData().sortingKey, 0x80008005u);
    // An unchanged order does not rebuild the key.
    renderer.GetRenderData().sortingKey = 1;
    // The key was overwritten with 1 above, so a rebuild would show up as 0x80008005.
    renderer.SetSortingOrder(5);
    EXPECT_EQ(renderer.GetRenderData().sortingKey, 1u);
}

TEST_F(RendererTest, InvalidSortingLayerIDLogsAndChangesNothing)
{
    MeshRenderer& renderer = MakeRenderer();
    // An order other than the default makes the final key check stronger: both a reset key and a
    // changed layer would differ from 0x80008002.
    renderer.SetSortingOrder(2);
    test::LogCapture log;
    renderer.SetSortingLayerID(0x7123456);
    EXPECT_TRUE(log.Contains("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    EXPECT_EQ(renderer.GetSortingLayerValue(), 0);
    EXPECT_EQ(renderer.GetRenderData().sortingKey, 0x80008002u);
}

TEST_F(RendererTest, LightmapIndicesAboveTheLimitAreRefused)
{
    MeshRenderer& renderer = MakeRenderer();
    {
        test::LogCapture log;
        // 70000 does not fit in 16 bits and would wrap to 4464, a plausible but wrong lightmap, so
        // the call leaves the old value in place.
        renderer.SetLightmapIndex(70000, kLightmapStatic);
        EXPECT_TRUE(log.Contains("Lightmap index must be less than 65535"));
        EXPECT_EQ(renderer.GetLightmapIndex(kLightmapStatic), -1);
        EXPECT_EQ(renderer.GetRenderData().lightmapIndex[kLightmapStatic], 0xFFFF);
    }
    // A second capture starts empty, so the three calls below are shown to log nothing.
    test::LogCapture quiet;
    renderer.SetLightmapIndex(3, kLightmapDynamic);
    EXPECT_EQ(renderer.GetLightmapIndex(kLightmapDynamic), 3);
    renderer.SetLightmapIndex(-1, kLightmapDynamic);
    EXPECT_EQ(renderer.GetLightmapIndex(kLightmapDynamic), -1);
    // 65535 is the same bit pattern as the stored form of -1, so it is taken without a message and
    // means no lightmap.
    renderer.SetLightmapIndex(65535, kLightmapStatic);
    EXPECT_EQ(renderer.GetRenderData().lightmapIndex[kLightmapStatic], 0xFFFF);
    EXPECT_TRUE(quiet.Records().empty());
}

TEST_F(RendererTest, MaterialCountChangesClampTheStaticBatchRange)
{
    struct Case
    {
        int32_t materials;
        uint32_t subMeshCount;
        uint32_t clamped;
    };
    // The expected count is the smaller of the two numbers: 2 materials cut 3 submeshes to 2,
    // while 4 materials leave 3 alone. Having more materials does not raise the count.
    for (const Case& c : {Case{0, 3, 0}, Case{2, 3, 2}, Case{4, 3, 3}, Case{1, 0, 0}})
    {
        MeshRenderer& renderer = MakeRenderer();
        // Eight slots are made first so that the batch range goes in whole and the second count
        // change is what clamps it.
        renderer.SetMaterialCount(8);
        renderer.SetStaticBatchInfo(1, c.subMeshCount);
        renderer.SetMaterialCount(c.materials);
        EXPECT_EQ(renderer.GetRenderData().staticBatchSubMeshCount, c.clamped) << c.materials << " " << c.subMeshCount;
        EXPECT_EQ(renderer.GetMaterialCount(), c.materials);
    }
    // The reset hook leaves exactly one empty slot.
    MeshRenderer& fresh = MakeRenderer();
    // Emptying the list first makes sure the single slot comes from ResetDefaults and not from the
    // fixture.
    fresh.SetMaterialCount(0);
    fresh.ResetDefaults();
    ASSERT_EQ(fresh.GetMaterialCount(), 1);
    EXPECT_EQ(fresh.GetMaterialID(0), 0);
}

TEST_F(RendererTest, SubMeshForMaterialFollowsTheStaticBatchRange)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(4);
    EXPECT_EQ(renderer.GetSubMeshForMaterial(3), 3);
    // With a batch range the submesh is the first one plus the material index, held at the last
    // submesh of the range: materials 0, 1 and 3 map to 5, 6 and 6. Without a range the index is
    // used as it is.
    renderer.SetStaticBatchInfo(5, 2);
    EXPECT_EQ(renderer.GetSubMeshForMaterial(0), 5);
    EXPECT_EQ(renderer.GetSubMeshForMaterial(1), 6);
    EXPECT_EQ(renderer.GetSubMeshForMaterial(3), 6);
}

TEST_F(RendererTest, ParentingInterestSpansFirstToLastRendererInTheScene)
{
    MeshRenderer& renderer = MakeRenderer();
    GameObject& gameObject = renderer.GetGameObject();
    Transform& transform = *gameObject.QueryTransform();
    // Hierarchy and index are looked up on each call, so the check reads the transform's present
    // place and not a remembered one.
    auto interested = [&] {
        const TransformHierarchy& hierarchy = *transform.GetHierarchy();
        return hierarchy.hierarchyInterest[transform.GetElementIndex()] != 0;
    };
    EXPECT_EQ(RendererCountMap::GetCount(gameObject.GetInstanceID()), 1u);
    EXPECT_TRUE(interested());
    // Taking out the game object's last renderer brings its count to zero, and that is the point
    // at which the transform's interest is dropped.
    renderer.SetEnabled(false);
    EXPECT_EQ(RendererCountMap::GetCount(gameObject.GetInstanceID()), 0u);
    EXPECT_FALSE(interested());
}

// The map is reached through static calls and outlives the test, so each key raised here is
// brought back down to zero.
TEST(RendererCountMap, CountsManyGameObjectsThroughGrowth)
{
    // Far more keys than the first 64 buckets hold, removed in a different order.
    for (InstanceID id = 1; id <= 500; ++id)
    {
        EXPECT_EQ(RendererCountMap::Increment(id * 7), 1u);
        EXPECT_EQ(RendererCountMap::Increment(id * 7), 2u);
    }
    EXPECT_GE(RendererCountMap::GetBucketCount(), 1024u);
    for (InstanceID id = 500; id >= 1; --id)
    {
        EXPECT_EQ(RendererCountMap::Decrement(id * 7), 1u);
        EXPECT_EQ(RendererCountMap::GetCount(id * 7), 1u);
        EXPECT_EQ(RendererCountMap::Decrement(id * 7), 0u);
        EXPECT_EQ(RendererCountMap::GetCount(id * 7), 0u);
    }
    // 12345 is not a multiple of 7, so it was not added above. Decrementing an unknown key reports
    // 0 and does not wrap below it.
    EXPECT_EQ(RendererCountMap::Decrement(12345), 0u);
}

TEST_F(RendererTest, LightProbeSamplePositionIsTheOriginForUnboundedBounds)
{
    MeshRenderer& renderer = MakeRenderer("probe", Vector3f(1.0f, 2.0f, 3.0f));
    const float inf = std::numeric_limits<float>::infinity();
    // One infinite extent is enough: all three coordinates fall back to zero, although y and z are
    // finite.
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(inf, 1.0f, 1.0f)));
    renderer.SetMeshID(mesh.GetInstanceID());
    const Vector3f position = renderer.GetLightProbeSamplePosition();
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    Mesh& bounded = MakeMesh(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    renderer.SetMeshID(bounded.GetInstanceID());
    // The renderer's x of 1 plus the mesh centre's 0.5. Assigning another mesh has to refresh the
    // bounds for this to come out.
    EXPECT_EQ(renderer.GetLightProbeSamplePosition().x, 1.5f);
    EXPECT_EQ(renderer.GetLightProbeSamplePosition().z, 3.0f);
}

TEST_F(RendererTest, StaticBatchedRendererWithoutRootDrawsWithTheIdentityTransform)
{
    MeshRenderer& renderer = MakeRenderer("batched", Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetRenderingTransform(), renderer.GetGameObject().QueryTransform());
    renderer.SetMaterialCount(1);
    renderer.SetStaticBatchInfo(0, 1);
    Transform* identity = Renderer::GetIdentityTransform();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(renderer.GetRenderingTransform(), identity);
    EXPECT_STREQ(identity->GetGameObject().GetName(), "InternalIdentityTransform");
    EXPECT_EQ(static_cast<uint32_t>(identity->GetGameObject().GetHideFlags()), 125u);
    // The renderer stands at x = 4, but a batched renderer no longer uses its own transform, so
    // the translation is zero.
    EXPECT_EQ(renderer.GetLocalToWorldMatrix().Get(0, 3), 0.0f);
    // A batch root that is loaded is used.
    MeshRenderer& root = MakeRenderer("root", Vector3f(0.0f, 6.0f, 0.0f));
    renderer.SetStaticBatchRoot(root.GetGameObject().QueryTransform()->GetInstanceID());
    EXPECT_EQ(renderer.GetLocalToWorldMatrix().Get(1, 3), 6.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
