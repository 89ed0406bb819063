// The splash screen's images and quads as the player layer installs them: the built-in white
// texture for a background without image, background textures by reference with their aspect,
// no sprites, and a quad drawn in immediate mode through the splash material (a shader named
// "Hidden/Internal-GUITexture"), its colour halved and its corners in the order (x0, y0),
// (x0, y1), (x1, y1), (x1, y0) with the matching texture coordinates; without that shader
// nothing is drawn.
#include "Player/SplashScreenResources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Player/SplashScreen.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A pass device that writes down the immediate-mode calls.
class ImmediateLogDevice final : public test::PassTestDevice
{
public:
    // Type and channel mask are logged as plain integers, so an expected "begin 2 17" is primitive
    // type 2 with channel mask 0x11.
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channels) override
    {
        log.push_back(FormatString("begin %d %u", int(type), channels).c_str());
    }
    // %g drops trailing zeros: 0.50 is logged as "0.5" and 10.0 as "10", which is how the expected
    // strings must be written.
    void ImmediateColor(float r, float g, float b, float a) override
    {
        log.push_back(FormatString("color %g %g %g %g", r, g, b, a).c_str());
    }
    // The third coordinate is left out of the log, so a test cannot notice its value.
    void ImmediateTexCoordAll(float x, float y, float) override { log.push_back(FormatString("uv %g %g", x, y).c_str()); }
    void ImmediateVertex(float x, float y, float z) override { log.push_back(FormatString("vertex %g %g %g", x, y, z).c_str()); }
    void ImmediateEnd() override { log.push_back("end"); }
    std::vector<std::string> log;
};

// Each test gets its own recording device and script mapper, put in the global slots by SetUp and
// taken out again by TearDown. The pass context and builtin textures are shared with other tests,
// so they are destroyed only when this fixture made them.
class SplashScreenResourcesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Asked before the create call below; afterwards the context would exist either way and
        // TearDown could not tell whose it is. The builtin textures follow the same pattern.
        m_MadeContext = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();
        m_MadeBuiltins = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        // The player's own record, its material forgotten so that no earlier test's is seen.
        ReleaseSplashScreenResources();
        // Points at the player's record itself, not a copy, so the tests call the very functions
        // the player installs.
        resources = &GetPlayerSplashScreenResources();
    }
    void TearDown() override
    {
        // Released first, while the shader, textures and device that the splash material may
        // depend on still exist.
        ReleaseSplashScreenResources();
        if (m_MadeBuiltins)
        {
            test::DestroyBuiltinTextures();
        }
        for (Object* object : m_Made)
            Object::Delete(object);
        if (m_MadeContext)
            DestroyGlobalShaderPassContext();
        // The earlier mapper goes back into its slot before this one is deleted, so the slot never
        // holds a deleted object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
        // The device is a member of the fixture and dies with it, so the global pointers must let
        // go of it here.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // Builds the smallest shader the splash material can use, from the inside out: a program set
    // in a pass, the pass in a subshader, that in a runtime, and the runtime in a named shader. A
    // test that never calls this runs without a splash shader.
    void MakeSplashShader()
    {
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        SubProgramSet* set = test::MakeStageSet(1, "splash", {ShaderKeywordSet()});
        pass->GetState().SetStageProgramSet(1, set, nullptr);
        // Drops the reference held here once the pass state has been given the set.
        set->Release();
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        subShader->AddPass(pass);
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        runtime->AddSubShader(subShader);
        Shader* shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        shader->SetName("Hidden/Internal-GUITexture");
        shader->SetRuntime(runtime, true);
        // Comes after the subshader was added and the runtime attached, as the choice is made
        // among the subshaders present.
        runtime->ChooseSubShaders(shader);
        m_Made.push_back(shader);
        m_Mapper->AddShader(shader);
    }

    ImmediateLogDevice device;
    const SplashScreenResources* resources = nullptr;
    // Objects a test produced; TearDown deletes them, so tests must not.
    std::vector<Object*> m_Made;

private:
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    bool m_MadeBuiltins = false;
    bool m_MadeContext = false;
};

TEST_F(SplashScreenResourcesTest, ImagesAreTheBuiltinWhiteAndBackgroundTexturesAndNoSprites)
{
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(resources->whiteTexture, nullptr);
    ASSERT_NE(BuiltinWhiteTexture(), nullptr);
    EXPECT_EQ(resources->whiteTexture(), static_cast<const Texture*>(BuiltinWhiteTexture()));

    auto* background = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Made.push_back(background);
    // 8 by 4 texels, hence the aspect of 8 / 4 = 2 expected below.
    ASSERT_TRUE(background->InitTexture(8, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    SplashImage image;
    ASSERT_TRUE(resources->texture(ObjectIDReference{background->GetInstanceID()}, image));
    EXPECT_EQ(image.texture, static_cast<const Texture*>(background));
    EXPECT_EQ(image.aspect, 2.0f);
    EXPECT_EQ(image.uv, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    SplashImage none;
    EXPECT_FALSE(resources->texture(ObjectIDReference{0}, none));
    // The mapper is a live object with a valid ID, so this lookup has to fail on the object's
    // type, not on a missing object.
    EXPECT_FALSE(resources->texture(ObjectIDReference{GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper)->GetInstanceID()}, none))
        << "an object that is no texture";
    EXPECT_FALSE(resources->engineLogo(none));
    // The ID names a real texture, yet asking for it as a sprite still gives nothing.
    EXPECT_FALSE(resources->sprite(ObjectIDReference{background->GetInstanceID()}, none));
}

TEST_F(SplashScreenResourcesTest, AQuadIsDrawnThroughTheSplashMaterialWithHalfItsColour)
{
    ASSERT_NE(resources, nullptr);
    const Rectf rectangle(10.0f, 20.0f, 300.0f, 200.0f);
    const Rectf uv(0.25f, 0.5f, 0.5f, 0.25f);
    // Must run before MakeSplashShader. The same call is repeated afterwards, which also shows
    // that a failed attempt does not stop later quads from drawing.
    resources->drawQuad(resources->whiteTexture(), rectangle, ColorRGBA(0.5f, 1.0f, 0.25f, 1.0f), uv);
    EXPECT_TRUE(device.log.empty()) << "no splash shader, no quad";

    MakeSplashShader();
    device.vertexInputMask = 0x11;
    resources->drawQuad(resources->whiteTexture(), rectangle, ColorRGBA(0.5f, 1.0f, 0.25f, 1.0f), uv);
    // The rectangles are x, y, width, height: x runs from 10 to 10 + 300 = 310 and y from 20 to 20
    // + 200 = 220, while u runs from 0.25 to 0.75 and v from 0.5 to 0.75. Alpha is halved too, 1
    // to 0.5. The colour is set once for all four corners, and each texture coordinate precedes
    // the vertex it belongs to.
    const std::vector<std::string> expected = {
        "begin 2 17",   "color 0.25 0.5 0.125 0.5", "uv 0.25 0.5", "vertex 10 20 0",  "uv 0.25 0.75", "vertex 10 220 0",
        "uv 0.75 0.75", "vertex 310 220 0",         "uv 0.75 0.5", "vertex 310 20 0", "end",
    };
    EXPECT_EQ(device.log, expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
