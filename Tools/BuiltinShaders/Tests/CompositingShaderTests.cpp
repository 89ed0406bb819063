// "Hidden/Compositing" compiled for the test context's family (GLSL 1.50 core, ES 3.00, ES 1.00)
// and drawn as the blit draws it: one quad over a 64 x 64 target through the unit orthographic
// projection, "_MainTex" on unit 0 and "_SecondTex" on unit 1, two 2 x 2 textures made by hand
// (point sampling). Expected, per quadrant: first x alpha + second x second alpha, rounded and
// clamped here per channel; tolerance 1 (the 8-bit target's rounding).
#include "Tools/BuiltinShaders/CompositingShader.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Adds two textures under two weights with the shader and compares the result with sums worked out
// on the CPU, then inspects the asset that carries the shader. The drawing test links the program
// once; each case then gets a new target, two new textures, its weights, one quad and a read-back.
// The fixture holds the GL names these steps create and frees them after the test, so the helpers
// leave clean-up to it. The asset test runs without the GL fixture.
constexpr uint32_t kGLArrayBuffer = 0x8892;
constexpr uint32_t kGLStaticDraw = 0x88E4;
constexpr uint32_t kGLFloat = 0x1406;
constexpr uint32_t kGLTriangles = 0x0004;
constexpr uint32_t kGLTexture2D = 0x0DE1;
constexpr uint32_t kGLTexture0 = 0x84C0;
constexpr uint32_t kGLTextureWrapS = 0x2802;
constexpr uint32_t kGLTextureWrapT = 0x2803;
constexpr int32_t kGLClampToEdge = 0x812F;
constexpr int kSize = 64;

// Texels from the bottom row: a, b, then c, d.
const test::GLTestColor kFirst[4] = {{200, 10, 30, 255}, {20, 180, 60, 128}, {90, 40, 220, 255}, {250, 250, 0, 0}};
const test::GLTestColor kSecond[4] = {{100, 200, 50, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}, {40, 80, 160, 64}};
const test::GLTestColor kBlack[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

class CompositingShaderGL : public test::GLTest
{
protected:
    // The template argument has to match the entry point's real signature, since the cast cannot
    // check it.
    template<class Function>
    Function Proc(const char* name)
    {
        return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    }

    // Taking the array by reference fixes its length at four, which the 2 x 2 upload relies on.
    // The unit stays active and the texture stays bound to it on return, ready for the draw.
    uint32_t MakeTexture(uint32_t unit, const test::GLTestColor (&texels)[4])
    {
        std::vector<uint8_t> bytes;
        for (const test::GLTestColor& t : texels)
            bytes.insert(bytes.end(), {t.r, t.g, t.b, t.a});
        Proc<void (*)(uint32_t)>("glActiveTexture")(kGLTexture0 + unit);
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(kGLTexture2D, texture);
        gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 2, 2, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                        bytes.data());
        // The default minification filter expects mipmaps, and with only level 0 uploaded the
        // texture would be incomplete. Nearest filtering also keeps each quadrant one flat colour.
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapS, kGLClampToEdge);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapT, kGLClampToEdge);
        // Recorded for TearDown, because every case makes two more textures and none is freed
        // between cases.
        m_Textures.push_back(texture);
        return texture;
    }

    void DrawQuad()
    {
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        std::vector<float> vertices;
        // Eight floats a vertex: position x, y, 0.1, 1, then texture coordinate u, v, 0, 0. The
        // corner serves as both, so u and v run from 0 to 1 across the target. The depth 0.1 lies
        // within the projection's -1 to 100 range.
        for (const auto& corner : corners)
            for (float value : {corner[0], corner[1], 0.1f, 1.0f, corner[0], corner[1], 0.0f, 0.0f})
                vertices.push_back(value);
        // A core profile refuses to draw without a bound vertex array object, while ES draws with
        // its default one. It is made on the first draw and stays bound for the later ones.
        if (!Level().es && m_VertexArray == 0)
        {
            gl().GenVertexArrays(1, &m_VertexArray);
            gl().BindVertexArray(m_VertexArray);
        }
        if (m_Buffer == 0)
            gl().GenBuffers(1, &m_Buffer);
        gl().BindBuffer(kGLArrayBuffer, m_Buffer);
        gl().BufferData(kGLArrayBuffer, intptr_t(vertices.size() * sizeof(float)), vertices.data(), kGLStaticDraw);
        for (uint32_t attribute : {0u, 1u})
        {
            // The stride is 32 bytes; attribute 0 starts at byte 0 and attribute 1 at 1 x 4 x 4 =
            // 16. The pointer argument is an offset into the bound buffer, so the buffer has to be
            // bound first.
            gl().VertexAttribPointer(attribute, 4, kGLFloat, 0, 8 * sizeof(float),
                                     reinterpret_cast<const void*>(uintptr_t(attribute * 4 * sizeof(float))));
            gl().EnableVertexAttribArray(attribute);
        }
        gl().DrawArrays(kGLTriangles, 0, 6);
    }

    void TearDown() override
    {
        // A program in use is only marked for deletion, so it is released first.
        gl().UseProgram(0);
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        if (!m_Textures.empty())
            gl().DeleteTextures(int32_t(m_Textures.size()), m_Textures.data());
        if (m_Buffer != 0)
            gl().DeleteBuffers(1, &m_Buffer);
        if (m_VertexArray != 0)
        {
            gl().BindVertexArray(0);
            gl().DeleteVertexArrays(1, &m_VertexArray);
        }
        // Comes last because the deletions above still go through gl().
        test::GLTest::TearDown();
    }

    // Zero means not created yet, here and in the two names below. TearDown tests for it, as an
    // early ASSERT can end the test before they exist.
    uint32_t m_Program = 0;
    std::vector<uint32_t> m_Textures;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
};

// For 200 and 100 at 0.7 and 0.4 the sum is 140 + 40 = 180. At 1 and 1 it is 300, clamped to 255;
// without the clamp the cast to 8 bits would wrap it to 44.
uint8_t Blend(uint8_t first, uint8_t second, float alpha, float secondAlpha)
{
    const float value = (float(first) * alpha + float(second) * secondAlpha);
    return uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

// Two weighted inputs, one input with a black second texture at weight 1 (the mixer of one
// input), and weights whose sum overflows (clamped by the target).
TEST_F(CompositingShaderGL, PassZeroWritesTheWeightedSumOfBothTextures)
{
    struct Case
    {
        // A pointer to the whole array keeps its length in the type, so it can be dereferenced
        // straight into MakeTexture.
        const test::GLTestColor (*second)[4];
        float alpha;
        float secondAlpha;
    };
    const std::string program = GetCompositingProgramText(test::DeviceKindOfLevel(Level()));
    ASSERT_FALSE(program.empty());
    // The attribute numbers given here must agree with the ones DrawQuad fills: 0 for position, 1
    // for texture coordinate.
    m_Program = test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                        test::GLSLStageText(program, "FRAGMENT", Level().es), {{0, "in_POSITION0"}, {1, "in_TEXCOORD0"}});
    ASSERT_NE(m_Program, 0u);
    // Uniform calls act on the program in use, so this precedes all of them.
    gl().UseProgram(m_Program);
    // A name the program lacks gives -1, which GL ignores without an error; a misspelt uniform
    // would show up only as wrong pixels.
    const auto location = [&](const char* name) { return gl().GetUniformLocation(m_Program, name); };
    const auto uniform1i = Proc<void (*)(int32_t, int32_t)>("glUniform1i");
    const auto uniform1f = Proc<void (*)(int32_t, float)>("glUniform1f");
    Matrix4x4f unitOrtho = Matrix4x4f::identity;
    unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    gl().UniformMatrix4fv(location("morix_MatrixVP"), 1, 0, unitOrtho.GetPtr());
    gl().UniformMatrix4fv(location("morix_ObjectToWorld"), 1, 0, Matrix4x4f::identity.GetPtr());
    // Scale 1 and offset 0. Uniforms start at zero, so this has to be set for the coordinates to
    // keep their range.
    gl().Uniform4f(location("_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
    // Samplers take the plain unit index, not the kGLTexture0-based value that glActiveTexture
    // wants.
    uniform1i(location("_MainTex"), 0);
    uniform1i(location("_SecondTex"), 1);

    for (const Case& c : {Case{&kSecond, 0.7f, 0.4f}, Case{&kBlack, 0.7f, 1.0f}, Case{&kSecond, 1.0f, 1.0f}})
    {
        SCOPED_TRACE(std::to_string(c.alpha) + " " + std::to_string(c.secondAlpha));
        test::GLTestTarget target(gl(), kSize, kSize);
        ASSERT_TRUE(target.IsComplete());
        gl().ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl().Clear(test::gl::kColorBufferBit);
        // Both textures are made after the target, as setting up a target may change the binding
        // of the active unit.
        MakeTexture(0, kFirst);
        MakeTexture(1, *c.second);
        uniform1f(location("_AlphaParam"), c.alpha);
        uniform1f(location("_SecondAlphaParam"), c.secondAlpha);
        DrawQuad();

        test::GLTestImage expected(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Rows count from the bottom, like the texels: pixel (40, 10) gives 0 + 1 = 1 and
                // pixel (10, 40) gives 2 + 0 = 2.
                const int texel = (y < kSize / 2 ? 0 : 2) + (x < kSize / 2 ? 0 : 1);
                // The fourth texel of kFirst has alpha 0 but red 250. At 0.7 and 0.4 red must
                // still be 175 + 16 = 191, so texel alpha must not scale the colour.
                const test::GLTestColor a = kFirst[texel];
                const test::GLTestColor b = (*c.second)[texel];
                expected.Set(x, y,
                             {Blend(a.r, b.r, c.alpha, c.secondAlpha), Blend(a.g, b.g, c.alpha, c.secondAlpha),
                              Blend(a.b, b.b, c.alpha, c.secondAlpha), Blend(a.a, b.a, c.alpha, c.secondAlpha)});
            }
        EXPECT_TRUE(test::ImagesMatch(test::ReadGLTestPixels(gl(), 0, 0, kSize, kSize), expected, 1,
                                      std::string("Compositing-") + Level().name + "-" + std::to_string(c.alpha)));
    }
}

// The asset: its name, one pass with depth test always, no depth writes and no culling, the two
// textures (the second black by default) and the two weights, the three families' programs.
TEST(CompositingShaderAsset, HasOnePassOverTwoTexturesAndTwoWeights)
{
    const ShaderAssetDesc asset = MakeCompositingShaderAsset();
    EXPECT_EQ(asset.name, "Hidden/Compositing");
    EXPECT_EQ(asset.blobs.platforms.size(), 3u);
    // The size checks here and below are ASSERTs because the lines after them index into the
    // arrays.
    ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 1u);
    ASSERT_EQ(asset.parsedForm.m_SubShaders[0].m_Passes.size(), 1u);
    const SerializedPass& pass = asset.parsedForm.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(pass.m_State.zTest.val, float(kGfxCompareAlways));
    EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
    EXPECT_EQ(pass.m_State.culling.val, float(kGfxCullOff));
    const auto& props = asset.parsedForm.m_PropInfo.m_Props;
    ASSERT_EQ(props.size(), 4u);
    EXPECT_EQ(props[0].m_Name, "_MainTex");
    EXPECT_EQ(props[1].m_Name, "_SecondTex");
    EXPECT_EQ(props[1].m_DefTexture.m_DefaultName, "black");
    EXPECT_EQ(props[2].m_Name, "_AlphaParam");
    EXPECT_EQ(props[3].m_Name, "_SecondAlphaParam");
    // A renderer without a program yields empty text, the same result the drawing test rejects
    // before linking.
    EXPECT_TRUE(GetCompositingProgramText(GfxDeviceRenderer::Null).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
