/*
 * Runs PlayerLoop with a recording callback in its table and compares the positions that reported
 * with the order a frame must keep. The fixture puts an empty table and a TimeManager with a
 * settable clock in the places the frame reads from, and Pass sets that clock, runs one frame and
 * returns the record. Since the table holds plain functions, the recorders share their data
 * through the static variables below. The position tests read the list of positions alone and need
 * no frame.
 */
#include "Player/PlayerLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Points at the running fixture's record. It is null outside a test, so a recorder may run only
// between SetUp and TearDown.
std::vector<int>* s_Calls = nullptr;
// In seconds, and absolute: it is what the time manager's clock reads until a test sets it again.
double s_WallClock = 0.0;
TimeManager* s_Time = nullptr;
// The position whose recorder starts a second pass inside the first. -1 matches no position, so
// nothing nests by default.
int s_NestAt = -1;

// One function per position: a callback takes no arguments, so its number has to be part of its
// type.
template<int Position>
void Record()
{
    // The number is recorded before the nested call below, so anything a nested pass ran would
    // show up after it in the record.
    s_Calls->push_back(Position);
    // The recorder takes the place of the callback that updates the time at this position, so it
    // has to do that update itself. Without it the clock's movement would not reach the time
    // manager and the number of fixed steps would not follow it.
    if (Position == kPlayerLoopPaceFrameAndUpdateTime)
        s_Time->Update();
    if (Position == s_NestAt)
        PlayerLoop();
}

// The fold writes one assignment per number in the sequence, so a sequence made from the position
// count fills the whole table.
template<int... Positions>
void FillAll(std::integer_sequence<int, Positions...>)
{
    ((GetPlayerLoopTable().positions[Positions] = &Record<Positions>), ...);
}

double ReadWallClock(void*) { return s_WallClock; }

// The end is not included: Range(37, 51) gives 37 to 50.
std::vector<int> Range(int begin, int end)
{
    std::vector<int> positions;
    for (int i = begin; i < end; ++i)
        positions.push_back(i);
    return positions;
}

// The calls of one pass with the given number of fixed steps.
std::vector<int> ExpectedPass(int fixedSteps)
{
    // Positions 0 to 36 run once, 37 to 50 once per fixed step, and 51 to 112 once after the
    // steps. With two steps that is 37 + 28 + 62 = 127 calls, with none 99.
    std::vector<int> calls = Range(0, 37);
    for (int step = 0; step < fixedSteps; ++step)
    {
        const std::vector<int> body = Range(37, 51);
        calls.insert(calls.end(), body.begin(), body.end());
    }
    const std::vector<int> after = Range(51, 113);
    calls.insert(calls.end(), after.begin(), after.end());
    return calls;
}

// The table and the time manager's slot are global, so each test gets its own contents for them
// and TearDown takes these out again.
class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of the whole table, callbacks and hooks alike, so that TearDown can undo whatever
        // a test writes into it.
        saved = GetPlayerLoopTable();
        GetPlayerLoopTable() = PlayerLoopTable{};
        s_Calls = &calls;
        s_Time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        // The clock is replaced and stands at 0 before the reset, so the real time has no part in
        // any step count the tests expect.
        TimeManagerClock clock;
        clock.now = &ReadWallClock;
        s_Time->SetClock(clock);
        s_WallClock = 0.0;
        s_Time->ResetTime(true);
        SetGameManagerByIndex(kManagerSlotTimeManager, s_Time);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is deleted, so it does not point at a dead manager
        // in between.
        SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
        Object::Delete(s_Time);
        s_Time = nullptr;
        s_Calls = nullptr;
        s_NestAt = -1;
        GetPlayerLoopTable() = saved;
    }

    // Takes the clock's new reading, not the time since the last pass: Pass(0.01) followed by
    // Pass(0.045) moves it by 0.035. The record is cleared first and returned as a copy, so each
    // result holds one pass.
    std::vector<int> Pass(double wallClock)
    {
        calls.clear();
        s_WallClock = wallClock;
        PlayerLoop();
        return calls;
    }

    PlayerLoopTable saved;
    std::vector<int> calls;
};

TEST(PlayerLoopPositions, OneListOfNamesAndRoles)
{
    EXPECT_STREQ(GetPlayerLoopPositionInfo(0).name, "PaceFrameAndUpdateTime");
    EXPECT_STREQ(GetPlayerLoopPositionInfo(95).name, "RenderFrame");
    EXPECT_EQ(kPlayerLoopRenderFrame, 95);
    EXPECT_EQ(kPlayerLoopResetFrameStatsLate, 112);
    int core = 0;
    int empty = 0;
    for (int i = 0; i < kPlayerLoopPositionCount; ++i)
    {
        core += GetPlayerLoopPositionInfo(i).filler == PlayerLoopFiller::Core ? 1 : 0;
        empty += GetPlayerLoopPositionInfo(i).filler == PlayerLoopFiller::Empty ? 1 : 0;
    }
    // Of the 113 positions 45 are the core's and 15 are empty, which leaves 53 with another
    // filler. A position that changes hands has to be counted anew here.
    EXPECT_EQ(core, 45);
    EXPECT_EQ(empty, 15);
    // 36 is the last position before the fixed steps and 50 the last inside them, the same borders
    // ExpectedPass uses.
    EXPECT_EQ(GetPlayerLoopPositionInfo(36).role, PlayerLoopRole::Once);
    EXPECT_EQ(GetPlayerLoopPositionInfo(50).role, PlayerLoopRole::BetweenSteps);
}

// Each module position names the module whose row declares it; the core's, the empty ones and
// those of modules this build lacks (the XR device, the cloud session) name none.
TEST(PlayerLoopPositions, ModulePositionsNameTheModuleThatDeclaresThem)
{
    // A null module means that the position must name none.
    const struct
    {
        int position;
        const char* module;
    } cases[] = {
        {23, "UI"},      {32, "Director"},       {34, "Input"}, {40, "Audio"},    {45, "Physics"},       {50, "Input"},
        {58, "Terrain"}, {72, "ParticleSystem"}, {77, "Cloth"}, {92, "Director"}, {98, "ScreenCapture"}, {0, nullptr},
        {5, nullptr},    {4, nullptr},           {8, nullptr},  {95, nullptr},    {112, nullptr},
    };
    for (const auto& expected : cases)
    {
        const char* module = GetPlayerLoopPositionInfo(expected.position).module;
        if (expected.module == nullptr)
        {
            EXPECT_EQ(module, nullptr) << expected.position;
        }
        else
        {
            EXPECT_STREQ(module, expected.module) << expected.position;
        }
    }
    // This holds in one direction only: a named module requires the Module filler, but a position
    // with that filler may lack a name.
    for (int i = 0; i < kPlayerLoopPositionCount; ++i)
    {
        const PlayerLoopPositionInfo& info = GetPlayerLoopPositionInfo(i);
        if (info.module != nullptr)
        {
            EXPECT_EQ(info.filler, PlayerLoopFiller::Module) << i;
        }
    }
    // The numbers just outside both ends of the list must still give an entry that can be read,
    // with no module in it.
    EXPECT_EQ(GetPlayerLoopPositionInfo(-1).module, nullptr);
    EXPECT_EQ(GetPlayerLoopPositionInfo(kPlayerLoopPositionCount).module, nullptr);
}

// Recording callbacks in every position: the calling order for frames with zero, one and two
// fixed steps. The first frame after the reset runs one step without advancing time.
TEST_F(PlayerLoopTest, CallsEveryPositionInOrderAroundTheFixedSteps)
{
    FillAll(std::make_integer_sequence<int, kPlayerLoopPositionCount>());
    EXPECT_EQ(Pass(0.0), ExpectedPass(1));   // the step after the reset, at time 0
    EXPECT_EQ(Pass(0.0), ExpectedPass(1));   // +0.02 (first frame after the reset's pause flag)
    EXPECT_EQ(Pass(0.01), ExpectedPass(0));  // time 0.03, the next step is due at 0.04
    EXPECT_EQ(Pass(0.045), ExpectedPass(2)); // time 0.065: steps at 0.04 and 0.06
    // Both flags must be down again once the pass has returned, also after a pass with several
    // steps.
    EXPECT_FALSE(s_Time->IsInFixedStep());
    EXPECT_FALSE(IsPlayerLoopRunning());
}

TEST_F(PlayerLoopTest, AnEmptyTableStillAsksForTheFixedSteps)
{
    Pass(0.0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(s_Time->GetFixedTime().currentTime, 0.0);
    // The reset leaves one step due. False here shows that the pass has already taken it, although
    // no callback was there to run in it.
    EXPECT_FALSE(s_Time->StepFixedTime());
    Pass(0.0); // the time manager's frame update runs at position 0 only; nothing advances it
    EXPECT_EQ(s_Time->GetFrameCount(), 0);
}

TEST_F(PlayerLoopTest, ANestedPassLogsOnceAndRunsNothing)
{
    FillAll(std::make_integer_sequence<int, kPlayerLoopPositionCount>());
    s_NestAt = kPlayerLoopRunUpdateBehaviours;
    test::LogCapture capture;
    // The record equals that of a pass without nesting: the inner call adds no position, and the
    // outer pass goes on to its end.
    EXPECT_EQ(Pass(0.0), ExpectedPass(1));
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                                       "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                                       "troubleshoot it."});
    // The refused inner call must not leave the loop marked as running, or the next pass would be
    // refused as well. The nesting position is still set, so that pass nests again.
    EXPECT_FALSE(IsPlayerLoopRunning());
    EXPECT_EQ(Pass(0.0), ExpectedPass(1));
}

TEST_F(PlayerLoopTest, FlagsAndHooks)
{
    Pass(0.0);
    EXPECT_EQ(WasPlayingAtFrameStart(), IsPlayModeActive());
    EXPECT_TRUE(IsFrameRenderingEnabled());
    SetFrameRenderingEnabled(false);
    EXPECT_FALSE(IsFrameRenderingEnabled());
    // The rendering flag and the pause state are not in the table that TearDown restores, so the
    // test puts them back itself.
    SetFrameRenderingEnabled(true);
    SetPlayerPauseState(kPlayerPaused);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    SetPlayerPauseState(kPlayerRunning);

    // Static because the lambdas have to convert to plain function pointers and so cannot capture
    // a local. It outlives the test, hence the clear before use.
    static std::vector<std::string> hooks;
    hooks.clear();
    PlayerLoopTable& table = GetPlayerLoopTable();
    table.CanvasPlacementHook = [] { hooks.push_back("placement"); };
    table.CanvasWillRenderHook = [] { hooks.push_back("will render"); };
    table.CanvasRenderPass1Hook = [] { hooks.push_back("pass 1"); };
    table.CanvasRenderPass2Hook = [] { hooks.push_back("pass 2"); };
    table.GUIRepaintHook = [](int display) { hooks.push_back("repaint " + std::to_string(display)); };
    InvokeCanvasUpdateHooks();
    InvokeCanvasRenderHooks();
    InvokeGUIRepaintHook(3);
    InvokeCanvasDisplayHook(1); // empty: skipped
    // The second render pass hook comes before the first, whatever order they were assigned in.
    EXPECT_EQ(hooks, (std::vector<std::string>{"placement", "will render", "pass 2", "pass 1", "repaint 3"}));
    Pass(0.0);
    EXPECT_EQ(hooks.size(), 5u); // the frame itself never calls hooks
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
