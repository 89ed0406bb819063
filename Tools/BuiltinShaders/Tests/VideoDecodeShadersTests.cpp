// "Hidden/VideoDecode" compiled for the test context's family (GLSL 1.50 core, ES 3.00, ES 1.00)
// and drawn as the blit draws it: one quad over a target of the frame's size through the unit
// orthographic projection, "_MainTex", "_SecondTex", "_ThirdTex" on units 0 to 2. The planes
// are random and go up as RGBA textures with the plane's value in alpha and noise in the other
// channels (the single-channel alpha format samples as (0, 0, 0, a); the noise shows a pass
// reading the wrong channel). Expected: the CPU conversion's NumPy model (the video module's
// ycbcr_model.py) over the same planes, within 1 per channel; the flipped passes against the
// model's rows upside down.
#include "Tools/BuiltinShaders/VideoDecodeShaders.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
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

// One plane of samples, `width` x `height`, rows from the bottom of the texture.
struct Plane
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> samples;

    Plane(int32_t w, int32_t h, std::mt19937& random) : width(w), height(h), samples(static_cast<size_t>(w * h))
    {
        for (uint8_t& s : samples)
            s = static_cast<uint8_t>(random());
    }
};

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

class VideoDecodeShadersGL : public test::GLTest
{
protected:
    template<class Function>
    Function Proc(const char* name)
    {
        return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    }

    // RGBA texels as given, point sampled and clamped.
    void MakeTexture(uint32_t unit, int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
    {
        Proc<void (*)(uint32_t)>("glActiveTexture")(kGLTexture0 + unit);
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(kGLTexture2D, texture);
        gl().TexImage2D(kGLTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), width, height, 0, test::gl::kRGBA, test::gl::kUnsignedByte,
                        rgba.data());
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapS, kGLClampToEdge);
        gl().TexParameteri(kGLTexture2D, kGLTextureWrapT, kGLClampToEdge);
        m_Textures.push_back(texture);
    }

    // A plane as the alpha format samples it: its value in alpha, noise elsewhere.
    void MakePlaneTexture(uint32_t unit, const Plane& plane, std::mt19937& random)
    {
        std::vector<uint8_t> rgba;
        for (uint8_t s : plane.samples)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), s});
        MakeTexture(unit, plane.width, plane.height, rgba);
    }

    bool UseProgram(int32_t pass)
    {
        const std::string program = GetVideoDecodeProgramText(pass, test::DeviceKindOfLevel(Level()));
        if (program.empty())
            return false;
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        m_Program =
            test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                    test::GLSLStageText(program, "FRAGMENT", Level().es), {{0, "in_POSITION0"}, {1, "in_TEXCOORD0"}});
        if (m_Program == 0)
            return false;
        gl().UseProgram(m_Program);
        const auto location = [&](const char* name) { return gl().GetUniformLocation(m_Program, name); };
        const auto uniform1i = Proc<void (*)(int32_t, int32_t)>("glUniform1i");
        Matrix4x4f unitOrtho = Matrix4x4f::identity;
        unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        gl().UniformMatrix4fv(location("morix_MatrixVP"), 1, 0, unitOrtho.GetPtr());
        gl().UniformMatrix4fv(location("morix_ObjectToWorld"), 1, 0, Matrix4x4f::identity.GetPtr());
        gl().Uniform4f(location("_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
        uniform1i(location("_MainTex"), 0);
        uniform1i(location("_SecondTex"), 1);
        uniform1i(location("_ThirdTex"), 2);
        Proc<void (*)(int32_t, float)>("glUniform1f")(location("_AlphaParam"), 1.0f);
        return true;
    }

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

    void DeleteTextures()
    {
        if (!m_Textures.empty())
            gl().DeleteTextures(int32_t(m_Textures.size()), m_Textures.data());
        m_Textures.clear();
    }

    void TearDown() override
    {
        gl().UseProgram(0);
        if (m_Program != 0)
            gl().DeleteProgram(m_Program);
        DeleteTextures();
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

TEST_F(VideoDecodeShadersGL, EveryPassCompilesForTheContextsFamily)
{
    for (int32_t pass = 0; pass < kVideoDecodeShaderPassCount; ++pass)
        EXPECT_TRUE(UseProgram(pass)) << GetVideoDecodeShaderPassName(pass);
}

// The planar and semi-planar passes over random planes against the CPU conversion's model.
TEST_F(VideoDecodeShadersGL, PlanarPassesMatchTheCpuConversion)
{
    struct Case
    {
        int32_t pass;
        int32_t width, height;
        // The chroma planes' width: the colour's half (rounded up) or the whole colour width
        // (the frame queue's planes with alpha beside the luma).
        bool wideChroma;
    };
    const Case cases[] = {
        {0, 64, 48, false}, {0, 65, 33, false}, {1, 64, 48, true},  {1, 65, 33, true},  {2, 64, 48, false},
        {2, 65, 33, false}, {5, 64, 48, false}, {5, 65, 33, false}, {6, 64, 48, false}, {6, 65, 33, false},
    };
    std::mt19937 random(484u);
    for (const Case& c : cases)
    {
        // ES 1.00 has no texel fetch: the normalised coordinate picks the chroma texel x / 2 only
        // for even sizes.
        if (Level().es && Level().major == 2 && (c.width % 2 != 0 || c.height % 2 != 0))
            continue;
        const std::string trace = std::string(GetVideoDecodeShaderPassName(c.pass)) + " " + std::to_string(c.width) + " x " +
                                  std::to_string(c.height) + " " + Level().name;
        SCOPED_TRACE(trace);
        const bool alpha = c.pass == 1 || c.pass == 2 || c.pass == 6;
        const bool flipped = c.pass >= 5;
        const int32_t chromaWidth = c.wideChroma ? c.width : (c.width + 1) / 2;
        const int32_t chromaHeight = (c.height + 1) / 2;
        const Plane y(alpha ? 2 * c.width : c.width, c.height, random);
        const Plane cb(chromaWidth, chromaHeight, random);
        const Plane cr(chromaWidth, chromaHeight, random);
        ASSERT_TRUE(UseProgram(c.pass));
        // The target first: making it binds its texture on the active unit.
        test::GLTestTarget target(gl(), c.width, c.height);
        ASSERT_TRUE(target.IsComplete());
        DeleteTextures();
        MakePlaneTexture(0, y, random);
        if (c.pass >= 5)
        {
            // Cb and Cr interleaved in red and green.
            std::vector<uint8_t> rgba;
            for (size_t i = 0; i < cb.samples.size(); ++i)
                rgba.insert(rgba.end(), {cb.samples[i], cr.samples[i], static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
            MakeTexture(1, chromaWidth, chromaHeight, rgba);
        }
        else
        {
            MakePlaneTexture(1, cb, random);
            MakePlaneTexture(2, cr, random);
        }
        gl().ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl().Clear(test::gl::kColorBufferBit);
        DrawQuad();

        std::ostringstream input;
        input << c.width << " " << c.height << " " << (alpha ? 1 : 0) << " " << Hex(y.samples) << " " << y.width << " " << Hex(cb.samples)
              << " " << Hex(cr.samples) << " " << chromaWidth << " - 0\n";
        std::istringstream output(test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/ycbcr_model.py", {}, input.str()));
        std::string hex;
        int saturating = 0;
        ASSERT_TRUE(static_cast<bool>(output >> hex >> saturating));
        ASSERT_EQ(hex.size(), static_cast<size_t>(8 * c.width * c.height));
        test::GLTestImage expected(c.width, c.height);
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x)
            {
                // A flipped pass draws the frame's last row at the bottom.
                const int32_t source = flipped ? c.height - 1 - row : row;
                uint8_t rgba[4];
                for (int k = 0; k < 4; ++k)
                    rgba[k] = static_cast<uint8_t>(
                        std::stoi(hex.substr(static_cast<size_t>(8 * (source * c.width + x) + 2 * k), 2), nullptr, 16));
                expected.Set(x, row, {rgba[0], rgba[1], rgba[2], rgba[3]});
            }
        EXPECT_TRUE(test::ImagesMatch(test::ReadGLTestPixels(gl(), 0, 0, c.width, c.height), expected, 1,
                                      "VideoDecode-" + std::to_string(c.pass) + "-" + std::to_string(c.width) + "-" + Level().name));
    }
}

// The RGBA passes: the frame upside down, the split frame's alpha from its right half (red),
// the composite as it is with its alpha times "_AlphaParam" (no blending here: the raw program).
TEST_F(VideoDecodeShadersGL, RgbaPassesFlipAndSplit)
{
    constexpr int32_t kWidth = 16, kHeight = 8;
    std::mt19937 random(4840u);
    std::vector<uint8_t> frame(static_cast<size_t>(4 * 2 * kWidth * kHeight));
    for (uint8_t& b : frame)
        b = static_cast<uint8_t>(random());
    struct Case
    {
        int32_t pass;
        float alphaParam;
    };
    for (const Case& c : {Case{3, 1.0f}, Case{4, 1.0f}, Case{7, 1.0f}, Case{7, 0.5f}})
    {
        SCOPED_TRACE(std::string(GetVideoDecodeShaderPassName(c.pass)) + " " + std::to_string(c.alphaParam));
        const bool split = c.pass == 4;
        const int32_t textureWidth = split ? 2 * kWidth : kWidth;
        ASSERT_TRUE(UseProgram(c.pass));
        Proc<void (*)(int32_t, float)>("glUniform1f")(gl().GetUniformLocation(m_Program, "_AlphaParam"), c.alphaParam);
        test::GLTestTarget target(gl(), kWidth, kHeight);
        ASSERT_TRUE(target.IsComplete());
        DeleteTextures();
        MakeTexture(0, textureWidth, kHeight, std::vector<uint8_t>(frame.begin(), frame.begin() + 4 * textureWidth * kHeight));
        gl().Clear(test::gl::kColorBufferBit);
        DrawQuad();
        test::GLTestImage expected(kWidth, kHeight);
        for (int32_t row = 0; row < kHeight; ++row)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const int32_t source = c.pass == 7 ? row : kHeight - 1 - row;
                const uint8_t* texel = &frame[static_cast<size_t>(4 * (source * textureWidth + x))];
                const uint8_t alpha = split ? frame[static_cast<size_t>(4 * (source * textureWidth + kWidth + x))] : texel[3];
                expected.Set(x, row, {texel[0], texel[1], texel[2], test::GLTestUnorm8(float(alpha) / 255.0f * c.alphaParam)});
            }
        EXPECT_TRUE(test::ImagesMatch(test::ReadGLTestPixels(gl(), 0, 0, kWidth, kHeight), expected, 1,
                                      "VideoDecode-rgba-" + std::to_string(c.pass) + "-" + Level().name));
    }
}

// The asset: the name, eight passes in order under their names, each running its own program,
// the composite alone blending and depth-tested, and the five properties.
TEST(VideoDecodeShaderAsset, NamesItsPassesInOrderAndDeclaresItsProperties)
{
    const ShaderAssetDesc asset = MakeVideoDecodeShaderAsset();
    EXPECT_EQ(asset.name, "Hidden/VideoDecode");
    ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 1u);
    const auto& passes = asset.parsedForm.m_SubShaders[0].m_Passes;
    const char* const names[] = {"YCbCr_TO_RGB1",
                                 "YCbCrA_TO_RGBAFull",
                                 "YCbCrA_TO_RGBA",
                                 "Flip_RGBA_To_RGBA",
                                 "Flip_RGBASplit_To_RGBA",
                                 "Flip_SemiPlanarYCbCr_To_RGB1",
                                 "Flip_SemiPlanarYCbCrA_To_RGBA",
                                 "Composite_RGBA_TO_RGBA"};
    ASSERT_EQ(passes.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(std::string(passes[i].m_Name.c_str()), names[i]);
        EXPECT_EQ(std::string(passes[i].m_State.m_Name.c_str()), names[i]);
        ASSERT_EQ(passes[i].m_Programs[kShaderStageVertex].m_SubPrograms.size(), 1u);
        EXPECT_EQ(passes[i].m_Programs[kShaderStageVertex].m_SubPrograms[0].m_BlobIndex, 2 * i);
        EXPECT_EQ(passes[i].m_Programs[kShaderStageFragment].m_SubPrograms[0].m_BlobIndex, 2 * i + 1);
        // The conversions ignore depth; the composite tests and writes it (the camera planes).
        EXPECT_EQ(passes[i].m_State.zTest.val, float(i == 7 ? kGfxCompareLessEqual : kGfxCompareAlways));
        EXPECT_EQ(passes[i].m_State.zWrite.val, i == 7 ? 1.0f : 0.0f);
        EXPECT_EQ(passes[i].m_State.rtBlend[0].destBlend.val, float(i == 7 ? kShaderBlendOneMinusSrcAlpha : kShaderBlendZero));
        EXPECT_EQ(GetVideoDecodeShaderPassName(static_cast<int32_t>(i)), std::string(names[i]));
    }
    EXPECT_EQ(std::string(GetVideoDecodeShaderPassName(8)), "");
    EXPECT_TRUE(GetVideoDecodeProgramText(8, GfxDeviceRenderer::OpenGLCore).empty());
    EXPECT_TRUE(GetVideoDecodeProgramText(0, GfxDeviceRenderer::Null).empty());
    std::set<std::string> properties;
    for (const SerializedProperty& property : asset.parsedForm.m_PropInfo.m_Props)
        properties.insert(property.m_Name.c_str());
    EXPECT_EQ(properties, (std::set<std::string>{"_MainTex", "_SecondTex", "_ThirdTex", "_AlphaParam", "_RightEyeUVOffset"}));
}
// The Vulkan family compiles the same texts: every pass passes glslang and spirv-val.
TEST(VideoDecodeShaderAsset, EveryPassCompilesForVulkan)
{
    for (int32_t pass = 0; pass < kVideoDecodeShaderPassCount; ++pass)
    {
        SPIRVProgram program;
        std::string log;
        EXPECT_TRUE(CompileSPIRVProgram(GetVideoDecodeProgramBody(pass), program, log))
            << GetVideoDecodeShaderPassName(pass) << ": " << log;
        // Each resource a descriptor of its own (set and binding): a texture the pass does not
        // sample must not land on another's binding.
        std::map<uint32_t, std::string> slots;
        const auto claim = [&](uint32_t word, const std::string& name) {
            const auto [at, fresh] = slots.emplace(word & 0x7FFFFFu, name);
            EXPECT_TRUE(fresh) << GetVideoDecodeShaderPassName(pass) << ": " << name << " and " << at->second << " share set "
                               << ((word >> 16) & 0x7Fu) << " binding " << (word & 0xFFFFu);
        };
        for (const SPIRVConstantBufferDesc& buffer : program.reflection.constantBuffers)
            claim(buffer.bindingWord, buffer.name);
        for (const SPIRVTextureDesc& texture : program.reflection.textures)
            claim(texture.bindingWord, texture.name);
    }
    EXPECT_TRUE(GetVideoDecodeProgramBody(-1).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
