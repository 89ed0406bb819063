// The scriptable cull over real mesh renderers: a camera's culling parameters, edited as a
// pipeline would (plane counts, layer mask, intermediate renderers only), must keep exactly
// the boxes a one-thread plane loop keeps; the record's refusals log their errors and make
// nothing; the flags choose occlusion, shadow-caster data and the terrain steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Foundation/Math/Intersection.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the test needs to judge one box by itself: its world bounds, its layer, and the renderer to
// look for in the cull's output.
struct PlacedBox
{
    AABB box;
    int layer;
    MeshRenderer* renderer;
};

class ScriptableCullTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject);
        cameraObject->QueryTransform()->SetPosition(Vector3f(0.5f, -0.5f, -12.0f));
        // A slight turn about two axes keeps the view planes off the world axes, so the box tests
        // use all components of the normals.
        cameraObject->QueryTransform()->SetRotation(Normalize(Quaternionf(0.04f, 0.1f, 0.0f, 1.0f)));
        m_Camera = cameraObject->QueryComponent<Camera>();
        m_Camera->SetFieldOfView(55.0f);
        m_Camera->SetNearClipPlane(0.5f);
        m_Camera->SetFarClipPlane(40.0f);
    }
    void TearDown() override
    {
        // The cache is keyed by the camera's instance ID, so the entry is removed before the loop
        // below destroys the camera, which is the first object in the list.
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->Remove(m_Camera->GetInstanceID());
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        RendererTestWorld::TearDown();
    }

    // Scatters boxes around the view and records each one's bounds and layer. The generator is
    // local with a fixed seed, so each test gets the same layout on each run of a given build.
    void PlaceRandomBoxes(int count)
    {
        std::mt19937 random(20261230u);
        std::uniform_real_distribution<float> place(-30.0f, 30.0f);
        std::uniform_real_distribution<float> size(0.05f, 2.0f);
        std::uniform_int_distribution<int> layer(0, 3);
        for (int i = 0; i < count; ++i)
        {
            const Vector3f extent(size(random), size(random), size(random));
            // The shift moves the boxes to z from -20 to 40, around a camera at z = -12 that looks
            // roughly along +z, so some fall behind it and many ahead.
            const Vector3f position(place(random), place(random), place(random) + 10.0f);
            Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), extent));
            GameObject* gameObject = CreateGameObject("Box", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            m_Objects.push_back(gameObject);
            const int boxLayer = layer(random);
            gameObject->SetLayer(boxLayer);
            gameObject->QueryTransform()->SetPosition(position);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
            // The mesh is centred on its origin and the transform only moves it, so position and
            // extent are the exact world bounds. A rotation or scale added above would make this
            // box wrong.
            m_Boxes.push_back({AABB(position, extent), boxLayer, gameObject->QueryComponent<MeshRenderer>()});
        }
    }

    ScriptableCullingParameters CameraParameters()
    {
        ScriptableCullingParameters parameters;
        EXPECT_TRUE(GetCameraCullingParameters(*m_Camera, false, parameters));
        return parameters;
    }

    // Turns one kind's visible indices into renderers. An index counts within the node source of
    // the same kind, so the list and the source must be picked with the same value. Call it once
    // the jobs are done and before the results are released.
    static std::set<const RendererCore*> VisibleRenderers(const CullResults& results, NodeSourceKind kind)
    {
        std::set<const RendererCore*> out;
        const VisibleIndexList& visible = results.sceneCullOutput.lists[static_cast<int>(kind)];
        const NodeSource& source = results.parameters.sources[static_cast<int>(kind)];
        for (int32_t i = 0; i < visible.size; ++i)
        {
            // Checked before use, because an index outside the source would read a foreign node on
            // the line that inserts.
            EXPECT_GE(visible.indices[i], 0);
            EXPECT_LT(visible.indices[i], source.count);
            out.insert(source.nodes[visible.indices[i]].renderer);
        }
        return out;
    }

    // Distance of the box's farthest point along the plane's normal side; negative: outside.
    static float BoxPlaneReach(const AABB& box, const Plane& plane)
    {
        // With normal (1, 0, 0) and distance 6, a box centred at x = -8 with extent 1 gives -8 + 1
        // + 6 = -1 and is outside; with extent 3 it gives 1 and still touches the inner side.
        return Dot(plane.normal, box.m_Center) + Dot(Abs(plane.normal), box.m_Extent) + plane.distance;
    }

    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<PlacedBox> m_Boxes;
};

// A plane per box edge in world space, so that the ten-plane record cuts the view further.
const Plane kExtraPlanes[4] = {
    Plane(Vector3f(1.0f, 0.0f, 0.0f), 6.0f),
    Plane(Vector3f(-1.0f, 0.0f, 0.0f), 8.0f),
    Plane(Vector3f(0.0f, 1.0f, 0.0f), 5.0f),
    Plane(Vector3f(0.0f, -0.70710677f, 0.70710677f), 4.0f),
};

// Compares the cull with a plain loop over the same planes and layers. A box must be on the inner
// side of every active plane and on a layer in the mask, and the answer is checked for each
// renderer, so both a missing and a surplus box fail.
TEST_F(ScriptableCullTest, RandomBoxesSurviveAsAOneThreadPlaneLoopSaysForEachEditedRecord)
{
    PlaceRandomBoxes(600);
    struct Case
    {
        const char* name;
        int planeCount;
        uint32_t layerMask;
    };
    const Case cases[] = {
        {"the camera's six planes", 6, 0xFFFFFFFFu},
        {"one plane", 1, 0xFFFFFFFFu},
        {"ten planes", 10, 0xFFFFFFFFu},
        {"layers 0 and 2 only", 6, 0x5u},
    };
    for (const Case& c : cases)
    {
        // Names the case in any failure below, since the box checks themselves print no name.
        SCOPED_TRACE(c.name);
        ScriptableCullingParameters parameters = CameraParameters();
        // The layer far limits would add a far test of their own to the plane counts.
        parameters.layerCullMode = kScriptableLayerCullNone;
        parameters.cullingPlaneCount = c.planeCount;
        // Slots 6 to 9 take the four extra planes. The cases with six planes or one never enter
        // this loop and use the camera's own planes only.
        for (int i = 6; i < c.planeCount; ++i)
            parameters.cullingPlanes[i] = kExtraPlanes[i - 6];
        parameters.cullingMask = c.layerMask;

        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        ASSERT_NE(results, nullptr);
        // The visible lists are read right after this, so the cull must have finished writing
        // them.
        results->WaitForAllJobs();
        const std::set<const RendererCore*> culled = VisibleRenderers(*results, NodeSourceKind::Dynamic);

        int expectedVisible = 0;
        int undecided = 0;
        for (const PlacedBox& placed : m_Boxes)
        {
            // The smallest distance, on either side, between the box's deciding corner and any
            // active plane. It measures how close the verdict is, not whether the box is visible.
            float nearest = 1e9f;
            bool inside = true;
            for (int p = 0; p < c.planeCount; ++p)
            {
                const float reach = BoxPlaneReach(placed.box, parameters.cullingPlanes[p]);
                nearest = std::min(nearest, std::fabs(reach));
                inside = inside && reach >= 0.0f;
            }
            if (c.planeCount == 6)
            {
                // The library test takes no plane count, so it can confirm the hand-written loop
                // only when the record has the camera's six planes.
                EXPECT_EQ(inside, IntersectAABBFrustum(placed.box, parameters.cullingPlanes));
            }
            // This close to a plane, rounding may tip the cull and this loop to different answers,
            // so the box is counted but not judged. The limit of fewer than 5 after the loop keeps
            // the exception from swallowing the test.
            if (nearest < 1e-3f)
            {
                ++undecided;
                continue;
            }
            // Mask 0x5 is binary 101: shifted by layer 2 it leaves 1 and the box may be seen;
            // shifted by layer 1 it leaves 2, whose lowest bit is 0, and the box must be gone.
            const bool expected = inside && ((c.layerMask >> placed.layer) & 1u) != 0;
            expectedVisible += expected ? 1 : 0;
            EXPECT_EQ(culled.count(placed.renderer) != 0, expected);
        }
        // Guards against an empty comparison. Of the 600 boxes more than 20 must be expected in
        // view and fewer than 580, so a cull that keeps all or none cannot pass.
        EXPECT_GT(expectedVisible, 20) << "some boxes are in view";
        EXPECT_LT(expectedVisible, static_cast<int>(m_Boxes.size()) - 20) << "and some are not";
        EXPECT_LT(undecided, 5);
        ReleaseCullResults(results);
    }
}

TEST_F(ScriptableCullTest, RefusedRecordsLogTheirErrorAndAllocateNothing)
{
    struct Case
    {
        int planeCount;
        bool camera;
        const char* message;
    };
    // The accepted plane counts run from 1 to 10, so 0 and 11 sit just outside and -1 stands for a
    // negative count. The last row has a valid count, which lets the check get as far as the
    // camera.
    const Case cases[] = {
        {0, true, "Culling parameters has no valid culling planes"},
        {11, true, "Culling parameters has no valid culling planes"},
        {-1, true, "Culling parameters has no valid culling planes"},
        {6, false, "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.planeCount);
        ScriptableCullingParameters parameters = CameraParameters();
        parameters.cullingPlaneCount = c.planeCount;
        if (!c.camera)
            parameters.cameraInstanceID = 0;
        // Counted without a log capture, whose records allocate.
        const int64_t before = test::LiveAllocationCount();
        // The same record is refused twice: here uncaptured, to compare the allocation count
        // before and after, and again below to read the message.
        EXPECT_EQ(ScriptableCull(ScriptableCullCallback(), parameters), nullptr);
        EXPECT_EQ(test::LiveAllocationCount(), before);
        test::LogCapture log;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        EXPECT_EQ(results, nullptr);
        EXPECT_FALSE(IsLiveScriptableCullResults(results));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], c.message);
    }
    // The bounds of the range are accepted.
    for (int count : {1, 10})
    {
        // Both ends of the range are tried with nothing else changed. Only acceptance is checked
        // here; what the planes cut is the previous test's business.
        ScriptableCullingParameters parameters = CameraParameters();
        parameters.cullingPlaneCount = count;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        EXPECT_NE(results, nullptr) << count;
        EXPECT_TRUE(IsLiveScriptableCullResults(results));
        ReleaseCullResults(results);
        // The pointer is passed on after its release, so the answer has to be false for results
        // that no longer exist.
        EXPECT_FALSE(IsLiveScriptableCullResults(results));
    }
}

TEST_F(ScriptableCullTest, ResultsCarryTheRecordsBlockAndTheScriptableFlags)
{
    ScriptableCullingParameters parameters = CameraParameters();
    parameters.cullingFlags = kScriptableCullOcclusion; // no occlusion data is loaded
    // Bits 62 and 0 are set, so a mask cut to 32 bits anywhere on the way would lose the upper one
    // and fail.
    parameters.sceneMask = 0x4000000000000001ull;
    // Differs from the camera's real position of (0.5, -0.5, -12), so the centre read back below
    // shows whether the record or the camera was used.
    parameters.cameraPosition = Vector3f(1.0f, 2.0f, 3.0f);
    parameters.shadowDistance = 12.5f;
    CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
    ASSERT_NE(results, nullptr);
    const NodeCullParameters& cull = results->parameters;
    EXPECT_EQ(cull.sceneMask, 0x4000000000000001ull);
    EXPECT_EQ(cull.sphericalCenter.x, 1.0f);
    EXPECT_EQ(cull.sphericalCenter.z, 3.0f);
    EXPECT_EQ(cull.cullingPlaneCount, 6);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cull.worldToClipMatrix.m_Data[i], parameters.cullingMatrix.m_Data[i]);
    EXPECT_EQ(cull.scriptablePipeline, 1);
    EXPECT_EQ(cull.renderingPath, kCameraRenderingPathForward);
    EXPECT_EQ(cull.stereo, 0);
    EXPECT_EQ(cull.occlusionData, nullptr);
    EXPECT_FALSE(results->sceneCullOutput.useOcclusion) << "bit 1 without data culls without occlusion";
    EXPECT_EQ(results->shadowCullData, nullptr) << "bit 2 clear: no shadow-caster record";
    EXPECT_TRUE(results->isCulled);
    EXPECT_NE(results->renderData, nullptr) << "the shared render data is built";
    ReleaseCullResults(results);

    // Replaces the occlusion bit rather than adding to it. The other edits stay in the record,
    // which is why the second cull must still report a shadow distance of 12.5.
    parameters.cullingFlags = kScriptableCullShadowCasters;
    results = ScriptableCull(ScriptableCullCallback(), parameters);
    ASSERT_NE(results, nullptr);
    ASSERT_NE(results->shadowCullData, nullptr);
    EXPECT_EQ(results->shadowCullData->shadowDistance, 12.5f) << "the record's distance, not the quality level's";
    EXPECT_NE(results->shadowCullData->useSphereCulling, 0) << "always the stable-fit sphere";
    EXPECT_EQ(results->parameters.cullLights, 1);
    ReleaseCullResults(results);
}

// The context's cull callback runs at the end of every node-cull range.
void DropEverything(const RenderableSceneNode*, const AABB*, VisibleIndexList& list, void* userData)
{
    // The user data is the test's own counter, handed through the callback record unchanged.
    ++*static_cast<int*>(userData);
    // A zero size drops the nodes that had survived the range, so nothing is left for the final
    // visible list.
    list.size = 0;
}

TEST_F(ScriptableCullTest, TheContextsCullCallbackRunsOnEveryRange)
{
    PlaceRandomBoxes(50);
    int calls = 0;
    ScriptableCullCallback callback;
    callback.function = &DropEverything;
    callback.userData = &calls;
    CullResults* results = ScriptableCull(callback, CameraParameters());
    ASSERT_NE(results, nullptr);
    // The callback writes to a local of this test, so the jobs must end before the counter is read
    // and before the function returns.
    results->WaitForAllJobs();
    // Only that it ran is checked, since the number of calls depends on how the nodes are split
    // into ranges.
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(VisibleRenderers(*results, NodeSourceKind::Dynamic).empty());
    ReleaseCullResults(results);
}

TEST_F(ScriptableCullTest, IntermediateRenderersOnlyLeavesTheSceneOut)
{
    PlaceRandomBoxes(40);
    Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    Matrix4x4f inView;
    // Twelve units along z from the camera and level with it in x and y, which lies between the
    // clip planes at 0.5 and 40 and inside the view despite the small turn.
    inView.SetTranslate(Vector3f(0.5f, -0.5f, 0.0f));
    // The camera's instance ID ties the renderer to this camera, so it is expected in the
    // per-camera list and not among the dynamic nodes.
    ASSERT_NE(CreateMeshIntermediateRenderer(inView, &mesh, 0, 0, kShadowCastingOff, false, 0, ~uint64_t(0), m_Camera->GetInstanceID()),
              nullptr);

    for (int only : {0, 1})
    {
        SCOPED_TRACE(only);
        ScriptableCullingParameters parameters = CameraParameters();
        parameters.intermediateRenderersOnly = only;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        ASSERT_NE(results, nullptr);
        results->WaitForAllJobs();
        // Holds for both values of the flag: the camera's own intermediate renderer is culled
        // either way.
        EXPECT_EQ(results->sceneCullOutput.lists[static_cast<int>(NodeSourceKind::CameraIntermediate)].size, 1);
        // A count of 0 means that the scene's nodes were never offered to the cull, which is
        // stronger than finding none of them visible. Without the flag all 40 boxes are offered.
        EXPECT_EQ(results->parameters.sources[static_cast<int>(NodeSourceKind::Dynamic)].count, only != 0 ? 0 : 40);
        EXPECT_EQ(VisibleRenderers(*results, NodeSourceKind::Dynamic).empty(), only != 0);
        ReleaseCullResults(results);
    }
}

// A terrain module stand-in that counts what the cull asks of it.
int s_TerrainCulls = 0;
// The counters are statics because the lambdas that raise them capture nothing.
int s_TerrainAdds = 0;

TEST_F(ScriptableCullTest, TheTerrainModuleIsAskedOnlyWithAMaskAndTheScene)
{
    TerrainModuleInterface terrain;
    terrain.CullTerrains = [](const ScriptableCullingParameters&, NodeCullParameters&) { ++s_TerrainCulls; };
    terrain.AddTerrainRenderersToCull = [](const ScriptableCullingParameters&, CullResults&) { ++s_TerrainAdds; };
    const TerrainModuleInterface* saved = GetTerrainInterface();
    SetTerrainInterface(&terrain);
    struct Case
    {
        uint32_t mask;
        int32_t intermediateOnly;
        int culls;
        int adds;
    };
    // An empty layer mask skips the terrain cull but still asks for the terrain renderers, giving
    // 0 and 1. Intermediate renderers only skips both steps, even with a full mask.
    const Case cases[] = {{0xFFFFFFFFu, 0, 1, 1}, {0u, 0, 0, 1}, {0xFFFFFFFFu, 1, 0, 0}};
    for (const Case& c : cases)
    {
        // The counts would otherwise add up over the cases, while each row gives the calls of a
        // single cull.
        s_TerrainCulls = s_TerrainAdds = 0;
        ScriptableCullingParameters parameters = CameraParameters();
        parameters.cullingMask = c.mask;
        parameters.intermediateRenderersOnly = c.intermediateOnly;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        ASSERT_NE(results, nullptr);
        // Read without waiting for the jobs: both terrain steps are expected to have run by the
        // time ScriptableCull returns.
        EXPECT_EQ(s_TerrainCulls, c.culls) << c.mask << " " << c.intermediateOnly;
        EXPECT_EQ(s_TerrainAdds, c.adds) << c.mask << " " << c.intermediateOnly;
        ReleaseCullResults(results);
    }
    SetTerrainInterface(saved);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
