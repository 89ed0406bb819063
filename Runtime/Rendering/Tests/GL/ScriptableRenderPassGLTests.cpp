// Render passes of the scriptable render context on the OpenGL device (llvmpipe, 64 x 64, no
// native passes): a pass that mixes a texture with the back buffer draws into substitutes, and
// at its end the colour substitute reaches the back buffer, through the shared depth-copying
// blit material when its shader exists, else through the plain copy. The stand-in for
// "Hidden/BlitCopyWithDepth" is the engine's depth blit renamed (it writes the source's red
// channel to every channel), so the two routes leave different pictures. A pass whose only
// back-buffer attachment is its depth copies nothing back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kBefore{200, 30, 30, 255};
// Values k / 255 so that the copies are exact.
const GLTestColor kPassClear{51, 102, 153, 255};

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

class ScriptableRenderPassGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        ClearLogMessageOnceSet();
        ClearBlitMaterials();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        m_SavedNative = GraphicsCapabilitiesInstance().hasNativeRenderPass;
        GraphicsCapabilitiesInstance().hasNativeRenderPass = false;
    }
    void TearDown() override
    {
        if (Material* blit = GetScriptablePipelineBlitMaterial())
            Object::Delete(blit);
        ClearBlitMaterials();
        RenderTexture::SetActive(nullptr);
        for (Object* object : m_Made)
            Object::Delete(object);
        GraphicsCapabilitiesInstance().hasNativeRenderPass = m_SavedNative;
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }

    // The engine's blit shader of the kind, listed under the name.
    void ListBlitShader(BlitMaterialKind kind, const char* name)
    {
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kind);
        asset.name = name;
        asset.parsedForm.m_Name = name;
        Shader* shader = test::LoadStoredShader(asset);
        m_Made.push_back(shader);
        m_Mapper->AddShader(shader);
    }
    RenderTexture& MakeTexture()
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetWidth(Width());
        texture->SetHeight(Height());
        texture->SetDepthFormat(kDepthFormatNone);
        EXPECT_TRUE(texture->Create());
        m_Made.push_back(texture);
        return *texture;
    }
    RenderPassAttachment& MakeAttachment(RenderPassTargetKind kind)
    {
        auto* attachment = static_cast<RenderPassAttachment*>(ProduceObject(
            &RenderPassAttachment::s_TypeRecord, &RenderPassAttachment::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        attachment->Reset();
        attachment->loadAction = kLoadActionClear;
        attachment->storeAction = kStoreActionDontCare;
        attachment->clearColor = Normalized(kPassClear);
        attachment->clearDepth = 0.25f;
        attachment->loadStoreTarget.kind = kind;
        m_Made.push_back(attachment);
        return *attachment;
    }
    void ClearBackBuffer()
    {
        RenderTexture::SetActive(nullptr);
        m_Device->SetViewport(RectInt(0, 0, Width(), Height()));
        m_Device->Clear(kGfxClearAll, Normalized(kBefore), 1.0f, 0);
    }
    // The pass: depth on the back buffer, a texture and then (when asked) the back buffer's
    // colour; one sub-pass drawing into every colour attachment.
    GLTestImage RunPass(bool backBufferColor)
    {
        ClearBackBuffer();
        RenderTexture& texture = MakeTexture();
        RenderPassAttachment& depth = MakeAttachment(kRenderPassTargetBackBufferDepth);
        RenderPassAttachment& first = MakeAttachment(kRenderPassTargetSurface);
        first.loadStoreTarget.surface = texture.GetColorSurfaceHandle();
        RenderPassAttachment& second = backBufferColor ? MakeAttachment(kRenderPassTargetBackBufferColor) : MakeAttachment(kRenderPassTargetSurface);
        if (!backBufferColor)
            second.loadStoreTarget.surface = MakeTexture().GetColorSurfaceHandle();
        const RenderPassAttachment* colors[] = {&first, &second};
        {
            // As the pipeline entry makes its context.
            ScriptableRenderContext context;
            EnsureScriptablePipelineBlitMaterial();
            context.BeginRenderPass(Width(), Height(), 1, colors, 2, &depth);
            context.BeginSubPass(colors, 2, nullptr, 0, false);
            context.EndRenderPass();
            context.Submit();
            EXPECT_EQ(context.GetBackBufferColorSubstitute(), nullptr);
            EXPECT_EQ(context.GetBackBufferDepthSubstitute(), nullptr);
            EXPECT_EQ(context.GetTransientTextureCount(), 0u);
        }
        RenderTexture::SetActive(nullptr);
        if (m_Device->IsInsideFrame())
            m_Device->EndFrame();
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    std::vector<Object*> m_Made;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    bool m_SavedNative = false;
};

TEST_F(ScriptableRenderPassGLTest, TheColourSubstituteReachesTheBackBufferThroughTheSharedBlitMaterial)
{
    ListBlitShader(kBlitMaterialCopyDepth, "Hidden/BlitCopyWithDepth");
    ListBlitShader(kBlitMaterialCopy, "Hidden/BlitCopy");
    const GLTestImage image = RunPass(true);
    const uint8_t red = kPassClear.r;
    EXPECT_TRUE(Matches(image, GLTestImage(Width(), Height(), GLTestColor{red, red, red, red}), 1))
        << "the depth-copying material's first pass drew the substitute";
}

TEST_F(ScriptableRenderPassGLTest, WithoutTheDepthBlitShaderThePlainCopyIsUsed)
{
    ListBlitShader(kBlitMaterialCopy, "Hidden/BlitCopy");
    test::LogCapture log;
    const GLTestImage image = RunPass(true);
    EXPECT_TRUE(log.Contains("Unable to use Blit. Shader is not yet initialized!"));
    EXPECT_TRUE(Matches(image, GLTestImage(Width(), Height(), kPassClear), 1));
}

TEST_F(ScriptableRenderPassGLTest, ADepthOnlySubstituteIsReleasedWithoutACopy)
{
    ListBlitShader(kBlitMaterialCopyDepth, "Hidden/BlitCopyWithDepth");
    ListBlitShader(kBlitMaterialCopy, "Hidden/BlitCopy");
    EXPECT_TRUE(Matches(RunPass(false), GLTestImage(Width(), Height(), kBefore), 0)) << "the back buffer kept what it had";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
