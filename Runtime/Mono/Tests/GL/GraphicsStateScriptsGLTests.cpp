// What scripts change reaches the pixels, on the OpenGL device (llvmpipe, 64 x 64):
// - a property block a script sets on a renderer (PropertyBlockValueScripts.SetMarker) draws
//   the quad in the block's marker colour instead of its material's, and the material's again
//   once the script removes the block; the quad is rasterised here from its corners;
// - GL.ClearWithSkybox (GLStateScripts.ClearWithSkybox) with a camera whose sky is one solid
//   colour fills every pixel of the back buffer with that colour;
// - with GL.wireframe set by a script (desktop levels only), a square whose corners sit on pixel
//   centres lights only its triangles' edges: the border of pixels 16 to 47 and the diagonal
//   of its first triangle, as lines that end on a pixel centre leave that pixel to the next
//   line (the diamond-exit rule).
// Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/Skybox.h"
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
const GLTestColor kMaterialColor{200, 40, 30, 255};
const GLTestColor kMarker{20, 220, 90, 255};
const GLTestColor kSky{60, 120, 240, 255};

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

class GraphicsStateScriptsGLTest : public test::GLSceneTest
{
protected:
    GraphicsStateScriptsGLTest() : GLSceneTest(64, 64) {}

    Material& UnlitMaterial(const char* name, const GLTestColor& color)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        pass.culling = 0;
        return MakeMaterial(MakeShader(name, {pass}), Normalized(color));
    }

    test::ScopedScriptingManager scripting;
};

TEST_F(GraphicsStateScriptsGLTest, ABlockAScriptSetsOnARendererReachesItsDraw)
{
    constexpr float kHalf = 0.5f;
    Material& material = UnlitMaterial("Test/Unlit", kMaterialColor);
    Mesh& quad = MakePolygonMesh({{-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {kHalf, kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}});
    MeshRenderer& renderer = MakeRenderer("Quad", quad, material, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kBackground));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);

    // World (x, y) lands at pixel ((x + 1) * 32, (y + 1) * 32): the quad covers 16..48.
    auto expectedWith = [&](const GLTestColor& color) {
        GLTestImage expected(Width(), Height(), kBackground);
        const float lo = (1.0f - kHalf) * 32.0f, hi = (1.0f + kHalf) * 32.0f;
        test::RasteriseTriangle(expected, {lo, hi, hi}, {lo, lo, hi}, color);
        test::RasteriseTriangle(expected, {lo, hi, lo}, {lo, hi, hi}, color);
        return expected;
    };

    float r = kMarker.r / 255.0f, g = kMarker.g / 255.0f, b = kMarker.b / 255.0f;
    void* arguments[] = {GetOrCreateManagedObject(&renderer), &r, &g, &b};
    test::CallTestMethod("PropertyBlockValueScripts", "SetMarker", arguments, 4);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expectedWith(kMarker), 0));

    test::CallTestMethod("PropertyBlockValueScripts", "ClearMarker", arguments, 1);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expectedWith(kMaterialColor), 0));
}

TEST_F(GraphicsStateScriptsGLTest, ClearWithSkyboxFillsEveryPixelWithASolidSky)
{
    UseTemporaryTargets();
    Material& sky = UnlitMaterial("Test/SolidSky", kSky);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), Normalized(kBackground));
    auto* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), &Skybox::s_TypeRecord));
    ASSERT_NE(skybox, nullptr);
    skybox->SetMaterial(&sky);

    auto& device = *m_Device;
    device.BeginFrame();
    RenderTexture::SetActive(nullptr);
    device.Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    void* arguments[] = {GetOrCreateManagedObject(&camera)};
    EXPECT_EQ(test::CallForString("GLStateScripts", "ClearWithSkybox", arguments, 1), "returned");
    device.EndFrame();
    GLTestImage image(Width(), Height());
    ASSERT_TRUE(device.ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
    EXPECT_TRUE(Matches(image, GLTestImage(Width(), Height(), kSky), 0));
}
TEST_F(GraphicsStateScriptsGLTest, AWireframeSquareLightsOnlyItsTrianglesEdges)
{
    if (Level().es)
        GTEST_SKIP() << "no polygon modes on OpenGL ES";
    // Window coordinate c lies at world (c / 32 - 1): corners at the centres of pixels 16 and 47.
    constexpr float kLow = 16.5f / 32.0f - 1.0f, kHigh = 47.5f / 32.0f - 1.0f;
    Material& material = UnlitMaterial("Test/Wire", kMarker);
    Mesh& quad = MakePolygonMesh({{kLow, kLow, 0.0f}, {kHigh, kLow, 0.0f}, {kHigh, kHigh, 0.0f}, {kLow, kHigh, 0.0f}});
    MakeRenderer("Wire", quad, material, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kBackground));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);

    bool on = true;
    EXPECT_EQ(test::ScriptText("GLStateScripts", "SetWireframe", &on), "True");
    GLTestImage image = RenderAndReadBack();
    bool off = false;
    EXPECT_EQ(test::ScriptText("GLStateScripts", "SetWireframe", &off), "False");

    GLTestImage expected(Width(), Height(), kBackground);
    for (int i = 16; i <= 47; ++i)
    {
        expected.Set(i, 16, kMarker);
        expected.Set(i, 47, kMarker);
        expected.Set(16, i, kMarker);
        expected.Set(47, i, kMarker);
        // The first triangle's edge from corner 0 to corner 2.
        expected.Set(i, i, kMarker);
    }
    EXPECT_TRUE(Matches(image, expected, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
