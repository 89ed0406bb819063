// The eight built-in blit shaders compiled for the test context's family (GLSL 1.50 core,
// ES 3.00, ES 1.00) and drawn as the blit draws them: one quad over a 64 x 64 target through the
// unit orthographic projection. The sources are made by hand: a 2 x 2 texture (point sampling)
// for the plain kinds, the same texels in slice 1 of a two-slice array for the array kinds
// (slice 0 black; ES 2 has no arrays and reads the 2D texture), and six one-texel faces of
// different colours for the cube-face conversion. Expected, per pixel: the quadrant's texel (its
// first channel in every channel for the depth kinds), or the chosen face's colour; tolerance 0.
#include "Tools/BuiltinShaders/BlitShaders.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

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
constexpr uint32_t kGLArrayBuffer = 0x8892;
constexpr uint32_t kGLStaticDraw = 0x88E4;
constexpr uint32_t kGLFloat = 0x1406;
constexpr uint32_t kGLTriangles = 0x0004;
constexpr uint32_t kGLTexture2D = 0x0DE1;
constexpr uint32_t kGLTexture2DArray = 0x8C1A;
constexpr uint32_t kGLTextureCube = 0x8513;
constexpr uint32_t kGLCubeFacePositiveX = 0x8515;
constexpr uint32_t kGLTextureWrapS = 0x2802;
constexpr uint32_t kGLTextureWrapT = 0x2803;
constexpr int32_t kGLClampToEdge = 0x812F;
constexpr int kSize = 64;

// Texels from the bottom row: a, b, then c, d.
const test::GLTestColor kTexels[4] = {{200, 10, 30, 255}, {20, 180, 60, 255}, {90, 40, 220, 255}, {250, 250, 0, 255}};
const test::GLTestColor kFaces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                     {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

enum class Source
{
    k2D,
    kArray,
    kCube,
};

struct KindCase
{
    BlitMaterialKind kind;
    Source source;
    bool depth;
};

const KindCase kKinds[kBuiltinBlitShaderCount] = {
    {kBlitMaterialCopy, Source::k2D, false},
    {kBlitMaterialTexArraySlice, Source::kArray, false},
    {kBlitMaterialCopyDepth, Source::k2D, true},
    {kBlitMaterialConvertTexture, Source::kCube, false},
    {kBlitMaterialToDepth, Source::k2D, true},
    {kBlitMaterialToDepthMSAA, Source::k2D, true},
    {kBlitMaterialTexArraySliceToDepth, Source::kArray, true},
    {kBlitMaterialTexArraySliceToDepthMSAA, Source::kArray, true},
};

class BlitShadersGL : public test::GLTest
{
protected:
    template<class Function>
    Function Proc(const char* name)
    {
        return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    }
    bool HasArrays() const { return !(Level().es && Level().major < 3); }

    bool Link(const std::string& program)
    {
        EXPECT_FALSE(program.empty());
        m_Program =
            test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                    test::GLSLStageText(program, "FRAGMENT", Level().es), {{0, "in_POSITION0"}, {1, "in_TEXCOORD0"}});
        if (m_Program == 0)
            return false;
        gl().UseProgram(m_Program);
        return true;
    }
    int32_t Location(const char* name) { return gl().GetUniformLocation(m_Program, name); }

    void PointSampled(uint32_t target)
    {
        gl().TexParameteri(target, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(target, test::gl::kTextureMagFilter, test::gl::kNearest);
        gl().TexParameteri(target, kGLTextureWrapS, kGLClampToEdge);
        gl().TexParameteri(target, kGLTextureWrapT, kGLClampToEdge);
    }
    std::vector<uint8_t> TexelBytes() const
    {
        std::vector<uint8_t> bytes;
        for (const test::GLTestColor& t : kTexels)
            bytes.insert(bytes.end(), {t.r, t.g, t.b, t.a});
        return bytes;
    }

    // The kind's source bound to unit 0.
    void MakeSource(Source source)
    {
        Proc<void (*)(uint32_t)>("glActiveTexture")(0x84C0);
        gl().GenTextures(1, &m_Texture);
        const std::vector<uint8_t> texels = TexelBytes();
        if (source == Source::kArray && HasArrays())
        {
            gl().BindTexture(kGLTexture2DArray, m_Texture);
            std::vector<uint8_t> slices(16, 0);
            slices.insert(slices.end(), texels.begin(), texels.end());
            Proc<void (*)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*)>("glTexImage3D")(
                kGLTexture2DArray, 0, static_cast<int32_t>(test::gl::kRGBA), 2, 2, 2, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                slices.data());
            PointSampled(kGLTexture2DArray);
            m_Target = kGLTexture2DArray;
        }
        else if (source == Source::kCube)
        {
            gl().BindTexture(kGLTextureCube, m_Texture);
            for (uint32_t face = 0; face < 6; ++face)
            {
                const uint8_t texel[4] = {kFaces[face].r, kFaces[face].g, kFaces[face].b, kFaces[face].a};
                gl().TexImage2D(kGLCubeFacePositiveX + face, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 1, 0, test::gl::kRGBA,
                                test::gl::kUnsignedByte, texel);
            }
            PointSampled(kGLTextureCube);
            m_Target = kGLTextureCube;
        }
        else
        {
            gl().BindTexture(kGLTexture2D, m_Texture);
            gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 2, 2, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                            texels.data());
            PointSampled(kGLTexture2D);
            m_Target = kGLTexture2D;
        }
    }

    void SetInputs(float slice, float face)
    {
        Matrix4x4f unitOrtho = Matrix4x4f::identity;
        unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        gl().UniformMatrix4fv(Location("morix_MatrixVP"), 1, 0, unitOrtho.GetPtr());
        gl().UniformMatrix4fv(Location("morix_ObjectToWorld"), 1, 0, Matrix4x4f::identity.GetPtr());
        gl().Uniform4f(Location("_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
        Proc<void (*)(int32_t, int32_t)>("glUniform1i")(Location("_MainTex"), 0);
        const auto uniform1f = Proc<void (*)(int32_t, float)>("glUniform1f");
        if (Location("_ArraySliceIndex") >= 0)
            uniform1f(Location("_ArraySliceIndex"), slice);
        if (Location("_faceIndex") >= 0)
            uniform1f(Location("_faceIndex"), face);
    }

    // The blit's quad: corners at z 0.1 with their texture coordinates.
    void DrawQuad()
    {
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        std::vector<float> vertices;
        for (const auto& corner : corners)
            for (float value : {corner[0], corner[1], 0.1f, 1.0f, corner[0], corner[1], 0.0f, 0.0f})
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
        for (uint32_t attribute : {0u, 1u})
        {
            gl().VertexAttribPointer(attribute, 4, kGLFloat, 0, 8 * sizeof(float),
                                     reinterpret_cast<const void*>(uintptr_t(attribute * 4 * sizeof(float))));
            gl().EnableVertexAttribArray(attribute);
        }
        gl().DrawArrays(kGLTriangles, 0, 6);
    }

    void Release()
    {
        gl().UseProgram(0);
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        m_Program = 0;
        if (m_Texture != 0)
            gl().DeleteTextures(1, &m_Texture);
        m_Texture = 0;
    }

    void TearDown() override
    {
        Release();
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
    uint32_t m_Texture = 0;
    uint32_t m_Target = 0;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
};

TEST_F(BlitShadersGL, EachKindCopiesItsSourceOverTheTarget)
{
    for (const KindCase& c : kKinds)
    {
        // The conversion draws each face in turn; the others draw once.
        const int rounds = c.source == Source::kCube ? 6 : 1;
        for (int face = 0; face < rounds; ++face)
        {
            SCOPED_TRACE(std::string(GetBuiltinBlitShaderName(c.kind)) + " face " + std::to_string(face));
            test::GLTestTarget target(gl(), kSize, kSize);
            ASSERT_TRUE(target.IsComplete());
            gl().ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            gl().Clear(test::gl::kColorBufferBit);
            MakeSource(c.source);
            ASSERT_TRUE(Link(GetBuiltinBlitProgramText(c.kind, test::DeviceKindOfLevel(Level()))));
            SetInputs(1.0f, float(face));
            DrawQuad();

            test::GLTestImage expected(kSize, kSize);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    test::GLTestColor t =
                        c.source == Source::kCube ? kFaces[face] : kTexels[(y < kSize / 2 ? 0 : 2) + (x < kSize / 2 ? 0 : 1)];
                    if (c.depth)
                        t = {t.r, t.r, t.r, t.r};
                    expected.Set(x, y, t);
                }
            EXPECT_TRUE(
                test::ImagesMatch(test::ReadGLTestPixels(gl(), 0, 0, kSize, kSize), expected, 0,
                                  std::string("BlitShaders-") + Level().name + "-" + std::to_string(c.kind) + "-" + std::to_string(face)));
            Release();
        }
    }
}

// "Hidden/BlitCopyWithDepth" over a target with a depth buffer cleared to 1: the colour texel
// lands in every pixel, and the depth texel's red channel becomes the pixel's depth, seen through
// a second quad of one colour drawn at a depth between the two the depth texture gives, with the
// depth test "less": it covers the left half (depth 0.8 there), not the right (0.2). ES 2 has no
// depth output: its copy writes the quad's own depth (near the front), so the second quad covers
// none of it.
TEST_F(BlitShadersGL, TheColourAndDepthCopyWritesItsColourAndItsDepthTexel)
{
    constexpr uint32_t kGLRenderbuffer = 0x8D41;
    constexpr uint32_t kGLDepthComponent16 = 0x81A5;
    constexpr uint32_t kGLDepthAttachment = 0x8D00;
    constexpr uint32_t kGLDepthTest = 0x0B71;
    constexpr uint32_t kGLDepthBufferBit = 0x0100;
    constexpr uint32_t kGLAlways = 0x0207;
    constexpr uint32_t kGLLess = 0x0201;
    const auto activeTexture = Proc<void (*)(uint32_t)>("glActiveTexture");
    const auto uniform1i = Proc<void (*)(int32_t, int32_t)>("glUniform1i");
    const auto enable = Proc<void (*)(uint32_t)>("glEnable");
    const auto disable = Proc<void (*)(uint32_t)>("glDisable");
    const auto depthFunc = Proc<void (*)(uint32_t)>("glDepthFunc");
    uint32_t depthBuffer = 0;
    test::GLTestTarget target(gl(), kSize, kSize);
    Proc<void (*)(int32_t, uint32_t*)>("glGenRenderbuffers")(1, &depthBuffer);
    Proc<void (*)(uint32_t, uint32_t)>("glBindRenderbuffer")(kGLRenderbuffer, depthBuffer);
    Proc<void (*)(uint32_t, uint32_t, int32_t, int32_t)>("glRenderbufferStorage")(kGLRenderbuffer, kGLDepthComponent16, kSize, kSize);
    Proc<void (*)(uint32_t, uint32_t, uint32_t, uint32_t)>("glFramebufferRenderbuffer")(test::gl::kFramebuffer, kGLDepthAttachment,
                                                                                         kGLRenderbuffer, depthBuffer);
    ASSERT_TRUE(target.IsComplete());
    gl().ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // GL's depth clear value is 1 unless set otherwise.
    gl().Clear(test::gl::kColorBufferBit | kGLDepthBufferBit);

    // The colour on unit 0; the depth texture on unit 1: red 0.8 on its left column, 0.2 on its right.
    MakeSource(Source::k2D);
    uint32_t depthTexture = 0;
    activeTexture(0x84C1);
    gl().GenTextures(1, &depthTexture);
    gl().BindTexture(kGLTexture2D, depthTexture);
    const uint8_t depthTexels[16] = {204, 0, 0, 255, 51, 0, 0, 255, 204, 0, 0, 255, 51, 0, 0, 255};
    gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 2, 2, 0, test::gl::kRGBA, test::gl::kUnsignedByte, depthTexels);
    PointSampled(kGLTexture2D);
    activeTexture(0x84C0);

    ASSERT_TRUE(Link(GetBlitCopyWithDepthProgramText(test::DeviceKindOfLevel(Level()))));
    SetInputs(0.0f, 0.0f);
    uniform1i(Location("_dname"), 1);
    enable(kGLDepthTest);
    depthFunc(kGLAlways);
    DrawQuad();
    Release();

    // The second quad: the plain copy of a one-texel texture, its depth 0.5 (z 0.1 through a
    // projection whose depth range puts it there).
    const test::GLTestColor flat{10, 240, 120, 255};
    gl().GenTextures(1, &m_Texture);
    gl().BindTexture(kGLTexture2D, m_Texture);
    const uint8_t flatTexel[4] = {flat.r, flat.g, flat.b, flat.a};
    gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), 1, 1, 0, test::gl::kRGBA, test::gl::kUnsignedByte, flatTexel);
    PointSampled(kGLTexture2D);
    ASSERT_TRUE(Link(GetBuiltinBlitProgramText(kBlitMaterialCopy, test::DeviceKindOfLevel(Level()))));
    SetInputs(0.0f, 0.0f);
    Matrix4x4f halfway = Matrix4x4f::identity;
    halfway.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -0.9f, 1.1f);
    gl().UniformMatrix4fv(Location("morix_MatrixVP"), 1, 0, halfway.GetPtr());
    depthFunc(kGLLess);
    DrawQuad();
    disable(kGLDepthTest);

    const bool writesDepth = HasArrays();
    test::GLTestImage expected(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const test::GLTestColor copied = kTexels[(y < kSize / 2 ? 0 : 2) + (x < kSize / 2 ? 0 : 1)];
            expected.Set(x, y, writesDepth && x < kSize / 2 ? flat : copied);
        }
    EXPECT_TRUE(test::ImagesMatch(test::ReadGLTestPixels(gl(), 0, 0, kSize, kSize), expected, 0,
                                  std::string("BlitCopyWithDepth-") + Level().name));
    gl().DeleteTextures(1, &depthTexture);
    Proc<void (*)(int32_t, const uint32_t*)>("glDeleteRenderbuffers")(1, &depthBuffer);
}

// The colour-and-depth copy's asset: its name, one pass with depth test always, depth writes on
// and no culling, the colour and depth textures, the three families' programs.
TEST(BlitShadersAsset, TheColourAndDepthCopyHasOnePassOverBothTextures)
{
    const ShaderAssetDesc asset = MakeBlitCopyWithDepthShaderAsset();
    EXPECT_EQ(asset.name, "Hidden/BlitCopyWithDepth");
    EXPECT_STREQ(GetBlitCopyWithDepthShaderName(), "Hidden/BlitCopyWithDepth");
    EXPECT_EQ(asset.blobs.platforms.size(), 3u);
    ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 1u);
    ASSERT_EQ(asset.parsedForm.m_SubShaders[0].m_Passes.size(), 1u);
    const SerializedPass& pass = asset.parsedForm.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(pass.m_State.zTest.val, float(kGfxCompareAlways));
    EXPECT_EQ(pass.m_State.zWrite.val, 1.0f);
    EXPECT_EQ(pass.m_State.culling.val, float(kGfxCullOff));
    ASSERT_EQ(asset.parsedForm.m_PropInfo.m_Props.size(), 2u);
    EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[0].m_Name, "_MainTex");
    EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[1].m_Name, "_dname");
}

// Each asset: its name, one pass with depth test always and no culling, depth writes only for
// the depth kinds, "_MainTex" of the dimension it samples, the three families' programs.
TEST(BlitShadersAsset, EachKindHasOnePassOverItsSource)
{
    const char* names[kBuiltinBlitShaderCount] = {"Hidden/BlitCopy",
                                                  "Hidden/VR/BlitTexArraySlice",
                                                  "Hidden/BlitCopyDepth",
                                                  "Hidden/ConvertTexture",
                                                  "Hidden/BlitToDepth",
                                                  "Hidden/BlitToDepth_MSAA",
                                                  "Hidden/VR/BlitTexArraySliceToDepth",
                                                  "Hidden/VR/BlitTexArraySliceToDepth_MSAA"};
    const SerializedTextureDimension dimensions[3] = {kSerializedTextureDimension2D, kSerializedTextureDimension2DArray,
                                                      kSerializedTextureDimensionCube};
    for (const KindCase& c : kKinds)
    {
        SCOPED_TRACE(c.kind);
        const ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(c.kind);
        EXPECT_EQ(asset.name, names[c.kind]);
        EXPECT_EQ(asset.blobs.platforms.size(), 3u);
        ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 1u);
        ASSERT_EQ(asset.parsedForm.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = asset.parsedForm.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.val, float(kGfxCompareAlways));
        EXPECT_EQ(pass.m_State.zWrite.val, c.depth ? 1.0f : 0.0f);
        EXPECT_EQ(pass.m_State.culling.val, float(kGfxCullOff));
        ASSERT_EQ(asset.parsedForm.m_PropInfo.m_Props.size(), 1u);
        EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[0].m_Name, "_MainTex");
        EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[0].m_DefTexture.m_TexDim, dimensions[static_cast<int>(c.source)]);
    }
    EXPECT_EQ(GetBuiltinBlitShaderName(kBlitMaterialKindCount), nullptr);
    EXPECT_TRUE(GetBuiltinBlitProgramText(static_cast<BlitMaterialKind>(-1), GfxDeviceRenderer::OpenGLCore).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
