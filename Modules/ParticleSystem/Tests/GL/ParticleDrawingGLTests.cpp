// Particle billboards drawn on the OpenGL device (llvmpipe) through a camera's frame as the player
// renders it: one system of four view-aligned particles, filled by hand, with an unlit material
// (its colour times the particles' colours). The camera's cull hands the particle renderer to the
// geometry preparation, whose job writes the quads into the frame's chunk of dynamic geometry,
// and the forward loop draws the render node from it. The picture equals the NumPy rasterisation
// of the billboard model's quads projected by the camera (Tests/Fixtures/ParticleQuadImage.py),
// the pixels within one pixel of an edge left out. The same scene drawn directly (mode 0),
// through the render thread (mode 2) and by graphics jobs (mode 3) gives the same picture byte
// for byte. Mesh particles draw copies of a square the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "Foundation/Math/AABB.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// The vertex colour times _Color at the clip position from the matrices.
std::string ParticleProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "in vec4 in_POSITION0;\n"
           "in vec4 in_COLOR0;\n"
           "out vec4 vs_COLOR0;\n"
           "void main()\n{\n"
           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * in_POSITION0.y +\n"
           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4morix_ObjectToWorld[3];\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
           "    vs_COLOR0 = in_COLOR0;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = _Color * vs_COLOR0;\n}\n#endif\n";
}

struct HandParticle
{
    Vector3f position;
    float size;
    float rotation;
    uint32_t color; // bytes r, g, b, a from the low one
};

// Apart from each other, well inside the renderer's largest screen size, one turned.
const HandParticle kParticles[4] = {
    {Vector3f(-1.4f, 0.9f, 0.0f), 0.9f, 0.0f, 0xFFFFFFFFu},
    {Vector3f(1.3f, 1.0f, 0.6f), 1.1f, 0.5f, 0xFFFFFF00u},
    {Vector3f(-1.2f, -1.1f, -0.4f), 0.8f, -0.3f, 0xFFFF00FFu},
    {Vector3f(1.1f, -1.0f, 1.2f), 1.2f, 1.0f, 0xFF00FFFFu},
};
// The material's colour: channels 0 or 1, so each product of bytes is exact.
const ColorRGBA kMaterialColor(1.0f, 1.0f, 0.0f, 1.0f);
const Vector3f kCameraPosition(-2.2f, 0.1f, -4.4f);
constexpr float kYawDegrees = 25.0f;
const Vector3f kTrailStep(0.9f, -0.5f, 0.3f);
constexpr float kFieldOfView = 60.0f;

class ParticleDrawingGLTest : public test::GLSceneTest, public testing::WithParamInterface<GfxThreadingMode>
{
protected:
    ParticleDrawingGLTest() : GLSceneTest(128, 128) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before any shader or material is made, so that all of them are the client's.
        if (GetParam() != kGfxThreadingModeDirect)
            m_Client = &StartRenderThreadClient(GetParam());
    }
    void TearDown() override
    {
        GetParticleSystemManager().WaitForGeometryJobs();
        GLSceneTest::TearDown();
    }

    void MakeScene(bool meshes = false, bool trails = false)
    {
        const float yaw = kYawDegrees * 3.14159265f / 180.0f;
        Camera& camera = MakeCamera(kCameraPosition, Quaternionf(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)),
                                    ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        camera.SetFieldOfView(kFieldOfView);
        m_Camera = &camera;
        test::ScenePassDesc pass;
        pass.program = ParticleProgram(Level());
        pass.culling = 0;
        Shader& shader = MakeShader("Test/Particles", {pass});
        Material& material = MakeMaterial(shader, kMaterialColor);

        GameObject& object = Keep(CreateGameObject("Particles", "Transform", nullptr));
        auto* system = static_cast<ParticleSystem*>(AddComponent(object, ParticleSystem::GetStaticTypeRecord()));
        ASSERT_NE(system, nullptr);
        m_Renderer = object.QueryComponent<ParticleSystemRenderer>();
        ASSERT_NE(m_Renderer, nullptr);
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material.GetInstanceID());
        // The second slot draws the trails.
        if (trails)
            materials.push_back(material.GetInstanceID());
        m_Renderer->SetMaterialArray(materials);
        ParticleStore& store = system->GetParticles();
        store.Reserve(4);
        store.Resize(4);
        for (size_t i = 0; i < 4; ++i)
        {
            const HandParticle& p = kParticles[i];
            store.Floats(kParticlePositionX)[i] = p.position.x;
            store.Floats(kParticlePositionY)[i] = p.position.y;
            store.Floats(kParticlePositionZ)[i] = p.position.z;
            store.Floats(kParticleStartSizeX)[i] = p.size;
            store.Floats(kParticleRotationZ)[i] = p.rotation;
            store.Floats(kParticleInvStartLifetime)[i] = 1.0f;
            store.Words(kParticleColor)[i] = p.color;
        }
        if (meshes)
        {
            // The square (+-0.5, +-0.5, 0) copied per particle, turned about y by the angle.
            Mesh& square = MakeMesh({Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(-0.5f, 0.5f, 0.0f)},
                                    {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)}, {0, 1, 2, 0, 2, 3});
            m_Renderer->m_RenderMode = kParticleSystemRenderMesh;
            m_Renderer->m_RenderAlignment = kParticleAlignWorld;
            m_Renderer->SetMesh(0, square.GetInstanceID());
            m_Renderer->UpdateMeshes();
        }
        if (trails)
        {
            // Trails alone: one recorded point each, the particle's own place moved by kTrailStep.
            m_Renderer->m_RenderMode = kParticleSystemRenderNone;
            system->GetModules().trail.enabled = true;
            store.EnableTrails();
            for (size_t i = 0; i < 4; ++i)
            {
                const uint64_t ring = store.GetTrailPointsPerParticle();
                store.TrailCount()[i] = 1;
                store.TrailStart()[i] = 0;
                store.TrailHead()[i] = 0;
                store.TrailPoints()[i * ring].position = kParticles[i].position + kTrailStep;
                store.Floats(kParticleAgePercent)[i] = 10.0f;
            }
        }
        // The bounds the update would give: every quad inside.
        m_Renderer->SetWorldBounds(AABB(Vector3f(0.0f, 0.0f, 0.4f), Vector3f(2.5f, 2.5f, 2.5f)));
    }

    std::string Description(bool meshes = false) const
    {
        std::ostringstream text;
        text.precision(9);
        text << "size " << Width() << " " << Height() << "\n";
        text << "camera " << kCameraPosition.x << " " << kCameraPosition.y << " " << kCameraPosition.z << " " << kYawDegrees << " "
             << kFieldOfView << "\n";
        text << "background 0 0 0 255\n";
        for (const HandParticle& p : kParticles)
        {
            const auto channel = [&](int k, float material) { return int(((p.color >> (8 * k)) & 0xFFu) * material); };
            text << (meshes ? "meshquad " : "particle ") << p.position.x << " " << p.position.y << " " << p.position.z << " " << p.size << " " << p.rotation << " "
                 << channel(0, kMaterialColor.r) << " " << channel(1, kMaterialColor.g) << " " << channel(2, kMaterialColor.b) << " "
                 << channel(3, kMaterialColor.a) << "\n";
        }
        return text.str();
    }

    GLTestImage Draw()
    {
        if (m_Client == nullptr)
            return RenderAndReadBack();
        RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
        if (m_Client->IsInsideFrame())
            m_Client->EndFrame();
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Client->CaptureScreenshot(RectInt{0, 0, Width(), Height()}, image.Bytes().data()));
        return image;
    }

    GfxDeviceClient* m_Client = nullptr;
    ParticleSystemRenderer* m_Renderer = nullptr;
    Camera* m_Camera = nullptr;
    // The pictures of the modes drawn so far in this run, for the byte-for-byte comparison.
    inline static std::map<int, GLTestImage> s_Drawn;
};

TEST_P(ParticleDrawingGLTest, FourViewAlignedParticlesCoverTheirProjectedQuads)
{
    MakeScene();
    if (HasFatalFailure())
        return;
    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("ParticleQuadImage.py", Description(), expected));
    const GLTestImage actual = Draw();
    EXPECT_EQ(m_Renderer->frameGeometry.particleCount, 4u) << "the preparation gave the renderer its quads";

    // The pixels of the edge band are taken from the picture itself: Matches compares the others.
    int covered = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const GLTestColor want = expected.At(x, y);
            if (want.a == 0)
                expected.Set(x, y, actual.At(x, y));
            else if (want.r != 0 || want.g != 0 || want.b != 0)
                ++covered;
        }
    EXPECT_GT(covered, 4 * 150) << "each quad covers a fair number of pixels away from its edges";
    EXPECT_TRUE(Matches(actual, expected, 0));

    for (const auto& [mode, picture] : s_Drawn)
        EXPECT_TRUE(picture.Bytes() == actual.Bytes()) << "mode " << int(GetParam()) << " against mode " << mode;
    s_Drawn[int(GetParam())] = actual;
}

// Trails: each particle's strip from its place to its one recorded point, facing the camera, the
// particle's size wide, drawn from the renderer's trail chunk.
TEST_P(ParticleDrawingGLTest, FourParticleTrailsCoverTheirStrips)
{
    MakeScene(false, true);
    if (HasFatalFailure())
        return;
    std::ostringstream text;
    text.precision(9);
    text << "size " << Width() << " " << Height() << "\n";
    text << "camera " << kCameraPosition.x << " " << kCameraPosition.y << " " << kCameraPosition.z << " " << kYawDegrees << " " << kFieldOfView
         << "\n";
    const Matrix4x4f& view = m_Camera->GetWorldToCameraMatrix();
    text << "view";
    for (float value : view.m_Data)
        text << " " << value;
    text << "\nbackground 0 0 0 255\n";
    for (const HandParticle& p : kParticles)
    {
        const Vector3f q = p.position + kTrailStep;
        const auto channel = [&](int k, float material) { return int(((p.color >> (8 * k)) & 0xFFu) * material); };
        text << "trail " << p.position.x << " " << p.position.y << " " << p.position.z << " " << q.x << " " << q.y << " " << q.z << " " << p.size
             << " " << channel(0, kMaterialColor.r) << " " << channel(1, kMaterialColor.g) << " " << channel(2, kMaterialColor.b) << " "
             << channel(3, kMaterialColor.a) << "\n";
    }
    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("ParticleTrailImage.py", text.str(), expected));
    const GLTestImage actual = Draw();
    EXPECT_EQ(m_Renderer->frameGeometry.trailVertexCount, 4u * 6u);
    int covered = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const GLTestColor want = expected.At(x, y);
            if (want.a == 0)
                expected.Set(x, y, actual.At(x, y));
            else if (want.r != 0 || want.g != 0 || want.b != 0)
                ++covered;
        }
    EXPECT_GT(covered, 4 * 100);
    EXPECT_TRUE(Matches(actual, expected, 0));
}

// Mesh mode: each particle a copy of a square mesh in world alignment, drawn with the copies'
// indices from the same chunk.
TEST_P(ParticleDrawingGLTest, FourMeshParticlesCoverTheirTurnedSquares)
{
    MakeScene(true);
    if (HasFatalFailure())
        return;
    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("ParticleQuadImage.py", Description(true), expected));
    const GLTestImage actual = Draw();
    EXPECT_EQ(m_Renderer->frameGeometry.meshList.count, 1u);
    EXPECT_EQ(m_Renderer->frameGeometry.meshList.vertexCount, 16u);
    int covered = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const GLTestColor want = expected.At(x, y);
            if (want.a == 0)
                expected.Set(x, y, actual.At(x, y));
            else if (want.r != 0 || want.g != 0 || want.b != 0)
                ++covered;
        }
    EXPECT_GT(covered, 4 * 100);
    EXPECT_TRUE(Matches(actual, expected, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, ParticleDrawingGLTest,
                         testing::Values(kGfxThreadingModeDirect, kGfxThreadingModeThreaded, kGfxThreadingModeLegacyJobs),
                         [](const testing::TestParamInfo<GfxThreadingMode>& info) {
                             return info.param == kGfxThreadingModeDirect ? std::string("Direct")
                                    : info.param == kGfxThreadingModeThreaded ? std::string("RenderThread")
                                                                               : std::string("GraphicsJobs");
                         });
} // namespace MORIX_TEST_LOCAL
} // namespace morix
