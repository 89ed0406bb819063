/*
 * Checks the player's pause states and focus flag within the test process, and the quit sequence
 * in a child process. The pause tests share a fixture whose audio interface and pause callback
 * write to one frame log, so that a test sees both the effects of a call and their order by taking
 * the log after it. The quit test starts the player executable with the scenario name "quit";
 * RunQuitScenario registers logging callbacks, quits, prints the log and what is left of the
 * engine, and ends the process. The parent then compares the exit code and the printed lines in
 * order.
 */
#include "Player/PlayerPause.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Platform/CrashSignalHandler.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/UserInput/InputManager.h"
#include "Player/PlayerLayer.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LogFrameEvent;

void RecordPauseChanged(bool paused) { LogFrameEvent(paused ? "paused callbacks" : "resumed callbacks"); }
void RecordAudioPause(bool paused) { LogFrameEvent(paused ? "audio paused" : "audio resumed"); }
// Filled in by a lambda that is called at once, which lets the record itself be const. It has
// static storage because SetAudioInterface is handed its address, both by the fixture and by the
// quit scenario.
const AudioModuleInterface kAudio = [] {
    AudioModuleInterface audio;
    audio.SetAudioPause = &RecordAudioPause;
    audio.RecreateVideoTextures = [] { LogFrameEvent("video textures stopped"); };
    audio.OnPlayerQuit = [] { LogFrameEvent("audio quits"); };
    return audio;
}();

class PlayerPauseTest : public test::FrameTestWorld
{
protected:
    // The base fixture's world is set up before the audio interface and the callback are put in
    // place, and TearDown undoes the steps in the opposite order.
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        SetAudioInterface(&kAudio);
        GetEngineCallbacks().playerPauseChanged.Register(&RecordPauseChanged);
    }
    void TearDown() override
    {
        // The callback list does not belong to the fixture, so a callback left in it would go on
        // logging in later tests of the same process.
        GetEngineCallbacks().playerPauseChanged.Unregister(&RecordPauseChanged);
        SetAudioInterface(nullptr);
        FrameTestWorld::TearDown();
    }
};

// 0 -> 1 pauses audio at once; the main loop's 1 -> 2 tells the callbacks and stops time;
// 2 -> 1 is refused; 2 -> 0 resumes, and the frame after the pause advances by one fixed step
// however long the pause lasted.
TEST_F(PlayerPauseTest, RunningToRequestedToPausedAndBack)
{
    // These frames give the clock a last time of 0.5 before the pause. Taking the log afterwards
    // drops what they wrote, so the next comparison sees the pause's own events alone.
    RunFrameAt(0.0);
    RunFrameAt(0.0);
    RunFrameAt(0.5);
    TakeLog();
    engine::SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPauseRequested);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"audio paused"}) << "the frame still runs: no callbacks yet";

    engine::SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio paused", "paused callbacks"}));

    engine::SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused) << "2 -> 1 is refused";
    EXPECT_TRUE(TakeLog().empty());

    const double timeBefore = time->GetCurrentTime();
    engine::SetPlayerPause(kPlayerRunning, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio resumed", "resumed callbacks"}));
    // The clock jumps from 0.5 to 60.0 here, yet game time may grow by 0.02 only.
    RunFrameAt(60.0);
    EXPECT_NEAR(time->GetCurrentTime() - timeBefore, 0.02, 1e-6) << "the minute of pause is not game time";
    TakeLog();

    engine::SetPlayerPause(kPlayerRunning, true);
    EXPECT_TRUE(TakeLog().empty()) << "no change, nothing to tell";
}

TEST_F(PlayerPauseTest, BeforeTheBuildSettingsExistPauseAndFocusAreIgnored)
{
    SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
    engine::SetPlayerFocus(true);
    const bool focused = engine::IsPlayerFocused();
    engine::SetPlayerPause(kPlayerPaused, true);
    // Asks for the opposite of whatever the flag holds, so the later comparison fails if the call
    // has an effect, whichever value the flag began with.
    engine::SetPlayerFocus(!focused);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(engine::IsPlayerFocused(), focused);
    EXPECT_TRUE(TakeLog().empty());
}

// Without callbacks the state still changes; the pump reaches all of it through its record.
TEST_F(PlayerPauseTest, TheEventPumpsRecord)
{
    engine::InstallPlayerFocusHooks();
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    ASSERT_NE(hooks, nullptr);
    // With false as the second argument the log gets the audio line but no "paused callbacks"
    // line.
    hooks->SetPlayerPause(kPlayerPaused, false);
    EXPECT_EQ(hooks->GetPlayerPause(), kPlayerPaused);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"audio paused"});
    hooks->SetPlayerFocus(false);
    EXPECT_FALSE(engine::IsPlayerFocused());
    hooks->SetPlayerFocus(true);
    EXPECT_TRUE(engine::IsPlayerFocused());
    EXPECT_FALSE(hooks->GetRunInBackground()) << "no player settings";
    engine::RemovePlayerFocusHooks();
    EXPECT_EQ(GetPlayerFocusHooks(), nullptr);
}

void PrintLine(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Makes a manager, resets it and only then puts it in its slot, so that nothing reading the slot
// meets it before the reset. No caller deletes it: the quit's teardown has to, and "objects left
// 0" checks that.
template<class T>
T* MakeManager(int slot)
{
    T* object =
        static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    SetGameManagerByIndex(slot, object);
    return object;
}

bool IsDefaultAction(int signalNumber)
{
    // A null new action makes sigaction report the present handler without changing it.
    struct sigaction action = {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

} // namespace MORIX_TEST_LOCAL

int test::RunQuitScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetupCommandLine(argc, argv);
    InitializeRuntime();
    MakeManager<PlayerSettings>(kManagerSlotPlayerSettings);
    MakeManager<InputManager>(kManagerSlotInputManager);
    SetAudioInterface(&kAudio);
    GetEngineCallbacks().playerQuit.Register([] {
        LogFrameEvent("player-quit callbacks: pause state " + std::to_string(static_cast<int>(GetPlayerPauseState())) + ", quit flags " +
                      (InputManagerInstance()->IsQuitRequested() ? "1" : "0") + ", loading queue " +
                      (GetPreloadQueuePtr() != nullptr ? "left" : "gone"));
    });
    // The engine's teardown: objects first, then the modules, with the object store still there.
    GetEngineCallbacks().cleanupBeforeObjects.Register([] { LogFrameEvent("objects destroyed"); });
    GetModuleCallbackLists().moduleCleanup.Register([] {
        LogFrameEvent(std::string("modules cleaned up, managers ") + (InputManagerInstanceUnchecked() != nullptr ? "left" : "gone") +
                      ", object store " + (GetObjectStorePtr() != nullptr ? "left" : "gone"));
    });
    CreateObjectStore();
    GetPreloadQueue();
    InstallCrashSignalHandlers();
    InitializeJobSystem();
    // Events are gathered in memory during the quit and printed once it has returned, so a quit
    // that crashes leaves none of these lines in the child's output.
    const bool quit = engine::PlayerQuit();
    for (const std::string& event : FrameLog())
        PrintLine(event.c_str());
    std::printf("quit %d, pause state %d, objects left %d\n", quit ? 1 : 0, static_cast<int>(GetPlayerPauseState()),
                static_cast<int>(GetInstanceIDMap()->GetCount()));
    std::printf("loading queue %s, object store %s, read manager %s, job system %s\n", GetPreloadQueuePtr() == nullptr ? "gone" : "left",
                GetObjectStorePtr() == nullptr ? "gone" : "left", GetAsyncReadManager() == nullptr ? "gone" : "left",
                JobQueueExists() ? "left" : "gone");
    std::printf("crash handlers %s\n", IsDefaultAction(SIGSEGV) && IsDefaultAction(SIGABRT) ? "removed" : "left");
    std::fflush(stdout);
    // _Exit runs no static destructors or exit handlers and need not flush stdio, hence the fflush
    // before it. The exit code 0 therefore shows that the scenario reached this line.
    std::_Exit(0);
}
namespace MORIX_TEST_LOCAL
{

// The quit sequence: the quit flags set and kept, the modules told, the player-quit callbacks
// (before the loading queue goes), the engine's teardown (every object, the managers among
// them, then the modules' clean-up, while the object store still exists), then the loading
// queue, the object store, the read manager, the job system and the crash handlers gone.
TEST(PlayerQuit, TheStepsOfTheQuitSequence)
{
    const test::ChildResult result = test::RunEntryScenario("quit", MORIX_PLAYER_EXECUTABLE, {}, {});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(
        result.output,
        {"video textures stopped\n", "audio quits\n", "player-quit callbacks: pause state 2, quit flags 1, loading queue left\n",
         "objects destroyed\n", "modules cleaned up, managers gone, object store left\n", "quit 1, pause state 2, objects left 0\n",
         "loading queue gone, object store gone, read manager gone, job system gone\n", "crash handlers removed\n"}))
        << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
