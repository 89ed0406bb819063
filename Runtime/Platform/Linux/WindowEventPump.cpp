/*
 * Drains SDL's event queue and turns each event into changes of the window, the legacy input
 * manager and the queue of input events. PumpWindowEvents polls, DispatchEvent picks a handler by
 * type, and input events are then also forwarded to the native input hooks. The handlers share the
 * WindowInputState, where pointer motion and modifiers are kept for later key, button and wheel
 * events. Controllers stay open in a map keyed by SDL instance id, from their added event until
 * they are removed or ShutdownInput runs, which belongs before StopWindowLayer quits SDL.
 */
#include "Runtime/Platform/Linux/WindowEventPump.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/UTF8.h"
#include "Runtime/Platform/Linux/CursorManager.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/KeyCodes.h"

namespace morix
{
namespace
{
constexpr uint32_t kSdlTimerVideoAndControllers = 0x2021;
// The limit is exclusive: a second click 249 ms after the first is a double click, one after 250
// ms is not.
constexpr uint32_t kDoubleClickMilliseconds = 250;

// The slot holds a pointer, so the hooks must stay alive while they are set. The helpers below
// check both the pointer and the single hook, since either may be null.
constinit UpCallSlot<const PlayerFocusHooks*> s_PlayerFocusHooks;

// The any-controller keys "joystick button %d" gathered during one pass, in byte order.
using PendingJoystickButtons = std::map<String, uint8_t, std::less<String>, LabelledAllocator<std::pair<const String, uint8_t>, kMemInput>>;
using OpenControllers =
    std::map<int32_t, SdlGameController, std::less<int32_t>, LabelledAllocator<std::pair<const int32_t, SdlGameController>, kMemInput>>;
// Both maps are made on first use and freed by ShutdownInput. Readers that must not create them
// test the pointer for null, which means that nothing was gathered or opened yet.
PendingJoystickButtons* s_PendingJoystickButtons = nullptr;
OpenControllers* s_OpenControllers = nullptr;

PendingJoystickButtons& PendingButtons()
{
    if (s_PendingJoystickButtons == nullptr)
        s_PendingJoystickButtons = MORIX_NEW(PendingJoystickButtons, kMemInput);
    return *s_PendingJoystickButtons;
}

OpenControllers& Controllers()
{
    if (s_OpenControllers == nullptr)
        s_OpenControllers = MORIX_NEW(OpenControllers, kMemInput);
    return *s_OpenControllers;
}

// Without a hook the player counts as running, so the pump drops no events.
PlayerPauseState GetPlayerPause()
{
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    return hooks != nullptr && hooks->GetPlayerPause != nullptr ? hooks->GetPlayerPause() : kPlayerRunning;
}

void SetPlayerPause(PlayerPauseState state)
{
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    if (hooks != nullptr && hooks->SetPlayerPause != nullptr)
        hooks->SetPlayerPause(state, true);
}

// With no focus hook, losing focus resets the input state directly, while gaining it does nothing.
void SetPlayerFocus(bool focused)
{
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    if (hooks != nullptr && hooks->SetPlayerFocus != nullptr)
        hooks->SetPlayerFocus(focused);
    else if (!focused)
        ResetInputState();
}

// False without a hook, so a loss of focus then asks for a pause.
bool GetRunInBackground()
{
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    return hooks != nullptr && hooks->GetRunInBackground != nullptr && hooks->GetRunInBackground();
}

// Just raises a flag on the input manager; the pump goes on handling the events still queued.
void RequestQuit()
{
    if (InputManager* input = InputManagerInstanceUnchecked())
        input->SetShouldQuit(true);
}

// The range test relies on the numeric order of the key codes: every code from the up arrow to
// Compose counts, so a code added between them becomes a function key too.
bool IsFunctionKey(int key) { return key == kKeyBackspace || key == kKeyDelete || (key >= kKeyUpArrow && key <= kKeyCompose); }

// The modifier bits a key stands for by itself. MakeKeyEvent adds them on press and release alike,
// so the key-up event of a Shift key still carries kShift even when SDL no longer reports Shift as
// held.
uint32_t ModifiersOfKeyCode(int key)
{
    uint32_t modifiers = 0;
    if (key == kKeyRightShift || key == kKeyLeftShift)
        modifiers |= InputEvent::kShift;
    if (key == kKeyRightControl || key == kKeyLeftControl)
        modifiers |= InputEvent::kControl;
    if (key == kKeyRightAlt || key == kKeyLeftAlt)
        modifiers |= InputEvent::kAlt;
    if (key == kKeyLeftWindows || key == kKeyRightWindows)
        modifiers |= InputEvent::kCommand;
    if (key == kKeyCapsLock)
        modifiers |= InputEvent::kCapsLock;
    if (IsFunctionKey(key))
        modifiers |= InputEvent::kFunctionKey;
    return modifiers;
}

uint32_t ModifiersOfEvent(const SdlEvent& event)
{
    uint32_t modifiers = 0;
    if (event.IsShift())
        modifiers |= InputEvent::kShift;
    if (event.IsControl())
        modifiers |= InputEvent::kControl;
    if (event.IsAlt())
        modifiers |= InputEvent::kAlt;
    if (event.IsCommand())
        modifiers |= InputEvent::kCommand;
    if (event.IsCapsLock())
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

// The first code point of at most the text's first four bytes, stopping at its end; 0 when
// the text does not start with a whole, valid sequence. A 16-bit character cannot hold one
// above U+FFFF: it becomes U+FFFD, as in the UTF-16 form.
uint16_t FirstCharacter(const char* text)
{
    const size_t length = strnlen(text, 4);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    uint32_t value = 0;
    uint32_t* target = &value;
    // There is room for one code point, so decoding ends after the first: the bytes C3 A9 61 give
    // U+00E9 and the 61 is ignored. If target has not moved, nothing was decoded.
    DecodeUTF8ToUTF32(&source, source + length, &target, &value + 1, kStrictConversion);
    if (target == &value)
        return 0;
    return value > 0xFFFF ? kReplacementCharacter : static_cast<uint16_t>(value);
}

// Used to flip y between SDL's top-down and the stored bottom-up positions. It is 0 without a
// screen manager, and a flip then merely negates y.
float ScreenHeight()
{
    const ScreenManagerLinux* screen = GetScreenManagerLinux();
    return screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
}

// Reads modifiers and pointer position from the shared state, so HandleKey must update
// currentModifiers before it calls this.
InputEvent MakeKeyEvent(bool down, int key, uint16_t character)
{
    const WindowInputState& state = GetWindowInputState();
    InputEvent event(0);
    event.type = down ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    event.keyCode = static_cast<uint16_t>(key);
    event.character = character;
    event.modifiers = state.currentModifiers | ModifiersOfKeyCode(key);
    event.mousePosition = state.eventPointerPosition;
    // Function keys carry no character, whatever SDL's key symbol or text gave. For the others a
    // carriage return (13) becomes a line feed (10).
    if (IsFunctionKey(key))
    {
        event.modifiers |= InputEvent::kFunctionKey;
        event.character = 0;
    }
    else if (event.character == 13)
        event.character = 10;
    return event;
}

// Click counts, moves and drags; any other type becomes kIgnore.
InputEvent MakeMouseEvent(InputEvent::Type type, const Vector2f& position, int button, uint32_t modifiers, uint32_t timestamp)
{
    WindowInputState& state = GetWindowInputState();
    InputEvent event(0);
    event.type = type;
    event.modifiers = modifiers;
    if (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp)
    {
        event.button = button;
        event.clickCount = 1;
        if (button == 0)
        {
            int64_t& last = type == InputEvent::kMouseDown ? state.lastLeftPressTime : state.lastLeftReleaseTime;
            // Unsigned 32-bit subtraction keeps the interval right when SDL's millisecond clock
            // wraps: from 0xFFFFFFF0 to 0x10 it gives 32. Presses and releases have separate
            // times, so a release is compared with the previous release. The count stops at 2,
            // even for a third quick click.
            if (timestamp - static_cast<uint32_t>(last) < kDoubleClickMilliseconds)
                event.clickCount = 2;
            last = timestamp;
        }
    }
    else if (type == InputEvent::kMouseMove)
        event.button = 0;
    else if (type == InputEvent::kMouseDrag || type == InputEvent::kDragUpdated || type == InputEvent::kDragPerform ||
             type == InputEvent::kContextClick)
        event.button = button;
    else
        event.type = InputEvent::kIgnore;
    event.mousePosition = position;
    // Must be computed before lastEventPosition is replaced, or the delta would be zero.
    event.delta = Vector2f(position.x - state.lastEventPosition.x, position.y - state.lastEventPosition.y);
    state.lastEventPosition = position;
    return event;
}

void HandleKey(const SdlEvent& sdlEvent, bool down)
{
    WindowInputState& state = GetWindowInputState();
    // A null input just turns off the legacy part; the event still reaches the queue below.
    InputManager* input = state.legacyInputEnabled ? InputManagerInstanceUnchecked() : nullptr;
    const int key = SdlKeyToKeyCode(sdlEvent.KeySymbol());
    uint16_t character = static_cast<uint16_t>(SdlKeyToCharacter(sdlEvent.KeySymbol()));
    state.currentModifiers = ModifiersOfEvent(sdlEvent);

    if (down)
    {
        SdlEvent text;
        // The text event that goes with a key press holds what the layout or input method really
        // produced, so its first character replaces the one derived from the key symbol. The
        // legacy input string gets the whole text, which may be longer than one character.
        if (TakeTextInputEvent(text))
        {
            if (input != nullptr)
                input->GetInputString().AppendCString(text.Text());
            character = FirstCharacter(text.Text());
        }
        else if (input != nullptr && (key == kKeyBackspace || key == 10 || key == kKeyReturn))
            input->GetInputString().push_back(static_cast<char>(key));
    }
    // While a text field has the focus and eats key presses, neither presses nor releases reach
    // the legacy key state.
    if (input != nullptr && key != kKeyNone && !(input->GetEatKeyPressOnTextFieldFocus() && input->GetTextInputFlag()))
        input->SetKeyState(key, down);

    const InputEvent event = MakeKeyEvent(down, key, character);
    // A key without a key code is still queued when it has a character; one with neither is
    // dropped.
    if (key != kKeyNone || event.character != 0)
        GetInputEventQueue().Push(event);
}

// Keeps two forms of the position: the shared state stores it with y growing upwards, while the
// queued event gets the top-down onScreen point.
void HandlePointerMotion(const SdlEvent& sdlEvent)
{
    WindowInputState& state = GetWindowInputState();
    const ScreenManagerLinux* screen = GetScreenManagerLinux();
    const float windowX = static_cast<float>(sdlEvent.MotionX());
    const float windowY = static_cast<float>(sdlEvent.MotionY());
    const Vector2f onScreen = screen != nullptr ? screen->WindowToScreenPoint(windowX, windowY) : Vector2f(windowX, windowY);
    const Vector2f position(onScreen.x, ScreenHeight() - onScreen.y);

    const uint32_t buttons = sdlEvent.MotionState();
    const bool dragging = (buttons & (kSdlMouseStateLeft | kSdlMouseStateMiddle | kSdlMouseStateRight)) != 0;
    // Same numbering as in HandleMouseButton: left is 0, right 1 and middle 2. Right and middle
    // held together add up to 3.
    const int button = ((buttons & kSdlMouseStateRight) != 0 ? 1 : 0) + ((buttons & kSdlMouseStateMiddle) != 0 ? 2 : 0);

    state.pointerDelta.x += static_cast<float>(sdlEvent.MotionRelX());
    // SDL's relative y grows downwards, hence the subtraction.
    state.pointerDelta.y -= static_cast<float>(sdlEvent.MotionRelY());
    state.eventPointerPosition = position;
    state.managerPointerPosition = position;

    // Tests the accumulated delta, not this motion alone: from zero, +3 followed by -3 on x sums
    // to 0 and the second motion queues no event. The position has been stored by then, so later
    // clicks still use it.
    if (std::trunc(state.pointerDelta.x) == 0.0f && std::trunc(state.pointerDelta.y) == 0.0f)
        return;
    const InputEvent event = MakeMouseEvent(dragging ? InputEvent::kMouseDrag : InputEvent::kMouseMove, onScreen, button,
                                            state.currentModifiers, sdlEvent.Timestamp());
    if (event.type != InputEvent::kIgnore)
        GetInputEventQueue().Push(event);
}

void HandleMouseButton(const SdlEvent& sdlEvent, bool down)
{
    WindowInputState& state = GetWindowInputState();
    const int sdlButton = sdlEvent.MouseButton();
    // SDL numbers left 1, middle 2 and right 3; here they become 0, 2 and 1. Higher buttons keep
    // SDL's number.
    const int button = sdlButton == 1 ? 0 : (sdlButton == 3 ? 1 : sdlButton);
    if (state.legacyInputEnabled)
    {
        if (InputManager* input = InputManagerInstanceUnchecked())
            input->SetKeyState(MouseButtonKey(button), down);
    }
    // Uses the position of the last handled motion and undoes its flip: with a height of 600, a
    // pointer at y = 100 was stored as 500, and 600 - 500 gives 100 again.
    const Vector2f position(state.eventPointerPosition.x, ScreenHeight() - state.eventPointerPosition.y);
    GetInputEventQueue().Push(MakeMouseEvent(down ? InputEvent::kMouseDown : InputEvent::kMouseUp, position, button, state.currentModifiers,
                                             sdlEvent.Timestamp()));
}

void HandleWheel(const SdlEvent& sdlEvent)
{
    WindowInputState& state = GetWindowInputState();
    if (sdlEvent.WheelX() == 0 && sdlEvent.WheelY() == 0)
        return;
    // Each wheel step counts as 0.5. The event carries the running sum, so two single steps up in
    // one pass, starting from 0, give deltas of 0.5 and 1.0.
    state.scrollDelta.x += 0.5f * static_cast<float>(sdlEvent.WheelX());
    state.scrollDelta.y += 0.5f * static_cast<float>(sdlEvent.WheelY());
    InputEvent event(0);
    event.type = InputEvent::kScrollWheel;
    event.delta = state.scrollDelta;
    event.mousePosition = state.managerPointerPosition;
    event.modifiers = state.currentModifiers;
    state.lastEventPosition = state.managerPointerPosition;
    GetInputEventQueue().Push(event);
}

void HandleControllerAxis(const SdlEvent& sdlEvent)
{
    InputManager* input = InputManagerInstanceUnchecked();
    // SDLs newer than the layout this path was made for report further axes: they have no
    // legacy joystick axis.
    if (input == nullptr || sdlEvent.ControllerAxis() >= kSdlControllerAxisCount)
        return;
    // Full positive deflection, 32767, gives exactly 1; SDL's lowest value, -32768, gives about
    // -1.00003.
    const float value = static_cast<float>(sdlEvent.ControllerAxisValue()) / 32767.0f;
    // SDL's instance ids start at 0, so the first controller is joystick 1.
    input->SetJoystickAxis(sdlEvent.Which() + 1, ControllerAxisToJoystickAxis(sdlEvent.ControllerAxis()), value);
}

void HandleControllerButton(const SdlEvent& sdlEvent, bool down)
{
    InputManager* input = InputManagerInstanceUnchecked();
    const int sdlButton = sdlEvent.ControllerButton();
    // SDL 2.26 also sends buttons 15 to 20 (paddles, touchpad, misc), which would otherwise
    // land on button 0.
    if (input == nullptr || sdlButton >= kSdlControllerButtonCount)
        return;
    const int joystick = sdlEvent.Which() + 1;
    // The direction pad acts as two axes instead of four buttons: up and left give -1, down and
    // right 1, and a release 0. It returns here because ControllerButtonToJoystickButton has no
    // number for these buttons.
    if (IsDirectionPadButton(sdlButton))
    {
        const bool negative = sdlButton == kSdlButtonDpadUp || sdlButton == kSdlButtonDpadLeft;
        const float value = down ? (negative ? -1.0f : 1.0f) : 0.0f;
        input->SetJoystickAxis(joystick, ControllerAxisToJoystickAxis(sdlButton), value);
        return;
    }
    const int button = ControllerButtonToJoystickButton(sdlButton);
    char name[100];
    FormatToBuffer(name, sizeof(name), "joystick %d button %d", joystick, button);
    // The key of this one joystick is set at once; names that StringToKey does not know are
    // skipped.
    const int key = StringToKey(name);
    if (key != kKeyNone)
        input->SetKeyState(key, down);
    FormatToBuffer(name, sizeof(name), "joystick button %d", button);
    // The any-controller key is shared by all joysticks, so it is gathered here and set at the end
    // of the pass. A new entry starts at 0, and the OR keeps a press: if joystick 1 presses button
    // 0 while joystick 2 releases it, 1 | 0 leaves it down.
    uint8_t& pending = PendingButtons()[String(name, std::strlen(name), kMemInput)];
    pending = static_cast<uint8_t>(pending | (down ? 1 : 0));
}

void HandleControllerAdded(const SdlEvent& sdlEvent) { OpenAddedController(sdlEvent); }
} // namespace

void OpenAddedController(const SdlEvent& sdlEvent)
{
    // For an added device SDL sends a device index, which can shift as devices come and go. The
    // map therefore uses the instance id, which is what the removal, axis and button events carry.
    const int deviceIndex = sdlEvent.Which();
    if (!IsGameController(deviceIndex))
        return;
    SdlGameController controller = OpenGameController(deviceIndex);
    if (controller == nullptr)
        return;
    (void)GameControllerNameForIndex(deviceIndex);
    const int32_t instance = GameControllerInstanceId(controller);
    OpenControllers& controllers = Controllers();
    const auto existing = controllers.find(instance);
    // One reference per entry: a second open of the same device is given back.
    if (existing != controllers.end() && existing->second != nullptr)
        CloseGameController(existing->second);
    controllers[instance] = controller;
}

namespace
{

// Ids that were never opened, such as those of joysticks that are not game controllers, are
// ignored. The controller is closed before its entry, which holds the pointer, is erased.
void HandleControllerRemoved(const SdlEvent& sdlEvent)
{
    OpenControllers& controllers = Controllers();
    const auto found = controllers.find(sdlEvent.Which());
    if (found == controllers.end())
        return;
    CloseGameController(found->second);
    controllers.erase(found);
}

void HandleWindowEvent(const SdlEvent& sdlEvent)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    switch (sdlEvent.WindowEventKind())
    {
        // A move may have taken the window to another display, so its index is looked up again.
        case kSdlWindowMoved:
            if (screen != nullptr && screen->GetWindow() != nullptr)
                screen->OnDisplayChanged(GetWindowDisplayIndex(screen->GetWindow()));
            break;
        case kSdlWindowResized:
            if (screen != nullptr)
            {
                int32_t width = 0, height = 0;
                sdlEvent.WindowEventData(width, height);
                screen->OnWindowResized(width, height);
            }
            break;
        case kSdlWindowFocusGained:
            // The focus is reported even without a screen manager; pause and cursor lock change
            // just when there is one.
            SetPlayerFocus(true);
            if (screen != nullptr)
            {
                SetPlayerPause(kPlayerRunning);
                screen->SetAllowCursorLock(true);
            }
            break;
        case kSdlWindowFocusLost:
            SetPlayerFocus(false);
            if (screen != nullptr)
            {
                screen->SetAllowCursorLock(false);
                // This is a request, not yet the paused state. The pump drops input at
                // kPlayerPaused alone, so events keep flowing until the host completes the pause.
                if (!GetRunInBackground())
                    SetPlayerPause(kPlayerPauseRequested);
            }
            break;
        case kSdlWindowClose: RequestQuit(); break;
        default: break;
    }
}

// Controller events have a hook of their own; each hook may be missing, and the event is then not
// forwarded.
void ForwardToNativeInput(const SdlEvent& event, bool controllerEvent)
{
    if (!GetWindowInputState().nativeInputEnabled)
        return;
    const NativeInputForwarding* forwarding = GetNativeInputForwarding();
    if (forwarding == nullptr)
        return;
    if (controllerEvent && forwarding->ForwardGameControllerEvent != nullptr)
        forwarding->ForwardGameControllerEvent(event);
    else if (!controllerEvent && forwarding->ForwardNativeInputEvent != nullptr)
        forwarding->ForwardNativeInputEvent(event);
}

// Controller events check the legacy switch here because their handlers feed nothing but the
// legacy input manager and its controllers. Key and mouse handlers run regardless and check it
// inside, since they also fill the input event queue.
void DispatchEvent(const SdlEvent& event)
{
    const bool legacy = GetWindowInputState().legacyInputEnabled;
    switch (event.Type())
    {
        case kSdlQuit: RequestQuit(); break;
        case kSdlWindowEvent: HandleWindowEvent(event); break;
        case kSdlKeyDown:
        case kSdlKeyUp:
            HandleKey(event, event.Type() == kSdlKeyDown);
            ForwardToNativeInput(event, false);
            break;
        // Text that HandleKey did not take with its key press ends up here and goes to native
        // input alone.
        case kSdlTextInput: ForwardToNativeInput(event, false); break;
        case kSdlMouseMotion:
            HandlePointerMotion(event);
            ForwardToNativeInput(event, false);
            break;
        case kSdlMouseButtonDown:
        case kSdlMouseButtonUp:
            HandleMouseButton(event, event.Type() == kSdlMouseButtonDown);
            ForwardToNativeInput(event, false);
            break;
        case kSdlMouseWheel:
            HandleWheel(event);
            ForwardToNativeInput(event, false);
            break;
        case kSdlControllerAxisMotion:
            if (legacy)
                HandleControllerAxis(event);
            ForwardToNativeInput(event, true);
            break;
        case kSdlControllerButtonDown:
        case kSdlControllerButtonUp:
            if (legacy)
                HandleControllerButton(event, event.Type() == kSdlControllerButtonDown);
            ForwardToNativeInput(event, true);
            break;
        case kSdlControllerDeviceAdded:
            if (legacy)
                HandleControllerAdded(event);
            ForwardToNativeInput(event, true);
            break;
        case kSdlControllerDeviceRemoved:
            if (legacy)
                HandleControllerRemoved(event);
            ForwardToNativeInput(event, true);
            break;
        default: break;
    }
}
} // namespace

bool StartWindowLayer() { return InitializeSdl(kSdlTimerVideoAndControllers); }

void StopWindowLayer()
{
    // The cursors made here belong to SDL and go before it.
    CleanupCursors();
    QuitSdl();
}

void SetPlayerFocusHooks(const PlayerFocusHooks* hooks) { s_PlayerFocusHooks.Set(hooks); }
const PlayerFocusHooks* GetPlayerFocusHooks() { return s_PlayerFocusHooks.Get(); }

void PumpWindowEvents()
{
    SdlEvent event;
    while (PollWindowEvent(event))
    {
        // While paused the window stays responsive but input is dropped. A quit request is
        // taken in every state: SDL turns SIGTERM and SIGINT into one, and a paused player
        // must still end on them.
        const uint32_t type = event.Type();
        // The pause state is asked anew for each event, because a focus event handled in this loop
        // can resume the player, and the input behind it is then no longer dropped.
        if (GetPlayerPause() == kPlayerPaused && type != kSdlWindowEvent && type != kSdlQuit)
            continue;
        DispatchEvent(event);
    }

    if (!GetWindowInputState().legacyInputEnabled)
        return;
    HandOverPointerDeltas();
    InputManager* input = InputManagerInstanceUnchecked();
    if (input == nullptr || s_PendingJoystickButtons == nullptr)
        return;
    // Only buttons with an event in this pass have an entry, so a button held without news keeps
    // its key state. Clearing the map afterwards stops old presses from being applied again.
    for (const auto& [name, pressed] : *s_PendingJoystickButtons)
    {
        const int key = StringToKey(name);
        if (key != kKeyNone)
            input->SetKeyState(key, pressed != 0);
    }
    s_PendingJoystickButtons->clear();
}

// Closes each controller before the map with its pointers is deleted. Both pointers become null,
// so the maps are made afresh if input starts again, and GetJoystickNames reports an empty list
// until then.
void ShutdownInput()
{
    const NativeInputForwarding* forwarding = GetNativeInputForwarding();
    if (forwarding != nullptr && forwarding->ShutdownGameControllers != nullptr)
        forwarding->ShutdownGameControllers();
    if (s_OpenControllers != nullptr)
    {
        for (const auto& [instance, controller] : *s_OpenControllers)
            CloseGameController(controller);
    }
    MORIX_DELETE(s_OpenControllers, kMemInput);
    s_OpenControllers = nullptr;
    MORIX_DELETE(s_PendingJoystickButtons, kMemInput);
    s_PendingJoystickButtons = nullptr;
}

// Lists the open controllers by ascending instance id. One without a name still adds an empty
// string, so the list has an entry for each controller.
void GetJoystickNames(dynamic_array<String>& names)
{
    names.clear();
    if (s_OpenControllers == nullptr)
        return;
    for (const auto& [instance, controller] : *s_OpenControllers)
    {
        const char* name = GameControllerName(controller);
        names.push_back(String(name != nullptr ? name : "", name != nullptr ? std::strlen(name) : 0, kMemString));
    }
}

// True when an open controller has exactly this name, upper and lower case included.
bool IsJoystickPreconfigured(const char* name)
{
    if (name == nullptr || s_OpenControllers == nullptr)
        return false;
    for (const auto& [instance, controller] : *s_OpenControllers)
    {
        const char* controllerName = GameControllerName(controller);
        if (controllerName != nullptr && std::strcmp(controllerName, name) == 0)
            return true;
    }
    return false;
}

// Unknown buttons give 0, the same as A, so callers must first filter out the direction pad and
// buttons beyond the known range, as HandleControllerButton does.
int ControllerButtonToJoystickButton(int button)
{
    switch (button)
    {
        case kSdlButtonA: return 0;
        case kSdlButtonB: return 1;
        case kSdlButtonX: return 2;
        case kSdlButtonY: return 3;
        case kSdlButtonBack: return 6;
        case kSdlButtonGuide: return 8;
        case kSdlButtonStart: return 7;
        case kSdlButtonLeftStick: return 9;
        case kSdlButtonRightStick: return 10;
        case kSdlButtonLeftShoulder: return 4;
        case kSdlButtonRightShoulder: return 5;
        default: return 0;
    }
}

// Takes either an SDL axis or a direction pad button; the two cannot be confused because SDL's pad
// buttons are numbered above its axes. For example, axis 2, the right stick's x, becomes 3, and
// axis 4, the left trigger, becomes 2.
int ControllerAxisToJoystickAxis(int axisOrButton)
{
    static constexpr int kAxisColumns[kSdlControllerAxisCount] = {0, 1, 3, 4, 2, 5};
    if (axisOrButton >= 0 && axisOrButton < kSdlControllerAxisCount)
        return kAxisColumns[axisOrButton];
    if (axisOrButton == kSdlButtonDpadUp || axisOrButton == kSdlButtonDpadDown)
        return 7;
    if (axisOrButton == kSdlButtonDpadLeft || axisOrButton == kSdlButtonDpadRight)
        return 6;
    return 0;
}

// Relies on SDL numbering up, down, left and right in a row.
bool IsDirectionPadButton(int button) { return button >= kSdlButtonDpadUp && button <= kSdlButtonDpadRight; }

String FormatJoystickAxisText(int joystick, int axis) { return FormatString("joystick %d axis %d", joystick, axis); }

String BindingText(int keyCode)
{
    switch (keyCode)
    {
        // The offsets from kKeyMouse0 follow the button numbers of HandleMouseButton, where 1 is
        // right and 2 is middle.
        case kKeyMouse0: return String("Left Mouse");
        case kKeyMouse0 + 1: return String("Right Mouse");
        case kKeyMouse0 + 2: return String("Middle Mouse");
        default: return KeyToString(keyCode);
    }
}
} // namespace morix
