#pragma once
// The window layer's event pump. Once per pass of the main loop, before the frame, the main
// thread calls PumpWindowEvents, which empties SDL's event queue and turns every event into
// engine input: the legacy InputManager's key, button and joystick state, pointer position,
// deltas, typed text and quit request; GUI event records on the input event queue; the native
// input system's events (when it is on); and the window's focus, move, resize and close for
// the screen manager and the player's pause state.
//
// It also starts and stops SDL, keeps the game controllers it opened (their joystick numbers
// are the instance id + 1), and names controller elements for the input configuration.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct SdlEvent;

// SDL with its timer, video and game-controller parts; true when SDL started.
bool StartWindowLayer();
// Frees the cursors made from textures, then stops SDL.
void StopWindowLayer();
void PumpWindowEvents();
// Releases the game-controller records of the native input system and the controllers the
// pump opened.
void ShutdownInput();

// The player's pause state and focus, owned by the player core, which installs the record.
enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};
struct PlayerFocusHooks
{
    PlayerPauseState (*GetPlayerPause)() = nullptr;
    void (*SetPlayerPause)(PlayerPauseState state, bool notify) = nullptr;
    // Stores the focus flag; on loss it resets the input state.
    void (*SetPlayerFocus)(bool focused) = nullptr;
    // Whether the player keeps running without focus.
    bool (*GetRunInBackground)() = nullptr;
    // The focus flag (false until the player has the focus).
    bool (*IsPlayerFocused)() = nullptr;
};
// Without a record the player counts as running, focus changes only reset the input on
// loss, and nothing runs in the background.
void SetPlayerFocusHooks(const PlayerFocusHooks* hooks);
const PlayerFocusHooks* GetPlayerFocusHooks();

// ---- Game controllers of the legacy path.

// Opens the controller of a controller-added event and keeps it by instance id, as the pump
// does (the screen selector's capture opens controllers that arrive meanwhile).
void OpenAddedController(const SdlEvent& event);
// The names of the open controllers, in ascending instance id.
void GetJoystickNames(dynamic_array<String>& names);
// A connected controller has exactly that name.
bool IsJoystickPreconfigured(const char* name);

// SDL controller button to the legacy joystick button: A 0, B 1, X 2, Y 3, left shoulder 4,
// right shoulder 5, back 6, start 7, guide 8, left stick 9, right stick 10; others 0.
int ControllerButtonToJoystickButton(int button);
// SDL controller axis (0 to 5) or direction-pad button (11 to 14) to the legacy joystick axis:
// left x 0, left y 1, left trigger 2, right x 3, right y 4, right trigger 5, pad up and down
// 7, pad left and right 6; others 0.
int ControllerAxisToJoystickAxis(int axisOrButton);
bool IsDirectionPadButton(int button);
// "joystick %d axis %d".
String FormatJoystickAxisText(int joystick, int axis);
// "Left Mouse", "Right Mouse", "Middle Mouse" for 323, 324, 325; else the key's name.
String BindingText(int keyCode);

// ---- The input platform's answers on Linux.

constexpr bool IsMousePresent() { return true; }
inline Vector3f GetAcceleration() { return Vector3f(0, 0, 0); }
constexpr int GetTouchCount() { return 0; }
constexpr bool IsTouchPressureSupported() { return false; }
constexpr bool IsStylusTouchSupported() { return false; }
constexpr bool IsMultiTouchEnabled() { return false; }
} // namespace morix
