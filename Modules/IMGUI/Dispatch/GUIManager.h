#pragma once
// The immediate-mode GUI's dispatch: the behaviours whose scripts define OnGUI, and for every
// queued input event and every display repaint their OnGUI calls, with a layout pass first, in
// depth order (front to back for input, stopping at the first that uses the event; back to
// front for repaint), the windows at their place among them, and tab moving keyboard focus.
// Used input events leave the queue.
//
// Behaviours join through the module interface (their embedded GUI node) and leave by unlinking
// it; OnGUI code may make them join or leave during a walk. Entries of one event come from a
// fixed-block pool and are recycled at the start of the next dispatch.
//
// Threads: main thread only; nothing is locked.

#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/State/GUIKeyboardState.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
class MonoBehaviour;
struct ObjectGUIState;

struct GUIObjectEntry : IntrusiveListLinks<GUIObjectEntry>
{
    int32_t depth = 0;
    MonoBehaviour* behaviour = nullptr;
    InstanceID instanceID = 0;
};

class GUIManager
{
public:
    static void Create();
    static void Destroy();

    void AddGUIBehaviour(BehaviourListNode& node) { m_Behaviours.PushBack(node); }
    bool GetDidGUIWindowsEatLastEvent(int displayIndex) const;
    void SetDidGUIWindowsEatLastEvent(bool ate, int displayIndex);
    float GetLastInputEventTime(int displayIndex) const;
    void SetLastInputEventTime(int displayIndex);
    GUIKeyboardState& GetKeyboardState(int displayIndex);
    const InputEvent& GetLastEvent(int displayIndex) const;
    bool GetMouseUsed() const { return m_MouseUsed != 0; }

    // The frame step: every queued event dispatched front to back; used ones removed.
    static void ProcessInputEvents();
    // One display's repaint, after its cameras and overlay canvases.
    static void RepaintDisplay(int displayIndex);
    // Dispatch of one event to its display; the event's type afterwards is 12 when used.
    void DoGUIEvent(InputEvent& event, bool frontToBack);

    size_t GetBehaviourCount() const { return m_Behaviours.CountEntries(); }

    // Made and freed by Create and Destroy only.
    GUIManager() = default;
    ~GUIManager();

private:
    void ClearEntries();
    GUIObjectEntry* AppendEntry(MonoBehaviour* behaviour, InstanceID instanceID, int32_t depth);
    void SortEntries();

    IntrusiveList<BehaviourListNode> m_Behaviours;
    uint8_t m_MouseUsed = 0;
    uint8_t m_WindowsAteLastEvent[kGUIDisplayCount] = {};
    IntrusiveList<GUIObjectEntry> m_Entries;
    float m_LastInputTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvents[kGUIDisplayCount];
    GUIKeyboardState m_KeyboardStates[kGUIDisplayCount];
};

// Null outside the module's lifetime.
GUIManager* GetGUIManager();

// The module interface's run-OnGUI operation: one behaviour's OnGUI for the display's current
// event, inside its clip and state; whether the event is now used.
int32_t RunBehaviourOnGUI(int32_t displayIndex, ObjectGUIState& list, int32_t layoutType, GUISkinMode skinMode, void* onGUIMethod,
                          InstanceID instanceID);
// Live GUI entries handed out by the pool (for leak checks).
size_t GetLiveGUIObjectEntryCount();
} // namespace morix
