// The screen-space shadow collection shader compiled for the test context's family (GLSL 1.50
// core, ES 3.00, ES 1.00) and drawn over a 64 x 64 target with inputs made by hand: a camera
// depth texture of eight column bands (one depth each, in the first channel of a colour texture,
// which the shader reads the same way), corner view rays of a 90-degree camera from near 1 to
// far 16 (or, orthographic, of a 2-unit box), a turned and moved camera-to-world matrix, and a
// 4 x 2 shadow map: cascade k's tile is texels (2 (k mod 2), k / 2) and the one beside it, the
// first holding a pattern's depth (0.25, nearer than the compared 0.5: shadowed; or 1: lit), the
// second always 1. Every cascade's world-to-shadow matrix sends the whole world to one place of
// its tile: the first texel's centre, or (soft variants) the edge between the two, whose four
// taps half a texel to either side then see one shadowed and one lit texel.
//
// Reference, per pixel centre: the view point from the band's depth (the ray times the linear
// depth, or the box's x and y at the depth between near and far), the world point, the cascade
// (first split sphere holding the world point, or the [near, far) split holding the view depth),
// the tile's lit share (1 past every cascade), attenuation mix(1 - strength, 1, lit), the fade
// clamp(distance x z + w, 0, 1) over the view depth or the distance to the fade centre, and
// mix(attenuation, 1, fade). Pixels within 2% of a split or sphere boundary are left out.
//
// Each case runs again as the Vulkan device sees it (where the family compares depth natively):
// the program built with the Vulkan family's MORIX_REVERSED_Z, both depth textures holding
// 1 - depth, the map compared with greater, and the reversed "_ZBufferParams"; the reference is
// the same picture.
#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kGLArrayBuffer = 0x8892;
constexpr uint32_t kGLStaticDraw = 0x88E4;
constexpr uint32_t kGLFloat = 0x1406;
constexpr uint32_t kGLTriangles = 0x0004;
constexpr uint32_t kGLTexture2D = 0x0DE1;
constexpr uint32_t kGLTexture0 = 0x84C0;
constexpr uint32_t kGLDepthComponent = 0x1902;
constexpr int32_t kGLDepthComponent16 = 0x81A5;
constexpr uint32_t kGLUnsignedShort = 0x1403;
constexpr uint32_t kGLTextureCompareMode = 0x884C;
constexpr uint32_t kGLTextureCompareFunc = 0x884D;
constexpr int32_t kGLCompareRefToTexture = 0x884E;
constexpr int32_t kGLLequal = 0x0203;
constexpr uint32_t kGLTextureWrapS = 0x2802;
constexpr uint32_t kGLTextureWrapT = 0x2803;
constexpr int32_t kGLClampToEdge = 0x812F;

constexpr int kSize = 64;
constexpr float kNear = 1.0f;
constexpr float kFar = 16.0f;
constexpr float kOrthoHalf = 2.0f;
constexpr float kShadowValue = 0.4f;
// The view depths of the eight column bands: two per cascade, then one past them all.
constexpr float kBandDepths[8] = {1.6f, 2.5f, 4.0f, 5.5f, 7.5f, 9.0f, 11.5f, 15.0f};
constexpr float kSplitsNear[4] = {1.0f, 3.0f, 6.0f, 10.0f};
constexpr float kSplitsFar[4] = {3.0f, 6.0f, 10.0f, 14.0f};
// Split spheres in camera space (on the view axis) with their radii.
constexpr float kSphereDepths[4] = {2.0f, 4.5f, 8.0f, 12.0f};
constexpr float kSphereRadii[4] = {1.6f, 2.6f, 3.2f, 4.2f};

enum Attribute : uint32_t
{
    kPosition = 0,
    kTexCoord0 = 1,
    kTexCoord1 = 2,
};

// The camera's world placement: turned a quarter about y and moved.
Matrix4x4f CameraToWorld()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    m.Get(2, 0) = -1.0f;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 1.0f;
    m.Get(1, 3) = 2.0f;
    m.Get(2, 3) = 3.0f;
    return m;
}

// The window depth of a perspective depth buffer from near to far for a view depth, as a byte;
// reversed, from far to near (1 - depth).
uint8_t DepthByte(float viewDepth, bool orthographic, bool reversed)
{
    float depth = orthographic ? (viewDepth - kNear) / (kFar - kNear) : kFar * (viewDepth - kNear) / ((kFar - kNear) * viewDepth);
    if (reversed)
        depth = 1.0f - depth;
    return static_cast<uint8_t>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 255.0f));
}

constexpr int32_t kGLGreater = 0x0204;

// The program with the Vulkan family's reversed-depth define after its version line.
std::string WithReversedDepth(const std::string& program)
{
    const size_t version = program.find("#version");
    const size_t lineEnd = version == std::string::npos ? std::string::npos : program.find('\n', version);
    if (lineEnd == std::string::npos)
        return "#define MORIX_REVERSED_Z 1\n" + program;
    return program.substr(0, lineEnd + 1) + "#define MORIX_REVERSED_Z 1\n" + program.substr(lineEnd + 1);
}

struct Case
{
    const char* what;
    ScreenSpaceShadowFilter filter;
    bool spheres;
    bool orthographic;
    // Shadowed cascades (the first texel of their tile at depth 0.25).
    bool shadowed[4];
    // "_LightShadowData" z and w, and the fade type (0 view depth, 1 distance to the centre).
    float fadeScale;
    float fadeOffset;
    float fadeType;
};

bool Soft(ScreenSpaceShadowFilter filter)
{
    return filter == ScreenSpaceShadowFilter::kSoft || filter == ScreenSpaceShadowFilter::kSoftInverseProjection;
}

class ScreenSpaceShadowsShaderGL : public test::GLTest
{
protected:
    template<class Function>
    Function Proc(const char* name)
    {
        return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    }

    bool Link(const std::string& program)
    {
        EXPECT_FALSE(program.empty());
        m_Program = test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                            test::GLSLStageText(program, "FRAGMENT", Level().es),
                                            {{kPosition, "in_POSITION0"}, {kTexCoord0, "in_TEXCOORD0"}, {kTexCoord1, "in_TEXCOORD1"}});
        if (m_Program == 0)
            return false;
        gl().UseProgram(m_Program);
        return true;
    }

    // Uniforms the variant does not read are left alone.
    void SetVector(const char* name, const Vector4f& v)
    {
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        if (location >= 0)
            gl().Uniform4f(location, v.x, v.y, v.z, v.w);
    }
    void SetMatrix(const char* name, const Matrix4x4f& m)
    {
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        if (location >= 0)
            gl().UniformMatrix4fv(location, 1, 0, m.GetPtr());
    }
    void SetSampler(const char* name, int32_t unit)
    {
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        ASSERT_GE(location, 0) << name;
        Proc<void (*)(int32_t, int32_t)>("glUniform1i")(location, unit);
    }

    uint32_t MakeTexture(uint32_t unit)
    {
        Proc<void (*)(uint32_t)>("glActiveTexture")(kGLTexture0 + unit);
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(kGLTexture2D, texture);
        m_Textures.push_back(texture);
        return texture;
    }
    void PointSampled()
    {
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapS, kGLClampToEdge);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapT, kGLClampToEdge);
    }

    // The band depths in the first channel of a 64 x 1 colour texture on unit 0.
    void MakeDepthTexture(bool orthographic, bool reversed)
    {
        MakeTexture(0);
        std::vector<uint8_t> texels(kSize * 4, 255);
        for (int x = 0; x < kSize; ++x)
            texels[size_t(x) * 4] = DepthByte(kBandDepths[x / 8], orthographic, reversed);
        gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), kSize, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                        texels.data());
        PointSampled();
    }

    // The 4 x 2 map on unit 1: compared 16-bit depth where the family samples shadow maps
    // natively, the depth in a colour texture's first channel on ES 2.
    void MakeShadowMap(const bool shadowed[4], bool reversed)
    {
        MakeTexture(1);
        float depths[8];
        for (int k = 0; k < 4; ++k)
        {
            const int first = (k / 2) * 4 + 2 * (k % 2);
            depths[first] = shadowed[k] ? 0.25f : 1.0f;
            depths[first + 1] = 1.0f;
        }
        if (reversed)
            for (float& depth : depths)
                depth = 1.0f - depth;
        if (!(Level().es && Level().major < 3))
        {
            uint16_t texels[8];
            for (int i = 0; i < 8; ++i)
                texels[i] = static_cast<uint16_t>(std::lround(depths[i] * 65535.0f));
            gl().TexImage2D(kGLTexture2D, 0, kGLDepthComponent16, 4, 2, 0, kGLDepthComponent, kGLUnsignedShort, texels);
            gl().TexParameteri(kGLTexture2D, kGLTextureCompareMode, kGLCompareRefToTexture);
            gl().TexParameteri(kGLTexture2D, kGLTextureCompareFunc, reversed ? kGLGreater : kGLLequal);
        }
        else
        {
            uint8_t texels[32];
            for (int i = 0; i < 8; ++i)
            {
                texels[i * 4] = static_cast<uint8_t>(std::lround(depths[i] * 255.0f));
                texels[i * 4 + 1] = texels[i * 4 + 2] = 0;
                texels[i * 4 + 3] = 255;
            }
            gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 4, 2, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                            texels);
        }
        PointSampled();
    }

    // The corner ray of viewport point (u, v), as the collection gives it.
    static Vector3f CornerRay(float u, float v, bool orthographic)
    {
        const float scale = orthographic ? kOrthoHalf : kFar;
        return Vector3f((2.0f * u - 1.0f) * scale, (2.0f * v - 1.0f) * scale, kFar);
    }

    // The quad: position (x, y, 0.1), texture coordinate 0 (x, y), 1 the corner's ray.
    void DrawQuad(bool orthographic)
    {
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        std::vector<float> vertices;
        for (const auto& corner : corners)
        {
            const Vector3f ray = CornerRay(corner[0], corner[1], orthographic);
            for (float value : {corner[0], corner[1], 0.1f, 1.0f, corner[0], corner[1], 0.0f, 0.0f, ray.x, ray.y, ray.z, 0.0f})
                vertices.push_back(value);
        }
        if (!Level().es && m_VertexArray == 0)
        {
            gl().GenVertexArrays(1, &m_VertexArray);
            gl().BindVertexArray(m_VertexArray);
        }
        if (m_Buffer == 0)
            gl().GenBuffers(1, &m_Buffer);
        gl().BindBuffer(kGLArrayBuffer, m_Buffer);
        gl().BufferData(kGLArrayBuffer, intptr_t(vertices.size() * sizeof(float)), vertices.data(), kGLStaticDraw);
        const int32_t stride = 12 * sizeof(float);
        for (uint32_t attribute : {kPosition, kTexCoord0, kTexCoord1})
        {
            gl().VertexAttribPointer(attribute, 4, kGLFloat, 0, stride,
                                     reinterpret_cast<const void*>(uintptr_t(attribute * 4 * sizeof(float))));
            gl().EnableVertexAttribArray(attribute);
        }
        gl().DrawArrays(kGLTriangles, 0, 6);
    }

    void SetInputs(const Case& c, bool reversed)
    {
        SetSampler("_CameraDepthTexture", 0);
        SetSampler("_ShadowMapTexture", 1);
        // The unit box 0..1 onto the target.
        Matrix4x4f unitOrtho = Matrix4x4f::identity;
        unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        SetMatrix("morix_MatrixVP", unitOrtho);
        SetMatrix("morix_ObjectToWorld", Matrix4x4f::identity);
        const float ratio = kFar / kNear;
        SetVector("_ZBufferParams", reversed ? Vector4f(ratio - 1.0f, 1.0f, (ratio - 1.0f) / kFar, 1.0f / kFar)
                                             : Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / kFar, ratio / kFar));
        SetVector("_ProjectionParams", Vector4f(1.0f, kNear, kFar, 1.0f / kFar));
        SetVector("morix_OrthoParams", Vector4f(kOrthoHalf, kOrthoHalf, 0.0f, c.orthographic ? 1.0f : 0.0f));
        SetMatrix("morix_CameraToWorld", CameraToWorld());
        Matrix4x4f projection;
        projection.SetPerspective(90.0f, 1.0f, kNear, kFar);
        Matrix4x4f inverse;
        ASSERT_TRUE(projection.InvertFull(inverse));
        SetMatrix("morix_CameraInvProjection", inverse);
        const char* matrices[4] = {"morix_WorldToShadow0", "morix_WorldToShadow1", "morix_WorldToShadow2", "morix_WorldToShadow3"};
        for (int k = 0; k < 4; ++k)
        {
            Matrix4x4f toTile;
            toTile.SetZero();
            const float firstTexel = float(2 * (k % 2));
            toTile.Get(0, 3) = (firstTexel + (Soft(c.filter) ? 1.0f : 0.5f)) / 4.0f;
            toTile.Get(1, 3) = (float(k / 2) + 0.5f) / 2.0f;
            toTile.Get(2, 3) = 0.5f;
            toTile.Get(3, 3) = 1.0f;
            SetMatrix(matrices[k], toTile);
        }
        SetVector("_LightSplitsNear", Vector4f(kSplitsNear[0], kSplitsNear[1], kSplitsNear[2], kSplitsNear[3]));
        SetVector("_LightSplitsFar", Vector4f(kSplitsFar[0], kSplitsFar[1], kSplitsFar[2], kSplitsFar[3]));
        const char* spheres[4] = {"morix_ShadowSplitSpheres0", "morix_ShadowSplitSpheres1", "morix_ShadowSplitSpheres2",
                                  "morix_ShadowSplitSpheres3"};
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f centre = CameraToWorld().MultiplyPoint3(Vector3f(0.0f, 0.0f, kSphereDepths[k]));
            SetVector(spheres[k], Vector4f(centre.x, centre.y, centre.z, kSphereRadii[k] * kSphereRadii[k]));
        }
        SetVector("morix_ShadowSplitSqRadii", Vector4f(kSphereRadii[0] * kSphereRadii[0], kSphereRadii[1] * kSphereRadii[1],
                                                       kSphereRadii[2] * kSphereRadii[2], kSphereRadii[3] * kSphereRadii[3]));
        SetVector("_LightShadowData", Vector4f(kShadowValue, 3.0f, c.fadeScale, c.fadeOffset));
        const Vector3f fadeCentre = CameraToWorld().MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f));
        SetVector("morix_ShadowFadeCenterAndType", Vector4f(fadeCentre.x, fadeCentre.y, fadeCentre.z, c.fadeType));
        // Half a texel of the 4 x 2 map, so that the four taps land on the tile's two texels.
        const float h = 0.125f;
        const float v = 0.125f;
        SetVector("_ShadowOffsets0", Vector4f(-h, -v, 0, 0));
        SetVector("_ShadowOffsets1", Vector4f(h, -v, 0, 0));
        SetVector("_ShadowOffsets2", Vector4f(-h, v, 0, 0));
        SetVector("_ShadowOffsets3", Vector4f(h, v, 0, 0));
    }

    // The reference image; false where the pixel is left out.
    static bool Expected(const Case& c, bool reversed, int x, int y, float& value)
    {
        const float u = (float(x) + 0.5f) / float(kSize);
        const float v = (float(y) + 0.5f) / float(kSize);
        const float stored = float(DepthByte(kBandDepths[x / 8], c.orthographic, reversed)) / 255.0f;
        const float depth = reversed ? 1.0f - stored : stored;
        Vector3f view;
        if (c.orthographic)
        {
            const Vector3f ray = CornerRay(u, v, true);
            view = Vector3f(ray.x, ray.y, kNear + depth * (kFar - kNear));
        }
        else
        {
            const float ratio = kFar / kNear;
            view = CornerRay(u, v, false) * (1.0f / ((1.0f - ratio) * depth + ratio));
        }
        const Vector3f world = CameraToWorld().MultiplyPoint3(view);
        int cascade = -1;
        for (int k = 0; k < 4 && cascade < 0; ++k)
        {
            if (c.spheres)
            {
                const Vector3f centre = CameraToWorld().MultiplyPoint3(Vector3f(0.0f, 0.0f, kSphereDepths[k]));
                const float d2 = SqrMagnitude(world - centre);
                const float r2 = kSphereRadii[k] * kSphereRadii[k];
                if (std::fabs(d2 - r2) < 0.02f * r2)
                    return false;
                if (d2 < r2)
                    cascade = k;
            }
            else
            {
                for (float edge : {kSplitsNear[k], kSplitsFar[k]})
                    if (std::fabs(view.z - edge) < 0.02f * edge)
                        return false;
                if (view.z >= kSplitsNear[k] && view.z < kSplitsFar[k])
                    cascade = k;
            }
        }
        float lit = 1.0f;
        if (cascade >= 0)
        {
            const float first = c.shadowed[cascade] ? 0.0f : 1.0f;
            lit = Soft(c.filter) ? (first + 1.0f) * 0.5f : first;
        }
        const float attenuation = kShadowValue + (1.0f - kShadowValue) * lit;
        const float distance = c.fadeType > 0.5f ? Magnitude(view) : view.z;
        const float fade = std::clamp(distance * c.fadeScale + c.fadeOffset, 0.0f, 1.0f);
        value = attenuation + (1.0f - attenuation) * fade;
        return true;
    }

    void TearDown() override
    {
        if (test::GLTestContext::Get() == nullptr)
            return;
        gl().UseProgram(0);
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        gl().BindBuffer(kGLArrayBuffer, 0);
        if (m_Buffer != 0)
            gl().DeleteBuffers(1, &m_Buffer);
        if (m_VertexArray != 0)
        {
            gl().BindVertexArray(0);
            gl().DeleteVertexArrays(1, &m_VertexArray);
        }
        if (!m_Textures.empty())
            gl().DeleteTextures(int32_t(m_Textures.size()), m_Textures.data());
        test::GLTest::TearDown();
    }

    uint32_t m_Program = 0;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
    std::vector<uint32_t> m_Textures;
};

TEST_F(ScreenSpaceShadowsShaderGL, EachVariantPicksItsCascadeComparesTheMapAndFades)
{
    using F = ScreenSpaceShadowFilter;
    const Case cases[] = {
        {"hard, view-depth splits", F::kHard, false, false, {true, false, true, false}, 0.0f, 0.0f, 0.0f},
        {"hard, view-depth splits, other pattern, faded by depth", F::kHard, false, false, {true, true, false, false}, 0.25f, -2.5f, 0.0f},
        {"soft", F::kSoft, false, false, {true, false, true, false}, 0.0f, 0.0f, 0.0f},
        {"soft with inverse projection", F::kSoftInverseProjection, false, false, {true, true, false, false}, 0.0f, 0.0f, 0.0f},
        {"hard with inverse projection, faded", F::kHardInverseProjection, false, false, {true, false, true, false}, 0.25f, -2.5f, 0.0f},
        {"hard, split spheres, faded from the centre", F::kHard, true, false, {true, false, true, false}, 0.25f, -2.5f, 1.0f},
        {"soft, split spheres", F::kSoft, true, false, {true, true, false, false}, 0.0f, 0.0f, 0.0f},
        {"hard with inverse projection, split spheres",
         F::kHardInverseProjection,
         true,
         false,
         {true, true, false, false},
         0.0f,
         0.0f,
         0.0f},
        {"hard, orthographic camera", F::kHard, false, true, {true, false, true, false}, 0.0f, 0.0f, 0.0f},
        {"soft, orthographic camera, other pattern", F::kSoft, false, true, {true, true, false, false}, 0.0f, 0.0f, 0.0f},
    };
    const test::GLTestColor leftOut{255, 0, 255, 255};
    const bool comparesNatively = !(Level().es && Level().major < 3);
    for (const Case& c : cases)
    {
        for (bool reversed : {false, true})
        {
            if (reversed && !comparesNatively)
                continue;
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(reversed ? "reversed depth" : "depth 0 to 1");
            test::GLTestTarget target(gl(), kSize, kSize);
            ASSERT_TRUE(target.IsComplete());
            gl().ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            gl().Clear(test::gl::kColorBufferBit);
            MakeDepthTexture(c.orthographic, reversed);
            MakeShadowMap(c.shadowed, reversed);
            const std::string program = GetScreenSpaceShadowsProgramText(c.filter, c.spheres, test::DeviceKindOfLevel(Level()));
            ASSERT_TRUE(Link(reversed ? WithReversedDepth(program) : program));
            SetInputs(c, reversed);
            DrawQuad(c.orthographic);

            test::GLTestImage actual = test::ReadGLTestPixels(gl(), 0, 0, kSize, kSize);
            test::GLTestImage expected(kSize, kSize);
            int shadowedCount = 0;
            int litCount = 0;
            for (int y = 0; y < kSize; ++y)
            {
                for (int x = 0; x < kSize; ++x)
                {
                    float value = 0.0f;
                    if (!Expected(c, reversed, x, y, value))
                    {
                        expected.Set(x, y, leftOut);
                        actual.Set(x, y, leftOut);
                        continue;
                    }
                    const uint8_t byte = test::GLTestUnorm8(value);
                    expected.Set(x, y, {byte, byte, byte, byte});
                    (value < 0.99f ? shadowedCount : litCount)++;
                }
            }
            EXPECT_GT(shadowedCount, 400);
            EXPECT_GT(litCount, 400);
            EXPECT_TRUE(test::ImagesMatch(actual, expected, 2,
                                          std::string("ScreenSpaceShadowsShader-") + Level().name + "-" + c.what + (reversed ? "-reversed" : "")));
            gl().UseProgram(0);
            gl().DeleteProgram(m_Program);
            m_Program = 0;
            gl().DeleteTextures(int32_t(m_Textures.size()), m_Textures.data());
            m_Textures.clear();
        }
    }
}

// The asset: four sub-shaders in filter order, the tag on all but the first, one pass each with a
// plain and a split-sphere variant.
TEST(ScreenSpaceShadowsShaderAsset, SubShadersCarryTheirFilterTagsAndBothVariants)
{
    const ShaderAssetDesc asset = MakeScreenSpaceShadowsShaderAsset();
    EXPECT_EQ(asset.name, kScreenSpaceShadowsShaderName);
    ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 4u);
    EXPECT_EQ(asset.blobs.platforms.size(), 3u) << "core, ES 3 and ES 2";
    const char* tags[4] = {nullptr, "PCF_SOFT", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"};
    for (int i = 0; i < 4; ++i)
    {
        const SerializedSubShader& subShader = asset.parsedForm.m_SubShaders[size_t(i)];
        const auto found = subShader.m_Tags.tags.find(ShaderTagToID("ShadowmapFilter"));
        if (tags[i] == nullptr)
            EXPECT_EQ(found, subShader.m_Tags.tags.end());
        else
        {
            ASSERT_NE(found, subShader.m_Tags.tags.end()) << i;
            EXPECT_EQ(found->second, ShaderTagToID(tags[i]));
        }
        ASSERT_EQ(subShader.m_Passes.size(), 1u);
        EXPECT_EQ(subShader.m_Passes[0].m_Programs[kShaderStageVertex].m_SubPrograms.size(), 2u);
        EXPECT_EQ(subShader.m_Passes[0].m_State.zTest.val, float(kGfxCompareAlways));
        EXPECT_EQ(subShader.m_Passes[0].m_State.zWrite.val, 0.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
