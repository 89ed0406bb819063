/*
 * Runs the player's window on Linux and keeps two sizes apart: the window's, and the screen's,
 * which is what the game renders at. InitializeScreenManager makes the window; later changes come
 * in through SetResolutionImmediate or as window events, and both end in ApplyAndSave, which
 * stores the preferences, lets the back end adjust and then announces the size. When full screen
 * uses a screen smaller than the desktop and the back end scales by itself, the device's back
 * buffer is replaced by an off-screen pair that PresentDownscaledViewport stretches over the
 * window. That pair has to be released before the size changes.
 */
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowGlue.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
// clang-format off
const FallbackResolution kFallbackResolutions[kFallbackResolutionCount] = {
    {640, 480}, {720, 480}, {768, 480}, {800, 480}, {854, 480}, {960, 540}, {1024, 576}, {800, 600}, {1024, 600}, {960, 640},
    {1024, 640}, {1136, 640}, {960, 720}, {1152, 720}, {1280, 720}, {1024, 768}, {1152, 768}, {1280, 768}, {1366, 768}, {1280, 800},
    {1152, 864}, {1280, 864}, {1440, 900}, {1600, 900}, {1280, 960}, {1440, 960}, {1280, 1024}, {1600, 1024}, {1400, 1050},
    {1680, 1050}, {1920, 1080}, {2560, 1080}, {2048, 1152}, {1600, 1200}, {1920, 1200}, {1792, 1344}, {1856, 1392}, {1920, 1440},
    {2160, 1440}, {2304, 1440}, {2560, 1440}, {3440, 1440}, {2048, 1536}, {2560, 1600}, {2880, 1800}, {3200, 1800}, {2560, 1920},
    {2560, 2048}, {3200, 2048}, {3840, 2160}, {4096, 2160}, {5120, 2160}, {3200, 2400}, {3840, 2400}, {3200, 2560}, {4096, 2560},
    {5120, 2880}, {4096, 3072}, {5120, 3200}, {5760, 3240}, {5120, 4096}, {6400, 4096}, {7680, 4320}, {10080, 4320}, {6400, 4800},
    {7680, 4800}, {8192, 5120}, {15360, 8640}, {30720, 17280}, {61440, 34560}, {122880, 69120},
};
// clang-format on

namespace
{
// Lower bound for each side of the first window; InitializeScreenManager replaces both sides when
// either is below it.
constexpr int kMinimumInitialSize = 100;
constexpr int kBatchModeWidth = 640;
constexpr int kBatchModeHeight = 480;
// Given to every entry of the resolution list, whatever rate the desktop runs at.
constexpr int kOfferedRefreshRate = 60;

// The same object as the base class's instance pointer, kept with its own type so that
// GetScreenManagerLinux needs no cast.
ScreenManagerLinux* s_LinuxScreenManager = nullptr;
SDL_Window* s_MainWindow = nullptr;

// Asks whether a device exists before fetching it, so code here can run before the device is made
// and after it is gone by testing for null.
GfxDevice* MainDevice() { return HasMainGfxDevice() ? GetMainGfxDevice() : nullptr; }

void SetActiveBackBuffer()
{
    const RenderTextureHooks* renderTextures = GetRenderTextureHooks();
    if (renderTextures != nullptr && renderTextures->SetActiveBackBuffer != nullptr)
        renderTextures->SetActiveBackBuffer();
}

void ReleaseAllRenderTextures()
{
    const RenderTextureHooks* renderTextures = GetRenderTextureHooks();
    // Unlike SetActiveBackBuffer this also requires a device, so the hook is not called when there
    // is none.
    if (HasMainGfxDevice() && renderTextures != nullptr && renderTextures->ReleaseAll != nullptr)
        renderTextures->ReleaseAll();
}

int VSyncCount(const QualitySetting* level) { return level != nullptr ? level->vSyncCount : 0; }
} // namespace

void SetMainWindow(SDL_Window* window) { s_MainWindow = window; }
SDL_Window* GetMainWindow() { return s_MainWindow; }

void BuildResolutionList(int desktopWidth, int desktopHeight, dynamic_array<Resolution>& resolutions)
{
    resolutions.clear();
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    // The table is ordered by height and then width, and the list handed out keeps that order.
    for (const FallbackResolution& entry : kFallbackResolutions)
    {
        // Both sides must fit: on a 1920 x 1080 desktop 1600 x 1200 is dropped for its height. The
        // loop goes on after a miss because widths do not rise steadily: on 1024 x 768, 1136 x 640
        // fails but the later 960 x 720 fits.
        if (entry.width > desktopWidth || entry.height > desktopHeight)
            continue;
        // Without player settings no aspect ratio is excluded.
        if (settings != nullptr && !settings->IsAspectRatioEnabled(entry.width, entry.height))
            continue;
        Resolution offered;
        offered.width = entry.width;
        offered.height = entry.height;
        offered.refreshRate = kOfferedRefreshRate;
        resolutions.push_back(offered);
    }
}

// The cell is a heap slot holding the window pointer. It exists, holding null, from construction
// on, before there is a window.
ScreenManagerLinux::ScreenManagerLinux() : m_WindowCell(MORIX_NEW(SDL_Window*, kMemManager, nullptr)), m_Resolutions(kMemDynamicArray) {}

ScreenManagerLinux::~ScreenManagerLinux()
{
    // On a normal quit the window is left to SDL's own shutdown.
    GfxDevice* device = MainDevice();
    const InputManager* input = InputManagerInstanceUnchecked();
    const WindowGlue* glue = device != nullptr ? GetWindowGlue(device->GetRenderer()) : nullptr;
    const bool drawsNowhere = glue != nullptr && glue->drawsNowhere;
    // The window is destroyed here only when a device that really draws is still present and no
    // quit was requested. A missing input manager also leaves the window alone, since the quit
    // state cannot be read.
    if (device != nullptr && !drawsNowhere && input != nullptr && !input->IsQuitRequested())
    {
        // Comes before the window goes, because it still hands surfaces back to the device.
        ReleaseDownscaledViewport();
        if (GetWindow() != nullptr)
        {
            DestroyWindow(GetWindow());
            // Only the pointer values are compared, so the destroyed window is not touched. The
            // global is cleared only if it named this window.
            if (GetMainWindow() == GetWindow())
                SetMainWindow(nullptr);
        }
    }
    // Freed on every path, including those that leave the window alive.
    MORIX_DELETE(m_WindowCell, kMemManager);
}

GfxDeviceRenderer ScreenManagerLinux::CurrentRenderer() const
{
    const GfxDevice* device = MainDevice();
    return device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None;
}

// Can be null when no glue answers for the renderer, so callers test the result as well as the
// member they need.
const WindowGlue* ScreenManagerLinux::CurrentGlue() const { return GetWindowGlue(CurrentRenderer()); }

bool ScreenManagerLinux::DownscalesFullscreen() const
{
    const WindowGlue* glue = CurrentGlue();
    return glue != nullptr && glue->downscalesFullscreen;
}

void ScreenManagerLinux::ReadDesktopMode(int displayIndex)
{
    // A negative index, meaning no particular display, reads the mode of display 0.
    GetDesktopDisplayMode(std::max(displayIndex, 0), m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
    LogPrintf("Desktop is %d x %d @ %d Hz\n", m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
}

bool ScreenManagerLinux::InitializeScreenManager(bool batchMode, int width, int height, bool fullscreen, int displayIndex, bool popupWindow)
{
    m_BatchMode = batchMode;
    m_PopupWindow = popupWindow;
    m_DisplayIndex = displayIndex;
    const bool stereo = HasCommandLineOption(command_line::kEnableStereoscopic3D);
    // Has to come before CreateWindow: SDL applies OpenGL attributes when a window is created, and
    // later changes do not reach an existing one.
    PrepareWindowAttributesFor(CurrentRenderer(), stereo);
    m_Stereo = stereo;
    // The desktop size must be known before the checks below, which may take it as the window's
    // size, and before CreateWindow, which clamps to it.
    ReadDesktopMode(displayIndex);

    // -1 x -1 asks for the desktop's size, but only in full screen. In a window the same pair
    // falls through to the minimum.
    if (width == -1 && height == -1 && fullscreen)
    {
        width = m_DesktopWidth;
        height = m_DesktopHeight;
    }
    else if (width < kMinimumInitialSize || height < kMinimumInitialSize)
    {
        LogPrintf("Invalid initial resolution %d x %d - forcing to %d x %d\n", width, height, kMinimumInitialSize, kMinimumInitialSize);
        width = kMinimumInitialSize;
        height = kMinimumInitialSize;
    }
    // Moves the window's position to the chosen display's origin. The bounds' size is not needed,
    // and a negative index leaves the position as it was.
    if (displayIndex >= 0)
    {
        int boundsWidth = 0, boundsHeight = 0;
        GetDisplayBounds(displayIndex, m_WindowX, m_WindowY, boundsWidth, boundsHeight);
    }

    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const bool created = CreateWindow(settings != nullptr ? settings->GetProductName().c_str() : "", width, height, fullscreen);
    // Built whether or not the window was created.
    BuildResolutionList(m_DesktopWidth, m_DesktopHeight, m_Resolutions);
    return created;
}

bool ScreenManagerLinux::CreateWindow(const char* title, int width, int height, bool fullscreen)
{
    const String dataFolder = GetDataFolder();
    // Without a data folder the icon path stays empty.
    const String iconPath = dataFolder.empty() ? String(kMemString) : JoinPaths(dataFolder, String("Resources/MorixPlayer.png"));
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    // A full-screen window is never resizable; a normal one is unless the settings forbid it.
    const bool resizable = !fullscreen && (settings == nullptr || settings->resizableWindow);
    SDL_Window* window = CreateMainWindow(title, iconPath.c_str(), m_WindowX, m_WindowY, width, height, fullscreen, resizable);
    {
        // Device ownership is held while the glue adopts the window and ends with this block.
        GfxDeviceOwnershipScope ownership;
        *m_WindowCell = window;
        if (const WindowGlue* glue = CurrentGlue(); glue != nullptr && glue->AdoptMainWindow != nullptr)
            glue->AdoptMainWindow(window);
        // A failed creation stores null here and in the cell as well, so neither keeps an earlier
        // window.
        SetMainWindow(window);
    }
    if (window == nullptr)
        return false;
    // Until a resolution is applied the screen is the window's requested size.
    m_Fullscreen = fullscreen;
    // Full screen covers the desktop while the screen keeps the requested size: 1280 x 720 on a
    // 1920 x 1080 desktop gives a 1920 x 1080 window and a 1280 x 720 screen.
    m_WindowWidth = fullscreen ? m_DesktopWidth : width;
    m_WindowHeight = fullscreen ? m_DesktopHeight : height;
    m_ScreenWidth = fullscreen ? std::min(width, m_DesktopWidth) : width;
    m_ScreenHeight = fullscreen ? std::min(height, m_DesktopHeight) : height;
    return true;
}

bool ScreenManagerLinux::SetupBatchModeScreen()
{
    m_Fullscreen = false;
    // Batch mode skips ApplyAndSave, so this nominal size reaches the cameras, the device and the
    // listeners but is not written to the preferences.
    NotifyScreenSize(kBatchModeWidth, kBatchModeHeight, false);
    return true;
}

bool ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    LogPrintf("requesting resize %d x %d\n", width, height);
    // Batch mode keeps the size set by SetupBatchModeScreen.
    if (m_BatchMode)
        return false;
    if (m_QualityLevel == nullptr)
        m_QualityLevel = GetCurrentQualityLevel();
    m_RefreshRate = refreshRate;
    SDL_Window* window = GetWindow();

    if (!fullscreen)
    {
        m_NativeDesktopFullscreen = false;
        // Textures and the off-screen pair go first, while the old sizes still hold; then the
        // window's own back buffer is bound again for the new mode.
        ReleaseAllRenderTextures();
        ReleaseDownscaledViewport();
        RebindBackBuffer();
        LogPrintf("resizing window to %d x %d\n", width, height);
        // Full screen is left before the size is set, so that the size goes to a normal window.
        if (window != nullptr && IsWindowFullscreen(window))
            SetWindowFullscreen(window, false);
        if (window != nullptr)
            SetWindowSize(window, width, height);
        // Recorded at once, so the resize event that follows matches these values and
        // OnWindowResized ignores it.
        m_ScreenWidth = m_WindowWidth = width;
        m_ScreenHeight = m_WindowHeight = height;
        m_Fullscreen = false;
    }
    else
    {
        // One side reaching the desktop is enough: 1920 x 720 on a 1920 x 1080 desktop becomes
        // native 1920 x 1080. 1280 x 720 stays below on both sides and is kept as a smaller
        // screen.
        if ((width < 0 && height < 0) || width >= m_DesktopWidth || height >= m_DesktopHeight)
        {
            LogPrintf("Using native desktop resolution %d x %d\n", m_DesktopWidth, m_DesktopHeight);
            m_NativeDesktopFullscreen = true;
            width = m_DesktopWidth;
            height = m_DesktopHeight;
        }
        else
            m_NativeDesktopFullscreen = false;
        ReleaseAllRenderTextures();
        ReleaseDownscaledViewport();

        // In full screen the window takes the desktop's size whatever was requested, so a resize
        // event reporting that size is later recognised as already handled.
        m_WindowWidth = m_DesktopWidth;
        m_WindowHeight = m_DesktopHeight;
        if (m_DesktopWidth < width || m_DesktopHeight < height)
            LogPrintf("Clamping fullscreen resolution to %d x %d\n", m_DesktopWidth, m_DesktopHeight);
        m_ScreenWidth = std::min(width, m_DesktopWidth);
        m_ScreenHeight = std::min(height, m_DesktopHeight);

        RebindBackBuffer();
        LogPrintf("requesting fullscreen %d x %d at %d Hz\n", m_ScreenWidth.load(), m_ScreenHeight.load(), refreshRate);
        m_Fullscreen = true;
        if (window != nullptr)
            SetWindowFullscreen(window, true);
        // A native screen equals the window and needs no scaling. Back ends without
        // downscalesFullscreen get no off-screen pair here, though the two sizes may still differ.
        if (DownscalesFullscreen() && (m_ScreenWidth < m_WindowWidth || m_ScreenHeight < m_WindowHeight))
            SetupDownscaledViewport(m_ScreenWidth, m_ScreenHeight);
    }

    // Read again at every change, so ApplyAndSave passes on the vertical sync count of the quality
    // level now in force.
    m_QualityLevel = GetCurrentQualityLevel();
    ReadDesktopMode(m_DisplayIndex);
    ApplyAndSave();
    return true;
}

void ScreenManagerLinux::ApplyAndSave()
{
    // The screen's size is saved and not the window's: a 1280 x 720 screen on a 1920 x 1080
    // desktop is stored as 1280 x 720.
    PlayerPrefs::SetInt(String("Screenmanager Resolution Width"), m_ScreenWidth);
    PlayerPrefs::SetInt(String("Screenmanager Resolution Height"), m_ScreenHeight);
    PlayerPrefs::SetInt(String("Screenmanager Is Fullscreen mode"), m_Fullscreen ? 1 : 0);
    PlayerPrefs::SetInt(String("MorixSelectMonitor"), m_DisplayIndex);
    // The back end's own steps (a swap chain, a context's swap interval) before anyone hears of
    // the size.
    if (const WindowGlue* glue = CurrentGlue(); glue != nullptr && glue->ApplyScreenSize != nullptr)
    {
        WindowGlueScreenSize size;
        size.window = GetWindow();
        // A window size of 0 means none has been recorded, and the screen's size is used instead.
        size.windowWidth = m_WindowWidth != 0 ? m_WindowWidth : m_ScreenWidth.load();
        size.windowHeight = m_WindowHeight != 0 ? m_WindowHeight : m_ScreenHeight.load();
        size.screenWidth = m_ScreenWidth;
        size.screenHeight = m_ScreenHeight;
        size.refreshRate = m_RefreshRate;
        size.fullscreen = m_Fullscreen;
        size.vSyncCount = VSyncCount(m_QualityLevel);
        // Lets the glue tell a count of 0 that was chosen from the 0 that VSyncCount returns when
        // there is no quality level.
        size.vSyncKnown = m_QualityLevel != nullptr;
        glue->ApplyScreenSize(size);
    }
    NotifyScreenSize(m_ScreenWidth, m_ScreenHeight, m_Fullscreen);
    ResetInputState();
    // Applied again because what SetShowCursor decides depends on the full-screen state, which may
    // just have changed.
    SetShowCursor(m_CursorVisible);
    SetLockCursor(m_CursorLockMode);
}

void ScreenManagerLinux::NotifyScreenSize(int width, int height, bool fullscreen)
{
    // The fields are set before anyone is told, and the listeners come last, when the cameras and
    // the device already have the new size.
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    const CameraScreenSizeHooks* cameras = GetCameraScreenSizeHooks();
    if (cameras != nullptr && cameras->UpdateScreenSize != nullptr)
        cameras->UpdateScreenSize(width, height);
    if (GfxDevice* device = MainDevice())
        device->SetBackBufferSize(width, height);
    GetEngineCallbacks().screenSizeChanged.Invoke(width, height, fullscreen);
}

void ScreenManagerLinux::OnWindowResized(int width, int height)
{
    // Drops events that repeat the recorded size, which includes those caused by
    // SetResolutionImmediate, and every resize once the display has been activated.
    if (m_DisplayActivated || (width == m_WindowWidth && height == m_WindowHeight))
        return;
    bool downscale = false;
    if (!m_Fullscreen)
    {
        m_WindowWidth = m_ScreenWidth = width;
        m_WindowHeight = m_ScreenHeight = height;
    }
    else
    {
        LogPrintf("Changing real window size to %d x %d\n", width, height);
        // Recorded before the early return below. If 800 x 600 is ignored while waiting for full
        // screen, the following 1920 x 1080 differs from it and is handled.
        m_WindowWidth = width;
        m_WindowHeight = height;
        // A native screen follows the window; a smaller one keeps its size and only the scaling
        // changes.
        if (m_NativeDesktopFullscreen)
        {
            m_ScreenWidth = width;
            m_ScreenHeight = height;
        }
        else if (width > m_ScreenWidth || height > m_ScreenHeight)
            downscale = true;
        else
        {
            // The window is still growing to its full-screen size.
            LogPrintf("Ignoring window size change to %dx%d : waiting for fullscreen at %dx%d\n", width, height, m_ScreenWidth.load(),
                      m_ScreenHeight.load());
            return;
        }
    }
    const bool downscales = DownscalesFullscreen();
    // The old off-screen pair goes before the back end adjusts to the size, and a new one is made
    // only afterwards.
    if (m_Fullscreen && downscales)
        ReleaseDownscaledViewport();
    ApplyAndSave();
    if (downscale && downscales)
        SetupDownscaledViewport(m_ScreenWidth, m_ScreenHeight);
}

void ScreenManagerLinux::OnDisplayChanged(int displayIndex)
{
    if (m_DisplayActivated || displayIndex == m_DisplayIndex)
        return;
    // The index is stored before the mode is read and the list rebuilt, so later reads in
    // SetResolutionImmediate use the new display.
    m_DisplayIndex = displayIndex;
    ReadDesktopMode(displayIndex);
    BuildResolutionList(m_DesktopWidth, m_DesktopHeight, m_Resolutions);
    PlayerPrefs::SetInt(String("MorixSelectMonitor"), displayIndex);
}

bool ScreenManagerLinux::ActivateMainDisplay()
{
    if (m_DisplayActivated)
        return true;
    int width = m_DesktopWidth, height = m_DesktopHeight;
    // The first display's rendering size is preferred; without a record for it the desktop's size
    // is used.
    if (const DisplayRecord* display = DisplayRecordAt(0))
    {
        width = display->renderingWidth;
        height = display->renderingHeight;
    }
    const bool activated = SetResolutionImmediate(width, height, true, 0);
    // Set only after the change, and only if it worked, so a failed activation can be tried again.
    // Once true, resize and display-change events are ignored.
    m_DisplayActivated = activated;
    return activated;
}

Vector2f ScreenManagerLinux::WindowToScreenPoint(float x, float y) const
{
    // Before a window size is recorded the point is returned unchanged, which also avoids dividing
    // by zero.
    if (m_WindowWidth == 0 || m_WindowHeight == 0)
        return Vector2f(x, y);
    // With a 1280 x 720 screen in a 1920 x 1080 window, the point (960, 540) becomes (640, 360).
    // ScreenToWindowPoint reverses this.
    return Vector2f(static_cast<float>(m_ScreenWidth) * x / static_cast<float>(m_WindowWidth),
                    static_cast<float>(m_ScreenHeight) * y / static_cast<float>(m_WindowHeight));
}

Vector2f ScreenManagerLinux::ScreenToWindowPoint(float x, float y) const
{
    if (m_ScreenWidth == 0 || m_ScreenHeight == 0)
        return Vector2f(x, y);
    return Vector2f(static_cast<float>(m_WindowWidth) * x / static_cast<float>(m_ScreenWidth),
                    static_cast<float>(m_WindowHeight) * y / static_cast<float>(m_ScreenHeight));
}

// Callers release any earlier pair first. Otherwise the back buffer saved here would be the old
// off-screen pair, and the window's own surfaces would be lost.
void ScreenManagerLinux::SetupDownscaledViewport(int width, int height)
{
    LogPrintf("Setting up downscaled viewport at %d x %d\n", width, height);
    GfxDevice* device = MainDevice();
    if (device == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    m_DownscaleColor = device->CreateRenderColorSurface(0, width, height, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    m_DownscaleDepth = device->CreateRenderDepthSurface(0, width, height, 1, 1, kTexDim2D, kDepthBufferFormat24, kSurfaceFlagsNone);
    // Saved before the replacement on the next step, so that RestoreSavedBackBuffer can put the
    // window's surfaces back.
    m_SavedBackBufferColor = device->GetBackBufferColorSurface();
    m_SavedBackBufferDepth = device->GetBackBufferDepthSurface();
    device->SetBackBufferColorDepthSurfaces(m_DownscaleColor, m_DownscaleDepth);
    SetActiveBackBuffer();
}

// Can be called with nothing set up: there is then nothing to restore or destroy, and only the
// active back buffer is set again.
void ScreenManagerLinux::ReleaseDownscaledViewport()
{
    GfxDevice* device = MainDevice();
    if (device == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    // The window's surfaces go back first, so the device no longer uses the off-screen pair as its
    // back buffer when it is destroyed.
    RestoreSavedBackBuffer(*device);
    SetActiveBackBuffer();
    if (m_DownscaleColor != nullptr)
        device->DestroyRenderSurface(m_DownscaleColor);
    if (m_DownscaleDepth != nullptr)
        device->DestroyRenderSurface(m_DownscaleDepth);
    m_DownscaleColor = nullptr;
    m_DownscaleDepth = nullptr;
}

// Answers whether there was something to restore. Clearing the saved pair makes a second call do
// nothing.
bool ScreenManagerLinux::RestoreSavedBackBuffer(GfxDevice& device)
{
    if (m_SavedBackBufferColor == nullptr && m_SavedBackBufferDepth == nullptr)
        return false;
    device.SetBackBufferColorDepthSurfaces(m_SavedBackBufferColor, m_SavedBackBufferDepth);
    m_SavedBackBufferColor = nullptr;
    m_SavedBackBufferDepth = nullptr;
    return true;
}

void ScreenManagerLinux::RebindBackBuffer()
{
    GfxDevice* device = MainDevice();
    if (device == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    // After ReleaseDownscaledViewport nothing is left to restore, so the glue binds the window's
    // framebuffer, if it has a step for that.
    if (RestoreSavedBackBuffer(*device))
        SetActiveBackBuffer();
    else if (const WindowGlue* glue = CurrentGlue(); glue != nullptr && glue->BindWindowFramebuffer != nullptr)
        glue->BindWindowFramebuffer();
}

void ScreenManagerLinux::PresentDownscaledViewport()
{
    GfxDevice* device = MainDevice();
    // Without an off-screen surface the game has drawn at the window's own back buffer and there
    // is nothing to stretch.
    if (m_DownscaleColor == nullptr || device == nullptr)
        return;
    // Stretches the whole screen area over the whole window, for instance 1280 x 720 onto 1920 x
    // 1080.
    if (GfxDevice* backend = BackendGfxDevice())
        backend->BlitSurfaceToWindow(m_DownscaleColor, m_ScreenWidth, m_ScreenHeight, m_WindowWidth, m_WindowHeight);
    device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
}

bool ScreenManagerLinux::SetFullscreenMode()
{
    // Only logs and reports success; the mode itself is changed by SetResolutionImmediate.
    LogPrintf("ScreenManagerLinux::SetFullscreenMode called\n");
    return true;
}

void ScreenManagerLinux::GetResolutions(dynamic_array<Resolution>& resolutions) const
{
    resolutions.clear();
    // Copied entry by entry into the caller's array, which can then be changed without touching
    // the list kept here.
    for (const Resolution& resolution : m_Resolutions)
        resolutions.push_back(resolution);
}

Resolution ScreenManagerLinux::GetCurrentResolution() const
{
    // Reports the desktop's mode, not the window's size as the base class does. A pending request
    // without a refresh rate therefore takes the desktop's.
    Resolution current;
    current.width = m_DesktopWidth;
    current.height = m_DesktopHeight;
    current.refreshRate = m_DesktopRefreshRate;
    return current;
}

void ScreenManagerLinux::SetShowCursor(bool show)
{
    // Keeps the game's wish apart from what is really shown, so ApplyAndSave can apply the wish
    // again when conditions change.
    m_CursorVisible = show;
    bool shown = true;
    if (!show)
    {
        // A wish to hide is overruled while hiding is not allowed. In full screen it is always
        // followed; in a window only while the mouse is inside, so the cursor stays visible over
        // the rest of the desktop.
        if (!m_AllowCursorHide)
            shown = true;
        else if (m_Fullscreen)
            shown = false;
        else
            shown = !m_MouseInsideWindow;
    }
    m_CursorShown = shown;
    // SDL is called only when the visible state changes, as this runs at every mouse test.
    if (shown != m_SdlCursorShown)
    {
        SetCursorVisible(shown);
        m_SdlCursorShown = shown;
    }
}

void ScreenManagerLinux::SetLockCursor(CursorLockMode mode)
{
    if (!m_AllowCursorLock)
    {
        // The requested mode is dropped, not remembered, so allowing the lock later does not bring
        // it back.
        m_CursorLockMode = kCursorLockNone;
        SetRelativeMouseMode(false);
        SetMouseCapture(false);
        return;
    }
    m_CursorLockMode = mode;
    switch (mode)
    {
        case kCursorLockNone:
            SetRelativeMouseMode(false);
            SetMouseCapture(false);
            break;
        // Locking uses relative mode, in which SDL hides the cursor and reports movement instead
        // of a position.
        case kCursorLocked: SetRelativeMouseMode(true); break;
        case kCursorConfined:
            SetRelativeMouseMode(false);
            SetMouseCapture(true);
            break;
        default: break;
    }
}

void CreateScreenManager()
{
    // A second call keeps the existing object.
    if (ScreenManagerInstance() != nullptr)
        return;
    s_LinuxScreenManager = MORIX_NEW(ScreenManagerLinux, kMemManager);
    SetScreenManagerInstance(s_LinuxScreenManager);
}

void DestroyScreenManager()
{
    ScreenManager* screen = ScreenManagerInstance();
    // Both pointers are cleared before the deletion, so code reached from the destructor finds no
    // half-destroyed manager. Deleting through the base pointer relies on the base's virtual
    // destructor.
    SetScreenManagerInstance(nullptr);
    s_LinuxScreenManager = nullptr;
    MORIX_DELETE(screen, kMemManager);
}

ScreenManagerLinux* GetScreenManagerLinux() { return s_LinuxScreenManager; }
} // namespace morix
