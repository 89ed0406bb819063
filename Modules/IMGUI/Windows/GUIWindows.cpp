/*
 * Answers the focused and modal window queries from the display's window state, reading a null
 * state as no windows. The window passes and the per-event end have empty bodies, so calling them
 * changes nothing.
 */
#include "Modules/IMGUI/Windows/GUIWindows.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
void DestroyGUIWindowState(GUIWindowState* state)
{
    if (state != nullptr)
        MORIX_DELETE(state, kMemEditorGui);
}

void EndGUIWindowStateEvent(GUIWindowState&) {}

void GUIWindows::BeginWindows(GUIState&, bool, bool) {}

void GUIWindows::EndWindows(GUIState&, bool) {}

void GUIWindows::RepaintModalWindow(GUIState&) {}

GUIWindow* GUIWindows::GetFocusedWindow(GUIState& state)
{
    return state.windowState != nullptr ? state.windowState->focusedWindow : nullptr;
}

bool GUIWindows::HasModalWindow(const GUIState& state) { return state.windowState != nullptr && state.windowState->modalWindow != nullptr; }
} // namespace morix
