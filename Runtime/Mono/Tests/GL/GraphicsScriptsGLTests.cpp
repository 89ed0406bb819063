// Graphics.DrawMeshInstancedIndirect from a script (IndirectDrawScripts in
// ShaderPropertyScripts.cs) drawn by a camera on the OpenGL device (llvmpipe, 64 x 64): a quad of
// half size 0.25 whose instance count (3) the script's arguments buffer holds, through a pass
// that moves instance i by 0.6 i - 0.6 to the right. The camera is orthographic with half height
// 1, so a world point (x, y) lands at pixel ((x + 1) * 32, (y + 1) * 32); the three quads are
// rasterised here from their corners. Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kBackground{0, 0, 0, 255};
const GLTestColor kQuad{230, 30, 40, 255};
constexpr float kHalf = 0.25f;

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

class GraphicsScriptsGLTest : public test::GLSceneTest
{
protected:
    GraphicsScriptsGLTest() : GLSceneTest(64, 64) {}
    void TearDown() override
    {
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ClearIntermediateNodes();
        test::CallTestMethod("IndirectDrawScripts", "Release");
        GLSceneTest::TearDown();
    }

    test::ScopedScriptingManager scripting;
};

TEST_F(GraphicsScriptsGLTest, AnIndirectDrawFromAScriptDrawsAsManyInstancesAsItsBufferHolds)
{
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorInstanceRowProgram(Level());
    pass.culling = 0;
    Material& material = MakeMaterial(MakeShader("Test/Shifted", {pass}), Normalized(kQuad));
    Mesh& quad = MakePolygonMesh({{-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {kHalf, kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}});
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kBackground));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);

    void* arguments[] = {GetOrCreateManagedObject(&quad), GetOrCreateManagedObject(&material)};
    test::CallTestMethod("IndirectDrawScripts", "DrawThree", arguments, 2);
    ASSERT_EQ(GetLiveIntermediateRendererCount(), 1u);

    GLTestImage expected(Width(), Height(), kBackground);
    RasteriseInstanceRow(expected, kHalf, 3, kQuad);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
