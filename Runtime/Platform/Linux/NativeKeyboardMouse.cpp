/*
 * Turns SDL keyboard and mouse events into events of the native input buffer. Registration reports
 * each device with a JSON descriptor and keeps the id that comes back; the keyboard's registration
 * also fills the scancode table. The dispatcher picks a translator by event kind, and the
 * translator queues its result under the stored device id, so registration has to come before the
 * first event. Device ids and table are plain file-level state without a lock, for use from one
 * thread.
 */
#include "Runtime/Platform/Linux/NativeKeyboardMouse.h"

#include <cstring>

#include "Foundation/Strings/UTF8.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Platform/Linux/NativeDeviceDescriptor.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/UserInput/KeyCodes.h"
#include "Runtime/UserInput/NativeInputBuffer.h"

namespace morix
{
namespace
{
constexpr int32_t kScancodeCount = 512;

// These numbers go out as the control of queued mouse events, so renumbering them changes what the
// readers of the buffer receive.
enum NativeMouseControl : int32_t
{
    kMouseLeft = 0,
    kMouseRight = 1,
    kMouseMiddle = 2,
    kMouseHorizontalWheel = 3,
    kMouseVerticalWheel = 4,
};

// Both ids are 0 until registration; an event translated earlier would be queued under device 0.
int32_t s_KeyboardDeviceId = 0;
int32_t s_MouseDeviceId = 0;
// Indexed by SDL scancode. An entry no range covers stays 0, the answer for an unknown key.
int32_t s_ScancodeTable[kScancodeCount] = {};

// A run of consecutive scancodes whose key codes are consecutive too. Both ends are inclusive, so
// a single key has the same first and last scancode, and no lastScancode may reach kScancodeCount
// because the fill loop does not check it.
struct ScancodeRange
{
    int32_t firstScancode;
    int32_t lastScancode;
    int32_t firstKeyCode;
};

// clang-format off
constexpr ScancodeRange kScancodeRanges[] = {
    {4, 29, 'a'}, {30, 38, '1'}, {39, 39, '0'},
    {40, 40, kKeyReturn}, {41, 41, kKeyEscape}, {42, 42, kKeyBackspace}, {43, 43, kKeyTab}, {44, 44, kKeySpace},
    {45, 45, '-'}, {46, 46, '='}, {47, 47, '['}, {48, 48, ']'}, {49, 49, '\\'}, {50, 50, '#'},
    {51, 51, ';'}, {52, 52, '\''}, {53, 53, '`'}, {54, 54, ','}, {55, 55, '.'}, {56, 56, '/'},
    {57, 57, kKeyCapsLock}, {58, 69, kKeyF1}, {70, 70, kKeyPrint}, {71, 71, kKeyScrollLock},
    // Pause is entered as "pause" and then as "break": the later entry stands.
    {72, 72, kKeyBreak},
    {73, 73, kKeyInsert}, {74, 74, kKeyHome}, {75, 75, kKeyPageUp}, {76, 76, kKeyDelete}, {77, 77, kKeyEnd},
    {78, 78, kKeyPageDown}, {79, 79, kKeyRightArrow}, {80, 80, kKeyLeftArrow}, {81, 81, kKeyDownArrow},
    {82, 82, kKeyUpArrow}, {83, 83, kKeyNumlock}, {84, 84, kKeyKeypadDivide}, {85, 85, kKeyKeypadMultiply},
    {86, 86, kKeyKeypadMinus}, {87, 87, kKeyKeypadPlus}, {88, 88, kKeyKeypadEnter}, {89, 97, kKeyKeypad0 + 1},
    {98, 98, kKeyKeypad0}, {99, 99, kKeyKeypadPeriod}, {101, 101, kKeyMenu}, {103, 103, kKeyKeypadEquals},
    {117, 117, kKeyHelp}, {122, 122, kKeyUndo}, {156, 156, kKeyClear},
    {224, 224, kKeyLeftControl}, {225, 225, kKeyLeftShift}, {226, 226, kKeyLeftAlt}, {227, 227, kKeyLeftCommand},
    {228, 228, kKeyRightControl}, {229, 229, kKeyRightShift}, {230, 230, kKeyRightAlt}, {231, 231, kKeyRightCommand},
    {257, 257, kKeyAltGr},
};
// clang-format on

// A device's descriptor as the JSON writer makes it: the members in this order.
struct SdlDeviceDescriptor : NativeDeviceDescriptor
{
    // Chooses whether the mouse-only members are written; it is not itself part of the JSON.
    bool isMouse = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCommon(transfer);
        if (!isMouse)
            return;
        // Fixed figures, not asked of the hardware: each mouse is described with 255 buttons and
        // both wheels.
        int32_t numButtons = 255;
        bool hasVerticalScrollWheel = true;
        bool hasHorizontalScrollWheel = true;
        transfer.Transfer(numButtons, "numButtons");
        transfer.Transfer(hasVerticalScrollWheel, "hasVerticalScrollWheel");
        transfer.Transfer(hasHorizontalScrollWheel, "hasHorizontalScrollWheel");
    }
};

// Sets only the interface and the type. Product, manufacturer, serial and version are still
// written, with their default values.
String WriteDescriptor(const char* type, bool isMouse)
{
    SdlDeviceDescriptor descriptor;
    descriptor.interfaceName = String("SDL");
    descriptor.type = String(type);
    descriptor.isMouse = isMouse;
    JsonWriteTransfer transfer;
    descriptor.Transfer(transfer);
    String text;
    transfer.OutputToString(text, false);
    return text;
}

// SDL buttons 1, 2, 3 are left, middle, right; from 4 up they follow the wheel's controls.
int32_t MouseControlOfButton(int button)
{
    switch (button)
    {
        case 1: return kMouseLeft;
        case 2: return kMouseMiddle;
        case 3: return kMouseRight;
        // Button 4 gives control 6 and button 5 gives 7, which keeps extra buttons clear of the
        // wheel controls 3 and 4.
        default: return button + 2;
    }
}

double KeyboardMouseEventTime(const SdlEvent& event) { return EventTimeToSeconds(event.Timestamp()); }
} // namespace

void RegisterNativeMouse() { s_MouseDeviceId = ReportNativeInputDevice(NativeMouseDescriptor(), nullptr); }

void RegisterNativeKeyboard()
{
    // Expands the ranges into the table: scancode 6 lies in {4, 29, 'a'} and becomes 'a' + (6 - 4)
    // = 'c'. Keypad 1 to 9 are scancodes 89 to 97 but keypad 0 is 98, hence its separate entry.
    // The table is complete before the keyboard is reported, and filling it again writes the same
    // values.
    for (const ScancodeRange& range : kScancodeRanges)
    {
        for (int32_t scancode = range.firstScancode; scancode <= range.lastScancode; ++scancode)
            s_ScancodeTable[scancode] = range.firstKeyCode + (scancode - range.firstScancode);
    }
    s_KeyboardDeviceId = ReportNativeInputDevice(NativeKeyboardDescriptor(), nullptr);
}

int32_t GetNativeKeyboardDeviceId() { return s_KeyboardDeviceId; }
int32_t GetNativeMouseDeviceId() { return s_MouseDeviceId; }

// The range check keeps a scancode such as -1 or 512 from reading outside the table; both answer
// 0.
int32_t NativeKeyCodeOfScancode(int32_t scancode) { return scancode >= 0 && scancode < kScancodeCount ? s_ScancodeTable[scancode] : 0; }

String NativeKeyboardDescriptor() { return WriteDescriptor("Keyboard", false); }
String NativeMouseDescriptor() { return WriteDescriptor("Mouse", true); }

// A key the table lacks is still queued, with key code 0, so the reader sees that something was
// pressed or released.
void TranslateKeyEvent(const SdlEvent& event)
{
    const uint32_t type = event.Type() == kSdlKeyDown ? kNativeInputKeyDown : kNativeInputKeyUp;
    QueueNativeKeyEvent(type, s_KeyboardDeviceId, NativeKeyCodeOfScancode(event.Scancode()), KeyboardMouseEventTime(event));
}

void TranslateTextEvent(const SdlEvent& event)
{
    // The first character only, read no further than the text's end within its first four bytes.
    const char* text = event.Text();
    // Four bytes hold the longest UTF-8 character, and strnlen stops earlier at the terminator.
    const size_t length = strnlen(text, 4);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    uint32_t character = 0;
    uint32_t* target = &character;
    // The target has room for one character, so text such as "ab" ends the conversion with a
    // result other than kConversionOK although 'a' was stored. Whether target moved tells the two
    // cases apart: only when nothing was written is the character reset to 0. An event is queued
    // either way.
    if (DecodeUTF8ToUTF32(&source, source + length, &target, &character + 1, kStrictConversion) != kConversionOK && target == &character)
        character = 0;
    QueueNativeTextEvent(kNativeInputText, s_KeyboardDeviceId, static_cast<int32_t>(character), KeyboardMouseEventTime(event));
}

void TranslateMouseButtonEvent(const SdlEvent& event)
{
    const bool pressed = event.Type() == kSdlMouseButtonDown;
    const int32_t control = MouseControlOfButton(event.MouseButton());
    const int32_t clicks = event.MouseClicks();
    // SDL counts quick successive clicks and gives the count with press and release alike. In a
    // double click the first pair (count 1) goes out as control events with value 1, then 0; the
    // second pair (count 2) goes out as click events that carry the count.
    if (clicks >= 2)
        QueueNativeClickEvent(kNativeInputClick, s_MouseDeviceId, control, pressed, clicks, KeyboardMouseEventTime(event));
    else
        QueueNativeControlEvent(kNativeInputControl, s_MouseDeviceId, control, pressed ? 1 : 0, KeyboardMouseEventTime(event),
                                pressed ? 1.0 : 0.0);
}

void TranslateMouseMotionEvent(const SdlEvent& event)
{
    const ScreenManagerLinux* screen = GetScreenManagerLinux();
    const float x = static_cast<float>(event.MotionX());
    const float y = static_cast<float>(event.MotionY());
    // Window coordinates are converted to rendering pixels first, because the height used for the
    // flip below is taken as a rendering height. Without a screen manager the point is used as it
    // came.
    const Vector2f rendering = screen != nullptr ? screen->WindowToScreenPoint(x, y) : Vector2f(x, y);
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    // SDL counts y downward from the top: with a height of 1080, a y of 100 becomes 980.
    const Vector2f position(rendering.x, height - rendering.y);
    const Vector2f delta(static_cast<float>(event.MotionRelX()), static_cast<float>(event.MotionRelY()));
    const int32_t display = screen != nullptr ? screen->GetDisplayIndex() : 0;
    QueueNativePointerMoveEvent(kNativeInputPointerMove, s_MouseDeviceId, position, delta, display, KeyboardMouseEventTime(event));
}

// One SDL wheel event can move both axes and then becomes two control events with the same time.
// An axis that did not move queues nothing, so readers never get a wheel event of value 0.
void TranslateMouseWheelEvent(const SdlEvent& event)
{
    const double time = KeyboardMouseEventTime(event);
    if (event.WheelX() != 0)
        QueueNativeControlEvent(kNativeInputControl, s_MouseDeviceId, kMouseHorizontalWheel, event.WheelX(), time, event.WheelX());
    if (event.WheelY() != 0)
        QueueNativeControlEvent(kNativeInputControl, s_MouseDeviceId, kMouseVerticalWheel, event.WheelY(), time, event.WheelY());
}

void TranslateNativeInputEvent(const SdlEvent& event)
{
    switch (event.Type())
    {
        case kSdlKeyDown:
        case kSdlKeyUp: TranslateKeyEvent(event); break;
        case kSdlTextInput: TranslateTextEvent(event); break;
        case kSdlMouseButtonDown:
        case kSdlMouseButtonUp: TranslateMouseButtonEvent(event); break;
        case kSdlMouseMotion: TranslateMouseMotionEvent(event); break;
        case kSdlMouseWheel: TranslateMouseWheelEvent(event); break;
        default: break;
    }
}
} // namespace morix
