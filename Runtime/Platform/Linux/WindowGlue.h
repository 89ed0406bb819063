#pragma once
// A back end's window glue: what the window layer asks of the back end that draws into its
// windows, by device kind. Each back end fills the record of every kind it presents to a
// window when its library starts, as it fills their creator slots; the window layer names no
// back end and tests no kind, it asks the record of the kind in use. The null device's record
// is this layer's own and always there: it draws nowhere. A kind without a record is unknown to
// the window layer.
//
// Every entry may be null (nothing to do).
//
// Threads: main thread; records are registered during start-up and read on window changes.

#include "Foundation/Strings/String.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

struct SDL_Window;

namespace morix
{
// The screen's size as the screen manager has just applied it, for the back end's own steps.
struct WindowGlueScreenSize
{
    SDL_Window* window = nullptr;
    int windowWidth = 0;
    int windowHeight = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int refreshRate = 0;
    bool fullscreen = false;
    // The current quality level's vertical-sync count; vSyncKnown is false without a level (the
    // count is then 0).
    int vSyncCount = 0;
    bool vSyncKnown = false;
};

struct WindowGlue
{
    // Whether the kind can run with the window (null in batch mode) at the context level,
    // making what it draws with; the lines that say why not go through SayWhyNot. Null: the
    // kind runs with any window.
    bool (*TryPrepareForWindow)(GfxDeviceRenderer kind, GLContextLevel level, SDL_Window* window, String* reasons) = nullptr;
    // Before the main window is made: the attributes the window needs for the back end's
    // drawing (stereo: a stereo pair). While no device exists, every record's runs.
    void (*PrepareWindowAttributes)(bool stereo) = nullptr;
    // The main window has been made (null when that failed), inside the device's ownership.
    void (*AdoptMainWindow)(SDL_Window* window) = nullptr;
    // The player's start, once the device is made: what the back end draws the main window
    // with, at the quality level's vertical-sync count.
    void (*SetUpMainWindow)(int vSyncCount) = nullptr;
    // The screen's size was applied (the preferences are written, the cameras and the device
    // are not told yet).
    void (*ApplyScreenSize)(const WindowGlueScreenSize& size) = nullptr;
    // The window's own framebuffer as the target again, when no private back buffer replaced it.
    void (*BindWindowFramebuffer)() = nullptr;
    // Full screen below the desktop size renders into a private surface of the screen size that
    // is scaled onto the window (the downscaled viewport).
    bool downscalesFullscreen = false;
    // The kind draws into no window: the displays are not enumerated, and the screen manager
    // leaves the window to SDL's shutdown.
    bool drawsNowhere = false;
};

// A record for kinds 0 to 23, kept by pointer; null empties the slot (the null device's own
// record comes back).
void RegisterWindowGlue(GfxDeviceRenderer kind, const WindowGlue* glue);
// Null for a kind without a record (and for None).
const WindowGlue* GetWindowGlue(GfxDeviceRenderer kind);
// PrepareWindowAttributes of the kind's record; of every record for None (no device yet) and
// the other numbers outside the slots.
void PrepareWindowAttributesFor(GfxDeviceRenderer kind, bool stereo);

// The line goes to the log and, for the caller that asks, into the reasons.
void SayWhyNot(String* reasons, const String& line);
} // namespace morix
