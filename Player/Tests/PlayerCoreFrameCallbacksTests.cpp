#include "Player/PlayerCoreFrameCallbacks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/LegacyNetworking/Ping.h"
#include "Runtime/LegacyNetworking/PingQueue.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/SpyGfxDevice.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FrameTestWorld;
using test::LogFrameEvent;

void RecordFixedStep() { LogFrameEvent("step"); }
void ModuleMarker() {}

int RecordDelayedCall(Object*, void* userData)
{
    LogFrameEvent(static_cast<const char*>(userData));
    return 1;
}

// One-shot calls of every run mode, due now.
void QueueOneCallPerMode(DelayedCallManager& calls, InstanceID owner)
{
    static const char kEarly[] = "early";
    static const char kFixed[] = "fixed call";
    static const char kFrame[] = "after update";
    static const char kEnd[] = "end of frame";
    calls.CallDelayed(&RecordDelayedCall, owner, const_cast<char*>(kEarly), nullptr, kDelayedCallRunEarly, 0.0f, 0.0f);
    calls.CallDelayed(&RecordDelayedCall, owner, const_cast<char*>(kFixed), nullptr, kDelayedCallRunFixedStep, 0.0f, 0.0f);
    calls.CallDelayed(&RecordDelayedCall, owner, const_cast<char*>(kFrame), nullptr, kDelayedCallRunFrame, 0.0f, 0.0f);
    calls.CallDelayed(&RecordDelayedCall, owner, const_cast<char*>(kEnd), nullptr, kDelayedCallRunEndOfFrame, 0.0f, 0.0f);
}

// The core fills its own positions, leaves the modules' alone, and those whose subsystem this
// build does not have stay empty.
TEST(PlayerCoreFrameCallbacks, TheCoreFillsItsPositionsAndTheHook)
{
    const PlayerLoopTable saved = GetPlayerLoopTable();
    GetPlayerLoopTable() = PlayerLoopTable();
    GetPlayerLoopTable().positions[kPlayerLoopAudioFixedUpdate] = &ModuleMarker;
    RegisterPlayerCoreFrameCallbacks();
    const PlayerLoopTable table = GetPlayerLoopTable();
    GetPlayerLoopTable() = saved;

    std::set<int> empty;
    for (int position = 0; position < kPlayerLoopPositionCount; ++position)
    {
        const bool core = GetPlayerLoopPositionInfo(position).filler == PlayerLoopFiller::Core;
        if (!core)
        {
            EXPECT_EQ(table.positions[position], position == kPlayerLoopAudioFixedUpdate ? &ModuleMarker : nullptr) << position;
            continue;
        }
        EXPECT_EQ(table.positions[position], GetPlayerCoreFrameCallback(position)) << position;
        if (table.positions[position] == nullptr)
            empty.insert(position);
    }
    EXPECT_EQ(empty, (std::set<int>{83, 106})) << "the core positions of subsystems not built";
    EXPECT_EQ(table.ScriptBeforeRenderHook, &ScriptBeforeRenderHook);
}

// Registering the core installs the device's frame hook, which writes the device's frame step
// into its module position (71) and clears it again.
TEST(PlayerCoreFrameCallbacks, TheDeviceFrameHookWritesItsPosition)
{
    const PlayerLoopTable saved = GetPlayerLoopTable();
    const GfxDeviceFrameHooks* savedHooks = GetGfxDeviceFrameHooks();
    GetPlayerLoopTable() = PlayerLoopTable();
    RegisterPlayerCoreFrameCallbacks();
    const GfxDeviceFrameHooks* hooks = GetGfxDeviceFrameHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->SetFrameBoundaryCallback, nullptr);
    hooks->SetFrameBoundaryCallback(&ModuleMarker);
    const PlayerLoopCallback written = GetPlayerLoopTable().positions[kPlayerLoopGfxDeviceFrameWork];
    hooks->SetFrameBoundaryCallback(nullptr);
    const PlayerLoopCallback cleared = GetPlayerLoopTable().positions[kPlayerLoopGfxDeviceFrameWork];
    GetPlayerLoopTable() = saved;
    SetGfxDeviceFrameHooks(savedHooks);

    EXPECT_EQ(kPlayerLoopGfxDeviceFrameWork, 71);
    EXPECT_EQ(written, &ModuleMarker);
    EXPECT_EQ(cleared, nullptr);
}

// Position 21: the temporary render textures idle for more than 15 collections go, then the
// text rendering's frame hook runs.
void RecordTextRenderingFrame() { LogFrameEvent("text"); }

TEST(PlayerCoreFrameCallbacks, PositionTwentyOneCollectsTemporaryRenderTexturesThenRunsTheTextHook)
{
    const PlayerLoopTable saved = GetPlayerLoopTable();
    const bool hadPool = TempRenderTexturePool::Instance() != nullptr;
    TempRenderTexturePool::CreateInstance();
    const int32_t frames = TempRenderTexturePool::Instance()->GetFrameCounter();
    GetPlayerLoopTable().TextRenderingFrameHook = &RecordTextRenderingFrame;
    test::FrameLog().clear();
    const PlayerLoopCallback collect = GetPlayerCoreFrameCallback(kPlayerLoopCollectUnusedTemporaryRenderTextures);
    ASSERT_NE(collect, nullptr);
    collect();
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetFrameCounter(), frames + 1);
    EXPECT_EQ(test::FrameLog(), std::vector<std::string>{"text"});
    test::FrameLog().clear();
    GetPlayerLoopTable() = saved;
    if (!hadPool)
        TempRenderTexturePool::Destroy();
}

// Batch-mode frames with no, one and two fixed steps: the limiter (1,000 frames per second
// without a target), the delayed calls of each run mode where they belong, and no rendering.
TEST_F(FrameTestWorld, BatchFramesWithZeroOneAndTwoFixedSteps)
{
    SetBatchMode(true);
    GetPlayerLoopTable().positions[kPlayerLoopNativeInputFixedStep] = &RecordFixedStep;
    time->SetFixedDeltaTime(0.02f);
    // The first frame only starts the clock; the next advances by one fixed step whatever the
    // clock says; from then on game time follows the clock, 0.02 s ahead of it.
    RunFrameAt(0.0);
    RunFrameAt(0.0);
    TakeLog();

    QueueOneCallPerMode(*delayedCalls, time->GetInstanceID());
    RunFrameAt(0.01);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"limit 1000", "early", "after update", "end of frame"}))
        << "no fixed step is due: the fixed call waits";

    RunFrameAt(0.03);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"limit 1000", "step", "fixed call"}));

    QueueOneCallPerMode(*delayedCalls, time->GetInstanceID());
    RunFrameAt(0.07);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"limit 1000", "early", "step", "fixed call", "step", "after update", "end of frame"}));
    EXPECT_EQ(time->GetFrameCount(), 5);
}

// Position 0's rate: the target frame rate, else the display's refresh rate over the quality
// level's vertical-sync count (60 Hz when the display reports none), at most 1,000; the limiter
// waits only when no vertical sync the device can do paces the frame.
TEST_F(FrameTestWorld, FramePacingFollowsTheTargetAndTheVerticalSync)
{
    QualitySettings* quality = Make<QualitySettings>(kManagerSlotQualitySettings);
    const int savedTarget = GetTargetFrameRate();
    struct Case
    {
        int target;
        int vSyncCount;
        int deviceMaximum;
        std::vector<std::string> limiter;
        float rate;
    };
    const Case cases[] = {
        {-1, 0, 4, {"limit 1000"}, -1.0f},
        {30, 0, 4, {"limit 30"}, 30.0f},
        {2000, 0, 4, {"limit 1000"}, 1000.0f},
        {0, 0, 4, {"limit 1000"}, -1.0f},
        {-1, 2, 4, {}, 30.0f},
        {-1, 2, 1, {"limit 30"}, 30.0f},
        {90, 1, 4, {}, 60.0f},
    };
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.target);
        for (QualitySetting& level : quality->GetLevelsForWriting())
            level.vSyncCount = c.vSyncCount;
        GraphicsCapabilitiesInstance().maxVSyncCount = c.deviceMaximum;
        EXPECT_EQ(ComputeFramePacing().rate, c.rate) << c.target << " " << c.vSyncCount;
        GetPlayerCoreFrameCallback(kPlayerLoopPaceFrameAndUpdateTime)();
        std::vector<std::string> limiter;
        for (const std::string& event : test::FrameLog())
            if (event.rfind("limit", 0) == 0)
                limiter.push_back(event);
        test::FrameLog().clear();
        EXPECT_EQ(limiter, c.limiter) << c.target << " " << c.vSyncCount << " " << c.deviceMaximum;
    }
    SetTargetFrameRate(savedTarget);
    GraphicsCapabilitiesInstance().maxVSyncCount = 4;
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}

// Position 1 asks the calling thread's device for one step of the streamed texture upload with the
// active quality level's time slice and ring size, stopping at no texture in particular.
TEST_F(FrameTestWorld, PositionOneRunsAStepOfTheStreamedUploadOnTheDevice)
{
    QualitySettings* quality = Make<QualitySettings>(kManagerSlotQualitySettings);
    for (QualitySetting& level : quality->GetLevelsForWriting())
    {
        level.asyncUploadTimeSlice = 7;
        level.asyncUploadBufferSize = 24;
    }
    test::SpyGfxDevice spy;
    SetMainGfxDevice(&spy);
    GetPlayerCoreFrameCallback(kPlayerLoopUpdateAsyncUploadTimeSlice)();
    SetMainGfxDevice(&device);
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
    EXPECT_EQ(spy.Log(), std::vector<std::string>{"ProcessAsyncUploads(7, 24, 0)"});
}

// Position 84 runs the custom render textures' frame only on a device in a valid state.
TEST_F(FrameTestWorld, PositionEightyFourUpdatesCustomRenderTexturesOnAValidDevice)
{
    CustomRenderTextureManager::CleanupClass();
    CustomRenderTextureManager::InitializeClass();
    const PlayerLoopCallback update = GetPlayerCoreFrameCallback(kPlayerLoopUpdateCustomRenderTextures);
    ASSERT_NE(update, nullptr);
    device.valid = false;
    update();
    EXPECT_FALSE(CustomRenderTextureManager::Get()->AreDeviceResourcesCreated());
    device.valid = true;
    update();
    EXPECT_TRUE(CustomRenderTextureManager::Get()->AreDeviceResourcesCreated());
    CustomRenderTextureManager::CleanupClass();
    CustomRenderTextureManager::InitializeClass();
}

// With a cluster, a frame neither waits nor advances time unless a frame gate opens.
TEST_F(FrameTestWorld, TheClusterGateHoldsTheFrameTime)
{
    static bool s_MasterReady = false;
    static bool s_NodeReady = false;
    const ClusterRendererModuleInterface cluster = {[] { return s_MasterReady; }, [] { return s_NodeReady; }, nullptr};
    SetClusterRendererInterface(&cluster);
    RunFrameAt(0.0);
    TakeLog();
    const int frames = time->GetFrameCount();
    RunFrameAt(0.5);
    EXPECT_EQ(time->GetFrameCount(), frames) << "both gates closed";
    s_NodeReady = true;
    RunFrameAt(0.5);
    EXPECT_EQ(time->GetFrameCount(), frames + 1) << "the second gate opens the frame";
    SetClusterRendererInterface(nullptr);
    s_NodeReady = false;
}

// Logs each camera the frame renders, by its game object's name, once the built-in loop has drawn
// it on the world's test device.
void LogCameraRendered(void*, Camera* camera) { LogFrameEvent(("render " + std::string(camera->GetGameObject().GetName())).c_str()); }

class CountedFrameRenderer : public RendererCore
{
public:
    ~CountedFrameRenderer() override { LogFrameEvent("one-frame draw destroyed"); }
};

std::vector<std::string> CameraEvents(std::vector<std::string> log)
{
    std::vector<std::string> kept;
    for (const std::string& event : log)
        if (event.rfind("render ", 0) == 0 || event == "prepare for culling" || event == "one-frame draw destroyed")
            kept.push_back(event);
    return kept;
}

// The frame prepares the scene for culling, then renders every camera of the display once, in
// depth order, each camera's render preparing the scene again after its pre-render scripts
// (which may have moved things) and before it draws; in batch mode nothing renders and the frame's end drops the cameras' one-frame
// draws instead.
TEST_F(FrameTestWorld, CamerasAreWalkedOncePerFrame)
{
    ASSERT_TRUE(GetEngineCallbacks().cameraPostRender.Register(&LogCameraRendered, nullptr));
    // A renderer type's per-frame sync hook runs with every preparation for culling.
    GetRendererTransformSync().SetPerFrameHook(kRendererTrail, [](RenderableScene&, int32_t) { LogFrameEvent("prepare for culling"); });
    GameObject* back = CreateGameObject("Back", "Transform", "Camera", nullptr);
    GameObject* front = CreateGameObject("Front", "Transform", "Camera", nullptr);
    back->QueryComponent<Camera>()->SetDepth(-1.0f);

    SetBatchMode(false);
    RunFrameAt(0.0);
    TakeLog();
    for (double now : {0.1, 0.2})
    {
        RunFrameAt(now);
        EXPECT_EQ(CameraEvents(TakeLog()), (std::vector<std::string>{"prepare for culling", "prepare for culling", "render Back",
                                                                     "prepare for culling", "render Front"}))
            << now;
    }

    SetBatchMode(true);
    GetCameraScopedSceneCache()->GetOrCreate(front->QueryComponent<Camera>()->GetInstanceID()).Add(new CountedFrameRenderer(), AABB(), 0);
    RunFrameAt(0.3);
    EXPECT_EQ(CameraEvents(TakeLog()), (std::vector<std::string>{"prepare for culling", "one-frame draw destroyed"}));

    DestroyObjectImmediate(back);
    DestroyObjectImmediate(front);
    GetRendererTransformSync().SetPerFrameHook(kRendererTrail, nullptr);
    GetEngineCallbacks().cameraPostRender.Unregister(&LogCameraRendered, nullptr);
}

// Position 68: legacy networking's frame step starts a queued ping once the one before it ended,
// and only a frame does.
TEST_F(FrameTestWorld, PositionSixtyEightStartsTheNextQueuedPing)
{
    test::TempFolder folder;
    const std::string utility = folder.Path() + "/ping";
    std::ofstream(utility) << "#!/bin/sh\necho \"rtt min/avg/max/mdev = ${3##*.}7.9/8/9/1 ms\"\n";
    chmod(utility.c_str(), 0755);
    SetPingUtilityPath(utility.c_str());
    PingQueue& queue = GetNetworkPingQueue();
    Ping* first = CreatePing(String("10.0.0.1"));
    Ping* second = CreatePing(String("10.0.0.2"));
    queue.QueuePing(first);
    queue.QueuePing(second);
    EXPECT_EQ(queue.GetQueuedCount(), 1u);
    queue.JoinPingThread();
    EXPECT_EQ(first->GetTime(), 17);
    EXPECT_EQ(queue.GetQueuedCount(), 1u) << "the next waits for a frame";
    EXPECT_FALSE(second->GetIsDone());
    RunFrameAt(0.0);
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
    queue.JoinPingThread();
    EXPECT_TRUE(second->GetIsDone());
    EXPECT_EQ(second->GetTime(), 27);
    first->Release();
    second->Release();
    SetPingUtilityPath(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
