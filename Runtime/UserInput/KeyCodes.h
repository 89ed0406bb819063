#pragma once
// Key codes of the legacy input model and their names. Every keyboard key, mouse button and
// joystick button is one code from 0 to 669 (0: no key): keyboard keys below 323, mouse
// button b at 323 + b, button n (0 to 19) of joystick j (0 to 16, 0 meaning any joystick) at
// 330 + 20 * j + n. Names are lower case and fixed ("space", "left shift", "mouse 0",
// "joystick button 3", "joystick 2 button 5"); project data stores axis buttons by name.
//
// The name-to-code map is built by the InputManager's class initialisation and freed by its
// clean-up; StringToKey also answers before that, by a scan of the table. Lookups are exact
// and case-sensitive.
//
// Threads: the map is built and freed on the main thread at start-up and shutdown; between
// the two every function may be called from any thread.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
enum KeyCode : int32_t
{
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyClear = 12,
    kKeyReturn = 13,
    kKeyPause = 19,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyDelete = 127,
    kKeyWorld0 = 160,
    kKeyKeypad0 = 256,
    kKeyKeypadPeriod = 266,
    kKeyKeypadDivide = 267,
    kKeyKeypadMultiply = 268,
    kKeyKeypadMinus = 269,
    kKeyKeypadPlus = 270,
    kKeyKeypadEnter = 271,
    kKeyKeypadEquals = 272,
    kKeyUpArrow = 273,
    kKeyDownArrow = 274,
    kKeyRightArrow = 275,
    kKeyLeftArrow = 276,
    kKeyInsert = 277,
    kKeyHome = 278,
    kKeyEnd = 279,
    kKeyPageUp = 280,
    kKeyPageDown = 281,
    kKeyF1 = 282,
    kKeyF13 = 294,
    kKeyF15 = 296,
    kKeyNumlock = 300,
    kKeyCapsLock = 301,
    kKeyScrollLock = 302,
    kKeyRightShift = 303,
    kKeyLeftShift = 304,
    kKeyRightControl = 305,
    kKeyLeftControl = 306,
    kKeyRightAlt = 307,
    kKeyLeftAlt = 308,
    kKeyRightCommand = 309,
    kKeyLeftCommand = 310,
    kKeyLeftWindows = 311,
    kKeyRightWindows = 312,
    kKeyAltGr = 313,
    kKeyCompose = 314,
    kKeyHelp = 315,
    kKeyPrint = 316,
    kKeySysReq = 317,
    kKeyBreak = 318,
    kKeyMenu = 319,
    kKeyPower = 320,
    kKeyUndo = 322,
    kKeyMouse0 = 323,
    kKeyJoystickButton0 = 330,
};

constexpr int kKeyCodeCount = 670;
constexpr int kMouseButtonCount = 7;
constexpr int kJoystickButtonsPerJoystick = 20;
// Joysticks 1 to 16; row 0 of the joystick tables is "any joystick".
constexpr int kMaxJoystickNumber = 16;

constexpr int MouseButtonKey(int button) { return kKeyMouse0 + button; }
constexpr int JoystickButtonKeyCode(int joystick, int button)
{
    return kKeyJoystickButton0 + kJoystickButtonsPerJoystick * joystick + button;
}

// The code's name as a new String (label "String"); empty for unnamed codes and for codes
// outside 0 to 669.
String KeyToString(int keyCode);
// The code of a name; 0 for the empty name and for a name no code has.
int StringToKey(const String& name);
int StringToKey(const char* name);
// StringToKey of "joystick button %d" (joystick 0) or "joystick %d button %d".
int JoystickButtonToKey(int joystick, int button);
String JoystickButtonName(int joystick, int button);
// 3 and 13 become 10; 8 and 127 become 8; anything else is kept.
uint16_t NormalizeKeyCharacter(uint16_t character);

// The name map's life (the InputManager's class hooks call these).
void BuildKeyNameMap();
void DestroyKeyNameMap();
} // namespace morix
