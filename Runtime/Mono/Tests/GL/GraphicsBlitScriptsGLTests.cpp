// Blits from scripts (GraphicsTargetScripts.cs) on the OpenGL device (llvmpipe), from a seeded
// 64 x 64 RGBA32 texture (point filtering, clamped) into a 64 x 64 render texture, read back:
// - Graphics.Blit through the engine's own copy shader ("Hidden/BlitCopy", its stored asset)
//   gives the source texel for texel;
// - with scale (0.5, 0.25) and offset (0.5, 0.25) each pixel holds the texel that point
//   sampling at the scaled and offset centre of the pixel finds, worked out here;
// - through a material whose pass writes 1 - texel, every byte is 255 - c;
// - a command buffer run at once by Graphics.ExecuteCommandBuffer clears the target and blits
//   the source over it through a material that adds, so each byte is min(255, clear + c).
// Tolerance 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// Runs blits from C# scripts and compares the target's bytes with a picture computed on the CPU.
// SetUp fills a source texture from m_Texels and makes an empty target; each test then provides a
// shader, calls a script method through Script and reads the target with Drawn. The expected
// picture comes from FromSource, which reads the same m_Texels, so no stored reference image is
// needed. Tests that pass no material must call LoadCopyShader first, because the blit then finds
// its shader through the mapper that SetUp installs.
constexpr int kSize = 64;

// GLSL accepts nothing but blanks and comments before #version, so this line has to open the
// program text.
std::string Header(const test::GLTestLevelInfo& level) { return level.es ? "#version 300 es\n" : "#version 150\n"; }

// The blit quad's position through the view-projection, its texture coordinate through
// _MainTex_ST, and a fragment stage of the caller's.
std::string BlitProgram(const test::GLTestLevelInfo& level, const char* fragmentBody)
{
    // One text holds both stages, told apart by the VERTEX and FRAGMENT defines. The matrix is
    // four column vectors, so the position is the sum of the columns weighted by x, y and z, with
    // the last added whole because w is 1. The scale is in _MainTex_ST.xy and the offset in .zw.
    return Header(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "uniform vec4 _MainTex_ST;\n"
           "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 v_UV;\n"
           "void main()\n{\n"
           "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
           "    v_UV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    " +
           fragmentBody + "\n}\n#endif\n";
}

// Owns the textures, shaders and mapper of one test. Objects from Make go into m_Made, which
// TearDown empties in reverse, so later objects are deleted before the ones they may use.
class GraphicsBlitScriptsGLTest : public test::GLSceneTest
{
protected:
    GraphicsBlitScriptsGLTest() : GLSceneTest(kSize, kSize) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        // The surface map is a single shared instance. It is created only when there is none, and
        // the flag makes TearDown destroy only a map made here.
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Blit materials left from before are dropped after the mapper is swapped, so that the
        // next blit looks its shader up in this test's mapper.
        ClearBlitMaterials();

        // A fixed seed gives the same number sequence on each run. C++ doesn't fix which channel
        // takes which of the four numbers, but that doesn't matter, as the texture and the
        // expected picture both come from m_Texels.
        std::mt19937 random(197);
        m_Texels.resize(kSize * kSize);
        for (ColorRGBA32& texel : m_Texels)
            texel = ColorRGBA32(uint8_t(random() & 255), uint8_t(random() & 255), uint8_t(random() & 255), uint8_t(random() & 255));
        m_Source = Make<Texture2D>();
        // The texture is already in m_Made at this point, so TearDown deletes it even if the
        // assertion ends SetUp.
        ASSERT_TRUE(m_Source->InitTexture(kSize, kSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        m_Source->SetPixels32(0, m_Texels.data(), int32_t(m_Texels.size()));
        // Nearest filtering makes each sample exactly one texel. Any mixing of neighbours would
        // break the comparison at tolerance 0.
        m_Source->GetSettingsForWrite().filterMode = kTexFilterNearest;
        m_Source->GetSettingsForWrite().wrapU = m_Source->GetSettingsForWrite().wrapV = kTexWrapClamp;
        m_Source->Apply(false, false);
        m_Source->ApplySettings();

        m_Target = Make<RenderTexture>();
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        // The target needs no depth buffer, as the test passes neither test against depth nor
        // write it.
        m_Target->SetDepthFormat(kDepthFormatNone);
        m_Target->GetSettingsForWrite().filterMode = kTexFilterNearest;
        m_Target->ApplySettings();
    }
    void TearDown() override
    {
        // The active target is cleared first, since m_Target is among the objects deleted below.
        RenderTexture::SetActive(nullptr);
        // The blit materials are dropped while the shaders they were made from still exist.
        ClearBlitMaterials();
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            Object::Delete(*it);
        if (m_Mapper != nullptr)
        {
            // The previous mapper returns to its slot before this one is deleted, so the slot
            // never holds a deleted object.
            SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
            Object::Delete(m_Mapper);
        }
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        GLSceneTest::TearDown();
    }

    template<class T>
    T* Make()
    {
        auto* made = static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // Recording the object here hands it to TearDown; callers must not delete it themselves.
        m_Made.push_back(made);
        return made;
    }

    // The engine's copy shader, read from its stored bytes, listed by name.
    void LoadCopyShader()
    {
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        Shader* shader = test::LoadStoredShader(asset);
        m_Made.push_back(shader);
        m_Mapper->AddShader(shader);
    }

    // A material of one pass of the fragment body, blending as given (1, 0 replaces; 1, 1 adds).
    Material& MakeBlitMaterial(const char* name, const char* fragmentBody, float srcBlend, float destBlend)
    {
        // The pass ignores depth and culling, so the quad covers the target whatever its winding
        // or depth.
        ShaderPass* pass =
            test::MakeGLSLPass(GLSLProgramType(), name, BlitProgram(Level(), fragmentBody), {kGfxCompareAlways, false, kGfxCullOff});
        ShaderPassStateValues& values = pass->GetState().values;
        // Colour and alpha get the same factors because the comparisons include alpha. With 1 and
        // 1 the result is source plus target, and with 1 and 0 the target's old content is lost.
        values.rtBlend[0].srcBlend = values.rtBlend[0].srcBlendAlpha = ShaderFloatValue(srcBlend);
        values.rtBlend[0].destBlend = values.rtBlend[0].destBlendAlpha = ShaderFloatValue(destBlend);
        Shader* shader = test::MakeShaderOfPasses(name, {pass});
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        // Declares _MainTex as a 2D texture property with no texture set, so the shader knows the
        // property before the blit binds the source to it.
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        defaults->SetTextureValue(test::PropertyId("_MainTex"), unset);
        shader->GetRuntime()->SetDefaultProperties(defaults);
        // Gives up this function's own reference once the store has been handed to the shader's
        // runtime.
        defaults->Release();
        shader->GetRuntime()->ChooseSubShaders(shader);
        // Keep passes the shader to the base fixture, so it must not be put into m_Made as well or
        // it would be deleted twice.
        return MakeMaterial(Keep(shader), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    }

    // Each pixel's source texel through f.
    template<class F>
    GLTestImage FromSource(F f) const
    {
        // Calls f with each target pixel, and f returns the colour expected there. It may read any
        // source texel, which is how the scaled blit reuses it.
        GLTestImage image(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                image.Set(x, y, f(x, y));
        return image;
    }
    GLTestColor Texel(int x, int y) const
    {
        // Texels are stored row by row, so (x, y) = (3, 2) is entry 2 * 64 + 3 = 131.
        const ColorRGBA32& c = m_Texels[size_t(y * kSize + x)];
        return GLTestColor{c.r, c.g, c.b, c.a};
    }
    GLTestImage Drawn() { return ReadSurface(m_Target->GetColorSurfaceHandle()); }

    // Managed objects are passed as their pointers and floats as the address of a variable, which
    // must stay alive until the call returns.
    std::string Script(const char* method, std::vector<void*> arguments)
    {
        return test::CallForString("GraphicsTargetScripts", method, arguments.data(), int(arguments.size()));
    }
    MonoObject* Source() { return GetOrCreateManagedObject(m_Source); }
    MonoObject* Target() { return GetOrCreateManagedObject(m_Target); }

    // As members these two are set up before SetUp runs and undone after TearDown, so scripting
    // and the gamma colour space cover both. In gamma space the bytes pass through the blit
    // without an sRGB conversion.
    test::ScopedScriptingManager scripting;
    test::ScopedColorSpace gamma{kColorSpaceGamma};
    std::vector<ColorRGBA32> m_Texels;
    Texture2D* m_Source = nullptr;
    RenderTexture* m_Target = nullptr;

private:
    std::vector<Object*> m_Made;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    bool m_OwnsSurfaceMap = false;
};

TEST_F(GraphicsBlitScriptsGLTest, ABlitCopiesTheSourceTexelForTexel)
{
    LoadCopyShader();
    EXPECT_EQ(Script("Blit", {Source(), Target()}), "returned");
    EXPECT_TRUE(Matches(Drawn(), FromSource([&](int x, int y) { return Texel(x, y); }), 0));
}

// The pixel centre (x + 0.5) / 64 becomes u = 0.5 (x + 0.5) / 64 + 0.5 and v = 0.25 (y + 0.5) / 64
// + 0.25: texel 32 + floor((x + 0.5) / 2) across and 16 + floor((y + 0.5) / 4) up, never on a
// texel edge.
TEST_F(GraphicsBlitScriptsGLTest, AScaledAndOffsetBlitPointSamplesWhereTheCentresLand)
{
    LoadCopyShader();
    float scaleX = 0.5f, scaleY = 0.25f, offsetX = 0.5f, offsetY = 0.25f;
    EXPECT_EQ(Script("BlitScaled", {Source(), Target(), &scaleX, &scaleY, &offsetX, &offsetY}), "returned");
    const GLTestImage expected = FromSource([&](int x, int y) {
        // Pixel 0 lands at 32.25, texel 32, and pixel 63 at 63.75, texel 63. Upwards, row 63 lands
        // at 31.875, texel 31. The samples thus stay inside the source, and clamping never comes
        // into play.
        const int u = int(std::floor((0.5 * (x + 0.5) / kSize + 0.5) * kSize));
        const int v = int(std::floor((0.25 * (y + 0.5) / kSize + 0.25) * kSize));
        return Texel(u, v);
    });
    EXPECT_TRUE(Matches(Drawn(), expected, 0));
}

TEST_F(GraphicsBlitScriptsGLTest, ABlitThroughAnInvertingMaterialWritesTheComplement)
{
    // Factors 1 and 0 replace the target, so only the shader's output is left: a byte of 200 comes
    // out as 255 - 200 = 55, alpha included.
    Material& invert = MakeBlitMaterial("Test/Invert", "SV_Target0 = vec4(1.0) - texture(_MainTex, v_UV);", 1.0f, 0.0f);
    EXPECT_EQ(Script("BlitThrough", {Source(), Target(), GetOrCreateManagedObject(&invert)}), "returned");
    EXPECT_TRUE(Matches(Drawn(), FromSource([&](int x, int y) {
                            const GLTestColor c = Texel(x, y);
                            return GLTestColor{uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b), uint8_t(255 - c.a)};
                        }),
                        0));
}

TEST_F(GraphicsBlitScriptsGLTest, AnExecutedCommandBufferClearsAndBlitsAtOnce)
{
    const GLTestColor clear{12, 34, 56, 78};
    Material& add = MakeBlitMaterial("Test/Add", "SV_Target0 = texture(_MainTex, v_UV);", 1.0f, 1.0f);
    // Clear colours are passed as floats. Dividing by 255 makes each one land on its own byte
    // again in an 8-bit target, so 12 / 255 is stored as 12.
    float r = clear.r / 255.0f, g = clear.g / 255.0f, b = clear.b / 255.0f, a = clear.a / 255.0f;
    EXPECT_EQ(Script("ClearAndBlitNow", {Source(), Target(), GetOrCreateManagedObject(&add), &r, &g, &b, &a}), "returned");
    // The two bytes add up as ints and are capped before narrowing, as the blend is in the target:
    // 200 + 78 = 278 becomes 255, where a plain cast would wrap it to 22.
    const auto sum = [](uint8_t p, uint8_t q) { return uint8_t(std::min(255, p + q)); };
    EXPECT_TRUE(Matches(Drawn(), FromSource([&](int x, int y) {
                            const GLTestColor c = Texel(x, y);
                            return GLTestColor{sum(c.r, clear.r), sum(c.g, clear.g), sum(c.b, clear.b), sum(c.a, clear.a)};
                        }),
                        0));
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the buffer's target is not left active";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
