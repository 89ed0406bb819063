// Skies drawn on the OpenGL device on llvmpipe into its 64 x 64 back buffer through the camera
// sky draw, read back:
// - a six-pass material, one constant colour per cube face: looking along +z the screen is the
//   +z face's colour alone; turned 45 degrees about y the left half is the +z face and the
//   right half the +x face; looking down the screen is the -y face. The box lies ten times the
//   far clip away, so nothing would be drawn unless its depth is kept inside the far clip;
// - a one-pass material drawing the sphere with its direction as colour: every pixel against
//   the camera's view ray through that pixel worked out here, tolerance 2.
// The camera's view is put on the device as the camera draw does before the sky.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr float kFieldOfView = 60.0f;

// The world-space position reaches the fragment shader; its colour is what the body makes of it.
std::string Program(const test::GLTestLevelInfo& level, const std::string& body)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nout vec3 v_Dir;\n"
            "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
            "void main()\n{\n"
            "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
            "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
            "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
            "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
            "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
            "    v_Dir = in_POSITION0.xyz;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nin vec3 v_Dir;\nout vec4 SV_Target0;\nvoid main()\n{\n" + body + "}\n#endif\n";
    return text;
}

// Face colours, in face order +z, -z, +x, -x, +y, -y.
constexpr GLTestColor kFaceColors[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                        {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

class SkyboxGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        m_OwnsGlobalContext = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        // Depth cleared to the far plane: a sky past it would be dropped by the depth test.
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);

        m_CameraObject = CreateGameObject("Sky camera", "Transform", "Camera", nullptr);
        m_Camera = m_CameraObject->QueryComponent<Camera>();
        m_Camera->SetFieldOfView(kFieldOfView);
        m_Camera->SetAspect(1.0f);
        m_Camera->SetNearClipPlane(0.3f);
        m_Camera->SetFarClipPlane(1000.0f);
    }

    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        if (m_Material != nullptr)
            Object::Delete(m_Material);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_CameraObject != nullptr)
            DestroyObjectImmediate(m_CameraObject);
        GLDeviceTest::TearDown();
        if (m_OwnsGlobalContext)
            DestroyGlobalShaderPassContext();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
    }

    // One pass per fragment body, light mode ALWAYS, depth test less-equal, no depth writes,
    // both sides drawn.
    void MakeMaterial(const std::vector<std::string>& bodies)
    {
        std::vector<ShaderPass*> passes;
        for (const std::string& body : bodies)
        {
            ShaderPass* pass =
                test::MakeGLSLPass(GLSLProgramType(), "Test/Sky", Program(Level(), body), {kGfxCompareLessEqual, false, kGfxCullOff});
            pass->GetTags()[ShaderTagToID("LIGHTMODE")] = ShaderTagToID("ALWAYS");
            passes.push_back(pass);
        }
        m_Shader = test::MakeShaderOfPasses("Test/Sky", passes);
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
    }

    void MakeFaceMaterial()
    {
        std::vector<std::string> bodies;
        for (const GLTestColor& color : kFaceColors)
            bodies.push_back("    SV_Target0 = vec4(" + std::to_string(color.r / 255.0) + ", " + std::to_string(color.g / 255.0) + ", " +
                             std::to_string(color.b / 255.0) + ", 1.0);\n");
        MakeMaterial(bodies);
    }

    // The camera turned, its view on the device, then the sky.
    GLTestImage DrawSky(const Quaternionf& rotation)
    {
        m_CameraObject->QueryComponent<Transform>()->SetRotation(rotation);
        m_Device->SetViewMatrix(m_Camera->GetWorldToCameraMatrix());
        RenderSkybox(m_Material, m_Camera->GetView());
        return ReadBack();
    }

    static bool Same(const GLTestColor& a, const GLTestColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    bool m_OwnsTextureIdMap = false;
    bool m_OwnsGlobalContext = false;
};

TEST_F(SkyboxGLTest, LookingAlongZTheFrontFaceFillsTheScreen)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeFaceMaterial();
    const GLTestImage actual = DrawSky(Quaternionf::identity());
    const GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kFaceColors[0]);
    EXPECT_TRUE(test::ImagesMatch(actual, expected, 0, std::string("SkyboxGLTest-front-") + Level().name));
}

TEST_F(SkyboxGLTest, TurnedTowardsPlusXTheRightHalfIsTheXFace)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeFaceMaterial();
    const GLTestImage actual = DrawSky(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), std::numbers::pi_v<float> / 4.0f));
    // The edge between the faces runs down the middle: the two columns beside it may go either way.
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            const bool edge = x == kDeviceTargetSize / 2 - 1 || x == kDeviceTargetSize / 2;
            expected.Set(x, y, edge ? actual.At(x, y) : x < kDeviceTargetSize / 2 ? kFaceColors[0] : kFaceColors[2]);
        }
    const GLTestColor edgeLeft = actual.At(kDeviceTargetSize / 2 - 1, 10), edgeRight = actual.At(kDeviceTargetSize / 2, 10);
    EXPECT_TRUE(Same(edgeLeft, kFaceColors[0]) || Same(edgeLeft, kFaceColors[2]));
    EXPECT_TRUE(Same(edgeRight, kFaceColors[0]) || Same(edgeRight, kFaceColors[2]));
    EXPECT_TRUE(test::ImagesMatch(actual, expected, 0, std::string("SkyboxGLTest-turned-") + Level().name));
}

TEST_F(SkyboxGLTest, LookingDownTheGroundFaceFillsTheScreen)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeFaceMaterial();
    const GLTestImage actual = DrawSky(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), std::numbers::pi_v<float> / 2.0f));
    const GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kFaceColors[5]);
    EXPECT_TRUE(test::ImagesMatch(actual, expected, 0, std::string("SkyboxGLTest-down-") + Level().name));
}

TEST_F(SkyboxGLTest, SphereShowsTheViewRayOfEveryPixel)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeMaterial({"    SV_Target0 = vec4(normalize(v_Dir) * 0.5 + 0.5, 1.0);\n"});
    // Turned a little about y so that no axis of the colour sits at its midpoint everywhere.
    const float yaw = 0.3f;
    const GLTestImage actual = DrawSky(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), yaw));

    const double halfHeight = std::tan(kFieldOfView * 0.5 * std::numbers::pi / 180.0);
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            // The ray in the camera's frame (x right, y up, z forward), then turned with it.
            const double cx = ((x + 0.5) / (kDeviceTargetSize * 0.5) - 1.0) * halfHeight;
            const double cy = ((y + 0.5) / (kDeviceTargetSize * 0.5) - 1.0) * halfHeight;
            const double cz = 1.0;
            const double wx = std::cos(yaw) * cx + std::sin(yaw) * cz;
            const double wz = -std::sin(yaw) * cx + std::cos(yaw) * cz;
            const double length = std::sqrt(wx * wx + cy * cy + wz * wz);
            expected.Set(x, y,
                         GLTestColor{test::GLTestUnorm8(float(wx / length * 0.5 + 0.5)), test::GLTestUnorm8(float(cy / length * 0.5 + 0.5)),
                                     test::GLTestUnorm8(float(wz / length * 0.5 + 0.5)), 255});
        }
    EXPECT_TRUE(test::ImagesMatch(actual, expected, 2, std::string("SkyboxGLTest-sphere-") + Level().name));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
