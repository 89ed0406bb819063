/*
 * Saves and restores the GUI state's colours, matrix and enabled flag, and manages the lifetime of
 * GUI windows. A window in use is pinned: dropping it then only parks it in the dropped list, and
 * the last unpin deletes it.
 */
#include "Modules/IMGUI/Controls/GUIWindow.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
GUIStateSnapshot CaptureGUIStateSnapshot(const GUIState& state)
{
    GUIStateSnapshot snapshot;
    snapshot.color = state.color;
    snapshot.backgroundColor = state.backgroundColor;
    snapshot.contentColor = state.contentColor;
    snapshot.matrix = state.clipState.GetMatrix();
    snapshot.enabled = state.enabled;
    return snapshot;
}

void ApplyGUIStateSnapshot(GUIState& state, const GUIStateSnapshot& snapshot)
{
    // Setting the matrix needs an event; without one the matrix stays and only the other values
    // are restored.
    if (state.event != nullptr)
        state.clipState.SetMatrix(*state.event, snapshot.matrix);
    state.color = snapshot.color;
    state.backgroundColor = snapshot.backgroundColor;
    state.contentColor = snapshot.contentColor;
    state.enabled = snapshot.enabled;
}

GUIWindow::GUIWindow(int32_t windowID, int32_t tag) : id(windowID), ownerTag(tag) {}

GUIWindow::~GUIWindow() { ReleaseHandles(); }

void GUIWindow::ReleaseHandles()
{
    ManagedObjectHandle::Release(windowFunction);
    ManagedObjectHandle::Release(skin);
    ManagedObjectHandle::Release(style);
}

// Deletes parked windows whatever their pin count. A window must be in just one of these places,
// or it would be deleted twice.
GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : windows)
        delete window;
    if (modalWindow != nullptr)
        delete modalWindow;
    for (GUIWindow* window : dropped)
        delete window;
}

// Does not take the window out of the window list or the modal slot; the caller does that.
void GUIWindowState::Drop(GUIWindow* window)
{
    if (window == nullptr)
        return;
    if (window->pins > 0)
    {
        window->dropped = true;
        dropped.push_back(window);
        return;
    }
    delete window;
}

void GUIWindowState::Unpin(GUIWindow& window)
{
    // With 2 pins, the first call leaves 1 and returns; the second deletes the window if it was
    // dropped, so the reference is then dead.
    if (--window.pins > 0 || !window.dropped)
        return;
    auto at = std::find(dropped.begin(), dropped.end(), &window);
    if (at != dropped.end())
        dropped.erase(at);
    delete &window;
}
} // namespace morix
