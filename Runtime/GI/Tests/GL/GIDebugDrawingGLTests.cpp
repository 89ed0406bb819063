// The GI debug view's texture drawn after a camera on the OpenGL device (llvmpipe), through the
// camera's GI debug hook, into a 128 x 96 back buffer: at scale 0 the texture at its own size in
// the corner inside its orange border, each pixel against a CPU picture of the two rectangles
// (border at (4, 4, W + 2, H + 2), texture at (5, 5, W, H), the texture's first row at the top
// of its rectangle, nearest texels); and without the texture shader the border alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GI/Debug/GIDebugDrawing.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/GIDebugShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr int kTextureWidth = 20;
constexpr int kTextureHeight = 12;

Texture2D* g_Shown = nullptr;

GLTestColor TexelOf(int x, int y) { return GLTestColor{uint8_t(12 * x + 7), uint8_t(20 * y + 3), uint8_t(x * y % 256), 255}; }

class GIDebugDrawingGLTest : public test::GLSceneTest
{
protected:
    GIDebugDrawingGLTest() : GLSceneTest(kWidth, kHeight) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_Mapper = static_cast<ScriptMapper*>(
            ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        m_Hooks.Render = [] { DrawGIDebugTexture(g_Shown, 1, nullptr, GITextureType::Albedo, 0.0f); };
        SetGIDebugVisualisationHooks(&m_Hooks);
    }
    void TearDown() override
    {
        SetGIDebugVisualisationHooks(nullptr);
        g_Shown = nullptr;
        DestroyMadeGameObjects();
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
        SetGameManagerByIndex(kManagerSlotScriptMapper, nullptr);
        Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }
    void AddShader(GIDebugShaderKind kind)
    {
        ShaderAssetDesc asset = MakeGIDebugShaderAsset(kind);
        Shader& shader = Keep(test::LoadStoredShader(asset));
        m_Mapper->AddShaderWithName(String(GetGIDebugShaderName(kind)), shader.GetInstanceID());
    }
    Texture2D& MakeTexture()
    {
        m_Texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(m_Texture->InitTexture(kTextureWidth, kTextureHeight, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> texels;
        for (int y = 0; y < kTextureHeight; ++y)
            for (int x = 0; x < kTextureWidth; ++x)
            {
                const GLTestColor c = TexelOf(x, y);
                texels.emplace_back(c.r, c.g, c.b, c.a);
            }
        m_Texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
        m_Texture->SetFilterMode(kTexFilterNearest);
        m_Texture->SetWrapModeU(kTexWrapClamp);
        m_Texture->SetWrapModeV(kTexWrapClamp);
        m_Texture->Apply(false, false);
        return *m_Texture;
    }
    // The picture: the background, the border's rectangle and, with the texture, its texels
    // with the first row at the top (read-back rows count from the bottom).
    static GLTestImage Expected(bool withTexture)
    {
        GLTestImage image(kWidth, kHeight);
        const GLTestColor background{0, 0, 0, 255};
        const GLTestColor border{242, 184, 68, 255};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                GLTestColor c = background;
                if (x >= 4 && x < 4 + kTextureWidth + 2 && y >= 4 && y < 4 + kTextureHeight + 2)
                    c = border;
                if (withTexture && x >= 5 && x < 5 + kTextureWidth && y >= 5 && y < 5 + kTextureHeight)
                    c = TexelOf(x - 5, kTextureHeight - 1 - (y - 5));
                image.Set(x, y, c);
            }
        return image;
    }

    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Texture = nullptr;
    GIDebugVisualisationHooks m_Hooks;
};

TEST_F(GIDebugDrawingGLTest, AtScaleZeroTheTextureIsDrawnAtItsOwnSizeInItsOrangeBorderAndWithoutItsShaderTheBorderAlone)
{
    MakeCamera(Vector3f(0, 0, -5), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    g_Shown = &MakeTexture();
    AddShader(kGIDebugShaderColor);
    AddShader(kGIDebugShaderUV1sAsPositions);
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(false), 1)) << "no texture shader: the border only";

    AddShader(kGIDebugShaderTextureUV);
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(true), 1));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
