// The transform sync: previous matrices over entered, moved and still frames, only moved
// transforms reaching the update callback, types with the same callbacks sharing one system,
// and single-renderer syncs that return early or keep off the scene's bounds.
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>

#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using RendererTransformSyncTest = test::RendererTestWorld;

// The translation is in the last column, so row 0 gives x and row 1 gives y.
float Translation(const Matrix4x4f& matrix, int row) { return matrix.Get(row, 3); }

// A frame as the player loop runs it while a camera renders motion vectors: the motion-vector
// step advances the sync's frame, the culling preparation brings the renderers up to date.
void RunFrame()
{
    // The counter has to advance before the renderers are synced, because the sync uses the frame
    // to decide whether the previous matrix may be replaced.
    const int32_t frame = GetRendererTransformSync().GetFrameCounter();
    StorePreviousFrameMatrices();
    // A failed ASSERT leaves RunFrame but not the test that called it, so the test's own checks
    // still run after it.
    ASSERT_EQ(GetRendererTransformSync().GetFrameCounter(), frame + 1);
    PrepareSceneForCulling();
}

TEST_F(RendererTransformSyncTest, PreviousMatrixFollowsEnteredMovedAndStillFrames)
{
    MeshRenderer& renderer = MakeRenderer("moving", Vector3f(1.0f, 0.0f, 0.0f));
    const RendererRenderData& data = renderer.GetRenderData();

    // A renderer that has just entered has no earlier pose, so both matrices get the current one
    // and it shows no motion.
    RunFrame(); // entered
    EXPECT_EQ(Translation(data.worldMatrix, 0), 1.0f);
    EXPECT_EQ(Translation(data.previousWorldMatrix, 0), 1.0f);

    renderer.GetGameObject().QueryTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The matrix of the last frame, x = 1, becomes the previous one before the new x = 3 is
    // stored.
    RunFrame(); // moved
    EXPECT_EQ(Translation(data.worldMatrix, 0), 3.0f);
    EXPECT_EQ(Translation(data.previousWorldMatrix, 0), 1.0f);

    // A second move within the same frame keeps the previous matrix.
    renderer.GetGameObject().QueryTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    // This syncs without advancing the frame. The previous matrix has to stay at 1, where the last
    // frame ended, and must not pick up the 3 in between.
    SyncRendererTransformsBeforeCulling();
    EXPECT_EQ(Translation(data.worldMatrix, 0), 4.0f);
    EXPECT_EQ(Translation(data.previousWorldMatrix, 0), 1.0f);

    // Nothing moved, yet the previous matrix still has to catch up from 1 to 4; otherwise a
    // resting object would go on showing motion.
    RunFrame(); // still
    EXPECT_EQ(Translation(data.worldMatrix, 0), 4.0f);
    EXPECT_EQ(Translation(data.previousWorldMatrix, 0), 4.0f);
}

TEST_F(RendererTransformSyncTest, WorldBoundsReachTheRecordAndTheScene)
{
    MeshRenderer& renderer = MakeRenderer("bounded", Vector3f(0.0f, 2.0f, 0.0f));
    renderer.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2.0f, -1.0f, 1.0f));
    // The centre becomes position + scale * centre, so x = 0 + 2 * 1 = 2 and y = 2 + -1 * 0 = 2.
    // Extents use the absolute scale, so y is 1 * 2 = 2 and the mirrored axis does not turn
    // negative.
    Mesh& mesh = MakeMesh(AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f)));
    renderer.SetMeshID(mesh.GetInstanceID());
    RunFrame();
    const AABB& world = renderer.GetRenderData().worldAABB;
    EXPECT_EQ(world.GetCenter().x, 2.0f);
    EXPECT_EQ(world.GetCenter().y, 2.0f);
    EXPECT_EQ(world.GetExtent().x, 2.0f);
    EXPECT_EQ(world.GetExtent().y, 2.0f);
    EXPECT_EQ(world.GetExtent().z, 3.0f);
    // The same box has to be in the scene's array, at the index given by the renderer's handle.
    EXPECT_EQ(Scene().GetBounds()[static_cast<size_t>(renderer.GetSceneHandle())], world);
    EXPECT_NE(renderer.GetRenderData().transformType & kScaleKindNonUniform, 0);
}

// Atomic so that update callbacks may count from several threads. Relaxed order is enough because
// just the total matters.
std::atomic<uint32_t> s_UpdatedElements{0};

// Counts the transforms passed in and then hands them to the real mesh update, so that matrices
// are still written and can be checked.
void CountingUpdate(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* bits, uint32_t count)
{
    s_UpdatedElements.fetch_add(count, std::memory_order_relaxed);
    MeshRenderer::UpdateTransforms(data, handles, bits, count);
}

TEST_F(RendererTransformSyncTest, UpdateSeesOnlyMovedTransforms)
{
    // A sync of the test's own, with the counting callback registered for meshes. It knows nothing
    // of the fixture's renderers until they are added by hand below.
    RendererTransformSync sync;
    sync.Init();
    sync.RegisterRendererType(kRendererMesh, &CountingUpdate, &CreateDefaultTransformJobData, &CreateDefaultSingleTransformJobData,
                              &FreeDefaultTransformJobData);
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 10; ++i)
    {
        renderers.push_back(&MakeRenderer("r", Vector3f(float(i), 0.0f, 0.0f)));
        sync.OnRendererAdded(*renderers.back());
    }
    s_UpdatedElements = 0;
    sync.UpdateChangedRenderers(Scene());
    EXPECT_EQ(s_UpdatedElements.load(), 10u) << "every added renderer is brought up to date once";
    s_UpdatedElements = 0;
    // No transform changed since the last call, so the callback gets nothing to do.
    sync.UpdateChangedRenderers(Scene());
    EXPECT_EQ(s_UpdatedElements.load(), 0u);
    // One renderer is moved and another is scaled, since either kind of change has to be reported.
    renderers[3]->GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    renderers[7]->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    s_UpdatedElements = 0;
    sync.UpdateChangedRenderers(Scene());
    EXPECT_EQ(s_UpdatedElements.load(), 2u);
    EXPECT_EQ(Translation(renderers[3]->GetRenderData().worldMatrix, 1), 5.0f);
    // The renderers outlive this local sync, so they are taken out of it before its systems are
    // given back.
    for (MeshRenderer* renderer : renderers)
        sync.OnRendererRemoved(*renderer);
    sync.UnregisterAll();
}

// Does nothing; the test needs its address, which is compared when types are registered.
void OtherUpdate(TransformJobData&, const TransformHierarchyHandle*, const uint64_t*, uint32_t) {}

TEST(RendererTransformSync, TypesWithTheSameCallbacksShareOneSystemAndUnregisterOnce)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // The dispatch is shared with the rest of the program and may already have systems in use, so
    // the test looks at the difference from this mask.
    const uint64_t usedBefore = dispatch.GetUsedSystems();
    RendererTransformSync sync;
    sync.Init();
    sync.RegisterRendererType(kRendererSprite, &OtherUpdate, &CreateDefaultTransformJobData, &CreateDefaultSingleTransformJobData,
                              &FreeDefaultTransformJobData);
    // The single-renderer begin is not compared.
    sync.RegisterRendererType(kRendererTilemap, &OtherUpdate, &CreateDefaultTransformJobData, nullptr, &FreeDefaultTransformJobData);
    // A different update callback is enough to get a system of its own, so three types take up two
    // new bits in the mask.
    sync.RegisterRendererType(kRendererLine, &CountingUpdate, &CreateDefaultTransformJobData, &CreateDefaultSingleTransformJobData,
                              &FreeDefaultTransformJobData);
    EXPECT_EQ(sync.GetEntry(kRendererSprite).systemID, sync.GetEntry(kRendererTilemap).systemID);
    EXPECT_TRUE(sync.GetEntry(kRendererSprite).ownsSystem);
    EXPECT_FALSE(sync.GetEntry(kRendererTilemap).ownsSystem);
    EXPECT_NE(sync.GetEntry(kRendererLine).systemID, sync.GetEntry(kRendererSprite).systemID);
    EXPECT_EQ(std::popcount(dispatch.GetUsedSystems() & ~usedBefore), 2);
    EXPECT_NE(sync.GetCombinedInterestMask() & (uint64_t(1) << sync.GetEntry(kRendererLine).systemID), 0u);
    // Sprite and tilemap share a system that the sprite entry owns. Release goes by ownership, so
    // the shared system is given back once, while the tilemap's id is still reset to -1.
    sync.UnregisterAll();
    EXPECT_EQ(dispatch.GetUsedSystems(), usedBefore);
    EXPECT_EQ(sync.GetEntry(kRendererTilemap).systemID, -1);
}

TEST_F(RendererTransformSyncTest, SingleSyncReturnsEarlyWhenUpToDate)
{
    MeshRenderer& renderer = MakeRenderer("synced", Vector3f(2.0f, 0.0f, 0.0f));
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    renderer.SetMeshID(mesh.GetInstanceID());
    EXPECT_FALSE(Sync().IsRendererUpToDate(renderer));
    // Bounds can be asked for before any frame has run: the call brings this one renderer up to
    // date by itself.
    EXPECT_EQ(renderer.GetWorldAABB().GetCenter().x, 2.0f);
    RunFrame();
    EXPECT_TRUE(Sync().IsRendererUpToDate(renderer));
    // An up-to-date record is not recomputed.
    renderer.GetRenderData().worldAABB = AABB(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetWorldAABB().GetCenter().x, 9.0f);
    // The transform has not moved, so the dirty mark alone has to force the recompute that brings
    // back 2.
    renderer.MarkBoundsDirty();
    EXPECT_EQ(renderer.GetWorldAABB().GetCenter().x, 2.0f);
}

TEST_F(RendererTransformSyncTest, BoundsOfARendererOutsideTheSceneLeaveTheSceneAlone)
{
    MeshRenderer& inside = MakeRenderer("inside");
    MeshRenderer& outside = MakeRenderer("outside", Vector3f(0.0f, 0.0f, 5.0f));
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    outside.SetMeshID(mesh.GetInstanceID());
    // The renderer made last is the one that leaves, so inside keeps slot 0.
    outside.SetEnabled(false);
    ASSERT_EQ(inside.GetSceneHandle(), 0);
    const AABB sentinel(Vector3f(-7.0f, -7.0f, -7.0f), Vector3f(0.5f, 0.5f, 0.5f));
    Scene().GetBounds()[0] = sentinel;
    // The box is computed for a renderer whose handle is not a valid index, so writing it to the
    // scene's array has to be skipped. The marker in slot 0 would reveal a stray write.
    const AABB bounds = outside.GetWorldAABB();
    EXPECT_EQ(bounds.GetCenter().z, 5.0f);
    EXPECT_EQ(bounds.GetExtent().x, 1.0f);
    EXPECT_EQ(Scene().GetBounds()[0], sentinel);
    EXPECT_EQ(Scene().GetNodeCount(), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
