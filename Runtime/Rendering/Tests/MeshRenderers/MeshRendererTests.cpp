// Mesh renderers: the cached mesh and its static-batch rules, local bounds from sub-meshes,
// mesh deletion, the mesh filter's hooks, batch roots, and the two node builders called with
// a build context of their own (what they defer, skip and write).
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class MeshRendererTest : public test::RendererTestWorld
{
protected:
    // A triangle mesh uploaded to the spy device, so that nothing waits for an upload.
    Mesh& MakeUploadedMesh(const AABB& bounds)
    {
        Mesh& mesh = MakeMesh(bounds);
        const Vector3f positions[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
        mesh.SetVertices(positions, 3);
        const uint16_t indices[3] = {0, 1, 2};
        mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, false, 0);
        // Set after the vertices and indices, so the mesh ends up with the box the test asked for
        // and not one around the small triangle.
        mesh.SetBounds(bounds);
        mesh.UploadToGpu();
        // The job builder defers a mesh while either bit is set. EXPECT is used because ASSERT
        // returns without a value and cannot stand in a function that returns a reference.
        EXPECT_EQ(mesh.GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices), 0);
        return mesh;
    }

    // Runs one builder over the renderers as one visible list, on this thread.
    struct BuilderRun
    {
        explicit BuilderRun(const std::vector<MeshRenderer*>& renderers) : queue(kMemTempAlloc)
        {
            for (MeshRenderer* renderer : renderers)
            {
                // The visible list holds scene handles, which the builder uses as indices into the
                // scene's node and bounds arrays.
                indices.push_back(renderer->GetSceneHandle());
            }
            build = std::make_unique<RenderNodeQueueBuildData>();
            build->Init();
            build->queue = &queue;
            build->flags = kRenderNodeQueueLightProbes;
            // Makes room for one node per renderer, the most a builder can write here. The memory
            // is not initialised, so entries from outputIndex on must not be read.
            queue.GetNodes().resize_uninitialized(renderers.size());
            RenderNodeBuildContext& context = build->contexts[0];
            context.nodes = queue.GetNodes().data();
            context.listIndices = indices.data();
            context.listEnd = static_cast<int32_t>(indices.size());
            // These are raw pointers into the scene's arrays, so renderers have to be created
            // before the run: adding one later could move the arrays.
            context.sceneNodes = GetRenderableScene().GetNodes().data();
            context.sceneNodeCount = GetRenderableScene().GetNodeCount();
            context.bounds = GetRenderableScene().GetBoundsData();
            // The cursor takes pages from the queue's own allocator, so data the builder writes
            // beside the nodes lives as long as the queue.
            PageAllocationCursor::Init(context.cursor, queue.GetNodeAllocator());
        }
        // The queue keeps the nodes written, and its destruction releases them.
        ~BuilderRun()
        {
            // Cuts the array back to the nodes actually written. Otherwise the queue's destruction
            // would treat uninitialised entries as nodes and try to release them.
            queue.GetNodes().resize_uninitialized(static_cast<size_t>(Context().outputIndex));
            build->Release();
        }
        RenderNodeBuildContext& Context() { return build->contexts[0]; }
        // The build context points into this vector, so it must not change after the constructor.
        std::vector<int32_t> indices;
        RenderNodeQueue queue;
        std::unique_ptr<RenderNodeQueueBuildData> build;
    };

    test::HostBufferSpyDevice device;
};

// The arguments are centre and extent, so the box reaches from -1 to 1 on each axis.
const AABB kUnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

TEST_F(MeshRendererTest, ChangingTheMeshClearsTheStaticBatchRangeButTheSameMeshDoesNot)
{
    MeshRenderer& renderer = MakeRenderer();
    Mesh& first = MakeMesh(kUnitBox);
    Mesh& second = MakeMesh(kUnitBox);
    renderer.SetMeshID(first.GetInstanceID());
    renderer.SetMaterialCount(2);
    renderer.SetStaticBatchInfo(0, 1);
    // Setting the same mesh again must leave the range alone; otherwise a repeated assignment
    // would take the renderer out of its static batch.
    renderer.SetMeshID(first.GetInstanceID());
    EXPECT_EQ(renderer.GetRenderData().staticBatchSubMeshCount, 1);
    // The range counts sub-meshes of the old mesh and means nothing for another one, so the count
    // drops to 0.
    renderer.SetMeshID(second.GetInstanceID());
    EXPECT_EQ(renderer.GetRenderData().staticBatchSubMeshCount, 0);
    EXPECT_EQ(renderer.GetCachedMesh(), &second);
}

TEST_F(MeshRendererTest, LocalBoundsOfAStaticBatchRangeAreTheUnionOfItsSubMeshes)
{
    MeshRenderer& renderer = MakeRenderer();
    const std::vector<AABB> subMeshes = {
        AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(9.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
        AABB(Vector3f(0.0f, 9.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
        AABB(Vector3f(0.0f, -4.0f, 1.0f), Vector3f(1.0f, 2.0f, 1.0f))};
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(20.0f, 20.0f, 20.0f)), subMeshes);
    renderer.SetMaterialCount(4);
    // First sub-mesh 3, count 2. The range is stored before any mesh is set, and the bounds
    // expected below show that setting the first mesh does not clear it.
    renderer.SetStaticBatchInfo(3, 2);
    renderer.SetMeshID(mesh.GetInstanceID());
    // Sub-meshes 3 and 4: x from -1 to 3, y from -6 to 1, z from -1 to 2.
    const AABB& local = renderer.GetRenderData().localAABB;
    EXPECT_EQ(local.GetMin().x, -1.0f);
    EXPECT_EQ(local.GetMax().x, 3.0f);
    EXPECT_EQ(local.GetMin().y, -6.0f);
    EXPECT_EQ(local.GetMax().y, 1.0f);
    EXPECT_EQ(local.GetMin().z, -1.0f);
    EXPECT_EQ(local.GetMax().z, 2.0f);
    renderer.SetStaticBatchInfo(1, 1);
    // The bounds are recomputed by hand after each new range; with one sub-mesh in the range they
    // are exactly that sub-mesh's box.
    renderer.UpdateLocalBounds();
    EXPECT_EQ(renderer.GetRenderData().localAABB, subMeshes[1]);
    // A count of 0 means no static batch, so the bounds return to the box of the whole mesh, with
    // its extent of 20.
    renderer.SetStaticBatchInfo(0, 0);
    renderer.UpdateLocalBounds();
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetExtent().x, 20.0f);
}

// A stored static batch range that reaches past the combined mesh's sub-meshes contradicts the
// mesh: said once for the renderer (not again when the mesh is looked up again); the bounds take
// the sub-meshes there are, as the draws take the last for one past them. A range within the
// mesh, or none, says nothing.
TEST_F(MeshRendererTest, AStaticBatchRangePastTheMeshsSubMeshesIsReportedOnce)
{
    const std::vector<AABB> subMeshes = {AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
                                         AABB(Vector3f(9.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))};
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(20.0f, 20.0f, 20.0f)), subMeshes);
    mesh.SetName("Combined");
    struct Row
    {
        uint16_t first, count;
        // Text the one message must contain, or null when nothing may be logged.
        const char* error;
    };
    // With two sub-meshes the last valid index is 1. The first row runs one past it (1 + 2 = 3)
    // and the second starts past it. The last row starts at 5 but has a count of 0, so it is no
    // range at all.
    const Row rows[] = {
        {1, 2, "The renderer Batched's static batch takes sub-meshes 1 to 2 of the mesh 'Combined', which has 2"},
        {2, 1, "The renderer Batched's static batch takes sub-meshes 2 to 2 of the mesh 'Combined', which has 2"},
        {0, 2, nullptr},
        {1, 1, nullptr},
        {5, 0, nullptr},
    };
    for (const Row& row : rows)
    {
        // A new renderer for each row, because the report is made once per renderer and an earlier
        // row would silence a later one.
        MeshRenderer& renderer = MakeRenderer("Batched");
        renderer.SetMaterialCount(2);
        renderer.SetStaticBatchInfo(row.first, row.count);
        // Starts after the range is stored, so the messages come from the mesh look-ups that
        // follow.
        test::LogCapture capture;
        renderer.SetMeshID(mesh.GetInstanceID());
        renderer.SetMeshID(mesh.GetInstanceID());
        // The third look-up of the same mesh. The contradiction is still there, but must not be
        // logged again.
        renderer.UpdateCachedMesh();
        const std::vector<std::string> messages = capture.Messages();
        if (row.error == nullptr)
        {
            // The streamed text is evaluated only when the check fails, that is when there is a
            // message, so messages[0] is not read from an empty list.
            EXPECT_TRUE(messages.empty()) << row.first << " " << row.count << ": " << messages[0];
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << row.error;
        EXPECT_NE(messages[0].find(row.error), std::string::npos) << messages[0];
        EXPECT_EQ(renderer.GetRenderData().staticBatchSubMeshCount, row.count) << "the range is kept as stored";
        // Of the range only sub-mesh 1 exists, or none.
        EXPECT_EQ(renderer.GetRenderData().localAABB, row.first == 1 ? subMeshes[1] : AABB());
    }
}

TEST_F(MeshRendererTest, DeletedMeshKeepsItsIDAndBuildsNoNodes)
{
    MeshRenderer& renderer = MakeRenderer();
    Mesh& mesh = MakeMesh(kUnitBox);
    // Read before the deletion, since the mesh cannot be asked afterwards.
    const InstanceID id = mesh.GetInstanceID();
    renderer.SetMeshID(id);
    ASSERT_EQ(renderer.GetCachedMesh(), &mesh);
    // Has to come before the delete, while the pointer still refers to a live mesh.
    ForgetMesh(&mesh);
    Object::Delete(&mesh);
    // Deletion drops the cached pointer and empties the local bounds, while the stored ID stays as
    // it was.
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetMeshID(), id);
    EXPECT_EQ(renderer.GetRenderData().localAABB, AABB());
    RenderNodeQueue queue(kMemTempAlloc);
    queue.AddRenderer(renderer);
    // A renderer without a cached mesh adds no node at all, so drawing code does not meet a node
    // with a missing mesh.
    EXPECT_EQ(queue.GetNodeCount(), 0);
    // A mesh resolved again builds again.
    Mesh& again = MakeUploadedMesh(kUnitBox);
    renderer.SetMeshID(again.GetInstanceID());
    queue.AddRenderer(renderer);
    EXPECT_EQ(queue.GetNodeCount(), 1);
}

TEST_F(MeshRendererTest, TheMeshFilterHandsItsMeshToTheRenderer)
{
    GameObject* gameObject = CreateGameObject("filtered", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 3.0f, 4.0f)));
    // The mesh is set on the filter and nothing is set on the renderer, so the ID and cached mesh
    // checked below must have been passed on by the filter.
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    EXPECT_EQ(renderer->GetMeshID(), mesh.GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), &mesh);
    // The game object's bounds queries reach the renderer too.
    AABB world;
    EXPECT_TRUE(HasRendererWorldBounds(gameObject, world));
    // The object is neither scaled nor moved, so the world extent equals the mesh's own extent of
    // 4 in z.
    EXPECT_EQ(world.GetExtent().z, 4.0f);
    // This object was created by the test itself and not through MakeRenderer, so the test
    // destroys it.
    DestroyObjectImmediate(gameObject);
}

TEST_F(MeshRendererTest, AStaticBatchedRendererMovesWithItsBatchRoot)
{
    MeshRenderer& root = MakeRenderer("root", Vector3f(0.0f, 5.0f, 0.0f));
    MeshRenderer& renderer = MakeRenderer("batched", Vector3f(100.0f, 0.0f, 0.0f));
    Mesh& mesh = MakeMesh(kUnitBox, {kUnitBox});
    renderer.SetMeshID(mesh.GetInstanceID());
    renderer.SetMaterialCount(1);
    // Set after the mesh, because changing the mesh would clear the range again.
    renderer.SetStaticBatchInfo(0, 1);
    // The root is named by the ID of its transform, not by that of its renderer or game object.
    renderer.SetStaticBatchRoot(root.GetGameObject().QueryTransform()->GetInstanceID());
    renderer.MarkBoundsDirty();
    SyncRendererTransformsBeforeCulling();
    // The matrix has the root's y of 5 and an x of 0, not the renderer's own 100: for a
    // static-batched renderer the root's transform replaces its own.
    EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(1, 3), 5.0f);
    EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(0, 3), 0.0f);
    // The world box follows the same matrix: the unit box around the origin moves up to y = 5.
    EXPECT_EQ(renderer.GetRenderData().worldAABB.GetCenter().y, 5.0f);
}

TEST_F(MeshRendererTest, BuildersWriteMeshNodes)
{
    MeshRenderer& plain = MakeRenderer("plain");
    MeshRenderer& batched = MakeRenderer("batched");
    MeshRenderer& streamed = MakeRenderer("streamed");
    Mesh& mesh = MakeUploadedMesh(kUnitBox);
    Mesh& streams = MakeUploadedMesh(kUnitBox);
    for (MeshRenderer* renderer : {&plain, &batched, &streamed})
        renderer->SetMeshID(mesh.GetInstanceID());
    streamed.SetAdditionalVertexStreams(&streams);
    batched.SetMaterialCount(1);
    // The batched renderer uses the same mesh as the plain one, so the difference in node flags
    // below comes from this range alone.
    batched.SetStaticBatchInfo(0, 1);
    // Both builders must give the same nodes; with all meshes uploaded, the job builder has no
    // reason to defer any.
    for (bool onJob : {true, false})
    {
        SCOPED_TRACE(onJob ? "job builder" : "main-thread builder");
        BuilderRun run({&plain, &batched, &streamed});
        (onJob ? MeshRenderer::PrepareRenderNodesJob : MeshRenderer::PrepareRenderNodesMainThread)(run.Context());
        // Fatal on failure, because the checks below read three nodes and entries past outputIndex
        // are uninitialised.
        ASSERT_EQ(run.Context().outputIndex, 3);
        EXPECT_EQ(run.Context().position, 3);
        EXPECT_TRUE(run.Context().deferred.empty());
        const RenderNode* nodes = run.queue.GetNodes().data();
        // Both nodes carry the mesh builder flag, and the one outside a static batch has the
        // second flag as well.
        EXPECT_EQ(nodes[0].nodeFlags, kRenderNodeFromMeshBuilder | kRenderNodeNotStaticBatched);
        EXPECT_EQ(nodes[1].nodeFlags, kRenderNodeFromMeshBuilder);
        EXPECT_EQ(nodes[0].geometryKey, static_cast<int32_t>(mesh.GetMeshID()));
        EXPECT_EQ(nodes[2].rendererInstanceID, streamed.GetInstanceID());
        const auto* source = static_cast<const MeshDrawSource*>(nodes[2].customData);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->sharedData, &mesh.GetSharedData());
        EXPECT_EQ(source->secondSharedData, &streams.GetSharedData());
        EXPECT_EQ(source->buffers, mesh.GetMeshBuffers());
        // The additional streams bring their own shared data and buffers, stored beside those of
        // the main mesh; for the plain node the second mesh stays null.
        EXPECT_EQ(source->secondBuffers, streams.GetMeshBuffers());
        EXPECT_EQ(source->userValue, static_cast<uint32_t>(streamed.GetInstanceID()));
        EXPECT_EQ(source->stream0Override, nullptr);
        EXPECT_EQ(static_cast<const MeshDrawSource*>(nodes[0].customData)->secondSharedData, nullptr);
        // The queue's destruction releases the nodes, and this callback is what gives back the
        // mesh references held by their draw records.
        EXPECT_EQ(nodes[0].cleanupCallback, GetMeshNodeCallbacks().cleanup);
        // One material slot each: the default material, queue -1.
        EXPECT_EQ(nodes[0].materialCount, 1);
        EXPECT_EQ(nodes[0].materials[0].customRenderQueue, -1);
    }
}

// A wind-animated renderer's nodes lose only the batchable bit, in both builders; clearing the
// flag gives it back.
TEST_F(MeshRendererTest, WindActiveRenderersAreNotBatchable)
{
    MeshRenderer& windy = MakeRenderer("windy");
    MeshRenderer& batchedWindy = MakeRenderer("batched windy");
    Mesh& mesh = MakeUploadedMesh(kUnitBox);
    for (MeshRenderer* renderer : {&windy, &batchedWindy})
        renderer->SetMeshID(mesh.GetInstanceID());
    batchedWindy.SetMaterialCount(1);
    batchedWindy.SetStaticBatchInfo(0, 1);
    EXPECT_FALSE(windy.GetWindActive()) << "off after construction";
    struct Row
    {
        bool wind;
        int32_t plainFlags;
        int32_t batchedFlags;
    };
    // With wind on, the plain renderer keeps its not-static-batched flag and the batched one is
    // left with 0. The second row runs on the same renderers and so shows that nothing of the
    // first sticks.
    for (const Row& row : {Row{true, kRenderNodeNotStaticBatched, 0},
                           Row{false, kRenderNodeFromMeshBuilder | kRenderNodeNotStaticBatched, kRenderNodeFromMeshBuilder}})
    {
        windy.SetWindActive(row.wind);
        batchedWindy.SetWindActive(row.wind);
        for (bool onJob : {true, false})
        {
            SCOPED_TRACE(testing::Message() << (onJob ? "job builder" : "main-thread builder") << " wind " << row.wind);
            // A new run for each builder, so the flags are written afresh and not left over from
            // the one before.
            BuilderRun run({&windy, &batchedWindy});
            (onJob ? MeshRenderer::PrepareRenderNodesJob : MeshRenderer::PrepareRenderNodesMainThread)(run.Context());
            ASSERT_EQ(run.Context().outputIndex, 2);
            EXPECT_EQ(run.queue.GetNodes().data()[0].nodeFlags, row.plainFlags);
            EXPECT_EQ(run.queue.GetNodes().data()[1].nodeFlags, row.batchedFlags);
        }
    }
}

TEST_F(MeshRendererTest, JobBuilderDefersPendingUploadsAndSkipsMeshlessAndRemovedRenderers)
{
    MeshRenderer& pending = MakeRenderer("pending");
    MeshRenderer& meshless = MakeRenderer("meshless");
    MeshRenderer& removed = MakeRenderer("removed");
    MeshRenderer& ready = MakeRenderer("ready");
    // This mesh is not uploaded, so its vertex and index data are still pending when the job
    // builder meets it.
    Mesh& dirty = MakeMesh(kUnitBox);
    Mesh& uploaded = MakeUploadedMesh(kUnitBox);
    pending.SetMeshID(dirty.GetInstanceID());
    removed.SetMeshID(uploaded.GetInstanceID());
    ready.SetMeshID(uploaded.GetInstanceID());
    // The bit is set by hand, so the renderer is marked for removal but still has a scene node and
    // can stand in the visible list.
    Scene().GetNode(removed.GetSceneHandle()).SetFlagBits(kSceneNodeRemovalPending, true);
    {
        BuilderRun run({&pending, &meshless, &removed, &ready});
        MeshRenderer::PrepareRenderNodesJob(run.Context());
        // Of four renderers one is written, one deferred and two skipped; the skipped ones appear
        // in neither result.
        EXPECT_EQ(run.Context().outputIndex, 1);
        ASSERT_EQ(run.Context().deferred.size(), 1u);
        // The position is the place in the visible list, here the first, so the deferred renderer
        // can be found again later.
        EXPECT_EQ(run.Context().deferred[0].position, 0);
        // Nodes are written without gaps: the fourth renderer of the list lands in slot 0.
        EXPECT_EQ(run.queue.GetNode(0).renderer, static_cast<RendererCore*>(&ready));
    }
    // Puts the scene node back to normal before the fixture takes the renderer down.
    Scene().GetNode(removed.GetSceneHandle()).SetFlagBits(kSceneNodeRemovalPending, false);
    // The main-thread builder uploads instead of deferring.
    BuilderRun run({&pending});
    MeshRenderer::PrepareRenderNodesMainThread(run.Context());
    EXPECT_EQ(run.Context().outputIndex, 1);
    // Both bits are clear afterwards, which shows that the builder uploaded the mesh itself before
    // writing the node.
    EXPECT_EQ(dirty.GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices), 0);
}

TEST_F(MeshRendererTest, FillRenderNodeLeavesNodeFlagsZero)
{
    MeshRenderer& renderer = MakeRenderer();
    Mesh& mesh = MakeUploadedMesh(kUnitBox);
    renderer.SetMeshID(mesh.GetInstanceID());
    RenderNodeQueue queue(kMemTempAlloc);
    queue.AddRenderer(renderer);
    ASSERT_EQ(queue.GetNodeCount(), 1);
    // AddRenderer fills the same node data but sets no flags. The mesh builder flag belongs to
    // nodes written by the two builders, so a node added this way is not marked by them.
    EXPECT_EQ(queue.GetNode(0).nodeFlags, 0);
    EXPECT_NE(queue.GetNode(0).customData, nullptr);
    EXPECT_EQ(queue.GetNode(0).geometryKey, static_cast<int32_t>(mesh.GetMeshID()));
}

TEST_F(MeshRendererTest, ANodeRefusedItsPageIsSkippedWithOneError)
{
    std::vector<MeshRenderer*> renderers;
    Mesh& mesh = MakeUploadedMesh(kUnitBox);
    for (int i = 0; i < 3; ++i)
    {
        renderers.push_back(&MakeRenderer());
        renderers.back()->SetMeshID(mesh.GetInstanceID());
    }
    RenderNodeQueue queue(kMemTempAlloc);
    // Every page of the queue's allocator is already taken.
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(queue.GetNodeAllocator().RequestPage(64), nullptr);
    std::vector<int32_t> indices;
    for (MeshRenderer* renderer : renderers)
        indices.push_back(renderer->GetSceneHandle());
    // One entry per visible list. The first is filled in, and the others stay zeroed and so hold
    // no renderers.
    RenderNodeSceneData scene[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    scene[0] = RenderNodeSceneData{Scene().GetBoundsData(), Scene().GetNodes().data(), Scene().GetNodeCount()};
    lists[0] = RenderNodeVisibleList{indices.data(), 3, 0};
    test::LogCapture log;
    // The build is ended before anything is checked, so node count and log are final by then.
    EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, scene, lists, nullptr, kRenderNodeQueueNone, nullptr));
    EXPECT_EQ(queue.GetNodeCount(), 0);
    int built = 0;
    // Counts the messages that name all 3 skipped renderers. The expected 1 means a single
    // summary, not one message per renderer.
    for (const std::string& message : log.Messages())
        built += message.find("Render node building skipped 3 renderers") != std::string::npos ? 1 : 0;
    EXPECT_EQ(built, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
