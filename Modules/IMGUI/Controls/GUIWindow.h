#pragma once
// One floating window of the immediate-mode GUI and the per-display record of them. A window is
// declared by ID in every pass; it keeps its rect, depth, focus and control IDs across passes and
// frames, and holds strong handles of the script's window function, skin and frame style from
// its declaration until the next release point. The GUI state snapshot of a window is what the
// GUI looked like where the script declared it (colours, enabled flag, GUI matrix): the window's
// function runs under it.
//
// A window is never freed while its function runs (a script ending the windows from inside a
// window function may drop it): the drop waits until every run of it has returned.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Modules/IMGUI/State/GUIContent.h"

namespace morix
{
struct GUIState;

struct GUIStateSnapshot
{
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix = Matrix4x4f::Identity();
    int32_t enabled = 1;
};

// The state's three colours, enabled flag and GUI matrix.
GUIStateSnapshot CaptureGUIStateSnapshot(const GUIState& state);
// Sets the GUI matrix (the clip re-applies it to the current event), then the colours and the
// enabled flag.
void ApplyGUIStateSnapshot(GUIState& state, const GUIStateSnapshot& snapshot);

struct GUIWindow
{
    GUIWindow(int32_t windowID, int32_t tag);
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    // Frees the three handles (the next declaration takes new ones).
    void ReleaseHandles();

    int32_t id = 0;
    int32_t ownerTag = 0;
    ObjectGUIState objectGUIState;
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t depth = -1;
    GUIContent title;
    bool used = false;
    bool moved = false;
    bool delegateFlag = false;
    ManagedObjectHandle windowFunction;
    ManagedObjectHandle skin;
    ManagedObjectHandle style;
    GUIStateSnapshot snapshot;
    // Runs of the window's function (and passes over it) under way; a drop waits for 0.
    int32_t pins = 0;
    bool dropped = false;
};

struct GUIWindowState
{
    GUIWindowState() = default;
    ~GUIWindowState();
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;

    // The non-modal windows; after sorting front-most first.
    dynamic_array<GUIWindow*> windows{kMemEditorGui};
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;
    // Never one of windows.
    GUIWindow* modalWindow = nullptr;
    // Windows dropped while pinned, freed when their last pin goes.
    dynamic_array<GUIWindow*> dropped{kMemEditorGui};

    // Frees the window, or marks it and frees it when its last pin goes.
    void Drop(GUIWindow* window);
    void Pin(GUIWindow& window) { ++window.pins; }
    void Unpin(GUIWindow& window);
};
} // namespace morix
