// Command buffers a script runs at once through Graphics.ExecuteCommandBuffer
// (ImmediateCommandBufferScripts in CommandBufferScripts.cs), on the OpenGL device (llvmpipe,
// 64 x 64, identity view and projection, so a world position is its clip position): the buffer
// clears a render texture to k / 255 and draws an unlit quad into it; the quad's corners are
// rasterised here. The buffer's temporary is back in the pool, the global it set stays, and the
// active target is the one before the call. Tolerance 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kCleared{17, 34, 68, 255};
const GLTestColor kDrawn{51, 153, 204, 255};
const Vector3f kCorners[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The command buffers' own messages among the log's (the fixture's device logs of its own).
std::vector<std::string> CommandBufferMessages(const test::LogCapture& log)
{
    std::vector<std::string> messages;
    for (const std::string& message : log.Messages())
        if (message.rfind("Command buffer", 0) == 0 || message.rfind("CommandBuffer", 0) == 0)
            messages.push_back(message);
    return messages;
}

class CommandBufferScriptsGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        ClearLogMessageOnceSet();
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        m_Device->SetProjectionMatrix(Matrix4x4f::Identity());
        m_Device->SetViewMatrix(Matrix4x4f::Identity());
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        if (m_Target != nullptr)
            Object::Delete(m_Target);
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        GLSceneTest::TearDown();
    }

    RenderTexture& MakeTarget()
    {
        m_Target = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        m_Target->SetWidth(Width());
        m_Target->SetHeight(Height());
        return *m_Target;
    }
    Material& MakeUnlitMaterial()
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        return MakeMaterial(MakeShader("ImmediateCommandBuffer", {pass}), Normalized(kDrawn));
    }
    // The cleared target with the script's quad (ImmediateCommandBufferScripts.QuadWorld).
    GLTestImage Expected() const
    {
        Matrix4x4f world;
        world.SetTRS(Vector3f(0.2f, -0.15f, 0.0f), Quaternionf::identity(), Vector3f(0.8f, 0.6f, 1.0f));
        GLTestImage image(Width(), Height(), kCleared);
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : triangles)
        {
            float x[3];
            float y[3];
            for (int i = 0; i < 3; ++i)
            {
                const Vector3f p = world.MultiplyPoint3(kCorners[t[i]]);
                x[i] = (p.x + 1.0f) * 0.5f * float(Width());
                y[i] = (p.y + 1.0f) * 0.5f * float(Height());
            }
            test::RasteriseTriangle(image, x, y, kDrawn);
        }
        return image;
    }
    // Runs the script's buffer; the pixels it left in the target.
    GLTestImage RunScript(bool async)
    {
        RenderTexture& target = MakeTarget();
        Material& material = MakeUnlitMaterial();
        Mesh& quad = MakePolygonMesh({kCorners[0], kCorners[1], kCorners[2], kCorners[3]});
        bool isAsync = async;
        void* arguments[] = {GetOrCreateManagedObject(&target), GetOrCreateManagedObject(&quad), GetOrCreateManagedObject(&material),
                             &isAsync};
        test::CallTestMethod("ImmediateCommandBufferScripts", "ClearAndDraw", arguments, 4);
        return ReadSurface(target.GetColorSurfaceHandle());
    }

    test::ScopedScriptingManager scripting;

private:
    RenderTexture* m_Target = nullptr;
    bool m_OwnsSurfaceMap = false;
};

TEST_F(CommandBufferScriptsGLTest, AnExecutedBufferDrawsAtOnceAndLeavesNoTemporaryOrTargetBehind)
{
    RenderTexture::SetActive(nullptr);
    TempRenderTexturePool& pool = *TempRenderTexturePool::Instance();
    const int32_t usedBefore = pool.GetUsedCount();
    test::LogCapture log;
    const GLTestImage drawn = RunScript(false);
    EXPECT_TRUE(CommandBufferMessages(log).empty()) << CommandBufferMessages(log).front();
    EXPECT_TRUE(Matches(drawn, Expected(), 0));
    EXPECT_EQ(pool.GetUsedCount(), usedBefore);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    EXPECT_EQ(test::CallForString("ImmediateCommandBufferScripts", "ImmediateFloat"), "0.625");
}

// On a compute queue the draws still run; the first command a compute queue cannot run is
// reported once.
TEST_F(CommandBufferScriptsGLTest, AnAsyncRunDrawsAndReportsTheFirstUnsuitableCommandOnce)
{
    test::LogCapture log;
    const GLTestImage drawn = RunScript(true);
    EXPECT_TRUE(Matches(drawn, Expected(), 0));
    const std::vector<std::string> messages = CommandBufferMessages(log);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Command buffer Immediate contains at least one command (command type: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("that is not suitable to be executed in async compute: (previous command: 43)"), std::string::npos)
        << messages[0];
}

TEST_F(CommandBufferScriptsGLTest, ANullOrReleasedBufferThrowsForBuffer)
{
    EXPECT_EQ(test::CallForString("ImmediateCommandBufferScripts", "Refused"),
              "ArgumentNullException 'buffer';ArgumentNullException 'buffer';");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
