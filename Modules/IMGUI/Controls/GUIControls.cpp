/*
 * Hands out control IDs, filters the current event for a control, moves the keyboard focus and
 * runs the native button and label. A button takes an ID, switches on the filtered event type,
 * becomes hot on mouse down and gives that up on mouse up. The hot control lives in the shared GUI
 * state, the keyboard control in the GUI state passed in. Focus moves along the focusable IDs that
 * an ObjectGUIState list has gathered, and handled events are marked used so that later controls
 * leave them alone.
 */
#include "Modules/IMGUI/Controls/GUIControls.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/UTF16String.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Controls/ObjectGUIState.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace
{
// The window whose function runs now gives named controls its ID; -1 outside windows.
int32_t CurrentWindowID(const GUIState& state)
{
    const GUIWindow* window = GUIWindows::GetCurrentWindow(state);
    return window != nullptr ? window->id : -1;
}

// A focused window's own list comes before the state's current list. The result can be null when
// there is neither.
ObjectGUIState* FocusList(GUIState& state)
{
    if (GUIWindow* focused = GUIWindows::GetFocusedWindow(state))
        return &focused->objectGUIState;
    return state.objectGUIState;
}

// Mouse types: down, up, move, drag and the two touch-like types 20 and 21.
bool IsMouseType(InputEvent::Type type) { return type <= InputEvent::kMouseDrag || type == 20 || type == 21; }
} // namespace

int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect)
{
    // A pending control name is left waiting on this path, as a permanent ID does not consume it.
    if (state.objectGUIState == nullptr)
        return GetPermanentControlID();
    const int32_t id = GetNextControlID(*state.objectGUIState, state, hint, focusType, rect);
    // The name serves one ID only. It is deleted once bound, or the next control would take it
    // too.
    if (state.nextControlName != nullptr)
    {
        if (state.namedControls == nullptr)
            state.namedControls = MORIX_NEW(GUINamedControls, kMemEditorGui);
        state.namedControls->Bind(state.nextControlName->c_str(), id, CurrentWindowID(state));
        MORIX_DELETE(state.nextControlName, kMemEditorGui);
        state.nextControlName = nullptr;
    }
    return id;
}

InputEvent::Type GetEventTypeForGUI(const GUIState& state, const InputEvent& event)
{
    const InputEvent::Type type = event.type;
    // A disabled GUI still lays out and repaints, so its controls stay visible, but input reaches
    // them as ignore.
    if (state.enabled == 0)
        return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed ? type : InputEvent::kIgnore;
    if (state.clipState.GetEnabled())
        return type;
    // With the clip not enabled, only these pointer events are hidden; keys, scrolling, moves and
    // drags still pass.
    switch (type)
    {
        case InputEvent::kMouseDown:
        case InputEvent::kMouseUp:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case InputEvent::kMouseEnterWindow: return InputEvent::kIgnore;
        default: return type;
    }
}

// While a control is hot, it keeps receiving the mouse even where the clip is not enabled. With 7
// hot there, a mouse up reaches 7 but becomes ignore for 8, so 7 can end its drag.
InputEvent::Type GetEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID)
{
    const int32_t hot = state.sharedState != nullptr ? state.sharedState->hotControl : GetSharedGUIState().hotControl;
    if (hot == 0)
        return GetEventTypeForGUI(state, event);
    const InputEvent::Type type = event.type;
    if (type > 21)
        return type;
    if (IsMouseType(type))
    {
        if (state.enabled == 0)
            return InputEvent::kIgnore;
        // Where the clip is enabled, other controls see the event as well, which is why a control
        // must compare its ID with the hot one itself.
        return state.clipState.GetEnabled() || controlID == hot ? type : InputEvent::kIgnore;
    }
    if (type == InputEvent::kKeyDown || type == InputEvent::kKeyUp || type == InputEvent::kScrollWheel)
    {
        if (state.enabled == 0)
            return InputEvent::kIgnore;
        // Keys and scrolling also reach the control with keyboard focus, even when another one is
        // hot.
        return state.clipState.GetEnabled() || controlID == hot || controlID == state.keyboardControl ? type : InputEvent::kIgnore;
    }
    return type;
}

// Moves within the list that has the focus, then on to the next list with a focusable control,
// wrapping round. Only keyboardControl is written; the lists' own focus marks stay as they are.
void CycleKeyboardFocus(GUIState& state, ObjectGUIState* const* lists, size_t count, bool forward)
{
    if (count == 0)
        return;
    const int n = static_cast<int>(count);
    int k = -1;
    for (int i = 0; i < n; ++i)
        if (lists[i] != nullptr && lists[i]->hasKeyboardFocus != 0)
        {
            k = i;
            break;
        }
    // Stays 0, which clears the focus, when no list has a focusable control.
    int32_t answer = 0;
    if (forward)
    {
        if (k >= 0 && lists[k]->nextFocusable != -1)
            answer = lists[k]->nextFocusable;
        else
        {
            // The n steps end at list k itself, so a single list wraps to its own first control.
            // With 3 lists and the focus in list 2, the order tried is 0, 1, 2.
            const int start = k >= 0 ? (k + 1) % n : 0;
            for (int step = 0; step < n; ++step)
            {
                const ObjectGUIState* list = lists[(start + step) % n];
                if (list != nullptr && list->firstFocusable != -1)
                {
                    answer = list->firstFocusable;
                    break;
                }
            }
        }
    }
    else
    {
        if (k >= 0 && lists[k]->previousFocusable != -1)
            answer = lists[k]->previousFocusable;
        else
        {
            const int start = k >= 0 ? k - 1 : n - 1;
            for (int step = 0; step < n; ++step)
            {
                // The remainder of a negative number is negative in C++, hence the added n. With 3
                // lists and k = 0, start is -1 and the order tried is 2, 1, 0.
                const ObjectGUIState* list = lists[((start - step) % n + n) % n];
                if (list != nullptr && list->lastFocusable != -1)
                {
                    answer = list->lastFocusable;
                    break;
                }
            }
        }
    }
    state.keyboardControl = answer;
}

// Without fallback the focus can leave the list at its end; with it, the focus wraps to the list's
// other end.
int32_t SetKeyboardControlToIDListEnd(GUIState& state, ObjectGUIState* list, bool forward, bool fallback)
{
    if (list == nullptr)
        return 0;
    int32_t taken;
    if (list->hasKeyboardFocus != 0)
    {
        if (forward)
            taken = list->nextFocusable == -1 && fallback ? list->firstFocusable : list->nextFocusable;
        else
            taken = list->previousFocusable == -1 && fallback ? list->lastFocusable : list->previousFocusable;
    }
    else
        taken = forward ? list->firstFocusable : list->lastFocusable;
    // The -1 mark is not stored as a control ID. Tabbing forward from the last control without
    // fallback stores 0 and returns -1, which tells the caller which way the focus left.
    state.keyboardControl = taken == -1 ? 0 : taken;
    if (taken == -1)
        return forward ? -1 : -2;
    return taken;
}

int32_t CheckForTabEvent(GUIState& state, InputEvent& event)
{
    // Masking out bit 16 lets both 9 (tab) and 25 through. The direction comes from the shift
    // modifier, not from the character.
    if (state.objectGUIState == nullptr || event.type != InputEvent::kKeyDown || (event.character & ~uint16_t(16)) != 9)
        return 0;
    const int32_t answer = SetKeyboardControlToIDListEnd(state, FocusList(state), (event.modifiers & InputEvent::kShift) == 0, false);
    // The key is consumed even when no control took the focus.
    event.type = InputEvent::kUsed;
    return answer;
}

namespace
{
// The keyboard control becomes the list's first or last focusable control ever (0 for none).
int32_t SetKeyboardControlToEverFocusable(GUIState& state, int32_t ObjectGUIState::*end)
{
    ObjectGUIState* list = FocusList(state);
    // Without a list the keyboard control stays as it was, whereas a list with no focusable
    // control clears it.
    if (list == nullptr)
        return 0;
    const int32_t id = list->*end == -1 ? 0 : list->*end;
    state.keyboardControl = id;
    return id;
}
} // namespace

int32_t SetKeyboardControlToFirstControlID(GUIState& state)
{
    return SetKeyboardControlToEverFocusable(state, &ObjectGUIState::firstFocusableEver);
}

int32_t SetKeyboardControlToLastControlID(GUIState& state)
{
    return SetKeyboardControlToEverFocusable(state, &ObjectGUIState::lastFocusableEver);
}

bool HasFocusableControls(GUIState& state)
{
    const ObjectGUIState* list = FocusList(state);
    return list != nullptr && list->firstFocusableEver != -1;
}

// An unknown name clears the keyboard focus and passes window -1, the same window ID that controls
// named outside windows carry. A null name is looked up as an empty one.
void FocusNamedControl(GUIState& state, const char* name)
{
    const GUINamedControl* entry = state.namedControls != nullptr ? state.namedControls->Find(name != nullptr ? name : "") : nullptr;
    state.keyboardControl = entry != nullptr ? entry->controlID : 0;
    GUIWindows::FocusWindow(state, entry != nullptr ? entry->windowID : -1);
}

// The first entry with the focused ID wins; with no match the result is an empty string.
String GetNameOfFocusedControl(GUIState& state)
{
    if (state.namedControls != nullptr)
        for (const GUINamedControl& entry : state.namedControls->entries)
            if (entry.controlID == state.keyboardControl)
                return String(entry.name.c_str(), kMemString);
    return String(kMemString);
}

void SetHotControl(int32_t controlID)
{
    if (controlID != 0)
        InvokeTakeCapture();
    else
        InvokeRemoveCapture();
    GetSharedGUIState().hotControl = controlID;
}

int32_t GetHotControl() { return GetSharedGUIState().hotControl; }

bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, GUIStyle* style)
{
    return DoButton(state, GetControlID(state, kGUIButtonHint, kGUIFocusNative, &rect), rect, content, style);
}

// True only for the event that completes a click: a mouse up inside after a mouse down inside, or
// space with keyboard focus.
bool DoButton(GUIState& state, int32_t controlID, const Rectf& rect, const GUIContent& content, GUIStyle* style)
{
    InputEvent& event = *state.event;
    switch (GetEventTypeForControl(state, event, controlID))
    {
        case InputEvent::kMouseDown:
            if (GUIRectContains(rect, event.mousePosition))
            {
                SetHotControl(controlID);
                event.type = InputEvent::kUsed;
            }
            return false;
        case InputEvent::kMouseUp:
            if (GetHotControl() != controlID)
                return false;
            // The hot control is given up before the rect test, so a release outside also ends the
            // capture, though it is no click.
            SetHotControl(0);
            event.type = InputEvent::kUsed;
            if (!GUIRectContains(rect, event.mousePosition))
                return false;
            state.changed = 1;
            return true;
        case InputEvent::kMouseDrag:
            if (GetHotControl() == controlID)
                event.type = InputEvent::kUsed;
            return false;
        case InputEvent::kKeyDown:
            if (event.character == 32 && state.keyboardControl == controlID)
            {
                event.type = InputEvent::kUsed;
                state.changed = 1;
                return true;
            }
            return false;
        case InputEvent::kRepaint: DrawGUIStyleControl(state, style, rect, content, controlID, false); return false;
        default: return false;
    }
}

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, GUIStyle* style)
{
    InputEvent& event = *state.event;
    // A label takes no ID and reads the raw event type, so it reacts to nothing but repaint.
    if (event.type != InputEvent::kRepaint)
        return;
    DrawGUIStyle(state, style, rect, content, false, false, false, false);
    // The mouse must also be inside the visible clip, or a label scrolled out of view would still
    // show its tooltip.
    if (!content.tooltip.IsEmpty() && GUIRectContains(rect, event.mousePosition) &&
        GUIRectContains(state.clipState.GetVisibleRect(), event.mousePosition))
        state.SetMouseTooltip(content.tooltip);
}
} // namespace morix
