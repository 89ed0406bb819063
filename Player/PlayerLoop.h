#pragma once
// The frame table. One pass of PlayerLoop runs one frame of the player: a fixed table of optional
// callbacks, called in a fixed order, with a fixed-time-step loop in its middle whose steps the
// TimeManager grants. Modules write their callbacks into their own positions of the one global
// record while the engine initialises (and again when they start, stop or change); PlayerLoop only
// calls what it finds there, skipping null fields. There is no registration call and no check at
// run time: a module owns its fields (Runtime/Objects/Managers/PlayerLoopPositions.inc lists
// them), which its row names (FRAME_SLOTS, cmake/MorixModules.cmake; the configure step holds the
// row to the module's sources). Modules below the player write theirs through the record the player
// installs for them (ModuleFrameSlots.h); the player's own callbacks write the table:
//
//     GetPlayerLoopTable().positions[kPlayerLoopRealtimeGIFrameUpdate] = &RealtimeGIFrameUpdate;
//
// A pass: positions 0 to 35, position 36 once, then per fixed step granted positions 37 to 49
// and position 50, then positions 51 to 112. Callbacks take nothing and test their own
// conditions (WasPlayingAtFrameStart, IsFrameRenderingEnabled, batch mode) inside. A field
// written during a frame takes effect where the pass next reads it. A PlayerLoop called from
// inside a pass logs an error and runs nothing.
//
// Threads: main thread only; nothing is locked.

#include <cstdint>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"

namespace morix
{
enum class PlayerLoopFiller : uint8_t
{
    Core,
    Module,
    Empty,
};
enum class PlayerLoopRole : uint8_t
{
    Frame,
    Once,
    FixedStep,
    BetweenSteps,
};

struct PlayerLoopPositionInfo
{
    const char* name;
    PlayerLoopFiller filler;
    PlayerLoopRole role;
    // The module whose row declares the position (its FRAME_SLOTS), null for the core's, the
    // empty ones and those of modules this build lacks.
    const char* module;
};
// The list's row for a position; index 0 to 112.
const PlayerLoopPositionInfo& GetPlayerLoopPositionInfo(int position);

// The record. All fields are null when the process starts.
struct PlayerLoopTable
{
    PlayerLoopCallback positions[kPlayerLoopPositionCount];
#define MORIX_PLAYER_LOOP_POSITION(index, name, filler, role)
#define MORIX_PLAYER_LOOP_HOOK(name, type) type name;
#include "Runtime/Objects/Managers/PlayerLoopPositions.inc"
#undef MORIX_PLAYER_LOOP_POSITION
#undef MORIX_PLAYER_LOOP_HOOK
};
PlayerLoopTable& GetPlayerLoopTable();

void PlayerLoop();

// The world-is-playing flag sampled at the start of the current (or last) pass.
bool WasPlayingAtFrameStart();
bool IsFrameRenderingEnabled();
void SetFrameRenderingEnabled(bool enabled);
// The frame-in-progress flag.
bool IsPlayerLoopRunning();
// Plain accessors: the main loop does not run frames while the state is paused.
PlayerPauseState GetPlayerPauseState();
void SetPlayerPauseState(PlayerPauseState state);

// The hook calls of positions 79 and 93 and of the render step, each skipping an empty hook,
// for the screen capture and camera rendering of the user interface.
void InvokeCanvasUpdateHooks();
// Position 74's hooks, each when filled: XRBeforeRenderHook, NativeInputBeforeRenderHook,
// ScriptBeforeRenderHook.
void InvokeBeforeRenderHooks();
void InvokeCanvasRenderHooks();
void InvokeCanvasDisplayHook(int displayIndex);
void InvokeGUIRepaintHook(int displayIndex);
} // namespace morix
