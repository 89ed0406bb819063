/*
 * Carries the engine's calls into SDL2 and keeps SDL's types and numbers on this side of the
 * boundary. Compile-time checks first tie the header's literal numbers and the raw event buffer to
 * the SDL being built against. Events are then polled into that buffer and read in place as SDL's
 * union, and key symbols pass through one shared translation table with two variants. Order
 * matters in two places: the video driver is chosen before SDL starts, and OpenGL attributes are
 * set before the window and context that should have them. Apart from SDL's own state, only a
 * cursor count and the last cursor hot spot are kept here.
 */
#include "Runtime/Platform/Linux/SdlWrappers.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Platform/Linux/WindowIcon.h"
#include "Runtime/UserInput/KeyCodes.h"

namespace morix
{
// SDL writes a whole SDL_Event into the storage, so a smaller buffer would be overrun. Demanding
// equality also stops the build if SDL's union ever changes size.
static_assert(sizeof(SDL_Event) == SdlEvent::kSize, "SdlEvent holds one SDL event");
static_assert(alignof(SDL_Event) <= alignof(SdlEvent), "SdlEvent is aligned for an SDL event");
namespace
{
// The engine's copies of SDL's numbers agree with SDL's own.
template<class A, class B>
constexpr bool Same(A engine, B sdl)
{
    // Both sides are widened to a signed 64-bit number, so an unsigned engine enum and a signed
    // SDL enum compare by value, without sign conversion surprises.
    return static_cast<int64_t>(engine) == static_cast<int64_t>(sdl);
}
} // namespace

// The header spells these numbers out because it does not include SDL. A number that drifts from
// SDL's stops the build here instead of silently misrouting events.
static_assert(Same(kSdlQuit, SDL_QUIT) && Same(kSdlWindowEvent, SDL_WINDOWEVENT) && Same(kSdlKeyDown, SDL_KEYDOWN) &&
              Same(kSdlKeyUp, SDL_KEYUP) && Same(kSdlTextInput, SDL_TEXTINPUT) && Same(kSdlMouseMotion, SDL_MOUSEMOTION) &&
              Same(kSdlMouseButtonDown, SDL_MOUSEBUTTONDOWN) && Same(kSdlMouseButtonUp, SDL_MOUSEBUTTONUP) &&
              Same(kSdlMouseWheel, SDL_MOUSEWHEEL) && Same(kSdlControllerAxisMotion, SDL_CONTROLLERAXISMOTION) &&
              Same(kSdlControllerButtonDown, SDL_CONTROLLERBUTTONDOWN) && Same(kSdlControllerButtonUp, SDL_CONTROLLERBUTTONUP) &&
              Same(kSdlControllerDeviceAdded, SDL_CONTROLLERDEVICEADDED) && Same(kSdlControllerDeviceRemoved, SDL_CONTROLLERDEVICEREMOVED));
static_assert(Same(kSdlWindowMoved, SDL_WINDOWEVENT_MOVED) && Same(kSdlWindowResized, SDL_WINDOWEVENT_RESIZED) &&
              Same(kSdlWindowEnter, SDL_WINDOWEVENT_ENTER) && Same(kSdlWindowLeave, SDL_WINDOWEVENT_LEAVE) &&
              Same(kSdlWindowFocusGained, SDL_WINDOWEVENT_FOCUS_GAINED) && Same(kSdlWindowFocusLost, SDL_WINDOWEVENT_FOCUS_LOST) &&
              Same(kSdlWindowClose, SDL_WINDOWEVENT_CLOSE));
// Only some buttons are checked, among them the first and last of the D-pad run (11 and 14). The
// axis count is the last axis plus one: the right trigger is 5, so the count is 6.
static_assert(Same(kSdlButtonBack, SDL_CONTROLLER_BUTTON_BACK) && Same(kSdlButtonLeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) &&
              Same(kSdlButtonDpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP) && Same(kSdlButtonDpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) &&
              Same(kSdlControllerAxisCount, SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1));
static_assert(Same(kSdlMouseStateLeft, SDL_BUTTON_LMASK) && Same(kSdlMouseStateMiddle, SDL_BUTTON_MMASK) &&
              Same(kSdlMouseStateRight, SDL_BUTTON_RMASK));

namespace
{
// Atomic with relaxed order: the number itself is exact, but reading it says nothing about whether
// the hot spot below has been written yet.
std::atomic<int> s_ColorCursorsCreated{0};
// Plain integers without a lock, so creating a colour cursor and reading the hot spot must not
// overlap on different threads.
int s_LastCursorHotX = 0;
int s_LastCursorHotY = 0;

// Reads the bytes in place without a copy. The accessors built on this do not check the event
// type, so the caller must look at Type() first and then use only the accessors that fit it.
const SDL_Event& AsSdl(const SdlEvent& event) { return *reinterpret_cast<const SDL_Event*>(event.storage); }
SDL_Event& AsSdl(SdlEvent& event) { return *reinterpret_cast<SDL_Event*>(event.storage); }

// Keeps a full-screen window from being minimised when it loses focus. The hint is global to SDL;
// the creators of visible windows set it before making the window.
void SetWindowHints() { SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0"); }

// The OpenGL flag makes SDL choose the window's pixel format from the current GL attributes, so
// SetDefaultGLAttributes has to run before a window is created with these flags.
constexpr uint32_t kWindowedFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;

// The keys both mappings share; the two differ only in scroll lock and keypad period.
int TranslateKey(int32_t key, int scrollLock, int keypadPeriod)
{
    // Keys with no useful numeric order are matched one by one here; the runs of consecutive
    // symbols are handled by the range tests after the switch.
    switch (key)
    {
        // These four have codes 8, 9, 13 and 27, below the range that starts at 28 further down,
        // so they must be passed through here or they would become kKeyNone.
        case SDLK_BACKSPACE:
        case SDLK_TAB:
        case SDLK_RETURN:
        case SDLK_ESCAPE: return key;
        case SDLK_CAPSLOCK: return kKeyCapsLock;
        case SDLK_PRINTSCREEN: return kKeyPrint;
        case SDLK_SCROLLLOCK: return scrollLock;
        case SDLK_PAUSE: return kKeyPause;
        case SDLK_INSERT: return kKeyInsert;
        case SDLK_HOME: return kKeyHome;
        case SDLK_PAGEUP: return kKeyPageUp;
        case SDLK_END: return kKeyEnd;
        case SDLK_PAGEDOWN: return kKeyPageDown;
        case SDLK_RIGHT: return kKeyRightArrow;
        case SDLK_LEFT: return kKeyLeftArrow;
        case SDLK_DOWN: return kKeyDownArrow;
        case SDLK_UP: return kKeyUpArrow;
        case SDLK_NUMLOCKCLEAR: return kKeyNumlock;
        case SDLK_KP_DIVIDE: return kKeyKeypadDivide;
        case SDLK_KP_MULTIPLY: return kKeyKeypadMultiply;
        case SDLK_KP_MINUS: return kKeyKeypadMinus;
        case SDLK_KP_PLUS: return kKeyKeypadPlus;
        case SDLK_KP_ENTER: return kKeyKeypadEnter;
        // Keypad 0 stands alone because SDL numbers the keypad digits 1 to 9 and then 0, so it
        // does not fit the range test for 1 to 9.
        case SDLK_KP_0: return kKeyKeypad0;
        case SDLK_KP_PERIOD: return keypadPeriod;
        case SDLK_KP_EQUALS: return kKeyKeypadEquals;
        case SDLK_POWER: return kKeyPower;
        case SDLK_HELP: return kKeyHelp;
        case SDLK_MENU: return kKeyMenu;
        case SDLK_UNDO: return kKeyUndo;
        case SDLK_SYSREQ: return kKeySysReq;
        case SDLK_CLEAR: return kKeyClear;
        case SDLK_LCTRL: return kKeyLeftControl;
        case SDLK_LSHIFT: return kKeyLeftShift;
        case SDLK_LALT: return kKeyLeftAlt;
        case SDLK_LGUI: return kKeyLeftCommand;
        case SDLK_RCTRL: return kKeyRightControl;
        case SDLK_RSHIFT: return kKeyRightShift;
        case SDLK_RALT: return kKeyRightAlt;
        case SDLK_RGUI: return kKeyRightCommand;
        case SDLK_MODE: return kKeyAltGr;
        default: break;
    }
    // ASCII symbols keep their value, except that capitals are folded to lower case: 'A' (65)
    // becomes 65 + 32 = 97, 'a'. The upper end, 127, is the delete key.
    if (key >= 28 && key <= 127)
        return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key;
    // The offset is carried over, so F5 gives kKeyF1 + 4. This needs the engine's codes to be
    // consecutive as well.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return kKeyF1 + (key - SDLK_F1);
    // A separate range, because SDL's symbol for F13 does not follow the one for F12. F16 and
    // above are not translated.
    if (key >= SDLK_F13 && key <= SDLK_F15)
        return kKeyF13 + (key - SDLK_F13);
    // Keypad 7 is 6 past keypad 1, which gives kKeyKeypad0 + 1 + 6, the seventh code after keypad
    // 0.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return kKeyKeypad0 + 1 + (key - SDLK_KP_1);
    // Symbols outside ASCII also end here, such as a layout's own key for an accented letter: 233
    // is above 127 and in none of the ranges.
    return kKeyNone;
}

// The character a keypad key (or tab) types; -1 for other keys.
int KeypadKeyCharacter(int32_t key)
{
    switch (key)
    {
        case SDLK_TAB: return '\t';
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_KP_PERIOD: return '.';
        case SDLK_KP_EQUALS: return '=';
        // Keypad Enter types a newline (10), while TranslateKey gives it a key code of its own.
        case SDLK_KP_ENTER: return '\n';
        case SDLK_KP_0: return '0';
        default: break;
    }
    // Keypad 9 is 8 past keypad 1, so the result is '1' + 8, which is '9'.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return '1' + (key - SDLK_KP_1);
    // Characters are never negative, so callers can test for >= 0 and fall back to the key code.
    return -1;
}
} // namespace

// ---- Start and stop.

bool InitializeSdl(uint32_t subsystemFlags)
{
    // Must come before SDL_Init: it tells SDL that the program has its own entry point and does
    // not go through SDL_main.
    SDL_SetMainReady();
    return SDL_Init(subsystemFlags) == 0;
}

// Shuts down all subsystems at once, however often they were started. Windows, cursors and other
// SDL handles must not be used afterwards.
void QuitSdl() { SDL_Quit(); }

bool PreferSdlVideoDriver(const char* driver)
{
    // An empty variable would still win over a hint of normal priority, and names no driver.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0')
        return false;
    // Override priority lets the hint win over an empty environment variable. SDL reads it when
    // its video part starts, so a later call does not switch a driver that is already running.
    return SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE) == SDL_TRUE;
}

namespace
{
// A variable that is set but empty counts as not set.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}
} // namespace

// Looks only at the environment and opens no connection, so true does not promise that SDL's video
// part will start.
bool HasDisplayServer() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

bool HasWaylandDisplay() { return IsSet("WAYLAND_DISPLAY"); }

const char* GetSdlVideoDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr ? "" : driver;
}

// ---- Event records.

uint32_t SdlEvent::Type() const { return AsSdl(*this).type; }
uint32_t SdlEvent::Timestamp() const { return AsSdl(*this).common.timestamp; }
int32_t SdlEvent::Which() const
{
    int32_t which;
    // Copies the raw 32 bits, so the same read serves unsigned window ids and signed device
    // numbers. A device-added event holds a device index, fit for OpenGameController; removal,
    // axis and button events hold the instance id, to be compared with GameControllerInstanceId.
    std::memcpy(&which, storage + offsetof(SDL_WindowEvent, windowID), sizeof(which));
    return which;
}
uint8_t SdlEvent::WindowEventKind() const { return AsSdl(*this).window.event; }
// The meaning follows the kind: x and y for kSdlWindowMoved, width and height for
// kSdlWindowResized.
void SdlEvent::WindowEventData(int32_t& data1, int32_t& data2) const
{
    data1 = AsSdl(*this).window.data1;
    data2 = AsSdl(*this).window.data2;
}
uint8_t SdlEvent::ControllerAxis() const { return AsSdl(*this).caxis.axis; }
// Sticks run from -32768 to 32767 around a centre near 0; triggers run from 0 to 32767. No dead
// zone is applied here.
int16_t SdlEvent::ControllerAxisValue() const { return AsSdl(*this).caxis.value; }
uint8_t SdlEvent::ControllerButton() const { return AsSdl(*this).cbutton.button; }
uint8_t SdlEvent::MouseButton() const { return AsSdl(*this).button.button; }
// 1 for a single click, 2 for a double click.
uint8_t SdlEvent::MouseClicks() const { return AsSdl(*this).button.clicks; }
int32_t SdlEvent::WheelX() const { return AsSdl(*this).wheel.x; }
int32_t SdlEvent::WheelY() const { return AsSdl(*this).wheel.y; }
int32_t SdlEvent::MotionX() const { return AsSdl(*this).motion.x; }
int32_t SdlEvent::MotionY() const { return AsSdl(*this).motion.y; }
// Movement since the previous motion event. In relative mouse mode this is the value to use, since
// the cursor itself does not travel.
int32_t SdlEvent::MotionRelX() const { return AsSdl(*this).motion.xrel; }
int32_t SdlEvent::MotionRelY() const { return AsSdl(*this).motion.yrel; }
uint32_t SdlEvent::MotionState() const { return AsSdl(*this).motion.state; }
// The scancode names the key's physical place; the symbol below depends on the keyboard layout,
// and it alone feeds the translation to key codes.
int32_t SdlEvent::Scancode() const { return AsSdl(*this).key.keysym.scancode; }
int32_t SdlEvent::KeySymbol() const { return AsSdl(*this).key.keysym.sym; }
int SdlEvent::KeyCode() const { return TranslateKey(KeySymbol(), kKeyScrollLock, kKeyKeypadPeriod); }
int SdlEvent::KeypadCharacter() const
{
    const int character = KeypadKeyCharacter(KeySymbol());
    // Keypad 5 gives '5', while the letter A finds no keypad character and gives its key code, 97.
    // A key unknown to both tables gives 0.
    return character >= 0 ? character : KeyCode();
}
// Points into this record, so the text is gone once the record is destroyed or another event is
// read into it.
const char* SdlEvent::Text() const { return AsSdl(*this).text.text; }
// Either control key sets bit 6 or 7 of the low byte.
bool SdlEvent::IsControl() const { return (AsSdl(*this).key.keysym.mod & 0xFF) >= 0x40; }
// The modifier accessors read the state stored with a key event, which is the state at the time of
// the key press and not at the time of the call.
bool SdlEvent::IsShift() const { return (AsSdl(*this).key.keysym.mod & (KMOD_LSHIFT | KMOD_RSHIFT)) != 0; }
bool SdlEvent::IsCapsLock() const { return (AsSdl(*this).key.keysym.mod & KMOD_CAPS) != 0; }
bool SdlEvent::IsAlt() const { return (AsSdl(*this).key.keysym.mod & (KMOD_LALT | KMOD_RALT)) != 0; }
bool SdlEvent::IsCommand() const { return (AsSdl(*this).key.keysym.mod & (KMOD_LGUI | KMOD_RGUI)) != 0; }

// Keypad period and keypad divide share one code in this mapping and cannot be told apart by it;
// SdlKeyToCharacter still gives '.' and '/'.
int SdlKeyToKeyCode(int32_t keySymbol) { return TranslateKey(keySymbol, kKeyWorld0 + 43, kKeyKeypadDivide); }

int SdlKeyToCharacter(int32_t keySymbol)
{
    const int character = KeypadKeyCharacter(keySymbol);
    return character >= 0 ? character : SdlKeyToKeyCode(keySymbol);
}

// ---- Events.

bool PollWindowEvent(SdlEvent& event) { return SDL_PollEvent(&AsSdl(event)) == 1; }

// Collects input from the system into SDL's queue without removing anything from it.
void PumpSdlEvents() { SDL_PumpEvents(); }

// Looks only at what is already queued and gathers no new input, so PumpSdlEvents or a poll has to
// run first. Events of other types stay in the queue.
bool TakeTextInputEvent(SdlEvent& event) { return SDL_PeepEvents(&AsSdl(event), 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1; }

// SDL calls back while an event is being added, on the thread that adds it, and ignores the
// result. The event is valid only during the call, and userData must live as long as the callback
// can be called.
void AddEventWatch(SdlEventWatch callback, void* userData) { SDL_AddEventWatch(reinterpret_cast<SDL_EventFilter>(callback), userData); }

// Drops only events already in the queue; later ones of the same type arrive as usual.
void FlushEventType(uint32_t type) { SDL_FlushEvent(type); }

double EventTimeToSeconds(uint32_t timestamp)
{
    // Both clocks are read one right after the other, so that they describe the same moment; time
    // passing between the reads would shift the result.
    const double now = SecondsSinceLaunch();
    const uint32_t ticks = SDL_GetTicks();
    // With now at 10.0 s, ticks at 5000 and a timestamp of 4750, the event is 250 ms old and the
    // result is 9.75. The unsigned subtraction stays right when the 32-bit tick counter wraps, but
    // the timestamp must not lie ahead of the ticks.
    return now - static_cast<double>(ticks - timestamp) / 1000.0;
}

// A timeout of 0 returns at once, and -1 waits without limit.
bool WaitWindowEvent(SdlEvent& event, int timeoutMilliseconds) { return SDL_WaitEventTimeout(&AsSdl(event), timeoutMilliseconds) == 1; }

// ---- Game controllers and joysticks.

int JoystickCount() { return SDL_NumJoysticks(); }
// A device index runs from 0 to JoystickCount() - 1 and can shift as devices come and go; keep the
// instance id to recognise a device.
bool IsGameController(int deviceIndex) { return SDL_IsGameController(deviceIndex) == SDL_TRUE; }
// Null when SDL cannot open the device. SDL counts opens of the same controller, so each
// successful open needs its own CloseGameController.
SdlGameController OpenGameController(int deviceIndex) { return SDL_GameControllerOpen(deviceIndex); }
void CloseGameController(SdlGameController controller) { SDL_GameControllerClose(static_cast<SDL_GameController*>(controller)); }
const char* GameControllerNameForIndex(int deviceIndex) { return SDL_GameControllerNameForIndex(deviceIndex); }
const char* GameControllerName(SdlGameController controller)
{
    return SDL_GameControllerName(static_cast<SDL_GameController*>(controller));
}

int32_t GameControllerInstanceId(SdlGameController controller)
{
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller)));
}

void GameControllerGuid(SdlGameController controller, uint8_t guid[16])
{
    const SDL_JoystickGUID id = SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller)));
    // Guards the fixed 16-byte copy into the caller's array.
    static_assert(sizeof(id.data) == 16);
    std::memcpy(guid, id.data, 16);
}

String GameControllerMapping(SdlGameController controller)
{
    char* mapping = SDL_GameControllerMapping(static_cast<SDL_GameController*>(controller));
    String text(kMemString);
    if (mapping != nullptr)
    {
        // SDL allocated this string, so it is copied first and then given back to SDL's own
        // allocator. Without a mapping the returned String stays empty.
        text = mapping;
        SDL_free(mapping);
    }
    return text;
}

bool AddGameControllerMapping(const char* mapping) { return SDL_GameControllerAddMapping(mapping) != -1; }

const char* GameControllerAxisName(int axis) { return SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis)); }

const char* GameControllerButtonName(int button)
{
    return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
}

// ---- Windows.

SDL_Window* CreateMainWindow(const char* title, const char* iconPath, int x, int y, int width, int height, bool fullscreen, bool resizable)
{
    SetWindowHints();
    // Only the pair (0, 0) means centred: (0, 10) is taken literally and puts the window at the
    // left edge.
    const bool centred = x == 0 && y == 0;
    const int positionX = centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)) : x;
    const int positionY = centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)) : y;
    uint32_t flags = kWindowedFlags;
    if (resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(title, positionX, positionY, width, height, flags);
    // The icon is optional: from here on, a failure returns the window as it is and not null.
    if (window == nullptr || iconPath == nullptr || iconPath[0] == '\0')
        return window;

    // The "e" opens the file close-on-exec, so a child process started meanwhile does not inherit
    // it.
    FILE* file = std::fopen(iconPath, "rbe");
    if (file == nullptr)
        return window;
    DecodedWindowIcon icon;
    const bool decoded = DecodeWindowIcon(file, false, icon);
    // Closed before the result is looked at, so success and failure both release the file.
    std::fclose(file);
    if (!decoded)
        return window;
    // The surface borrows icon.pixels and does not copy them. With 32 bits per pixel, the masks
    // put red in the lowest byte and alpha in the highest, which on a little-endian machine is the
    // byte order R, G, B, A.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceFrom(icon.pixels, icon.width, icon.height, 32, icon.pitch, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (surface != nullptr)
    {
        // SDL keeps its own copy of the icon, so the surface can be freed right away.
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    // Comes after the surface is freed, because the surface points at these pixels. It also runs
    // when no surface could be made.
    FreeDecodedWindowIcon(icon);
    return window;
}

SDL_Window* CreateOffscreenWindow(int width, int height)
{
    // The OpenGL flag lets a context be made on this window although nothing is ever shown.
    return SDL_CreateWindow("Offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

SDL_Window* CreatePromptWindow(const char* title, int width, int height)
{
    SetWindowHints();
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0), width, height, kWindowedFlags);
}

SDL_Window* CreateDisplayWindow(const char* title, int width, int height, int displayIndex, bool fullscreen)
{
    SetWindowHints();
    // SDL packs the display index into the low bits of a special coordinate, so one value serves
    // both x and y. With full screen it also decides which display the window fills.
    const int position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex));
    const uint32_t flags = fullscreen ? kWindowedFlags | SDL_WINDOW_FULLSCREEN_DESKTOP : kWindowedFlags;
    return SDL_CreateWindow(title, position, position, width, height, flags);
}

void DestroyWindow(SDL_Window* window) { SDL_DestroyWindow(window); }
void RaiseWindow(SDL_Window* window) { SDL_RaiseWindow(window); }

void SetScreenSaverEnabled(bool enabled)
{
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void SetWindowSize(SDL_Window* window, int width, int height) { SDL_SetWindowSize(window, width, height); }
void GetWindowSize(SDL_Window* window, int& width, int& height) { SDL_GetWindowSize(window, &width, &height); }
void GetWindowPosition(SDL_Window* window, int& x, int& y) { SDL_GetWindowPosition(window, &x, &y); }
void SetWindowFullscreen(SDL_Window* window, bool fullscreen)
{
    // Desktop full screen covers the display at its present resolution and does not change the
    // video mode.
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
// SDL's desktop full-screen value includes this bit, so the test is true for both kinds of full
// screen.
bool IsWindowFullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }
int GetWindowDisplayIndex(SDL_Window* window) { return SDL_GetWindowDisplayIndex(window); }

SystemWindowInfo GetSystemWindowInfo(SDL_Window* window)
{
    SystemWindowInfo info;
    SDL_SysWMinfo wm;
    std::memset(&wm, 0, sizeof(wm));
    // The version of the SDL this was built with: older versions are refused some
    // subsystems' information.
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE)
    {
        LogPrintf("Error getting system window info: %s\n", SDL_GetError());
        return info;
    }
    switch (wm.subsystem)
    {
        case SDL_SYSWM_X11:
            info.kind = kSystemWindowX11;
            info.display = wm.info.x11.display;
            // An X11 window is a number and a Wayland shell surface is a pointer; both fit into
            // uintptr_t, and kind tells the reader which one it is.
            info.surface = static_cast<uintptr_t>(wm.info.x11.window);
            break;
        case SDL_SYSWM_WAYLAND:
            info.kind = kSystemWindowWayland;
            info.display = wm.info.wl.display;
            info.surface = reinterpret_cast<uintptr_t>(wm.info.wl.shell_surface);
            info.waylandSurface = wm.info.wl.surface;
            break;
        // Nothing has been filled in for other systems, so the record returned still says
        // kSystemWindowNone.
        default: LogPrintf("Unsupported backend %d\n", static_cast<int>(wm.subsystem)); break;
    }
    return info;
}

// ---- Mouse, cursors and clipboard.

bool SetCursorVisible(bool visible) { return SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE) == 0; }
int QueryCursorState(int toggle) { return SDL_ShowCursor(toggle); }
bool SetRelativeMouseMode(bool enabled) { return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0; }
// While captured, the window keeps receiving mouse events outside its borders, for example during
// a drag.
bool SetMouseCapture(bool enabled) { return SDL_CaptureMouse(enabled ? SDL_TRUE : SDL_FALSE) == 0; }
// Null when the mouse is over none of the program's windows.
SDL_Window* GetMouseFocusWindow() { return SDL_GetMouseFocus(); }

SDL_Surface* CreateSurfaceFromPixels(void* pixels, int width, int height, int depth, int pitch, uint32_t redMask, uint32_t greenMask,
                                     uint32_t blueMask, uint32_t alphaMask)
{
    // The surface uses the caller's pixels directly, so they must stay alive until FreeSurface,
    // which does not free them.
    return SDL_CreateRGBSurfaceFrom(pixels, width, height, depth, pitch, redMask, greenMask, blueMask, alphaMask);
}

void FreeSurface(SDL_Surface* surface) { SDL_FreeSurface(surface); }

SDL_Cursor* CreateColorCursor(SDL_Surface* surface, int hotX, int hotY)
{
    // The count and hot spot are recorded before SDL is asked, so they cover attempts, including
    // one for which SDL returns null.
    s_ColorCursorsCreated.fetch_add(1, std::memory_order_relaxed);
    s_LastCursorHotX = hotX;
    s_LastCursorHotY = hotY;
    return SDL_CreateColorCursor(surface, hotX, hotY);
}

SDL_Cursor* GetCurrentCursor() { return SDL_GetCursor(); }
void SetCurrentCursor(SDL_Cursor* cursor) { SDL_SetCursor(cursor); }
void FreeCursor(SDL_Cursor* cursor) { SDL_FreeCursor(cursor); }
int GetColorCursorCreationCount() { return s_ColorCursorsCreated.load(std::memory_order_relaxed); }

void GetLastColorCursorHotspot(int& x, int& y)
{
    // Both are 0 until the first colour cursor is requested.
    x = s_LastCursorHotX;
    y = s_LastCursorHotY;
}
void SetClipboardText(const char* text) { SDL_SetClipboardText(text); }
char* GetClipboardText() { return SDL_GetClipboardText(); }
// Memory from SDL must go back through here, since SDL's allocator need not be the engine's.
void FreeSdlMemory(void* memory) { SDL_free(memory); }

// ---- The 2D renderer.

SDL_Renderer* CreateWindowRenderer(SDL_Window* window) { return SDL_CreateRenderer(window, -1, 0); }
void DestroyWindowRenderer(SDL_Renderer* renderer) { SDL_DestroyRenderer(renderer); }
void SetRendererColor(SDL_Renderer* renderer, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Sets the colour that the next ClearRenderer fills with; the result becomes visible only with
    // PresentRenderer.
    SDL_SetRenderDrawColor(renderer, red, green, blue, alpha);
}
void ClearRenderer(SDL_Renderer* renderer) { SDL_RenderClear(renderer); }
void PresentRenderer(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }

// ---- OpenGL.

void SetDefaultGLAttributes(bool stereo)
{
    // Attributes are SDL-wide state that stays in force until changed. SDL reads them when a
    // window or context is created, so existing ones are not affected.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Sharing is with the context current on the calling thread at creation, so the context whose
    // objects are wanted must be made current first.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    // Off is set too: the attribute would otherwise stay from an earlier stereo request.
    SDL_GL_SetAttribute(SDL_GL_STEREO, stereo ? 1 : 0);
}

void SetGLCoreProfileVersion(int major, int minor)
{
    // Also stays in force for later contexts. SetDefaultGLAttributes does not reset the profile or
    // version.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
}

void GetGLRequestedVersion(int& major, int& minor)
{
    // Zeroed first, so a failed query leaves 0. The values are those requested through the
    // attributes, not the version of the context that was created.
    major = 0;
    minor = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
}

SdlGLContext CreateSdlGLContext(SDL_Window* window) { return SDL_GL_CreateContext(window); }
bool MakeGLContextCurrent(SDL_Window* window, SdlGLContext context) { return SDL_GL_MakeCurrent(window, context) == 0; }
void ReleaseSdlThreadState() { SDL_TLSCleanup(); }
void DeleteGLContext(SdlGLContext context) { SDL_GL_DeleteContext(context); }
void SwapGLWindow(SDL_Window* window) { SDL_GL_SwapWindow(window); }
SdlGLContext GetCurrentGLContext() { return SDL_GL_GetCurrentContext(); }
SDL_Window* GetCurrentGLWindow() { return SDL_GL_GetCurrentWindow(); }

int GetGLMultisampleBuffers()
{
    // Unlike the version query, this asks the current context what it really has; the answer stays
    // 0 if SDL cannot tell.
    int buffers = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
    return buffers;
}

// 0 swaps at once, 1 waits for the vertical retrace and -1 asks for adaptive sync, which a driver
// may refuse. It needs a current context.
bool SetGLSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }
int GetGLSwapInterval() { return SDL_GL_GetSwapInterval(); }
bool IsGLExtensionSupported(const char* name) { return SDL_GL_ExtensionSupported(name) == SDL_TRUE; }
// A non-null address does not prove that the function is supported, so check the version or
// IsGLExtensionSupported before calling it.
void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// ---- Displays.

int SdlDisplayCount() { return SDL_GetNumVideoDisplays(); }

bool GetDisplayBounds(int displayIndex, int& x, int& y, int& width, int& height)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(displayIndex, &bounds) != 0)
        return false;
    // Positions are in the shared desktop space: a display to the right of a 1920-wide one at the
    // origin typically starts at x = 1920.
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool GetDisplayOrigin(int displayIndex, int& x, int& y)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(displayIndex, &bounds) != 0)
        return false;
    x = bounds.x;
    y = bounds.y;
    return true;
}

const char* GetDisplayName(int displayIndex) { return SDL_GetDisplayName(displayIndex); }

bool GetDesktopDisplayMode(int displayIndex, int& width, int& height, int& refreshRate)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(displayIndex, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    // The desktop's own mode, even while a full-screen window has changed the current one. The
    // rate is in hertz, or 0 when SDL does not know it.
    refreshRate = mode.refresh_rate;
    return true;
}
} // namespace morix
