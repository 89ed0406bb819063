#include "Tools/SampleGame/SampleGameShaders.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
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
    uint32_t Link(SampleShader which) { return LinkText(GetSampleShaderProgramText(which, test::DeviceKindOfLevel(Level()))); }
    uint32_t LinkText(const std::string& program)
    {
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
        // Samplers of different kinds may not share a unit: the lit shader's volume sampler
        // (OpenGL core and ES 3) gets a unit of its own, as the engine gives each sampler.
        if (gl().GetUniformLocation(linked, "morix_ProbeVolumeSH") >= 0)
            SetSampler("morix_ProbeVolumeSH", 7);
        return linked;
    }

    // The program with the Vulkan family's reversed-depth define after its version line.
    static std::string ReversedDepthText(const std::string& program)
    {
        const size_t version = program.find("#version");
        const size_t lineEnd = version == std::string::npos ? std::string::npos : program.find('\n', version);
        if (lineEnd == std::string::npos)
            return "#define MORIX_REVERSED_Z 1\n" + program;
        return program.substr(0, lineEnd + 1) + "#define MORIX_REVERSED_Z 1\n" + program.substr(lineEnd + 1);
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
    void SetFloat(const char* name, float value)
    {
        using Function = void (*)(int32_t, float);
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        ASSERT_GE(location, 0) << name;
        reinterpret_cast<Function>(SDL_GL_GetProcAddress("glUniform1f"))(location, value);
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
        if (m_VolumeTexture != 0)
            gl().DeleteTextures(1, &m_VolumeTexture);
        test::GLTest::TearDown();
    }

    uint32_t m_Program = 0;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
    uint32_t m_Texture = 0;
    uint32_t m_ShadowMap = 0;
    uint32_t m_VolumeTexture = 0;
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

// The drawn scene's shader on a node lit through a proxy volume of one grid point: its slabs,
// the texels 0 to 2 of a 4 x 1 x 1 float 3D texture, are dotted with (N, 1) and added to what the
// constants give; with "morix_ProbeVolumeParams".x 0 (no volume) the texture is not read. ES 2
// has no 3D textures and keeps the constants alone.
TEST_F(SampleGameShadersGL, TheLitTexturedShaderAddsTheVolumesLinearTermsWhereTheNodeHasAVolume)
{
    if (Level().es && Level().major < 3)
        GTEST_SKIP() << "no 3D textures";
    constexpr uint32_t kGLTexture3D = 0x806F;
    constexpr int32_t kGLRGBA32F = 0x8814;
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    const uint8_t white[4] = {255, 255, 255, 255};
    m_Texture = MakeTexture(white);
    ASSERT_NE(Link(SampleShader::kLitTextured), 0u);
    // Red, green and blue slabs (x, y, z, constant), then occlusion.
    const float slabs[16] = {0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, -0.25f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
    ActiveTexture(kGLTexture0 + 7);
    gl().GenTextures(1, &m_VolumeTexture);
    gl().BindTexture(kGLTexture3D, m_VolumeTexture);
    using TexImage3D = void (*)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*);
    reinterpret_cast<TexImage3D>(SDL_GL_GetProcAddress("glTexImage3D"))(kGLTexture3D, 0, kGLRGBA32F, 4, 1, 1, 0, test::gl::kRGBA, kGLFloat,
                                                                         slabs);
    gl().TexParameteri(kGLTexture3D, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kGLTexture3D, test::gl::kTextureMagFilter, test::gl::kNearest);
    ActiveTexture(kGLTexture0);
    SetVector("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
    SetVector("_LightColor0", 0.0f, 0.0f, 0.0f, 0.0f);
    SetVector("morix_SHAr", 0.0f, 0.0f, 0.0f, 0.125f);
    SetMatrix("morix_ProbeVolumeWorldToObject", kIdentity);
    SetVector("morix_ProbeVolumeMin", -1.0f, -1.0f, -1.0f, 0.0f);
    SetVector("morix_ProbeVolumeSizeInv", 0.5f, 0.5f, 0.5f, 0.0f);
    gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, 2.0f, 0.0f);
    gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
    const struct
    {
        float enabled;
        test::GLTestColor expected;
    } cases[] = {
        // 0.125 + 0.5 + 0.25, 0.5, -0.25 + 0.5.
        {1.0f, {test::GLTestUnorm8(0.875f), test::GLTestUnorm8(0.5f), test::GLTestUnorm8(0.25f), 255}},
        {0.0f, {test::GLTestUnorm8(0.125f), 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.enabled);
        // Texel size 1 / 4 in x: u stays on the first texel's centre.
        SetVector("morix_ProbeVolumeParams", c.enabled, 0.0f, 0.25f, 0.0f);
        DrawOverTarget();
        EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, c.expected), 1));
    }
}

// The shadowed variant of the drawn scene's shader, over a shadow map of two texels: the left
// one holds depth 0.25, nearer than the drawn points' 0.5, so the left half of the target keeps
// "_LightShadowData".x (0.4) of the light; the right one holds 1, so the right half is lit. The
// map is a compared 16-bit depth texture where the device samples shadow maps natively, and the
// depth in a colour texture's first channel on OpenGL ES 2.
// The map's two texels: a caster at depth 0.25 and the cleared far depth. The point compares at
// depth 0.5, or past the map's far plane, where it passes only the cleared texel. Where the family
// compares depth natively, each case runs again as the Vulkan family builds it: with
// MORIX_REVERSED_Z, the map holding 1 - depth, the comparison greater and the point's depth
// 1 - depth; the picture is the same.
TEST_F(SampleGameShadersGL, TheLitTexturedShadowVariantKeepsTheShadowsShareOfTheLightWhereTheMapIsNearer)
{
    constexpr int32_t kGLGreater = 0x0204;
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    const uint8_t white[4] = {255, 255, 255, 255};
    ActiveTexture(kGLTexture0);
    m_Texture = MakeTexture(white);
    const bool compared = !(Level().es && Level().major < 3);
    struct Case
    {
        const char* what;
        bool reversed;
        float depth;
    };
    const Case cases[] = {
        {"depth 0.5", false, 0.5f},
        {"past the far plane", false, 1.2f},
        {"reversed, depth 0.5", true, 0.5f},
        {"reversed, past the far plane", true, -0.2f},
    };
    for (const Case& c : cases)
    {
        if (c.reversed && !compared)
            continue;
        SCOPED_TRACE(c.what);
        ActiveTexture(kGLTexture0 + 1);
        if (m_ShadowMap != 0)
            gl().DeleteTextures(1, &m_ShadowMap);
        gl().GenTextures(1, &m_ShadowMap);
        gl().BindTexture(kGLTexture2D, m_ShadowMap);
        if (compared)
        {
            const uint16_t depths[2] = {uint16_t(c.reversed ? 49151 : 16384), uint16_t(c.reversed ? 0 : 65535)};
            gl().TexImage2D(kGLTexture2D, 0, kGLDepthComponent16, 2, 1, 0, kGLDepthComponent, kGLUnsignedShort, depths);
            gl().TexParameteri(kGLTexture2D, kGLTextureCompareMode, kGLCompareRefToTexture);
            gl().TexParameteri(kGLTexture2D, kGLTextureCompareFunc, c.reversed ? kGLGreater : kGLLequal);
        }
        else
        {
            const uint8_t depths[8] = {64, 0, 0, 255, 255, 0, 0, 255};
            gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 2, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                            depths);
        }
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        m_Program = c.reversed ? LinkText(ReversedDepthText(GetSampleShaderProgramText(SampleShader::kLitTexturedShadowed,
                                                                                       test::DeviceKindOfLevel(Level()))))
                               : Link(SampleShader::kLitTexturedShadowed);
        ASSERT_NE(m_Program, 0u);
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
        // The map's u = x / 2 + 0.5 across the target, v = 0.5, the case's depth (columns of the matrix).
        const float worldToShadow[16] = {0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, c.depth, 1};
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
}

// The screen-space shadow variant reads the mask at its own pixel: a mask whose bottom row keeps
// 0.2 of the light and whose top row all of it. As OpenGL draws it, and as the Vulkan family
// builds it (MORIX_UV_STARTS_AT_TOP) with gl_FragCoord counted from the top row, as Vulkan counts
// it: on a target that is not drawn flipped ("_ProjectionParams".x 1, the back buffer) the
// picture is the same; drawn flipped (-1) the rows count from the bottom of the view, so at the
// same fragment coordinates the mask is read upside down.
TEST_F(SampleGameShadersGL, TheScreenShadowVariantReadsTheMaskAtItsOwnPixel)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    const uint8_t white[4] = {255, 255, 255, 255};
    ActiveTexture(kGLTexture0);
    m_Texture = MakeTexture(white);
    ActiveTexture(kGLTexture0 + 1);
    gl().GenTextures(1, &m_ShadowMap);
    gl().BindTexture(kGLTexture2D, m_ShadowMap);
    const uint8_t mask[8] = {51, 51, 51, 255, 255, 255, 255, 255};
    gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 2, 0, test::gl::kRGBA, test::gl::kUnsignedByte, mask);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
    const std::string program = GetSampleShaderProgramText(SampleShader::kLitTexturedScreenShadowed, test::DeviceKindOfLevel(Level()));
    const uint8_t dim = test::GLTestUnorm8(0.25f + 0.5f * 0.2f);
    const uint8_t lit = test::GLTestUnorm8(0.25f + 0.5f);
    struct Case
    {
        const char* what;
        bool topRowsFirst;
        float projectionSign;
        bool dimBottom;
    };
    const Case cases[] = {
        {"OpenGL", false, 1.0f, true},
        {"rows from the top, not flipped", true, 1.0f, true},
        {"rows from the top, flipped", true, -1.0f, false},
    };
    for (const Case& c : cases)
    {
        // gl_FragCoord from the top needs the desktop language's origin layout.
        if (c.topRowsFirst && Level().es)
            continue;
        SCOPED_TRACE(c.what);
        std::string text = program;
        if (c.topRowsFirst)
        {
            const size_t lineEnd = text.find('\n', text.find("#version")) + 1;
            text.insert(lineEnd, "#define MORIX_UV_STARTS_AT_TOP 1\n#ifdef FRAGMENT\nlayout(origin_upper_left) in vec4 gl_FragCoord;\n#endif\n");
        }
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        m_Program = LinkText(text);
        ASSERT_NE(m_Program, 0u);
        SetSampler("_MainTex", 0);
        SetSampler("_ShadowMapTexture", 1);
        SetVector("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
        SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
        SetVector("_WorldSpaceLightPos0", 0.0f, 0.0f, 1.0f, 0.0f);
        SetVector("_LightColor0", 0.5f, 0.5f, 0.5f, 1.0f);
        SetVector("_ScreenParams", float(kSize), float(kSize), 1.0f + 1.0f / kSize, 1.0f + 1.0f / kSize);
        if (c.topRowsFirst)
            SetVector("_ProjectionParams", c.projectionSign, 0.3f, 1000.0f, 0.001f);
        SetVector("morix_SHAr", 0.0f, 0.0f, 0.0f, 0.25f);
        SetVector("morix_SHAg", 0.0f, 0.0f, 0.0f, 0.25f);
        SetVector("morix_SHAb", 0.0f, 0.0f, 0.0f, 0.25f);
        for (const char* name : {"morix_SHBr", "morix_SHBg", "morix_SHBb", "morix_SHC"})
            SetVector(name, 0.0f, 0.0f, 0.0f, 0.0f);
        gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, 1.0f, 0.0f);
        gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
        DrawOverTarget();
        test::GLTestImage expected(kSize, kSize, {lit, lit, lit, 255});
        expected.Fill(0, c.dimBottom ? 0 : kSize / 2, kSize, kSize / 2, {dim, dim, dim, 255});
        EXPECT_TRUE(test::FramebufferMatches(gl(), expected, 1));
    }
}

// The shadow caster's depth, bracketed by a magenta triangle drawn after it with the depth test
// "less": it shows at the nearer depth and not at the farther one. The depth bias moves the
// point away from the light in clip space by the bias over clip w; the normal bias moves it in
// along its normal by the sine of the angle between the normal and the light (nothing for a
// light along the normal, nor for a point without a normal, which stays where it is).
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
        // The clip w the view-projection gives the caster (x and y scaled alike, so that it still
        // covers the target): a spot light's perspective has w above 1.
        float w = 1.0f;
        float normal[3] = {0.0f, 0.0f, 1.0f};
    };
    const Case cases[] = {
        {"depth bias", {0.2f, 0, 0, 0}, {0, 0, 1, 0}, 0.1f, 0.3f},
        {"normal bias, light across the normal", {0, 0, 0.5f, 0}, {1, 0, 0, 0}, -0.6f, -0.4f},
        {"normal bias, light along the normal", {0, 0, 0.5f, 0}, {0, 0, 1, 0}, -0.1f, 0.1f},
        // The bias over w in clip space: 0.4 / 2 / 2 = 0.1 in depth, where the bias times w would
        // give 0.4.
        {"depth bias under a perspective w of 2", {0.4f, 0, 0, 0}, {0, 0, 1, 0}, 0.05f, 0.15f, 2.0f},
        {"depth bias, no normal and no normal bias", {0.2f, 0, 0, 0}, {1, 0, 0, 0}, 0.1f, 0.3f, 1.0f, {0, 0, 0}},
        {"normal bias on a point without a normal", {0, 0, 0.5f, 0}, {1, 0, 0, 0}, -0.1f, 0.1f, 1.0f, {0, 0, 0}},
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
        const float viewProjection[16] = {c.w, 0, 0, 0, 0, c.w, 0, 0, 0, 0, 1, 0, 0, 0, 0, c.w};
        SetMatrix("morix_MatrixVP", viewProjection);
        gl().VertexAttrib4f(kNormal, c.normal[0], c.normal[1], c.normal[2], 0.0f);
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

// The cube sky looks its cube up along the view direction: a cube of one texel a face, each
// its own colour, read along a direction well inside each face (not of unit length) gives that
// face's colour, in OpenGL's face order +x, -x, +y, -y, +z, -z.
TEST_F(SampleGameShadersGL, TheCubeSkyShaderLooksTheCubeUpAlongTheViewDirection)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    ASSERT_NE(Link(SampleShader::kCubeSky), 0u);
    constexpr uint32_t kGLTextureCube = 0x8513;
    constexpr uint32_t kGLCubeFacePositiveX = 0x8515;
    const uint8_t faces[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                 {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    ActiveTexture(kGLTexture0);
    gl().GenTextures(1, &m_Texture);
    gl().BindTexture(kGLTextureCube, m_Texture);
    for (uint32_t face = 0; face < 6; ++face)
        gl().TexImage2D(kGLCubeFacePositiveX + face, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 1, 0, test::gl::kRGBA,
                        test::gl::kUnsignedByte, faces[face]);
    gl().TexParameteri(kGLTextureCube, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kGLTextureCube, test::gl::kTextureMagFilter, test::gl::kNearest);
    SetSampler("_Tex", 0);
    const float directions[6][3] = {{3.0f, 0.4f, -0.2f}, {-2.0f, 0.5f, 0.3f}, {0.1f, 5.0f, -0.6f},
                                    {0.4f, -1.0f, 0.2f}, {-0.3f, 0.2f, 2.0f}, {0.5f, -0.4f, -1.5f}};
    for (int face = 0; face < 6; ++face)
    {
        const float* d = directions[face];
        gl().VertexAttrib4f(kTexCoord, d[0], d[1], d[2], 0.0f);
        DrawOverTarget();
        const test::GLTestColor expected = {faces[face][0], faces[face][1], faces[face][2], 255};
        EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, expected), 0)) << "face " << face;
    }
}

// The additive pass's light term, worked out here as the header writes it, at the world point
// of each pixel centre of a quad over the target (the matrices are identities: the clip position
// is the world position, z = 0), its normal towards -z.
struct AdditiveLight
{
    bool spot = false;
    float position[3] = {};
    float range = 1.0f;
    float color[3] = {};
    // A spot light looking along +z: its full cone and the full angle its smooth edge begins at.
    float spotAngle = 0.0f;
    float innerAngle = 0.0f;
};

float Smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The light's share at the world point p, normal n: max(0, n . l) x max(0, 1 - d^2 / r^2), times
// the cone's smooth edge for a spot light.
float AdditiveTerm(const AdditiveLight& light, const float p[3], const float n[3])
{
    const float d[3] = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float lambert = std::max(0.0f, (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / distance);
    float atten = std::max(0.0f, 1.0f - distance * distance / (light.range * light.range));
    if (light.spot)
    {
        const float cosine = -d[2] / distance;
        const float outer = std::cos(light.spotAngle * 3.14159265f / 360.0f);
        const float inner = std::cos(light.innerAngle * 3.14159265f / 360.0f);
        atten *= cosine > 0.0f ? Smoothstep(outer, inner, cosine) : 0.0f;
    }
    return lambert * atten;
}

// Each additive variant draws a quad lit by one light against the header's formula (the light's
// "morix_WorldToLight" as the engine makes it: the offset from the light over its range, and for
// a spot light a w row of 2 / cot(half its angle) times its z row), within 2 / 255.
TEST_F(SampleGameShadersGL, TheAdditiveVariantsAddThePointAndSpotLightsTermOfTheHeader)
{
    AdditiveLight point;
    point.position[0] = 0.3f;
    point.position[1] = -0.2f;
    point.position[2] = -0.9f;
    point.range = 2.5f;
    point.color[0] = 0.9f;
    point.color[1] = 0.7f;
    point.color[2] = 0.5f;
    AdditiveLight spot = point;
    spot.spot = true;
    spot.position[0] = 0.1f;
    spot.position[1] = 0.15f;
    spot.position[2] = -1.5f;
    spot.range = 4.0f;
    spot.spotAngle = 70.0f;
    spot.innerAngle = 40.0f;
    struct Case
    {
        const char* what;
        SampleShader shader;
        const AdditiveLight& light;
    };
    const Case cases[] = {{"point", SampleShader::kForwardAddPoint, point}, {"spot", SampleShader::kForwardAddSpot, spot}};
    const float color[3] = {1.0f, 0.5f, 0.75f};
    const float normal[3] = {0.0f, 0.0f, -1.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::GLTestTarget target(gl(), kSize, kSize);
        ASSERT_TRUE(target.IsComplete());
        gl().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl().Clear(test::gl::kColorBufferBit);
        const uint8_t white[4] = {255, 255, 255, 255};
        ActiveTexture(kGLTexture0);
        // Made once; bound again after the target, which binds its own texture.
        if (m_Texture == 0)
            m_Texture = MakeTexture(white);
        gl().BindTexture(kGLTexture2D, m_Texture);
        ASSERT_NE(Link(c.shader), 0u);
        SetSampler("_MainTex", 0);
        SetVector("_Color", color[0], color[1], color[2], 1.0f);
        SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
        const AdditiveLight& light = c.light;
        SetVector("_WorldSpaceLightPos0", light.position[0], light.position[1], light.position[2], 1.0f);
        SetVector("_LightColor0", light.color[0], light.color[1], light.color[2], 1.0f);
        // Columns: scale 1 / range after the translation by minus the position; the spot's w row.
        const float s = 1.0f / light.range;
        float worldToLight[16] = {
            s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, -light.position[0] * s, -light.position[1] * s, -light.position[2] * s, 1};
        if (light.spot)
        {
            const float cotangent = 1.0f / std::tan(light.spotAngle * 3.14159265f / 360.0f);
            worldToLight[3] = 0.0f;
            worldToLight[7] = 0.0f;
            worldToLight[11] = 2.0f / cotangent * s;
            worldToLight[15] = -light.position[2] * s * 2.0f / cotangent;
            SetFloat("_SpotInnerAngle", light.innerAngle);
        }
        SetMatrix("morix_WorldToLight", worldToLight);
        gl().VertexAttrib4f(kNormal, normal[0], normal[1], normal[2], 0.0f);
        gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
        DrawOverTarget();
        test::GLTestImage expected(kSize, kSize, {0, 0, 0, 0});
        int lit = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const float p[3] = {(x + 0.5f) / kSize * 2.0f - 1.0f, (y + 0.5f) / kSize * 2.0f - 1.0f, 0.0f};
                const float term = AdditiveTerm(light, p, normal);
                lit += term > 0.05f ? 1 : 0;
                expected.Set(x, y,
                             {test::GLTestUnorm8(color[0] * light.color[0] * term), test::GLTestUnorm8(color[1] * light.color[1] * term),
                              test::GLTestUnorm8(color[2] * light.color[2] * term), 0});
            }
        ASSERT_GT(lit, kSize * kSize / 4) << "the light reaches much of the quad";
        EXPECT_TRUE(test::FramebufferMatches(gl(), expected, 2));
        gl().DeleteProgram(m_Program);
        m_Program = 0;
    }
}

// The cube-map variant of the caster keeps the point's distance to the light over the range in
// every channel of its colour (a float cube map keeps the red one).
TEST_F(SampleGameShadersGL, TheCubeMapCasterWritesItsDistanceToTheLightOverTheRange)
{
    test::GLTestTarget target(gl(), kSize, kSize);
    ASSERT_TRUE(target.IsComplete());
    gl().ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl().Clear(test::gl::kColorBufferBit);
    ASSERT_NE(Link(SampleShader::kShadowCasterCube), 0u);
    const float light[3] = {0.25f, -0.5f, -0.75f};
    const float inverseRange = 0.4f;
    SetVector("_LightPositionRange", light[0], light[1], light[2], inverseRange);
    SetVector("morix_LightShadowBias", 0.0f, 0.0f, 0.0f, 0.0f);
    SetVector("_WorldSpaceLightPos0", light[0], light[1], light[2], 1.0f);
    gl().VertexAttrib4f(kNormal, 0.0f, 0.0f, -1.0f, 0.0f);
    DrawOverTarget();
    test::GLTestImage expected(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f - light[0];
            const float dy = (y + 0.5f) / kSize * 2.0f - 1.0f - light[1];
            const uint8_t v = test::GLTestUnorm8(std::sqrt(dx * dx + dy * dy + light[2] * light[2]) * inverseRange);
            expected.Set(x, y, {v, v, v, v});
        }
    EXPECT_TRUE(test::FramebufferMatches(gl(), expected, 1));
}

// The clear shader's passes follow the clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
// The legacy deferred final pass: texel x colour x (the probe's ambient + the light buffer),
// the buffer read as it is under "MORIX_HDR_ON" and as -log2 of what an LDR camera stored.
TEST_F(SampleGameShadersGL, ThePrepassFinalPassAddsTheDecodedLightBufferToTheAmbient)
{
    struct Case
    {
        const char* what;
        SampleShader shader;
        uint8_t stored;
        float light;
    };
    const Case cases[] = {
        {"hdr", SampleShader::kLitPrepassFinalHDR, 90, 90.0f / 255.0f},
        {"ldr", SampleShader::kLitPrepassFinal, 200, -std::log2(200.0f / 255.0f)},
    };
    const float albedo[3] = {0.5f, 1.0f, 0.25f};
    const float ambient[3] = {0.1f, 0.2f, 0.3f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::GLTestTarget target(gl(), kSize, kSize);
        ASSERT_TRUE(target.IsComplete());
        const uint8_t white[4] = {255, 255, 255, 255};
        const uint8_t stored[4] = {c.stored, c.stored, c.stored, 255};
        ActiveTexture(kGLTexture0);
        const uint32_t mainTexture = MakeTexture(white);
        ActiveTexture(kGLTexture0 + 1);
        const uint32_t lightBuffer = MakeTexture(stored);
        ASSERT_NE(Link(c.shader), 0u);
        SetSampler("_MainTex", 0);
        SetSampler("_LightBuffer", 1);
        SetVector("_Color", albedo[0], albedo[1], albedo[2], 1.0f);
        SetVector("_MainTex_ST", 1.0f, 1.0f, 0.0f, 0.0f);
        SetVector("_ScreenParams", float(kSize), float(kSize), 1.0f + 1.0f / kSize, 1.0f + 1.0f / kSize);
        SetVector("morix_SHAr", 0.0f, 0.0f, 0.0f, ambient[0]);
        SetVector("morix_SHAg", 0.0f, 0.0f, 0.0f, ambient[1]);
        SetVector("morix_SHAb", 0.0f, 0.0f, 0.0f, ambient[2]);
        gl().VertexAttrib4f(kNormal, 0.0f, 1.0f, 0.0f, 0.0f);
        gl().VertexAttrib4f(kTexCoord, 0.5f, 0.5f, 0.0f, 0.0f);
        DrawOverTarget();
        const auto lit = [&](int channel) { return test::GLTestUnorm8(std::min(1.0f, albedo[channel] * (ambient[channel] + c.light))); };
        const test::GLTestColor expected = {lit(0), lit(1), lit(2), 255};
        EXPECT_TRUE(test::FramebufferMatches(gl(), test::GLTestImage(kSize, kSize, expected), 1));
        gl().DeleteTextures(1, &mainTexture);
        gl().DeleteTextures(1, &lightBuffer);
        ActiveTexture(kGLTexture0);
    }
}

// Every variant of the deferred paths' passes links at this level (ES 2's G-buffer pass writes
// its one target; instancing needs OpenGL core or ES 3).
TEST_F(SampleGameShadersGL, TheDeferredPassesVariantsLink)
{
    const SampleShader variants[] = {SampleShader::kLitPrepassBase,          SampleShader::kLitPrepassBaseInstanced,
                                     SampleShader::kLitPrepassFinal,         SampleShader::kLitPrepassFinalHDR,
                                     SampleShader::kLitPrepassFinalInstanced, SampleShader::kLitPrepassFinalHDRInstanced,
                                     SampleShader::kLitDeferred,             SampleShader::kLitDeferredHDR,
                                     SampleShader::kLitDeferredInstanced,    SampleShader::kLitDeferredHDRInstanced};
    const bool instancing = !Level().es || Level().major >= 3;
    for (const SampleShader variant : variants)
    {
        const std::string text = GetSampleShaderProgramText(variant, test::DeviceKindOfLevel(Level()));
        if (!instancing && text.find("#define INSTANCING_ON") != std::string::npos)
            continue;
        SCOPED_TRACE(static_cast<int>(variant));
        const uint32_t linked = Link(variant);
        EXPECT_NE(linked, 0u);
        if (linked != 0)
        {
            gl().UseProgram(0);
            gl().DeleteProgram(linked);
            m_Program = 0;
        }
    }
}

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

// The scene's shaders' passes have no stencil block: every pass, with any culling, resolves to
// the stencil test off and masks of 255 (a test that changes nothing still costs a software
// rasteriser every pixel). The clear shader's stencil-clearing passes, which carry a block,
// switch it on.
TEST(SampleGameShaders, PassesWithoutAStencilBlockLeaveTheStencilTestOff)
{
    const struct
    {
        const char* name;
        ShaderAssetDesc (*make)();
        bool stencilPasses;
    } shaders[] = {{"diffuse", MakeDiffuseShaderAsset, false},
                   {"lit", MakeLitTexturedShaderAsset, false},
                   {"skybox", MakeSkyboxShaderAsset, false},
                   {"cube sky", MakeCubeSkyShaderAsset, false},
                   {"clear", MakeClearShaderAsset, true}};
    for (const auto& entry : shaders)
    {
        const ShaderAssetDesc shader = entry.make();
        ASSERT_FALSE(shader.parsedForm.m_SubShaders.empty()) << entry.name;
        size_t passIndex = 0;
        for (const SerializedPass& pass : shader.parsedForm.m_SubShaders[0].m_Passes)
        {
            // The clear shader's passes 4 to 7 clear stencil; the other shaders have none.
            const bool expectOn = entry.stencilPasses && (passIndex & 4) != 0;
            ShaderPassState state;
            state.CopyFromSerializedState(pass.m_State);
            for (GfxCullMode cull : {kGfxCullOff, kGfxCullFront, kGfxCullBack})
            {
                // The clear shader's other passes are not the scene's: only its stencil passes count.
                if (entry.stencilPasses && !expectOn)
                    continue;
                GfxStencilState stencil;
                ResolveStencilState(state.values, nullptr, nullptr, cull, stencil);
                EXPECT_EQ(stencil.enabled, expectOn ? 1 : 0) << entry.name << " pass " << passIndex << " cull " << int(cull);
                EXPECT_EQ(stencil.readMask, 255) << entry.name << " pass " << passIndex;
                EXPECT_EQ(stencil.writeMask, 255) << entry.name << " pass " << passIndex;
            }
            ++passIndex;
        }
    }
}

// The scene's passes clip depth as drawn (no clamp a pixel); only the shadow caster pass keeps
// its depths clamped.
TEST(SampleGameShaders, OnlyTheShadowCasterPassClampsDepth)
{
    const struct
    {
        const char* name;
        ShaderAssetDesc (*make)();
        int casterPass;
    } shaders[] = {{"diffuse", MakeDiffuseShaderAsset, -1},
                   {"lit", MakeLitTexturedShaderAsset, 1},
                   {"skybox", MakeSkyboxShaderAsset, -1},
                   {"cube sky", MakeCubeSkyShaderAsset, -1}};
    for (const auto& entry : shaders)
    {
        const ShaderAssetDesc shader = entry.make();
        ASSERT_FALSE(shader.parsedForm.m_SubShaders.empty()) << entry.name;
        const auto& passes = shader.parsedForm.m_SubShaders[0].m_Passes;
        ASSERT_GT(passes.size(), size_t(entry.casterPass < 0 ? 0 : entry.casterPass)) << entry.name;
        for (size_t i = 0; i < passes.size(); ++i)
        {
            ShaderPassState state;
            state.CopyFromSerializedState(passes[i].m_State);
            GfxRasterState raster;
            raster.depthClip = 7;
            ResolveRasterState(state.values, nullptr, nullptr, raster);
            EXPECT_EQ(raster.depthClip, int(i) == entry.casterPass ? 0 : 1) << entry.name << " pass " << i;
        }
    }
}

// The drawn scene's shader: its forward-base pass runs the plain program (blob entry 0), the
// shadowed one (entry 2) and then its screen-space and instanced variants; its shadow-caster pass
// (entry 4 first) writes depth and colour (the cube-map variant's distance), culling back faces;
// its additive pass adds (one, one) without depth writes (its lights' shadows received by
// instanced draws too); the deferred paths' three passes follow
// (depth tested and written). Each pass has an instancing variant,
// and each variant's blob entry holds its keywords, defined ahead of its text.
TEST(SampleGameShaders, TheLitShaderHasItsBaseCasterAndAdditivePassesWithTheirVariants)
{
    const ShaderAssetDesc lit = MakeLitTexturedShaderAsset();
    ASSERT_EQ(lit.parsedForm.m_SubShaders.size(), 1u);
    const auto& passes = lit.parsedForm.m_SubShaders[0].m_Passes;
    ASSERT_EQ(passes.size(), 7u);
    const ShaderTagID lightMode = ShaderTagToID("LightMode");
    EXPECT_EQ(passes[0].m_State.m_Tags.Find(lightMode), ShaderTagToID("ForwardBase"));
    EXPECT_EQ(passes[1].m_State.m_Tags.Find(lightMode), ShaderTagToID("ShadowCaster"));
    EXPECT_EQ(passes[2].m_State.m_Tags.Find(lightMode), ShaderTagToID("ForwardAdd"));
    EXPECT_EQ(passes[3].m_State.m_Tags.Find(lightMode), ShaderTagToID("PrePassBase"));
    EXPECT_EQ(passes[4].m_State.m_Tags.Find(lightMode), ShaderTagToID("PrePassFinal"));
    EXPECT_EQ(passes[5].m_State.m_Tags.Find(lightMode), ShaderTagToID("Deferred"));
    // The realtime GI's meta pass last, its one variant after every other (entry 52), untested
    // depth and no culling, no instancing.
    EXPECT_EQ(passes[6].m_State.m_Tags.Find(lightMode), ShaderTagToID("Meta"));
    const auto blobEntries = [&](int pass) {
        std::vector<uint32_t> entries;
        for (const auto& program : passes[size_t(pass)].m_Programs[kShaderStageVertex].m_SubPrograms)
            entries.push_back(program.m_BlobIndex);
        return entries;
    };
    EXPECT_EQ(blobEntries(0), (std::vector<uint32_t>{0, 2, 6, 8}));
    EXPECT_EQ(blobEntries(1), (std::vector<uint32_t>{4, 22, 24, 26}));
    // The additive pass's instanced shadow receivers came after the deferred paths' variants.
    EXPECT_EQ(blobEntries(2), (std::vector<uint32_t>{10, 12, 14, 16, 18, 20, 48, 50}));
    // The deferred paths' passes come after the variants of a forward game, so that theirs
    // keep their entries.
    EXPECT_EQ(blobEntries(3), (std::vector<uint32_t>{28, 30}));
    EXPECT_EQ(blobEntries(4), (std::vector<uint32_t>{32, 34, 36, 38}));
    EXPECT_EQ(blobEntries(5), (std::vector<uint32_t>{40, 42, 44, 46}));
    EXPECT_EQ(blobEntries(6), (std::vector<uint32_t>{52}));
    EXPECT_EQ(passes[6].m_State.zTest.val, float(kGfxCompareAlways));
    EXPECT_EQ(passes[6].m_State.zWrite.val, 0.0f);
    EXPECT_EQ(passes[6].m_State.culling.val, float(kGfxCullOff));
    EXPECT_FALSE(passes[6].m_HasInstancingVariant);
    for (size_t pass = 3; pass < 6; ++pass)
    {
        EXPECT_EQ(passes[pass].m_State.zWrite.val, 1.0f);
        EXPECT_EQ(passes[pass].m_State.zTest.val, float(kGfxCompareLessEqual));
    }
    EXPECT_EQ(passes[1].m_Programs[kShaderStageFragment].m_SubPrograms[0].m_BlobIndex, 5u);
    for (size_t pass = 0; pass < 6; ++pass)
        EXPECT_TRUE(passes[pass].m_HasInstancingVariant) << passes[pass].m_Name.c_str();
    EXPECT_EQ(passes[1].m_State.rtBlend[0].colMask.val, float(kShaderColorWriteAll));
    EXPECT_EQ(passes[1].m_State.zWrite.val, 1.0f);
    EXPECT_EQ(passes[1].m_State.culling.val, static_cast<float>(kGfxCullBack));
    EXPECT_EQ(passes[2].m_State.zWrite.val, 0.0f);
    EXPECT_EQ(passes[2].m_State.rtBlend[0].srcBlend.val, float(kShaderBlendOne));
    EXPECT_EQ(passes[2].m_State.rtBlend[0].destBlend.val, float(kShaderBlendOne));
    // The shadowed text is the plain one with the keyword defined ahead of it.
    const std::string plain = GetSampleShaderProgramText(SampleShader::kLitTextured, GfxDeviceRenderer::OpenGLCore);
    const std::string shadowed = GetSampleShaderProgramText(SampleShader::kLitTexturedShadowed, GfxDeviceRenderer::OpenGLCore);
    EXPECT_NE(shadowed.find("#define SHADOWS_DEPTH\n"), std::string::npos);
    EXPECT_EQ(plain.find("#define SHADOWS_DEPTH"), std::string::npos);
    EXPECT_NE(GetSampleShaderProgramText(SampleShader::kForwardAddPointShadowed, GfxDeviceRenderer::OpenGLCore)
                  .find("#define POINT\n#define SHADOWS_CUBE\n"),
              std::string::npos);
    EXPECT_NE(GetSampleShaderProgramText(SampleShader::kForwardAddSpotShadowedInstanced, GfxDeviceRenderer::OpenGLCore)
                  .find("#define SPOT\n#define SHADOWS_DEPTH\n#define INSTANCING_ON\n"),
              std::string::npos);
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
