/*
 * Keeps the platform-independent state of the screen and supplies the default behaviour that a
 * platform class overrides. Resolution changes travel in two steps: a request is stored in the
 * pending fields, then ApplyPendingResolution completes it from the current state and hands it to
 * the virtual SetResolutionImmediate. The mouse and cursor-lock methods update their flag here and
 * then call the virtual cursor methods, so the platform sees the new state. One global pointer,
 * set by the platform's creation code, gives access to the object.
 */
#include "Runtime/Platform/Linux/ScreenManager.h"

#include <cstdlib>

#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
namespace
{
// Set and cleared through SetScreenManagerInstance; this pointer does not delete the object.
ScreenManager* s_ScreenManager = nullptr;
} // namespace

ScreenManager::ScreenManager() = default;
ScreenManager::~ScreenManager() = default;

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    // A later request in the same frame overwrites all four fields, so the last one wins. A value
    // of -1 equals kNoPendingValue and therefore means "keep the current one": (-1, -1, true, -1)
    // changes only the full-screen state.
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_PendingFullscreen = fullscreen ? 1 : 0;
    m_PendingRefreshRate = refreshRate;
}

// Each field is decided alone. With only full screen pending on an 800 x 600 window, the result is
// 800 x 600, full screen, at the refresh rate GetCurrentResolution reports.
Resolution ScreenManager::FillPendingRequest(bool& fullscreen) const
{
    Resolution request;
    request.refreshRate = m_PendingRefreshRate != kNoPendingValue ? m_PendingRefreshRate : GetCurrentResolution().refreshRate;
    fullscreen = m_PendingFullscreen != kNoPendingValue ? m_PendingFullscreen == 1 : IsFullscreen();
    request.height = m_PendingHeight != kNoPendingValue ? m_PendingHeight : GetHeight();
    request.width = m_PendingWidth != kNoPendingValue ? m_PendingWidth : GetWidth();
    return request;
}

bool ScreenManager::ApplyPendingResolution()
{
    // Compared with kNoPendingValue and not with 0, because a pending 0 is a real request to leave
    // full screen.
    if (m_PendingWidth == kNoPendingValue && m_PendingHeight == kNoPendingValue && m_PendingFullscreen == kNoPendingValue &&
        m_PendingRefreshRate == kNoPendingValue)
        return false;
    bool fullscreen = false;
    const Resolution request = FillPendingRequest(fullscreen);
    // A request whose change fails is still cleared: the platform reports its own failure.
    SetResolutionImmediate(request.width, request.height, fullscreen, request.refreshRate);
    // Cleared only after the request has been built from these fields; left set, they would make
    // the same change run again at the next call.
    m_PendingWidth = kNoPendingValue;
    m_PendingHeight = kNoPendingValue;
    m_PendingFullscreen = kNoPendingValue;
    m_PendingRefreshRate = kNoPendingValue;
    return true;
}

// From here on come defaults for a platform that overrides nothing: changes are refused or
// ignored, and the resolution list comes back empty.
bool ScreenManager::SetResolutionImmediate(int, int, bool, int) { return false; }
void ScreenManager::SetCurrentDisplay(int) {}
void ScreenManager::GetResolutions(dynamic_array<Resolution>& resolutions) const { resolutions.clear(); }
Resolution ScreenManager::GetDefaultResolution() const { return GetCurrentResolution(); }

Resolution ScreenManager::GetCurrentResolution() const
{
    // The refresh rate keeps its initial 0, since the base class knows only a size.
    Resolution current;
    current.width = GetWidth();
    current.height = GetHeight();
    return current;
}

bool ScreenManager::GetShowCursor() const { return true; }
void ScreenManager::SetShowCursor(bool) {}
CursorLockMode ScreenManager::GetLockCursor() const { return kCursorLockNone; }
void ScreenManager::SetLockCursor(CursorLockMode) {}
int ScreenManager::GetSleepTimeout() const { return -1; }
void ScreenManager::SetSleepTimeout(int) {}
bool ScreenManager::HasFocus() const { return true; }
bool ScreenManager::GetIsMouseInsideWindow() const { return m_MouseInsideWindow; }

void ScreenManager::SetIsMouseInsideWindow(bool inside)
{
    // Stored before SetShowCursor runs, because ScreenManagerLinux reads the flag there to decide
    // whether a cursor hidden by the game still appears outside the window.
    m_MouseInsideWindow = inside;
    SetShowCursor(GetShowCursor() && GetLockCursor() != kCursorLocked);
}

Rectf ScreenManager::GetSafeArea() const { return Rectf(0, 0, static_cast<float>(GetWidth()), static_cast<float>(GetHeight())); }

void ScreenManager::RefreshResolution()
{
    bool fullscreen = false;
    // Values already pending survive, and the rest come from the current state. Storing them all
    // makes ApplyPendingResolution act even though nothing may have changed.
    const Resolution request = FillPendingRequest(fullscreen);
    RequestResolution(request.width, request.height, fullscreen, request.refreshRate);
}

float ScreenManager::GetDPI() const { return 0.0f; }
bool ScreenManager::IsFullscreen() const { return m_Fullscreen; }
bool ScreenManager::IsStereoscopic() const { return false; }
void ScreenManager::RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
int ScreenManager::GetScreenOrientation() const { return m_ScreenOrientation; }
void ScreenManager::SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }

void ScreenManager::SetOrientationEnabled(uint32_t orientations, bool enabled)
{
    // The argument is a bit mask, so one call can switch several orientations: with 0101 enabled,
    // disabling 0100 leaves 0001.
    if (enabled)
        m_EnabledOrientations |= orientations;
    else
        m_EnabledOrientations &= ~orientations;
}

// Leaves the other three pending fields alone, so a size requested earlier in the frame is still
// applied along with the new mode.
void ScreenManager::SetPendingFullscreen(bool fullscreen) { m_PendingFullscreen = fullscreen ? 1 : 0; }

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    // Allowing the lock again does not bring back the earlier mode; it has to be set anew.
    if (!allow)
        SetLockCursor(kCursorLockNone);
}

void ScreenManager::UpdateMouseInsideWindow()
{
    const InputManager* input = InputManagerInstanceUnchecked();
    // Without an input manager there is no position to test, and the flag keeps its last value.
    if (input == nullptr)
        return;
    const Vector2f position = input->GetMousePosition();
    const bool inside =
        position.x >= 0 && position.x < static_cast<float>(GetWidth()) && position.y >= 0 && position.y < static_cast<float>(GetHeight());
    SetIsMouseInsideWindow(inside);
}

// No blit material or texture is made in this build: nothing is blitted.
int ScreenManager::BlitToScreen() { return -1; }
bool ScreenManager::HasBlitTexture() const { return false; }

Vector2f ScreenManager::GetDisplaySize(int displayIndex) const
{
    // The main display is answered from the screen size, which can be smaller than the window when
    // full screen is downscaled.
    if (displayIndex == MainDisplayIndex())
        return Vector2f(static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
    // Start at zero, so a lookup that writes nothing gives a size of 0 x 0.
    int width = 0, height = 0;
    GetDisplayRenderingSize(displayIndex, width, height);
    return Vector2f(static_cast<float>(width), static_cast<float>(height));
}

int ScreenManager::FindClosestResolutionIndex(const dynamic_array<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    long bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        // Widened to long before subtracting. For 1366 x 768, the entry 1280 x 720 scores 86 + 48
        // = 134 and 1920 x 1080 scores 554 + 312 = 866, so the first is chosen.
        const long distance =
            std::labs(static_cast<long>(resolutions[i].width) - width) + std::labs(static_cast<long>(resolutions[i].height) - height);
        // The test on best accepts the first entry whatever its distance, as bestDistance means
        // nothing until then.
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// Both accessors return the same pointer.
ScreenManager* ScreenManagerInstance() { return s_ScreenManager; }
ScreenManager* ScreenManagerInstanceAlt() { return s_ScreenManager; }
void SetScreenManagerInstance(ScreenManager* screen) { s_ScreenManager = screen; }
} // namespace morix
