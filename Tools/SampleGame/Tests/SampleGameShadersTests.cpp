#include "Tools/SampleGame/SampleGameShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace
{
// GL's values.
constexpr uint32_t kGLVertexShader = 0x8B31;
constexpr uint32_t kGLFragmentShader = 0x8B30;
constexpr uint32_t kGLCompileStatus = 0x8B81;
constexpr uint32_t kGLLinkStatus = 0x8B82;
constexpr uint32_t kGLArrayBuffer = 0x8892;
constexpr uint32_t kGLStaticDraw = 0x88E4;
constexpr uint32_t kGLFloat = 0x1406;
constexpr uint32_t kGLTriangles = 0x0004;
constexpr uint32_t kGLTexture2D = 0x0DE1;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The stage text a driver that defines the stage's name before the program would compile: the
// program's blocks of the other stages drop out. The ES 2 text has no version line of its own.
std::string StageText(const std::string& program, const char* stage, bool addVersion100)
{
    const std::string define = std::string("#define ") + stage + "\n";
    if (program.rfind("#version", 0) == 0)
    {
        const size_t lineEnd = program.find('\n') + 1;
        return program.substr(0, lineEnd) + define + program.substr(lineEnd);
    }
    return (addVersion100 ? "#version 100\n" : "") + define + program;
}

GfxDeviceRenderer RendererOfLevel(const test::GLTestLevelInfo& level)
{
    if (!level.es)
        return GfxDeviceRenderer::OpenGLCore;
    return level.major >= 3 ? GfxDeviceRenderer::OpenGLES3x : GfxDeviceRenderer::OpenGLES20;
}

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

    uint32_t Compile(uint32_t type, const std::string& text)
    {
        const uint32_t shader = gl().CreateShader(type);
        const char* texts[] = {text.c_str()};
        gl().ShaderSource(shader, 1, texts, nullptr);
        gl().CompileShader(shader);
        int32_t compiled = 0;
        gl().GetShaderiv(shader, kGLCompileStatus, &compiled);
        if (compiled == 0)
        {
            char log[2048] = {};
            gl().GetShaderInfoLog(shader, sizeof(log), nullptr, log);
            ADD_FAILURE() << "the stage does not compile: " << log << "\n" << text;
        }
        return shader;
    }

    // The program of the shader for this context, linked with the inputs at fixed locations and
    // in use; 0 when it does not link.
    uint32_t Link(SampleShader which)
    {
        const std::string program = GetSampleShaderProgramText(which, RendererOfLevel(Level()));
        EXPECT_FALSE(program.empty());
        const uint32_t vertex = Compile(kGLVertexShader, StageText(program, "VERTEX", Level().es));
        const uint32_t fragment = Compile(kGLFragmentShader, StageText(program, "FRAGMENT", Level().es));
        const uint32_t linked = gl().CreateProgram();
        gl().AttachShader(linked, vertex);
        gl().AttachShader(linked, fragment);
        gl().BindAttribLocation(linked, kPosition, "in_POSITION0");
        gl().BindAttribLocation(linked, kColor, "in_COLOR0");
        gl().BindAttribLocation(linked, kNormal, "in_NORMAL0");
        gl().BindAttribLocation(linked, kTexCoord, "in_TEXCOORD0");
        gl().LinkProgram(linked);
        gl().DeleteShader(vertex);
        gl().DeleteShader(fragment);
        int32_t ok = 0;
        gl().GetProgramiv(linked, kGLLinkStatus, &ok);
        if (ok == 0)
        {
            char log[2048] = {};
            gl().GetProgramInfoLog(linked, sizeof(log), nullptr, log);
            ADD_FAILURE() << "the program does not link: " << log;
            gl().DeleteProgram(linked);
            return 0;
        }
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

    void SetVector(const char* name, float x, float y, float z, float w)
    {
        const int32_t location = gl().GetUniformLocation(m_Program, name);
        ASSERT_GE(location, 0) << name;
        gl().Uniform4f(location, x, y, z, w);
    }

    // One triangle past the target's corners, at depth 0.
    void DrawOverTarget()
    {
        const float positions[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
        if (!Level().es)
        {
            gl().GenVertexArrays(1, &m_VertexArray);
            gl().BindVertexArray(m_VertexArray);
        }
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
        test::GLTest::TearDown();
    }

    uint32_t m_Program = 0;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
    uint32_t m_Texture = 0;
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

// Every shader stores its programs for OpenGL core, ES 3 and ES 2, in that order.
TEST(SampleGameShaders, ProgramsAreStoredForTheThreeOpenGLPlatforms)
{
    for (const ShaderAssetDesc& shader : {MakeErrorShaderAsset(), MakeClearShaderAsset(), MakeDiffuseShaderAsset(), MakeLitTexturedShaderAsset()})
    {
        ASSERT_EQ(shader.blobs.platforms.size(), 3u) << shader.name;
        EXPECT_EQ(shader.blobs.platforms[0], 15u) << shader.name;
        EXPECT_EQ(shader.blobs.platforms[1], 9u) << shader.name;
        EXPECT_EQ(shader.blobs.platforms[2], 5u) << shader.name;
    }
    EXPECT_TRUE(GetSampleShaderProgramText(SampleShader::kError, GfxDeviceRenderer::Vulkan).empty());
}
} // namespace
} // namespace morix
