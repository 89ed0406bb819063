// The native toggle: a click (mouse down then up inside) or space with keyboard focus flips the
// value; a release outside keeps it but still ends the capture.
#include "Modules/IMGUI/Controls/GUIControls.h"

#include "Modules/IMGUI/Controls/ObjectGUIState.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
// Keeps no value of its own: the caller must store the result and pass it in on the next call.
// Each event that flips nothing returns the value unchanged.
bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, GUIStyle* style, int32_t controlID)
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
            return value;
        case InputEvent::kMouseUp:
            // Mouse events can reach this toggle while another control is hot, so only the one
            // that took the mouse down may answer the release.
            if (GetHotControl() != controlID)
                return value;
            SetHotControl(0);
            event.type = InputEvent::kUsed;
            if (!GUIRectContains(rect, event.mousePosition))
                return value;
            // A true value pressed and released inside returns false here, and the changed flag
            // tells the caller that this event made an edit.
            state.changed = 1;
            return !value;
        case InputEvent::kMouseDrag:
            if (GetHotControl() == controlID)
                event.type = InputEvent::kUsed;
            return value;
        case InputEvent::kKeyDown:
            if (event.character == 32 && state.keyboardControl == controlID)
            {
                event.type = InputEvent::kUsed;
                state.changed = 1;
                return !value;
            }
            return value;
        // Paints the value passed in, so a flip shows at the next repaint that gets the new value.
        case InputEvent::kRepaint: DrawGUIStyleControl(state, style, rect, content, controlID, value); return value;
        default: return value;
    }
}

bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, GUIStyle* style)
{
    return DoToggle(state, rect, value, content, style, GetControlID(state, kGUIToggleHint, kGUIFocusNative, &rect));
}
} // namespace morix
