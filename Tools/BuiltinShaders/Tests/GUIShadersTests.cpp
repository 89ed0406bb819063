// The GUI clip shaders compiled for the test context's family and drawn over a 64 x 64 target:
// a quad covering the target in GUI units (one unit a pixel), "_MainTex" a flat 2 x 2 texture on
// unit 0 and the 16 x 16 clip texture (border texels transparent) on unit 1, the clip matrix
// made from a clip rect by the mapping rule. Which pixels are inside comes from a NumPy model of
// the mapping and the texel test at each pixel centre; the rects' edges avoid pixel centres so
// no pixel is ambiguous. An empty rect (the GUI's scale of 1e30, and a truly infinite scale a
// driver might be handed) must show nothing at all. The GUI's rounded rectangle is clipped alike.
#include "Tools/BuiltinShaders/GUIShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <SDL2/SDL.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"
#include "Tools/TestSupport/PythonReference.h"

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
constexpr uint32_t kGLTextureWrapS = 0x2802;
constexpr uint32_t kGLTextureWrapT = 0x2803;
constexpr int32_t kGLClampToEdge = 0x812F;
constexpr int kSize = 64;

// Pixel centres, the mapping u = 0.0625 + 0.875 (p - x) / w and the texel floor(16 u): inside
// when texels 1 to 14 on both axes (float32, as the shader computes).
const char kMaskModel[] = R"(
import sys
import numpy as np
F = np.float32
x, y, w, h = [F(v) for v in open(sys.argv[1]).read().split()]
p = np.arange(64, dtype=F) + F(0.5)
u = F(0.0625) + F(0.875) * (p - x) / w
v = F(0.0625) + F(0.875) * (p - y) / h
iu = np.floor(u * F(16))
iv = np.floor(v * F(16))
inside_u = (iu >= 1) & (iu <= 14)
inside_v = (iv >= 1) & (iv <= 14)
for row in range(64):
    print("".join("1" if inside_u[col] and inside_v[row] else "0" for col in range(64)))
)";

Matrix4x4f ClipMatrix(const Rectf& rect)
{
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : 1.0e30f;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : 1.0e30f;
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 0.0625f - rect.x * sx;
    m.Get(1, 3) = 0.0625f - rect.y * sy;
    m.Get(2, 3) = 1.0f;
    return m;
}

class GUIShadersGL : public test::GLTest
{
protected:
    template<class Function>
    Function Proc(const char* name)
    {
        return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    }

    void MakeTexture(uint32_t unit, int size, const std::vector<uint8_t>& rgba)
    {
        Proc<void (*)(uint32_t)>("glActiveTexture")(kGLTexture0 + unit);
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(kGLTexture2D, texture);
        gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), size, size, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                        rgba.data());
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapS, kGLClampToEdge);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapT, kGLClampToEdge);
        m_Textures.push_back(texture);
    }

    // Position (GUI units), colour and texture coordinate per vertex.
    void DrawQuad(const float color[4])
    {
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        std::vector<float> vertices;
        for (const auto& corner : corners)
            for (float value : {corner[0] * kSize, corner[1] * kSize, 0.0f, 1.0f, color[0], color[1], color[2], color[3], corner[0], corner[1],
                                0.0f, 0.0f})
                vertices.push_back(value);
        if (!Level().es && m_VertexArray == 0)
        {
            gl().GenVertexArrays(1, &m_VertexArray);
            gl().BindVertexArray(m_VertexArray);
        }
        if (m_Buffer == 0)
            gl().GenBuffers(1, &m_Buffer);
        gl().BindBuffer(kGLArrayBuffer, m_Buffer);
        gl().BufferData(kGLArrayBuffer, intptr_t(vertices.size() * sizeof(float)), vertices.data(), kGLStaticDraw);
        for (uint32_t attribute : {0u, 1u, 2u})
        {
            gl().VertexAttribPointer(attribute, 4, kGLFloat, 0, 12 * sizeof(float),
                                     reinterpret_cast<const void*>(uintptr_t(attribute * 4 * sizeof(float))));
            gl().EnableVertexAttribArray(attribute);
        }
        gl().DrawArrays(kGLTriangles, 0, 6);
    }

    void TearDown() override
    {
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
        test::GLTest::TearDown();
    }

    uint32_t m_Program = 0;
    std::vector<uint32_t> m_Textures;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
};

std::string Float(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

TEST_F(GUIShadersGL, TheClipShadersShowExactlyTheClipRect)
{
    const uint8_t texel[4] = {200, 100, 50, 255};
    const float color[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    // The three clip shaders, then the rounded rectangle (kind 3 here).
    for (int kind : {int(kGUIShaderTextureClip), int(kGUIShaderTextureClipText), int(kGUIShaderTextureBlit), 3})
    {
        const bool rounded = kind == 3;
        SCOPED_TRACE(rounded ? GetOverlayShaderName(kOverlayShaderGUIRoundedRect) : GetGUIShaderName(GUIShaderKind(kind)));
        const std::string program = rounded ? GetOverlayShaderProgramText(kOverlayShaderGUIRoundedRect, test::DeviceKindOfLevel(Level()))
                                            : GetGUIShaderProgramText(GUIShaderKind(kind), test::DeviceKindOfLevel(Level()));
        ASSERT_FALSE(program.empty());
        m_Program = test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                            test::GLSLStageText(program, "FRAGMENT", Level().es),
                                            {{0, "in_POSITION0"}, {1, "in_COLOR0"}, {2, "in_TEXCOORD0"}});
        ASSERT_NE(m_Program, 0u);
        gl().UseProgram(m_Program);
        const auto location = [&](const char* name) { return gl().GetUniformLocation(m_Program, name); };
        const auto uniform1i = Proc<void (*)(int32_t, int32_t)>("glUniform1i");
        Matrix4x4f ortho = Matrix4x4f::identity;
        ortho.SetOrtho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 100.0f);
        gl().UniformMatrix4fv(location("morix_MatrixVP"), 1, 0, ortho.GetPtr());
        gl().UniformMatrix4fv(location("morix_ObjectToWorld"), 1, 0, Matrix4x4f::identity.GetPtr());
        uniform1i(location("_MainTex"), 0);
        uniform1i(location("_GUIClipTexture"), 1);
        if (kind != kGUIShaderTextureClip && !rounded)
            gl().Uniform4f(location("_Color"), 1.0f, 1.0f, 1.0f, 1.0f);
        if (rounded)
            gl().Uniform4f(location("_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);

        // The colour inside: texel times vertex colour for textures and rounded rectangles, the
        // vertex colour with the texel's alpha for text and blits.
        const bool textured = kind == kGUIShaderTextureClip || rounded;
        const test::GLTestColor inside = textured ? test::GLTestColor{100, 100, 50, 255} : test::GLTestColor{128, 255, 255, 255};
        const test::GLTestColor outside{inside.r, inside.g, inside.b, 0};
        // The last rect stands for an infinite scale: the matrix is built with +inf itself.
        const Rectf infinite(12.0f, 8.0f, -1.0f, 20.0f);
        for (const Rectf& rect : {Rectf(10.25f, 20.25f, 30.5f, 17.5f), Rectf(-5.25f, 3.75f, 40.0f, 80.0f), Rectf(12.0f, 8.0f, 0.0f, 20.0f),
                                  Rectf(0.0f, 0.0f, 0.0f, 0.0f), infinite})
        {
            SCOPED_TRACE(Float(rect.x) + " " + Float(rect.y) + " " + Float(rect.width) + " " + Float(rect.height));
            test::GLTestTarget target(gl(), kSize, kSize);
            ASSERT_TRUE(target.IsComplete());
            gl().ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            gl().Clear(test::gl::kColorBufferBit);
            // Made after the target, whose set-up binds its own texture to the active unit.
            std::vector<uint8_t> main;
            for (int i = 0; i < 4; ++i)
                main.insert(main.end(), texel, texel + 4);
            MakeTexture(0, 2, main);
            std::vector<uint8_t> clip;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    clip.insert(clip.end(), {255, 255, 255, uint8_t(x == 0 || y == 0 || x == 15 || y == 15 ? 0 : 255)});
            MakeTexture(1, 16, clip);
            Matrix4x4f clipMatrix = ClipMatrix(rect);
            if (rect == infinite)
            {
                clipMatrix.Get(0, 0) = std::numeric_limits<float>::infinity();
                clipMatrix.Get(0, 3) = 0.0625f - rect.x * clipMatrix.Get(0, 0);
            }
            gl().UniformMatrix4fv(location("morix_GUIClipTextureMatrix"), 1, 0, clipMatrix.GetPtr());
            DrawQuad(color);
            test::GLTestImage expected(kSize, kSize);
            if (rect.width > 0.0f && rect.height > 0.0f)
            {
                std::istringstream mask(test::RunPythonReference(
                    kMaskModel, Float(rect.x) + " " + Float(rect.y) + " " + Float(rect.width) + " " + Float(rect.height)));
                for (int y = 0; y < kSize; ++y)
                {
                    std::string row;
                    mask >> row;
                    ASSERT_EQ(row.size(), size_t(kSize));
                    for (int x = 0; x < kSize; ++x)
                        expected.Set(x, y, row[size_t(x)] == '1' ? inside : outside);
                }
            }
            else
            {
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x)
                        expected.Set(x, y, outside);
            }
            EXPECT_TRUE(test::ImagesMatch(test::ReadGLTestPixels(gl(), 0, 0, kSize, kSize), expected, 1,
                                          std::string("GUIClip-") + Level().name + "-" + std::to_string(int(kind))));
        }
        gl().UseProgram(0);
        gl().DeleteProgram(m_Program);
        m_Program = 0;
    }
}

TEST(GUIShaderAsset, OnePassBlendedWithTheGUIDepthTestOverItsTexture)
{
    for (GUIShaderKind kind : {kGUIShaderTextureClip, kGUIShaderTextureClipText, kGUIShaderTextureBlit})
    {
        const ShaderAssetDesc asset = MakeGUIShaderAsset(kind);
        EXPECT_EQ(asset.name, GetGUIShaderName(kind));
        EXPECT_EQ(asset.blobs.platforms.size(), 3u);
        ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 1u);
        ASSERT_EQ(asset.parsedForm.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = asset.parsedForm.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.name.GetName(), std::string("morix_GUIZTestMode"));
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        ASSERT_EQ(asset.parsedForm.m_PropInfo.m_Props.size(), 1u);
        EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[0].m_Name, "_MainTex");
    }
    EXPECT_EQ(GetGUIShaderName(kGUIShaderCount), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
