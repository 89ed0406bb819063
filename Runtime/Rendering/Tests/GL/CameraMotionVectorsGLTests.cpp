// Camera motion vectors drawn on the OpenGL device (llvmpipe, 64 x 64) through RenderCameras
// with the engine's own motion-vector shader, read back through a transparent quad that copies
// "_CameraMotionVectorsTexture" to the screen, one axis a frame, as a 16-bit value over red and
// green. The expected motion is computed from the scene's inputs:
// - a camera moved by a known offset: each background pixel's point on the far plane, taken
//   back through this frame's view-projection and forward through last frame's (+-1e-3);
// - a cube moved between the frames under a still camera: its pixels move as its surface point
//   does, the background not at all; the same cube forced to report no motion shows none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/MotionVectorsShader.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kSize = 64;
constexpr float kTolerance = 1e-3f;

// The motion of the fragment's pixel on the axis "_Axis" names (0 x, 1 y), as v = m + 0.5 over
// two bytes: red floor(255 v) / 255, green the rest.
std::string CopyMotionProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform highp sampler2D _CameraMotionVectorsTexture;\nuniform float _Axis;\n"
           "out vec4 SV_Target0;\n"
           "void main()\n{\n"
           "    vec2 m = texelFetch(_CameraMotionVectorsTexture, ivec2(gl_FragCoord.xy), 0).rg;\n"
           "    float v = clamp((_Axis > 0.5 ? m.y : m.x) + 0.5, 0.0, 1.0) * 255.0;\n"
           "    SV_Target0 = vec4(floor(v) / 255.0, fract(v), 0.0, 1.0);\n"
           "}\n#endif\n";
}

std::string CasterProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";
}

Vector3f NdcOf(const Matrix4x4f& worldToClip, const Vector3f& world)
{
    Vector3f ndc;
    worldToClip.PerspectiveMultiplyPoint3(world, ndc);
    return ndc;
}

// The front hit of origin + t direction with the box (t > 0), or a negative value.
float RayBoxEntry(const Vector3f& origin, const Vector3f& direction, const Vector3f& low, const Vector3f& high)
{
    float t0 = 0.0f;
    float t1 = 1e30f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis];
        const float d = direction[axis];
        if (std::fabs(d) < 1e-12f)
        {
            if (o < low[axis] || o > high[axis])
                return -1.0f;
            continue;
        }
        float a = (low[axis] - o) / d;
        float b = (high[axis] - o) / d;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return -1.0f;
    }
    return t0;
}

class CameraMotionVectorsGLTest : public test::GLSceneTest
{
protected:
    CameraMotionVectorsGLTest() : GLSceneTest(kSize, kSize) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        m_Settings = static_cast<GraphicsSettings*>(ProduceObject(
            GraphicsSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Settings->Reset();
        ShaderAssetDesc motion = MakeMotionVectorsShaderAsset();
        Shader& motionShader = Keep(test::LoadStoredShader(motion));
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Mode = kBuiltinShaderModeBuiltin;
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader = motionShader.GetInstanceID();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        ReleaseMotionVectorMaterial();

        test::ScenePassDesc copy;
        copy.program = CopyMotionProgram(Level());
        copy.zTest = kGfxCompareAlways;
        copy.zWrite = false;
        copy.culling = kGfxCullOff;
        m_Copy = &MakeMaterial(MakeShader("Test/CopyMotion", {copy}), ColorRGBA(1, 1, 1, 1), 3000);
        test::ScenePassDesc unlit;
        unlit.program = test::KitUnlitColorProgram(Level());
        test::ScenePassDesc caster;
        caster.program = CasterProgram(Level());
        caster.lightMode = "SHADOWCASTER";
        m_Opaque = &MakeShader("Test/UnlitWithCaster", {unlit, caster});
        m_Cube = &MakeCubeMesh();
    }

    void TearDown() override
    {
        ClearSceneAndTarget();
        ReleaseMotionVectorMaterial();
        if (m_Settings != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
            Object::Delete(m_Settings);
        }
        GLSceneTest::TearDown();
    }

    Camera& MakeMotionCamera(const Vector3f& position)
    {
        Camera& camera = MakeCamera(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f));
        camera.SetNearClipPlane(0.5f);
        camera.SetFarClipPlane(6.0f);
        camera.SetDepthTextureMode(CameraDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors));
        // The copy quad covers the view just past the near plane.
        MakeRenderer("Copy", *m_Cube, *m_Copy, position + Vector3f(0.0f, 0.0f, 1.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                     Vector3f(8.0f, 8.0f, 0.01f));
        return camera;
    }

    // The camera draws into a single-sample texture of its own: the motion-vector texture then
    // shares its depth buffer (camera pass 1) instead of filling one of its own (pass 2).
    void UseTargetTexture(Camera& camera)
    {
        m_Target = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        m_Target->SetDepthFormat(kDepthFormat24);
        m_Target->GetSettingsForWrite().filterMode = kTexFilterNearest;
        m_Target->ApplySettings();
        camera.SetTargetTexture(m_Target);
    }

    // The scene and its target go, the camera first.
    void ClearSceneAndTarget()
    {
        ClearScene();
        if (m_Target != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            Object::Delete(m_Target);
            m_Target = nullptr;
        }
    }

    GLTestImage Frame()
    {
        if (m_Target == nullptr)
            return RenderAndReadBack();
        RenderOffscreenCameras(GetCameraManager());
        return ReadSurface(m_Target->GetColorSurfaceHandle());
    }

    // The frame's motion on both axes (two draws of the same frame: nothing rolls between them).
    void ReadMotion(std::vector<Vector3f>& motion)
    {
        motion.assign(size_t(kSize * kSize), Vector3f(0.0f, 0.0f, 0.0f));
        for (int axis = 0; axis < 2; ++axis)
        {
            m_Copy->SetFloat(FastPropertyName("_Axis"), float(axis));
            const GLTestImage image = Frame();
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    const GLTestColor c = image.At(x, y);
                    motion[size_t(y * kSize + x)][axis] = (float(c.r) + float(c.g) / 255.0f) / 255.0f - 0.5f;
                }
        }
    }

    // The end of a frame as the player ends it when a camera draws motion vectors.
    static void NextFrame() { StorePreviousFrameMatrices(); }

    static Vector3f PixelNdc(int x, int y, float z)
    {
        return Vector3f((float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f, (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f, z);
    }

    GraphicsSettings* m_Settings = nullptr;
    RenderTexture* m_Target = nullptr;
    Material* m_Copy = nullptr;
    Shader* m_Opaque = nullptr;
    Mesh* m_Cube = nullptr;
};

// Rows: the back buffer (the texture's own depth) and a target texture (its depth shared).
TEST_F(CameraMotionVectorsGLTest, AMovedCamerasBackgroundMovesAsTheTwoViewProjectionsSay)
{
    ASSERT_TRUE(SupportsMotionVectors()) << "the device renders RGHalf and the shader loads";
    const test::ScopedColorSpace space(kColorSpaceGamma);
    for (const bool targetTexture : {false, true})
    {
        SCOPED_TRACE(targetTexture ? "target texture" : "back buffer");
        ClearSceneAndTarget();
        Camera& camera = MakeMotionCamera(Vector3f(0.0f, 0.0f, -2.0f));
        if (targetTexture)
            UseTargetTexture(camera);
        Frame();
        const Matrix4x4f previous = camera.GetWorldToClipMatrix();
        NextFrame();
        const Vector3f offset(0.4f, -0.25f, 0.3f);
        camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -2.0f) + offset);
        GetMadeGameObjects().back()->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -1.0f) + offset);
        std::vector<Vector3f> motion;
        ReadMotion(motion);
        const Matrix4x4f current = camera.GetWorldToClipMatrix();
        Matrix4x4f clipToWorld;
        ASSERT_TRUE(current.InvertFull(clipToWorld));

        float worst = 0.0f;
        float largest = 0.0f;
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                Vector3f world;
                clipToWorld.PerspectiveMultiplyPoint3(PixelNdc(x, y, 1.0f), world);
                const Vector3f before = NdcOf(previous, world);
                const Vector3f now = NdcOf(current, world);
                for (int axis = 0; axis < 2; ++axis)
                {
                    const float expected = (now[axis] - before[axis]) * 0.5f;
                    const float error = std::fabs(motion[size_t(y * kSize + x)][axis] - expected);
                    largest = std::max(largest, std::fabs(expected));
                    worst = std::max(worst, error);
                    wrong += error > kTolerance ? 1 : 0;
                }
            }
        std::printf("[ camera motion ] largest %.4f, worst difference %.2e\n", double(largest), double(worst));
        EXPECT_GT(largest, 0.02f) << "the offset moves the background visibly";
        EXPECT_EQ(wrong, 0) << "worst difference " << worst;
    }
}

// Rows: the cube's motion mode, whether its pixels show its movement, and the target (its own
// depth test then runs against the camera target's depth buffer).
TEST_F(CameraMotionVectorsGLTest, AMovingCubeShowsItsOwnMotionUnlessForcedToShowNone)
{
    ASSERT_TRUE(SupportsMotionVectors());
    const test::ScopedColorSpace space(kColorSpaceGamma);
    struct Row
    {
        MotionVectorGenerationMode mode;
        bool moves;
        bool targetTexture;
    };
    for (const Row row :
         {Row{kMotionVectorObject, true, false}, Row{kMotionVectorForceNoMotion, false, false}, Row{kMotionVectorObject, true, true}})
    {
        SCOPED_TRACE(std::to_string(row.mode) + (row.targetTexture ? " into a target texture" : " into the back buffer"));
        ClearSceneAndTarget();
        Camera& camera = MakeMotionCamera(Vector3f(0.0f, 0.0f, -3.0f));
        if (row.targetTexture)
            UseTargetTexture(camera);
        const Vector3f start(-0.3f, 0.1f, 0.5f);
        const Vector3f delta(0.35f, -0.2f, 0.0f);
        const Vector3f size(0.9f, 0.8f, 0.7f);
        MeshRenderer& cube = MakeRenderer("Cube", *m_Cube, MakeMaterial(*m_Opaque, ColorRGBA(0.8f, 0.5f, 0.2f, 1.0f)), start,
                                          Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), size);
        cube.SetMotionVectorGenerationMode(row.mode);
        Frame();
        NextFrame();
        const Vector3f end = start + delta;
        cube.GetGameObject().QueryTransform()->SetPosition(end);
        std::vector<Vector3f> motion;
        ReadMotion(motion);

        const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
        Matrix4x4f clipToWorld;
        ASSERT_TRUE(worldToClip.InvertFull(clipToWorld));
        const Vector3f low = end - size * 0.5f;
        const Vector3f high = end + size * 0.5f;
        int covered = 0;
        int wrong = 0;
        float worst = 0.0f;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Pixels whose neighbours differ in coverage are the edge: left out.
                bool hits[5];
                Vector3f point;
                for (int k = 0; k < 5; ++k)
                {
                    const float dx = k == 1 ? -1.0f : k == 2 ? 1.0f : 0.0f;
                    const float dy = k == 3 ? -1.0f : k == 4 ? 1.0f : 0.0f;
                    Vector3f nearPoint, farPoint;
                    clipToWorld.PerspectiveMultiplyPoint3(PixelNdc(x, y, -1.0f) + Vector3f(dx * 2.0f / kSize, dy * 2.0f / kSize, 0.0f),
                                                          nearPoint);
                    clipToWorld.PerspectiveMultiplyPoint3(PixelNdc(x, y, 1.0f) + Vector3f(dx * 2.0f / kSize, dy * 2.0f / kSize, 0.0f),
                                                          farPoint);
                    const float t = RayBoxEntry(nearPoint, farPoint - nearPoint, low, high);
                    hits[k] = t >= 0.0f;
                    if (k == 0 && hits[0])
                        point = nearPoint + (farPoint - nearPoint) * t;
                }
                if (std::any_of(hits + 1, hits + 5, [&](bool h) { return h != hits[0]; }))
                    continue;
                Vector3f expected(0.0f, 0.0f, 0.0f);
                if (hits[0])
                {
                    ++covered;
                    if (row.moves)
                        expected = (NdcOf(worldToClip, point) - NdcOf(worldToClip, point - delta)) * 0.5f;
                }
                for (int axis = 0; axis < 2; ++axis)
                {
                    const float error = std::fabs(motion[size_t(y * kSize + x)][axis] - expected[axis]);
                    worst = std::max(worst, error);
                    wrong += error > kTolerance ? 1 : 0;
                }
            }
        EXPECT_GT(covered, 150) << "the cube covers a good part of the view";
        EXPECT_EQ(wrong, 0) << "worst difference " << worst;
    }
}

// Support needs the setting on, its shader and render textures of RGHalf.
TEST_F(CameraMotionVectorsGLTest, SupportNeedsTheSettingItsShaderAndRGHalfTargets)
{
    ASSERT_TRUE(SupportsMotionVectors());
    BuiltinShaderSettings& setting = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    setting.m_Mode = kBuiltinShaderModeDisabled;
    EXPECT_FALSE(SupportsMotionVectors()) << "setting off";
    setting.m_Mode = kBuiltinShaderModeCustom;
    EXPECT_TRUE(SupportsMotionVectors()) << "a custom shader";
    const InstanceID shader = setting.m_Shader;
    setting.m_Shader = 0;
    EXPECT_FALSE(SupportsMotionVectors()) << "no shader";
    setting.m_Shader = shader;
    bool& rgHalf = GraphicsCapabilitiesInstance().supportsRenderTextureFormat[13];
    const bool saved = rgHalf;
    rgHalf = false;
    EXPECT_FALSE(SupportsMotionVectors()) << "no RGHalf targets";
    rgHalf = saved;
    EXPECT_TRUE(SupportsMotionVectors());
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
