// A halo drawn on the OpenGL device (llvmpipe) with the engine's halo shader, as a camera's
// loop draws halos after the opaque geometry and the sky. The halo lies on the camera's axis;
// the expected image is worked out here: each pixel's ray meets one of the eight triangles
// around the centre (the centre a third of a size nearer, the ring a square of side 2s), the
// texture coordinate follows from where, and the colour is the halo's times the falloff there.
// With a white falloff that is the whole projected square; with the halo falloff
// (1 - r^2 over the texture's disc) a glow fading to its edge.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Halos/Halo.h"
#include "Runtime/Rendering/Halos/HaloManager.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Vec3
{
    double x, y, z;
};
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 CrossOf(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double DotOf(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Where the ray from the origin along d meets the triangle, as barycentric weights of a, b, c.
std::optional<Vec3> RayTriangle(const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 e1 = b - a, e2 = c - a;
    const Vec3 p = CrossOf(d, e2);
    const double det = DotOf(e1, p);
    if (std::fabs(det) < 1e-12)
        return std::nullopt;
    const Vec3 s = Vec3{0, 0, 0} - a;
    const double u = DotOf(s, p) / det;
    const Vec3 q = CrossOf(s, e1);
    const double v = DotOf(d, q) / det;
    if (u < 0 || v < 0 || u + v > 1 || DotOf(e2, q) / det <= 0)
        return std::nullopt;
    return Vec3{1 - u - v, u, v};
}

class HaloGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_OwnsBuiltinTextures = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        ASSERT_NE(GetHaloManager(), nullptr);
        ShaderAssetDesc asset = MakeOverlayShaderAsset(kOverlayShaderHalo);
        Shader& shader = Keep(test::LoadStoredShader(asset));
        BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo);
        m_SavedShader = setting.m_Shader;
        setting.m_Shader = shader.GetInstanceID();
    }
    void TearDown() override
    {
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = m_SavedShader;
        DestroyMadeGameObjects();
        SetFalloff(nullptr);
        if (m_OwnsBuiltinTextures)
        {
            test::DestroyBuiltinTextures();
            SetDefaultTextureForDimension(kTexDim2D, true, 0);
        }
        ResetPredefinedVertexLayouts();
        GLSceneTest::TearDown();
    }

    void SetFalloff(const Texture2D* texture)
    {
        GetGlobalShaderPassContext()->properties.SetTexture(TexturePropertyIds(ShaderPropertyNameToID("_HaloFalloff")), texture);
    }

    // Draws a halo of the size and colour at the distance on the axis of a camera at the origin
    // looking along +z, and compares with the reference; falloff(u, v) the texture's value.
    template<class Falloff>
    void DrawAndCompare(float size, float distance, ColorRGBA32 color, Falloff falloff, int tolerance)
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        GameObject& object = Keep(CreateGameObject("Glow", "Transform", "Halo", nullptr));
        object.QueryTransform()->SetPosition(Vector3f(0, 0, distance));
        Halo& halo = *object.QueryComponent<Halo>();
        halo.SetColor(color);
        halo.SetSize(size);
        halo.AwakeFromLoad(kAwakeModeDefault);
        ASSERT_NE(halo.GetHaloHandle(), 0);

        // View space looks down -z: the ring at z = -distance, the centre a third of a size nearer.
        const double s = size, z = -distance;
        const int ring[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
        const Vec3 centre{0, 0, z + 0.333 * s};
        const double tanHalf = std::tan(30.0 * 3.14159265358979 / 180.0);
        test::GLTestImage expected(Width(), Height(), test::GLTestColor{0, 0, 0, 255});
        std::vector<bool> skip(size_t(Width()) * size_t(Height()), false);
        int lit = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                const Vec3 d{(2.0 * (x + 0.5) / Width() - 1.0) * tanHalf, (2.0 * (y + 0.5) / Height() - 1.0) * tanHalf, -1.0};
                // Half a pixel from the square's outline either way is left out.
                const double px = d.x * -z, py = d.y * -z;
                const double halfPixel = 0.5 * 2.0 * tanHalf * -z / Width();
                const double edge = std::fabs(std::fmax(std::fabs(px), std::fabs(py)) - s);
                if (edge < halfPixel)
                {
                    skip[size_t(y) * size_t(Width()) + size_t(x)] = true;
                    continue;
                }
                for (int k = 0; k < 8; ++k)
                {
                    const Vec3 a{ring[k][0] * s, ring[k][1] * s, z}, b{ring[k + 1][0] * s, ring[k + 1][1] * s, z};
                    const std::optional<Vec3> w = RayTriangle(d, a, centre, b);
                    if (!w)
                        continue;
                    const double u = w->x * (0.5 + 0.5 * ring[k][0]) + w->y * 0.5 + w->z * (0.5 + 0.5 * ring[k + 1][0]);
                    const double v = w->x * (0.5 + 0.5 * ring[k][1]) + w->y * 0.5 + w->z * (0.5 + 0.5 * ring[k + 1][1]);
                    const std::optional<double> f = falloff(u, v);
                    if (!f)
                    {
                        skip[size_t(y) * size_t(Width()) + size_t(x)] = true;
                        break;
                    }
                    auto channel = [&](uint8_t value) { return uint8_t(std::lround(value * *f)); };
                    expected.Set(x, y, test::GLTestColor{channel(color.r), channel(color.g), channel(color.b), 255});
                    ++lit;
                    break;
                }
            }
        test::GLTestImage actual = RenderAndReadBack();
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                // The target's alpha takes the glow's added alpha; the colour is what is compared.
                test::GLTestColor pixel = actual.At(x, y);
                pixel.a = 255;
                actual.Set(x, y, skip[size_t(y) * size_t(Width()) + size_t(x)] ? expected.At(x, y) : pixel);
            }
        EXPECT_GT(lit, 300) << "the halo covers a fair part of the target";
        EXPECT_TRUE(Matches(actual, expected, tolerance));
    }

    InstanceID m_SavedShader = 0;
    bool m_OwnsBuiltinTextures = false;
};

TEST_F(HaloGLTest, AWhiteFalloffFillsTheProjectedSquare)
{
    ASSERT_NE(BuiltinWhiteTexture(), nullptr);
    SetFalloff(BuiltinWhiteTexture());
    DrawAndCompare(1.0f, 4.0f, ColorRGBA32(200, 120, 40, 255), [](double, double) { return std::optional<double>(1.0); }, 0);
}

TEST_F(HaloGLTest, TheHaloFalloffFadesTheGlowToItsEdge)
{
    ASSERT_NE(BuiltinHaloTexture(), nullptr);
    SetFalloff(BuiltinHaloTexture());
    // The texture holds 1 - r^2 at its texel centres (r from its middle to its edge), filtered.
    // Around r = 1, where the falloff's slope breaks, the filtering does not follow the curve:
    // those pixels are left out.
    DrawAndCompare(1.0f, 4.0f, ColorRGBA32(200, 120, 40, 255),
                   [](double u, double v) -> std::optional<double> {
                       const double r2 = (2 * u - 1) * (2 * u - 1) + (2 * v - 1) * (2 * v - 1);
                       if (r2 > 0.85 * 0.85 && r2 < 1.1 * 1.1)
                           return std::nullopt;
                       return std::fmax(0.0, 1.0 - r2);
                   },
                   3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
