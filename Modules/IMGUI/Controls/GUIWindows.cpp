/*
 * Routes each GUI event to the windows scripts have declared and runs their functions under the
 * GUI state captured at declaration. On input events BeginWindows picks one window and runs it
 * before the main GUI, while layout and repaint runs wait for EndWindows, after DoWindow has
 * recorded the pass's declarations. A layout pass decides which windows live on: BeginWindows
 * clears the used flags, DoWindow sets them, and EndWindows drops windows left unset. Window
 * functions are script code that may change the window list or throw, so runs are pinned and the
 * state they touch is put back afterwards.
 */
#include "Modules/IMGUI/Controls/GUIWindows.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Controls/ObjectGUIState.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace
{
// The drag under way, shared by every display and window: one drag at a time.
struct WindowDrag
{
    // Absolute mouse position minus the window's corner after its GUI matrix, taken at mouse-down;
    // subtracting it keeps the grabbed point under the mouse.
    Vector2f grabOffset;
    // Window size at mouse-down, written back on each drag step.
    Vector2f size;
};
WindowDrag s_Drag;

// Searches the non-modal list alone; index is written on a hit and otherwise keeps the caller's
// value.
GUIWindow* FindInWindows(GUIWindowState& windows, int32_t id, size_t* index = nullptr)
{
    for (size_t i = 0; i < windows.windows.size(); ++i)
        if (windows.windows[i]->id == id)
        {
            if (index != nullptr)
                *index = i;
            return windows.windows[i];
        }
    return nullptr;
}

// The window of the ID among the windows, then the modal window.
GUIWindow* FindWindow(GUIWindowState& windows, int32_t id)
{
    if (GUIWindow* window = FindInWindows(windows, id))
        return window;
    return windows.modalWindow != nullptr && windows.modalWindow->id == id ? windows.modalWindow : nullptr;
}

bool Contains(const Rectf& rect, const Vector2f& point) { return GUIRectContains(rect, point); }

// Renumbers the depths from 0 after sorting, so that a depth of -1 set later goes ahead of the
// whole list. Depths -1, 0, 2 become 0, 1, 2.
void SortWindowsByDepth(GUIWindowState& windows)
{
    std::sort(windows.windows.begin(), windows.windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.windows.size(); ++i)
        windows.windows[i]->depth = static_cast<int32_t>(i);
    windows.needsSort = false;
}

bool IsModal(const GUIWindowState& windows, bool ignoreModal) { return windows.modalWindow != nullptr && !ignoreModal; }

// The native record behind a managed GUIStyle, or null.
GUIStyle* NativeStyleOf(MonoObject* style)
{
    if (style == nullptr)
        return nullptr;
    MonoClass* klass = g_ScriptingRuntime.mono_object_get_class(style);
    MonoClassField* field = klass != nullptr ? g_ScriptingRuntime.mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
    // Stays null when the class or the field is not found, so the caller simply draws no frame.
    void* native = nullptr;
    if (field != nullptr)
        g_ScriptingRuntime.mono_field_get_value(style, field, &native);
    return static_cast<GUIStyle*>(native);
}

MonoObject* HandleObject(const ManagedObjectHandle& handle)
{
    return static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(handle));
}

// The window the mouse of the current event is over: the modal window in the current clip
// space, else the front-most window whose rect holds the mouse seen through that window's own
// GUI matrix. The GUI matrix is left as the last test set it; callers put theirs back.
GUIWindow* FindWindowUnderMouse(GUIState& state)
{
    GUIWindowState& windows = *state.windowState;
    // Works on a copy of the event, because changing the matrix rewrites the mouse position and
    // the real event must keep its own.
    InputEvent probe(*state.event);
    if (windows.modalWindow != nullptr && Contains(windows.modalWindow->rect, probe.mousePosition))
        return windows.modalWindow;
    // The list has to be sorted front-most first here, as the first hit wins; BeginWindows and
    // EndWindows sort before they get this far.
    for (GUIWindow* window : windows.windows)
    {
        // The probe's mouse stands in the matrix in place already when the window's is the same.
        if (std::memcmp(window->snapshot.matrix.m_Data, state.clipState.GetMatrix().m_Data, sizeof(Matrix4x4f::m_Data)) != 0)
            state.clipState.SetMatrix(probe, window->snapshot.matrix);
        if (Contains(window->rect, probe.mousePosition))
            return window;
    }
    return nullptr;
}

// A strong handle of the object: the one held when it names that object already.
void HoldStrong(ManagedObjectHandle& handle, MonoObject* object)
{
    // A window declared again with the same object keeps its handle, which saves a release and an
    // acquire per pass. A null object does not take this way out, so the old handle is let go.
    if (object != nullptr && handle.HasHandle() && ManagedObjectHandle::GetScriptObject(handle) == object)
        return;
    ManagedObjectHandle::Release(handle);
    ManagedObjectHandle::AcquireStrong(handle, object);
}

// The one window the current event goes to, or null; keeps the routing's side effects (focus on
// mouse-down, hover on repaint, the used flags on layout).
GUIWindow* SelectWindowForEvent(GUIState& state, bool ignoreModal)
{
    GUIWindowState& windows = *state.windowState;
    const bool modal = IsModal(windows, ignoreModal);
    switch (state.event->type)
    {
        case InputEvent::kMouseDown:
        {
            // Cleared before the search, so a press outside all windows takes the focus away.
            windows.focusedWindowID = -1;
            // The modal window gets the press even when the mouse is outside its rect.
            GUIWindow* candidate = modal ? windows.modalWindow : FindWindowUnderMouse(state);
            if (candidate == nullptr)
                return nullptr;
            windows.focusedWindowID = candidate->id;
            // Sorted depths start at 0, so -1 brings the pressed window to the front. With depths
            // 0, 1, 2, pressing the last one gives it -1, and the sort makes it 0 and the others 1
            // and 2.
            candidate->depth = -1;
            SortWindowsByDepth(windows);
            return candidate;
        }
        case InputEvent::kMouseUp:
        case InputEvent::kMouseMove:
        case InputEvent::kMouseDrag:
            if (modal)
                return windows.modalWindow;
            // While a control is hot, the focused window keeps getting the pointer events, so a
            // drag goes on when the mouse leaves the window or crosses another one.
            return GetHotControl() == 0 ? FindWindowUnderMouse(state) : GUIWindows::GetFocusedWindow(state);
        case InputEvent::kScrollWheel:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case 15: return modal ? windows.modalWindow : FindWindowUnderMouse(state);
        case InputEvent::kRepaint:
            // Sets hover for the main GUI, which paints next: controls there may show it when no
            // window lies under the mouse. No window is returned because windows paint in
            // EndWindows.
            GetSharedGUIState().hoverAllowed = modal ? 0 : (FindWindowUnderMouse(state) == nullptr ? 1 : 0);
            return nullptr;
        case InputEvent::kLayout:
            // DoWindow sets the flag again during this layout pass; EndWindows drops the windows
            // where it is still false.
            for (GUIWindow* window : windows.windows)
                window->used = false;
            if (modal)
                windows.modalWindow->used = false;
            return nullptr;
        // Other events, such as key presses, follow the focus and not the mouse.
        default: return modal ? windows.modalWindow : GUIWindows::GetFocusedWindow(state);
    }
}

// Runs one window's function for the current event under the window's snapshot, clip and
// control-ID list; everything the run changes comes back, whatever the function threw.
void RunWindowGUI(GUIState& state, GUIWindow& window)
{
    GUIWindowState& windows = *state.windowState;
    InputEvent& event = *state.event;
    // The function may make a script drop this very window; the pin keeps the reference valid
    // until the Unpin at the end.
    windows.Pin(window);
    // Comes before the mouse test below, since the window's rect is in the space of its own GUI
    // matrix and setting the matrix converts the event's mouse to it.
    ApplyGUIStateSnapshot(state, window.snapshot);
    GUIWindow* const previousWindow = windows.currentWindow;
    windows.currentWindow = &window;
    const bool mouseInside = Contains(window.rect, event.mousePosition);
    if (event.type == InputEvent::kRepaint && mouseInside)
        state.mouseUsed = 1;
    const int32_t savedShowKeyboardControl = state.showKeyboardControl;
    const bool focused = window.id == windows.focusedWindowID;
    // Controls show keyboard focus in the focused window alone, and there only if the caller had
    // it switched on.
    state.showKeyboardControl = focused && savedShowKeyboardControl != 0 ? 1 : 0;
    // The frame is drawn before the clip is pushed because window.rect is in the coordinates
    // outside the window.
    if (event.type == InputEvent::kRepaint)
        if (GUIStyle* style = NativeStyleOf(HandleObject(window.style)))
            DrawGUIStyle(state, style, window.rect, window.title, mouseInside, false, focused, false);

    // Taken before the push, so that unwinding to this depth also removes the window's own clip.
    const int clipDepth = state.clipState.GetCount();
    Vector2f scrollOffset(0.0f, 0.0f);
    state.clipState.Push(event, window.rect, scrollOffset, Vector2f(0.0f, 0.0f), false);
    ObjectGUIState* const savedList = state.objectGUIState;
    // Control IDs come from the window's own list, so the controls of one window do not shift the
    // IDs of the main GUI or of other windows.
    state.BeginOnGUI(window.objectGUIState);
    MonoException* exception = nullptr;
    InvokeCallWindowDelegate(HandleObject(window.windowFunction), window.id, window.ownerTag, HandleObject(window.skin),
                             window.delegateFlag ? 1 : 0, window.rect.width, window.rect.height, HandleObject(window.style), &exception);
    // The focus is compared again because the function may have changed it through FocusWindow.
    state.showKeyboardControl = window.id == windows.focusedWindowID ? 1 : 0;
    // An exception that InvokeEndGUIFromException does not accept is logged here; in both cases
    // the clean-up below still runs.
    if (exception != nullptr && !InvokeEndGUIFromException(exception))
        LogManagedException(exception, 0, nullptr, true);

    state.EndOnGUI();
    state.objectGUIState = savedList;
    // A function that threw may leave areas of its own on the clip stack: they go with the window's.
    while (state.clipState.GetCount() > clipDepth)
        state.clipState.Pop(event);
    windows.currentWindow = previousWindow;
    state.showKeyboardControl = savedShowKeyboardControl;
    // Must stay last: when the window was dropped during the run and this is its last pin, it is
    // freed here.
    windows.Unpin(window);
}

// The windows as they stand, each pinned so that a script dropping windows meanwhile frees none
// under the walk.
struct PinnedWindows
{
    // Copies the list as well as pinning, because the walk must not depend on a list that window
    // functions can grow, shrink or reorder. Windows dropped meanwhile stay readable, and the walk
    // skips them by their dropped flag.
    explicit PinnedWindows(GUIWindowState& state) : windows(state), list(state.windows)
    {
        for (GUIWindow* window : list)
            windows.Pin(*window);
    }
    ~PinnedWindows()
    {
        for (GUIWindow* window : list)
            windows.Unpin(*window);
    }
    GUIWindowState& windows;
    dynamic_array<GUIWindow*> list;
};
} // namespace

namespace
{
// Frees the state and its windows.
void FreeWindowState(GUIWindowState* state) { MORIX_DELETE(state, kMemEditorGui); }

// The per-event end of a display's window state (between events): the handles go.
void EndWindowStateEvent(GUIWindowState& state) { GUIWindows::ReleaseWindowHandles(state); }

constexpr GUIWindowStateHooks kWindowStateHooks{.endEvent = &EndWindowStateEvent, .destroy = &FreeWindowState};
} // namespace

void InstallGUIWindowStateHooks() { SetGUIWindowStateHooks(&kWindowStateHooks); }

// Clears the hooks only while these are the ones installed, leaving any other record in place.
void RemoveGUIWindowStateHooks()
{
    if (GetGUIWindowStateHooks() == &kWindowStateHooks)
        SetGUIWindowStateHooks(nullptr);
}

// Finds or creates the window and refreshes everything the script passes in; the function itself
// runs later, from BeginWindows, EndWindows or RepaintModalWindow. Must be called outside window
// functions: a nested call logs an error and answers the zero rect.
Rectf GUIWindows::DoWindow(GUIState& state, int32_t id, int32_t ownerTag, const Rectf& clientRect, MonoObject* windowFunction,
                           const GUIContent& title, MonoObject* style, MonoObject* skin, bool delegateFlag, bool isModal)
{
    if (state.windowState == nullptr)
        state.windowState = MORIX_NEW(GUIWindowState, kMemEditorGui);
    GUIWindowState& windows = *state.windowState;
    if (windows.currentWindow != nullptr)
    {
        MORIX_LOG_ERROR("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    size_t index = 0;
    GUIWindow* window = FindInWindows(windows, id, &index);
    // The index stays 0 in this case. The erase below is still right, since it is reached only
    // when there is no modal window and the match therefore came from the list.
    if (window == nullptr && windows.modalWindow != nullptr && windows.modalWindow->id == id)
        window = windows.modalWindow;
    if (window != nullptr)
    {
        // A listed window turns modal by moving out of the list with its rect, focus and control
        // IDs intact. Left in the list, it would be run twice per event.
        if (isModal && windows.modalWindow == nullptr)
        {
            windows.modalWindow = window;
            windows.windows.erase(windows.windows.begin() + index);
            windows.needsSort = true;
        }
        else if (isModal && windows.modalWindow != window)
            MORIX_LOG_ERROR("Attempting to show modal windows at once; the newer windows will not be modal");
    }
    else
    {
        // A new window is refused outright and the script gets its own rect back, whereas an
        // existing window asking for the same above carries on as non-modal.
        if (isModal && windows.modalWindow != nullptr)
        {
            MORIX_LOG_ERROR("You cannot show two modal windows at once");
            return clientRect;
        }
        // A new window starts at depth -1, so the next sort places it ahead of the windows already
        // numbered.
        window = new GUIWindow(id, ownerTag);
        if (isModal)
            windows.modalWindow = window;
        else
        {
            windows.windows.push_back(window);
            windows.needsSort = true;
        }
    }
    // After a drag or MoveWindow the window's own rect wins over the script's for one declaration,
    // and the script learns it from the return value. A script that passes x = 100 after a drag to
    // 140 gets 140 back; if it passes 100 again next time, the window returns to 100.
    if (window->moved)
        window->moved = false;
    else
        window->rect = clientRect;
    window->title.text = title.text;
    window->title.tooltip = title.tooltip;
    window->title.image = title.image;
    // The handles of the objects declared last time stay; others are released and taken anew.
    HoldStrong(window->style, style);
    HoldStrong(window->windowFunction, windowFunction);
    HoldStrong(window->skin, skin);
    window->used = true;
    window->snapshot = CaptureGUIStateSnapshot(state);
    window->delegateFlag = delegateFlag;
    return window->rect;
}

// Must be called on each event of the window function, since the press, the moves and the release
// arrive as separate events and are tied together by the control ID. The new position reaches the
// script through the next DoWindow.
void GUIWindows::DragWindow(GUIState& state, const Rectf& dragRect)
{
    if (state.windowState == nullptr || state.windowState->currentWindow == nullptr)
    {
        MORIX_LOG_ERROR("Dragwindow can only be called within a window callback");
        return;
    }
    GUIWindow& window = *state.windowState->currentWindow;
    InputEvent& event = *state.event;
    const int32_t id = GetControlID(state, 0, kGUIFocusPassive);
    const Matrix4x4f& matrix = window.snapshot.matrix;
    const Vector2f mouse = state.clipState.GetAbsoluteMousePosition();
    switch (GetEventTypeForControl(state, event, id))
    {
        case InputEvent::kMouseDown:
            if (Contains(dragRect, event.mousePosition))
            {
                // Being hot routes the coming drag events to the focused window, which the press
                // has just made this one, even with the mouse outside it.
                SetHotControl(id);
                event.type = InputEvent::kUsed;
                // With a matrix that scales by 2, a window at (100, 50) has its corner at (200,
                // 100); a press at (210, 110) gives a grab offset of (10, 10).
                const Vector3f corner = matrix.MultiplyPoint3(Vector3f(window.rect.x, window.rect.y, 0.0f));
                s_Drag.grabOffset = Vector2f(mouse.x - corner.x, mouse.y - corner.y);
                s_Drag.size = Vector2f(window.rect.width, window.rect.height);
            }
            break;
        case InputEvent::kMouseDrag:
            if (GetHotControl() == id)
            {
                // A matrix without an inverse leaves the window where it is for this event.
                Matrix4x4f inverse;
                if (matrix.InvertFull(inverse))
                {
                    // Continuing that example, the mouse at (250, 130) gives q = (240, 120), and
                    // the inverse scale of 0.5 puts the window at (120, 60).
                    const Vector2f q(mouse.x - s_Drag.grabOffset.x, mouse.y - s_Drag.grabOffset.y);
                    // The inverse applied to (q.x, q.y, 0); elements 0, 4, 12 and 1, 5, 13 are the
                    // x and y rows of the column-major matrix.
                    window.rect.x = inverse[0] * q.x + inverse[4] * q.y + inverse[12];
                    window.rect.y = inverse[1] * q.x + inverse[5] * q.y + inverse[13];
                    window.rect.width = s_Drag.size.x;
                    window.rect.height = s_Drag.size.y;
                    // Without this the next DoWindow would overwrite the dragged rect with the
                    // script's.
                    window.moved = true;
                }
                event.type = InputEvent::kUsed;
            }
            break;
        case InputEvent::kMouseUp:
            if (GetHotControl() == id)
            {
                SetHotControl(0);
                event.type = InputEvent::kUsed;
            }
            break;
        default: break;
    }
}

// Changes the order but not the focus. The modal window and unknown IDs are ignored, as neither is
// in the list.
void GUIWindows::BringWindowToFront(GUIState& state, int32_t id)
{
    GUIWindowState* windows = state.windowState;
    if (windows == nullptr || (windows->modalWindow != nullptr && windows->modalWindow->id == id))
        return;
    GUIWindow* window = FindInWindows(*windows, id);
    if (window == nullptr)
        return;
    int32_t front = 0;
    for (const GUIWindow* other : windows->windows)
        front = std::min(front, other->depth);
    // Lower than each depth in use: with 0, 1, 2 the window gets -1. The list itself is reordered
    // at the next sort.
    window->depth = front - 1;
    windows->needsSort = true;
}

void GUIWindows::BringWindowToBack(GUIState& state, int32_t id)
{
    GUIWindowState* windows = state.windowState;
    if (windows == nullptr || (windows->modalWindow != nullptr && windows->modalWindow->id == id))
        return;
    GUIWindow* window = FindInWindows(*windows, id);
    if (window == nullptr)
        return;
    int32_t back = 0;
    for (const GUIWindow* other : windows->windows)
        back = std::max(back, other->depth);
    // Mirror of BringWindowToFront: with depths 0, 1, 2 the window gets 3 and sorts last.
    window->depth = back + 1;
    windows->needsSort = true;
}

void GUIWindows::FocusWindow(GUIState& state, int32_t id)
{
    GUIWindowState* windows = state.windowState;
    if (windows == nullptr || (windows->modalWindow != nullptr && windows->modalWindow->id != id))
        return;
    // The ID is not looked up. One that matches no window makes GetFocusedWindow answer null and
    // is reset to -1 by the next layout's EndWindows.
    windows->focusedWindowID = id;
}

void GUIWindows::BeginWindows(GUIState& state, bool resetClip, bool ignoreModal)
{
    if (state.windowState == nullptr || state.event == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    InputEvent& event = *state.event;
    // Finding and running windows both leave a window's matrix in place, and runs also its colours
    // and enabled flag; the main GUI needs its own back.
    const GUIStateSnapshot saved = CaptureGUIStateSnapshot(state);
    if (resetClip)
        state.clipState.BeginOnGUI(event);
    // Has to precede the routing, which relies on front-most first.
    if (windows.needsSort)
        SortWindowsByDepth(windows);
    const bool modal = IsModal(windows, ignoreModal);
    // The script's declarations for this pass come later, so the function must still be held from
    // an earlier one; without a handle there is nothing to run.
    if (GUIWindow* selected = SelectWindowForEvent(state, ignoreModal); selected != nullptr && selected->windowFunction.HasHandle())
    {
        RunWindowGUI(state, *selected);
        // The modal window keeps what it did not use from the main GUI below.
        if (modal)
        {
            // Read again after the run: an event the function used no longer matches a type below
            // and stays used.
            const InputEvent::Type type = event.type;
            const bool pointer = type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag;
            // With a hot control, the move, drag or release still passes on, so that a control of
            // the main GUI which holds the mouse can finish its drag.
            if (type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel || (pointer && GetHotControl() == 0))
                event.type = InputEvent::kIgnore;
        }
    }
    ApplyGUIStateSnapshot(state, saved);
    if (resetClip)
        state.clipState.EndOnGUI(event);
}

void GUIWindows::EndWindows(GUIState& state, bool ignoreModal)
{
    if (state.windowState == nullptr || state.event == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    InputEvent& event = *state.event;
    // Kept from before the runs, since a window function can change the event's type while the
    // choice of steps here must not change.
    const InputEvent::Type type = event.type;
    const GUIStateSnapshot saved = CaptureGUIStateSnapshot(state);
    const bool modal = IsModal(windows, ignoreModal);
    if (type == InputEvent::kLayout)
    {
        bool focusKept = false;
        // Goes from the back so that an erase shifts only entries already visited.
        for (size_t i = windows.windows.size(); i-- > 0;)
        {
            GUIWindow* window = windows.windows[i];
            if (window->used)
            {
                focusKept = focusKept || window->id == windows.focusedWindowID;
                continue;
            }
            windows.windows.erase(windows.windows.begin() + i);
            windows.Drop(window);
            windows.needsSort = true;
        }
        if (modal && !windows.modalWindow->used)
        {
            windows.Drop(windows.modalWindow);
            windows.modalWindow = nullptr;
        }
        if (!focusKept)
            windows.focusedWindowID = -1;
        // The layout runs below and the next hit tests then see the new order, without the dropped
        // windows.
        if (windows.needsSort)
            SortWindowsByDepth(windows);
        if (modal && windows.modalWindow != nullptr)
        {
            GUIWindow& modalWindow = *windows.modalWindow;
            windows.Pin(modalWindow);
            RunWindowGUI(state, modalWindow);
            windows.Unpin(modalWindow);
        }
        // Pinned after the drops above, so the copy holds just the windows that were declared in
        // this pass.
        const PinnedWindows pinned(windows);
        for (GUIWindow* window : pinned.list)
            if (!window->dropped)
                RunWindowGUI(state, *window);
    }
    else if (type == InputEvent::kRepaint)
    {
        const PinnedWindows pinned(windows);
        // Back to front, so that the front-most window is painted last and lies on top.
        for (size_t i = pinned.list.size(); i-- > 0;)
        {
            GUIWindow& window = *pinned.list[i];
            if (window.dropped)
                continue;
            // Hover goes to the front-most window under the mouse alone, so a covered window does
            // not light up beneath it. The matrix this search leaves behind is replaced by the
            // snapshot at the start of the run.
            GetSharedGUIState().hoverAllowed = windows.modalWindow == nullptr && FindWindowUnderMouse(state) == &window ? 1 : 0;
            RunWindowGUI(state, window);
        }
        GetSharedGUIState().hoverAllowed = modal ? 0 : 1;
    }
    ApplyGUIStateSnapshot(state, saved);
    // With a modal window the handles are kept, because RepaintModalWindow still needs its
    // function, skin and style; that call releases them.
    if (type != InputEvent::kLayout && !modal)
        ReleaseWindowHandles(windows);
}

void GUIWindows::RepaintModalWindow(GUIState& state)
{
    if (state.windowState == nullptr || state.event == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    const InputEvent::Type type = state.event->type;
    if (type == InputEvent::kRepaint)
    {
        // Nothing is painted over the modal window, so its controls may show hover.
        GetSharedGUIState().hoverAllowed = 1;
        if (GUIWindow* modalWindow = windows.modalWindow)
        {
            windows.Pin(*modalWindow);
            RunWindowGUI(state, *modalWindow);
            windows.Unpin(*modalWindow);
        }
    }
    if (type != InputEvent::kLayout)
        ReleaseWindowHandles(windows);
}

Rectf GUIWindows::GetWindowRect(const GUIState& state, int32_t id)
{
    if (state.windowState == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const GUIWindow* window = FindWindow(*state.windowState, id);
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Works on modal and non-modal windows. A changed rect also outlives the next DoWindow, through
// the moved flag; an equal one leaves the flag alone, so the script's rect is taken as usual.
void GUIWindows::MoveWindow(GUIState& state, int32_t id, const Rectf& rect)
{
    if (state.windowState == nullptr)
        return;
    GUIWindow* window = FindWindow(*state.windowState, id);
    if (window == nullptr)
        return;
    // Written as "not equal" so that a NaN always counts as a change.
    const Rectf& current = window->rect;
    if (!(current.x == rect.x) || !(current.y == rect.y) || !(current.width == rect.width) || !(current.height == rect.height))
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GUIWindows::GetWindowsBounds(const GUIState& state)
{
    if (state.windowState == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // The far edges of the start, x + width and y + height, are 0.
    Rectf bounds(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    auto merge = [&bounds](const Rectf& r) {
        // Held in locals because the far edges below are still worked out from the old bounds.x
        // and bounds.y.
        const float x = std::min(bounds.x, r.x);
        const float y = std::min(bounds.y, r.y);
        // Windows (10, 10, 100, 50) and (60, 40, 100, 100) give first (10, 10, 100, 50), then a
        // width of max(110, 160) - 10 = 150 and a height of max(60, 140) - 10 = 130.
        bounds.width = std::max(bounds.x + bounds.width, r.x + r.width) - x;
        bounds.height = std::max(bounds.y + bounds.height, r.y + r.height) - y;
        bounds.x = x;
        bounds.y = y;
    };
    for (const GUIWindow* window : state.windowState->windows)
        merge(window->rect);
    if (state.windowState->modalWindow != nullptr)
        merge(state.windowState->modalWindow->rect);
    return bounds;
}

GUIWindow* GUIWindows::GetFocusedWindow(const GUIState& state)
{
    GUIWindowState* windows = state.windowState;
    if (windows == nullptr)
        return nullptr;
    if (GUIWindow* window = FindInWindows(*windows, windows->focusedWindowID))
        return window;
    return windows->modalWindow != nullptr && windows->modalWindow->id == windows->focusedWindowID ? windows->modalWindow : nullptr;
}

GUIWindow* GUIWindows::GetCurrentWindow(const GUIState& state)
{
    return state.windowState != nullptr ? state.windowState->currentWindow : nullptr;
}

bool GUIWindows::HasModalWindow(const GUIState& state) { return state.windowState != nullptr && state.windowState->modalWindow != nullptr; }

// The windows keep their rect, order and control IDs. Until DoWindow supplies a function again,
// BeginWindows passes them over.
void GUIWindows::ReleaseWindowHandles(GUIWindowState& windowState)
{
    for (GUIWindow* window : windowState.windows)
        window->ReleaseHandles();
    if (windowState.modalWindow != nullptr)
        windowState.modalWindow->ReleaseHandles();
}
} // namespace morix
