/*
 * Runs player frames against a table holding little but the input module's own entries, and checks
 * which native input calls come out and in what order. The fixture registers the module, takes its
 * callbacks back out of the process's lists and calls them by hand. A time manager on a settable
 * clock decides how many fixed steps a frame has. Each frame's calls reach the tests as short
 * strings from the recorder.
 */
#include "Player/InputModule.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"
#include "Player/PlayerLoop.h"
#include "Player/PlayerModules.h"
#include "Tools/TestSupport/NativeInputRecorder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// File-level because the clock callback and the captureless lambda in the frame table are plain
// function pointers and can carry no fixture state.
double s_WallClock = 0.0;
TimeManager* s_Time = nullptr;

double ReadWallClock(void*) { return s_WallClock; }

// The last entry of a module list, taken out of it again.
CallbackListBase::AnyFunction TakeLast(CallbackList<void()>& list)
{
    // The entry holds a type-erased function, so it is cast back to the list's own signature to
    // unregister it. A failed read gives null.
    CallbackListBase::Entry entry;
    if (!list.ReadEntry(list.GetCount() - 1, entry))
        return nullptr;
    list.Unregister(reinterpret_cast<void (*)()>(entry.function));
    return entry.function;
}

// The input module registered into the process's module lists, its callbacks taken out and
// its initialisation run, the frame table empty but for position 0 (the time) and position
// 74 (the before-render hooks), over a time manager on a test clock.
class InputModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The table is shared by the process: it is saved here and put back in TearDown.
        saved = GetPlayerLoopTable();
        GetPlayerLoopTable() = PlayerLoopTable{};
        ModuleCallbackLists& lists = GetModuleCallbackLists();
        RegisterInputModule();
        // Registration has just appended the module's entries, so the last one of each list is its
        // own. Taking them out lets the next test register afresh.
        registerBindings = TakeLast(lists.moduleRegisterBindings);
        initialize = TakeLast(lists.moduleInitialize);
        cleanup = TakeLast(lists.moduleCleanup);
        ASSERT_NE(initialize, nullptr);
        initialize();

        PlayerLoopTable& table = GetPlayerLoopTable();
        // The lambda reads s_Time when the frame runs, so it may be set before the manager exists.
        table.positions[kPlayerLoopPaceFrameAndUpdateTime] = [] { s_Time->Update(); };
        table.positions[kPlayerLoopRunBeforeRenderHooks] = &InvokeBeforeRenderHooks;
        s_Time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        TimeManagerClock clock;
        clock.now = &ReadWallClock;
        s_Time->SetClock(clock);
        // Clock and reading are in place before the reset, so the reset sees no real time.
        s_WallClock = 0.0;
        s_Time->ResetTime(true);
        SetGameManagerByIndex(kManagerSlotTimeManager, s_Time);
    }
    void TearDown() override
    {
        // The slot is emptied first, so that it never points at a deleted manager.
        SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
        Object::Delete(s_Time);
        s_Time = nullptr;
        GetPlayerLoopTable() = saved;
    }

    // Runs one frame at an absolute clock reading, not a delta, and returns that frame's calls
    // alone.
    std::vector<std::string> Pass(double wallClock)
    {
        recorder.calls.clear();
        s_WallClock = wallClock;
        PlayerLoop();
        return recorder.calls;
    }

    test::NativeInputRecorder recorder;
    PlayerLoopTable saved;
    CallbackListBase::AnyFunction registerBindings = nullptr;
    CallbackListBase::AnyFunction initialize = nullptr;
    CallbackListBase::AnyFunction cleanup = nullptr;
};

TEST_F(InputModuleTest, ItsBindingsAreTheNativeInputSystemsCalls)
{
    EXPECT_EQ(registerBindings, reinterpret_cast<CallbackListBase::AnyFunction>(&RegisterNativeInputSystemBindings));
}

// The update kinds and the deliveries ("E<count>") of frames with two, one and no fixed steps.
TEST_F(InputModuleTest, FramesSendTheUpdateKindsAroundTheFixedSteps)
{
    // Each fixed step adds the group U1, U0, E0 between the opening U2, E0 and the closing U3, U4,
    // E0, U5.
    const std::vector<std::string> twoSteps = {"U2", "E0", "U1", "U0", "E0", "U1", "U0", "E0", "U3", "U4", "E0", "U5"};
    const std::vector<std::string> oneStep = {"U2", "E0", "U1", "U0", "E0", "U3", "U4", "E0", "U5"};
    const std::vector<std::string> noStep = {"U2", "E0", "U3", "U4", "E0", "U5"};
    EXPECT_EQ(Pass(0.0), oneStep);
    EXPECT_EQ(Pass(0.0), oneStep);
    EXPECT_EQ(Pass(0.01), noStep);
    EXPECT_EQ(Pass(0.045), twoSteps);
}

TEST_F(InputModuleTest, EventsArriveAtTheFirstDeliveryOfTheFrame)
{
    // These two frames use up the starting fixed steps, so the frame at 0.01 has none.
    Pass(0.0);
    Pass(0.0);
    QueueNativeKeyEvent(kNativeInputKeyDown, 1, 5, 0.0);
    ReportNativeInputDevice(String("keyboard"), nullptr);
    // The device comes before the event although it was reported after it; the later delivery is
    // E0 because the first took the only event.
    EXPECT_EQ(Pass(0.01), (std::vector<std::string>{"U2", "D1", "E1", "U3", "U4", "E0", "U5"}));
}

TEST_F(InputModuleTest, CleanupClearsItsFieldsAndReleasesWaitingProducers)
{
    cleanup();
    const PlayerLoopTable& table = GetPlayerLoopTable();
    for (int position : {34, 38, 50, 55})
        EXPECT_EQ(table.positions[position], nullptr) << position;
    EXPECT_EQ(table.NativeInputBeforeRenderHook, nullptr);
    // Nobody delivers any more: a producer facing a full ring returns at once.
    std::thread([] {
        for (int i = 0; i < 500; ++i)
            QueueNativeControlEvent(kNativeInputControl, 1, i, 0, 0.0, 0.0);
    }).join();
    EXPECT_EQ(GetNativeInputBufferState().pendingRingEvents, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
