/*
 * Hands keyboard focus from a display's lasting record to its GUIState and back: LoadIntoState
 * comes before an event's GUI work and SaveFromState after it, so that EndEvent and Destroy find
 * the window state in the record again.
 */
#include "Modules/IMGUI/State/GUIKeyboardState.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
void GUIKeyboardState::LoadIntoState(GUIState& state)
{
    state.keyboardControl = keyboardControl;
    state.namedControls = namedControls;
    state.windowState = windowState;
    state.showKeyboardControl = showKeyboardControl;
    windowState = nullptr;
}

void GUIKeyboardState::SaveFromState(GUIState& state)
{
    keyboardControl = state.keyboardControl;
    namedControls = state.namedControls;
    windowState = state.windowState;
    showKeyboardControl = state.showKeyboardControl;
    // DestroyState frees whatever map and window state a GUIState still points to, so both
    // pointers must be null once this record holds them.
    state.namedControls = nullptr;
    state.windowState = nullptr;
}

void GUIKeyboardState::EndEvent() { EndGUIWindowStateEvent(windowState); }

void GUIKeyboardState::Destroy()
{
    DestroyGUIWindowState(windowState);
    windowState = nullptr;
    if (namedControls != nullptr)
        MORIX_DELETE(namedControls, kMemEditorGui);
    namedControls = nullptr;
}
} // namespace morix
