// A point light's shadow cube map on the Vulkan device (lavapipe): six faces of a float cube
// render texture drawn one after the other, each through a 90-degree camera at the light, with
// the distance to the light over the range written as its colour (as a point light's caster
// pass writes it), then sampled by direction from the light in a second pass. Each picture
// pixel stands for one direction (longitude along x, colatitude along y); the reference casts
// that direction's ray against the casters on the CPU. The casters sit off the faces' centres
// and one spans two faces, so that a face drawn into the wrong layer, upside down or mirrored
// shows up as distances where the reference has none (or the cleared 1 where it has one).
//
// The cube is drawn as the engine draws a render texture on a device whose rows start at the
// top: stored bottom row first, with the projection flip asked for; the face cameras are
// OpenGL's cube-map cameras (look along the axis, up -y for the side faces, +z and -z for +y
// and -y).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Tests/Device/DevicePictureSupport.h"

namespace morix
{
namespace
{
using test::GLTestImage;
using test::kPictureSize;
using test::PictureMatrix;

constexpr int kCubeSize = 64;
constexpr double kRange = 4.0;
constexpr double kPi = 3.14159265358979323846;
// Render-texture format of one float channel, the first choice for a point light's map.
constexpr int32_t kRFloat = 14;

const char* const kCasterBody = "#ifdef VERTEX\n"
                                "uniform mat4 morix_MatrixVP;\n"
                                "in vec4 in_POSITION0;\n"
                                "out vec3 vs_WORLD0;\n"
                                "void main()\n{\n    vs_WORLD0 = in_POSITION0.xyz;\n"
                                "    gl_Position = morix_MatrixVP * in_POSITION0;\n}\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "precision highp float;\n"
                                "uniform vec4 _LightPositionRange;\n"
                                "in vec3 vs_WORLD0;\n"
                                "out vec4 SV_Target0;\n"
                                "void main()\n{\n    SV_Target0 = vec4(length(vs_WORLD0 - _LightPositionRange.xyz) * _LightPositionRange.w);\n}\n"
                                "#endif\n";

// The picture's x is the longitude, its y (from the first framebuffer row) the colatitude.
const char* const kLookupBody = "#ifdef VERTEX\n"
                                "in vec4 in_POSITION0;\n"
                                "out vec2 vs_TEXCOORD0;\n"
                                "void main()\n{\n    vs_TEXCOORD0 = in_POSITION0.xy * 0.5 + 0.5;\n"
                                "    gl_Position = vec4(in_POSITION0.xy, 0.5, 1.0);\n}\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "precision highp float;\n"
                                "uniform samplerCube _ShadowMapTexture;\n"
                                "in vec2 vs_TEXCOORD0;\n"
                                "out vec4 SV_Target0;\n"
                                "void main()\n{\n"
                                "    float longitude = vs_TEXCOORD0.x * 6.28318530718;\n"
                                "    float colatitude = vs_TEXCOORD0.y * 3.14159265359;\n"
                                "    vec3 direction = vec3(sin(colatitude) * cos(longitude), cos(colatitude), sin(colatitude) * sin(longitude));\n"
                                "    float stored = texture(_ShadowMapTexture, direction).r;\n"
                                "    SV_Target0 = vec4(stored, stored, stored, 1.0);\n}\n"
                                "#endif\n";

using Vec3 = std::array<double, 3>;

// A caster rectangle in the plane where coordinate `axis` is `at`, spanning [low, high] on the
// other two axes (in increasing axis order), facing the light at the origin.
struct Caster
{
    int axis;
    double at;
    double low[2], high[2];
};

const Caster kCasters[] = {
    {0, 2.0, {0.2, -0.9}, {1.2, 0.3}},    // +x, above the face's centre, toward -z
    {1, -1.5, {-1.0, 0.3}, {0.1, 1.4}},   // -y, toward -x and +z
    {2, 1.2, {0.3, -0.8}, {1.8, -0.1}},   // +z, reaching over the edge into +x, below
    {2, -1.0, {-0.6, 0.1}, {0.2, 0.9}},   // -z, toward -x, above
    {0, -1.6, {-0.4, 0.5}, {0.5, 1.3}},   // -x, toward +z
    {1, 1.3, {0.2, -1.1}, {1.0, -0.2}},   // +y, toward +x and -z
};

// The nearest caster along the unit direction: its index (-1 for none) and distance.
int CastRay(const Vec3& direction, double& distance)
{
    int hit = -1;
    distance = 0.0;
    for (int i = 0; i < int(std::size(kCasters)); ++i)
    {
        const Caster& c = kCasters[i];
        const double along = direction[size_t(c.axis)];
        if (std::fabs(along) < 1e-9)
            continue;
        const double t = c.at / along;
        if (t <= 0.0)
            continue;
        bool inside = true;
        for (int k = 0, other = 0; k < 3; ++k)
        {
            if (k == c.axis)
                continue;
            const double p = direction[size_t(k)] * t;
            inside = inside && p >= c.low[other] && p <= c.high[other];
            ++other;
        }
        if (inside && (hit < 0 || t < distance))
        {
            hit = i;
            distance = t;
        }
    }
    return hit;
}

Vec3 Direction(double longitude, double colatitude)
{
    return {std::sin(colatitude) * std::cos(longitude), std::cos(colatitude), std::sin(colatitude) * std::sin(longitude)};
}

// Two triangles per caster, float4 positions.
std::vector<float> CasterTriangles()
{
    std::vector<float> floats;
    for (const Caster& c : kCasters)
    {
        const int u = c.axis == 0 ? 1 : 0;
        const int v = c.axis == 2 ? 1 : 2;
        const auto corner = [&](int a, int b) {
            std::array<float, 4> p{0, 0, 0, 1};
            p[size_t(c.axis)] = float(c.at);
            p[size_t(u)] = float(a == 0 ? c.low[0] : c.high[0]);
            p[size_t(v)] = float(b == 0 ? c.low[1] : c.high[1]);
            floats.insert(floats.end(), p.begin(), p.end());
        };
        corner(0, 0), corner(1, 0), corner(0, 1);
        corner(1, 0), corner(1, 1), corner(0, 1);
    }
    return floats;
}

// OpenGL's camera of a cube face: looking along the face's axis with its up vector; the view
// maps the look direction to -z.
PictureMatrix FaceView(int face)
{
    static const Vec3 kLook[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const Vec3 kUp[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const Vec3& f = kLook[face];
    const Vec3& up = kUp[face];
    const Vec3 s = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    const Vec3 u = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    PictureMatrix view;
    for (int column = 0; column < 3; ++column)
    {
        view.m[column * 4 + 0] = s[size_t(column)];
        view.m[column * 4 + 1] = u[size_t(column)];
        view.m[column * 4 + 2] = -f[size_t(column)];
    }
    return view;
}

std::vector<float> DeviceViewProjection(GfxDevice& device)
{
    const Matrix4x4f& matrix = device.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
    return std::vector<float>(matrix.GetPtr(), matrix.GetPtr() + 16);
}

class VulkanDeviceCubeShadowTest : public test::VulkanPictureTest
{
protected:
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            m_Gfx->FinishRendering();
            for (RenderSurfaceHandle surface : {m_CubeColor, m_CubeDepth})
                if (surface != nullptr)
                    m_Gfx->DestroyRenderSurface(surface);
        }
        test::VulkanPictureTest::TearDown();
    }

    RenderSurfaceHandle m_CubeColor = nullptr;
    RenderSurfaceHandle m_CubeDepth = nullptr;
};

TEST_F(VulkanDeviceCubeShadowTest, ACubeMapDrawnFaceByFaceHoldsEachDirectionsCasterDistance)
{
    ASSERT_TRUE(m_VulkanCaps.supportsRenderTextureFormat[kRFloat]);
    ASSERT_TRUE(m_VulkanCaps.hasRenderToCubemap);
    const TextureID cubeTexture = m_Gfx->CreateTextureID();
    m_CubeColor = m_Gfx->CreateRenderColorSurface(cubeTexture, kCubeSize, kCubeSize, 1, 1, kTexDimCube, kRFloat, kSurfaceFlagsNone);
    ASSERT_NE(m_CubeColor, nullptr);
    m_CubeDepth = m_Gfx->CreateRenderDepthSurface(m_Gfx->CreateTextureID(), kCubeSize, kCubeSize, 1, 1, kTexDimCube, 1, kSurfaceFlagsNone);
    ASSERT_NE(m_CubeDepth, nullptr);

    GpuProgramCreateInfo casterInfo;
    GpuProgramVK* caster = MakeProgram(kCasterBody, casterInfo);
    GpuProgramCreateInfo lookupInfo;
    GpuProgramVK* lookup = MakeProgram(kLookupBody, lookupInfo);
    ASSERT_TRUE(caster != nullptr && lookup != nullptr && casterInfo.layout != nullptr && lookupInfo.layout != nullptr);

    GfxRasterState raster;
    raster.cullMode = kGfxCullOff;
    const std::vector<float> triangles = CasterTriangles();
    const PictureMatrix projection = PictureMatrix::Perspective(1.0, 0.1, 1.01 * kRange);
    for (int face = 0; face < 6; ++face)
    {
        RenderTargetsDesc targets;
        targets.colors[0] = m_CubeColor;
        targets.colorCount = 1;
        targets.depth = m_CubeDepth;
        targets.cubeFace = face;
        m_Gfx->SetRenderTargets(targets);
        m_Gfx->SetViewport(RectInt(0, 0, kCubeSize, kCubeSize));
        m_Gfx->Clear(kGfxClearAll, ColorRGBA(1, 1, 1, 1), 1.0f, 0);
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(raster));
        m_Gfx->SetDepthState(m_Gfx->CreateDepthState(GfxDepthState{1, kGfxCompareLessEqual}));
        m_Gfx->SetBlendState(m_Gfx->CreateBlendState(GfxBlendState()));
        // Stored bottom row first, as a render texture that may be flipped is.
        m_Gfx->SetInvertProjectionMatrix(true);
        m_Gfx->SetViewMatrix(FaceView(face).ToDevice());
        m_Gfx->SetProjectionMatrix(projection.ToDevice());
        m_Gfx->UpdateViewProjectionMatrix();
        Bind(*caster, casterInfo,
             test::PictureValueStream::Make(*casterInfo.layout, {{"morix_MatrixVP", DeviceViewProjection(*m_Gfx)},
                                                                 {"_LightPositionRange", {0.0f, 0.0f, 0.0f, float(1.0 / kRange)}}}));
        Draw(triangles, 4, kPrimitiveTriangles, test::FloatChannels({{0, 4}}));
    }

    BeginPicture(GfxDepthState{0, kGfxCompareAlways});
    m_Gfx->SetInvertProjectionMatrix(false);
    Bind(*lookup, lookupInfo,
         test::PictureValueStream::Make(*lookupInfo.layout, {},
                                        {test::PictureTextureBinding(*lookupInfo.layout, "_ShadowMapTexture", cubeTexture)}));
    Draw({-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1}, 4, kPrimitiveTriangleStrip, test::FloatChannels({{0, 4}}));
    const GLTestImage picture = ReadBack();

    // Read-back rows come bottom first; the lookup's colatitude runs from the first (top) row.
    int compared = 0, shadowed = 0, mismatched = 0;
    std::string firstMismatches;
    for (int row = 0; row < kPictureSize; ++row)
        for (int column = 0; column < kPictureSize; ++column)
        {
            const double longitude = (column + 0.5) / kPictureSize * 2.0 * kPi;
            const double colatitude = (kPictureSize - 1 - row + 0.5) / kPictureSize * kPi;
            double distance = 0.0;
            const int hit = CastRay(Direction(longitude, colatitude), distance);
            // Directions near a caster's edge (or a face's texel seams across it) are left out.
            bool clear = true;
            for (const auto& [dl, dc] : {std::pair{0.06, 0.0}, {-0.06, 0.0}, {0.0, 0.06}, {0.0, -0.06}})
            {
                double ignored = 0.0;
                clear = clear && CastRay(Direction(longitude + dl, colatitude + dc), ignored) == hit;
            }
            if (!clear)
                continue;
            ++compared;
            const double expected = hit >= 0 ? std::min(distance / kRange, 1.0) : 1.0;
            shadowed += hit >= 0 ? 1 : 0;
            const double got = picture.At(column, row).r / 255.0;
            if (std::fabs(got - expected) > 0.03)
            {
                if (++mismatched <= 8)
                {
                    char line[160];
                    std::snprintf(line, sizeof(line), "(%d, %d) caster %d: expected %.3f, got %.3f\n", column, row, hit, expected, got);
                    firstMismatches += line;
                }
            }
        }
    // Most directions are compared, a good share of them onto a caster.
    EXPECT_GT(compared, kPictureSize * kPictureSize * 3 / 4);
    EXPECT_GT(shadowed, kPictureSize * kPictureSize / 16);
    EXPECT_EQ(mismatched, 0) << "of " << compared << " directions:\n" << firstMismatches;
}
} // namespace
} // namespace morix
