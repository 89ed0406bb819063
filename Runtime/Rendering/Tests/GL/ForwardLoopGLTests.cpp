// Cameras drawing through the built-in forward loop on the OpenGL device (llvmpipe) into a
// 64 x 48 back buffer, through the camera manager's RenderCameras: a camera, one directional
// light, flat ambient from the render settings and a tilted quad whose one forward-base pass
// shades albedo x (ambient harmonics + main light colour x Lambert) from the mesh normal
// transformed by the world-to-object matrix. The expected image is the quad's pixel-centre
// coverage (the camera's own matrices applied on the CPU) filled with the same shading worked
// out on the CPU from the scene's values, tolerance 2; every other pixel is the clear colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const GLTestColor kBackground{49, 77, 121, 255};

std::string LitProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\n"
            "uniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\nuniform vec4 _LightColor0;\n"
            "uniform vec4 morix_SHAr;\nuniform vec4 morix_SHAg;\nuniform vec4 morix_SHAb;\n"
            "in vec3 vs_NORMAL0;\nout vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);\n"
            "    vec3 ambient = vec3(dot(morix_SHAr, n), dot(morix_SHAg, n), dot(morix_SHAb, n));\n"
            "    float lambert = max(dot(n.xyz, _WorldSpaceLightPos0.xyz), 0.0);\n"
            "    SV_Target0 = vec4(_Color.rgb * (max(ambient, vec3(0.0)) + _LightColor0.rgb * lambert), 1.0);\n"
            "}\n#endif\n";
    return text;
}

const Vector3f kQuadCorners[4] = {{-0.93f, -0.61f, 0.0f}, {0.71f, -0.47f, 0.0f}, {0.57f, 0.52f, 0.0f}, {-0.62f, 0.41f, 0.0f}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// The quad faces the camera (which looks along +z) before its rotation.
const Vector3f kQuadNormal(0.0f, 0.0f, -1.0f);

class ForwardLoopGLTest : public test::GLSceneTest
{
protected:
    ForwardLoopGLTest() : GLSceneTest(kWidth, kHeight) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeShader();
        MakeQuadMesh();
    }

    void MakeShader(GfxCullMode culling = kGfxCullOff)
    {
        test::ScenePassDesc pass;
        pass.program = LitProgram(Level());
        pass.lightMode = "FORWARDBASE";
        pass.zWrite = false;
        pass.zTest = kGfxCompareAlways;
        pass.culling = culling;
        m_Shader = &GLSceneTest::MakeShader("Test/ForwardLit", {pass});
    }

    void MakeQuadMesh(const uint16_t (&indices)[6] = kQuadIndices)
    {
        m_Mesh = &MakeMesh(std::vector<Vector3f>(kQuadCorners, kQuadCorners + 4), std::vector<Vector3f>(4, kQuadNormal),
                           std::vector<uint16_t>(indices, indices + 6));
    }

    Camera& MakeCamera(const Vector3f& position)
    {
        return GLSceneTest::MakeCamera(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                                       ColorRGBA(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f));
    }

    MeshRenderer& MakeQuad(const ColorRGBA& albedo, const Vector3f& position, const Quaternionf& rotation)
    {
        return MakeRenderer("Quad", *m_Mesh, MakeMaterial(*m_Shader, albedo), position, rotation);
    }

    static void DrawExpectedQuad(GLTestImage& image, Camera& camera, const Transform& transform, GLTestColor color)
    {
        const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
        const Matrix4x4f localToWorld = transform.GetLocalToWorldMatrix();
        float x[4];
        float y[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f world = localToWorld.MultiplyPoint3(kQuadCorners[i]);
            float clip[4];
            for (int row = 0; row < 4; ++row)
                clip[row] = worldToClip.Get(row, 0) * world.x + worldToClip.Get(row, 1) * world.y + worldToClip.Get(row, 2) * world.z +
                            worldToClip.Get(row, 3);
            x[i] = (clip[0] / clip[3] + 1.0f) * 0.5f * float(kWidth);
            y[i] = (clip[1] / clip[3] + 1.0f) * 0.5f * float(kHeight);
        }
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }

    static uint8_t Unorm(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

    Shader* m_Shader = nullptr;
    Mesh* m_Mesh = nullptr;
};

TEST_F(ForwardLoopGLTest, ACameraWithNothingToDrawClearsToItsBackground)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeCamera(Vector3f(0.0f, 0.0f, -3.0f));
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(kWidth, kHeight, kBackground), 0));
}

// Each case turns the quad and the light differently; the shading on the CPU takes the quad's
// world normal from its rotation, the light direction from the light's rotation (it shines
// along its forward axis), the light colour times intensity and the flat ambient colour made
// linear.
struct LitQuadCase
{
    const char* what;
    Quaternionf quadRotation;
    Quaternionf lightRotation;
    ColorRGBA lightColor;
    ColorRGBA ambient;
};

TEST_F(ForwardLoopGLTest, ALitQuadMatchesLambertShadingWithFlatAmbient)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    const LitQuadCase cases[] = {
        {"facing the camera, light from the upper left behind the camera", none, Normalize(Quaternionf(0.25f, 0.2f, 0.0f, 1.0f)),
         ColorRGBA(1.0f, 0.8f, 0.6f, 1.0f), ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f)},
        {"turned about y and x", Normalize(Quaternionf(0.15f, 0.3f, 0.0f, 1.0f)), Normalize(Quaternionf(0.3f, -0.25f, 0.05f, 1.0f)),
         ColorRGBA(0.9f, 0.9f, 1.0f, 1.0f), ColorRGBA(0.3f, 0.25f, 0.2f, 1.0f)},
        {"light from behind the quad: ambient only", none, Normalize(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f),
         ColorRGBA(0.4f, 0.3f, 0.2f, 1.0f)},
    };
    const ColorRGBA albedo(0.9f, 0.7f, 0.5f, 1.0f);
    for (const LitQuadCase& c : cases)
    {
        InstallFlatAmbient(c.ambient);
        Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -2.0f));
        MakeDirectionalLight(c.lightRotation, c.lightColor);
        MeshRenderer& quad = MakeQuad(albedo, Vector3f(0.02f, 0.01f, 0.4f), c.quadRotation);
        const GLTestImage actual = RenderAndReadBack();

        const Vector3f normal = Normalize(RotateVectorByQuat(c.quadRotation, kQuadNormal));
        const Vector3f towardsLight = -RotateVectorByQuat(c.lightRotation, Vector3f(0.0f, 0.0f, 1.0f));
        const double lambert = std::max(0.0, double(Dot(normal, towardsLight)));
        const double light[3] = {GammaToLinearSpace(c.ambient.r) + c.lightColor.r * lambert,
                                 GammaToLinearSpace(c.ambient.g) + c.lightColor.g * lambert,
                                 GammaToLinearSpace(c.ambient.b) + c.lightColor.b * lambert};
        const GLTestColor shaded{Unorm(albedo.r * light[0]), Unorm(albedo.g * light[1]), Unorm(albedo.b * light[2]), 255};
        GLTestImage expected(kWidth, kHeight, kBackground);
        DrawExpectedQuad(expected, camera, *quad.GetGameObject().QueryTransform(), shaded);
        EXPECT_TRUE(Matches(actual, expected, 2)) << c.what << ": expected quad colour " << int(shaded.r) << " " << int(shaded.g) << " "
                                                  << int(shaded.b);
        ClearScene();
    }
}
// With back faces culled, a triangle is a front face when it winds clockwise as the camera sees
// it (the quad's own indices run counter-clockwise on the screen; reversed, clockwise).
TEST_F(ForwardLoopGLTest, BackFaceCullingKeepsTrianglesWindingClockwiseOnTheScreen)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const uint16_t clockwise[6] = {0, 2, 1, 0, 3, 2};
    struct Case
    {
        const char* what;
        const uint16_t* indices;
        bool drawn;
    };
    const Case cases[] = {{"clockwise on the screen", clockwise, true}, {"counter-clockwise on the screen", kQuadIndices, false}};
    const ColorRGBA albedo(0.9f, 0.7f, 0.5f, 1.0f);
    const ColorRGBA ambient(0.4f, 0.3f, 0.2f, 1.0f);
    for (const Case& c : cases)
    {
        MakeShader(kGfxCullBack);
        uint16_t indices[6];
        std::copy(c.indices, c.indices + 6, indices);
        MakeQuadMesh(indices);
        InstallFlatAmbient(ambient);
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -2.0f));
        MeshRenderer& quad = MakeQuad(albedo, Vector3f(0.0f, 0.0f, 0.4f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        const GLTestImage actual = RenderAndReadBack();
        // No light: the ambient colour made linear, times the albedo.
        const GLTestColor shaded{Unorm(albedo.r * GammaToLinearSpace(ambient.r)), Unorm(albedo.g * GammaToLinearSpace(ambient.g)),
                                 Unorm(albedo.b * GammaToLinearSpace(ambient.b)), 255};
        GLTestImage expected(kWidth, kHeight, kBackground);
        if (c.drawn)
            DrawExpectedQuad(expected, camera, *quad.GetGameObject().QueryTransform(), shaded);
        EXPECT_TRUE(Matches(actual, expected, 2)) << c.what;
        ClearScene();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
