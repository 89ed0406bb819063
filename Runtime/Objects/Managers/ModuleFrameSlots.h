#pragma once
// The one door through which modules take their places in the player's frame. The frame table
// (PlayerLoop, in the player) is one record of 113 frame positions and its hook fields, listed
// in PlayerLoopPositions.inc; the list sits this low so that every module can name its
// positions. The player installs one ModuleFrameSlots record (SetFrameSlotsInterface,
// ModuleInterfaces.inc) before the layers below it start and removes it after the last of them
// is cleaned up. A module writes its callbacks into its own positions (those its row in the
// player's module list names, FRAME_SLOTS in cmake/MorixModules.cmake) through it when it
// starts (its registration's initialise step, or its class initialisation) and clears them in
// its clean-up:
//
//     if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
//         frame->SetFrameCallback(kPlayerLoopAudioFrameUpdate, &AudioFrameUpdate);
//
// Without the record (a program without the player) nothing is written, and a module reads the
// frame flags as a frame table starts them: not playing, rendering on.
//
// Threads: main thread only, as the frame table.

#include <cstdint>

namespace morix
{
// Every field of the frame table has one of these types.
using PlayerLoopCallback = void (*)();
// The hooks of the frame render step, called once per display with its index.
using PlayerLoopDisplayCallback = void (*)(int displayIndex);

enum PlayerLoopPosition : int32_t
{
#define MORIX_PLAYER_LOOP_POSITION(index, name, filler, role) kPlayerLoop##name = index,
#define MORIX_PLAYER_LOOP_HOOK(name, type)
#include "Runtime/Objects/Managers/PlayerLoopPositions.inc"
#undef MORIX_PLAYER_LOOP_POSITION
#undef MORIX_PLAYER_LOOP_HOOK
};
constexpr int kPlayerLoopPositionCount = 113;

// The canvas hooks of the frame table: the UI pre-render pair run at position 79 (and before a
// scripted camera render) and the emit pair run at position 93.
enum PlayerLoopCanvasHook : int32_t
{
    kCanvasHookPlacement = 0,
    kCanvasHookWillRender = 1,
    kCanvasHookRenderPass1 = 2,
    kCanvasHookRenderPass2 = 3,
};

struct ModuleFrameSlots
{
    // Writes a callback into a frame position; null clears it. A position outside 0 to 112 is
    // ignored.
    void (*SetFrameCallback)(PlayerLoopPosition position, PlayerLoopCallback callback) = nullptr;
    // What a position holds now (null outside 0 to 112): a clean-up clears only what it wrote.
    PlayerLoopCallback (*GetFrameCallback)(PlayerLoopPosition position) = nullptr;
    // The frame flags a callback tests inside itself.
    bool (*WasPlayingAtFrameStart)() = nullptr;
    bool (*IsFrameRenderingEnabled)() = nullptr;
    // One display's part of the frame render step again (its cameras, canvases and the overlay
    // with sRGB writing off): a super-sized screenshot's extra renders.
    void (*RenderDisplay)(int displayIndex) = nullptr;
    // The text rendering's frame step, run after the idle temporary render textures go; null
    // clears it.
    void (*SetTextRenderingFrameHook)(PlayerLoopCallback hook) = nullptr;
    PlayerLoopCallback (*GetTextRenderingFrameHook)() = nullptr;
    // The render step's per-display GUI repaint hook (null clears it) and what it holds now.
    void (*SetGUIRepaintHook)(PlayerLoopDisplayCallback hook) = nullptr;
    PlayerLoopDisplayCallback (*GetGUIRepaintHook)() = nullptr;
    // One canvas hook (null clears it; an unknown hook is ignored) and what it holds now.
    void (*SetCanvasHook)(PlayerLoopCanvasHook hook, PlayerLoopCallback callback) = nullptr;
    PlayerLoopCallback (*GetCanvasHook)(PlayerLoopCanvasHook hook) = nullptr;
    // The render step's per-display overlay canvas hook (null clears it) and what it holds now.
    void (*SetCanvasDisplayHook)(PlayerLoopDisplayCallback hook) = nullptr;
    PlayerLoopDisplayCallback (*GetCanvasDisplayHook)() = nullptr;
    // The UI pre-render pair as position 79 runs it: a camera's scripted render runs it first.
    void (*RunCanvasUpdateHooks)() = nullptr;
};
} // namespace morix
