#pragma once
// The window layer's input state between events: which input paths are on (the legacy
// InputManager path, the native input system's), the modifiers of the last key, the pointer
// positions and the accumulated pointer and wheel movement the event pump hands to the
// InputManager once per pass, and the times of the last left press and release (double
// clicks). Also the input resets the player calls on focus loss, leaving pause, scene loads
// and resolution changes.
//
// Threads: main thread only; plain values.

#include <cstdint>

#include "Foundation/Math/Vector2.h"

namespace morix
{
struct SdlEvent;

struct WindowInputState
{
    bool legacyInputEnabled = true;
    bool nativeInputEnabled = false;
    uint32_t currentModifiers = 0;
    // Screen coordinates, y counted upward from the bottom edge.
    Vector2f eventPointerPosition;
    Vector2f managerPointerPosition;
    // Since the last hand-over; y grows upward.
    Vector2f pointerDelta;
    Vector2f scrollDelta;
    Vector2f lastEventPosition;
    // Milliseconds (SDL event times).
    int64_t lastLeftPressTime = 0;
    int64_t lastLeftReleaseTime = 0;
};

WindowInputState& GetWindowInputState();

// The native input system's side of the window layer's events: the layer's own keyboard, mouse
// and game controllers (NativeKeyboardMouse.h, GameControllerInputSource.h), which hand the
// events on to the input module's buffer, unless a test stands in for them. Called only while
// native input is on.
struct NativeInputForwarding
{
    // Announce the SDL keyboard and mouse, once at start-up.
    void (*RegisterNativeMouse)() = nullptr;
    void (*RegisterNativeKeyboard)() = nullptr;
    // Keyboard, text, mouse-button, motion and wheel events.
    void (*ForwardNativeInputEvent)(const SdlEvent& event) = nullptr;
    // Controller axis, button, added and removed events.
    void (*ForwardGameControllerEvent)(const SdlEvent& event) = nullptr;
    // Releases the controller device records.
    void (*ShutdownGameControllers)() = nullptr;
};
// A test's stand-in (null restores the layer's own); the getter answers the record in use.
void SetNativeInputForwarding(const NativeInputForwarding* forwarding);
const NativeInputForwarding* GetNativeInputForwarding();

// Reads the input-system switches of the player settings: "enableNativePlatformBackends
// ForNewInputSystem" turns the native path on (and announces the keyboard and mouse);
// "disableOldInputManagerSupport" turns the legacy path off ("Disable old input system\n");
// otherwise every position and accumulator is zeroed.
void InitializeInputBackends();
// Zeroes the pointer accumulators and, with the legacy path on and an InputManager present,
// clears all of the manager's key, button, axis and delta state.
void ResetInputState();
// The frame's pointer and wheel movement and the pointer position into the InputManager
// (legacy path only); the accumulators return to zero.
void HandOverPointerDeltas();
} // namespace morix
