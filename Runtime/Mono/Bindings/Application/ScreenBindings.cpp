// The internal calls of "MorixEngine.Screen", all through the screen manager: the older
// group (current resolution, resolution requests, full-screen state, supported resolutions)
// of the "Graphics" registrar, and the generated group (size, dots per inch, orientation,
// sleep timeout, automatic rotation, safe area) of the "FrameTimingManager" registrar. A
// resolution asked for is only requested: the screen manager applies it at the end of the
// frame. Without a screen manager getters answer 0 (an empty list) and setters do nothing.
// Main thread.

#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/FrameTimingManagerBindings.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Platform/Linux/ScreenManager.h"

namespace morix
{
namespace
{
// Screen_get_resolutions copies the native records into a managed array as raw bytes, so a size
// that differed would shift the elements after the first. A changed field stops the build here
// instead. The check covers the size alone, not the order of the fields.
static_assert(sizeof(Resolution) == 12, "laid out as the managed Resolution");

// The struct goes back through the caller's pointer. It is written with or without a manager, so
// the caller does not read what the memory held before.
void Screen_INTERNAL_get_currentResolution(Resolution* result)
{
    if (result == nullptr)
        return;
    const ScreenManager* screen = ScreenManagerInstance();
    *result = screen != nullptr ? screen->GetCurrentResolution() : Resolution{};
}

// The four values go on just as the script gave them, with no range check at this level.
void Screen_SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->RequestResolution(width, height, fullscreen, preferredRefreshRate);
}

// Answers the state now and does not look at a pending request, so a read straight after a change
// can still give the old value.
bool Screen_get_fullScreen()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr && screen->IsFullscreen();
}

// A request equal to the state already asked for (or, with none pending, the state now) is
// not made again.
void Screen_set_fullScreen(bool fullscreen)
{
    ScreenManager* screen = ScreenManagerInstance();
    if (screen == nullptr)
        return;
    // A pending request counts before the present state. Say the window is not full screen, a
    // request for full screen (1) is pending and the script now sets false: current is true, it
    // differs, and the new request is made. Compared with IsFullscreen alone, false would look
    // like no change and the pending switch would still go ahead.
    const int32_t pending = screen->GetPendingFullscreenRequest();
    const bool current = pending != kNoPendingValue ? pending == 1 : screen->IsFullscreen();
    if (current != fullscreen)
        screen->SetPendingFullscreen(fullscreen);
}

// Builds a new managed array on each call, so a script that changes its array does not affect a
// later caller.
MonoArray* Screen_get_resolutions()
{
    // Stays empty without a manager, which leads to an array of length 0 rather than a null one.
    dynamic_array<Resolution> resolutions(kMemTempAlloc);
    if (const ScreenManager* screen = ScreenManagerInstance())
        screen->GetResolutions(resolutions);
    // Without the managed class no array can be made, and the script gets null.
    MonoClass* klass = GetEngineClass(kEngineClassResolution);
    MonoArray* array = klass != nullptr ? NewManagedArray(klass, sizeof(Resolution), resolutions.size()) : nullptr;
    // The copy needs an array that was really created, at least one element whose address can be
    // taken, and equal lengths so that it cannot write past the managed array. Five resolutions
    // copy 5 * 12 = 60 bytes. A raw copy suits plain values only; a managed reference in the
    // struct would need the collector's write barrier.
    if (array != nullptr && !resolutions.empty() && static_cast<size_t>(ManagedArrayLength(array)) == resolutions.size())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Resolution)), resolutions.data(), resolutions.size() * sizeof(Resolution));
    return array;
}

int32_t Screen_get_width()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_get_height()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_get_dpi()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

int32_t Screen_get_orientation()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}

void Screen_set_orientation(int32_t orientation)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->RequestOrientation(orientation);
}

int32_t Screen_get_sleepTimeout()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetSleepTimeout() : 0;
}

void Screen_set_sleepTimeout(int32_t timeout)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->SetSleepTimeout(timeout);
}

bool Screen_IsOrientationEnabled(int32_t orientation)
{
    const ScreenManager* screen = ScreenManagerInstance();
    // The orientation is a bit mask, not an index. With enabled bits 0101, an argument of 4 gives
    // true and 2 gives false. An argument with several bits is true if one of them is enabled, and
    // 0 is always false.
    return screen != nullptr && (screen->GetEnabledOrientations() & static_cast<uint32_t>(orientation)) != 0;
}

void Screen_SetOrientationEnabled(int32_t orientation, bool enabled)
{
    // Cast to the unsigned mask form that Screen_IsOrientationEnabled tests.
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->SetOrientationEnabled(static_cast<uint32_t>(orientation), enabled);
}

void Screen_get_safeArea_Injected(Rectf* result)
{
    if (result == nullptr)
        return;
    const ScreenManager* screen = ScreenManagerInstance();
    *result = screen != nullptr ? screen->GetSafeArea() : Rectf();
}

// clang-format off
#define MORIX_SCREEN_RESOLUTION_CALLS(CALL) \
    CALL("Screen", INTERNAL_get_currentResolution, Screen_INTERNAL_get_currentResolution) \
    CALL("Screen", SetResolution, Screen_SetResolution) \
    CALL("Screen", get_fullScreen, Screen_get_fullScreen) \
    CALL("Screen", set_fullScreen, Screen_set_fullScreen) \
    CALL("Screen", get_resolutions, Screen_get_resolutions)
// Kept apart from the list above because each list becomes its own pair of tables with its own
// register function. A call moved between them is registered at a different point.
#define MORIX_SCREEN_CALLS(CALL) \
    CALL("Screen", get_width, Screen_get_width) \
    CALL("Screen", get_height, Screen_get_height) \
    CALL("Screen", get_dpi, Screen_get_dpi) \
    CALL("Screen", get_orientation, Screen_get_orientation) \
    CALL("Screen", set_orientation, Screen_set_orientation) \
    CALL("Screen", get_sleepTimeout, Screen_get_sleepTimeout) \
    CALL("Screen", set_sleepTimeout, Screen_set_sleepTimeout) \
    CALL("Screen", IsOrientationEnabled, Screen_IsOrientationEnabled) \
    CALL("Screen", SetOrientationEnabled, Screen_SetOrientationEnabled) \
    CALL("Screen", get_safeArea_Injected, Screen_get_safeArea_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kScreenResolution, MORIX_SCREEN_RESOLUTION_CALLS)
MORIX_DEFINE_BINDING_TABLES(kScreen, MORIX_SCREEN_CALLS)
} // namespace

void RegisterScreenResolutionBindings() { RegisterInternalCallTable(kScreenResolutionNames, kScreenResolutionFunctions); }
void RegisterScreenBindings() { RegisterInternalCallTable(kScreenNames, kScreenFunctions); }
} // namespace morix
