// Screen overlays drawn on the OpenGL device (llvmpipe, 64 x 64) through RenderCameras with the
// engine's own built-in overlay shaders:
// - a GUI texture of a 4 x 4 point-filtered texture with borders of 1 texel, nine-sliced over
//   a pixel rectangle: the pixel centres of every cell show the texel an analytic nine-slice
//   mapping picks there, shaded as the shader's formula says (pixels whose footprint spans two
//   texels left out), tolerance 1;
// - one lens-flare element of a white texture in front of the camera: white inside the
//   rectangle the projection gives its quad, black a pixel outside.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareManager.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// The colour as text, for comparisons that print what they saw.
std::string Text(const GLTestColor& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
}
std::string Text(int r, int g, int b, int a) { return Text(GLTestColor{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)}); }

class OverlayGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        UseTemporaryTargets();
        // As the player does once its device exists.
        CreatePredefinedVertexLayouts();
        m_Mapper = static_cast<ScriptMapper*>(
            ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        for (int kind = 0; kind < kOverlayShaderCount; ++kind)
        {
            ShaderAssetDesc asset = MakeOverlayShaderAsset(static_cast<OverlayShaderKind>(kind));
            Shader& shader = Keep(test::LoadStoredShader(asset));
            m_Shaders[kind] = &shader;
            m_Mapper->AddShaderWithName(String(GetOverlayShaderName(static_cast<OverlayShaderKind>(kind))), shader.GetInstanceID());
        }
    }
    void TearDown() override
    {
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = 0;
        DestroyMadeGameObjects();
        CleanupGUITextureDrawing();
        DestroyFlareManager();
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        SetGameManagerByIndex(kManagerSlotScriptMapper, nullptr);
        Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }
    Texture2D& MakeTexture(int side, const std::vector<ColorRGBA32>& texels)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(side, side, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        texture->SetPixels32(0, texels.data(), static_cast<int32_t>(texels.size()));
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapModeU(kTexWrapClamp);
        texture->SetWrapModeV(kTexWrapClamp);
        texture->Apply(false, false);
        return *texture;
    }

    // A flare of one element of the size and colour over the whole texture, drawn by a source at
    // the position; the test deletes it.
    Flare& MakeFlareSource(Texture2D& texture, float size, const Vector3f& position)
    {
        Flare& flare = *static_cast<Flare*>(
            ProduceObject(Flare::GetStaticTypeRecord(), Flare::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        flare.Reset();
        flare.SetTexture(&texture);
        flare.SetTextureLayout(2);
        flare.SetUseFog(false);
        FlareElement& element = flare.GetElements()[0];
        element.m_Size = size;
        element.m_Zoom = false;
        element.m_UseLightColor = false;
        element.m_Color = ColorRGBA(1, 1, 1, 1);
        GameObject& source = Keep(CreateGameObject("Source", "Transform", "LensFlare", nullptr));
        source.QueryTransform()->SetPosition(position);
        source.QueryComponent<LensFlare>()->SetFlare(&flare);
        return flare;
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shaders[kOverlayShaderCount] = {};
    std::vector<Texture2D*> m_Textures;
};

// The texel a nine-slice with borders of one texel over columns [x0, x3] picks at pixel centre
// p, as a continuous texel coordinate (0..4), from the mapping written out here.
float NineSliceTexel(float p, float x0, float x3)
{
    const float x1 = x0 + 1.0f;
    const float x2 = x3 - 1.0f;
    float u;
    if (p < x1)
        u = (p - x0) / (x1 - x0) * 0.25f;
    else if (p < x2)
        u = 0.25f + (p - x1) / (x2 - x1) * 0.5f;
    else
        u = 0.75f + (p - x2) / (x3 - x2) * 0.25f;
    return u * 4.0f;
}

TEST_F(OverlayGLTest, AGUITextureIsNineSlicedWithItsBordersUnscaled)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    AddComponentByName(camera.GetGameObject(), "GUILayer");
    std::vector<ColorRGBA32> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texels.push_back(ColorRGBA32(static_cast<uint8_t>(40 + 60 * x), static_cast<uint8_t>(30 + 70 * y), static_cast<uint8_t>(10 * (x + 4 * y)), 255));
    Texture2D& texture = MakeTexture(4, texels);

    GameObject& element = Keep(CreateGameObject("GUI", "Transform", "GUITexture", nullptr));
    element.QueryTransform()->SetLocalScale(Vector3f(0, 0, 1));
    GUITexture& gui = *element.QueryComponent<GUITexture>();
    // Pixels 10..50 across and 12..40 up.
    gui.SetPixelInset(Rectf(10.0f, 12.0f, 40.0f, 28.0f));
    gui.SetBorders(1, 1, 1, 1);
    gui.SetTexture(&texture);

    const GLTestImage image = RenderAndReadBack();
    int compared = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const GLTestColor actual = image.At(x, y);
            if (px < 10.0f || px > 50.0f || py < 12.0f || py > 40.0f)
            {
                if (px < 9.0f || px > 51.0f || py < 11.0f || py > 41.0f)
                {
                    EXPECT_EQ(Text(actual), Text(0, 0, 0, 255)) << x << ", " << y << " is outside the rectangle";
                }
                continue;
            }
            const float tu = NineSliceTexel(px, 10.0f, 50.0f);
            const float tv = NineSliceTexel(py, 12.0f, 40.0f);
            // Only pixels whose whole footprint maps into one texel decide something.
            const auto oneTexel = [](float centre, float x0, float x3) {
                return std::floor(NineSliceTexel(centre - 0.45f, x0, x3)) == std::floor(NineSliceTexel(centre + 0.45f, x0, x3));
            };
            if (!oneTexel(px, 10.0f, 50.0f) || !oneTexel(py, 12.0f, 40.0f))
                continue;
            const int tx = std::min(3, static_cast<int>(tu));
            const int ty = std::min(3, static_cast<int>(tv));
            // The shader's texel x vertex colour x 2, the default grey being the byte 128.
            const ColorRGBA32& texel = texels[static_cast<size_t>(tx + 4 * ty)];
            const auto shaded = [](uint8_t t) { return std::min(255.0f, static_cast<float>(t) * (128.0f / 255.0f) * 2.0f); };
            EXPECT_NEAR(actual.r, shaded(texel.r), 1.0f) << x << ", " << y;
            EXPECT_NEAR(actual.g, shaded(texel.g), 1.0f) << x << ", " << y;
            EXPECT_NEAR(actual.b, shaded(texel.b), 1.0f) << x << ", " << y;
            ++compared;
        }
    EXPECT_GT(compared, 600);
}

TEST_F(OverlayGLTest, AFlareElementCoversTheRectangleItsDepthGives)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = m_Shaders[kOverlayShaderFlare]->GetInstanceID();
    // Looking along +z from the origin.
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(50.0f);
    AddComponentByName(camera.GetGameObject(), "FlareLayer");
    Texture2D& white = MakeTexture(2, std::vector<ColorRGBA32>(4, ColorRGBA32(255, 255, 255, 255)));
    Flare& flare = MakeFlareSource(white, 10.0f, Vector3f(0, 0, 10));

    const GLTestImage image = RenderAndReadBack();
    // Half size |z x size x 0.01| = 1 at depth 10: x and y from -1 to 1, which the camera's 60
    // degree field puts at 32 +- 32 / (10 tan 30) pixels.
    const float half = 32.0f / (10.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    int inside = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const float dx = std::fabs(static_cast<float>(x) + 0.5f - 32.0f);
            const float dy = std::fabs(static_cast<float>(y) + 0.5f - 32.0f);
            const GLTestColor actual = image.At(x, y);
            if (dx < half - 0.5f && dy < half - 0.5f)
            {
                EXPECT_EQ(Text(actual), Text(255, 255, 255, 255)) << x << ", " << y;
                ++inside;
            }
            else if (dx > half + 0.5f || dy > half + 0.5f)
            {
                EXPECT_EQ(actual.r, 0) << x << ", " << y;
            }
        }
    EXPECT_GT(inside, 80);
    Object::Delete(&flare);
}

// Flares of two textures draw in two runs, each with its own texture bound.
TEST_F(OverlayGLTest, FlaresOfTwoTexturesEachDrawWithTheirOwn)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = m_Shaders[kOverlayShaderFlare]->GetInstanceID();
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(50.0f);
    AddComponentByName(camera.GetGameObject(), "FlareLayer");
    struct Source
    {
        float x;
        ColorRGBA32 texel;
    };
    const Source sources[2] = {{-2.0f, ColorRGBA32(255, 0, 0, 255)}, {2.0f, ColorRGBA32(0, 255, 0, 255)}};
    std::vector<Flare*> flares;
    for (const Source& source : sources)
        flares.push_back(&MakeFlareSource(MakeTexture(2, std::vector<ColorRGBA32>(4, source.texel)), 5.0f, Vector3f(source.x, 0, 10)));

    const GLTestImage image = RenderAndReadBack();
    // Each quad (half size 0.5 at depth 10) centred 2 units either side, at 32 -+ 2 x 32 / (10 tan 30).
    const float perUnit = 32.0f / (10.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    for (int s = 0; s < 2; ++s)
    {
        const int x = static_cast<int>(32.0f + sources[s].x * perUnit);
        const GLTestColor actual = image.At(x, 32);
        EXPECT_EQ(Text(actual), Text(sources[s].texel.r, sources[s].texel.g, sources[s].texel.b, 255)) << "source " << s;
    }
    for (Flare* flare : flares)
        Object::Delete(flare);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
