// Render targets a script chooses, on the OpenGL device (llvmpipe): two render textures bound
// together as colour targets take one clear each, read back through their own framebuffers,
// while the back buffer keeps what it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// Fixture for render targets chosen by scripts. It owns the textures it makes and, if none
// existed, the surface map, and removes both after each test.
class ScriptRenderTargetsGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Remembered so that TearDown destroys the map only when this fixture created it.
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
    }
    void TearDown() override
    {
        // The order matters: no texture may be active while it is deleted, and the map goes only
        // after the textures.
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        GLSceneTest::TearDown();
    }

    // Leaves the new texture active, so callers must switch the target themselves before they draw
    // elsewhere. The fixture deletes the texture, not the caller.
    RenderTexture& MakeFilledTexture(int32_t size, const ColorRGBA& color)
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        texture->SetWidth(size);
        texture->SetHeight(size);
        // The size is set before the texture becomes the target, and the clear then fills it.
        RenderTexture::SetActive(texture);
        m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
        return *texture;
    }

    // Callers first set the active render texture to null, so that the back buffer is the target
    // again.
    GLTestImage ReadBackBuffer()
    {
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    std::vector<RenderTexture*> m_Textures;
    bool m_OwnsSurfaceMap = false;
};

TEST_F(ScriptRenderTargetsGLTest, TwoRenderTexturesBoundTogetherTakeOneClear)
{
    RenderTexture::SetActive(nullptr);
    // Green back buffer, red textures and a third colour for the shared clear: each wrong result
    // points to the clear that went astray.
    m_Device->Clear(kGfxClearAll, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    RenderTexture& first = MakeFilledTexture(32, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    RenderTexture& second = MakeFilledTexture(32, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    RenderTexture::SetActive(nullptr);

    const ScriptRenderBuffer colors[2] = {{first.GetInstanceID(), first.GetColorSurfaceHandle()},
                                          {second.GetInstanceID(), second.GetColorSurfaceHandle()}};
    // Both colour targets share the depth surface of the first texture, which works because the
    // two have the same size.
    const ScriptRenderBuffer depth{first.GetInstanceID(), first.GetDepthSurfaceHandle()};
    // A null result means the combination is valid; otherwise it describes the fault.
    ASSERT_EQ(ValidateRenderTargetBuffers(2, colors, &depth), nullptr);
    SetRenderTargetsFromScriptWithPendingActions(2, colors, depth, 0, -1, 0);
    EXPECT_EQ(RenderTexture::GetActive(0), &first);
    EXPECT_EQ(RenderTexture::GetActive(1), &second);
    m_Device->Clear(kGfxClearAll, ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);

    // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
    const GLTestImage cleared(32, 32, GLTestColor{51, 102, 153, 255});
    EXPECT_TRUE(Matches(ReadSurface(first.GetColorSurfaceHandle()), cleared, 0));
    EXPECT_TRUE(Matches(ReadSurface(second.GetColorSurfaceHandle()), cleared, 0));
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(Matches(ReadBackBuffer(), GLTestImage(Width(), Height(), GLTestColor{0, 255, 0, 255}), 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
