#pragma once
// The player core's callbacks in the frame table: frame pacing and the time update first, the
// loading integration, input, the behaviour passes with the delayed calls that follow each,
// the managed synchronisation context, the before-render hooks, the render step and the
// present, and the end-of-frame resets of input and memory. RegisterPlayerCoreFrameCallbacks
// writes them into their positions (the table below, kept beside the frame table's list) and
// ScriptBeforeRenderHook into its hook field, once, as the last step of the engine's
// initialisation, after every module wrote its own positions.
//
// The core positions whose work belongs to features this build does not have stay empty:
// procedural materials, custom render textures and the release of pending shader property data.
// The legacy network position runs legacy networking's frame step while the world plays, and the
// master server interface's position its frame step right after. The rendering positions are filled:
// the renderable scene's culling preparation and visibility pass, the temporary render
// textures' collection, the one-frame render nodes and the deferred graphics releases.
//
// Managed calls (MorixSynchronizationContext.ExecuteTasks, SendMouseEvents.DoSendMouseEvents,
// Application.InvokeOnBeforeRender) are looked up once per scripting domain in the engine's
// managed class table and skipped while it has no such method.
//
// Main thread only.

#include "Player/PlayerLoop.h"

namespace morix
{
void RegisterPlayerCoreFrameCallbacks();

// The callback the table holds for a core position (null for the empty ones above); null for
// positions the core does not fill.
PlayerLoopCallback GetPlayerCoreFrameCallback(int position);

// Position 0's wait before the frame: the time manager's frame limiter by default. A test or
// benchmark replaces it (null restores the limiter).
using FrameRateLimiter = void (*)(float framesPerSecond);
void SetFrameRateLimiter(FrameRateLimiter limiter);

// A splash-screen frame's wait: the frame limiter at the game's rate, but no faster than the
// display refreshes (60 a second when it does not say) and never above 120 a second, whether or
// not the display's interval paces the game; nothing when an XR device paces frames. No time
// update.
void PaceSplashFrame();
// The rate PaceSplashFrame limits to.
float ComputeSplashFrameRate();

// Position 0's rate and vertical-sync count: the target frame rate, or the display's refresh
// rate over the quality level's count; -1 for none, at most 1000.
struct FramePacing
{
    float rate = -1.0f;
    int vSyncCount = 0;
};
FramePacing ComputeFramePacing();

void ScriptBeforeRenderHook();
} // namespace morix
