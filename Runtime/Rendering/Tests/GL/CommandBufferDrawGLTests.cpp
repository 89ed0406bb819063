// Command buffers drawing on the OpenGL device (llvmpipe, 64 x 64 back buffer, identity view and
// projection, so a world position is its clip position): a temporary cleared and drawn into with
// DrawMesh covers the pixels a CPU rasteriser predicts for the quad's corners; a blit through a
// material fills its destination with the material's colour; draws whose objects are gone or
// whose pass is out of range leave the target alone. Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kCleared{17, 34, 68, 255};
const GLTestColor kDrawn{51, 153, 204, 255};
const Vector3f kSquareCorners[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};

ColorRGBA ToColor(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

class CommandBufferDrawGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        m_Device->SetProjectionMatrix(Matrix4x4f::Identity());
        m_Device->SetViewMatrix(Matrix4x4f::Identity());
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        ClearLogMessageOnceSet();
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
        parameters.context = &context;
        // Kind 2 names the back buffer.
        parameters.hasCameraTarget = true;
    }
    void TearDown() override
    {
        if (buffer != nullptr)
        {
            buffer->ReleaseTemporaries();
            buffer->Release();
        }
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        GLSceneTest::TearDown();
    }

    Material& MakeUnlitMaterial(const GLTestColor& color)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("CommandBufferDraw", {pass});
        return MakeMaterial(shader, ToColor(color));
    }
    Mesh& MakeSquare() { return MakePolygonMesh({kSquareCorners[0], kSquareCorners[1], kSquareCorners[2], kSquareCorners[3]}); }

    void Run()
    {
        ExecuteCommandBuffer(*buffer, parameters);
        buffer->ReleaseTemporaries();
    }
    GLTestImage Filled(const GLTestColor& color) const { return GLTestImage(Width(), Height(), color); }
    // The quad's corners through the world matrix to window coordinates, rasterised on the CPU.
    static void ExpectQuad(GLTestImage& image, const Matrix4x4f& world)
    {
        Vector3f p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = world.MultiplyPoint3(kSquareCorners[i]);
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : triangles)
        {
            float x[3];
            float y[3];
            for (int i = 0; i < 3; ++i)
            {
                x[i] = (p[t[i]].x + 1.0f) * 0.5f * float(image.GetWidth());
                y[i] = (p[t[i]].y + 1.0f) * 0.5f * float(image.GetHeight());
            }
            test::RasteriseTriangle(image, x, y, kDrawn);
        }
    }
    GLTestImage BackBuffer()
    {
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    ShaderPassContext context{kMemTempAlloc};
    RenderingCommandBuffer* buffer = nullptr;
    CommandBufferExecutionParameters parameters;

private:
    bool m_OwnsPool = false;
};

TEST_F(CommandBufferDrawGLTest, DrawMeshIntoAClearedTemporaryCoversTheQuad)
{
    Material& material = MakeUnlitMaterial(kDrawn);
    Mesh& quad = MakeSquare();
    const int32_t name = ShaderPropertyNameToID("_CommandBufferTemporary");
    Matrix4x4f world;
    world.SetTRS(Vector3f(0.15f, -0.2f, 0.0f), Quaternionf::identity(), Vector3f(0.9f, 0.7f, 1.0f));

    buffer->AddGetTemporaryRT(name, Width(), Height(), 0, kTexFilterNearest, kRTFormatARGB32, 1, 1, false, kRTMemorylessNone, false);
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetBindableTexture, name, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawMesh(quad.GetInstanceID(), world, material.GetInstanceID(), 0, 0);
    // Left set, the temporary is read back before the release step returns it.
    parameters.flags = kCommandBufferExecuteKeepState;
    ExecuteCommandBuffer(*buffer, parameters);
    ASSERT_EQ(buffer->GetOwnTempRTs().size(), 1u);
    RenderTexture* temporary = buffer->GetOwnTempRTs()[0].texture;
    ASSERT_NE(temporary, nullptr);

    GLTestImage expected = Filled(kCleared);
    ExpectQuad(expected, world);
    EXPECT_TRUE(Matches(ReadSurface(temporary->GetColorSurfaceHandle()), expected, 0));
    buffer->ReleaseTemporaries();
}

TEST_F(CommandBufferDrawGLTest, DrawMeshOnTheCameraTargetRestoresTheWorldMatrix)
{
    Material& material = MakeUnlitMaterial(kDrawn);
    Mesh& quad = MakeSquare();
    Matrix4x4f world;
    world.SetTRS(Vector3f(-0.3f, 0.25f, 0.0f), Quaternionf::identity(), Vector3f(0.6f, 1.1f, 1.0f));
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    // Pass -1: every pass of the one-pass shader.
    buffer->AddDrawMesh(quad.GetInstanceID(), world, material.GetInstanceID(), 0, -1);
    test::LogCapture log;
    Run();
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    GLTestImage expected = Filled(kCleared);
    ExpectQuad(expected, world);
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));
    EXPECT_TRUE(m_Device->GetWorldMatrix().CompareApproximately(Matrix4x4f::Identity()));
}

TEST_F(CommandBufferDrawGLTest, DrawsThatCannotRunLeaveTheTargetAlone)
{
    struct Case
    {
        const char* name;
        int32_t subMesh;
        int32_t pass;
        bool destroyMesh;
        const char* message; // logged once over two runs; null for none
    };
    const Case cases[] = {
        {"pass past the last", 0, 1, false, "RenderingCommandBuffer: invalid pass index 1 in DrawMesh"},
        {"pass below -1", 0, -2, false, "RenderingCommandBuffer: invalid pass index -2 in DrawMesh"},
        {"negative sub-mesh", -3, 0, false, "RenderingCommandBuffer: invalid sub-mesh index -3 in DrawMesh"},
        {"mesh destroyed since recording", 0, 0, true, nullptr},
    };
    Material& material = MakeUnlitMaterial(kDrawn);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLogMessageOnceSet();
        buffer->Clear();
        Mesh* quad = &MakeSquare();
        buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
        buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
        buffer->AddDrawMesh(quad->GetInstanceID(), Matrix4x4f::Identity(), material.GetInstanceID(), c.subMesh, c.pass);
        if (c.destroyMesh)
            DeleteKept(quad);
        test::LogCapture log;
        Run();
        Run();
        if (c.message == nullptr)
            EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        else
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.message);
        }
        EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
    }
}

TEST_F(CommandBufferDrawGLTest, BlitThroughAMaterialFillsTheDestinationWithItsPass)
{
    Material& material = MakeUnlitMaterial(kDrawn);
    const int32_t name = ShaderPropertyNameToID("_CommandBufferTemporary");
    buffer->AddGetTemporaryRT(name, Width(), Height(), 0, kTexFilterNearest, kRTFormatARGB32, 1, 1, false, kRTMemorylessNone, false);
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddBlitWithMaterial(RenderTargetIdentifier{kBuiltinTargetBindableTexture, name, 0},
                                RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, material.GetInstanceID(), 0);
    Run();
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kDrawn), 0));

    // The material gone since recording: the blit does nothing.
    buffer->Clear();
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddBlitWithMaterial(RenderTargetIdentifier{kBuiltinTargetCurrentActive, -1, 0},
                                RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, 0);
    Run();
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
