// The video manager's rules with players that record what the manager asks of them: the
// internal clock across updates, pauses and resumes (on a scripted wall clock), the pause list,
// duplicate registration, players added and removed during the update pass, the two frame slots
// and their gates, and the module's life cycle.
#include "Modules/Video/Manager/VideoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Registration/VideoModule.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"
#include "Player/PlayerLoop.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_Events;

// A player whose steps are written to s_Events as "<step> <name>"; an update may run an action.
class RecordingVideoPlayer : public VideoPlayer
{
public:
    explicit RecordingVideoPlayer(MemoryLabel label) : VideoPlayer(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void Update() override
    {
        s_Events.push_back("update " + name);
        if (onUpdate)
        {
            std::function<void()> action = std::move(onUpdate);
            action();
        }
    }
    void Play() override
    {
        s_Events.push_back("play " + name);
        playing = true;
    }
    void Pause() override
    {
        s_Events.push_back("pause " + name);
        playing = false;
    }
    bool IsPlaying() const override { return playing; }
    void RenderToTargetTexture() override { s_Events.push_back("render " + name); }
    // Only the manager's own calls are recorded: entering the list must not play on awake.
    void ResetDefaults() override
    {
        VideoPlayer::ResetDefaults();
        m_PlayOnAwake = false;
    }

    std::string name;
    bool playing = false;
    std::function<void()> onUpdate;
};

void RegisterRecordingVideoPlayer()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&RecordingVideoPlayer::s_TypeRecord, &VideoPlayer::s_TypeRecord,
                                                       "RecordingVideoPlayer", 771328, &ProduceObjectOfClass<RecordingVideoPlayer>,
                                                       sizeof(RecordingVideoPlayer), false));
}
test::TestClassRegistration s_Registration(&RegisterRecordingVideoPlayer);

class VideoManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetVideoManager(), nullptr) << "made by the VideoPlayer class's initialise callback";
        // A time manager of the test's own on a wall clock it moves by hand.
        m_PreviousTime = TimeManagerInstance();
        m_Time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(m_Time, nullptr);
        m_Time->SetClock({[](void* now) { return *static_cast<double*>(now); }, nullptr, &m_Now});
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        s_Events.clear();
        // Each test starts as after a resume: the next update takes its first reading.
        Manager().SetPaused(false);
        Manager().GetInternalClock().SetTime(0.0);
        s_Events.clear();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        EXPECT_TRUE(Manager().GetPlayers().empty());
        EXPECT_TRUE(Manager().GetPausedPlayers().empty());
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
    }

    static VideoManager& Manager() { return *GetVideoManager(); }

    RecordingVideoPlayer* AddPlayer(const std::string& name, bool playing = false)
    {
        GameObject* gameObject = CreateGameObject(name.c_str(), "Transform", "RecordingVideoPlayer", nullptr);
        EXPECT_NE(gameObject, nullptr);
        if (gameObject == nullptr)
            return nullptr;
        m_Objects.push_back(gameObject);
        auto* player = gameObject->QueryComponent<RecordingVideoPlayer>();
        player->name = name;
        player->playing = playing;
        return player;
    }

    std::vector<const VideoPlayer*> Listed() const { return {Manager().GetPlayers().begin(), Manager().GetPlayers().end()}; }

    std::vector<GameObject*> m_Objects;
    TimeManager* m_PreviousTime = nullptr;
    TimeManager* m_Time = nullptr;
    double m_Now = 1000.0;
};

TEST_F(VideoManagerTest, PlayersEnterAndLeaveWithTheUpdateList)
{
    RecordingVideoPlayer* a = AddPlayer("a");
    RecordingVideoPlayer* b = AddPlayer("b");
    RecordingVideoPlayer* c = AddPlayer("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Listed(), (std::vector<const VideoPlayer*>{a, b, c}));
    b->SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<const VideoPlayer*>{a, c}));
    b->SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<const VideoPlayer*>{a, c, b}));
    DestroyObjectImmediate(a->GetGameObjectPtr());
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ(Listed(), (std::vector<const VideoPlayer*>{c, b}));
}

TEST_F(VideoManagerTest, NullAndListedPlayersAreRefusedWithOneWarningEach)
{
    RecordingVideoPlayer* a = AddPlayer("a");
    ASSERT_NE(a, nullptr);
    test::LogCapture log;
    Manager().AddVideoPlayer(a);
    Manager().AddVideoPlayer(nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"VideoManager::AddVideoPlayer() : Invalid VideoPlayer",
                                                        "VideoManager::AddVideoPlayer() : Invalid VideoPlayer"}));
    EXPECT_EQ(Listed(), (std::vector<const VideoPlayer*>{a}));
    // Removing a player that is not listed changes nothing.
    Manager().RemoveVideoPlayer(nullptr);
    EXPECT_EQ(Listed(), (std::vector<const VideoPlayer*>{a}));
}

// Rows of wall-clock readings and pauses against the internal clock's expected time, worked
// out by hand from the update rule (first reading, then the delta since the last reading).
TEST_F(VideoManagerTest, TheInternalClockFollowsTheWallClockButNotItsPausedTime)
{
    // A capture rate of 8 gives the frame a delta of exactly 1/8 s.
    TimeManager& time = *m_Time;
    time.SetCaptureFrameRate(8);
    time.Update();
    time.SetCaptureFrameRate(0);
    ASSERT_EQ(time.GetDeltaTime(), 0.125f);
    const double frameDelta = 0.125;
    struct Step
    {
        const char* action;
        double wallAdvance;
        double expectedClock;
    };
    const Step steps[] = {
        {"update", 0.0, 0.0},                  // the first update reads the clock twice: no time passes
        {"update", 0.25, 0.25},                // then the wall clock's delta
        {"update", 0.5, 0.75},                 //
        {"pause", 0.0, 0.75 + frameDelta},     // the pause adds the frame's delta once
        {"resume", 0.2, 0.75 + frameDelta},    // 200 ms spent paused (no frames ran)
        {"update", 0.0, 0.75 + frameDelta},    // the first update after the resume adds nothing
        {"update", 0.125, 0.875 + frameDelta}, // then the delta again
    };
    Manager().GetInternalClock().SetMode(VideoClockSource::kPaused);
    Manager().SetPaused(false);
    EXPECT_EQ(Manager().GetInternalClock().GetMode(), VideoClockSource::kRunning) << "the resume sets the clock running";
    for (const Step& step : steps)
    {
        m_Now += step.wallAdvance;
        const std::string action = step.action;
        if (action == "update")
            Manager().Update();
        else if (action == "pause")
        {
            Manager().SetPaused(true);
            EXPECT_EQ(Manager().GetInternalClock().GetMode(), VideoClockSource::kRunning) << "the pause leaves the mode";
        }
        else
            Manager().SetPaused(false);
        EXPECT_NEAR(Manager().GetInternalClock().GetTime(), step.expectedClock, 1e-12) << action << " at wall " << m_Now;
    }
}

TEST_F(VideoManagerTest, TheFirstUpdateOnTheRealClockAdvancesByPracticallyNothing)
{
    m_Time->SetClock({});
    Manager().Update();
    EXPECT_GE(Manager().GetInternalClock().GetTime(), 0.0);
    EXPECT_LT(Manager().GetInternalClock().GetTime(), 0.001);
}

TEST_F(VideoManagerTest, PauseRemembersOnlyPlayingPlayersInTheUpdateList)
{
    RecordingVideoPlayer* playing = AddPlayer("playing", true);
    RecordingVideoPlayer* idle = AddPlayer("idle", false);
    RecordingVideoPlayer* outside = AddPlayer("outside", true);
    RecordingVideoPlayer* later = AddPlayer("later", true);
    ASSERT_NE(later, nullptr);
    // Listed but no longer in the update list: the manager still holds it (as a player whose
    // removal has not come through), so it is paused but not remembered.
    outside->SetEnabled(false);
    Manager().AddVideoPlayer(outside);
    ASSERT_FALSE(outside->IsAddedToManager());
    s_Events.clear();
    Manager().SetPaused(true);
    // The player listed again sits at the end.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"pause playing", "pause later", "pause outside"}));
    EXPECT_EQ((std::vector<const VideoPlayer*>{Manager().GetPausedPlayers().begin(), Manager().GetPausedPlayers().end()}),
              (std::vector<const VideoPlayer*>{playing, later}));
    s_Events.clear();
    Manager().SetPaused(false);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"play playing", "play later"}));
    EXPECT_TRUE(Manager().GetPausedPlayers().empty());
    EXPECT_EQ(Manager().GetPausedPlayers().capacity(), 0u) << "the list's storage is released";
    EXPECT_FALSE(outside->IsPlaying());
    EXPECT_FALSE(idle->IsPlaying());
    Manager().RemoveVideoPlayer(outside);
}

TEST_F(VideoManagerTest, RemovingARememberedPlayerTakesItOffThePauseList)
{
    RecordingVideoPlayer* a = AddPlayer("a", true);
    RecordingVideoPlayer* b = AddPlayer("b", true);
    ASSERT_NE(b, nullptr);
    Manager().SetPaused(true);
    a->SetEnabled(false);
    s_Events.clear();
    Manager().SetPaused(false);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"play b"}));
}

TEST_F(VideoManagerTest, TheUpdatePassReadsTheCountAtEveryStep)
{
    struct Row
    {
        const char* name;
        // What the first player's update does to the list.
        const char* action;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"nothing", "", {"update a", "update b", "update c"}},
        // A player added during the pass is updated in it.
        {"add during the pass", "enable d", {"update a", "update b", "update c", "update d"}},
        // Removing an earlier player shifts the rest down: the one after the updating player is skipped.
        {"remove an earlier one", "disable a at b", {"update a", "update b", "update d"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingVideoPlayer* a = AddPlayer("a");
        RecordingVideoPlayer* b = AddPlayer("b");
        RecordingVideoPlayer* c = AddPlayer("c");
        RecordingVideoPlayer* d = AddPlayer("d");
        ASSERT_NE(d, nullptr);
        const std::string action = row.action;
        if (action == "enable d")
        {
            d->SetEnabled(false);
            a->onUpdate = [d] { d->SetEnabled(true); };
        }
        else if (action == "disable a at b")
        {
            b->onUpdate = [a] { a->SetEnabled(false); };
        }
        else
            d->SetEnabled(false);
        (void)c;
        s_Events.clear();
        Manager().Update();
        EXPECT_EQ(s_Events, row.expected);
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        EXPECT_TRUE(Manager().GetPlayers().empty());
    }
}

// A null-kind device whose readiness the test sets.
class ReadinessDevice : public test::SpyGfxDevice
{
public:
    bool IsValidState() override { return ready; }
    bool ready = true;
};

// Installs the device as the calling thread's current device while it lives.
struct ScopedCurrentDevice
{
    GfxDevice* previous;
    explicit ScopedCurrentDevice(GfxDevice* device) : previous(CurrentGfxDevice()) { SetCurrentGfxDevice(device); }
    ~ScopedCurrentDevice() { SetCurrentGfxDevice(previous); }
};

PlayerLoopCallback FrameSlot(PlayerLoopPosition position)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame != nullptr && frame->GetFrameCallback != nullptr ? frame->GetFrameCallback(position) : nullptr;
}

TEST_F(VideoManagerTest, TheRenderSlotRunsOnlyWhenFramesRenderOnAReadyDevice)
{
    const PlayerLoopCallback update = FrameSlot(kPlayerLoopVideoManagerUpdate);
    const PlayerLoopCallback render = FrameSlot(kPlayerLoopVideoRenderUpdate);
    ASSERT_NE(update, nullptr) << "written at engine initialisation";
    ASSERT_NE(render, nullptr);
    ASSERT_NE(AddPlayer("a"), nullptr);
    ReadinessDevice device;
    ScopedCurrentDevice current(&device);
    struct Row
    {
        bool renderingEnabled;
        bool deviceReady;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {true, true, {"update a", "render a"}},
        {false, true, {"update a"}},
        {true, false, {"update a"}},
        {false, false, {"update a"}},
    };
    const bool wasEnabled = IsFrameRenderingEnabled();
    for (const Row& row : rows)
    {
        SetFrameRenderingEnabled(row.renderingEnabled);
        device.ready = row.deviceReady;
        s_Events.clear();
        update();
        render();
        EXPECT_EQ(s_Events, row.expected) << "rendering " << row.renderingEnabled << ", ready " << row.deviceReady;
    }
    SetFrameRenderingEnabled(wasEnabled);
}

TEST_F(VideoManagerTest, TheModuleInterfaceReachesTheManagerInSlotOrder)
{
    const VideoModuleInterface* video = GetVideoInterface();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->RenderToTextures, nullptr);
    ASSERT_NE(video->SetPaused, nullptr);
    ASSERT_NE(video->Update, nullptr);
    ASSERT_NE(video->Unused, nullptr);
    ASSERT_NE(video->Destroy, nullptr);
    ASSERT_NE(AddPlayer("a", true), nullptr);
    s_Events.clear();
    video->Update();
    video->RenderToTextures();
    video->SetPaused(true);
    video->Unused();
    video->SetPaused(false);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"update a", "render a", "pause a", "play a"}));
}

// The records as registered; the player's class callbacks show in the manager that exists
// from the engine's initialisation on (VideoManagerTest's set-up).
TEST(VideoModule, TheClassesRegisterInModuleVideo)
{
    struct Row
    {
        const TypeRecord* record;
        const char* name;
        int32_t classID;
        const TypeRecord* base;
    };
    const Row rows[] = {{&VideoClip::s_TypeRecord, "VideoClip", 329, &NamedObject::s_TypeRecord},
                        {&VideoPlayer::s_TypeRecord, "VideoPlayer", 328, &Behaviour::s_TypeRecord}};
    for (const Row& row : rows)
    {
        EXPECT_STREQ(row.record->className, row.name);
        EXPECT_STREQ(row.record->module, "Video");
        EXPECT_EQ(row.record->classID, row.classID);
        EXPECT_EQ(row.record->base, row.base);
        EXPECT_EQ(FindTypeByName(row.name), row.record);
        EXPECT_NE(row.record->factory, nullptr);
    }
    EXPECT_EQ(VideoClip::s_TypeRecord.factory, &CreateVideoClip);
}

// The shutdown order by hand (the engine's own runs at the end of the program): the decode
// clean-up is on the engine's shutdown list once; after Destroy the render slot finds no module
// and does nothing, and the update slot no manager; the list-2 callback clears only position 91.
TEST(VideoModule, DestroyThenTheRenderSlotRemovalLeaveTheFrameSafe)
{
    EXPECT_TRUE(GetEngineCallbacks().cleanupBeforeObjects.Contains(&VideoDecodeCleanup));
    ASSERT_NE(GetVideoManager(), nullptr);
    // A second registration attempt finds the entry and adds none.
    const uint32_t entries = GetEngineCallbacks().cleanupBeforeObjects.GetCount();
    VideoManager::Destroy();
    VideoManager::Create();
    EXPECT_EQ(GetEngineCallbacks().cleanupBeforeObjects.GetCount(), entries);
    const PlayerLoopCallback update = FrameSlot(kPlayerLoopVideoManagerUpdate);
    const PlayerLoopCallback render = FrameSlot(kPlayerLoopVideoRenderUpdate);
    ASSERT_NE(render, nullptr);
    VideoManager::Destroy();
    EXPECT_EQ(GetVideoManager(), nullptr);
    EXPECT_EQ(GetVideoInterface(), nullptr);
    ReadinessDevice device;
    ScopedCurrentDevice current(&device);
    update();
    render();
    RemoveVideoRenderSlot();
    EXPECT_EQ(FrameSlot(kPlayerLoopVideoRenderUpdate), nullptr);
    EXPECT_EQ(FrameSlot(kPlayerLoopVideoManagerUpdate), update);
    // Back as the engine left it, for the tests that follow and the engine's own shutdown.
    VideoManager::Create();
    InstallVideoFrameSlots();
    EXPECT_NE(GetVideoManager(), nullptr);
    EXPECT_EQ(FrameSlot(kPlayerLoopVideoRenderUpdate), render);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
