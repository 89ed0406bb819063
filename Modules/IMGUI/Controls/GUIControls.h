#pragma once
// Control IDs, the event type a control sees, keyboard focus (tab cycling, names, first and
// last focusable), the hot control, and the two controls built natively: the button and the
// label with its tooltip.
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Foundation/Strings/String.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"

namespace morix
{
struct GUIState;
struct GUIContent;
struct ObjectGUIState;
struct GUIStyle;

constexpr int32_t kGUIButtonHint = 2001146706;
constexpr int32_t kGUIToggleHint = -1784436876;

// A permanent ID without a running OnGUI; else the current list's next ID. A pending control
// name is bound to the new ID.
int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect = nullptr);

InputEvent::Type GetEventTypeForGUI(const GUIState& state, const InputEvent& event);
InputEvent::Type GetEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID);

// Tab across the dispatch's lists (null entries are skipped as lists without focusables).
void CycleKeyboardFocus(GUIState& state, ObjectGUIState* const* lists, size_t count, bool forward);
// The taken ID; -1 forward and -2 backward when nothing takes focus; 0 without a list.
int32_t SetKeyboardControlToIDListEnd(GUIState& state, ObjectGUIState* list, bool forward, bool fallback);
// 0 outside OnGUI or for anything but a tab key-down; else the move inside the focused list
// (the event becomes used).
int32_t CheckForTabEvent(GUIState& state, InputEvent& event);
int32_t SetKeyboardControlToFirstControlID(GUIState& state);
int32_t SetKeyboardControlToLastControlID(GUIState& state);
bool HasFocusableControls(GUIState& state);

void FocusNamedControl(GUIState& state, const char* name);
String GetNameOfFocusedControl(GUIState& state);

// Takes or removes the script's mouse capture first, then stores the ID.
void SetHotControl(int32_t controlID);
int32_t GetHotControl();

bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, GUIStyle* style);
bool DoButton(GUIState& state, int32_t controlID, const Rectf& rect, const GUIContent& content, GUIStyle* style);
void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, GUIStyle* style);
// The toggle's new value; the form without an ID takes one with the toggle's hint.
bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, GUIStyle* style, int32_t controlID);
bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, GUIStyle* style);
} // namespace morix
