#include "Tools/SampleGame/SampleGameShaders.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// GL's values.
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

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each shader's program compiled for the test's context and drawn over the whole target with a
// constant value per vertex input; what it writes is worked out by hand.
class SampleGameShadersGL : public test::GLTest
{
protected:
    static constexpr int kSize = 64;
    enum Attribute : uint32_t
    {
        kPosition = 0,
        kColor = 1,
        kNormal = 2,
        kTexCoord = 3,
    };

    // The program of the shader for this context, linked with the inputs at fixed locations and
    // in use; 0 when it does not link.
    uint32_t Link(SampleShader which)
    {
        const std::string program = GetSampleShaderProgramText(which, test::DeviceKindOfLevel(Level()));
        EXPECT_FALSE(program.empty());
        const uint32_t linked = test::LinkGLTestProgram(
            gl(), test::GLSLStageText(program, "VERTEX", Level().es), test::GLSLStageText(program, "FRAGMENT", Level().es),
            {{kPosition, "in_POSITION0"}, {kColor, "in_COLOR0"}, {kNormal, "in_NORMAL0"}, {kTexCoord, "in_TEXCOORD0"}});
        if (linked == 0)
            return 0;
        m_Program = linked;
        gl().UseProgram(linked);
        for (const char* matrix : {"morix_ObjectToWorld", "morix_WorldToObject", "morix_MatrixVP"})
        {
            const int32_t location = gl().GetUniformLocation(linked, matrix);
            if (location >= 0)
                gl().UniformMatrix4fv(location, 1, 0, kIdentity);
        }
        return linked;
    }

    // Calls the shared fixture's table leaves out, from the driver.
    void ActiveTexture(uint32_t unit)
    {
        using Function = void (*)(uint32_t);
        reinterpret_cast<Function>(SDL_GL_GetProcAddress("glActiveTexture"))(unit);
    }
    void SetSampler(const char* name, int32_t unit)
    {
        using Function = void (*)(int32_t, int32_t);
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        ASSERT_GE(location, 0) << name;
        reinterpret_cast<Function>(SDL_GL_GetProcAddress("glUniform1i"))(location, unit);
    }
    void SetMatrix(const char* name, const float* columns)
    {
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        ASSERT_GE(location, 0) << name;
        gl().UniformMatrix4fv(location, 1, 0, columns);
    }

    // A 1 x 1 texture of the texel on the current unit, point filtered.
    uint32_t MakeTexture(const uint8_t texel[4])
    {
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(kGLTexture2D, texture);
        gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte, texel);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        return texture;
    }

    void SetVector(const char* name, float x, float y, float z, float w)
    {
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        ASSERT_GE(location, 0) << name;
        gl().Uniform4f(location, x, y, z, w);
    }

    // One triangle past the target's corners, at the depth (clip z; 0 by default).
    void DrawOverTarget(float z = 0.0f)
    {
        const float positions[] = {-1, -1, z, 1, 3, -1, z, 1, -1, 3, z, 1};
        if (!Level().es && m_VertexArray == 0)
        {
            gl().GenVertexArrays(1, &m_VertexArray);
            gl().BindVertexArray(m_VertexArray);
        }
        if (m_Buffer == 0)
            gl().GenBuffers(1, &m_Buffer);
        gl().BindBuffer(kGLArrayBuffer, m_Buffer);
        gl().BufferData(kGLArrayBuffer, sizeof(positions), positions, kGLStaticDraw);
        gl().VertexAttribPointer(kPosition, 4, kGLFloat, 0, 0, nullptr);
        gl().EnableVertexAttribArray(kPosition);
        gl().DrawArrays(kGLTriangles, 0, 3);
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
        if (m_Texture != 0)
            gl().DeleteTextures(1, &m_Texture);
        if (m_ShadowMap != 0)
            gl().DeleteTextures(1, &m_ShadowMap);
        test::GLTest::TearDown();
    }

    uint32_t m_Program = 0;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
    uint32_t m_Texture = 0;
    uint32_t m_ShadowMap = 0;
};

TEST_F(SampleGameShadersGL, TheErrorShaderDrawsOpaqueMagenta)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    gl().ClearColor(0.0f, 0.5f, 0.0f, 0.0f);
    gl().Clear(test::gl::kColorBufferBit);
    ASSERT_NE(Link(SampleShader::kError), 0u);
    DrawOverTarget();
    EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, {255, 0, 255, 255}), 0));
}

TEST_F(SampleGameShadersGL, TheClearShaderWritesTheVertexColour)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    gl().ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl().Clear(test::gl::kColorBufferBit);
    ASSERT_NE(Link(SampleShader::kClear), 0u);
    gl().VertexAttrib4f(kColor, 0.25f, 0.5f, 0.75f, 0.5f);
    DrawOverTarget();
    const test::GLTestColor expected = {test::GLTestUnorm8(0.25f), test::GLTestUnorm8(0.5f), test::GLTestUnorm8(0.75f),
                                        test::GLTestUnorm8(0.5f)};
    EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, expected), 1));
}

// A white texture times the colour, lit head-on by a light of half strength plus a quarter of
// ambient: the colour times 0.75.
TEST_F(SampleGameShadersGL, TheDiffuseShaderLightsItsColour)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    const uint8_t white[4] = {255, 255, 255, 255};
    gl().GenTextures(1, &m_Texture);
    gl().BindTexture(kGLTexture2D, m_Texture);
    gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte, white);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
    ASSERT_NE(Link(SampleShader::kDiffuse), 0u);
    SetVector("_Color", 1.0f, 0.5f, 0.25f, 1.0f);
    SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
    SetVector("_WorldSpaceLightPos0", 0.0f, 0.0f, 2.0f, 0.0f);
    SetVector("_LightColor0", 0.5f, 0.5f, 0.5f, 1.0f);
    SetVector("glstate_lightmodel_ambient", 0.25f, 0.25f, 0.25f, 1.0f);
    gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, 3.0f, 0.0f);
    gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
    DrawOverTarget();
    const test::GLTestColor expected = {test::GLTestUnorm8(0.75f), test::GLTestUnorm8(0.375f), test::GLTestUnorm8(0.1875f), 255};
    EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, expected), 1));
}

// The drawn scene's shader: the ambient light is the probe's harmonics evaluated at the normal
// (here a linear red term and constant terms), plus the light's Lambert term.
TEST_F(SampleGameShadersGL, TheLitTexturedShaderAddsTheProbesAmbientToTheLight)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    const uint8_t texel[4] = {255, 128, 255, 255};
    gl().GenTextures(1, &m_Texture);
    gl().BindTexture(kGLTexture2D, m_Texture);
    gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte, texel);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
    ASSERT_NE(Link(SampleShader::kLitTextured), 0u);
    SetVector("_Color", 1.0f, 1.0f, 0.5f, 1.0f);
    SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
    // The light at 60 degrees from the normal: Lambert 0.5.
    SetVector("_WorldSpaceLightPos0", 0.0f, 0.8660254f, 0.5f, 0.0f);
    SetVector("_LightColor0", 0.5f, 0.25f, 1.0f, 1.0f);
    SetVector("morix_SHAr", 0.0f, 0.0f, 0.25f, 0.125f);
    SetVector("morix_SHAg", 0.0f, 0.0f, 0.0f, 0.25f);
    SetVector("morix_SHAb", 0.0f, 0.0f, 0.0f, 0.0f);
    // Quadratic terms that vanish for a normal along z: only zz of the B terms counts.
    SetVector("morix_SHBr", 1.0f, 1.0f, 0.0f, 1.0f);
    SetVector("morix_SHBg", 0.0f, 0.0f, 0.25f, 0.0f);
    SetVector("morix_SHBb", 0.0f, 0.0f, 0.0f, 0.0f);
    SetVector("morix_SHC", 1.0f, 1.0f, 1.0f, 0.0f);
    gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, 2.0f, 0.0f);
    gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
    DrawOverTarget();
    // Ambient (0.375, 0.5, 0), light (0.25, 0.125, 0.5); albedo (1, 128/255, 0.5).
    const float green = 128.0f / 255.0f;
    const test::GLTestColor expected = {test::GLTestUnorm8(0.625f), test::GLTestUnorm8(green * 0.625f), test::GLTestUnorm8(0.25f), 255};
    EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, expected), 1));
}

// The shadowed variant of the drawn scene's shader, over a shadow map of two texels: the left
// one holds depth 0.25, nearer than the drawn points' 0.5, so the left half of the target keeps
// "_LightShadowData".x (0.4) of the light; the right one holds 1, so the right half is lit. The
// map is a compared 16-bit depth texture where the device samples shadow maps natively, and the
// depth in a colour texture's first channel on OpenGL ES 2.
TEST_F(SampleGameShadersGL, TheLitTexturedShadowVariantKeepsTheShadowsShareOfTheLightWhereTheMapIsNearer)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    const uint8_t white[4] = {255, 255, 255, 255};
    ActiveTexture(kGLTexture0);
    m_Texture = MakeTexture(white);
    ActiveTexture(kGLTexture0 + 1);
    gl().GenTextures(1, &m_ShadowMap);
    gl().BindTexture(kGLTexture2D, m_ShadowMap);
    const bool compared = !(Level().es && Level().major < 3);
    if (compared)
    {
        const uint16_t depths[2] = {16384, 65535};
        gl().TexImage2D(kGLTexture2D, 0, kGLDepthComponent16, 2, 1, 0, kGLDepthComponent, kGLUnsignedShort, depths);
        gl().TexParameteri(kGLTexture2D, kGLTextureCompareMode, kGLCompareRefToTexture);
        gl().TexParameteri(kGLTexture2D, kGLTextureCompareFunc, kGLLequal);
    }
    else
    {
        const uint8_t depths[8] = {64, 0, 0, 255, 255, 0, 0, 255};
        gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 2, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte, depths);
    }
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
    ASSERT_NE(Link(SampleShader::kLitTexturedShadowed), 0u);
    SetSampler("_MainTex", 0);
    SetSampler("_ShadowMapTexture", 1);
    SetVector("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
    SetVector("_WorldSpaceLightPos0", 0.0f, 0.0f, 1.0f, 0.0f);
    SetVector("_LightColor0", 0.5f, 0.5f, 0.5f, 1.0f);
    SetVector("_LightShadowData", 0.4f, 0.0f, 0.0f, 0.0f);
    SetVector("morix_SHAr", 0.0f, 0.0f, 0.0f, 0.25f);
    SetVector("morix_SHAg", 0.0f, 0.0f, 0.0f, 0.25f);
    SetVector("morix_SHAb", 0.0f, 0.0f, 0.0f, 0.25f);
    for (const char* name : {"morix_SHBr", "morix_SHBg", "morix_SHBb", "morix_SHC"})
        SetVector(name, 0.0f, 0.0f, 0.0f, 0.0f);
    // The map's u = x / 2 + 0.5 across the target, v = 0.5, depth 0.5 (columns of the matrix).
    const float worldToShadow[16] = {0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 1};
    SetMatrix("morix_WorldToShadow0", worldToShadow);
    gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, 1.0f, 0.0f);
    gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
    DrawOverTarget();
    const uint8_t shadowed = test::GLTestUnorm8(0.25f + 0.4f * 0.5f);
    const uint8_t lit = test::GLTestUnorm8(0.25f + 0.5f);
    test::GLTestImage expected(kSize, kSize, {lit, lit, lit, 255});
    expected.Fill(0, 0, kSize / 2, kSize, {shadowed, shadowed, shadowed, 255});
    EXPECT_TRUE(test::FramebufferMatches(gl(), expected, 1));
}

// The shadow caster's depth, bracketed by a magenta triangle drawn after it with the depth test
// "less": it shows at the nearer depth and not at the farther one. The depth bias moves the
// point away from the light in clip space; the normal bias moves it in along its normal by the
// sine of the angle between the normal and the light (nothing for a light along the normal).
TEST_F(SampleGameShadersGL, TheShadowCastersDepthTakesTheLightsDepthAndNormalBiases)
{
    constexpr uint32_t kGLRenderbuffer = 0x8D41;
    constexpr uint32_t kGLDepthAttachment = 0x8D00;
    constexpr uint32_t kGLDepthTest = 0x0B71;
    constexpr uint32_t kGLDepthBufferBit = 0x0100;
    constexpr uint32_t kGLLess = 0x0201;
    using GenFunction = void (*)(int32_t, uint32_t*);
    using BindFunction = void (*)(uint32_t, uint32_t);
    using StorageFunction = void (*)(uint32_t, uint32_t, int32_t, int32_t);
    using AttachFunction = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    using DepthFunction = void (*)(uint32_t);
    using ColorMaskFunction = void (*)(uint8_t, uint8_t, uint8_t, uint8_t);
    const auto genRenderbuffers = reinterpret_cast<GenFunction>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
    const auto deleteRenderbuffers = reinterpret_cast<GenFunction>(SDL_GL_GetProcAddress("glDeleteRenderbuffers"));
    const auto bindRenderbuffer = reinterpret_cast<BindFunction>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
    const auto renderbufferStorage = reinterpret_cast<StorageFunction>(SDL_GL_GetProcAddress("glRenderbufferStorage"));
    const auto framebufferRenderbuffer = reinterpret_cast<AttachFunction>(SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
    const auto depthFunc = reinterpret_cast<DepthFunction>(SDL_GL_GetProcAddress("glDepthFunc"));
    const auto colorMask = reinterpret_cast<ColorMaskFunction>(SDL_GL_GetProcAddress("glColorMask"));
    test::GLTestTarget target(gl(), kSize, kSize);
    uint32_t depth = 0;
    genRenderbuffers(1, &depth);
    bindRenderbuffer(kGLRenderbuffer, depth);
    renderbufferStorage(kGLRenderbuffer, static_cast<uint32_t>(kGLDepthComponent16), kSize, kSize);
    framebufferRenderbuffer(test::gl::kFramebuffer, kGLDepthAttachment, kGLRenderbuffer, depth);
    ASSERT_EQ(gl().CheckFramebufferStatus(test::gl::kFramebuffer), test::gl::kFramebufferComplete);
    gl().Enable(kGLDepthTest);
    depthFunc(kGLLess);

    struct Case
    {
        const char* name;
        float bias[4];
        float towardsLight[4];
        // Clip depths on either side of the caster's.
        float nearer;
        float farther;
    };
    const Case cases[] = {
        {"depth bias", {0.2f, 0, 0, 0}, {0, 0, 1, 0}, 0.1f, 0.3f},
        {"normal bias, light across the normal", {0, 0, 0.5f, 0}, {1, 0, 0, 0}, -0.6f, -0.4f},
        {"normal bias, light along the normal", {0, 0, 0.5f, 0}, {0, 0, 1, 0}, -0.1f, 0.1f},
    };
    const test::GLTestColor green = {0, 128, 0, 255};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl().ClearColor(0.0f, 128.0f / 255.0f, 0.0f, 1.0f);
        gl().Clear(test::gl::kColorBufferBit | kGLDepthBufferBit);
        ASSERT_NE(Link(SampleShader::kShadowCaster), 0u);
        SetVector("morix_LightShadowBias", c.bias[0], c.bias[1], c.bias[2], c.bias[3]);
        SetVector("_WorldSpaceLightPos0", c.towardsLight[0], c.towardsLight[1], c.towardsLight[2], c.towardsLight[3]);
        gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, 1.0f, 0.0f);
        // Depth only, as the pass's state has it.
        colorMask(0, 0, 0, 0);
        DrawOverTarget();
        colorMask(1, 1, 1, 1);
        gl().DeleteProgram(m_Program);
        ASSERT_NE(Link(SampleShader::kError), 0u);
        DrawOverTarget(c.farther);
        EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, green), 1)) << "behind the caster";
        DrawOverTarget(c.nearer);
        EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, {255, 0, 255, 255}), 1)) << "in front of the caster";
        gl().DeleteProgram(m_Program);
        m_Program = 0;
    }
    gl().Disable(kGLDepthTest);
    framebufferRenderbuffer(test::gl::kFramebuffer, kGLDepthAttachment, kGLRenderbuffer, 0);
    deleteRenderbuffers(1, &depth);
}

// The sky's gradient of the view direction, one direction a draw (the texture coordinate of
// every vertex, not of unit length): the horizon colour plus the top's share by the height of
// the normalised direction above the horizon, or the bottom's by its depth below it.
TEST_F(SampleGameShadersGL, TheSkyboxShaderShadesTheGradientOfTheViewDirection)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    ASSERT_NE(Link(SampleShader::kSkybox), 0u);
    const float top[3] = {0.2f, 0.4f, 0.9f};
    const float horizon[3] = {0.8f, 0.85f, 0.9f};
    const float bottom[3] = {0.3f, 0.25f, 0.1f};
    SetVector("_SkyTopColor", top[0], top[1], top[2], 0.0f);
    SetVector("_SkyHorizonColor", horizon[0], horizon[1], horizon[2], 0.0f);
    SetVector("_SkyBottomColor", bottom[0], bottom[1], bottom[2], 0.0f);
    const struct
    {
        float x, y, z;
        // The normalised direction's height.
        float h;
    } directions[] = {{0.0f, 3.0f, 0.0f, 1.0f}, {0.0f, -0.5f, 0.0f, -1.0f}, {2.0f, 0.0f, 0.0f, 0.0f},
                      {0.0f, 1.5f, 2.0f, 0.6f}, {-4.0f, -3.0f, 0.0f, -0.6f}, {0.0f, 1.0f, -1.0f, 0.70710678f}};
    for (const auto& d : directions)
    {
        gl().VertexAttrib4f(kTexCoord, d.x, d.y, d.z, 0.0f);
        DrawOverTarget();
        uint8_t channels[3];
        for (int c = 0; c < 3; ++c)
        {
            const float share = d.h >= 0.0f ? (top[c] - horizon[c]) * d.h : (bottom[c] - horizon[c]) * -d.h;
            channels[c] = test::GLTestUnorm8(horizon[c] + share);
        }
        const test::GLTestColor expected = {channels[0], channels[1], channels[2], 255};
        EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, expected), 1))
            << "direction " << d.x << ", " << d.y << ", " << d.z;
    }
}

// The clear shader's passes follow the clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
TEST(SampleGameShaders, TheClearShadersPassesFollowTheClearFlags)
{
    const ShaderAssetDesc clear = MakeClearShaderAsset();
    ASSERT_EQ(clear.parsedForm.m_SubShaders.size(), 1u);
    const auto& passes = clear.parsedForm.m_SubShaders[0].m_Passes;
    ASSERT_EQ(passes.size(), 8u);
    for (int flags = 0; flags < 8; ++flags)
    {
        const SerializedShaderState& state = passes[flags].m_State;
        EXPECT_EQ(state.rtBlend[0].colMask.val, (flags & 1) != 0 ? 15.0f : 0.0f) << flags;
        EXPECT_EQ(state.zWrite.val, (flags & 2) != 0 ? 1.0f : 0.0f) << flags;
        // Stencil: compare always (8) and replace (2) when cleared, else the untouched defaults.
        EXPECT_EQ(state.stencilOp.comp.val, (flags & 4) != 0 ? 8.0f : 0.0f) << flags;
        EXPECT_EQ(state.stencilOp.pass.val, (flags & 4) != 0 ? 2.0f : 0.0f) << flags;
        EXPECT_EQ(state.zTest.val, 8.0f) << flags;
        EXPECT_EQ(passes[flags].m_ProgramMask, (1u << kShaderStageVertex) | (1u << kShaderStageFragment)) << flags;
    }
}

// The drawn scene's shader: its forward-base pass runs the plain program (blob entry 0) or the
// shadowed one (entry 2), its shadow-caster pass (entry 4) writes depth only, culling back faces.
TEST(SampleGameShaders, TheLitShaderHasAShadowedForwardVariantAndADepthOnlyCasterPass)
{
    const ShaderAssetDesc lit = MakeLitTexturedShaderAsset();
    ASSERT_EQ(lit.parsedForm.m_SubShaders.size(), 1u);
    const auto& passes = lit.parsedForm.m_SubShaders[0].m_Passes;
    ASSERT_EQ(passes.size(), 2u);
    const ShaderTagID lightMode = ShaderTagToID("LightMode");
    EXPECT_EQ(passes[0].m_State.m_Tags.Find(lightMode), ShaderTagToID("ForwardBase"));
    const auto& forward = passes[0].m_Programs[kShaderStageVertex].m_SubPrograms;
    ASSERT_EQ(forward.size(), 2u);
    EXPECT_EQ(forward[0].m_BlobIndex, 0u);
    EXPECT_EQ(forward[1].m_BlobIndex, 2u);
    EXPECT_EQ(passes[1].m_State.m_Tags.Find(lightMode), ShaderTagToID("ShadowCaster"));
    EXPECT_EQ(passes[1].m_State.rtBlend[0].colMask.val, 0.0f);
    EXPECT_EQ(passes[1].m_State.zWrite.val, 1.0f);
    EXPECT_EQ(passes[1].m_State.culling.val, static_cast<float>(kGfxCullBack));
    const auto& caster = passes[1].m_Programs[kShaderStageVertex].m_SubPrograms;
    ASSERT_EQ(caster.size(), 1u);
    EXPECT_EQ(caster[0].m_BlobIndex, 4u);
    EXPECT_EQ(passes[1].m_Programs[kShaderStageFragment].m_SubPrograms[0].m_BlobIndex, 5u);
    // The shadowed text is the plain one with the keyword defined ahead of it.
    const std::string plain = GetSampleShaderProgramText(SampleShader::kLitTextured, GfxDeviceRenderer::OpenGLCore);
    const std::string shadowed = GetSampleShaderProgramText(SampleShader::kLitTexturedShadowed, GfxDeviceRenderer::OpenGLCore);
    EXPECT_NE(shadowed.find("#define SHADOWS_DEPTH\n"), std::string::npos);
    EXPECT_EQ(plain.find("#define SHADOWS_DEPTH"), std::string::npos);
}

// The sky draws on the sphere: one pass without a light mode, depth tested, never written, no
// side culled (the camera is inside).
TEST(SampleGameShaders, TheSkyboxShaderIsOnePassThatTestsDepthWithoutWritingIt)
{
    const ShaderAssetDesc sky = MakeSkyboxShaderAsset();
    EXPECT_EQ(sky.name, std::string(kSkyboxShaderName));
    ASSERT_EQ(sky.parsedForm.m_SubShaders.size(), 1u);
    const auto& passes = sky.parsedForm.m_SubShaders[0].m_Passes;
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].m_State.m_Tags.Find(ShaderTagToID("LightMode")), kShaderTagInvalid);
    EXPECT_EQ(passes[0].m_State.zWrite.val, 0.0f);
    EXPECT_EQ(passes[0].m_State.zTest.val, static_cast<float>(kGfxCompareLessEqual));
    EXPECT_EQ(passes[0].m_State.culling.val, static_cast<float>(kGfxCullOff));
    std::vector<std::string> properties;
    for (const SerializedProperty& property : sky.parsedForm.m_PropInfo.m_Props)
        properties.push_back(property.m_Name.c_str());
    EXPECT_EQ(properties, (std::vector<std::string>{"_SkyTopColor", "_SkyHorizonColor", "_SkyBottomColor"}));
}

// Every shader stores its programs for OpenGL core, ES 3 and ES 2, in that order.
TEST(SampleGameShaders, ProgramsAreStoredForTheThreeOpenGLPlatforms)
{
    for (const ShaderAssetDesc& shader :
         {MakeErrorShaderAsset(), MakeClearShaderAsset(), MakeDiffuseShaderAsset(), MakeLitTexturedShaderAsset(), MakeSkyboxShaderAsset()})
    {
        ASSERT_EQ(shader.blobs.platforms.size(), 3u) << shader.name;
        EXPECT_EQ(shader.blobs.platforms[0], 15u) << shader.name;
        EXPECT_EQ(shader.blobs.platforms[1], 9u) << shader.name;
        EXPECT_EQ(shader.blobs.platforms[2], 5u) << shader.name;
    }
    EXPECT_TRUE(GetSampleShaderProgramText(SampleShader::kError, GfxDeviceRenderer::Vulkan).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
