// The player's output paths over ffmpeg's fixture: the material override of a renderer's texture
// property (and what its removal leaves), the camera hook's stage and its reinstallation, the
// stage callbacks kept apart from the camera's command-buffer events, and the projection the
// drawing sets for a placement, held to rectangles worked out by hand, on a device that logs
// its calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Modules/Video/VideoPlacement.h"
#include "Modules/Video/VideoPlayer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct OutputFixture
{
    test::TempFolder folder;
    bool made = false;
    OutputFixture()
    {
        test::CopyWebMFixtures(folder.Path());
        made = std::ifstream(folder.Join("clip.webm")).good();
    }
};

std::string ClipPath()
{
    static OutputFixture fixture;
    return fixture.made ? fixture.folder.Join("clip.webm") : std::string();
}

// The texture bound to the property in the block; -1 without an entry.
int32_t BoundTexture(const ShaderPropertyStore* block, const char* name)
{
    if (block == nullptr)
        return -1;
    const int32_t index = block->FindEntry(FastPropertyName(name).GetId(), kShaderPropertyTexture);
    return index < 0 ? -1 : block->GetTextureValueAtOffset(block->GetValueOffsetAt(index)).binding.textureId;
}

// The 16 numbers of the first SetProjectionMatrix the device logged (the drawing's; the
// matrices' restore comes after it).
std::vector<float> DrawnProjection(test::SpyGfxDevice& device)
{
    std::vector<float> values;
    for (const test::SpyCall& call : device.Calls())
        if (call.name == "SetProjectionMatrix" && values.empty())
        {
            std::string text = call.arguments;
            for (char& c : text)
                if (c == '[' || c == ']')
                    c = ' ';
            std::istringstream stream(text);
            values.clear();
            float value = 0.0f;
            while (stream >> value)
                values.push_back(value);
        }
    return values;
}

// Ortho (l, r, b, t, -1, 100) in column-major order, written out from its definition.
std::vector<float> Ortho(float l, float r, float b, float t)
{
    std::vector<float> m(16, 0.0f);
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / 101.0f;
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -99.0f / 101.0f;
    m[15] = 1.0f;
    return m;
}

class VideoPlayerOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ClipPath().empty()) << "ffmpeg made no fixtures";
        m_MadePool = TempRenderTexturePool::Instance() == nullptr;
        if (m_MadePool)
            TempRenderTexturePool::CreateInstance();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            if (gameObject != nullptr)
                DestroyObjectImmediate(gameObject);
        for (int i = 0; i < 200 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
    }
    template<class... Components>
    GameObject* Make(const char* name, Components... components)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", components..., nullptr);
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    VideoPlayer* Player(GameObject* gameObject)
    {
        auto* player = gameObject->QueryComponent<VideoPlayer>();
        player->m_PlayOnAwake = false;
        player->m_DataSource = kVideoSourceUrl;
        player->m_Url = ClipPath().c_str();
        return player;
    }
    static void Frame() { test::VideoManagerFrame(); }
    template<typename Condition>
    bool FramesUntil(Condition condition)
    {
        return test::RunFramesUntil(&Frame, condition, 30);
    }
    bool Presenting(VideoPlayer* player)
    {
        player->Play();
        return FramesUntil([&] { return player->HasPresentedFirstFrame() || player->GetPlayback() == nullptr; }) &&
               player->HasPresentedFirstFrame();
    }

    test::ScopedTestTimeManager m_Time;
    std::vector<GameObject*> m_Objects;
    bool m_MadePool = false;
};

TEST_F(VideoPlayerOutput, TheOverrideSetsTheRenderersPropertyFromTheFirstFrameAndClearsOnlyIt)
{
    GameObject* gameObject = Make("screen", "MeshRenderer", "VideoPlayer");
    VideoPlayer* player = Player(gameObject);
    ASSERT_EQ(player->m_RenderMode, kVideoRenderMaterialOverride) << "a renderer beside it";
    auto* renderer = gameObject->QueryComponent<Renderer>();
    ASSERT_NE(renderer, nullptr);
    // A device, so that the output texture has an ID to bind.
    test::SpyGfxDevice device;
    device.SetExpectOwnerThread(false);
    GfxDevice* saved = CurrentGfxDevice();
    GfxDevice* savedBackend = BackendGfxDevice();
    SetCurrentGfxDevice(&device);
    SetBackendGfxDevice(&device);
    // Something of the script's own in the same block, which the removal must keep.
    ShaderPropertyStore& block = renderer->GetWritablePropertyBlock();
    block.SetFloat(FastPropertyName("_Kept").GetId(), kShaderPropertyFlagsNone, 0.25f);
    ASSERT_TRUE(Presenting(player));
    Texture* output = player->GetTexture();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(BoundTexture(renderer->GetPropertyBlock(), "_MainTex"), static_cast<int32_t>(output->GetTextureID()));
    EXPECT_NE(output->GetTextureID(), 0u);
    EXPECT_EQ(player->GetOverriddenRenderer(), renderer->GetInstanceID());
    // A stop removes the override: the property holds no texture, the rest stays.
    player->Stop();
    EXPECT_EQ(player->GetOverriddenProperty(), -1);
    EXPECT_EQ(BoundTexture(renderer->GetPropertyBlock(), "_MainTex"), 0);
    const ShaderPropertyStore* after = renderer->GetPropertyBlock();
    ASSERT_NE(after, nullptr);
    const int32_t kept = after->FindEntry(FastPropertyName("_Kept").GetId(), kShaderPropertyFloat);
    ASSERT_GE(kept, 0);
    EXPECT_EQ(after->GetFloatAt(kept), 0.25f);
    SetCurrentGfxDevice(saved);
    SetBackendGfxDevice(savedBackend);
}

TEST_F(VideoPlayerOutput, WithoutARendererNothingIsOverriddenAndTheTextureStillAnswers)
{
    VideoPlayer* player = Player(Make("loose", "VideoPlayer"));
    player->m_RenderMode = kVideoRenderMaterialOverride;
    ASSERT_TRUE(Presenting(player));
    EXPECT_EQ(player->GetOverriddenProperty(), -1);
    EXPECT_NE(player->GetTexture(), nullptr);
}

// The pooled output texture through a player's changes, step by step: each step names how many
// textures the player then holds from the pool (one, or none while a target of the video's size
// takes the frames); a texture is given back before the next is taken, so a request of the same
// size gets the same texture again and the pool makes none; nothing is given back twice (the pool
// logs a release of a texture it does not hold), and at the end the pool holds nothing for it.
TEST_F(VideoPlayerOutput, PooledTexturesGoBackOnStopAndOnEveryChangeOfModeTargetOrSize)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    ASSERT_NE(pool, nullptr);
    std::vector<RenderTexture*> targets;
    const auto target = [&](int width, int height) {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetWidth(width);
        texture->SetHeight(height);
        targets.push_back(texture);
        return texture;
    };
    RenderTexture* same = target(320, 240);
    RenderTexture* half = target(160, 120);
    GameObject* gameObject = Make("video", "VideoPlayer");
    VideoPlayer* player = Player(gameObject);
    player->m_RenderMode = kVideoRenderApiOnly;
    const int32_t used = pool->GetUsedCount();
    test::LogCapture log;
    const auto prepared = [&] {
        player->Prepare();
        return FramesUntil([&] { return player->GetTexture() != nullptr; });
    };

    ASSERT_TRUE(prepared());
    Texture* first = player->GetOutputTexture();
    ASSERT_NE(first, nullptr);
    const int32_t created = pool->GetCreatedCount();
    EXPECT_EQ(pool->GetUsedCount(), used + 1);

    const std::string longClip = ClipPath().substr(0, ClipPath().size() - std::string("clip.webm").size()) + "long.webm";
    struct Step
    {
        const char* name;
        std::function<void()> change;
        int32_t held;
        Texture* output; // null: a pooled texture
        int32_t width, height;
    } steps[] = {
        // A target in a mode that does not use it: the texture goes back and comes again.
        {"target set in API-only mode", [&] { player->SetTargetTexture(same); }, 1, nullptr, 320, 240},
        {"render-texture mode onto the same size", [&] { player->SetRenderMode(kVideoRenderRenderTexture); }, 0, same, 320, 240},
        {"a target of half the size", [&] { player->SetTargetTexture(half); }, 1, nullptr, 320, 240},
        {"no target", [&] { player->SetTargetTexture(nullptr); }, 1, nullptr, 320, 240},
        {"back to the same size", [&] { player->SetTargetTexture(same); }, 0, same, 320, 240},
        {"material override", [&] { player->SetRenderMode(kVideoRenderMaterialOverride); }, 1, nullptr, 320, 240},
        {"far plane", [&] { player->SetRenderMode(kVideoRenderCameraFarPlane); }, 1, nullptr, 320, 240},
        {"stop", [&] { player->Stop(); }, 0, nullptr, 0, 0},
        {"stop again", [&] { player->Stop(); }, 0, nullptr, 0, 0},
        {"prepared again", [&] { EXPECT_TRUE(prepared()); }, 1, nullptr, 320, 240},
        // Another video: the source change stops the player; its preparation takes a texture of
        // the new size.
        {"another video's size", [&] { player->SetUrl(longClip.c_str()); }, 0, nullptr, 0, 0},
        {"the new size prepared", [&] { EXPECT_TRUE(prepared()); }, 1, nullptr, 64, 48},
        {"render-texture mode onto a target of another size",
         [&] {
             player->SetTargetTexture(same);
             player->SetRenderMode(kVideoRenderRenderTexture);
         },
         1, nullptr, 64, 48},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(pool->GetUsedCount(), used + step.held);
        Texture* output = player->GetOutputTexture();
        if (step.width == 0)
        {
            EXPECT_EQ(output, nullptr);
            continue;
        }
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetDataWidth(), step.width);
        EXPECT_EQ(output->GetDataHeight(), step.height);
        if (step.output != nullptr)
        {
            EXPECT_EQ(output, step.output);
        }
        else
        {
            EXPECT_NE(output, static_cast<Texture*>(same)) << "a pooled texture, not the target";
        }
        if (step.width == 320)
        {
            EXPECT_EQ(output == first, step.output == nullptr) << "the texture given back is the one taken again";
        }
    }
    EXPECT_EQ(pool->GetCreatedCount(), created + 1) << "one texture more, for the other size";
    // The game object's destruction gives the last one back.
    DestroyObjectImmediate(gameObject);
    m_Objects.clear();
    EXPECT_EQ(pool->GetUsedCount(), used);
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("not gotten as a temp buffer"), std::string::npos) << message;
    for (RenderTexture* texture : targets)
        Object::Delete(texture);
}

TEST_F(VideoPlayerOutput, TheCameraHookStageIsChosenAtInstallationOnly)
{
    auto* camera = Make("camera", "Camera")->QueryComponent<Camera>();
    VideoPlayer* player = Player(Make("video", "VideoPlayer"));
    player->m_TargetCamera = camera;
    player->m_RenderMode = kVideoRenderCameraNearPlane;
    player->m_TargetCameraAlpha = 1.0f;
    ASSERT_TRUE(Presenting(player));
    EXPECT_EQ(player->GetHookedCameraStage(), 1) << "opaque: before the transparent pass";
    EXPECT_EQ(player->GetHookedCamera(), camera->GetInstanceID());
    EXPECT_EQ(camera->GetRenderEventCallbackCount(), 1u);
    player->m_TargetCameraAlpha = 0.5f;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(player->GetHookedCameraStage(), 1) << "the alpha waits for the next installation";
    struct Row
    {
        int32_t mode;
        int32_t stage;
    } rows[] = {{kVideoRenderCameraFarPlane, 0}, {kVideoRenderCameraNearPlane, 2}, {kVideoRenderRenderTexture, 3}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        player->SetRenderMode(static_cast<VideoRenderMode>(row.mode));
        EXPECT_EQ(player->GetHookedCameraStage(), row.stage);
        EXPECT_EQ(camera->GetRenderEventCallbackCount(), row.stage == 3 ? 0u : 1u) << "the old hook removed first";
    }
    player->SetRenderMode(kVideoRenderCameraFarPlane);
    player->Stop();
    EXPECT_EQ(player->GetHookedCameraStage(), 3);
    EXPECT_EQ(camera->GetRenderEventCallbackCount(), 0u);
    // No target camera: no hook.
    player->SetTargetCamera(nullptr);
    EXPECT_EQ(player->GetHookedCameraStage(), 3);
}

void CountCall(Camera&, void* count) { ++*static_cast<int*>(count); }

TEST_F(VideoPlayerOutput, StageCallbacksAreNotTheCommandBufferEventsOfTheSameNumber)
{
    auto* camera = Make("camera", "Camera")->QueryComponent<Camera>();
    int stageCalls = 0, eventCalls = 0;
    camera->AddRenderStageCallback(&CountCall, &stageCalls, 1);
    camera->AddRenderStageCallback(&CountCall, &stageCalls, 1);
    camera->AddRenderEventCallback(&CountCall, &eventCalls, 1);
    EXPECT_EQ(camera->GetRenderEventCallbackCount(), 2u) << "a repeated triple is added once";
    camera->InvokeRenderEventCallbacks(1);
    EXPECT_EQ(eventCalls, 1);
    EXPECT_EQ(stageCalls, 0);
    camera->InvokeRenderStageCallbacks(1);
    camera->InvokeRenderStageCallbacks(2);
    EXPECT_EQ(stageCalls, 1);
    EXPECT_EQ(eventCalls, 1);
}

// The projections for the placement: mode 0 unscaled, 320 x 240 on 1280 x 720, is the rectangle
// x0 = 960 / 2560, y0 = 480 / 1440, sx = 1 / 4, sy = 1 / 3; mode 2 onto a 256 x 256 target,
// fit horizontally, is x0 = 0, sx = 1, sy = 240 (256 / 320) / 256 = 3 / 4, y0 = 1 / 8.
TEST_F(VideoPlayerOutput, DrawingSetsTheOrthoProjectionOfThePlacement)
{
    GameObject* cameraObject = Make("camera", "Camera");
    auto* camera = cameraObject->QueryComponent<Camera>();
    VideoPlayer* player = Player(Make("video", "VideoPlayer"));
    player->m_TargetCamera = camera;
    player->m_RenderMode = kVideoRenderCameraFarPlane;
    player->m_AspectRatio = kVideoAspectNoScaling;
    ASSERT_TRUE(Presenting(player));
    test::SpyGfxDevice device;
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    struct Row
    {
        const char* name;
        int32_t mode, aspect;
        float width, height;
        std::vector<float> expected;
    };
    const Row rows[] = {
        {"far plane, no scaling", kVideoRenderCameraFarPlane, 0, 1280.0f, 720.0f, Ortho(-1.5f, 2.5f, -1.0f, 2.0f)},
        {"far plane, stretch", kVideoRenderCameraFarPlane, 5, 1280.0f, 720.0f, Ortho(0.0f, 1.0f, 0.0f, 1.0f)},
        {"out-of-range aspect as fit horizontally", kVideoRenderCameraFarPlane, 9, 320.0f, 480.0f, Ortho(0.0f, 1.0f, -0.5f, 1.5f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        device.ClearCalls();
        player->m_AspectRatio = row.aspect;
        player->DrawToTarget(row.width, row.height);
        const std::vector<float> projection = DrawnProjection(device);
        ASSERT_EQ(projection.size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(projection[i], row.expected[i], 1e-5f) << "entry " << i;
    }
    // An empty camera rectangle has no placement: nothing is set or drawn.
    device.ClearCalls();
    player->DrawToTarget(0.0f, 720.0f);
    EXPECT_TRUE(DrawnProjection(device).empty());
    // Through the camera's stage: the hook draws with the camera's target size.
    auto* cameraTarget = static_cast<RenderTexture*>(ProduceObject(
        RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    cameraTarget->SetWidth(1280);
    cameraTarget->SetHeight(720);
    camera->SetTargetTexture(cameraTarget);
    player->m_AspectRatio = kVideoAspectNoScaling;
    device.ClearCalls();
    camera->InvokeRenderStageCallbacks(0);
    const std::vector<float> hooked = DrawnProjection(device);
    ASSERT_EQ(hooked.size(), 16u);
    EXPECT_NEAR(hooked[0], 0.5f, 1e-6f) << "a quarter of the 1280 pixels wide";
    EXPECT_NEAR(hooked[5], 2.0f / 3.0f, 1e-6f) << "a third of the 720 pixels high";
    camera->SetTargetTexture(nullptr);
    Object::Delete(cameraTarget);
    // Into a render texture of another size: its own size, cleared to transparent black first.
    auto* target = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
    target->SetWidth(256);
    target->SetHeight(256);
    player->m_TargetTexture = target;
    player->m_RenderMode = kVideoRenderRenderTexture;
    player->m_AspectRatio = kVideoAspectFitHorizontally;
    device.ClearCalls();
    player->DrawToTarget(1280.0f, 720.0f);
    const std::vector<float> projection = DrawnProjection(device);
    ASSERT_EQ(projection.size(), 16u);
    const std::vector<float> expected = Ortho(0.0f, 1.0f, -1.0f / 6.0f, 7.0f / 6.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(projection[i], expected[i], 1e-5f) << "entry " << i;
    bool cleared = false;
    for (const std::string& call : device.Log())
        cleared |= call.rfind("Clear(7", 0) == 0;
    EXPECT_TRUE(cleared) << testing::PrintToString(device.Names());
    player->m_TargetTexture = nullptr;
    SetCurrentGfxDevice(saved);
    Object::Delete(target);
}

// A cube target is filled face by face (0 to 5, in order) in the unit ortho projection, then the
// target that was active before comes back; a same-size target needs no pass at all.
TEST_F(VideoPlayerOutput, ACubeTargetIsDrawnFaceByFace)
{
    VideoPlayer* player = Player(Make("video", "VideoPlayer"));
    auto* cube = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                           kMemBaseObject, CreationMode::kRegister));
    cube->SetDimension(kTexDimCube);
    cube->SetWidth(64);
    cube->SetHeight(64);
    player->m_RenderMode = kVideoRenderRenderTexture;
    player->m_TargetTexture = cube;
    ASSERT_TRUE(Presenting(player));
    test::SpyGfxDevice device;
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    player->RenderToTargetTexture();
    std::vector<int> faces;
    for (const test::SpyCall& call : device.Calls())
    {
        const size_t at = call.name == "SetRenderTargetsImpl" ? call.arguments.find(" face ") : std::string::npos;
        if (at != std::string::npos)
            faces.push_back(std::stoi(call.arguments.substr(at + 6)));
    }
    ASSERT_GE(faces.size(), 6u) << testing::PrintToString(device.Names());
    EXPECT_EQ(std::vector<int>(faces.begin(), faces.begin() + 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const std::vector<float> projection = DrawnProjection(device);
    ASSERT_EQ(projection.size(), 16u);
    const std::vector<float> unit = Ortho(0.0f, 1.0f, 0.0f, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(projection[i], unit[i], 1e-6f) << "entry " << i;
    // A same-size target is the output: the pass draws nothing.
    player->Stop();
    cube->SetDimension(kTexDim2D);
    cube->SetWidth(320);
    cube->SetHeight(240);
    ASSERT_TRUE(Presenting(player));
    EXPECT_EQ(player->GetTexture(), cube);
    device.ClearCalls();
    player->RenderToTargetTexture();
    EXPECT_TRUE(device.Calls().empty()) << testing::PrintToString(device.Names());
    SetCurrentGfxDevice(saved);
    player->Stop();
    Object::Delete(cube);
}

// A 64 x 48 video of pixel aspect 2:1, unscaled: 128 wide on a camera (the quad spans half of a
// 256-pixel target, so the projection's x scale is 1), 64 wide into a render texture (a quarter:
// x scale 1/2).
TEST_F(VideoPlayerOutput, ThePixelAspectWidensCameraDrawingOnly)
{
    test::TempFolder folder;
    test::CommandOutput("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 10 -vf setsar=2/1 -c:v libvpx '" +
                        folder.Join("wide.webm") + "' 2>&1");
    VideoPlayer* player = Player(Make("video", "VideoPlayer"));
    player->m_Url = folder.Join("wide.webm").c_str();
    player->m_RenderMode = kVideoRenderCameraFarPlane;
    player->m_AspectRatio = kVideoAspectNoScaling;
    ASSERT_TRUE(Presenting(player));
    ASSERT_EQ(player->GetPlayback()->GetPixelAspectRatioNumerator(), 2u);
    ASSERT_EQ(player->GetPlayback()->GetPixelAspectRatioDenominator(), 1u);
    test::SpyGfxDevice device;
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    player->DrawToTarget(256.0f, 96.0f);
    std::vector<float> projection = DrawnProjection(device);
    ASSERT_EQ(projection.size(), 16u);
    EXPECT_NEAR(projection[0], 1.0f, 1e-6f) << "128 of 256 pixels wide";
    EXPECT_NEAR(projection[5], 1.0f, 1e-6f) << "48 of 96 pixels high";
    auto* target = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
    target->SetWidth(256);
    target->SetHeight(96);
    player->m_TargetTexture = target;
    player->m_RenderMode = kVideoRenderRenderTexture;
    device.ClearCalls();
    player->DrawToTarget(1.0f, 1.0f);
    projection = DrawnProjection(device);
    ASSERT_EQ(projection.size(), 16u);
    EXPECT_NEAR(projection[0], 0.5f, 1e-6f) << "64 of 256 pixels wide";
    player->m_TargetTexture = nullptr;
    SetCurrentGfxDevice(saved);
    player->Stop();
    Object::Delete(target);
}

class StereoScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
    bool IsStereoscopic() const override { return true; }
};

// Each eye's ortho projection for a stereo camera whose per-eye projections are shifted (x of
// the point (0, 0, 1, 1) over its w: -0.2 for the left eye, 0.1 for the right one), fitted
// horizontally: with a = |m| + 1, sx = sy = a for a 320 x 240 video on 320 x 240, x0 = m below
// 0 else 0, y0 = (1 - a) / 2. Left: l = 1/6, r = 1, b = 1/12, t = 11/12; right: l = 0,
// r = 1/1.1, b = 0.05/1.1, t = 1.05/1.1. The view of each eye is the identity.
TEST_F(VideoPlayerOutput, AStereoCameraGetsEachEyesProjectionWithItsOffset)
{
    StereoScreen screen;
    ScreenManager* savedScreen = ScreenManagerInstance();
    SetScreenManagerInstance(&screen);
    auto* camera = Make("camera", "Camera")->QueryComponent<Camera>();
    ASSERT_TRUE(camera->GetStereoEnabled());
    const float shifts[2] = {0.2f, -0.1f};
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 100.0f);
        projection.Get(0, 2) = shifts[eye];
        camera->SetStereoProjectionMatrix(static_cast<StereoscopicEye>(eye), projection);
    }
    VideoPlayer* player = Player(Make("video", "VideoPlayer"));
    player->m_TargetCamera = camera;
    player->m_RenderMode = kVideoRenderCameraFarPlane;
    player->m_AspectRatio = kVideoAspectFitHorizontally;
    ASSERT_TRUE(Presenting(player));
    test::SpyGfxDevice device;
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    player->DrawToTarget(320.0f, 240.0f);
    SetCurrentGfxDevice(saved);
    SetScreenManagerInstance(savedScreen);
    const std::vector<float> expected[2] = {Ortho(1.0f / 6.0f, 1.0f, 1.0f / 12.0f, 11.0f / 12.0f),
                                            Ortho(0.0f, 1.0f / 1.1f, 0.05f / 1.1f, 1.05f / 1.1f)};
    int projections = 0, views = 0, monoProjections = 0;
    for (const test::SpyCall& call : device.Calls())
    {
        monoProjections += call.name == "SetProjectionMatrix" ? 1 : 0;
        if (call.name != "SetStereoMatrix")
            continue;
        const int eye = std::stoi(call.arguments);
        const int kind = std::stoi(call.arguments.substr(call.arguments.find(',') + 1));
        std::string numbers = call.arguments.substr(call.arguments.find('['));
        for (char& c : numbers)
            if (c == '[' || c == ']')
                c = ' ';
        std::istringstream stream(numbers);
        std::vector<float> values;
        float value = 0.0f;
        while (stream >> value)
            values.push_back(value);
        ASSERT_EQ(values.size(), 16u);
        ASSERT_TRUE(eye == 0 || eye == 1) << call.arguments;
        if (kind == kStereoMatrixProjection)
        {
            ++projections;
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(values[i], expected[eye][i], 1e-5f) << "eye " << eye << " entry " << i;
        }
        else if (kind == kStereoMatrixView)
        {
            ++views;
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(values[i], i % 5 == 0 ? 1.0f : 0.0f) << "eye " << eye << " entry " << i;
        }
    }
    EXPECT_EQ(projections, 2);
    EXPECT_EQ(views, 2);
    EXPECT_EQ(monoProjections, 1) << "only the matrices' restore sets the mono projection";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
