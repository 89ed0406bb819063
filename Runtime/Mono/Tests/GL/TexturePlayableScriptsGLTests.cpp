// A texture graph built by a script (TexturePlayableScripts.cs) through the playables' scripting
// calls and played by the director's frame slots on the OpenGL device (llvmpipe): two cameras
// clearing their 64 x 64 targets to one colour each, a camera playable of each feeding a texture
// mixer at weights 0.7 and 0.4, the mixer the source of a texture output whose target is read
// back after a frame. Expected: 0.7 first + 0.4 second per channel, rounded here (tolerance 1);
// destroying the graph clears the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kSize = 64;

// Constant answers in place of real clocks: the first three entries give 0.02, the fourth 1 and
// the last three true, so a frame comes out the same on each run. SetUp hands over the table's
// address, so it has to outlive the tests.
const DirectorFrameServices kFrameServices = {[] { return 0.02f; }, [] { return 0.02f; }, [] { return 0.02f; }, [] { return 1.0f; },
                                              [] { return true; },  [] { return true; },  [] { return true; }};

// SetUp swaps in a script mapper holding just the copy and compositing shaders, and TearDown puts
// back the process-wide state it changed. In between, a test builds its graph from Target and
// OffscreenCamera and advances it with Frame.
class TexturePlayableScriptsGLTest : public test::GLSceneTest
{
protected:
    TexturePlayableScriptsGLTest() : GLSceneTest(kSize, kSize) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure())
            return;
        // Read before Create, since afterwards an instance exists either way and TearDown could
        // not tell whether this fixture made it.
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        RenderTextureSurfaceMap::Create();
        UseTemporaryTargets();
        m_OwnsBuiltinTextures = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        ASSERT_NE(GetDirectorManager(), nullptr);
        SetDirectorFrameServices(&kFrameServices);
        // Kept so that TearDown can put the earlier mapper back in the slot.
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Both calls come after the mapper is swapped, so that no material kept from an earlier
        // mapper's shaders is used here. TearDown repeats them before this mapper goes away.
        ClearBlitMaterials();
        TextureMixerPlayable::ReleaseCompositingMaterial();
        ShaderAssetDesc copy = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        m_Mapper->AddShader(&Keep(test::LoadStoredShader(copy)));
        ShaderAssetDesc compositing = MakeCompositingShaderAsset();
        m_Mapper->AddShader(&Keep(test::LoadStoredShader(compositing)));
    }
    void TearDown() override
    {
        {
            // A test may have destroyed its graph already or never built one, so the call's result
            // is ignored and its log output captured.
            test::LogCapture quiet;
            test::CallForString("TexturePlayableScripts", "Destroy", nullptr, 0);
            // Runs while the frame services, cameras and target textures still exist, since the
            // queued destruction may touch them.
            GetDirectorManager()->ProcessPendingCommands();
        }
        SetDirectorFrameServices(nullptr);
        TextureMixerPlayable::ReleaseCompositingMaterial();
        ClearBlitMaterials();
        // The cameras go before the textures they draw into.
        ClearScene();
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        // The slot is switched back before the mapper is deleted, so it never points to a deleted
        // object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        // Still null if SetUp returned early, because gtest runs TearDown even then.
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_OwnsBuiltinTextures)
            CleanupBuiltinTextures();
        GLSceneTest::TearDown();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
    }

    RenderTexture& Target()
    {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                                  kMemBaseObject, CreationMode::kRegister));
        // Recorded at once, so TearDown deletes the texture even if a later step fails.
        m_Textures.push_back(texture);
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->Create();
        return *texture;
    }
    Camera& OffscreenCamera(const ColorRGBA& background)
    {
        // The tests add no renderers, so the target holds nothing but the background colour.
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), background);
        camera.SetTargetTexture(&Target());
        return camera;
    }
    // The player's director slots around the cameras' drawing, the Render phase last.
    void Frame()
    {
        DirectorManager& manager = *GetDirectorManager();
        manager.BeginFrame();
        for (DirectorPhase phase : {DirectorPhase::Update, DirectorPhase::PreAnimation, DirectorPhase::PostAnimation})
            manager.RunPhaseSlot(static_cast<int32_t>(phase));
        manager.EvaluatePendingGraphs();
        manager.RunPhaseSlot(static_cast<int32_t>(DirectorPhase::LateUpdate));
        // The cameras draw before the Render phase, so the mixer reads colours from this same
        // frame.
        RenderOffscreenCameras(GetCameraManager());
        manager.RunPhaseSlot(static_cast<int32_t>(DirectorPhase::Render));
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the script call in
    // TearDown still has its runtime.
    test::ScopedScriptingManager scripting;
    // Keeps colour values unconverted, which the plain arithmetic in Mixed relies on.
    test::ScopedColorSpace gamma{kColorSpaceGamma};
    std::vector<RenderTexture*> m_Textures;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsBuiltinTextures = false;
};

// Red is 0.7 * 0.8 + 0.4 * 0.1 = 0.6, giving 153. The weights add up to 1.1, so alpha reaches
// 280.5 before rounding and needs the clamp to 255.
uint8_t Mixed(float first, float second) { return uint8_t(std::clamp(std::lround((0.7f * first + 0.4f * second) * 255.0f), 0L, 255L)); }

TEST_F(TexturePlayableScriptsGLTest, AScriptsCameraMixerGraphFillsItsOutputsTargetEachFrame)
{
    const ColorRGBA firstColor(0.8f, 0.2f, 0.4f, 1.0f);
    const ColorRGBA secondColor(0.1f, 0.9f, 0.5f, 1.0f);
    Camera& first = OffscreenCamera(firstColor);
    Camera& second = OffscreenCamera(secondColor);
    RenderTexture& target = Target();
    float firstWeight = 0.7f, secondWeight = 0.4f;
    // Objects are passed as pointers and floats by address, in the order of the script method's
    // parameters.
    void* arguments[] = {GetOrCreateManagedObject(&first), &firstWeight, GetOrCreateManagedObject(&second), &secondWeight,
                         GetOrCreateManagedObject(&target)};
    ASSERT_EQ(test::CallForString("TexturePlayableScripts", "Build", arguments, 5), "returned");

    Frame();
    const GLTestColor mixed{Mixed(firstColor.r, secondColor.r), Mixed(firstColor.g, secondColor.g), Mixed(firstColor.b, secondColor.b),
                            Mixed(firstColor.a, secondColor.a)};
    // One step of tolerance covers rounding: the cameras' targets already hold rounded colours,
    // and green mixes to 0.5, which is 127.5 of 255.
    EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), GLTestImage(kSize, kSize, mixed), 1));

    ASSERT_EQ(test::CallForString("TexturePlayableScripts", "Destroy", nullptr, 0), "returned");
    // No further Frame runs before the read, so the clear must come from the destruction and not
    // from another evaluation.
    GetDirectorManager()->ProcessPendingCommands();
    EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), GLTestImage(kSize, kSize, GLTestColor{0, 0, 0, 0}), 0))
        << "the destroyed output clears its target";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
