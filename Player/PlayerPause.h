#pragma once
// The player's pause, focus and quit: the pause state the main loop reads (0 running, 1 pause
// requested: the current frame still runs, 2 paused: only the paused-frame callbacks run), the
// focus flag, the pause and resume of audio, video and time, the messages "OnApplicationPause",
// "OnApplicationFocus" and "OnApplicationQuit", and the quit sequence, which a script may cancel
// from its "OnApplicationQuit" by clearing the input manager's quit flags.
//
// Before the build settings exist, pause and focus changes are ignored. A pause never goes
// from 2 back to 1. Time counts as paused exactly in state 2.
//
// These are the engine's own forms of the steps the player's entry walks through
// (PlayerEngineSteps of PlayerEntry.h; PlayerEngine.h hands them over).
//
// Main thread only: the event pump, the main loop and the scripting bindings run there.

#include "Runtime/Platform/Linux/WindowEventPump.h"

namespace morix::engine
{
void SetPlayerPause(PlayerPauseState state, bool sendCallbacks);
void SetPlayerFocus(bool focused);
bool IsPlayerFocused();
// After the first scene: "OnApplicationPause" with whether the player is paused, then the
// screen manager's focus.
void SendInitialPauseAndFocus();

// The player setting; false before the player settings exist.
bool GetRunInBackground();
// True when the XR device asks for it, else the player setting.
bool GetEffectiveRunInBackground();
// A changed value is stored; switching it on also resumes the player.
void SetRunInBackground(bool run);

// Frames per second the player aims for: the target frame rate, or the display's refresh rate
// over the quality level's vertical-sync count; -1 for none, at most 1000.
float GetEffectiveTargetFrameRate();

// Sets the quit flags and tells the scripts; true to quit, false when a script cancelled
// (never when forced).
bool HandleQuitRequest(bool force);
// The quit sequence: true when the player is shutting down, false when cancelled (the player
// then runs on, in state 0).
bool PlayerQuit();

// The record through which the window layer's event pump reaches the pause and the focus.
void InstallPlayerFocusHooks();
void RemovePlayerFocusHooks();
} // namespace morix::engine
