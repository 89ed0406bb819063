#pragma once
// The player's thin layer over SDL2: each function calls one SDL facility, turns SDL's answer
// into the engine's (a bool for success, a plain number, an engine String) and fixes the SDL
// arguments the engine never varies (window flags, positions, hints). Everything above it (the
// event pump, the screen manager, the OpenGL contexts, the displays, the cursors) reaches SDL
// only through here, so SDL's headers stay in SdlWrappers.cpp.
//
// SdlEvent is the storage of one SDL event (SDL's 56-byte event union); the pump polls into
// it and reads it only through its accessors.
//
// Threads: SDL's rules. Windows, events, cursors and the clipboard belong to the main thread;
// the OpenGL wrappers act on the calling thread's current context.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

struct SDL_Window;
struct SDL_Cursor;
struct SDL_Surface;
struct SDL_Renderer;

namespace morix
{
// SDL's handles that are plain pointers to SDL.
using SdlGLContext = void*;
using SdlGameController = void*;

// ---- Start and stop.

// SDL_SetMainReady, then SDL_Init with the flags; true when SDL answered 0.
bool InitializeSdl(uint32_t subsystemFlags);
void QuitSdl();
// SDL_GetCurrentVideoDriver; "" before SDL's video part runs.
const char* GetSdlVideoDriver();
// The video driver SDL starts with unless the environment's SDL_VIDEODRIVER names one; before
// InitializeSdl. True when the driver was chosen (the environment named none).
bool PreferSdlVideoDriver(const char* driver);
// True when the environment names a display server SDL can reach (DISPLAY or WAYLAND_DISPLAY).
bool HasDisplayServer();
// True when the environment names a Wayland display (WAYLAND_DISPLAY).
bool HasWaylandDisplay();

// ---- Events.

// The SDL event numbers the engine reads.
enum SdlEventType : uint32_t
{
    kSdlQuit = 0x100,
    kSdlWindowEvent = 0x200,
    kSdlKeyDown = 0x300,
    kSdlKeyUp = 0x301,
    kSdlTextInput = 0x303,
    kSdlMouseMotion = 0x400,
    kSdlMouseButtonDown = 0x401,
    kSdlMouseButtonUp = 0x402,
    kSdlMouseWheel = 0x403,
    kSdlControllerAxisMotion = 0x650,
    kSdlControllerButtonDown = 0x651,
    kSdlControllerButtonUp = 0x652,
    kSdlControllerDeviceAdded = 0x653,
    kSdlControllerDeviceRemoved = 0x654,
};

// Window event sub-kinds.
enum SdlWindowEventKind : uint8_t
{
    kSdlWindowMoved = 4,
    kSdlWindowResized = 5,
    kSdlWindowEnter = 10,
    kSdlWindowLeave = 11,
    kSdlWindowFocusGained = 12,
    kSdlWindowFocusLost = 13,
    kSdlWindowClose = 14,
};

// SDL's controller axes 0 to 5 and buttons 0 to 14 (higher numbers come from newer SDLs).
constexpr int kSdlControllerAxisCount = 6;
enum SdlControllerButton : uint8_t
{
    kSdlButtonA = 0,
    kSdlButtonB = 1,
    kSdlButtonX = 2,
    kSdlButtonY = 3,
    kSdlButtonBack = 4,
    kSdlButtonGuide = 5,
    kSdlButtonStart = 6,
    kSdlButtonLeftStick = 7,
    kSdlButtonRightStick = 8,
    kSdlButtonLeftShoulder = 9,
    kSdlButtonRightShoulder = 10,
    kSdlButtonDpadUp = 11,
    kSdlButtonDpadDown = 12,
    kSdlButtonDpadLeft = 13,
    kSdlButtonDpadRight = 14,
};
constexpr int kSdlControllerButtonCount = 15;

// SDL's mouse-motion button-state bits.
constexpr uint32_t kSdlMouseStateLeft = 1;
constexpr uint32_t kSdlMouseStateMiddle = 2;
constexpr uint32_t kSdlMouseStateRight = 4;

struct SdlEvent
{
    static constexpr size_t kSize = 56;
    alignas(8) uint8_t storage[kSize];

    uint32_t Type() const;
    // Milliseconds since SDL started; the same field for every event kind.
    uint32_t Timestamp() const;
    // The 32-bit field after the timestamp: a window event's window id, a device or
    // controller event's device index or instance id.
    int32_t Which() const;
    uint8_t WindowEventKind() const;
    void WindowEventData(int32_t& data1, int32_t& data2) const;
    uint8_t ControllerAxis() const;
    int16_t ControllerAxisValue() const;
    uint8_t ControllerButton() const;
    // SDL numbering: 1 left, 2 middle, 3 right, 4 and 5 the extra buttons.
    uint8_t MouseButton() const;
    uint8_t MouseClicks() const;
    int32_t WheelX() const;
    int32_t WheelY() const;
    int32_t MotionX() const;
    int32_t MotionY() const;
    int32_t MotionRelX() const;
    int32_t MotionRelY() const;
    uint32_t MotionState() const;
    int32_t Scancode() const;
    // The key symbol as SDL names it.
    int32_t KeySymbol() const;
    // The key translated to an engine key code (0 for keys outside the table).
    int KeyCode() const;
    // The character a keypad key types; other keys give KeyCode().
    int KeypadCharacter() const;
    // A text-input event's UTF-8 text (at most 31 bytes and a NUL).
    const char* Text() const;
    bool IsControl() const;
    bool IsShift() const;
    bool IsCapsLock() const;
    bool IsAlt() const;
    bool IsCommand() const;
};

// SDL_PollEvent into the record; true when an event was delivered.
bool PollWindowEvent(SdlEvent& event);
// SDL_WaitEventTimeout: waits at most that long for an event; true when one was delivered.
bool WaitWindowEvent(SdlEvent& event, int timeoutMilliseconds);
// SDL_PumpEvents.
void PumpSdlEvents();
// Moves one pending text-input event into the record; true when there was one.
bool TakeTextInputEvent(SdlEvent& event);
using SdlEventWatch = int (*)(void* userData, SdlEvent* event);
void AddEventWatch(SdlEventWatch callback, void* userData);
void FlushEventType(uint32_t type);
// The event's time on the engine clock: seconds since launch minus the event's age.
double EventTimeToSeconds(uint32_t timestamp);

// The 11.106 key mapping of the event pump (SDL key symbol to engine key code), which
// differs from SdlEvent::KeyCode for scroll lock (203) and keypad period (267).
int SdlKeyToKeyCode(int32_t keySymbol);
// The character of a key for the pump: keypad keys and tab their ASCII character, every
// other symbol SdlKeyToKeyCode.
int SdlKeyToCharacter(int32_t keySymbol);

// ---- Game controllers and joysticks.

int JoystickCount();
bool IsGameController(int deviceIndex);
SdlGameController OpenGameController(int deviceIndex);
void CloseGameController(SdlGameController controller);
const char* GameControllerNameForIndex(int deviceIndex);
// Owned by SDL; null when SDL knows none.
const char* GameControllerName(SdlGameController controller);
int32_t GameControllerInstanceId(SdlGameController controller);
void GameControllerGuid(SdlGameController controller, uint8_t guid[16]);
String GameControllerMapping(SdlGameController controller);
// False only when SDL answers -1 (0 and 1 mean added and updated).
bool AddGameControllerMapping(const char* mapping);
const char* GameControllerAxisName(int axis);
const char* GameControllerButtonName(int button);

// ---- Windows.

// Windowed flags: OpenGL, shown, input focus and mouse focus, and resizable when asked;
// full screen adds SDL's desktop full screen. Position (x, y) unless both are 0, which
// centres the window on display 0. A given icon file is decoded as PNG and set as the
// window's icon; a file that cannot be read or decoded leaves the window without one.
SDL_Window* CreateMainWindow(const char* title, const char* iconPath, int x, int y, int width, int height, bool fullscreen, bool resizable);
// Hidden OpenGL window titled "Offscreen" at an undefined position.
SDL_Window* CreateOffscreenWindow(int width, int height);
SDL_Window* CreatePromptWindow(const char* title, int width, int height);
// Centred on the display, full screen (desktop) when asked.
SDL_Window* CreateDisplayWindow(const char* title, int width, int height, int displayIndex, bool fullscreen);
void DestroyWindow(SDL_Window* window);
void RaiseWindow(SDL_Window* window);
void SetScreenSaverEnabled(bool enabled);
void SetWindowSize(SDL_Window* window, int width, int height);
void GetWindowSize(SDL_Window* window, int& width, int& height);
void GetWindowPosition(SDL_Window* window, int& x, int& y);
// True: desktop full screen; false: windowed.
void SetWindowFullscreen(SDL_Window* window, bool fullscreen);
bool IsWindowFullscreen(SDL_Window* window);
int GetWindowDisplayIndex(SDL_Window* window);

enum SystemWindowKind : int32_t
{
    kSystemWindowNone = 0,
    kSystemWindowX11 = 1,
    kSystemWindowWayland = 2,
};

// What the native window system says of a window; all zero when it says nothing.
struct SystemWindowInfo
{
    SystemWindowKind kind = kSystemWindowNone;
    // The X11 display or the Wayland display.
    void* display = nullptr;
    // The X11 window (kind 1) or the Wayland shell surface (kind 2).
    uintptr_t surface = 0;
    void* waylandSurface = nullptr;
};
// Logs "Error getting system window info: %s\n" or "Unsupported backend %d\n" and answers
// the zeroed record when there is nothing to say.
SystemWindowInfo GetSystemWindowInfo(SDL_Window* window);

// ---- Mouse, cursors and clipboard.

// SDL_ShowCursor with 1 or 0; true when SDL answers 0.
bool SetCursorVisible(bool visible);
// SDL_ShowCursor with the toggle (-1 queries); SDL's answer.
int QueryCursorState(int toggle);
bool SetRelativeMouseMode(bool enabled);
bool SetMouseCapture(bool enabled);
SDL_Window* GetMouseFocusWindow();
SDL_Surface* CreateSurfaceFromPixels(void* pixels, int width, int height, int depth, int pitch, uint32_t redMask, uint32_t greenMask,
                                     uint32_t blueMask, uint32_t alphaMask);
void FreeSurface(SDL_Surface* surface);
SDL_Cursor* CreateColorCursor(SDL_Surface* surface, int hotX, int hotY);
SDL_Cursor* GetCurrentCursor();
void SetCurrentCursor(SDL_Cursor* cursor);
void FreeCursor(SDL_Cursor* cursor);
// Colour cursors made since the process started, and the hot spot of the last (what the
// cursor tests read).
int GetColorCursorCreationCount();
void GetLastColorCursorHotspot(int& x, int& y);
void SetClipboardText(const char* text);
// Allocated by SDL: release with FreeSdlMemory.
char* GetClipboardText();
void FreeSdlMemory(void* memory);

// ---- The 2D renderer (the input-capture prompt only).

SDL_Renderer* CreateWindowRenderer(SDL_Window* window);
void DestroyWindowRenderer(SDL_Renderer* renderer);
void SetRendererColor(SDL_Renderer* renderer, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void ClearRenderer(SDL_Renderer* renderer);
void PresentRenderer(SDL_Renderer* renderer);

// ---- OpenGL.

// Colour 8/8/8/8, depth 24, stencil 8, double buffering, sharing with the current context,
// no multisampling; stereo on or off as asked.
void SetDefaultGLAttributes(bool stereo);
// Requests a core profile of that version.
void SetGLCoreProfileVersion(int major, int minor);
void GetGLRequestedVersion(int& major, int& minor);
// SDL_GL_CreateContext on the window with the attributes in force; null when refused. The
// new context is current afterwards (SDL's rule).
SdlGLContext CreateSdlGLContext(SDL_Window* window);
// (null, null) releases the thread's context.
bool MakeGLContextCurrent(SDL_Window* window, SdlGLContext context);
// Frees what SDL keeps for the calling thread (its current context among it): a thread SDL
// did not start calls it before it ends, or the memory is never freed.
void ReleaseSdlThreadState();
void DeleteGLContext(SdlGLContext context);
void SwapGLWindow(SDL_Window* window);
SdlGLContext GetCurrentGLContext();
SDL_Window* GetCurrentGLWindow();
int GetGLMultisampleBuffers();
bool SetGLSwapInterval(int interval);
int GetGLSwapInterval();
bool IsGLExtensionSupported(const char* name);
void* GetGLProcAddress(const char* name);

// ---- Displays.

int SdlDisplayCount();
// x, y, width and height copied out; false (outputs untouched) when SDL fails.
bool GetDisplayBounds(int displayIndex, int& x, int& y, int& width, int& height);
bool GetDisplayOrigin(int displayIndex, int& x, int& y);
// Owned by SDL; null when SDL knows none.
const char* GetDisplayName(int displayIndex);
bool GetDesktopDisplayMode(int displayIndex, int& width, int& height, int& refreshRate);
} // namespace morix
