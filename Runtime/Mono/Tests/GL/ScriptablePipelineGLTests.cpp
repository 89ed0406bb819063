// A C# render pipeline (TestRenderPipeline in ScriptablePipelineScripts.cs) drawing a scene on
// the OpenGL device (llvmpipe, 64 x 64, an orthographic camera whose view maps world x and y
// to clip space): the camera manager hands its cameras over, the managed entry runs the
// pipeline with the entry's context, and the script culls, sets the camera up, clears through a
// command buffer and draws the opaque and then the transparent renderers of one pass name.
// The picture is compared with one worked out here: the clear colour, the opaque quad of the
// untagged pass (the tagged one is not drawn), the transparent quad blended over both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kCameraBackground{0, 0, 0, 255};
const GLTestColor kPipelineClear{20, 40, 80, 255};
const GLTestColor kOpaque{220, 40, 30, 255};
const GLTestColor kTagged{30, 220, 40, 255};
const ColorRGBA kGlass(0.1f, 0.2f, 0.9f, 0.5f);

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The pipeline entry's managed call, made with the tests' asset (a plain C# object, which no
// native asset stands for) in place of the asset's own object.
void RenderThroughTheTestAsset(Object*, Camera* const* cameras, size_t count, ScriptableRenderContext& context)
{
    MonoObject* asset = test::CallTestMethod("ScriptablePipelineScripts", "Current");
    MonoClass* cameraClass = GetManagedClassForNativeType(&Camera::s_TypeRecord);
    if (cameraClass == nullptr)
        cameraClass = GetEngineClass(kEngineClassCamera);
    ASSERT_NE(cameraClass, nullptr);
    MonoArray* array = NewManagedArray(cameraClass, sizeof(void*), uint64_t(count));
    for (size_t i = 0; i < count; ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(cameras[i]));
    InvokeRenderPipelineManagerDoRenderLoop_Internal::Invoke(asset, array, reinterpret_cast<intptr_t>(&context));
}
const ScriptablePipelineScriptingHooks kTestHooks = {.isRuntimeRunning = []() { return true; }, .doRenderLoop = &RenderThroughTheTestAsset};

class ScriptablePipelineGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        ClearLogMessageOnceSet();
        m_PreviousHooks = GetScriptablePipelineScriptingHooks();
        SetScriptablePipelineScriptingHooks(&kTestHooks);
        // The graphics settings name an asset (any object stands for it): the pipeline is active.
        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotGraphicsSettings);
        m_Settings = static_cast<GraphicsSettings*>(ProduceObject(
            GraphicsSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
        m_Settings->Reset();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        m_AssetStandIn = static_cast<Material*>(
            ProduceObject(Material::GetStaticTypeRecord(), Material::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Settings->SetRenderPipeline(m_AssetStandIn->GetInstanceID());
        ASSERT_TRUE(IsScriptablePipelineActive());
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kCameraBackground));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
    }
    void TearDown() override
    {
        SetScriptablePipelineScriptingHooks(m_PreviousHooks);
        if (m_Settings != nullptr)
        {
            m_Settings->SetRenderPipeline(0);
            SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_PreviousSettings);
            Object::Delete(m_Settings);
        }
        if (m_AssetStandIn != nullptr)
            Object::Delete(m_AssetStandIn);
        GLSceneTest::TearDown();
    }

    // A quad whose corners are clip-space positions: pixels [x0, x1) x [y0, y1) of the target.
    Mesh& ClipQuad(int x0, int y0, int x1, int y1)
    {
        auto clip = [&](int pixel) { return pixel / 32.0f - 1.0f; };
        return MakePolygonMesh(
            {{clip(x0), clip(y0), 0.0f}, {clip(x1), clip(y0), 0.0f}, {clip(x1), clip(y1), 0.0f}, {clip(x0), clip(y1), 0.0f}});
    }
    test::ScenePassDesc SolidPass(GLTestColor color, const char* lightMode)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitSolidColorProgram(Level(), color);
        pass.lightMode = lightMode;
        pass.culling = 0;
        return pass;
    }
    // The opaque quad of the untagged pass, the tagged quad, and the glass over both corners.
    void MakeScene()
    {
        Shader& untagged = MakeShader("Test/PipelineOpaque", {SolidPass(kOpaque, nullptr)});
        Shader& tagged = MakeShader("Test/PipelineTagged", {SolidPass(kTagged, "Other")});
        test::ScenePassDesc blended;
        blended.program = test::KitUnlitColorProgram(Level());
        blended.srcBlend = kShaderBlendSrcAlpha;
        blended.destBlend = kShaderBlendOneMinusSrcAlpha;
        blended.zWrite = false;
        blended.culling = 0;
        Shader& glass = MakeShader("Test/PipelineGlass", {blended});
        MakeRenderer("Opaque", ClipQuad(8, 8, 28, 28), MakeMaterial(untagged, ColorRGBA(1, 1, 1, 1), 2000), Vector3f(0, 0, 0),
                     Quaternionf::identity());
        MakeRenderer("Tagged", ClipQuad(40, 40, 56, 56), MakeMaterial(tagged, ColorRGBA(1, 1, 1, 1), 2000), Vector3f(0, 0, 0),
                     Quaternionf::identity());
        MakeRenderer("Glass", ClipQuad(20, 20, 48, 48), MakeMaterial(glass, kGlass, 3000), Vector3f(0, 0, -1.0f), Quaternionf::identity());
    }
    GLTestImage Expected() const
    {
        GLTestImage image(Width(), Height(), kPipelineClear);
        image.Fill(8, 8, 20, 20, kOpaque);
        for (int y = 20; y < 48; ++y)
            for (int x = 20; x < 48; ++x)
            {
                const GLTestColor under = image.At(x, y);
                auto blend = [](float source, uint8_t destination) {
                    const float value = source * kGlass.a + destination / 255.0f * (1.0f - kGlass.a);
                    return static_cast<uint8_t>(value * 255.0f + 0.5f);
                };
                // Alpha blends with the same factors.
                image.Set(
                    x, y,
                    GLTestColor{blend(kGlass.r, under.r), blend(kGlass.g, under.g), blend(kGlass.b, under.b), blend(kGlass.a, under.a)});
            }
        return image;
    }
    static void UseAsset(const char* passName, bool transientPass)
    {
        float r = kPipelineClear.r / 255.0f, g = kPipelineClear.g / 255.0f, b = kPipelineClear.b / 255.0f;
        void* arguments[] = {NewManagedString(passName), &r, &g, &b, &transientPass};
        test::CallTestMethod("ScriptablePipelineScripts", "UseAsset", arguments, 5);
    }

private:
    // Wrappers of scene objects need the scripting manager in its slot.
    test::ScopedScriptingManager m_Scripting;
    const ScriptablePipelineScriptingHooks* m_PreviousHooks = nullptr;
    Object* m_PreviousSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Material* m_AssetStandIn = nullptr;
};

TEST_F(ScriptablePipelineGLTest, AScriptPipelineCullsClearsAndDrawsOpaqueThenTransparent)
{
    MakeScene();
    UseAsset("SRPDEFAULTUNLIT", false);
    test::LogCapture log;
    const GLTestImage image = RenderAndReadBack();
    EXPECT_TRUE(Matches(image, Expected(), 2));
    EXPECT_EQ(test::CallForString("ScriptablePipelineScripts", "Log"), "rendered Camera; created 1");
    ShaderPassContext& global = CameraGlobalShaderState();
    const int32_t index = global.properties.FindEntry(ShaderPropertyNameToID("_TestPipelineFloat"), kShaderPropertyFloat);
    ASSERT_GE(index, 0) << "the pipeline's command buffer ran";
    EXPECT_EQ(global.properties.GetFloatAt(index), 0.75f);

    // A second frame reuses the pipeline the first made.
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(), 2));
    EXPECT_EQ(test::CallForString("ScriptablePipelineScripts", "Log"), "rendered Camera;rendered Camera; created 1");
}

TEST_F(ScriptablePipelineGLTest, APassNameNoShaderHasDrawsOnlyTheClear)
{
    MakeScene();
    UseAsset("Nothing", false);
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kPipelineClear), 0));
}

TEST_F(ScriptablePipelineGLTest, ATransientRenderPassLeavesTheBackBufferAsTheDrawsLeftIt)
{
    MakeScene();
    UseAsset("SRPDEFAULTUNLIT", true);
    test::LogCapture log;
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(), 2));
    EXPECT_EQ(test::CallForString("ScriptablePipelineScripts", "Log"), "pass;rendered Camera; created 1");
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("RenderPass"), std::string::npos) << message;
}
TEST_F(ScriptablePipelineGLTest, AScriptsStateBlockBlendsTheOpaqueRenderersOntoTheClear)
{
    MakeScene();
    UseAsset("SRPDEFAULTUNLIT", false);
    test::CallTestMethod("ScriptablePipelineScripts", "AdditiveOpaque");
    // The opaque quad added onto the clear (alpha saturating), the glass blended over as before.
    auto add = [](uint8_t a, uint8_t b) { return uint8_t(std::min(255, int(a) + int(b))); };
    const GLTestColor added{add(kOpaque.r, kPipelineClear.r), add(kOpaque.g, kPipelineClear.g), add(kOpaque.b, kPipelineClear.b), 255};
    GLTestImage expected(Width(), Height(), kPipelineClear);
    expected.Fill(8, 8, 20, 20, added);
    for (int y = 20; y < 48; ++y)
        for (int x = 20; x < 48; ++x)
        {
            const GLTestColor under = expected.At(x, y);
            auto blend = [](float source, uint8_t destination) {
                return static_cast<uint8_t>((source * kGlass.a + destination / 255.0f * (1.0f - kGlass.a)) * 255.0f + 0.5f);
            };
            expected.Set(
                x, y, GLTestColor{blend(kGlass.r, under.r), blend(kGlass.g, under.g), blend(kGlass.b, under.b), blend(kGlass.a, under.a)});
        }
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}

TEST_F(ScriptablePipelineGLTest, ScriptsSeeTheCullsLightsAsListsThatKeepTheirStorage)
{
    MakeScene();
    auto named = [](Light& light, const char* name) -> Light& {
        light.GetGameObject().SetName(name);
        return light;
    };
    Light& sun = named(MakeDirectionalLight(Quaternionf::identity(), ColorRGBA(1, 1, 1, 1)), "Sun");
    named(MakePointLight(Vector3f(0.0f, 0.0f, 0.0f), 2.0f, ColorRGBA(1, 1, 1, 1)), "LampA");
    // Far behind the camera: no visible light.
    named(MakePointLight(Vector3f(0.0f, 0.0f, -60.0f), 1.0f, ColorRGBA(1, 1, 1, 1)), "Hidden");
    UseAsset("SRPDEFAULTUNLIT", false);
    test::CallTestMethod("ScriptablePipelineScripts", "ReportLists");
    char sunText[32];
    std::snprintf(sunText, sizeof(sunText), "1:%.1f:Sun", sun.GetRange());

    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(), 2));
    RenderAndReadBack();
    named(MakePointLight(Vector3f(0.5f, 0.5f, 0.0f), 3.0f, ColorRGBA(1, 1, 1, 1)), "LampB");
    RenderAndReadBack();
    // Each cull fills every list once (version + 1); the light list's item array stays while it
    // is long enough and is replaced by a longer one when a third light appears.
    const std::string two = std::string("[") + sunText + " 2:2.0:LampA]";
    const std::string three = std::string("[") + sunText + " 2:2.0:LampA 2:3.0:LampB]";
    EXPECT_EQ(test::CallForString("ScriptablePipelineScripts", "Log"),
              "lights 2 v1 " + two + " new offscreen 0 v1 probes 0 v1;rendered Camera;" + "lights 2 v2 " + two +
                  " kept offscreen 0 v2 probes 0 v2;rendered Camera;" + "lights 3 v3 " + three +
                  " replaced offscreen 0 v3 probes 0 v3;rendered Camera; created 1");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
