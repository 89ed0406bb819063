#pragma once
// ScreenManagerLinux: the Linux screen manager. It owns the player's SDL window and decides
// the resolution the game renders at, full screen or not, the display the window sits on, the
// cursor's visibility and lock and the resolutions offered to scripts, and keeps the choice in
// the player preferences ("Screenmanager Resolution Width", "Screenmanager Resolution
// Height", "Screenmanager Is Fullscreen mode", "MorixSelectMonitor").
//
// Two sizes stay apart: the screen size is the resolution the game renders at and reports; the
// window size is the real size of the window's drawable area. They differ only in full screen
// below the desktop size on a back end whose window glue asks for it (OpenGL core), where the
// game renders into a private surface of the screen size that is scaled onto the window (the
// downscaled viewport). Full screen always means SDL's desktop full screen: the display's mode
// never changes. What a back end does with its window (contexts, swap chains) is its window
// glue's (WindowGlue.h): this class names no back end.
//
// Threads: main thread only. Whatever touches the graphics device takes its thread ownership
// first when a device exists and this thread does not own it.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManager.h"

struct SDL_Window;

namespace morix
{
struct WindowGlue;

// The fixed table the resolution list is built from (71 entries, 640 x 480 up).
struct FallbackResolution
{
    int32_t width;
    int32_t height;
};
constexpr int kFallbackResolutionCount = 71;
extern const FallbackResolution kFallbackResolutions[kFallbackResolutionCount];

// Every table entry that fits inside the desktop and whose aspect ratio the project offers
// (all fitting ones without player settings), in table order, at 60 Hz.
void BuildResolutionList(int desktopWidth, int desktopHeight, dynamic_array<Resolution>& resolutions);

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    ~ScreenManagerLinux() override;

    // Desktop mode, stereo, the window, the resolution list. A size below 100 on either side
    // becomes 100 x 100 (logged); -1 x -1 in full screen takes the desktop size.
    bool InitializeScreenManager(bool batchMode, int width, int height, bool fullscreen, int displayIndex, bool popupWindow);
    // No window: a 640 x 480 windowed back buffer, told to the cameras, the device and the
    // screen-size callbacks.
    bool SetupBatchModeScreen();

    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    void GetResolutions(dynamic_array<Resolution>& resolutions) const override;
    Resolution GetCurrentResolution() const override;
    bool GetShowCursor() const override { return m_CursorVisible; }
    void SetShowCursor(bool show) override;
    CursorLockMode GetLockCursor() const override { return m_CursorLockMode; }
    void SetLockCursor(CursorLockMode mode) override;
    int GetWidth() const override { return m_ScreenWidth; }
    int GetHeight() const override { return m_ScreenHeight; }
    bool IsStereoscopic() const override { return m_Stereo; }

    bool IsDisplayActivated() const { return m_DisplayActivated; }
    // The event pump's notifications.
    void OnWindowResized(int width, int height);
    void OnDisplayChanged(int displayIndex);
    // Once it succeeded: the main window in full screen at display 0's size.
    bool ActivateMainDisplay();
    // Window pixels to screen pixels, and back.
    Vector2f WindowToScreenPoint(float x, float y) const;
    Vector2f ScreenToWindowPoint(float x, float y) const;
    // The OpenGL present's first step: the private surface scaled onto the window.
    void PresentDownscaledViewport();
    void ReleaseDownscaledViewport();
    bool SetFullscreenMode();

    SDL_Window* GetWindow() const { return *m_WindowCell; }
    // The cell the OpenGL context code reads the window through.
    SDL_Window* const* GetWindowCell() const { return m_WindowCell; }
    int GetWindowWidth() const { return m_WindowWidth; }
    int GetWindowHeight() const { return m_WindowHeight; }
    int GetDisplayIndex() const { return m_DisplayIndex; }
    bool IsPopupWindow() const { return m_PopupWindow; }
    bool IsDownscaled() const { return m_DownscaleColor != nullptr; }
    bool IsCursorShown() const { return m_CursorShown; }

private:
    void ReadDesktopMode(int displayIndex);
    bool CreateWindow(const char* title, int width, int height, bool fullscreen);
    void SetupDownscaledViewport(int width, int height);
    // The window's own back buffer again, when the private pair replaced it; false otherwise.
    bool RestoreSavedBackBuffer(GfxDevice& device);
    void RebindBackBuffer();
    // The preferences, the back end's steps (its window glue), the size notification, the input
    // reset and the cursor, after every applied change.
    void ApplyAndSave();
    // The size to the cameras, the device and the screen-size callbacks.
    void NotifyScreenSize(int width, int height, bool fullscreen);
    GfxDeviceRenderer CurrentRenderer() const;
    // The window glue of the main device's kind (every record's for None), null for a kind
    // without one.
    const WindowGlue* CurrentGlue() const;
    bool DownscalesFullscreen() const;

    SDL_Window** m_WindowCell;
    bool m_CursorVisible = true;
    CursorLockMode m_CursorLockMode = kCursorLockNone;
    bool m_CursorShown = true;
    bool m_SdlCursorShown = true;
    int32_t m_DesktopWidth = 0;
    int32_t m_DesktopHeight = 0;
    int32_t m_DesktopRefreshRate = 0;
    dynamic_array<Resolution> m_Resolutions;
    // Written on the main thread, read by the render thread too (the OpenGL device's back-buffer
    // size when it answers its validity question there).
    std::atomic<int32_t> m_ScreenWidth{0};
    std::atomic<int32_t> m_ScreenHeight{0};
    int32_t m_WindowWidth = 0;
    int32_t m_WindowHeight = 0;
    int32_t m_WindowX = 0;
    int32_t m_WindowY = 0;
    int32_t m_RefreshRate = 60;
    int32_t m_DisplayIndex = -1;
    bool m_PopupWindow = false;
    bool m_NativeDesktopFullscreen = false;
    const QualitySetting* m_QualityLevel = nullptr;
    RenderSurfaceHandle m_DownscaleColor = nullptr;
    RenderSurfaceHandle m_DownscaleDepth = nullptr;
    RenderSurfaceHandle m_SavedBackBufferColor = nullptr;
    RenderSurfaceHandle m_SavedBackBufferDepth = nullptr;
    bool m_Stereo = false;
    bool m_DisplayActivated = false;
    bool m_BatchMode = false;
};

// The screen manager as the Linux class; null before it is made.
ScreenManagerLinux* GetScreenManagerLinux();

// The player's window, kept by the screen manager when it makes the window.
void SetMainWindow(SDL_Window* window);
SDL_Window* GetMainWindow();
} // namespace morix
