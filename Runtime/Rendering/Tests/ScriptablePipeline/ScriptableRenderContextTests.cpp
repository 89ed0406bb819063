// The scriptable render context on a spy device: what Submit plays and in what order, the
// copies taken at recording, cameras looked up at playback, the temporaries' table that outlives
// a Submit, unknown kinds, and the pipeline entry's hand-over from the camera manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The shared set-up puts the spy in place of the current graphics device, widens the capabilities
// so render textures of any format can be asked for, and makes a temporary texture pool if the
// process has none. Tests record into the one buffer, hand it to a context and read the result
// back from the global shader properties or from the spy's call list. TearDown puts back what
// SetUp replaced, so the tests do not see each other's changes.
class ScriptableRenderContextTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        device.SetExpectOwnerThread(false);
        // The whole capabilities struct is copied before any field is edited, so TearDown can
        // restore it with one assignment however many fields a test changes.
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_SavedDevice = CurrentGfxDevice();
        SetCurrentGfxDevice(&device);
        // A pool that already existed belongs to someone else. The flag keeps TearDown from
        // destroying that one.
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        // Messages that are logged once stay silent after an earlier test has logged them, so the
        // set is emptied for the tests that count them.
        ClearLogMessageOnceSet();
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
    }
    // Runs opposite to SetUp: the buffer and the objects go while the spy device and the pool are
    // still in place, and the previous device and capabilities come back after that.
    void TearDown() override
    {
        buffer->Release();
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        SetCurrentGfxDevice(m_SavedDevice);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        RendererTestWorld::TearDown();
    }
    // Reads a float back from the camera's global shader state, where played buffers leave their
    // values. A name that was never set has a negative index and gives -999, a value no test here
    // writes, so "not played" cannot be taken for a played value.
    static float GlobalFloat(int32_t name)
    {
        ShaderPassContext& context = CameraGlobalShaderState();
        const int32_t index = context.properties.FindEntry(name, kShaderPropertyFloat);
        return index < 0 ? -999.0f : context.properties.GetFloatAt(index);
    }
    // The game object is entered in m_Objects for TearDown to destroy. A test that destroys it
    // earlier must also take it off that list, or it would be destroyed twice.
    Camera& MakeCamera()
    {
        GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject);
        return *cameraObject->QueryComponent<Camera>();
    }

    test::SpyGfxDevice device;
    RenderingCommandBuffer* buffer = nullptr;
    std::vector<GameObject*> m_Objects;

private:
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCapabilities m_SavedCaps;
    bool m_OwnsPool = false;
};

// The shared buffer holds 1, then 2, then 5, and is handed over after the first two only. The
// final 2 excludes three mistakes at once: 5 would mean the context refers to the caller's buffer,
// 1 would mean reversed order, and -999 would mean nothing played.
TEST_F(ScriptableRenderContextTest, CommandBuffersPlayAsRecordedInOrderAndOnlyAtSubmit)
{
    const int32_t name = ShaderPropertyNameToID("_ContextOrderFloat");
    ScriptableRenderContext context;
    buffer->AddSetGlobalFloat(name, 1.0f);
    context.ExecuteCommandBuffer(*buffer);
    // Changed after recording: the recorded copy keeps the first value.
    buffer->Clear();
    buffer->AddSetGlobalFloat(name, 2.0f);
    context.ExecuteCommandBuffer(*buffer);
    buffer->Clear();
    buffer->AddSetGlobalFloat(name, 5.0f);
    EXPECT_EQ(context.GetCommandCount(), 2u);
    EXPECT_EQ(GlobalFloat(name), -999.0f) << "recording never renders";

    context.Submit();
    EXPECT_EQ(GlobalFloat(name), 2.0f) << "both played, in recording order";
    EXPECT_EQ(context.GetCommandCount(), 0u);

    // A second Submit of the emptied context plays nothing again.
    ShaderPassContext& global = CameraGlobalShaderState();
    // Written straight into the global state, past the context. If the second Submit replayed the
    // old commands, the value would fall back to 2.
    global.properties.SetFloat(name, kShaderPropertyFlagsNone, 7.0f);
    context.Submit();
    EXPECT_EQ(GlobalFloat(name), 7.0f);
}

// The inner block ends the context without a Submit, so its destructor must drop the recorded
// command and not play it.
TEST_F(ScriptableRenderContextTest, CommandsRecordedAfterTheLastSubmitNeverRun)
{
    const int32_t name = ShaderPropertyNameToID("_ContextDroppedFloat");
    {
        ScriptableRenderContext context;
        buffer->AddSetGlobalFloat(name, 3.0f);
        context.ExecuteCommandBuffer(*buffer);
    }
    EXPECT_EQ(GlobalFloat(name), -999.0f);
    // The context's copy went with it; the caller's buffer has its own single reference.
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(ScriptableRenderContextTest, TemporariesLiveInTheContextAcrossSubmitsAndGoBackWithIt)
{
    const int32_t name = ShaderPropertyNameToID("_ContextTemp");
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    ASSERT_NE(pool, nullptr);
    {
        ScriptableRenderContext context;
        // The 32 by 16 texture is taken from the pool when the command plays, not when it is
        // recorded, so the table is inspected after Submit.
        buffer->AddGetTemporaryRT(name, 32, 16, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
        context.ExecuteCommandBuffer(*buffer);
        context.Submit();
        ASSERT_EQ(context.GetTemporaries().size(), 1u);
        RenderTexture* texture = context.GetTemporaries()[0].texture;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(context.GetTemporaries()[0].nameId, name);

        // A later buffer releases it by name from the same table.
        buffer->Clear();
        buffer->AddReleaseTemporaryRT(name);
        context.ExecuteCommandBuffer(*buffer);
        context.Submit();
        EXPECT_TRUE(context.GetTemporaries().empty());

        // Asks again under the same name and leaves the texture unreleased on purpose, so that the
        // context's destructor has one to give back.
        buffer->Clear();
        buffer->AddGetTemporaryRT(name, 32, 16, 0, kTexFilterNearest, 0, 0, 1, false, kRTMemorylessNone, false);
        context.ExecuteCommandBuffer(*buffer);
        context.Submit();
        ASSERT_EQ(context.GetTemporaries().size(), 1u);
    }
    // The one left at destruction went back to the pool: asking again reuses it instead of
    // failing or leaking (the leak check at exit sees one that did not).
    EXPECT_GE(pool->GetFreeCount(), 1);
}

TEST_F(ScriptableRenderContextTest, CamerasAreLookedUpAtPlaybackAndSetTheCameraTarget)
{
    Camera& camera = MakeCamera();
    const InstanceID id = camera.GetInstanceID();
    ScriptableRenderContext context;

    // The id is shifted by a million so that it names no camera. Recording accepts it, and the
    // failed lookup shows only when Submit plays the command.
    context.SetupCameraProperties(id + 1000000, false);
    context.Submit();
    EXPECT_FALSE(context.GetCameraPropertiesSet()) << "a camera that does not exist is skipped";

    // Empties the call list so that the positions compared below come from this Submit alone.
    device.ClearCalls();
    context.SetupCameraProperties(id, false);
    context.Submit();
    EXPECT_TRUE(context.GetCameraPropertiesSet());
    EXPECT_EQ(context.GetCameraTarget(), nullptr) << "a camera on the screen";
    // The projection is set before the view: the device builds its view-projection from both.
    const std::vector<std::string> names = device.Names();
    const auto projection = std::find(names.begin(), names.end(), "SetProjectionMatrix");
    const auto view = std::find(names.begin(), names.end(), "SetViewMatrix");
    // Both calls must be present before their positions are compared, because a missing name would
    // give the end iterator and the comparison would say nothing about order.
    ASSERT_NE(projection, names.end());
    ASSERT_NE(view, names.end());
    EXPECT_LT(projection - names.begin(), view - names.begin());

    // Recorded while it existed, destroyed before Submit: skipped, and the flag starts clear.
    context.SetupCameraProperties(id, false);
    context.DrawSkybox(id);
    // The only object made so far is the camera's, so the last entry is the right one. Popping it
    // keeps TearDown from destroying it a second time.
    DestroyObjectImmediate(m_Objects.back());
    m_Objects.pop_back();
    context.Submit();
    // The flag was true after the previous Submit. Finding it false shows that each playback
    // clears it first and does not carry over the earlier camera's state.
    EXPECT_FALSE(context.GetCameraPropertiesSet());
}

// Kind 13 is appended twice around a single 99, so one message for each shows that the once-only
// rule goes by kind and not by command or by Submit.
TEST_F(ScriptableRenderContextTest, UnknownKindsAreLoggedOncePerKindAndSkipped)
{
    const int32_t name = ShaderPropertyNameToID("_ContextAfterUnknown");
    test::LogCapture log;
    ScriptableRenderContext context;
    context.AppendCommandForTests(static_cast<RenderLoopCommand>(13), -1);
    context.AppendCommandForTests(static_cast<RenderLoopCommand>(99), -1);
    context.AppendCommandForTests(static_cast<RenderLoopCommand>(13), -1);
    buffer->AddSetGlobalFloat(name, 4.0f);
    context.ExecuteCommandBuffer(*buffer);
    context.Submit();
    int kind13 = 0, kind99 = 0;
    for (const std::string& message : log.Messages())
    {
        // Adds the comparison's result, 0 or 1, which counts exact matches of the whole message.
        kind13 += message == "Unknown RenderLoop command: 13";
        kind99 += message == "Unknown RenderLoop command: 99";
    }
    EXPECT_EQ(kind13, 1);
    EXPECT_EQ(kind99, 1);
    EXPECT_EQ(GlobalFloat(name), 4.0f) << "later commands still play";
}

TEST_F(ScriptableRenderContextTest, DrawsAndShadowsWithoutALiveCullAreRefusedAtSubmit)
{
    test::LogCapture log;
    ScriptableRenderContext context;
    // A made-up address that belongs to no cull. It must be refused by its value alone, since
    // reading through it would be undefined behaviour.
    CullResults* notOurs = reinterpret_cast<CullResults*>(uintptr_t(0x1000));
    context.DrawRenderers(notOurs, DrawRendererSettings(), DrawRenderersFilter());
    DrawShadowsSettings shadows;
    shadows.cullResults = notOurs;
    context.DrawShadows(shadows);
    context.DrawShadows(shadows);
    context.Submit();
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawRenderers"));
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawShadows"));
    // Refused commands are still consumed, so a later Submit does not meet them again.
    EXPECT_EQ(context.GetCommandCount(), 0u);
}

// Two contexts exist at the same time, so the liveness check has to know a set of addresses and
// not just the latest one. After the block the saved address is used as a plain value and is not
// read through.
TEST_F(ScriptableRenderContextTest, OnlyExistingContextsAreLive)
{
    const void* address = nullptr;
    {
        ScriptableRenderContext outer;
        ScriptableRenderContext inner;
        address = &inner;
        EXPECT_TRUE(ScriptableRenderContext::IsLiveContext(&outer));
        EXPECT_TRUE(ScriptableRenderContext::IsLiveContext(&inner));
        int other = 0;
        EXPECT_FALSE(ScriptableRenderContext::IsLiveContext(&other)) << "any other address";
    }
    EXPECT_FALSE(ScriptableRenderContext::IsLiveContext(address));
    EXPECT_FALSE(ScriptableRenderContext::IsLiveContext(nullptr));
}

// ---- The entry.

struct EntrySpy
{
    bool running = true;
    int calls = 0;
    Object* asset = nullptr;
    std::vector<Camera*> cameras;
    bool contextLive = false;
};
EntrySpy s_Entry;

// Returns the hooks by value. Registration takes an address, so the tests keep their copy in a
// local variable and register null again before it goes out of scope.
ScriptablePipelineScriptingHooks SpyHooks()
{
    ScriptablePipelineScriptingHooks hooks;
    hooks.isRuntimeRunning = []() { return s_Entry.running; };
    hooks.doRenderLoop = [](Object* asset, Camera* const* cameras, size_t count, ScriptableRenderContext& context) {
        ++s_Entry.calls;
        s_Entry.asset = asset;
        // Copies the camera pointers during the call, so the test does not depend on the caller's
        // array afterwards.
        s_Entry.cameras.assign(cameras, cameras + count);
        s_Entry.contextLive = ScriptableRenderContext::IsLiveContext(&context);
    };
    return hooks;
}

// Goes through the conditions one at a time: no hooks, hooks without an asset, and hooks with the
// runtime stopped. Without an asset the pipeline counts as inactive, yet a direct render call
// still reaches the managed loop with a null asset.
TEST_F(ScriptableRenderContextTest, TheEntryCallsTheManagedLoopOnlyWithTheRuntime)
{
    s_Entry = EntrySpy();
    const ScriptablePipelineScriptingHooks hooks = SpyHooks();
    Camera& camera = MakeCamera();
    Camera* cameras[] = {&camera};
    test::LogCapture log;

    SetScriptablePipelineScriptingHooks(nullptr);
    EXPECT_FALSE(IsScriptablePipelineActive());

    SetScriptablePipelineScriptingHooks(&hooks);
    // No asset named by the graphics settings.
    EXPECT_FALSE(IsScriptablePipelineActive());
    RenderCamerasWithPipeline(cameras, 1, ScriptableCullCallback());
    EXPECT_EQ(s_Entry.calls, 1);
    EXPECT_EQ(s_Entry.asset, nullptr);
    ASSERT_EQ(s_Entry.cameras.size(), 1u);
    EXPECT_EQ(s_Entry.cameras[0], &camera);
    EXPECT_TRUE(s_Entry.contextLive);
    // No blit shader in this world: said at each construction.
    EXPECT_TRUE(log.Contains("Unable to use Blit. Shader is not yet initialized!"));

    s_Entry.running = false;
    RenderCamerasWithPipeline(cameras, 1, ScriptableCullCallback());
    EXPECT_EQ(s_Entry.calls, 1) << "no runtime: the pipeline is not called";

    // Default materials: kinds outside 0 to 7 and no asset give none.
    s_Entry.running = true;
    // Takes both ends of the valid range, one kind inside it and the nearest kind beyond each end.
    for (int32_t kind : {-1, 0, 4, 7, 8})
        EXPECT_EQ(GetRenderPipelineDefaultMaterial(static_cast<DefaultMaterialKind>(kind)), nullptr) << kind;
    EXPECT_EQ(GetRenderPipelineAssetDefaultShader(), nullptr);
    SetScriptablePipelineScriptingHooks(nullptr);
}

// ---- The asset's defaults, asked by each kind's method name.

struct DefaultsSpy
{
    std::vector<std::string> asked;
    Object* target = nullptr;
    Object* material = nullptr;
    Object* notAMaterial = nullptr;
};
DefaultsSpy s_Defaults;

TEST_F(ScriptableRenderContextTest, DefaultsAreAskedOfTheAssetByTheKindsMethodAndOnlyMaterialsAnswer)
{
    test::MadeManagers managers;
    GraphicsSettings* settings = managers.Make<GraphicsSettings>();
    settings->Reset();
    // The previous settings manager is remembered and put back at the end, because the one
    // installed here is owned by the local managers object and goes away with it.
    Object* previousSettings = GetGameManagerByIndexUnchecked(kManagerSlotGraphicsSettings);
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, settings);
    // A material stands in for the pipeline asset. Its type does not matter here, since the hook
    // below answers in place of the asset's own methods.
    Material* asset = managers.Make<Material>();
    s_Defaults = DefaultsSpy();
    s_Defaults.material = managers.Make<Material>();
    s_Defaults.notAMaterial = managers.Make<Texture2D>();
    ScriptablePipelineScriptingHooks hooks = SpyHooks();
    s_Entry = EntrySpy();
    hooks.callAssetMethod = [](Object& target, const char* method) -> Object* {
        s_Defaults.asked.push_back(method);
        s_Defaults.target = &target;
        const std::string name = method;
        // The shader request is answered with a material, and the 2D material request below with a
        // texture. Both are live objects of the wrong type, so the null results expected later
        // come from the type check and not from a missing answer.
        if (name == "GetDefaultMaterial" || name == "GetDefaultShader")
            return s_Defaults.material;
        if (name == "GetDefault2DMaterial")
            return s_Defaults.notAMaterial;
        return nullptr; // a method the asset lacks, or one that returned null or a destroyed object
    };
    SetScriptablePipelineScriptingHooks(&hooks);
    EXPECT_FALSE(IsScriptablePipelineActive()) << "no asset named yet";
    settings->SetRenderPipeline(asset->GetInstanceID());
    EXPECT_TRUE(IsScriptablePipelineActive());

    struct Row
    {
        int32_t kind;
        const char* method;
        Object* expected;
    };
    // Kind 7 differs from kinds 1 to 6: its method does return an object, a texture, which is
    // rejected. Kinds -1 and 8 have no method name, so the asset must not be asked at all.
    const Row rows[] = {
        {-1, nullptr, nullptr},
        {0, "GetDefaultMaterial", s_Defaults.material},
        {1, "GetDefaultParticleMaterial", nullptr},
        {2, "GetDefaultLineMaterial", nullptr},
        {3, "GetDefaultTerrainMaterial", nullptr},
        {4, "GetDefaultUIMaterial", nullptr},
        {5, "GetDefaultUIOverdrawMaterial", nullptr},
        {6, "GetDefaultUIETC1SupportedMaterial", nullptr},
        {7, "GetDefault2DMaterial", nullptr},
        {8, nullptr, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        s_Defaults.asked.clear();
        EXPECT_EQ(GetRenderPipelineDefaultMaterial(static_cast<DefaultMaterialKind>(row.kind)), row.expected);
        if (row.method == nullptr)
            EXPECT_TRUE(s_Defaults.asked.empty()) << "kinds outside 0 to 7 ask nothing";
        else
        {
            // Comparing the whole list also proves that the method was asked exactly once for this
            // row.
            EXPECT_EQ(s_Defaults.asked, std::vector<std::string>{row.method});
            EXPECT_EQ(s_Defaults.target, asset);
        }
    }
    EXPECT_EQ(GetRenderPipelineAssetDefaultShader(), nullptr) << "a material is no shader";

    // The entry hands the resolved asset to the managed loop.
    Camera& camera = MakeCamera();
    Camera* cameras[] = {&camera};
    RenderCamerasWithPipeline(cameras, 1, ScriptableCullCallback());
    EXPECT_EQ(s_Entry.asset, asset);

    // Without the runtime nothing is asked and nothing is active.
    s_Entry.running = false;
    s_Defaults.asked.clear();
    EXPECT_FALSE(IsScriptablePipelineActive());
    EXPECT_EQ(GetRenderPipelineDefaultMaterial(kDefaultMaterialStandard), nullptr);
    EXPECT_TRUE(s_Defaults.asked.empty());

    // The hooks and the settings are locals of this test, so both registrations are undone before
    // they go out of scope.
    SetScriptablePipelineScriptingHooks(nullptr);
    settings->SetRenderPipeline(0);
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, previousSettings);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
