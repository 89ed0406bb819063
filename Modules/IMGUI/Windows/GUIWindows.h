#pragma once
// The GUI windows of one display as the dispatch reaches them. The window state of a display
// belongs to its GUIState during an event and to its GUIKeyboardState between events; a display
// without windows has none, and every operation here then does nothing (answers null/false).
//
// Threads: main thread only.

#include <cstdint>

namespace morix
{
struct GUIState;
struct ObjectGUIState;
struct GUIWindow;

struct GUIWindowState
{
    GUIWindow* modalWindow = nullptr;
    GUIWindow* focusedWindow = nullptr;
};

struct GUIWindow
{
    int32_t id = 0;
    ObjectGUIState* objectGUIState = nullptr;
};

// Frees the state and its windows; null is ignored.
void DestroyGUIWindowState(GUIWindowState* state);
// The per-event end of a display's window state (between events).
void EndGUIWindowStateEvent(GUIWindowState& state);

struct GUIWindows
{
    static void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal);
    static void EndWindows(GUIState& state, bool ignoreModal);
    static void RepaintModalWindow(GUIState& state);
    static GUIWindow* GetFocusedWindow(GUIState& state);
    static bool HasModalWindow(const GUIState& state);
};
} // namespace morix
