// Occlusion culling on the OpenGL device (llvmpipe, 64 x 64 back buffer): a wall in front of a
// cube, drawn through RenderCameras without occlusion data and then with the wall baked as an
// occluder. The picture must not change by a byte while the camera's cull lists one node fewer.
#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the size of the Dynamic node list from the latest scene cull. The callback below
// overwrites it on each call, and the test copies it after each of its two renders. No list has
// size -1, so a render in which the callback never ran fails the expected counts.
int32_t s_DynamicVisible = -1;

void CountDynamicVisible(const SceneCullOutput& output, const NodeSource*)
{
    s_DynamicVisible = output.lists[static_cast<int>(NodeSourceKind::Dynamic)].size;
}

class OcclusionCullingGLTest : public test::GLSceneTest
{
};

TEST_F(OcclusionCullingGLTest, TheOccludedSceneDrawsTheSameWithOneNodeFewer)
{
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), none, ColorRGBA(0.2f, 0.3f, 0.5f, 1.0f));
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(20.0f);
    ASSERT_TRUE(camera.GetUseOcclusionCulling());
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.culling = 0;
    Shader& unlit = MakeShader("Test/Unlit", {pass});
    Mesh& cube = MakeCubeMesh();
    // The renderers' world bounds come from the mesh's.
    cube.SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    // The mesh's half extent of 0.5 scaled by 2, 2 and 0.2 spans -1 to 1 in x and y and 2.9 to 3.1
    // in z, the same box that is baked as solid below. Change the two together.
    MakeRenderer("Wall", cube, MakeMaterial(unlit, ColorRGBA(0.9f, 0.2f, 0.1f, 1.0f)), Vector3f(0.0f, 0.0f, 3.0f), none,
                 Vector3f(2.0f, 2.0f, 0.2f));
    // Spans only 0.25 either side of the axis, while the wall's front edge, 1 / 2.9 seen from the
    // origin, covers about 1.98 at depth 5.75.
    MakeRenderer("Hidden", cube, MakeMaterial(unlit, ColorRGBA(0.1f, 0.9f, 0.2f, 1.0f)), Vector3f(0.0f, 0.0f, 6.0f), none,
                 Vector3f(0.5f, 0.5f, 0.5f));
    // Reaches x = 2.45 at depth 5.75, a slope of about 0.43 against the wall's 0.34, so part of it
    // shows past the wall and it has to stay listed.
    MakeRenderer("Beside", cube, MakeMaterial(unlit, ColorRGBA(0.1f, 0.2f, 0.9f, 1.0f)), Vector3f(2.2f, 0.0f, 6.0f), none,
                 Vector3f(0.5f, 0.5f, 0.5f));

    ASSERT_TRUE(GetEngineCallbacks().sceneCulling.Register(&CountDynamicVisible));
    s_DynamicVisible = -1;
    const test::GLTestImage plain = RenderAndReadBack();
    const int32_t plainVisible = s_DynamicVisible;

    OcclusionCullingInterface occlusion;
    FillOcclusionCullingInterface(occlusion);
    const OcclusionCullingInterface* saved = GetOcclusionCullingInterface();
    SetOcclusionCullingInterface(&occlusion);
    OcclusionBakeDescription bake;
    // The cell encloses the camera at the origin and all three cubes.
    bake.cells.push_back(occlusion::Box{{-10, -10, -10}, {10, 10, 20}});
    bake.AddSolidBox(occlusion::Box{{-1.0f, -1.0f, 2.9f}, {1.0f, 1.0f, 3.1f}});
    const std::vector<uint8_t> bytes = BakeOcclusionData(bake);
    OcclusionBakedData* data = occlusion.LoadOcclusionData(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(data, nullptr);
    RenderableScene* scene = GetRenderableScenePtr();
    ASSERT_NE(scene, nullptr);
    scene->SetOcclusionData(data);
    s_DynamicVisible = -1;
    const test::GLTestImage occluded = RenderAndReadBack();
    const int32_t occludedVisible = s_DynamicVisible;
    // The scene lets go of the data before it is unloaded, and the global pointer is put back
    // because occlusion is a local of this test.
    scene->SetOcclusionData(nullptr);
    occlusion.UnloadOcclusionData(data);
    SetOcclusionCullingInterface(saved);
    GetEngineCallbacks().sceneCulling.Unregister(&CountDynamicVisible);

    EXPECT_EQ(plainVisible, 3);
    EXPECT_EQ(occludedVisible, 2);
    // The count alone would also pass if the wrong cube were dropped; losing the wall or the cube
    // beside it would change pixels.
    EXPECT_TRUE(Matches(occluded, plain, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
