#pragma once
// The GUI windows of one display. During every OnGUI pass scripts declare their windows by ID
// (DoWindow); the dispatch brackets each event's main GUI with BeginWindows, which routes the
// event to the one window that should get it (the modal window, the window under the mouse or
// the focused window) and runs its function before the main GUI, and EndWindows, which drops
// the windows a layout pass no longer declared, runs every window's layout, and paints the
// windows back to front after the main GUI on repaint. RepaintModalWindow paints the modal
// window over everything last.
//
// The window state of a display belongs to its GUIState during an event and to its
// GUIKeyboardState between events; a display without windows has none, and every operation
// here then does nothing (answers null, false or the zero rect).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/IMGUI/Controls/GUIWindow.h"

namespace morix
{
struct GUIState;
struct GUIContent;

// Hands the GUI and keyboard states the window state's event end and release
// (GUIWindowStateHooks): run by the module's initialisation; its clean-up removes the record after
// the GUI manager and its states are gone.
void InstallGUIWindowStateHooks();
void RemoveGUIWindowStateHooks();

struct GUIWindows
{
    // Declares the window for this pass and answers its rect.
    static Rectf DoWindow(GUIState& state, int32_t id, int32_t ownerTag, const Rectf& clientRect, MonoObject* windowFunction,
                          const GUIContent& title, MonoObject* style, MonoObject* skin, bool delegateFlag, bool isModal);
    // From inside a window function: drags the current window while the mouse went down inside
    // the drag rect (window coordinates).
    static void DragWindow(GUIState& state, const Rectf& dragRect);
    static void BringWindowToFront(GUIState& state, int32_t id);
    static void BringWindowToBack(GUIState& state, int32_t id);
    // -1 unfocuses; with a modal window only its own ID is taken.
    static void FocusWindow(GUIState& state, int32_t id);

    static void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal);
    static void EndWindows(GUIState& state, bool ignoreModal);
    static void RepaintModalWindow(GUIState& state);

    static Rectf GetWindowRect(const GUIState& state, int32_t id);
    static void MoveWindow(GUIState& state, int32_t id, const Rectf& rect);
    static Rectf GetWindowsBounds(const GUIState& state);
    static GUIWindow* GetFocusedWindow(const GUIState& state);
    // The window whose function runs now, or null.
    static GUIWindow* GetCurrentWindow(const GUIState& state);
    static bool HasModalWindow(const GUIState& state);
    static void ReleaseWindowHandles(GUIWindowState& windowState);
};
} // namespace morix
