/*
 * Gives controls stable IDs by matching each request, in call order, against the records of
 * earlier passes. On key-down it also notes the focusable neighbours of the control with keyboard
 * focus.
 */
#include "Modules/IMGUI/Controls/ObjectGUIState.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
int32_t GetNextControlID(ObjectGUIState& list, GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect)
{
    const InputEvent::Type type = state.event != nullptr ? state.event->type : InputEvent::kIgnore;
    // A used event neither reads nor advances the list.
    if (type == InputEvent::kUsed)
        return -1;
    const bool focusable = IsFocusableType(focusType);
    GUIControlRecord* record = nullptr;
    int32_t id = 0;
    // Takes the first record with this hint from the read position on, skipping controls absent in
    // this pass. With hints 5, 7, 9, asking for 7 moves the position to 2; asking for 5 then finds
    // nothing and adds a record.
    for (size_t i = static_cast<size_t>(list.readPosition); i < list.records.size(); ++i)
    {
        if (list.records[i].hint != hint)
            continue;
        list.readPosition = static_cast<int32_t>(i + 1);
        if (list.records[i].controlID != 0)
        {
            record = &list.records[i];
            id = record->controlID;
        }
        break;
    }
    if (record == nullptr)
    {
        id = GetPermanentControlID();
        GUIControlRecord added;
        added.hint = hint;
        added.controlID = id;
        added.focusable = focusable ? 1 : 0;
        list.records.push_back(added);
        list.readPosition = static_cast<int32_t>(list.records.size());
        // Taken after the append, which may move the records.
        record = &list.records.back();
        if (focusable)
        {
            if (list.firstFocusableEver == -1)
                list.firstFocusableEver = id;
            list.lastFocusableEver = id;
        }
    }
    if (type == InputEvent::kKeyDown && state.enabled == 1)
    {
        if (!focusable)
        {
            if (id == state.keyboardControl)
            {
                list.tabState = 2;
                list.hasKeyboardFocus = 1;
            }
        }
        else
        {
            // State 1 looks for the focused control, 2 awaits the next focusable one, 3 has it.
            // For IDs 11, 12, 13 with focus on 12: previous 11, next 13.
            if (list.tabState == 1)
            {
                if (list.firstFocusable == -1)
                    list.firstFocusable = id;
                if (id == state.keyboardControl)
                {
                    list.tabState = 2;
                    list.hasKeyboardFocus = 1;
                }
                else
                    list.previousFocusable = id;
            }
            else if (list.tabState == 2)
            {
                list.nextFocusable = id;
                list.tabState = 3;
            }
            list.lastFocusable = id;
        }
    }
    // Layout rects are not final, so they are not stored.
    if (rect != nullptr && type != InputEvent::kLayout && focusable)
        record->rect = *rect;
    return id;
}

ObjectGUIState* CreateObjectGUIState() { return MORIX_NEW(ObjectGUIState, kMemEditorGui); }

void DestroyObjectGUIState(ObjectGUIState* list)
{
    if (list != nullptr)
        MORIX_DELETE(list, kMemEditorGui);
}
} // namespace morix
