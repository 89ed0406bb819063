#pragma once
// ScreenManager: the one object that answers for the window as a screen: its size,
// resolution and full-screen state, the cursor's visibility and lock, orientations, focus,
// stereoscopic output and the blit of a lower-resolution back buffer. This base holds the
// pending resolution request and the cursor switches and gives every operation its default;
// the platform class (ScreenManagerLinux) overrides the platform's operations.
//
// A resolution asked for by scripts or settings (RequestResolution, SetPendingFullscreen) is
// only stored; ApplyPendingResolution, run once at the end of the frame, applies the last
// request of the frame.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    // Hz; 0 when the platform reports none.
    int32_t refreshRate = 0;
};

enum CursorLockMode : int32_t
{
    kCursorLockNone = 0,
    kCursorLocked = 1,
    kCursorConfined = 2,
};

constexpr int32_t kNoPendingValue = -1;

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the four pending values.
    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    // Nothing to do (false) when nothing is pending; otherwise fills what is not pending
    // from the current state, applies it with SetResolutionImmediate and clears the request.
    virtual bool ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual void SetCurrentDisplay(int displayIndex);
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions) const;
    virtual Resolution GetDefaultResolution() const;
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetShowCursor() const;
    virtual void SetShowCursor(bool show);
    virtual CursorLockMode GetLockCursor() const;
    virtual void SetLockCursor(CursorLockMode mode);
    // -1: never sleep.
    virtual int GetSleepTimeout() const;
    virtual void SetSleepTimeout(int timeout);
    virtual bool HasFocus() const;
    virtual bool GetIsMouseInsideWindow() const;
    // Stores the flag, then shows the cursor exactly when GetShowCursor answers true and the
    // cursor is not locked.
    virtual void SetIsMouseInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual Rectf GetSafeArea() const;
    // Requests the current mode again, so that it is applied at the end of the frame.
    virtual void RefreshResolution();
    virtual float GetDPI() const;
    virtual bool IsFullscreen() const;
    virtual bool IsStereoscopic() const;
    virtual void RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const;
    virtual void SetScreenOrientation(int orientation);
    virtual void SetOrientationEnabled(uint32_t orientations, bool enabled);

    void SetPendingFullscreen(bool fullscreen);
    bool IsPendingFullscreen() const { return m_PendingFullscreen == 1; }
    // The pending full-screen request: 1 or 0, kNoPendingValue when none is pending.
    int32_t GetPendingFullscreenRequest() const { return m_PendingFullscreen; }
    // False also forces the cursor lock off (the player clears it while unfocused).
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorHide(bool allow) { m_AllowCursorHide = allow; }
    bool GetAllowCursorHide() const { return m_AllowCursorHide; }
    // The frame's mouse test: inside exactly when 0 <= x < width and 0 <= y < height.
    void UpdateMouseInsideWindow();
    // The pass handle of the blit of a lower-resolution back buffer; -1: this build makes no
    // blit material, so nothing is blitted and no blit texture exists.
    int BlitToScreen();
    bool HasBlitTexture() const;
    // The main display: (GetWidth, GetHeight); others: the display's rendering size.
    Vector2f GetDisplaySize(int displayIndex) const;
    uint32_t GetEnabledOrientations() const { return m_EnabledOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }

    // The entry with the least |width - w| + |height - h| (the first on ties); -1 for an
    // empty list.
    static int FindClosestResolutionIndex(const dynamic_array<Resolution>& resolutions, int width, int height);

protected:
    // The pending request with each unset value taken from the current state.
    Resolution FillPendingRequest(bool& fullscreen) const;

    int32_t m_PendingWidth = kNoPendingValue;
    int32_t m_PendingHeight = kNoPendingValue;
    int32_t m_PendingFullscreen = kNoPendingValue;
    int32_t m_PendingRefreshRate = kNoPendingValue;
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_MouseInsideWindow = false;
    bool m_Fullscreen = false;
    uint32_t m_EnabledOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
};

// The screen manager: made by CreateScreenManager (the platform's class) and destroyed by
// DestroyScreenManager; null before and after.
void CreateScreenManager();
void DestroyScreenManager();
ScreenManager* ScreenManagerInstance();
ScreenManager* ScreenManagerInstanceAlt();
// Used by the platform's creation.
void SetScreenManagerInstance(ScreenManager* screen);
} // namespace morix
