// Instanced draws queued for a frame (the intermediate renderers Graphics.DrawMeshInstanced
// makes) drawn by a camera on the OpenGL device (llvmpipe, 64 x 64): culled with the scene,
// turned into a node, and drawn by the forward loop's batcher through the instanced pass, each
// instance with its own matrix and the colour of its element of the copied block; driven
// directly and through the render thread of threading mode 2, where the instancing buffers'
// resizes, uploads and draws are recorded and replayed. The expected
// image is the square's corners through each instance matrix and the camera's own matrices,
// rasterised on the CPU with the top-left rule; colours are k / 255, tolerance 0. Under a point
// light the instanced draw gets the additive pass of its material's shader as a renderer does,
// each instance drawn again with its matrix and the light's colour added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <memory>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const ColorRGBA kBackground(20.0f / 255.0f, 30.0f / 255.0f, 40.0f / 255.0f, 1.0f);
// The additive pass of an instanced draw: per instance the world matrix of the kit's instanced
// program; the light's colour, alpha 0 (the pass adds it).
std::string InstancedLightColorProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitInstancedColorProgram(level);
    const std::string fragment = text.substr(text.find("#ifdef FRAGMENT"));
    text.replace(text.find("#ifdef FRAGMENT"), fragment.size(),
                 "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _LightColor0;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                 "void main()\n{\n    SV_Target0 = vec4(_LightColor0.rgb, 0.0);\n}\n#endif\n");
    return text;
}

const std::vector<Vector3f> kSquare = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};

GLTestColor InstanceColor(int i) { return GLTestColor{uint8_t(60 + 37 * i), uint8_t(230 - 29 * i), uint8_t(90 + 15 * (i % 3)), 255}; }

class InstancedDrawGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_SavedCaps = GetInstancingCapabilities();
        m_Shader = MakeInstancedShader();
        m_Square = &MakePolygonMesh(kSquare);
    }
    void TearDown() override
    {
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ClearIntermediateNodes();
        SetInstancingCapabilities(m_SavedCaps);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        GLSceneTest::TearDown();
    }

    Shader* MakeInstancedShader()
    {
        ShaderKeywordSet keywords;
        keywords.Enable(kShaderKeywordInstancingOn);
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Instanced", {{keywords, test::KitInstancedColorProgram(Level())}},
                                              {kGfxCompareAlways, false, kGfxCullOff});
        pass->SetHasInstancingVariant(true);
        Shader* shader = test::MakeShaderOfPasses("Test/Instanced", {pass});
        shader->GetRuntime()->ChooseSubShaders(shader);
        return shader;
    }

    // Instancing buffers of at most maxBufferSize bytes on this device.
    void UseInstancingBuffersOf(uint32_t maxBufferSize)
    {
        const GraphicsCapabilities& caps = Api().GetCapabilities();
        InstancingCapabilities instancing = ComputeInstancingCapabilities((caps.shaderCaps & kShaderRequireInstancing) != 0,
                                                                          caps.maxConstantBufferSize, m_Device->GetRenderer());
        ASSERT_TRUE(instancing.supported);
        instancing.maxBufferSize = std::min(instancing.maxBufferSize, maxBufferSize);
        SetInstancingCapabilities(instancing);
    }

    // Instance i: the square scaled and moved to its own place in the view.
    static Matrix4x4f InstanceMatrix(int i)
    {
        Matrix4x4f m;
        m.SetIdentity();
        const float scale = 0.55f + 0.1f * float(i % 3);
        m.Get(0, 0) = scale;
        m.Get(1, 1) = scale * 0.8f;
        m.Get(0, 3) = -1.55f + 0.77f * float(i);
        m.Get(1, 3) = (i % 2 == 0 ? -0.63f : 0.71f) + 0.03f * float(i);
        return m;
    }

    void DrawExpected(GLTestImage& image, Camera& camera, const Matrix4x4f& world, GLTestColor color)
    {
        const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
        float x[4];
        float y[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f p = world.MultiplyPoint3(kSquare[size_t(i)]);
            const float cx =
                worldToClip.Get(0, 0) * p.x + worldToClip.Get(0, 1) * p.y + worldToClip.Get(0, 2) * p.z + worldToClip.Get(0, 3);
            const float cy =
                worldToClip.Get(1, 0) * p.x + worldToClip.Get(1, 1) * p.y + worldToClip.Get(1, 2) * p.z + worldToClip.Get(1, 3);
            const float cw =
                worldToClip.Get(3, 0) * p.x + worldToClip.Get(3, 1) * p.y + worldToClip.Get(3, 2) * p.z + worldToClip.Get(3, 3);
            x[i] = (cx / cw + 1.0f) * 0.5f * float(Width());
            y[i] = (cy / cw + 1.0f) * 0.5f * float(Height());
        }
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }

    // Queues the five instances with their colours in a block; the image the camera should show.
    GLTestImage QueueFiveInstances(Camera& camera, Mesh& mesh, Material& material, bool drawn)
    {
        std::vector<Matrix4x4f> matrices;
        std::vector<Vector4f> colours;
        for (int i = 0; i < 5; ++i)
        {
            matrices.push_back(InstanceMatrix(i));
            const GLTestColor color = InstanceColor(i);
            colours.emplace_back(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        }
        ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
        block->SetFloatArray(ShaderPropertyNameToID("_Color"), kShaderPropertyVector, colours.data(), int32_t(colours.size()));
        InstancedMeshIntermediateRenderer* renderer =
            CreateInstancedMeshIntermediateRenderer(&mesh, 0, &material, kShadowCastingOff, false, 0, kSceneNodeDefaultSceneMask, 0,
                                                    matrices.data(), int32_t(matrices.size()), block);
        block->Release();
        EXPECT_NE(renderer, nullptr);
        GLTestImage expected(Width(), Height(), GLTestColor{20, 30, 40, 255});
        if (drawn)
            for (int i = 0; i < 5; ++i)
                DrawExpected(expected, camera, matrices[size_t(i)], InstanceColor(i));
        return expected;
    }

    Shader* m_Shader = nullptr;
    Mesh* m_Square = nullptr;
    InstancingCapabilities m_SavedCaps;
};

// Five instances through buffers that take them all, or two at a time (three chunked draws of
// 2, 2 and 1 instances); a material without instancing draws none of them.
TEST_F(InstancedDrawGLTest, AQueuedInstancedDrawShowsEachInstanceWithItsMatrixAndColour)
{
    struct Case
    {
        uint32_t maxBufferSize;
        bool materialInstanced;
        const char* what;
    };
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -4.0f), Quaternionf::identity(), kBackground);
    for (const Case& c : {Case{65536, true, "one-draw"}, Case{64 + 80 * 2, true, "chunks-of-two"}, Case{65536, false, "not-instanced"}})
    {
        SCOPED_TRACE(c.what);
        UseInstancingBuffersOf(c.maxBufferSize);
        Material& material = MakeMaterial(*m_Shader, ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f));
        material.SetEnableInstancing(c.materialInstanced);
        const GLTestImage expected = QueueFiveInstances(camera, *m_Square, material, c.materialInstanced);
        const GLTestImage actual = RenderAndReadBack();
        EXPECT_TRUE(Matches(actual, expected, 0)) << c.what;

        GetRenderableScene().ClearIntermediateNodes();
        EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u);
    }
}

// Four matrices place four quads, each where the CPU puts its corners. A block's plain colour is
// an array of one: the first instance keeps it and the others, past its end, take the
// material's; without a block every instance takes the material's colour.
TEST_F(InstancedDrawGLTest, FourMatricesPlaceFourQuadsInTheBlocksOrTheMaterialsColour)
{
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -4.0f), Quaternionf::identity(), kBackground);
    UseInstancingBuffersOf(65536);
    const GLTestColor materialColour{200, 40, 120, 255};
    const GLTestColor blockColour{30, 220, 170, 255};
    Material& material = MakeMaterial(*m_Shader, ColorRGBA(200 / 255.0f, 40 / 255.0f, 120 / 255.0f, 1.0f));
    material.SetEnableInstancing(true);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 4; ++i)
        matrices.push_back(InstanceMatrix(i));
    for (bool withBlock : {true, false})
    {
        SCOPED_TRACE(withBlock ? "block" : "material");
        ShaderPropertyStore* block = nullptr;
        if (withBlock)
        {
            block = ShaderPropertyStore::Create(kMemTempAlloc);
            block->SetVector(ShaderPropertyNameToID("_Color"),
                             Vector4f(blockColour.r / 255.0f, blockColour.g / 255.0f, blockColour.b / 255.0f, 1.0f),
                             kShaderPropertyFlagsNone);
        }
        ASSERT_NE(CreateInstancedMeshIntermediateRenderer(m_Square, 0, &material, kShadowCastingOff, false, 0, kSceneNodeDefaultSceneMask, 0,
                                                          matrices.data(), 4, block),
                  nullptr);
        if (block != nullptr)
            block->Release();
        GLTestImage expected(Width(), Height(), GLTestColor{20, 30, 40, 255});
        for (size_t i = 0; i < matrices.size(); ++i)
            DrawExpected(expected, camera, matrices[i], withBlock && i == 0 ? blockColour : materialColour);
        EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));
        GetRenderableScene().ClearIntermediateNodes();
        EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u);
    }
}

// A shader whose forward-base pass draws the instance's colour and whose additive pass adds the
// light's colour, both instanced: a point light around the camera lights every instance once
// more. The instanced draw's node draws only in instanced runs, so its additive pass must be one.
TEST_F(InstancedDrawGLTest, AnInstancedDrawUnderAPointLightGetsItsAdditivePass)
{
    UseInstancingBuffersOf(65536);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -4.0f), Quaternionf::identity(), kBackground);
    InstallFlatAmbient(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    const GLTestColor light{64, 32, 96, 255};
    MakePointLight(Vector3f(0.0f, 0.0f, -4.0f), 100.0f, ColorRGBA(light.r / 255.0f, light.g / 255.0f, light.b / 255.0f, 1.0f));
    test::ScenePassDesc base;
    base.program = test::KitUnlitColorProgram(Level());
    base.variants = {{{kShaderKeywordInstancingOn}, test::KitInstancedColorProgram(Level())}};
    base.lightMode = "FORWARDBASE";
    base.culling = kGfxCullOff;
    test::ScenePassDesc add;
    add.program = test::KitUnlitColorProgram(Level());
    add.variants = {{{kShaderKeywordInstancingOn}, InstancedLightColorProgram(Level())}};
    add.lightMode = "FORWARDADD";
    add.srcBlend = kShaderBlendOne;
    add.destBlend = kShaderBlendOne;
    add.zWrite = false;
    add.culling = kGfxCullOff;
    Shader& shader = MakeShader("Test/InstancedLit", {base, add});
    for (int pass = 0; pass < 2; ++pass)
        shader.GetRuntime()->GetSubShader(0).GetPass(pass)->SetHasInstancingVariant(true);
    Material& material = MakeMaterial(shader, ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f));
    material.SetEnableInstancing(true);

    GLTestImage expected = QueueFiveInstances(camera, *m_Square, material, false);
    for (int i = 0; i < 5; ++i)
    {
        const GLTestColor own = InstanceColor(i);
        const GLTestColor lit{uint8_t(std::min(255, own.r + light.r)), uint8_t(std::min(255, own.g + light.g)),
                              uint8_t(std::min(255, own.b + light.b)), 255};
        DrawExpected(expected, camera, InstanceMatrix(i), lit);
    }
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 1));
}

// The same frame through the recording client and its render thread, with buffers of two
// instances: every resize of the instancing buffers, upload and draw reaches the OpenGL device on
// the render thread, in order.
TEST_F(InstancedDrawGLTest, AQueuedInstancedDrawThroughTheRenderThreadShowsTheSameInstances)
{
    UseInstancingBuffersOf(64 + 80 * 2);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -4.0f), Quaternionf::identity(), kBackground);

    GfxDeviceClient& client = StartRenderThreadClient();
    {
        // Made while the client is the device, so their programs and buffers are the client's.
        Shader* shader = MakeInstancedShader();
        std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2};
        Mesh* mesh =
            static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        mesh->ResizeVertices(4, kShaderChannelMaskVertex);
        mesh->SetVertices(kSquare.data(), 4);
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), 6, 0, kMeshTopologyTriangles, true, 0));
        Material* material = Material::CreateWithShader(shader, kHideFlagNone);
        material->SetEnableInstancing(true);
        const GLTestImage expected = QueueFiveInstances(camera, *mesh, *material, true);

        RenderCameras(GetCameraManager(), 0, nullptr);
        if (client.IsInsideFrame())
            client.EndFrame();
        GLTestImage actual(Width(), Height());
        EXPECT_TRUE(client.CaptureScreenshot(RectInt{0, 0, Width(), Height()}, actual.Bytes().data()));
        EXPECT_TRUE(Matches(actual, expected, 0));

        GetRenderableScene().ClearIntermediateNodes();
        Object::Delete(material);
        Object::Delete(mesh);
        Object::Delete(shader);
        ProcessDeferredReleases();
        ProcessDeferredReleases();
    }
    StopRenderThreadClient();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
