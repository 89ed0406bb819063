/*
 * Runs one frame by walking a global table of callbacks in index order, repeating the fixed-step
 * part of it as long as the TimeManager grants steps. The position list is expanded at compile
 * time into descriptive rows, the bounds of the phases are derived from the roles in those rows,
 * and static assertions stop the build when list and loop no longer fit together. PlayerLoop reads
 * the table afresh at each position, so callbacks may change it during a pass. The Invoke
 * functions call the table's separate hook fields, which the pass does not call by itself.
 */
#include "Player/PlayerLoop.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix
{
namespace
{
// The module whose row declares each module position (PlayerModuleFrameSlots.inc, written by the
// configure step from the modules' rows); the null row ends the list of a build without any.
struct ModuleFrameSlotRow
{
    // An index into the frame table, or -1 in the closing row, which no listed position matches.
    int position;
    const char* module;
};
constexpr ModuleFrameSlotRow kModuleFrameSlots[] = {
#define MORIX_PLAYER_MODULE_FRAME_SLOT(module, position) {kPlayerLoop##position, #module},
#define MORIX_PLAYER_MODULE_FRAME_HOOK(module, hook)
#include "PlayerModuleFrameSlots.inc"
#undef MORIX_PLAYER_MODULE_FRAME_SLOT
#undef MORIX_PLAYER_MODULE_FRAME_HOOK
    {-1, nullptr},
};
// Searches from the front, so the first row wins if two name the same position. Null means that no
// row of this build declares it.
constexpr const char* DeclaringModule(int position)
{
    for (const ModuleFrameSlotRow& row : kModuleFrameSlots)
    {
        if (row.position == position)
            return row.module;
    }
    return nullptr;
}

// A row's place in this array comes from its place in the list; the written index serves only to
// look up the module. The numbering check below keeps the two equal.
constexpr PlayerLoopPositionInfo kPositions[] = {
#define MORIX_PLAYER_LOOP_POSITION(index, name, filler, role)                                                                              \
    {#name, PlayerLoopFiller::filler, PlayerLoopRole::role, DeclaringModule(index)},
#define MORIX_PLAYER_LOOP_HOOK(name, type)
#include "Runtime/Objects/Managers/PlayerLoopPositions.inc"
#undef MORIX_PLAYER_LOOP_POSITION
#undef MORIX_PLAYER_LOOP_HOOK
};
static_assert(sizeof(kPositions) / sizeof(kPositions[0]) == kPlayerLoopPositionCount, "113 frame positions");

// The body is built from the list itself: each entry becomes one comparison with a running count.
// Entries numbered 0, 1, 3 would fail at the third, where 2 is expected.
constexpr bool PositionsAreNumberedInOrder()
{
    int expected = 0;
#define MORIX_PLAYER_LOOP_POSITION(index, name, filler, role)                                                                              \
    if (index != expected++)                                                                                                               \
        return false;
#define MORIX_PLAYER_LOOP_HOOK(name, type)
#include "Runtime/Objects/Managers/PlayerLoopPositions.inc"
#undef MORIX_PLAYER_LOOP_POSITION
#undef MORIX_PLAYER_LOOP_HOOK
    return true;
}
static_assert(PositionsAreNumberedInOrder(), "the list holds positions 0 to 112 in calling order");

// Checks one direction only: a position meant for a module may have no declaring module, as in a
// build that lacks it.
constexpr bool ModulesDeclareOnlyModulePositions()
{
    for (const PlayerLoopPositionInfo& info : kPositions)
    {
        if (info.module != nullptr && info.filler != PlayerLoopFiller::Module)
            return false;
    }
    return true;
}
static_assert(ModulesDeclareOnlyModulePositions(), "a module's row declares only positions the list gives to modules");

// The pass's phases, from the roles: the frame positions before the fixed steps, the one
// position run once before them, the step body, the position between steps, the rest.
constexpr int FirstWithRole(PlayerLoopRole role)
{
    for (int i = 0; i < kPlayerLoopPositionCount; ++i)
    {
        if (kPositions[i].role == role)
            return i;
    }
    // A role that is absent gives the count, one past the last index, and EndOfRole started there
    // returns the same value.
    return kPlayerLoopPositionCount;
}
// Follows an unbroken run of one role and returns the index after it. Started at 37 for FixedStep,
// it stops at 50, so the half-open range covers 37 to 49.
constexpr int EndOfRole(PlayerLoopRole role, int first)
{
    int end = first;
    while (end < kPlayerLoopPositionCount && kPositions[end].role == role)
        ++end;
    return end;
}
constexpr int kOncePosition = FirstWithRole(PlayerLoopRole::Once);
constexpr int kFixedStepBegin = FirstWithRole(PlayerLoopRole::FixedStep);
constexpr int kFixedStepEnd = EndOfRole(PlayerLoopRole::FixedStep, kFixedStepBegin);
constexpr int kBetweenStepsPosition = FirstWithRole(PlayerLoopRole::BetweenSteps);
constexpr int kAfterStepsBegin = kBetweenStepsPosition + 1;
// These are the first positions of their roles, so the values also prove that 0 to 35 hold nothing
// but Frame positions.
static_assert(kOncePosition == 36 && kFixedStepBegin == 37 && kFixedStepEnd == 50 && kBetweenStepsPosition == 50,
              "0-35 frame, 36 once, 37-49 fixed-step body, 50 between steps");
// A position with another role after 50 would end the run early and fail here, instead of being
// called in the wrong phase.
static_assert(EndOfRole(PlayerLoopRole::Frame, kAfterStepsBegin) == kPlayerLoopPositionCount, "51-112 frame");

// Constant initialisation means the table is ready before dynamic initialisers run, so a callback
// stored by one of them is not wiped later.
constinit PlayerLoopTable s_Table = {};
constinit bool s_FrameInProgress = false;
constinit bool s_WasPlayingAtFrameStart = false;
constinit bool s_FrameRenderingEnabled = true;
constinit PlayerPauseState s_PauseState = kPlayerRunning;

void RunPositions(int begin, int end)
{
    // Each field is read when its turn comes. If the callback at 10 fills position 20, that one
    // still runs in this pass; if it fills position 5, that one waits for the next.
    for (int i = begin; i < end; ++i)
    {
        if (PlayerLoopCallback callback = s_Table.positions[i])
            callback();
    }
}

void CallHook(PlayerLoopCallback hook)
{
    if (hook != nullptr)
        hook();
}
} // namespace

const PlayerLoopPositionInfo& GetPlayerLoopPositionInfo(int position)
{
    // Static, so the returned reference stays valid; callers get an empty name and no module for
    // an index such as -1 or 113.
    static constexpr PlayerLoopPositionInfo kOutside = {"", PlayerLoopFiller::Empty, PlayerLoopRole::Frame, nullptr};
    return position >= 0 && position < kPlayerLoopPositionCount ? kPositions[position] : kOutside;
}

PlayerLoopTable& GetPlayerLoopTable() { return s_Table; }

void PlayerLoop()
{
    // The nested call leaves the flag set, since it belongs to the outer pass, which carries on
    // after the return.
    if (s_FrameInProgress)
    {
        PostLogMessage("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact "
                       "Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.",
                       0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return;
    }
    s_FrameInProgress = true;
    // Sampled once, so the whole pass sees one answer even if a callback starts or stops play
    // mode.
    s_WasPlayingAtFrameStart = IsPlayModeActive();

    RunPositions(0, kOncePosition);
    // Runs in each pass, even when no fixed step is granted.
    RunPositions(kOncePosition, kOncePosition + 1);
    // The manager is asked again before every step: a callback may replace or remove it.
    for (TimeManager* time = TimeManagerInstance(); time != nullptr && time->StepFixedTime(); time = TimeManagerInstance())
    {
        // With three steps granted, 37 to 49 and then 50 run three times, so 50 also follows the
        // last step. With none, or without a manager, the pass goes straight on to 51.
        RunPositions(kFixedStepBegin, kFixedStepEnd);
        RunPositions(kBetweenStepsPosition, kBetweenStepsPosition + 1);
    }
    RunPositions(kAfterStepsBegin, kPlayerLoopPositionCount);

    // Cleared only after position 112, so callbacks up to the last one see IsPlayerLoopRunning
    // return true.
    s_FrameInProgress = false;
}

bool WasPlayingAtFrameStart() { return s_WasPlayingAtFrameStart; }
bool IsFrameRenderingEnabled() { return s_FrameRenderingEnabled; }
void SetFrameRenderingEnabled(bool enabled) { s_FrameRenderingEnabled = enabled; }
bool IsPlayerLoopRunning() { return s_FrameInProgress; }
PlayerPauseState GetPlayerPauseState() { return s_PauseState; }
void SetPlayerPauseState(PlayerPauseState state) { s_PauseState = state; }

void InvokeBeforeRenderHooks()
{
    // The three hooks are independent: an empty one is skipped and the next is still called, in
    // this fixed order.
    CallHook(s_Table.XRBeforeRenderHook);
    CallHook(s_Table.NativeInputBeforeRenderHook);
    CallHook(s_Table.ScriptBeforeRenderHook);
}

void InvokeCanvasUpdateHooks()
{
    // Modules below the player can call this pair too, through the record of frame slots, so
    // placement comes before the will-render hook there as well.
    CallHook(s_Table.CanvasPlacementHook);
    CallHook(s_Table.CanvasWillRenderHook);
}

void InvokeCanvasRenderHooks()
{
    CallHook(s_Table.CanvasRenderPass2Hook);
    CallHook(s_Table.CanvasRenderPass1Hook);
}

void InvokeCanvasDisplayHook(int displayIndex)
{
    // The display index is passed on as given; no range is checked here.
    if (s_Table.CanvasRenderDisplayHook != nullptr)
        s_Table.CanvasRenderDisplayHook(displayIndex);
}

void InvokeGUIRepaintHook(int displayIndex)
{
    if (s_Table.GUIRepaintHook != nullptr)
        s_Table.GUIRepaintHook(displayIndex);
}
} // namespace morix
