// The LOD cross-fade of each renderer as its shader sees it, on the OpenGL device (llvmpipe): a
// camera renders into a 64 x 64 RGBA32F texture through the built-in forward path, and a pass
// writes "morix_LODFade" as its colour. Two LOD groups stand at fixed distances on the
// camera's axis: one cross-fading (widths 0.5, 0) with renderers in LOD 0, in LOD 1 and in
// both, one in percentage mode with a renderer in LOD 1 of three; a fifth renderer belongs to
// no group. The expected vectors are the NumPy float32 reference's
// (Tests/Fixtures/LODSelectionReference.py, "drawn fades"), read back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr GLenum kGLRGBA = 0x1908, kGLFloat = 0x1406;
constexpr int32_t kRenderTextureFormatARGBFloat = 11;

std::string FadeProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitPositionVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\n"
            "uniform vec4 morix_LODFade;\nout vec4 SV_Target0;\n"
            "void main()\n{\n    SV_Target0 = morix_LODFade;\n}\n#endif\n";
    return text;
}

// One renderer's expected vector, from the reference's table.
struct DrawnFade
{
    const char* what;
    // Its quad's centre on the camera's image plane at distance 5 (the camera looks along +z).
    float x;
    float y;
    float fade;
    float steps;
};

class LODFadeGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        test::GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        ASSERT_NE(GetLODGroupRegistry(), nullptr);
        m_SavedBias = GetLODGroupRegistry()->GetLODBias();
        GetLODGroupRegistry()->SetLODBias(1.0f);
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_Groups)
            DestroyObjectImmediate(gameObject);
        m_Groups.clear();
        if (GetLODGroupRegistry() != nullptr)
            GetLODGroupRegistry()->SetLODBias(m_SavedBias);
        if (m_Target != nullptr)
            Object::Delete(m_Target);
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        test::GLSceneTest::TearDown();
    }

    // A group at the origin whose reference point lies on the camera's axis at the distance.
    LODGroup& MakeGroup(float distance, LODFadeMode mode, const std::vector<float>& heights, const std::vector<float>& widths,
                        const std::vector<std::vector<Renderer*>>& lists)
    {
        GameObject* gameObject = CreateGameObject("Group", "Transform", "LODGroup", nullptr);
        m_Groups.push_back(gameObject);
        LODGroup& group = *gameObject->QueryComponent<LODGroup>();
        dynamic_array<LOD> lods(kMemDynamicArray);
        for (size_t i = 0; i < lists.size(); ++i)
        {
            LOD& lod = lods.emplace_back(kMemDynamicArray);
            lod.screenRelativeHeight = heights[i];
            lod.fadeTransitionWidth = widths[i];
            for (Renderer* renderer : lists[i])
                lod.renderers.push_back(LODRenderer{renderer->GetInstanceID()});
        }
        group.SetFadeMode(mode);
        group.SetLODs(lods);
        // The renderers' bounds set these; the test's distances need its own.
        group.SetLocalReferencePoint(Vector3f(0.0f, 0.0f, distance));
        group.SetSize(1.0f);
        return group;
    }

    // The texture's texels, bottom row first, four floats each.
    std::vector<float> ReadTarget()
    {
        std::vector<float> texels(size_t(Width()) * size_t(Height()) * 4, -1.0f);
        RenderSurfaceHandle surface = m_Target->GetColorSurfaceHandle();
        if (surface == nullptr)
        {
            ADD_FAILURE() << "the target has no colour surface";
            return texels;
        }
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        GLApi& api = m_Device->GetGLApi();
        const GLObjectHandle framebuffer = manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface));
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
        api.gl.glReadPixels(0, 0, Width(), Height(), kGLRGBA, kGLFloat, texels.data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        manager.ResetBindingState();
        return texels;
    }

    std::vector<GameObject*> m_Groups;
    RenderTexture* m_Target = nullptr;
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsPool = false;
    float m_SavedBias = 1.0f;
};

TEST_F(LODFadeGLTest, EachRendererDrawsWithTheFadeOfItsLODs)
{
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), none, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(20.0f);
    m_Target = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Target->SetWidth(Width());
    m_Target->SetHeight(Height());
    m_Target->SetColorFormat(kRenderTextureFormatARGBFloat);
    camera.SetTargetTexture(m_Target);

    test::ScenePassDesc pass;
    pass.program = FadeProgram(Level());
    pass.lightMode = "FORWARDBASE";
    pass.culling = 0;
    Shader& shader = MakeShader("Test/LODFade", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    const std::vector<Vector3f> square = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    Mesh& quad = MakePolygonMesh(square);

    // From the reference's "drawn fades" rows; the last renderer is in no group.
    const DrawnFade drawn[] = {
        {"cross-fade, in LOD 0", -1.6f, 1.2f, 0.397334039f, 0.375f},
        {"cross-fade, in LOD 1", 0.0f, 1.2f, 0.602665961f, 0.5625f},
        {"cross-fade, in both", 1.6f, 1.2f, 0.0f, 0.0f},
        {"percentage, in LOD 1", -0.8f, -1.2f, 0.3856408f, 0.375f},
        {"in no group", 0.8f, -1.2f, 0.0f, 0.0f},
    };
    std::vector<Renderer*> renderers;
    for (const DrawnFade& fade : drawn)
        renderers.push_back(&MakeRenderer(fade.what, quad, material, Vector3f(fade.x, fade.y, 5.0f), none));
    MakeGroup(1.3f, kLODFadeModeCrossFade, {0.6f, 0.3f}, {0.5f, 0.0f}, {{renderers[0], renderers[2]}, {renderers[1], renderers[2]}});
    MakeGroup(2.0f, kLODFadeModePercentage, {0.6f, 0.3f, 0.1f}, {0.0f, 0.0f, 0.0f}, {{}, {renderers[3]}, {}});

    RenderOffscreenCameras(GetCameraManager());
    if (m_Device->IsInsideFrame())
        m_Device->EndFrame();
    const std::vector<float> texels = ReadTarget();
    // Each quad's centre pixel: 64 pixels span 2 tan(30 degrees) x 5 at distance 5.
    const float pixelsPerUnit = float(Width()) / (2.0f * 0.57735027f * 5.0f);
    for (const DrawnFade& fade : drawn)
    {
        const int x = int(float(Width()) * 0.5f + fade.x * pixelsPerUnit);
        const int y = int(float(Height()) * 0.5f + fade.y * pixelsPerUnit);
        const float* texel = &texels[(size_t(y) * size_t(Width()) + size_t(x)) * 4];
        EXPECT_EQ(texel[0], fade.fade) << fade.what;
        EXPECT_EQ(texel[1], fade.steps) << fade.what;
        EXPECT_EQ(texel[2], 0.0f) << fade.what;
        EXPECT_EQ(texel[3], 0.0f) << fade.what;
    }
    // Between the quads the clear colour.
    EXPECT_EQ(texels[0], 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
