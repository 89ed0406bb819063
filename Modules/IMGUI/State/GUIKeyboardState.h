#pragma once
// A display's keyboard focus between events: the keyboard control, the show-keyboard-control
// flag, the named-control map and the window state. For one event the dispatch moves them into
// the display's GUIState and back, so exactly one owner holds the map and the window state at
// any time.
//
// Threads: main thread only.

#include <cstdint>

namespace morix
{
struct GUIState;
struct GUINamedControls;
struct GUIWindowState;

struct GUIKeyboardState
{
    int32_t keyboardControl = 0;
    int32_t showKeyboardControl = 1;
    GUIWindowState* windowState = nullptr;
    GUINamedControls* namedControls = nullptr;

    // The state takes the map and the window state; the saved window-state pointer is cleared.
    void LoadIntoState(GUIState& state);
    // Takes them back; the state's two pointers are cleared.
    void SaveFromState(GUIState& state);
    // The window state ends its per-event work.
    void EndEvent();
    // Frees the map and the window state this record holds (module clean-up).
    void Destroy();
};
} // namespace morix
