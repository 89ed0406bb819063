// Command buffers at a camera's events on the OpenGL device (llvmpipe, 64 x 64 back buffer): a
// buffer takes a 24 x 24 temporary, clears it, draws an unlit quad into it with DrawMesh and
// blits it through a material whose copy pass squeezes the full-screen quad into the bottom-left
// corner of the camera's target. The camera is
// orthographic with half height 1 looking along +z, so a world position is its clip position
// in either target. The expected image is the background, the corner filled with the cleared
// colour and the quad's coverage on the CPU (top-left rule), and, for a buffer before the
// opaque objects, a renderer's quad drawn over it afterwards. Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Tests/Fixtures/CommandBufferEventHooks.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kBackground{30, 40, 50, 255};
const GLTestColor kTemporaryCleared{200, 120, 16, 255};
const GLTestColor kQuadInTemporary{16, 96, 232, 255};
const GLTestColor kRendererQuad{240, 240, 24, 255};
constexpr int kCorner = 24;
// The camera events the tests attach to.
constexpr int32_t kBeforeForwardOpaque = 10;
constexpr int32_t kAfterEverything = 20;
const Vector3f kSquare[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};

ColorRGBA ToColor(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

class CameraCommandBuffersGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        ClearLogMessageOnceSet();
        m_Hooks.emplace();
    }
    void TearDown() override
    {
        // The cameras go first: their lists hold the buffers.
        DestroyMadeGameObjects();
        m_Hooks.reset();
        RenderTexture::SetActive(nullptr);
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        GLSceneTest::TearDown();
    }

    Camera& MakeOrthographicCamera()
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -4.0f), Quaternionf::identity(), ToColor(kBackground));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        return camera;
    }
    Material& MakeUnlitMaterial(const GLTestColor& color)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        return MakeMaterial(MakeShader("CameraCommandBufferUnlit", {pass}), ToColor(color));
    }
    // A copy of "_MainTex" whose full-screen quad is squeezed into the bottom-left corner of
    // kCorner pixels, one texel a pixel.
    Material& MakeCornerCopyMaterial()
    {
        const std::string corner = std::to_string(2.0f * float(kCorner) / float(Width()));
        test::ScenePassDesc pass;
        pass.program = test::KitVersionLine(Level()) +
                       "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\n"
                       "out vec2 v_UV;\nvoid main()\n{\n    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                       "    vec4 clip = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                       "                hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
                       "    gl_Position = vec4((clip.xy + 1.0) * 0.5 * " +
                       corner +
                       " - 1.0, clip.z, clip.w);\n    v_UV = in_TEXCOORD0;\n}\n#endif\n"
                       "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
                       "void main()\n{\n    SV_Target0 = texture(_MainTex, v_UV);\n}\n#endif\n";
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Material& material = MakeMaterial(MakeShader("CameraCommandBufferCornerCopy", {pass}), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        // The blit binds its source as "_MainTex" to a material that has the property.
        material.SetTexture(FastPropertyName("_MainTex"), nullptr);
        return material;
    }
    Mesh& MakeSquare() { return MakePolygonMesh({kSquare[0], kSquare[1], kSquare[2], kSquare[3]}); }

    // The buffer the camera plays: the temporary cleared, the quad drawn into it, the temporary
    // blitted into the corner of the camera's target. The temporary is left for the release
    // step that follows the run.
    RenderingCommandBuffer* MakeCornerBuffer(Mesh& quad, Material& material, const Matrix4x4f& world)
    {
        const int32_t name = ShaderPropertyNameToID("_CameraEventTemporary");
        const RenderTargetIdentifier temporary{kBuiltinTargetBindableTexture, name, 0};
        const RenderTargetIdentifier cameraTarget{kBuiltinTargetCameraTarget, -1, 0};
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->SetName("Corner");
        buffer->AddGetTemporaryRT(name, kCorner, kCorner, 0, kTexFilterNearest, kRTFormatARGB32, 1, 1, false, kRTMemorylessNone, false);
        buffer->AddSetRenderTarget(temporary, 0, -1, 0);
        buffer->AddClearRenderTarget(false, true, ToColor(kTemporaryCleared), 1.0f);
        buffer->AddDrawMesh(quad.GetInstanceID(), world, material.GetInstanceID(), 0, 0);
        buffer->AddBlitWithMaterial(temporary, cameraTarget, MakeCornerCopyMaterial().GetInstanceID(), 0);
        return buffer;
    }

    // A square through the matrix to the pixels of an image of the size (world = clip).
    static void RasteriseSquare(GLTestImage& image, const Matrix4x4f& world, const GLTestColor& color, int originX = 0, int originY = 0,
                                int size = 0)
    {
        const float extent = float(size != 0 ? size : image.GetWidth());
        float x[4];
        float y[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f p = world.MultiplyPoint3(kSquare[i]);
            x[i] = float(originX) + (p.x + 1.0f) * 0.5f * extent;
            y[i] = float(originY) + (p.y + 1.0f) * 0.5f * extent;
        }
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }

    // The background with the corner: the temporary's clear and its quad.
    GLTestImage ExpectedWithCorner(const Matrix4x4f& quadInTemporary) const
    {
        GLTestImage corner(kCorner, kCorner, kTemporaryCleared);
        RasteriseSquare(corner, quadInTemporary, kQuadInTemporary);
        GLTestImage expected(Width(), Height(), kBackground);
        for (int y = 0; y < kCorner; ++y)
            for (int x = 0; x < kCorner; ++x)
                expected.Set(x, y, corner.At(x, y));
        return expected;
    }

private:
    std::optional<test::ScopedCommandBufferEventHooks> m_Hooks;
};

// After everything the camera drew (event 20): the corner shows the temporary, and the
// temporary is back in the pool once the camera has rendered.
TEST_F(CameraCommandBuffersGLTest, ABufferAfterEverythingBlitsItsTemporaryOverTheCorner)
{
    Camera& camera = MakeOrthographicCamera();
    Matrix4x4f world;
    world.SetTRS(Vector3f(0.1f, -0.15f, 0.0f), Quaternionf::identity(), Vector3f(1.1f, 0.8f, 1.0f));
    RenderingCommandBuffer* buffer = MakeCornerBuffer(MakeSquare(), MakeUnlitMaterial(kQuadInTemporary), world);
    camera.AddCommandBuffer(kAfterEverything, buffer);
    buffer->Release();
    const int32_t usedBefore = TempRenderTexturePool::Instance()->GetUsedCount();
    test::LogCapture log;
    EXPECT_TRUE(Matches(RenderAndReadBack(), ExpectedWithCorner(world), 0));
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), usedBefore);
    // A second frame draws the same.
    EXPECT_TRUE(Matches(RenderAndReadBack(), ExpectedWithCorner(world), 0));
}

// Before the opaque objects (event 10): the corner is drawn first and a renderer's quad, drawn
// by the camera afterwards, lies over it.
TEST_F(CameraCommandBuffersGLTest, ABufferBeforeTheOpaqueObjectsIsDrawnOverByThem)
{
    Camera& camera = MakeOrthographicCamera();
    const Matrix4x4f inTemporary = Matrix4x4f::Identity();
    RenderingCommandBuffer* buffer = MakeCornerBuffer(MakeSquare(), MakeUnlitMaterial(kQuadInTemporary), inTemporary);
    camera.AddCommandBuffer(kBeforeForwardOpaque, buffer);
    buffer->Release();
    const Vector3f position(-0.55f, -0.5f, 0.0f);
    const Vector3f scale(0.5f, 0.45f, 1.0f);
    MakeRenderer("Over", MakeSquare(), MakeUnlitMaterial(kRendererQuad), position, Quaternionf::identity(), scale);
    Matrix4x4f world;
    world.SetTRS(position, Quaternionf::identity(), scale);
    GLTestImage expected = ExpectedWithCorner(inTemporary);
    RasteriseSquare(expected, world, kRendererQuad);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
