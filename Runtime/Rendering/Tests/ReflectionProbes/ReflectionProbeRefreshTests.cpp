// Realtime reflection probe refreshes over a spying device, with the probe camera replaced by a
// recorder of the face renders: the steps of each time-slicing mode, one time-sliced step per
// frame for all probes, refreshes without slicing in the same frame, the quality level's switch,
// the minimum resolution, recursion from inside a capture, the first bounce's black probes,
// pooled render contexts, a probe destroyed by its own capture, and card probes' one picture.
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRenderFunctions.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the probe registry's refresh tasks frame by frame, with the rendering functions replaced
// by ones that only record their calls. A test makes probes with MakeProbe, schedules refreshes
// through RenderProbe or the probe's own modes, then calls the registry's Update once for each
// frame. The replacements are plain functions, so they reach the fixture's Recorder through
// s_Recorder, which is set from SetUp to TearDown. A test can put code into duringRender to run it
// inside a capture, which is how recursion, destruction and temporary settings are observed.
struct FaceRender
{
    InstanceID probe;
    // One bit for each cube face, so 1, 2, 4, 8, 16 and 32 are single faces and 63 is all six
    // together.
    uint32_t faceMask;
    ReflectionProbeCaptureSettings settings;
    // The global render depth read while the capture runs: 1 inside it, and back to 0 once Update
    // returns.
    int32_t depth;
};

// A card probe gets one flat picture instead of cube faces, so a view takes the place of the face
// mask and the target's dimension is kept for checking.
struct CardRender
{
    ReflectionProbeCaptureSettings settings;
    ReflectionProbeCardView view;
    TextureDimension targetDimension;
    int32_t depth;
};

// What the recorder saw; the hook's extra action runs inside each face render.
struct Recorder
{
    std::vector<FaceRender> renders;
    std::vector<CardRender> cards;
    int32_t filters = 0;
    int32_t cardCopies = 0;
    // Raised by the blend function, which a cube refresh reaches once, at its end. Card refreshes
    // are counted in cardCopies instead.
    int32_t finishes = 0;
    std::function<void()> duringRender;
    InstanceID currentProbe = 0;
};
Recorder* s_Recorder = nullptr;

bool RecordFaces(InstanceID& cameraID, const ReflectionProbeCaptureSettings& settings, RenderTexture&, uint32_t faceMask)
{
    cameraID = 1;
    // The record is stored before the extra action runs, so the render is still counted when that
    // action destroys the probe or tries to schedule another refresh.
    s_Recorder->renders.push_back({s_Recorder->currentProbe, faceMask, settings, ReflectionProbeRenderDepth});
    if (s_Recorder->duringRender)
        s_Recorder->duringRender();
    return true;
}
int32_t RecordFilter(RenderTexture&, RenderTexture&, uint32_t, int32_t, int32_t, bool)
{
    ++s_Recorder->filters;
    return 1;
}
bool RecordBlend(RenderTexture&, RenderTexture&, RenderTexture&, float)
{
    ++s_Recorder->finishes;
    return true;
}
bool RecordCard(InstanceID& cameraID, const ReflectionProbeCaptureSettings& settings, const ReflectionProbeCardView& view,
                RenderTexture& target)
{
    cameraID = 1;
    s_Recorder->cards.push_back({settings, view, target.GetDimension(), ReflectionProbeRenderDepth});
    if (s_Recorder->duringRender)
        s_Recorder->duringRender();
    return true;
}
bool RecordCardCopy(RenderTexture&, RenderTexture&)
{
    ++s_Recorder->cardCopies;
    return true;
}
// The five functions have five different signatures, so an entry in the wrong place would not
// compile.
constexpr ReflectionProbeRenderFunctions kRecordingFunctions{&RecordFaces, &RecordFilter, &RecordBlend, &RecordCard, &RecordCardCopy};

class ReflectionProbeRefreshTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        // Larger than the 2048 that the test of a huge resolution expects, so the clamp seen there
        // is the probe's own and not the device's.
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        s_Recorder = &m_Recorder;
        m_Quality = m_Managers.Make<QualitySettings>();
        m_Quality->Reset();
        // The registry finds the quality settings through the global manager slot. They decide
        // whether realtime probes may run, and they hold the shadow distance that a capture
        // replaces for its duration.
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        // The probes go first, so that none still holds a context when the free ones are released.
        // The quality slot is emptied afterwards, while m_Managers still exists.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        Registry().ReleaseFreeContexts(true);
        SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
        s_Recorder = nullptr;
        test::TextureTest::TearDown();
    }

    static ReflectionProbeRegistry& Registry() { return *GetReflectionProbeRegistry(); }

    ReflectionProbe& MakeProbe(const char* name, ReflectionProbeRefreshMode refresh, ReflectionProbeTimeSlicingMode slicing,
                               int32_t resolution = 16)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "ReflectionProbe", nullptr);
        m_Made.push_back(gameObject);
        ReflectionProbe& probe = *gameObject->QueryComponent<ReflectionProbe>();
        probe.SetResolution(resolution);
        probe.SetTimeSlicingMode(slicing);
        probe.SetRefreshMode(refresh);
        // Set last on purpose: for a probe that refreshes every frame, the switch to realtime
        // queues a full refresh, and by then the resolution and slicing are in place.
        probe.SetMode(kReflectionProbeModeRealtime);
        return probe;
    }

    // Writes into the entry of the current quality level, so the change is seen by the next
    // Update.
    void SetRealtimeProbesAllowed(bool allowed)
    {
        m_Quality->GetLevelsForWriting()[size_t(m_Quality->GetQualityLevel())].realtimeReflectionProbes = allowed ? 1 : 0;
    }

    // Frames until the probe's refresh finished (at most limit).
    int32_t FramesUntilFinished(ReflectionProbe& probe, int32_t limit = 40)
    {
        for (int32_t frame = 1; frame <= limit; ++frame)
        {
            // Update comes before the question, so a refresh that ends within the first call
            // counts as one frame.
            Registry().Update(&kRecordingFunctions);
            if (!probe.IsRefreshInProgress())
                return frame;
        }
        // No test expects -1, so a refresh that never ends fails the comparison instead of looping
        // for ever.
        return -1;
    }

    Recorder m_Recorder;
    test::MadeManagers m_Managers;
    QualitySettings* m_Quality = nullptr;
    std::vector<GameObject*> m_Made;
};

TEST_F(ReflectionProbeRefreshTest, EachTimeSlicingModeTakesItsStepsOnePerFrame)
{
    // Rendering all faces at once takes one render and two further steps, so 3 frames. Individual
    // faces take six renders and the same two steps, so 6 + 2 = 8. Without slicing everything
    // happens within a single Update.
    const struct
    {
        ReflectionProbeTimeSlicingMode mode;
        int32_t frames;
        std::vector<uint32_t> masks;
    } cases[] = {
        {kReflectionProbeTimeSliceAllFacesAtOnce, 3, {63}},
        {kReflectionProbeTimeSliceIndividualFaces, 8, {1, 2, 4, 8, 16, 32}},
        {kReflectionProbeTimeSliceNone, 1, {63}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ReflectionProbe& probe = MakeProbe("Scripted", kReflectionProbeRefreshViaScripting, c.mode);
        m_Recorder.renders.clear();
        m_Recorder.finishes = 0;
        const int32_t id = probe.RenderProbe(probe.GetTimeSlicingMode(), 0, false);
        // The refresh counts as in progress from the moment it is scheduled, before any Update has
        // run a step.
        EXPECT_TRUE(probe.IsRefreshInProgress());
        EXPECT_EQ(FramesUntilFinished(probe), c.frames);
        EXPECT_TRUE(probe.IsFinishedRendering(id));
        std::vector<uint32_t> masks;
        for (const FaceRender& render : m_Recorder.renders)
            masks.push_back(render.faceMask);
        EXPECT_EQ(masks, c.masks);
        EXPECT_EQ(m_Recorder.finishes, 1) << "one copy into the probe's texture";
        EXPECT_TRUE(probe.IsRealtimeTextureValid());
        EXPECT_EQ(probe.GetTexture(), probe.GetRealtimeTexture()->GetInstanceID());
        // Both lists must be empty, or a leftover step would take up frames in the next case.
        EXPECT_TRUE(Registry().GetTimeSlicedTasks().empty());
        EXPECT_TRUE(Registry().GetImmediateTasks().empty());
    }
}

TEST_F(ReflectionProbeRefreshTest, TwoEveryFrameSingleFaceProbesShareTheOneStepPerFrame)
{
    ReflectionProbe& a = MakeProbe("A", kReflectionProbeRefreshEveryFrame, kReflectionProbeTimeSliceIndividualFaces);
    ReflectionProbe& b = MakeProbe("B", kReflectionProbeRefreshEveryFrame, kReflectionProbeTimeSliceIndividualFaces);
    // Setting the mode queued a full refresh of each; it runs in the first frame.
    ASSERT_EQ(Registry().GetImmediateTasks().size(), 2u);
    // This frame uses up both full refreshes. The records are cleared after it, so just the
    // time-sliced work is counted.
    Registry().Update(&kRecordingFunctions);
    m_Recorder.renders.clear();
    int32_t lastA = a.GetLastCompletedRenderFrame(), lastB = b.GetLastCompletedRenderFrame();
    (void)lastA;
    (void)lastB;
    // The full refreshes have already raised this count, so progress is measured from here.
    int32_t finishesBefore = m_Recorder.finishes;
    int32_t frames = 0;
    while (m_Recorder.finishes - finishesBefore < 2 && frames < 40)
    {
        Registry().Update(&kRecordingFunctions);
        ++frames;
    }
    // Each refresh has eight steps, six of them face renders, so two probes need 2 * 8 = 16 frames
    // and make 2 * 6 = 12 renders. If every probe had a step of its own in each frame, 8 frames
    // would be enough.
    EXPECT_EQ(frames, 16) << "one refresh of each, eight steps apiece";
    EXPECT_EQ(m_Recorder.renders.size(), 12u);
}

TEST_F(ReflectionProbeRefreshTest, SettingRealtimeWithEveryFrameRefreshQueuesOneImmediateRefresh)
{
    GameObject* gameObject = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
    m_Made.push_back(gameObject);
    ReflectionProbe& probe = *gameObject->QueryComponent<ReflectionProbe>();
    // Done while the probe is still baked, which shows that the refresh mode alone queues nothing
    // and the later switch to realtime does.
    probe.SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    EXPECT_TRUE(Registry().GetImmediateTasks().empty()) << "a baked probe queues nothing";
    probe.SetMode(kReflectionProbeModeRealtime);
    ASSERT_EQ(Registry().GetImmediateTasks().size(), 1u);
    EXPECT_EQ(Registry().GetImmediateTasks()[0].step, kReflectionProbeStepFullRefresh);
    EXPECT_EQ(Registry().GetImmediateTasks()[0].probe, probe.GetInstanceID());
    probe.SetDirty();
    EXPECT_EQ(Registry().GetImmediateTasks().size(), 1u) << "one full refresh per probe in the immediate list";
}

TEST_F(ReflectionProbeRefreshTest, WithoutRealtimeProbesInTheQualityLevelTasksWait)
{
    ReflectionProbe& probe = MakeProbe("Scripted", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceAllFacesAtOnce);
    SetRealtimeProbesAllowed(false);
    // Scheduling works even while the quality level forbids realtime probes; it is the running of
    // the steps that waits.
    probe.RenderProbe(probe.GetTimeSlicingMode(), 0, false);
    for (int frame = 0; frame < 5; ++frame)
        Registry().Update(&kRecordingFunctions);
    EXPECT_TRUE(m_Recorder.renders.empty());
    EXPECT_EQ(Registry().GetTimeSlicedTasks().size(), 3u) << "the steps stay queued";
    SetRealtimeProbesAllowed(true);
    // The full three frames are still needed, so the five frames spent waiting used up none of the
    // steps.
    EXPECT_EQ(FramesUntilFinished(probe), 3);
}

TEST_F(ReflectionProbeRefreshTest, AnOnAwakeProbeRefreshesWhenItLoads)
{
    GameObject* gameObject = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
    m_Made.push_back(gameObject);
    ReflectionProbe& probe = *gameObject->QueryComponent<ReflectionProbe>();
    probe.SetMode(kReflectionProbeModeRealtime);
    probe.SetResolution(16);
    // Calls the load hook directly, as loading from a file would. The refresh mode is never set
    // here, so the test relies on a new probe starting with the on-awake one.
    probe.AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_EQ(Registry().GetImmediateTasks().size(), 1u);
    // No realtime GI runs here, so its lighting is always ready: the refresh runs at once.
    EXPECT_EQ(FramesUntilFinished(probe), 1);
    EXPECT_EQ(m_Recorder.renders.size(), 1u);
    // Once: the frames after it leave the probe's cube as it is.
    for (int32_t frame = 0; frame < 4; ++frame)
        Registry().Update(&kRecordingFunctions);
    EXPECT_EQ(m_Recorder.renders.size(), 1u);
    EXPECT_FALSE(probe.IsRefreshInProgress());
}

TEST_F(ReflectionProbeRefreshTest, ASmallResolutionRendersAtTheMinimumWithAWarning)
{
    test::LogCapture log;
    // The capture starts before the probe exists, so the warning is caught whichever later call
    // gives it.
    ReflectionProbe& probe = MakeProbe("Tiny", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone, 4);
    probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
    // The probe asked for 4 and gets 16, the smallest size allowed.
    EXPECT_EQ(probe.GetRealtimeTexture()->GetDataWidth(), 16);
    EXPECT_TRUE(log.ContainsFor("The minimum cubemap resolution is 16. The reflection probe 'Tiny' will use this resolution instead when "
                                "baking the cubemap.",
                                probe.GetInstanceID()));
}

TEST_F(ReflectionProbeRefreshTest, AHostileResolutionIsClampedBeforeAnyAllocation)
{
    test::LogCapture log;
    // A side of 1 << 30 would mean 1 << 60 texels for each face, far beyond what 32 bits can
    // count. The size therefore has to come down to 2048 before it is used to describe a texture.
    ReflectionProbe& probe = MakeProbe("Huge", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone, 1 << 30);
    probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe.GetRealtimeTexture()->GetDataWidth(), 2048);
    EXPECT_TRUE(log.Contains("The maximum cubemap resolution is 2048."));
}

TEST_F(ReflectionProbeRefreshTest, SchedulingFromInsideACaptureIsRefusedWithAWarning)
{
    ReflectionProbe& probe = MakeProbe("Recursive", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceAllFacesAtOnce);
    test::LogCapture log;
    int32_t idInside = -1;
    // Runs inside RecordFaces and asks for a forced refresh. Even a forced one has to be refused
    // while a capture is under way.
    m_Recorder.duringRender = [&] { idInside = probe.RenderProbe(kReflectionProbeTimeSliceAllFacesAtOnce, 0, true); };
    probe.RenderProbe(probe.GetTimeSlicingMode(), 0, false);
    Registry().Update(&kRecordingFunctions);
    EXPECT_TRUE(log.ContainsFor("Reflection Probe 'Recursive' cannot schedule a refresh at this point. Recursive rendering has been detected.",
                                probe.GetInstanceID()));
    EXPECT_NE(idInside, -1) << "a refused schedule still answers a render id";
    EXPECT_TRUE(probe.IsRefreshInProgress()) << "and still marks the refresh in progress";
    // Three steps were queued and this Update ran the first, so 3 - 1 = 2 are left.
    EXPECT_EQ(Registry().GetTimeSlicedTasks().size(), 2u) << "nothing was added by the capture";
    EXPECT_EQ(m_Recorder.renders[0].depth, 1) << "the render depth counts the capture";
    EXPECT_EQ(ReflectionProbeRenderDepth, 0);
}

TEST_F(ReflectionProbeRefreshTest, WithOneBounceEveryProbeIsBlackInTheCapture)
{
    ReflectionProbe& other = MakeProbe("Other", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    // A baked probe keeps the texture it is given and takes no part in the refreshing, so its
    // entry can change only through the other probe's capture.
    other.SetMode(kReflectionProbeModeBaked);
    Texture2D* white = MakeTexture2D();
    ASSERT_NE(white->GetTextureID(), 0u);
    other.SetBakedTexture(white->GetInstanceID());
    ReflectionProbe& probe = MakeProbe("Capturing", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    // Built by hand so that the probe's index and texture can be read before the capture, as a
    // value to compare with afterwards.
    Registry().RebuildProbeData();
    const size_t otherIndex = static_cast<size_t>(other.GetDataIndex());
    const int32_t whiteID = Registry().GetProbeData().data[otherIndex].textureID;
    // If white and black shared an id, the swap during the capture could not be seen.
    ASSERT_NE(whiteID, static_cast<int32_t>(GetBlackCubeTextureID()));
    int32_t seenInCapture = 0;
    // The table is read from inside the render, the one moment when the black cube should stand in
    // it.
    m_Recorder.duringRender = [&] { seenInCapture = Registry().GetProbeData().data[otherIndex].textureID; };
    probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    EXPECT_EQ(seenInCapture, static_cast<int32_t>(GetBlackCubeTextureID()));
    EXPECT_EQ(Registry().GetProbeData().data[otherIndex].textureID, whiteID) << "restored after the capture";
}

TEST_F(ReflectionProbeRefreshTest, TheCaptureTakesTheProbesCameraSettings)
{
    ReflectionProbe& probe = MakeProbe("Settings", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    probe.GetGameObject().QueryTransform()->SetPosition(Vector3f(1, 2, 3));
    // Set to show that the capture ignores it: the camera stays at the transform's position of 1,
    // 2, 3.
    probe.SetBoxOffset(Vector3f(5, 5, 5));
    probe.SetNearClip(0.5f);
    probe.SetFarClip(40.0f);
    probe.SetBackgroundColor(ColorRGBA(0.1f, 1.5f, -1.0f, 0.0f));
    probe.SetShadowDistance(7.0f);
    float shadowDuring = 0.0f;
    const float shadowBefore = m_Quality->GetCurrent().shadowDistance;
    // The probe's distance of 7 should be in force only while the capture runs, so it is read here
    // and the original value is checked again afterwards.
    m_Recorder.duringRender = [&] { shadowDuring = m_Quality->GetCurrent().shadowDistance; };
    probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    ASSERT_EQ(m_Recorder.renders.size(), 1u);
    const ReflectionProbeCaptureSettings& settings = m_Recorder.renders[0].settings;
    EXPECT_EQ(settings.position, Vector3f(1, 2, 3)) << "no box offset";
    EXPECT_EQ(settings.nearClip, 0.5f);
    EXPECT_EQ(settings.farClip, 40.0f);
    // The colour is limited to 0 to 1 and rounded to whole steps of 1/255: 0.1 * 255 = 25.5
    // becomes 26, 1.5 becomes 1 and -1 becomes 0. Alpha comes out as 1 although 0 was set.
    EXPECT_EQ(settings.background, ColorRGBA(26.0f / 255.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(shadowDuring, 7.0f);
    EXPECT_EQ(m_Quality->GetCurrent().shadowDistance, shadowBefore);
}

TEST_F(ReflectionProbeRefreshTest, ContextsArePooledByDescriptionAndFreedOnSceneChange)
{
    ReflectionProbe& a = MakeProbe("A", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    ReflectionProbe& b = MakeProbe("B", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    ReflectionProbe& big = MakeProbe("Big", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone, 32);
    a.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    // Without slicing the refresh ends within this Update, so its context is free again before the
    // second probe asks for one. The third probe differs in resolution, 32 against 16, and so
    // needs a context of its own.
    Registry().Update(&kRecordingFunctions);
    b.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    EXPECT_EQ(Registry().GetRenderContexts().size(), 1u) << "the same description reuses the free context";
    big.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    EXPECT_EQ(Registry().GetRenderContexts().size(), 2u);
    // A change of scene frees the contexts that are not in use. All three refreshes have ended, so
    // the pool becomes empty.
    GetEngineCallbacks().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(Registry().GetRenderContexts().empty());
}

TEST_F(ReflectionProbeRefreshTest, AForcedRestartReturnsTheRunningContextToThePool)
{
    ReflectionProbe& probe = MakeProbe("Restarted", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceAllFacesAtOnce);
    for (int round = 0; round < 3; ++round)
    {
        // The last argument forces a restart while the previous round's refresh still has steps
        // left. The context held by that refresh must go back to the pool, or the count would grow
        // to 2 and then 3.
        probe.RenderProbe(kReflectionProbeTimeSliceAllFacesAtOnce, 0, true);
        // Each frame runs one of the queued steps, which takes a context when the probe has none.
        Registry().Update(&kRecordingFunctions);
        EXPECT_EQ(Registry().GetRenderContexts().size(), 1u) << "round " << round;
    }
    // Runs the last restart to its end so that its context becomes free. The limit of 20 frames
    // keeps a stuck queue from hanging the test.
    for (int frame = 0; frame < 20 && !Registry().GetTimeSlicedTasks().empty(); ++frame)
        Registry().Update(&kRecordingFunctions);
    EXPECT_TRUE(Registry().GetTimeSlicedTasks().empty());
    GetEngineCallbacks().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(Registry().GetRenderContexts().empty()) << "no context is left marked in use";
}

TEST_F(ReflectionProbeRefreshTest, AProbeDestroyedByItsOwnCaptureEndsItsTask)
{
    ReflectionProbe& probe = MakeProbe("Doomed", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    ReflectionProbe& next = MakeProbe("Next", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceAllFacesAtOnce);
    GameObject* doomed = &probe.GetGameObject();
    m_Recorder.duringRender = [&] {
        if (doomed != nullptr)
        {
            GameObject* gone = doomed;
            // The action also runs in the other probe's render, so the pointer is cleared before
            // the object is destroyed. That makes the destruction happen just once.
            doomed = nullptr;
            // Taken out of the list here because TearDown would otherwise destroy the object a
            // second time.
            m_Made.erase(std::find(m_Made.begin(), m_Made.end(), gone));
            DestroyObjectImmediate(gone);
        }
    };
    probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    next.RenderProbe(kReflectionProbeTimeSliceAllFacesAtOnce, 0, false);
    Registry().Update(&kRecordingFunctions);
    EXPECT_EQ(m_Recorder.finishes, 0) << "the gone probe's refresh stops after its render";
    EXPECT_TRUE(Registry().GetImmediateTasks().empty());
    // The Update above ran the first of this probe's three steps as well, so two frames remain.
    EXPECT_EQ(FramesUntilFinished(next), 2) << "the other probe's steps carry on";
}

TEST_F(ReflectionProbeRefreshTest, RenderProbeOnAnUnregisteredProbeWarnsAndQueuesNothing)
{
    ReflectionProbe& probe = MakeProbe("Off", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceAllFacesAtOnce);
    // Disabling takes the probe out of the registry, and that is what RenderProbe turns down. The
    // object itself still exists and can be named in the warning.
    probe.SetEnabled(false);
    test::LogCapture log;
    probe.RenderProbe(kReflectionProbeTimeSliceAllFacesAtOnce, 0, false);
    EXPECT_TRUE(log.ContainsFor("Attempting to update a disabled Reflection Probe. Action will be ignored.", probe.GetInstanceID()));
    EXPECT_TRUE(Registry().GetTimeSlicedTasks().empty());
}
TEST_F(ReflectionProbeRefreshTest, ACardProbeRendersOnePictureLookingBackAtItsPlane)
{
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.1f);
    // The picture's size is the card's y scale and its aspect is x over y: 2 by 3 gives size 3 and
    // aspect 2/3. In the flat row both 0 and 0.001 are raised to 0.01, which gives size 0.01 and
    // aspect 0.01 / 0.01 = 1 and avoids a division by nearly nothing.
    const struct
    {
        Vector3f scale;
        float size;
        float aspect;
    } cases[] = {
        {Vector3f(2.0f, 3.0f, 1.0f), 3.0f, 2.0f / 3.0f},
        // A flat card keeps a picture of at least 0.01 on each side.
        {Vector3f(0.0f, 0.001f, 1.0f), 0.01f, 1.0f},
    };
    for (const auto& row : cases)
    {
        // Clears the counts and also the extra action, which still refers to the previous row's
        // shadowDuring. The assignment is made in place, so s_Recorder stays valid.
        m_Recorder = Recorder();
        ReflectionProbe& probe = MakeProbe("Card", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
        probe.SetType(kReflectionProbeTypeCard);
        Transform& transform = *probe.GetGameObject().QueryTransform();
        transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        transform.SetRotation(turn);
        transform.SetLocalScale(row.scale);
        probe.SetNearClip(0.5f);
        probe.SetFarClip(30.0f);
        probe.SetShadowDistance(9.0f);
        probe.SetBackgroundColor(ColorRGBA(0.1f, 1.5f, -1.0f, 0.0f));
        float shadowDuring = 0.0f;
        const float shadowBefore = m_Quality->GetCurrent().shadowDistance;
        m_Recorder.duringRender = [&] { shadowDuring = m_Quality->GetCurrent().shadowDistance; };

        const int32_t id = probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
        Registry().Update(&kRecordingFunctions);
        EXPECT_TRUE(probe.IsFinishedRendering(id));
        EXPECT_TRUE(m_Recorder.renders.empty()) << "no cube faces";
        ASSERT_EQ(m_Recorder.cards.size(), 1u) << "one picture a bounce";
        const CardRender& card = m_Recorder.cards[0];
        const Vector3f forward = RotateVectorByQuat(turn, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f up = RotateVectorByQuat(turn, Vector3f(0.0f, 1.0f, 0.0f));
        // The camera stands half the z scale in front of the card: 1 * 0.5 = 0.5 along its forward
        // axis. It looks back with a near clip of 0.5, so the picture begins at the card's own
        // plane.
        const Vector3f expectedPosition = Vector3f(1.0f, 2.0f, 3.0f) + forward * (row.scale.z * 0.5f);
        EXPECT_LT(Magnitude(card.settings.position - expectedPosition), 1e-5f) << "the near clip in front of the card";
        // The sum is zero only if the camera's forward is the exact opposite of the card's. Turned
        // axes are compared instead of quaternions because two quaternions of opposite sign
        // describe the same turn.
        EXPECT_LT(Magnitude(RotateVectorByQuat(card.view.rotation, Vector3f(0.0f, 0.0f, 1.0f)) + forward), 1e-5f) << "looking along -z";
        EXPECT_LT(Magnitude(RotateVectorByQuat(card.view.rotation, Vector3f(0.0f, 1.0f, 0.0f)) + up), 1e-5f) << "up along -y";
        EXPECT_FLOAT_EQ(card.view.orthographicSize, row.size);
        EXPECT_FLOAT_EQ(card.view.aspect, row.aspect);
        EXPECT_EQ(card.settings.nearClip, 0.5f);
        EXPECT_EQ(card.settings.farClip, 30.0f);
        EXPECT_EQ(card.settings.background, ColorRGBA(26.0f / 255.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(card.targetDimension, kTexDim2D);
        EXPECT_EQ(shadowDuring, 9.0f);
        EXPECT_EQ(m_Quality->GetCurrent().shadowDistance, shadowBefore);
        // The picture is a 2D texture: copied, never run through the cube filters.
        EXPECT_EQ(m_Recorder.filters, 0);
        EXPECT_EQ(m_Recorder.finishes, 0);
        EXPECT_EQ(m_Recorder.cardCopies, 1);
        ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
        EXPECT_EQ(probe.GetRealtimeTexture()->GetDimension(), kTexDim2D);
        EXPECT_EQ(probe.GetDataIndex(), -1) << "cards get no blend data";
        // The next row begins without this probe, and clearing the list keeps TearDown from
        // destroying it again.
        DestroyObjectImmediate(&probe.GetGameObject());
        m_Made.clear();
    }
}
TEST_F(ReflectionProbeRefreshTest, TexturesDestroyedAheadOfTheProbeAndRegistryAreNotDeletedAgain)
{
    // The end of the game destroys every object, the probes' hidden textures among them, in an
    // order of its own: the probe and the registry find them gone.
    ReflectionProbe& probe = MakeProbe("Swept", kReflectionProbeRefreshViaScripting, kReflectionProbeTimeSliceNone);
    probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    Registry().Update(&kRecordingFunctions);
    ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
    ASSERT_EQ(Registry().GetRenderContexts().size(), 1u);
    // The pooled context keeps its two textures after the refresh, which is why the registry can
    // meet them already deleted.
    const ReflectionProbeRenderContext& context = *Registry().GetRenderContexts()[0];
    ASSERT_NE(context.first, nullptr);
    ASSERT_NE(context.second, nullptr);
    // Deletes the textures directly, without telling the probe or the context that refer to them.
    Object::Delete(probe.GetRealtimeTexture());
    Object::Delete(context.first);
    Object::Delete(context.second);

    // Started after the deletions, so whatever it records comes from the getters and the clean-up
    // below.
    test::LogCapture log;
    // The getter has to notice that the object is gone and answer null, not a pointer to a deleted
    // texture.
    EXPECT_EQ(probe.GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe.GetTexture(), 0) << "no realtime texture to give";
    DestroyObjectImmediate(&probe.GetGameObject());
    m_Made.clear();
    // The context is still in the pool and only its textures are missing, so releasing it must
    // cope with both being gone.
    Registry().ReleaseFreeContexts(true);
    EXPECT_TRUE(Registry().GetRenderContexts().empty());
    EXPECT_TRUE(log.Records().empty()) << (log.Records().empty() ? "" : log.Records()[0].message);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
