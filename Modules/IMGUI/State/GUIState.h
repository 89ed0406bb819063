#pragma once
// The immediate-mode GUI state of each display (0 to 7): the GUI colours, enabled, changed and
// depth flags scripts set, the keyboard control, the tooltips, the running OnGUI's control-ID
// list, the clip stack and the event the GUI code of that display sees. One SharedGUIState
// serves all displays (permanent control IDs, the hot control, hover and suspend flags).
//
// The dispatch pushes the event's display on the current-display stack for the time of one
// event, so GetCurrentGUIState finds that display's state; outside a dispatch (a script call
// from Update) it answers display 0's. Display indices come from events, which scripts can set:
// an index outside 0 to 7 reads display 0's state and is never used to index the table.
//
// Threads: main thread only; nothing is locked.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Strings/String.h"
#include "Modules/IMGUI/State/GUIClipState.h"

namespace morix
{
class InputEvent;
class UTF16String;
struct ObjectGUIState;
struct GUIWindowState;

constexpr int kGUIDisplayCount = 8;
constexpr int kGUIDisplayStackDepth = 128;
inline bool IsGUIDisplayIndex(int displayIndex) { return displayIndex >= 0 && displayIndex < kGUIDisplayCount; }

struct SharedGUIState
{
    int32_t nextPermanentControlID = 1;
    int32_t hotControl = 0;
    uint8_t hoverAllowed = 1;
    uint8_t suspended = 0;
};

// Control names bound to control IDs, ordered byte-wise by name (a prefix first).
struct GUINamedControl
{
    String name{kMemEditorGui};
    int32_t controlID = 0;
    int32_t windowID = -1;
};
struct GUINamedControls
{
    dynamic_array<GUINamedControl> entries{kMemEditorGui};

    // The entry of the name, or null.
    GUINamedControl* Find(const char* name);
    // Binds the name to the ID after removing any other name bound to that ID.
    void Bind(const char* name, int32_t controlID, int32_t windowID);
};

struct GUIState
{
    int32_t keyboardControl = 0;
    GUINamedControls* namedControls = nullptr;
    GUIWindowState* windowState = nullptr;
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t showKeyboardControl = 1;
    String* nextControlName = nullptr;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* keyboardTooltip = nullptr;
    ObjectGUIState* objectGUIState = nullptr;
    GUIClipState clipState;
    int32_t mouseUsed = 0;
    SharedGUIState* sharedState = nullptr;
    InputEvent* event = nullptr;
    uint8_t ownsEvent = 0;
    int32_t onGUINesting = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex = 0;

    // Makes the display's state, stores it in the table (an existing one stays) and links the
    // shared state. An index outside 0 to 7 makes nothing and answers display 0's state.
    static GUIState& Create(int displayIndex);
    // Frees every state and the shared state (module clean-up).
    static void DestroyAll();

    // Makes the script's master event current for the display, then copies the event in.
    void SetEvent(const InputEvent& source);
    // Uses an outside record from now on; the state's own record is freed, the outside one
    // never.
    void SetEventPointer(InputEvent* record);

    void BeginOnGUI(ObjectGUIState& list);
    void EndOnGUI();

    void SetNextControlName(const char* name);
    void SetMouseTooltip(const UTF16String& text);
    void SetKeyboardTooltip(const UTF16String& text);
    void SetPixelsPerPoint(float value) { pixelsPerPoint = value; }
};

// The display's state (made when missing); an index outside 0 to 7 gives display 0's.
GUIState& GetGUIState(int displayIndex);
// The state of the display on top of the current-display stack, display 0's when it is empty.
GUIState& GetCurrentGUIState();
// A push past 128 displays is refused with an error; the stack is unchanged.
bool PushGUIDisplay(int displayIndex);
// The popped display; -1 on an empty stack.
int PopGUIDisplay();
int GetCurrentGUIDisplay();
int GetGUIDisplayStackSize();

// Made on first request with its initial values.
SharedGUIState& GetSharedGUIState();
// Frees the shared record; the next request makes a fresh one (the states are relinked).
void DestroySharedGUIState();
// Every state using the record as an outside event gets a record of its own again (the record
// is about to be freed, or the scripting domain that owns it goes).
void ForgetGUIStateEvent(const InputEvent* record);
void ForgetAllOutsideGUIStateEvents();
// The next permanent control ID, then incremented.
int32_t GetPermanentControlID();
// A display's window state is made and run by the windows above (Controls/GUIWindows.h); the
// GUI and keyboard states only carry it, and end its event and free it through this record,
// which the windows install when they make the first window state. Without it nothing runs.
struct GUIWindowStateHooks
{
    void (*endEvent)(GUIWindowState& windowState) = nullptr;
    void (*destroy)(GUIWindowState* windowState) = nullptr;
};
void SetGUIWindowStateHooks(const GUIWindowStateHooks* hooks);
const GUIWindowStateHooks* GetGUIWindowStateHooks();
// The record's two calls; null and a missing record do nothing.
void EndGUIWindowStateEvent(GUIWindowState* windowState);
void DestroyGUIWindowState(GUIWindowState* windowState);
} // namespace morix
