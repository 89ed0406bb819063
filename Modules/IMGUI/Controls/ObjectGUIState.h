#pragma once
// Control IDs of one control-ID list (a behaviour's, a window's or a script's ObjectGUIState):
// a control finds its ID again from pass to pass by its hint and its place among the controls
// with that hint, so IDs stay stable while the sequence of hints up to it is the same. New IDs
// are permanent IDs. On key-down the same request keeps the pass's tab search up to date.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

namespace morix
{
struct GUIState;

// Focus types: 1 makes a control keyboard-focusable; 0 and 2 do not (any other value does).
constexpr int32_t kGUIFocusPassive = 2;
constexpr int32_t kGUIFocusKeyboard = 1;
constexpr int32_t kGUIFocusNative = 0;
inline bool IsFocusableType(int32_t focusType) { return focusType != 0 && focusType != 2; }

// -1 during a used event (nothing allocated). The rect is stored except on layout and used events.
int32_t GetNextControlID(ObjectGUIState& list, GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect = nullptr);
// A list for a script's own ObjectGUIState object, and its release (null is ignored).
ObjectGUIState* CreateObjectGUIState();
void DestroyObjectGUIState(ObjectGUIState* list);
} // namespace morix
