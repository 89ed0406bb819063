// Blits on the OpenGL device (llvmpipe, 64 x 64 back buffer): a 2 x 2 texture (point filtering)
// copied onto the back buffer through the built-in copy shader ("Hidden/BlitCopy", here a
// hand-written GLSL pass reading "_MainTex" and "_MainTex_ST"), with the caller's scale and
// offset, and through a material of two passes whose second adds its "_Color" (one quad, drawn
// once per pass). Expected images are the texels and sums worked out on the CPU; every value is
// k / 255, tolerance 0. Further: an 8 x 8 checker through the engine's own "Hidden/BlitCopy"
// (its stored asset, woken as the player wakes it) into a 32 x 32 render texture and back; a
// four-tap blit against the CPU average of the four texels each pixel's taps land on; the
// material's keywords choosing the pass's variant for the blit only; and a two-eye destination
// drawn side by side, every pass twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestXRDevice.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

std::string Header(const test::GLTestLevelInfo& level) { return level.es ? "#version 300 es\n" : "#version 150\n"; }

// The quad's position through the unit projection, its texture coordinate through _MainTex_ST.
const char* kBlitVertex = "#ifdef VERTEX\n"
                          "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                          "uniform vec4 _MainTex_ST;\n"
                          "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 v_UV;\n"
                          "void main()\n{\n"
                          "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                          "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                          "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
                          "    v_UV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
                          "}\n#endif\n";

std::string CopyProgram(const test::GLTestLevelInfo& level)
{
    return Header(level) + kBlitVertex +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = texture(_MainTex, v_UV);\n}\n#endif\n";
}

std::string AddColorProgram(const test::GLTestLevelInfo& level)
{
    return Header(level) + kBlitVertex +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = _Color;\n}\n#endif\n";
}

// Texels from the bottom row: a, b, then c, d.
const ColorRGBA32 kTexels[4] = {ColorRGBA32(200, 10, 30, 255), ColorRGBA32(20, 180, 60, 255), ColorRGBA32(90, 40, 220, 255),
                                ColorRGBA32(250, 250, 0, 255)};
const GLTestColor kAdded{40, 20, 10, 0};

class BlitGLTest : public test::GLDeviceTest
{
protected:
    BlitGLTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        m_Context.stateFlag = 1;
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();

        m_Source = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_TRUE(m_Source->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        m_Source->SetPixels32(0, kTexels, 4);
        m_Source->GetSettingsForWrite().filterMode = kTexFilterNearest;
        m_Source->Apply(false, false);
        m_Source->ApplySettings();
    }
    void TearDown() override
    {
        ClearBlitMaterials();
        for (Object* object : m_Made)
            Object::Delete(object);
        if (m_Source != nullptr)
            Object::Delete(m_Source);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLDeviceTest::TearDown();
    }

    // A shader of one sub-shader with a pass per program text; the second and later passes add
    // to what is drawn.
    Shader& MakeShader(const char* name, const std::vector<std::string>& programs)
    {
        std::vector<ShaderPass*> passes;
        for (size_t i = 0; i < programs.size(); ++i)
        {
            ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), name, programs[i], {kGfxCompareAlways, false, kGfxCullOff});
            ShaderPassStateValues& values = pass->GetState().values;
            if (i > 0)
            {
                values.rtBlend[0].srcBlend = values.rtBlend[0].srcBlendAlpha = ShaderFloatValue(1.0f);
                values.rtBlend[0].destBlend = values.rtBlend[0].destBlendAlpha = ShaderFloatValue(1.0f);
            }
            passes.push_back(pass);
        }
        Shader* shader = test::MakeShaderOfPasses(name, passes);
        ShaderRuntime* runtime = shader->GetRuntime();
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        defaults->SetTextureValue(test::PropertyId("_MainTex"), unset);
        runtime->SetDefaultProperties(defaults);
        defaults->Release();
        runtime->ChooseSubShaders(shader);
        m_Made.push_back(shader);
        m_Mapper->AddShader(shader);
        return *shader;
    }

    // A shader of one pass whose variants are chosen by keyword sets.
    Shader& MakeVariantShader(const char* name, const std::vector<test::GLSLPassVariant>& variants)
    {
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), name, variants, {kGfxCompareAlways, false, kGfxCullOff});
        Shader* shader = test::MakeShaderOfPasses(name, {pass});
        shader->GetRuntime()->ChooseSubShaders(shader);
        m_Made.push_back(shader);
        return *shader;
    }

    // The engine's blit shader of the kind, read from its stored bytes and woken as a loaded
    // asset is, listed by name.
    Shader& LoadBuiltinBlitShader(BlitMaterialKind kind)
    {
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kind);
        Shader* shader = test::LoadStoredShader(asset);
        m_Made.push_back(shader);
        m_Mapper->AddShader(shader);
        return *shader;
    }

    RenderTexture& MakeTarget(int size)
    {
        RenderTexture* target = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        target->SetWidth(size);
        target->SetHeight(size);
        target->SetDepthFormat(kDepthFormatNone);
        target->GetSettingsForWrite().filterMode = kTexFilterNearest;
        target->ApplySettings();
        m_Made.push_back(target);
        return *target;
    }

    Texture2D& MakeTexture(int width, int height, const std::vector<ColorRGBA32>& texels)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
        texture->GetSettingsForWrite().filterMode = kTexFilterNearest;
        texture->GetSettingsForWrite().wrapU = texture->GetSettingsForWrite().wrapV = kTexWrapClamp;
        texture->Apply(false, false);
        texture->ApplySettings();
        m_Made.push_back(texture);
        return *texture;
    }

    // 8 x 8 cells of two colours, (x + y) odd the second.
    static constexpr ColorRGBA32 kCheckerColors[2] = {ColorRGBA32(230, 40, 10, 255), ColorRGBA32(15, 90, 200, 255)};
    Texture2D& MakeChecker()
    {
        std::vector<ColorRGBA32> texels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                texels.push_back(kCheckerColors[(x + y) % 2]);
        return MakeTexture(8, 8, texels);
    }
    // The checker over the whole back buffer, 8 x 8 pixels a cell.
    static GLTestImage CheckerOnBackBuffer()
    {
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
        const int cell = kDeviceTargetSize / 8;
        for (int y = 0; y < kDeviceTargetSize; ++y)
            for (int x = 0; x < kDeviceTargetSize; ++x)
            {
                const ColorRGBA32& c = kCheckerColors[(x / cell + y / cell) % 2];
                image.Set(x, y, GLTestColor{c.r, c.g, c.b, c.a});
            }
        return image;
    }

    // Each pixel's texel of the source drawn over the whole target, plus what is added.
    static GLTestImage Expected(GLTestColor added)
    {
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
        for (int y = 0; y < kDeviceTargetSize; ++y)
            for (int x = 0; x < kDeviceTargetSize; ++x)
            {
                const ColorRGBA32& t = kTexels[(y < kDeviceTargetSize / 2 ? 0 : 2) + (x < kDeviceTargetSize / 2 ? 0 : 1)];
                image.Set(x, y,
                          GLTestColor{uint8_t(std::min(255, t.r + added.r)), uint8_t(std::min(255, t.g + added.g)),
                                      uint8_t(std::min(255, t.b + added.b)), uint8_t(std::min(255, t.a + added.a))});
            }
        return image;
    }

    testing::AssertionResult Matches(const GLTestImage& expected, const char* what)
    {
        return test::ImagesMatch(ReadBack(), expected, 0, std::string("BlitGLTest-") + what + "-" + Level().name);
    }

    ShaderPassContext m_Context{kMemShader};
    Texture2D* m_Source = nullptr;
    std::vector<Object*> m_Made;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(BlitGLTest, TheCopyShaderDrawsTheSourceOverTheTarget)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeShader("Hidden/BlitCopy", {CopyProgram(Level())});
    BlitTexture(m_Context, m_Source, nullptr);
    EXPECT_TRUE(Matches(Expected(GLTestColor{0, 0, 0, 0}), "copy"));
}

// Scale (0.5, 0.5) and offset (0.5, 0): every pixel samples the lower right texel.
TEST_F(BlitGLTest, ScaleAndOffsetReachTheShaderAsMainTexST)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeShader("Hidden/BlitCopy", {CopyProgram(Level())});
    BlitTexture(m_Context, m_Source, nullptr, 0, Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.0f));
    const ColorRGBA32& b = kTexels[1];
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, GLTestColor{b.r, b.g, b.b, b.a}), "scale-offset"));
}

// Every pass of a material draws the one quad: the copy, then its colour added.
TEST_F(BlitGLTest, EveryPassOfAMaterialDrawsTheQuad)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Shader& shader = MakeShader("Test/TwoPassBlit", {CopyProgram(Level()), AddColorProgram(Level())});
    Material* material = Material::CreateWithShader(&shader, kHideFlagNone);
    m_Made.push_back(material);
    material->SetColor(FastPropertyName("_Color"), ColorRGBA(kAdded.r / 255.0f, kAdded.g / 255.0f, kAdded.b / 255.0f, kAdded.a / 255.0f));
    BlitWithMaterialPass(m_Context, m_Source, nullptr, 0, *material, -1, kBlitBindDestination);
    EXPECT_TRUE(Matches(Expected(kAdded), "two-passes"));

    // One pass alone, and a pass past the last refused with its message.
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    BlitWithMaterialPass(m_Context, m_Source, nullptr, 0, *material, 0, kBlitBindDestination);
    EXPECT_TRUE(Matches(Expected(GLTestColor{0, 0, 0, 0}), "first-pass"));
    test::LogCapture log;
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    BlitWithMaterialPass(m_Context, m_Source, nullptr, 0, *material, 2, kBlitBindDestination);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Invalid pass number (2) for Graphics.Blit (Material \"Test/TwoPassBlit\" with 2 passes)"});
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, GLTestColor{0, 0, 0, 0}), "bad-pass"));
}

TEST_F(BlitGLTest, WithoutTheCopyShaderNothingIsDrawn)
{
    test::LogCapture log;
    BlitTexture(m_Context, m_Source, nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unable to blit. Shader is not yet initialized!"});
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, GLTestColor{0, 0, 0, 0}), "no-shader"));
}
// 8 x 8 cells of two colours, (x + y) odd the second, copied by the engine's copy shader into a
// 32 x 32 texture (4 x 4 pixels a cell) and from there onto the 64 x 64 back buffer.
TEST_F(BlitGLTest, TheBuiltinCopyShaderCopiesACheckerIntoATextureAndBack)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    LoadBuiltinBlitShader(kBlitMaterialCopy);
    Texture2D& checker = MakeChecker();
    RenderTexture& middle = MakeTarget(32);
    BlitTexture(m_Context, &checker, &middle);
    BlitTexture(m_Context, &middle, nullptr);
    const GLTestImage expected = CheckerOnBackBuffer();
    EXPECT_TRUE(Matches(expected, "checker"));
}

// A render texture written by a blit from another render texture, then shown on the back
// buffer: the checker arrives through both targets unchanged.
TEST_F(BlitGLTest, ARenderTextureWrittenByABlitFromAnotherIsShownAsWritten)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    LoadBuiltinBlitShader(kBlitMaterialCopy);
    Texture2D& checker = MakeChecker();
    const bool ownPool = TempRenderTexturePool::Instance() == nullptr;
    if (ownPool)
        TempRenderTexturePool::CreateInstance();
    RenderTexture* first = TempRenderTexturePool::Instance()->GetWithParameters(32, 32, 0, 0, kTempRequestNone, 0, 1, kRTMemorylessNone);
    ASSERT_NE(first, nullptr);
    RenderTexture& second = MakeTarget(32);
    BlitTexture(m_Context, &checker, first);
    BlitTexture(m_Context, first, &second);
    TempRenderTexturePool::Instance()->Release(first);
    BlitTexture(m_Context, &second, nullptr);
    const GLTestImage expected = CheckerOnBackBuffer();
    EXPECT_TRUE(Matches(expected, "two-targets"));
    if (ownPool)
        TempRenderTexturePool::Destroy();
}

// Four taps at pixel offsets (0, 0), (1, 0), (0, 1), (1, 1) of a 4 x 4 source: each pixel is the
// mean of the 2 x 2 texels from the one under it (clamped at the edges). Texel values are
// multiples of 4, so the mean is exact.
TEST_F(BlitGLTest, AMultiTapBlitAveragesItsTapsAndLeavesTheOffsetsOnTheMaterial)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    std::string program =
        Header(Level()) +
        "#ifdef VERTEX\n"
        "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
        "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nin vec2 in_TEXCOORD1;\nin vec2 in_TEXCOORD2;\nin vec2 in_TEXCOORD3;\n"
        "out vec2 v_T0;\nout vec2 v_T1;\nout vec2 v_T2;\nout vec2 v_T3;\n"
        "void main()\n{\n"
        "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
        "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
        "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
        "    v_T0 = in_TEXCOORD0; v_T1 = in_TEXCOORD1; v_T2 = in_TEXCOORD2; v_T3 = in_TEXCOORD3;\n"
        "}\n#endif\n"
        "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\n"
        "in vec2 v_T0;\nin vec2 v_T1;\nin vec2 v_T2;\nin vec2 v_T3;\nout vec4 SV_Target0;\n"
        "void main()\n{\n"
        "    SV_Target0 = 0.25 * (texture(_MainTex, v_T0) + texture(_MainTex, v_T1) + texture(_MainTex, v_T2) +\n"
        "                         texture(_MainTex, v_T3));\n"
        "}\n#endif\n";
    Shader& shader = MakeShader("Test/FourTaps", {program});
    Material* material = Material::CreateWithShader(&shader, kHideFlagNone);
    m_Made.push_back(material);
    std::vector<ColorRGBA32> texels;
    for (int i = 0; i < 16; ++i)
        texels.push_back(ColorRGBA32(uint8_t(4 * ((i * 13) % 64)), uint8_t(4 * ((i * 7 + 5) % 64)), uint8_t(4 * ((i * 29 + 3) % 64)), 252));
    Texture2D& source = MakeTexture(4, 4, texels);
    // What the material held before is not what the blit reads, and is gone afterwards.
    material->SetTexture(FastPropertyName("_MainTex"), m_Source);
    const Vector2f taps[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f)};
    BlitMultiTap(m_Context, &source, nullptr, 0, *material, 4, taps);

    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            int sum[4] = {};
            for (const Vector2f& tap : taps)
            {
                const int tx = std::min(3, x * 4 / kDeviceTargetSize + int(tap.x));
                const int ty = std::min(3, y * 4 / kDeviceTargetSize + int(tap.y));
                const ColorRGBA32& t = texels[size_t(ty * 4 + tx)];
                sum[0] += t.r, sum[1] += t.g, sum[2] += t.b, sum[3] += t.a;
            }
            expected.Set(x, y, GLTestColor{uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4), uint8_t(sum[3] / 4)});
        }
    EXPECT_TRUE(Matches(expected, "multi-tap"));
    const ColorRGBA offsets = material->GetColor(FastPropertyName("_BlurOffsets"));
    EXPECT_EQ(offsets, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), nullptr);

    // The first tap's offset is what the material keeps.
    const Vector2f moved[1] = {Vector2f(2.0f, -1.0f)};
    BlitMultiTap(m_Context, &source, nullptr, 0, *material, 1, moved);
    EXPECT_EQ(material->GetColor(FastPropertyName("_BlurOffsets")), ColorRGBA(2.0f, -1.0f, 0.0f, 0.0f));
}

// The material's keyword picks the pass's second variant for the blit; the set the caller passed
// is the same afterwards.
TEST_F(BlitGLTest, TheMaterialsKeywordsChooseTheVariantAndTheCallersSetIsKept)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    ShaderKeywordSet hdr;
    hdr.Enable(kShaderKeywordHdrOn);
    Shader& shader = MakeVariantShader("Test/KeywordBlit", {{ShaderKeywordSet(), AddColorProgram(Level())}, {hdr, CopyProgram(Level())}});
    Material* material = Material::CreateWithShader(&shader, kHideFlagNone);
    m_Made.push_back(material);
    material->SetColor(FastPropertyName("_Color"), ColorRGBA(kAdded.r / 255.0f, kAdded.g / 255.0f, kAdded.b / 255.0f, kAdded.a / 255.0f));
    BlitWithMaterialPass(m_Context, m_Source, nullptr, 0, *material, -1, kBlitBindDestination | kBlitSetMainTexture);
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, kAdded), "no-keyword"));

    material->EnableKeyword(String("MORIX_HDR_ON"));
    const ShaderKeywordSet before = m_Context.keywords;
    BlitWithMaterialPass(m_Context, m_Source, nullptr, 0, *material, -1, kBlitBindDestination | kBlitSetMainTexture);
    EXPECT_TRUE(Matches(Expected(GLTestColor{0, 0, 0, 0}), "material-keyword"));
    EXPECT_EQ(m_Context.keywords, before);
}

// The scale-offsets a blit reads, as colour: r and g the material's second texture's (its y and
// w), b and a the source's (its x and z). The material's own (0.2, 0.6, 0.4, 0.8) gives way to
// the eye's: the whole texture without an XR device, eye 0's part of the eye textures with one;
// the source keeps the caller's, within that part for a stereo source. Every value is k / 255.
TEST_F(BlitGLTest, AnXRDeviceGivesTheMaterialsTexturesAndAStereoSourceTheEyesScaleOffset)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const std::string program = Header(Level()) + kBlitVertex +
                                "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _MainTex_ST;\nuniform vec4 _Other_ST;\n"
                                "out vec4 SV_Target0;\n"
                                "void main()\n{\n    SV_Target0 = vec4(_Other_ST.y, _Other_ST.w, _MainTex_ST.x, _MainTex_ST.z);\n}\n#endif\n";
    Shader& shader = MakeShader("Test/ScaleOffsets", {program});
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    TexturePropertyValue unset;
    unset.binding.dimension = kTexDim2D;
    defaults->SetTextureValue(test::PropertyId("_MainTex"), unset);
    defaults->SetTextureValue(test::PropertyId("_Other"), unset);
    shader.GetRuntime()->SetDefaultProperties(defaults);
    defaults->Release();
    Material* material = Material::CreateWithShader(&shader, kHideFlagNone);
    m_Made.push_back(material);
    material->SetTextureScaleOffset(FastPropertyName("_Other"), Vector2f(0.2f, 0.6f), Vector2f(0.4f, 0.8f));
    RenderTexture& stereo = MakeTarget(4);
    stereo.SetVRUsage(1);

    struct Case
    {
        const char* what;
        bool xr;
        bool stereoSource;
        GLTestColor expected;
    };
    for (const Case& c : {Case{"no-xr", false, false, {255, 0, 255, 0}}, Case{"xr", true, false, {102, 255, 255, 0}},
                          Case{"xr-stereo-source", true, true, {102, 255, 153, 51}}})
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<test::TestXRDevice> xr;
        if (c.xr)
        {
            xr = std::make_unique<test::TestXRDevice>();
            xr->eyeTextureScaleOffset = Vector4f(0.6f, 0.4f, 0.2f, 1.0f);
        }
        Texture* source = c.stereoSource ? static_cast<Texture*>(&stereo) : static_cast<Texture*>(m_Source);
        BlitWithMaterialPass(m_Context, source, nullptr, 0, *material, 0, kBlitBindDestination);
        EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, c.expected), c.what));
    }
}

// A two-eye destination saves the device's stereo matrices before the blit draws, and the blit
// does not put them back.
TEST_F(BlitGLTest, ATwoEyeDestinationSavesTheStereoMatrices)
{
    LoadBuiltinBlitShader(kBlitMaterialCopy);
    Matrix4x4f before;
    before.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f after;
    after.SetTranslate(Vector3f(-4.0f, 5.0f, -6.0f));
    m_Device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, before);
    RenderTexture& eyes = MakeTarget(kDeviceTargetSize);
    eyes.SetVRUsage(2);
    BlitTexture(m_Context, m_Source, &eyes);
    m_Device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, after);
    EXPECT_EQ(m_Device->GetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView), after) << "not put back by the blit";
    m_Device->RestoreStereoMatrices();
    EXPECT_EQ(m_Device->GetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView), before);
}

// A two-eye destination of one slice: side by side, so the adding pass lands twice; the device
// stays in that mode with its keyword set. An ordinary destination switches stereo off again.
TEST_F(BlitGLTest, ATwoEyeDestinationDrawsEveryPassTwiceSideBySide)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    LoadBuiltinBlitShader(kBlitMaterialCopy);
    Shader& shader = MakeShader("Test/AddBlit", {CopyProgram(Level()), AddColorProgram(Level())});
    Material* material = Material::CreateWithShader(&shader, kHideFlagNone);
    m_Made.push_back(material);
    material->SetColor(FastPropertyName("_Color"), ColorRGBA(kAdded.r / 255.0f, kAdded.g / 255.0f, kAdded.b / 255.0f, kAdded.a / 255.0f));
    RenderTexture& eyes = MakeTarget(kDeviceTargetSize);
    eyes.SetVRUsage(2);
    RenderTexture::SetActive(&eyes);
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    BlitWithMaterialPass(m_Context, m_Source, &eyes, 0, *material, 1, kBlitBindDestination);
    EXPECT_EQ(m_Device->GetSinglePassStereo(), kSinglePassStereoSideBySide);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kShaderKeywordSinglePassStereo));

    RenderTexture& plain = MakeTarget(kDeviceTargetSize);
    BlitTexture(m_Context, &eyes, &plain);
    EXPECT_EQ(m_Device->GetSinglePassStereo(), kSinglePassStereoNone);
    BlitTexture(m_Context, &plain, nullptr);
    const GLTestColor twice{uint8_t(2 * kAdded.r), uint8_t(2 * kAdded.g), uint8_t(2 * kAdded.b), uint8_t(2 * kAdded.a)};
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, twice), "side-by-side"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
