#pragma once
// The SDL keyboard and mouse as devices of the native input buffer, for the experimental
// input system's native back ends. The event pump registers them once at start-up (mouse
// first) and hands every keyboard, text, mouse-button, motion and wheel event to the matching
// translator; the legacy InputManager path is separate.
//
// Keys carry engine key codes by SDL scancode (unknown scancodes give 0). Mouse controls: 0
// left, 1 right, 2 middle, 3 horizontal wheel, 4 vertical wheel, and SDL buttons from 4 up at
// their number plus 2 (6, 7, ...). A press or release with a click count below 2 is a 'GENR'
// control event; a second click's press and its release are 'CLIK' events. Pointer positions
// are in rendering pixels with y counted upward. Times are the SDL timestamps on the engine
// clock (EventTimeToSeconds).
//
// Main thread.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
struct SdlEvent;

void RegisterNativeMouse();
void RegisterNativeKeyboard();
int32_t GetNativeKeyboardDeviceId();
int32_t GetNativeMouseDeviceId();

// The engine key code of an SDL scancode; 0 before RegisterNativeKeyboard and for scancodes
// the table lacks.
int32_t NativeKeyCodeOfScancode(int32_t scancode);
// The devices' JSON descriptors.
String NativeKeyboardDescriptor();
String NativeMouseDescriptor();

void TranslateKeyEvent(const SdlEvent& event);
void TranslateTextEvent(const SdlEvent& event);
void TranslateMouseButtonEvent(const SdlEvent& event);
void TranslateMouseMotionEvent(const SdlEvent& event);
void TranslateMouseWheelEvent(const SdlEvent& event);
// The translator of the event's kind; other kinds are ignored.
void TranslateNativeInputEvent(const SdlEvent& event);
} // namespace morix
