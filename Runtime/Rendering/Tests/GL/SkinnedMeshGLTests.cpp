// A skinned mesh drawn by the built-in forward path on the OpenGL device (llvmpipe, 64 x 64)
// after its bones moved: a ribbon of eight quads whose left part follows one bone and right part
// the other, blended across the middle, drawn unlit through RenderCameras. The renderer is
// skinned at node building on the job workers into its own vertex buffer, mapped through the
// device's geometry jobs. The reference (Tests/Fixtures/SkinnedRibbonReference.py) skins the
// vertices itself with NumPy from the bones' poses and ray-casts the triangles at pixel
// centres; pixels whose centres lie on an edge are left to the rasterizer. Tolerance 0.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/ComputeSkinning.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/SkinningComputeShader.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

Quaternionf TurnZ(float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

class SkinnedMeshGLTest : public test::GLSceneTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectImmediate(*it);
        m_Objects.clear();
        test::GLSceneTest::TearDown();
    }

    GameObject& MakeNode(const char* name, Transform* parent, const Vector3f& position, const char* component = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(gameObject);
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent, kSetParentKeepLocalPose);
        gameObject->QueryTransform()->SetLocalPosition(position);
        return *gameObject;
    }

    // The ribbon: columns at x = -1.0 + 0.25 i, rows at y = -0.2 and 0.23; bone 1's weight rises
    // from 0 at x = -0.5 to 1 at x = 0.5. The rig is moved right and down, bone 0 raised; bone 1
    // (at its bind point under the rig) is the caller's to turn. The description for the
    // reference holds all but bone 1's line ("bone 0.5 0 0 0.5 0 0 <degrees>").
    struct Ribbon
    {
        std::vector<Vector3f> positions;
        std::vector<BoneWeights4> weights;
        Mesh* mesh = nullptr;
        SkinnedMeshRenderer* renderer = nullptr;
        Transform* bone1 = nullptr;
        std::string description;
        ColorRGBA color;
    };
    Ribbon MakeRibbon()
    {
        Ribbon ribbon;
        std::ostringstream scene;
        scene << std::setprecision(9);
        Camera& camera =
            MakeCamera(Vector3f(0.0f, 0.0f, -3.0f), Quaternionf(0, 0, 0, 1), ColorRGBA(51.0f / 255.0f, 77.0f / 255.0f, 102.0f / 255.0f, 1.0f));
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        scene << "size " << Width() << ' ' << Height() << "\ncamera 0 0 -3 " << camera.GetFieldOfView() << "\nbackground 51 77 102 255\n";
        ribbon.color = ColorRGBA(230.0f / 255.0f, 153.0f / 255.0f, 26.0f / 255.0f, 1.0f);
        scene << "color " << ribbon.color.r << ' ' << ribbon.color.g << ' ' << ribbon.color.b << '\n';
        std::vector<Vector3f> normals;
        std::vector<uint16_t> indices;
        for (int i = 0; i <= 8; ++i)
            for (float y : {-0.2f, 0.23f})
            {
                const float x = -1.0f + 0.25f * float(i);
                ribbon.positions.emplace_back(x, y, 0.0f);
                normals.emplace_back(0.0f, 0.0f, -1.0f);
                BoneWeights4 w;
                w.weight[1] = std::fmin(std::fmax((x + 0.5f) / 1.0f, 0.0f), 1.0f);
                w.weight[0] = 1.0f - w.weight[1];
                w.boneIndex[1] = 1;
                ribbon.weights.push_back(w);
                scene << "vertex " << x << ' ' << y << " 0 " << w.weight[0] << ' ' << w.weight[1] << '\n';
            }
        for (uint16_t i = 0; i < 8; ++i)
        {
            const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
            for (uint16_t k : {a, b, c, b, d, c})
                indices.push_back(k);
            scene << "triangle " << a << ' ' << b << ' ' << c << "\ntriangle " << b << ' ' << d << ' ' << c << '\n';
        }
        Mesh& mesh = MakeMesh(ribbon.positions, normals, indices);
        Matrix4x4f bindPoses[2];
        bindPoses[0].SetTranslate(Vector3f(0.5f, 0.0f, 0.0f));
        bindPoses[1].SetTranslate(Vector3f(-0.5f, 0.0f, 0.0f));
        mesh.SetBindposes(bindPoses, 2);
        EXPECT_TRUE(mesh.SetBoneWeights(ribbon.weights.data(), uint32_t(ribbon.weights.size())));
        ribbon.mesh = &mesh;

        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        pass.culling = 0;
        Material& material = MakeMaterial(MakeShader("Test/SkinnedUnlit", {pass}), ribbon.color);
        GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0.1f, -0.05f, 0.0f));
        GameObject& bone0 = MakeNode("Bone0", rig.QueryTransform(), Vector3f(-0.5f, 0.15f, 0.0f));
        GameObject& bone1 = MakeNode("Bone1", rig.QueryTransform(), Vector3f(0.5f, 0.0f, 0.0f));
        ribbon.bone1 = bone1.QueryTransform();
        scene << "rig 0.1 -0.05 0\nbone -0.5 0 0 -0.5 0.15 0 0\n";
        GameObject& body = MakeNode("Body", rig.QueryTransform(), Vector3f(0.0f, 0.0f, 0.0f), "SkinnedMeshRenderer");
        ribbon.renderer = body.QueryComponent<SkinnedMeshRenderer>();
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0.QueryTransform()));
        bones.push_back(PPtr<Transform>(bone1.QueryTransform()));
        ribbon.renderer->SetMeshAndBones(&mesh, bones);
        ribbon.renderer->SetQuality(4);
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material.GetInstanceID());
        ribbon.renderer->SetMaterialArray(materials);
        ribbon.description = scene.str();
        return ribbon;
    }

    // The reference's picture of the ribbon with bone 1 turned by degrees, its undecided pixels
    // (alpha 0: centres on an edge) taken from the picture drawn; the count of ribbon pixels.
    int ReferenceOf(const Ribbon& ribbon, double degrees, const GLTestImage& drawn, GLTestImage& expected)
    {
        std::ostringstream posed;
        posed << std::setprecision(9) << ribbon.description << "bone 0.5 0 0 0.5 0 0 " << degrees << '\n';
        EXPECT_TRUE(RunSceneReference("SkinnedRibbonReference.py", posed.str(), expected));
        if (expected.GetWidth() != drawn.GetWidth() || expected.GetHeight() != drawn.GetHeight())
        {
            ADD_FAILURE() << "the reference's picture is " << expected.GetWidth() << " x " << expected.GetHeight();
            return 0;
        }
        int covered = 0;
        for (int y = 0; y < expected.GetHeight(); ++y)
            for (int x = 0; x < expected.GetWidth(); ++x)
            {
                GLTestColor want = expected.At(x, y);
                if (want.a == 0)
                    want = drawn.At(x, y);
                covered += want.r == test::GLTestUnorm8(ribbon.color.r) && want.g == test::GLTestUnorm8(ribbon.color.g) ? 1 : 0;
                expected.Set(x, y, GLTestColor{want.r, want.g, want.b, 255});
            }
        return covered;
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(SkinnedMeshGLTest, ARibbonFollowsItsTwoMovedBones)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Ribbon ribbon = MakeRibbon();
    // The rig moved right and down; bone 0 raised, bone 1 turned 35 degrees about its pivot.
    ribbon.bone1->SetLocalRotation(TurnZ(35.0f));
    const GLTestImage actual = RenderAndReadBack();
    GLTestImage expected;
    EXPECT_GT(ReferenceOf(ribbon, 35.0, actual, expected), 100) << "the ribbon covers part of the picture";
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    EXPECT_TRUE(Matches(actual, expected, 0));
    EXPECT_GE(ribbon.renderer->GetManagerSlot(), 0);
    EXPECT_NE(ribbon.renderer->GetSkinnedVertexBuffer(), nullptr) << "skinned into its own buffer";

    // The bones move again: the frame's skinning step (the player runs it before rendering)
    // skins the visible renderer with the new pose.
    ribbon.bone1->SetLocalRotation(TurnZ(-50.0f));
    SkinnedMeshUpdateCallback();
    const GLTestImage again = RenderAndReadBack();
    GLTestImage second;
    ReferenceOf(ribbon, -50.0, again, second);
    EXPECT_TRUE(Matches(again, second, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The ribbon of the test above skinned by each route the device offers and drawn for three
// frames while bone 1 turns: by the job workers into a mapped buffer, by the built-in skinning
// compute shader (as the built-in resources hold it, at the levels with compute) and by
// transform feedback (switched on as the capability set-up leaves
// it off, with compute hidden). Each frame the skinned buffer read back holds the pose against a double-precision
// loop of the bones' matrices (|d| <= 1e-5, positions and normals), the previous-frame buffer
// the pose of the frame before, and the picture matches the ray-cast reference (tolerance 0,
// pixels on an edge left to the rasterizer).
enum class SkinningRoute
{
    kJobs,
    kCompute,
    kTransformFeedback,
};

const char* RouteName(SkinningRoute route)
{
    switch (route)
    {
        case SkinningRoute::kJobs: return "jobs";
        case SkinningRoute::kCompute: return "compute";
        case SkinningRoute::kTransformFeedback: return "transform feedback";
    }
    return "?";
}

class SkinnedMeshRoutesGLTest : public SkinnedMeshGLTest, public testing::WithParamInterface<SkinningRoute>
{
protected:
    void SetUp() override
    {
        SkinnedMeshGLTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The built-in kernels are GLSL 4.30 and ES 3.10; older contexts may reach compute
        // through extensions, which they are not written for.
        const int version = Level().major * 10 + Level().minor;
        const bool compute = (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) != 0 && version >= (Level().es ? 31 : 43);
        const SkinningRoute route = GetParam();
        if (route == SkinningRoute::kCompute && !compute)
            GTEST_SKIP() << "no compute of GLSL 4.30 or ES 3.10 at " << Level().name;
        if (route == SkinningRoute::kTransformFeedback && Level().es && Level().major == 2)
            GTEST_SKIP() << "no transform feedback at " << Level().name;
        m_SavedCaps = GraphicsCapabilitiesInstance();
        m_SavedGLCaps = GLCaps();
        PlayerSettings* settings = m_Managers.InstallPlayerSettings();
        settings->SetColorSpace(kColorSpaceGamma);
        if (route == SkinningRoute::kJobs)
            return;
        settings->gpuSkinning = true;
        GraphicsCapabilitiesInstance().hasGPUSkinning = true;
        if (route == SkinningRoute::kTransformFeedback)
        {
            GLCaps().hasTransformFeedbackSkinning = true;
            // Where compute is there it takes the device's skinning: it is hidden from the
            // renderers here so that they take transform feedback.
            GraphicsCapabilitiesInstance().shaderCaps &= ~uint32_t(kShaderRequireCompute);
        }
        else
        {
            // The skinning compute shader as the player's built-in resources hold it.
            const InstanceID id = GetBuiltinResourceTable()->FindInstanceID(ComputeShader::GetStaticTypeRecord(),
                                                                            String(kSkinningComputeShaderName));
            ASSERT_NE(id, 0);
            m_SkinningShader = static_cast<ComputeShader*>(ProduceObject(ComputeShader::GetStaticTypeRecord(),
                                                                         ComputeShader::GetStaticTypeRecord(), id, kMemBaseObject,
                                                                         CreationMode::kRegister));
            FillSkinningComputeShader(*m_SkinningShader);
            m_SkinningShader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        }
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectImmediate(*it);
        m_Objects.clear();
        // A fresh device layer lookup next time: the shader goes with this test's device.
        SetGfxComputeSkinningHooks(GetGfxComputeSkinningHooks());
        if (m_SkinningShader != nullptr)
            Object::Delete(m_SkinningShader);
        m_SkinningShader = nullptr;
        if (m_Device != nullptr && !IsSkipped())
        {
            ReleaseTransformFeedbackSkinning(Api());
            GLCaps() = m_SavedGLCaps;
            GraphicsCapabilitiesInstance() = m_SavedCaps;
        }
        SkinnedMeshGLTest::TearDown();
    }

    // The vertices' positions and normals as the buffer holds them (stream 0: position, normal).
    std::vector<float> ReadVertices(GfxBuffer* buffer, size_t floats)
    {
        std::vector<float> values(floats, -999.0f);
        DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->buffer : nullptr;
        if (data == nullptr)
            return values;
        if (const void* mapped = data->Map(0, floats * 4, GL_MAP_READ_BIT))
        {
            std::memcpy(values.data(), mapped, floats * 4);
            data->Unmap();
        }
        return values;
    }

    test::MadeManagers m_Managers;
    ComputeShader* m_SkinningShader = nullptr;
    GraphicsCapabilities m_SavedCaps;
    GraphicsCapabilitiesGL m_SavedGLCaps;
};

// The ribbon's vertices in the renderer's space, skinned in double precision: the blend of each
// bone's matrix relative to the rig (translate p, turn z) times its bind pose (translate -b).
std::vector<double> ExpectedRibbon(const std::vector<Vector3f>& positions, const std::vector<BoneWeights4>& weights, double bone1Degrees)
{
    struct Bone
    {
        double bind, px, py, degrees;
    };
    const Bone bones[2] = {{-0.5, -0.5, 0.15, 0.0}, {0.5, 0.5, 0.0, bone1Degrees}};
    std::vector<double> out;
    for (size_t v = 0; v < positions.size(); ++v)
    {
        double p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        for (int b = 0; b < 2; ++b)
        {
            const double w = weights[v].weight[b];
            const double a = bones[b].degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
            const double x = positions[v].x - bones[b].bind, y = positions[v].y;
            p[0] += w * (c * x - s * y + bones[b].px);
            p[1] += w * (s * x + c * y + bones[b].py);
            // The normal (0, 0, -1) is turned about z, so it stays.
            n[2] += w * -1.0;
        }
        out.insert(out.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
    }
    return out;
}

TEST_P(SkinnedMeshRoutesGLTest, TheRibbonSkinsByTheRouteAndKeepsLastFramesVertices)
{
    const SkinningRoute route = GetParam();
    SCOPED_TRACE(RouteName(route));
    const Ribbon ribbon = MakeRibbon();
    ASSERT_EQ(ribbon.mesh->GetVertexData().GetStream(0).stride, 24u) << "position and normal in stream 0";
    SkinnedMeshRenderer& renderer = *ribbon.renderer;
    renderer.SetSkinnedMotionVectors(true);
    ASSERT_EQ(renderer.UseGpuSkinning(), route != SkinningRoute::kJobs);

    const double turns[3] = {35.0, -50.0, 90.0};
    std::vector<double> last;
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ribbon.bone1->SetLocalRotation(TurnZ(float(turns[frame])));
        // The frame as the player steps it: the renderers' frame advances, the scene is prepared
        // (bounds and the buffer roll), then the skinning step, then the cameras.
        StorePreviousFrameMatrices();
        PrepareSceneForCulling();
        SkinnedMeshUpdateCallback();
        const GLTestImage actual = RenderAndReadBack();
        GLTestImage expected;
        EXPECT_GT(ReferenceOf(ribbon, turns[frame], actual, expected), 100) << "the ribbon covers part of the picture";
        EXPECT_TRUE(Matches(actual, expected, 0));

        GfxBuffer* current = renderer.GetSkinnedVertexBuffer();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->desc.target, route == SkinningRoute::kCompute ? 5 : 1) << "the buffer kind of the route";
        const std::vector<double> want = ExpectedRibbon(ribbon.positions, ribbon.weights, turns[frame]);
        const std::vector<float> got = ReadVertices(current, want.size());
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_NEAR(got[k], want[k], 1e-5) << "vertex " << k / 6 << " component " << k % 6;
        if (frame > 0)
        {
            ASSERT_NE(renderer.GetPreviousSkinnedVertexBuffer(), nullptr);
            ASSERT_NE(renderer.GetPreviousSkinnedVertexBuffer(), current);
            const std::vector<float> previous = ReadVertices(renderer.GetPreviousSkinnedVertexBuffer(), last.size());
            for (size_t k = 0; k < last.size(); ++k)
                ASSERT_NEAR(previous[k], last[k], 1e-5) << "last frame's vertex " << k / 6 << " component " << k % 6;
        }
        last = want;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, SkinnedMeshRoutesGLTest,
                         testing::Values(SkinningRoute::kJobs, SkinningRoute::kCompute, SkinningRoute::kTransformFeedback));
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The cloth hand-over on the device: a stand-in cloth takes the skinned ribbon and moves every
// particle by its own offset; the renderer's vertex buffer read back from the GPU holds exactly
// those particles (and the skinned normals), and the renderer's bounds are the particles'.
std::vector<float> g_ClothParticles;
int g_ClothHandOvers = 0;

void StandInClothTakesSkinnedVertices(Component&, const void* positions, const void*, const void*, int32_t stride, bool)
{
    ++g_ClothHandOvers;
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(positions));
    const size_t count = g_ClothParticles.size() / 3;
    for (size_t i = 0; i < count; ++i)
    {
        float p[3];
        std::memcpy(p, bytes + i * size_t(stride), sizeof(p));
        p[0] += 0.01f * float(i);
        p[1] -= 0.3f + 0.02f * float(i % 2);
        p[2] += 0.05f * float(i % 3);
        std::memcpy(bytes + i * size_t(stride), p, sizeof(p));
        std::copy(p, p + 3, g_ClothParticles.begin() + std::ptrdiff_t(3 * i));
    }
}

class SkinnedMeshClothGLTest : public SkinnedMeshGLTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshGLTest::SetUp();
        m_SavedCloth = GetClothInterface();
        m_Cloth.SetSkinnedVertices = &StandInClothTakesSkinnedVertices;
        SetClothInterface(&m_Cloth);
        g_ClothHandOvers = 0;
    }
    void TearDown() override
    {
        SetClothInterface(m_SavedCloth);
        SkinnedMeshGLTest::TearDown();
    }

    std::vector<float> ReadBuffer(GfxBuffer* buffer, size_t floats)
    {
        std::vector<float> values(floats, -999.0f);
        DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->buffer : nullptr;
        if (data == nullptr)
            return values;
        if (const void* mapped = data->Map(0, floats * 4, GL_MAP_READ_BIT))
        {
            std::memcpy(values.data(), mapped, floats * 4);
            data->Unmap();
        }
        return values;
    }

    // Two frames of the hand-over as the cloth's frame slots run it; each frame the buffer
    // read back from the GPU against the stand-in's particles, and the bounds when asked.
    void HandOverTwoFrames(const Ribbon& ribbon, bool checkBounds)
    {
        ribbon.renderer->SetCloth(ribbon.bone1);
        g_ClothParticles.assign(3 * ribbon.positions.size(), 0.0f);
        for (int frame = 0; frame < 2; ++frame)
        {
            ribbon.bone1->SetLocalRotation(TurnZ(35.0f - 60.0f * float(frame)));
            dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
            SkinnedMeshRenderer::CollectClothRenderers(list);
            ASSERT_EQ(list.size(), 1u) << "the cloth renderer is due";
            SkinnedMeshRenderer::SkinClothRenderers(list);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(g_ClothHandOvers, frame + 1);
            SkinnedMeshRenderer::UploadClothRenderers(list);

            const dynamic_array<uint8_t>& handed = ribbon.renderer->GetClothVertices();
            const size_t stride = handed.size() / ribbon.positions.size();
            ASSERT_EQ(stride, 24u) << "positions and normals";
            const std::vector<float> gpu = ReadBuffer(ribbon.renderer->GetSkinnedVertexBuffer(), handed.size() / 4);
            Vector3f minimum(1e30f, 1e30f, 1e30f), maximum(-1e30f, -1e30f, -1e30f);
            for (size_t i = 0; i < ribbon.positions.size(); ++i)
            {
                const float* particle = &g_ClothParticles[3 * i];
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(gpu[6 * i + size_t(k)], particle[k]) << "frame " << frame << " vertex " << i << " axis " << k;
                float normal[3];
                std::memcpy(normal, handed.data() + i * stride + 12, sizeof(normal));
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(gpu[6 * i + 3 + size_t(k)], normal[k]) << "the skinned normal, vertex " << i;
                EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 1e-4f);
                minimum = Vector3f(std::min(minimum.x, particle[0]), std::min(minimum.y, particle[1]), std::min(minimum.z, particle[2]));
                maximum = Vector3f(std::max(maximum.x, particle[0]), std::max(maximum.y, particle[1]), std::max(maximum.z, particle[2]));
            }
            if (!checkBounds)
                continue;
            const AABB bounds = ribbon.renderer->GetLocalAABB();
            const Vector3f centre = (minimum + maximum) * 0.5f, extent = (maximum - minimum) * 0.5f;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(bounds.GetCenter()[k], centre[k], 1e-6f) << "frame " << frame;
                EXPECT_NEAR(bounds.GetExtent()[k], extent[k], 1e-6f) << "frame " << frame;
            }
        }
    }

    ClothModuleInterface m_Cloth;
    const ClothModuleInterface* m_SavedCloth = nullptr;
};

TEST_F(SkinnedMeshClothGLTest, TheUploadedBufferHoldsTheParticlesAndTheBoundsAreTheirs)
{
    const Ribbon ribbon = MakeRibbon();
    ribbon.bone1->SetLocalRotation(TurnZ(35.0f));
    // Drawn once: the renderer is visible, so due for the cloth's skinning.
    RenderAndReadBack();
    HandOverTwoFrames(ribbon, true);
}

// Updated when off-screen and never drawn: the preparation's bounds read syncs the transforms
// and swaps the skinned buffers (motion vectors); the particles go into the buffer current
// after that.
TEST_F(SkinnedMeshClothGLTest, AnOffscreenClothRendererUploadsIntoItsCurrentBuffer)
{
    const Ribbon ribbon = MakeRibbon();
    ribbon.bone1->SetLocalRotation(TurnZ(35.0f));
    ribbon.renderer->SetUpdateWhenOffscreen(true);
    HandOverTwoFrames(ribbon, false);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
