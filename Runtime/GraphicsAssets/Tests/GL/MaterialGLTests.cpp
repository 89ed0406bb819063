// A material's pass drawn on the OpenGL device on llvmpipe into its 64 x 64 back buffer: a
// shader built in code whose one pass outputs the uniform "_Color", declared as a colour with
// the material's value saved. Expected bytes come from the value itself (round(255 x c)), or
// from the engine's gamma-to-linear curve in linear colour space, where the store keeps the
// colour linear and the target does no conversion; tolerance 1 (the driver's rounding).

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

std::string UnlitColorProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main()\n{\n"
            "    SV_Target0 = _Color;\n}\n#endif\n";
    return text;
}

class MaterialGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ClearDeviceTarget();
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
        m_Context.stateFlag = 1;
    }

    void TearDown() override
    {
        if (m_Material != nullptr)
            Object::Delete(m_Material);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        GLDeviceTest::TearDown();
    }

    // The unlit shader: one sub-shader, one pass, "_Color" declared as a white colour.
    void MakeMaterial(const ColorRGBA& color)
    {
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Unlit", UnlitColorProgram(Level()), {kGfxCompareAlways, false});
        m_Shader = test::MakeShaderOfPasses("Test/Unlit", {pass});
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        defaults->SetVector(test::PropertyId("_Color"), Vector4f(1, 1, 1, 1), kShaderPropertyFlagColor);
        m_Shader->GetRuntime()->SetDefaultProperties(defaults);
        defaults->Release();
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
        m_Material->SetColor(FastPropertyName::FromId(test::PropertyId("_Color")), color);
    }

    void DrawFullTarget()
    {
        m_Material->SetPassOfSubShader(0, m_Context, 0, true);
        DrawClipRectangle(m_Declaration, -1, -1, 1, 1);
    }

    testing::AssertionResult Matches(GLTestColor color, const char* what)
    {
        const GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, color);
        return test::ImagesMatch(ReadBack(), expected, 1, std::string("MaterialGLTest-") + what + "-" + Level().name);
    }

    static uint8_t Byte(float value) { return static_cast<uint8_t>(std::lround(255.0f * value)); }

    ShaderPassContext m_Context{kMemShader};
    VertexDeclaration* m_Declaration = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};

const ColorRGBA kColor(0.2f, 0.4f, 0.6f, 0.8f);

TEST_F(MaterialGLTest, GammaColourSpaceDrawsTheColourAsSet)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeMaterial(kColor);
    DrawFullTarget();
    EXPECT_TRUE(Matches(GLTestColor{Byte(kColor.r), Byte(kColor.g), Byte(kColor.b), Byte(kColor.a)}, "gamma"));
}

TEST_F(MaterialGLTest, LinearColourSpaceDrawsTheLinearColourIntoAPlainTarget)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    MakeMaterial(kColor);
    DrawFullTarget();
    EXPECT_TRUE(Matches(GLTestColor{Byte(GammaToLinearSpace(kColor.r)), Byte(GammaToLinearSpace(kColor.g)),
                                    Byte(GammaToLinearSpace(kColor.b)), Byte(kColor.a)},
                        "linear"));
}

// Texture properties the material never set, drawn: "_MainTex" declared with the default
// "white" and "_Tint" with "grey" sample the engine's built-in white and grey textures (all 255,
// all 127), not the grey default of their dimension (128). The left half shows
// texture(_MainTex) x _Color, the right half texture(_Tint); tolerance 1.
std::string UnsetTexturesProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nout vec2 v_UV;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n"
            "    v_UV = in_POSITION0.xy * 0.5 + 0.5;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nuniform sampler2D _Tint;\nuniform vec4 _Color;\n"
            "in vec2 v_UV;\nout vec4 SV_Target0;\nvoid main()\n{\n"
            "    SV_Target0 = v_UV.x < 0.5 ? texture(_MainTex, v_UV) * _Color : texture(_Tint, v_UV);\n}\n#endif\n";
    return text;
}

TEST_F(MaterialGLTest, UnsetTexturePropertiesDrawTheBuiltinTexturesTheirDefaultsName)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const bool ownsTextureIdMap = GetTextureIdMap() == nullptr;
    CreateTextureIdMap();
    const bool madeBuiltins = !AreBuiltinTexturesInitialized();
    InitializeBuiltinTextures();

    ShaderPass* pass =
        test::MakeGLSLPass(GLSLProgramType(), "Test/UnsetTextures", UnsetTexturesProgram(Level()), {kGfxCompareAlways, false});
    m_Shader = test::MakeShaderOfPasses("Test/UnsetTextures", {pass});
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    defaults->SetVector(test::PropertyId("_Color"), Vector4f(1, 1, 1, 1), kShaderPropertyFlagColor);
    for (const auto& [property, fallback] : {std::pair{"_MainTex", "white"}, std::pair{"_Tint", "grey"}})
    {
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        unset.binding.defaultNameId = FastPropertyName(fallback).GetId();
        defaults->SetTextureValue(test::PropertyId(property), unset);
    }
    m_Shader->GetRuntime()->SetDefaultProperties(defaults);
    defaults->Release();
    m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
    m_Material->SetColor(FastPropertyName::FromId(test::PropertyId("_Color")), kColor);
    DrawFullTarget();

    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
            expected.Set(x, y,
                         x < kDeviceTargetSize / 2 ? GLTestColor{Byte(kColor.r), Byte(kColor.g), Byte(kColor.b), Byte(kColor.a)}
                                                   : GLTestColor{127, 127, 127, 127});
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), expected, 1, std::string("MaterialGLTest-unset-textures-") + Level().name));

    if (madeBuiltins)
    {
        test::DestroyBuiltinTextures();
    }
    if (ownsTextureIdMap)
        DestroyTextureIdMap();
}

// Materials drawn one after the other whose shaders share one program or only its text: a
// property the second material's store lacks takes the global value, else the zero default,
// never what the first material uploaded.
TEST_F(MaterialGLTest, APropertyTheSecondMaterialLacksIsNotTheFirstMaterialsValue)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const int32_t colorId = test::PropertyId("_Color");
    const ColorRGBA global(0.6f, 0.2f, 1.0f, 0.4f);
    for (bool sameShader : {true, false})
    {
        SCOPED_TRACE(sameShader ? "one shader" : "two shaders of one text");
        // "_Color" undeclared: a material made for the shader holds it only once it is set.
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Undeclared", UnlitColorProgram(Level()), {kGfxCompareAlways, false});
        Shader* first = test::MakeShaderOfPasses("Test/Undeclared", {pass});
        Shader* second = first;
        if (!sameShader)
        {
            pass = test::MakeGLSLPass(GLSLProgramType(), "Test/UndeclaredTwin", UnlitColorProgram(Level()), {kGfxCompareAlways, false});
            second = test::MakeShaderOfPasses("Test/UndeclaredTwin", {pass});
        }
        Material* setting = Material::CreateWithShader(first, kHideFlagNone);
        setting->SetColor(FastPropertyName::FromId(colorId), kColor);
        Material* lacking = Material::CreateWithShader(second, kHideFlagNone);
        const auto drawBoth = [&](const char* what, GLTestColor lackingDraws) {
            setting->SetPassOfSubShader(0, m_Context, 0, true);
            DrawClipRectangle(m_Declaration, -1, -1, 1, 1);
            EXPECT_TRUE(Matches(GLTestColor{Byte(kColor.r), Byte(kColor.g), Byte(kColor.b), Byte(kColor.a)}, what));
            lacking->SetPassOfSubShader(0, m_Context, 0, true);
            DrawClipRectangle(m_Declaration, -1, -1, 1, 1);
            EXPECT_TRUE(Matches(lackingDraws, what));
        };
        drawBoth("lacking", GLTestColor{0, 0, 0, 0});
        m_Context.properties.SetVector(colorId, Vector4f(global.r, global.g, global.b, global.a), kShaderPropertyFlagColor);
        drawBoth("global", GLTestColor{Byte(global.r), Byte(global.g), Byte(global.b), Byte(global.a)});
        m_Context.properties.Clear(false);
        Object::Delete(lacking);
        Object::Delete(setting);
        if (second != first)
            Object::Delete(second);
        Object::Delete(first);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
