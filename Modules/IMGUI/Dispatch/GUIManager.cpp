/*
 * Input events and repaints share one path here: both ProcessInputEvents and RepaintDisplay hand
 * an event to DoGUIEvent. That first calls the behaviours without GUI layout, then runs a layout
 * pass over the others to learn each one's depth, sorts the resulting entries, and walks them
 * forwards for input or backwards for repaint. Per display, keyboard state is loaded into the
 * GUIState before the calls and saved back after them. Script code can destroy behaviours or the
 * whole module in between, so entries carry an instance ID that is looked up again before each
 * call. RunBehaviourOnGUI is the innermost step, bracketing a single managed OnGUI call.
 */
#include "Modules/IMGUI/Dispatch/GUIManager.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Runtime/UserInput/InputManager.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace
{
GUIManager* s_Manager = nullptr;
// Raised by AppendEntry and lowered by ClearEntries. Entries outlive the dispatch that made them,
// so a nonzero count between events is normal; it drops to zero once the manager is destroyed.
size_t s_LiveEntries = 0;

// One entry per block, 32,768-byte bubbles.
struct GUIObjectEntryPool
{
    GUIObjectEntryPool() { pool.Init(kMemPoolAlloc, "PoolAlloc", sizeof(GUIObjectEntry), 32768, alignof(GUIObjectEntry)); }
    FixedBlockPool pool;
};
StaticObject<GUIObjectEntryPool> s_EntryPool(kMemPoolAlloc, "IMGUI", "GUIObjectEntryPool", kRuntimeInitializeOrderAfterDefault);

float SecondsSinceStart()
{
    // Without a time manager the time reads as 0 instead of failing.
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? static_cast<float>(time->SecondsSinceStart()) : 0.0f;
}

bool IsCursorLocked()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr && screen->GetLockCursor() == kCursorLocked;
}

// An entry whose behaviour was destroyed meanwhile is skipped; ID 0 is always called.
bool IsEntryAlive(InstanceID instanceID) { return instanceID == 0 || FindInInstanceIDMap(instanceID, false) != nullptr; }

// The ID is looked up before the pointer is followed, because the behaviour may have been
// destroyed since it was collected and the pointer would then dangle. A skipped entry reports the
// event as not used.
bool CallEntry(MonoBehaviour* behaviour, InstanceID instanceID, int32_t layoutType, int32_t displayIndex)
{
    if (behaviour == nullptr || !IsEntryAlive(instanceID))
        return false;
    return behaviour->DoGUI(layoutType, 0, displayIndex) != 0;
}

// Null for an entry whose behaviour is gone, so the array DoGUIEvent builds for the tab search can
// contain nulls.
ObjectGUIState* GetEntryGUIState(const GUIObjectEntry& entry)
{
    if (entry.behaviour == nullptr || !IsEntryAlive(entry.instanceID))
        return nullptr;
    return &entry.behaviour->GetOrCreateGUILayoutCache();
}

// The ID is taken together with the pointer while the behaviour is known to be alive; later it is
// the only means of telling whether the pointer still holds.
struct CollectedCall
{
    MonoBehaviour* behaviour;
    InstanceID instanceID;
};

// The display's behaviours: those without GUI layout are called at once (whether one used the
// event is returned), the others collected for the layout pass. The walk moves each node back
// before looking at it, so OnGUI code may add or remove behaviours meanwhile.
bool CollectGUIBehaviours(IntrusiveList<BehaviourListNode>& behaviours, int display, dynamic_array<CollectedCall>& collected)
{
    bool usedEarly = false;
    // A behaviour added during the walk lands in the caller's list, not in this one, so it waits
    // for the next event and the loop is bound to end. One that unlinks itself simply leaves
    // whichever list it is in.
    IntrusiveList<BehaviourListNode> pending;
    pending.SpliceToEnd(behaviours);
    while (!pending.IsEmpty())
    {
        BehaviourListNode* node = pending.First();
        behaviours.PushBack(*node);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(node->behaviour);
        // The mode is a bit mask of displays: display 2 tests the bit with value 4. A behaviour
        // without that bit stays in the list but is not called for this event.
        if (behaviour == nullptr || (static_cast<uint32_t>(behaviour->GetGUILayoutMode()) & (1u << display)) == 0)
            continue;
        if (!behaviour->GetUseGUILayout())
        {
            // Once one of these has used the event, the remaining ones without layout are passed
            // over, while those with layout are still collected. Layout type 0 marks a call
            // without layout; CallEntry's callers pass 1.
            if (!usedEarly)
                usedEarly = behaviour->DoGUI(0, 0, display) != 0;
            continue;
        }
        collected.push_back({behaviour, behaviour->GetInstanceID()});
    }
    return usedEarly;
}

// Front to back: the entries take the event in turn until one uses it; whether one did.
bool DispatchFrontToBack(GUIState& state, IntrusiveList<GUIObjectEntry>& entries, bool modal, int display)
{
    // Without a modal window, the windows share the turn of the first entry with a depth above 0,
    // or of the last entry if there is none. With depths -1, 0, 2, 5 that is the entry of depth 2,
    // so -1 and 0 get the event before any window does. A modal window takes its turn at the very
    // first entry.
    bool windowsDone = false;
    for (GUIObjectEntry* entry = entries.First(); entry != entries.End(); entry = entry->next)
    {
        // The windows take the event at one entry only.
        const bool windowsHere = !windowsDone && (modal ? entry == entries.First() : (entry->next == entries.End() || entry->depth > 0));
        if (windowsHere)
        {
            windowsDone = true;
            GUIWindows::BeginWindows(state, true, !modal);
        }
        const bool called = CallEntry(entry->behaviour, entry->instanceID, 1, display);
        // Runs before the result is looked at, so BeginWindows is matched by EndWindows even when
        // this entry used the event.
        if (windowsHere)
            GUIWindows::EndWindows(state, !modal);
        if (called)
            return true;
    }
    return false;
}

// Back to front: every entry paints, the windows after the last entry below them, a modal
// window over all.
void RepaintBackToFront(GUIState& state, IntrusiveList<GUIObjectEntry>& entries, InputEvent& event, bool modal, int display)
{
    GUIWindows::BeginWindows(state, true, !modal);
    bool windowsPainted = false;
    // The list is ordered by ascending depth, so walking it from the end paints the largest depth
    // first and the smallest on top.
    for (GUIObjectEntry* entry = entries.End()->previous; entry != entries.End(); entry = entry->previous)
    {
        CallEntry(entry->behaviour, entry->instanceID, 1, display);
        GUIObjectEntry* following = entry->previous;
        const bool lastToCall = following == entries.End();
        // Mirrors the place chosen in DispatchFrontToBack. With depths -1, 0, 2, 5 the order is 5,
        // 2, windows, 0, -1; with only -1 and 0 the windows come between the two, and with a
        // single entry after it.
        if (!windowsPainted && (lastToCall || following->depth < 1))
        {
            // The windows are drawn outside any behaviour's OnGUI, so no clip state is open at
            // this point and one is opened just for them.
            state.clipState.BeginOnGUI(event);
            GUIWindows::EndWindows(state, !modal);
            state.clipState.EndOnGUI(event);
            windowsPainted = true;
        }
    }
    if (modal)
    {
        state.clipState.BeginOnGUI(event);
        GUIWindows::RepaintModalWindow(state);
        state.clipState.EndOnGUI(event);
    }
}
} // namespace

GUIManager* GetGUIManager() { return s_Manager; }

size_t GetLiveGUIObjectEntryCount() { return s_LiveEntries; }

void GUIManager::Create()
{
    // A second call changes nothing, so the hooks, states and suspend callbacks are set up once
    // per lifetime.
    if (s_Manager != nullptr)
        return;
    // The hooks go in before the manager exists. That works because both static callbacks return
    // at once while GetGUIManager answers null.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr)
    {
        if (frame->SetFrameCallback != nullptr)
            frame->SetFrameCallback(kPlayerLoopIMGUIDispatchEvents, &GUIManager::ProcessInputEvents);
        if (frame->SetGUIRepaintHook != nullptr)
            frame->SetGUIRepaintHook(&GUIManager::RepaintDisplay);
    }
    s_Manager = MORIX_NEW(GUIManager, kMemEditorGui);
    for (int display = 0; display < kGUIDisplayCount; ++display)
        GUIState::Create(display);
    RegisterGUISuspendCallbacks();
}

void GUIManager::Destroy()
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr)
    {
        // A slot is cleared only while it still holds this module's function, so a callback
        // installed by someone else in the meantime stays.
        if (frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr &&
            frame->GetFrameCallback(kPlayerLoopIMGUIDispatchEvents) == &GUIManager::ProcessInputEvents)
            frame->SetFrameCallback(kPlayerLoopIMGUIDispatchEvents, nullptr);
        if (frame->SetGUIRepaintHook != nullptr && frame->GetGUIRepaintHook != nullptr &&
            frame->GetGUIRepaintHook() == &GUIManager::RepaintDisplay)
            frame->SetGUIRepaintHook(nullptr);
    }
    // Create registers these callbacks only together with a manager, so they are removed only when
    // there is one.
    if (s_Manager != nullptr)
        UnregisterGUISuspendCallbacks();
    // Runs even without a manager, which is why the null check follows it.
    GUIState::DestroyAll();
    if (s_Manager == nullptr)
        return;
    MORIX_DELETE(s_Manager, kMemEditorGui);
    s_Manager = nullptr;
}

GUIManager::~GUIManager()
{
    for (GUIKeyboardState& keyboard : m_KeyboardStates)
        keyboard.Destroy();
    ClearEntries();
    // The nodes belong to their behaviours and are only unlinked, not freed; a node left linked
    // would point into the freed list head.
    m_Behaviours.UnlinkAll();
}

bool GUIManager::GetDidGUIWindowsEatLastEvent(int displayIndex) const
{
    // An index outside the displays reads as false, and the setter ignores it, whereas the time,
    // keyboard and last-event accessors fall back to display 0.
    return IsGUIDisplayIndex(displayIndex) && m_WindowsAteLastEvent[displayIndex] != 0;
}

void GUIManager::SetDidGUIWindowsEatLastEvent(bool ate, int displayIndex)
{
    if (IsGUIDisplayIndex(displayIndex))
        m_WindowsAteLastEvent[displayIndex] = ate ? 1 : 0;
}

float GUIManager::GetLastInputEventTime(int displayIndex) const
{
    return m_LastInputTime[IsGUIDisplayIndex(displayIndex) ? displayIndex : 0];
}

void GUIManager::SetLastInputEventTime(int displayIndex)
{
    m_LastInputTime[IsGUIDisplayIndex(displayIndex) ? displayIndex : 0] = SecondsSinceStart();
}

GUIKeyboardState& GUIManager::GetKeyboardState(int displayIndex)
{
    return m_KeyboardStates[IsGUIDisplayIndex(displayIndex) ? displayIndex : 0];
}

const InputEvent& GUIManager::GetLastEvent(int displayIndex) const
{
    return m_LastEvents[IsGUIDisplayIndex(displayIndex) ? displayIndex : 0];
}

void GUIManager::ClearEntries()
{
    while (!m_Entries.IsEmpty())
    {
        GUIObjectEntry* entry = m_Entries.First();
        // Unlinking comes first because it needs the neighbours' links, which are gone once the
        // block is back in the pool. The destructor is called by hand since the entry was built in
        // pool memory with placement new.
        entry->RemoveFromList();
        entry->~GUIObjectEntry();
        s_EntryPool.GetOrCreate().pool.Free(entry);
        --s_LiveEntries;
    }
}

GUIObjectEntry* GUIManager::AppendEntry(MonoBehaviour* behaviour, InstanceID instanceID, int32_t depth)
{
    void* block = s_EntryPool.GetOrCreate().pool.AllocateBlock();
    // Without a block the behaviour gets no entry: it has had its layout call but is left out of
    // the rest of this dispatch.
    if (block == nullptr)
        return nullptr;
    GUIObjectEntry* entry = new (block) GUIObjectEntry();
    entry->behaviour = behaviour;
    entry->instanceID = instanceID;
    entry->depth = depth;
    m_Entries.PushBack(*entry);
    ++s_LiveEntries;
    return entry;
}

// Insertion sort on the list: stable, and nothing allocated.
void GUIManager::SortEntries()
{
    IntrusiveList<GUIObjectEntry> sorted;
    while (!m_Entries.IsEmpty())
    {
        GUIObjectEntry* entry = m_Entries.First();
        GUIObjectEntry* after = sorted.First();
        // Passing over equal depths is what keeps the sort stable: A3, B1, C3, D1 becomes B1, D1,
        // A3, C3. Behaviours of equal depth therefore keep their calling order.
        while (after != sorted.End() && after->depth <= entry->depth)
            after = after->next;
        entry->RemoveFromList();
        // Links the entry in front of "after". If the walk reached the end marker, this appends
        // it, so no separate case is needed for an empty list or a largest depth.
        entry->previous = after->previous;
        entry->next = after;
        after->previous->next = entry;
        after->previous = entry;
    }
    m_Entries.SpliceToEnd(sorted);
}

void GUIManager::ProcessInputEvents()
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    InputEventQueue& queue = GetInputEventQueue();
    // The newest event of each display is kept before anything is dispatched, since RepaintDisplay
    // builds its event from it. A display without a queued event keeps its previous one. Mouse
    // moves count here although the loop below skips them, so repaints still follow the pointer.
    for (int display = 0; display < kGUIDisplayCount; ++display)
        if (const InputEvent* newest = queue.FindLastForDisplay(display))
            manager->m_LastEvents[display] = *newest;
    // Indices are only noted during the loop; erasing at once would shift the events still to be
    // visited.
    dynamic_array<int> used(kMemDynamicArray);
    for (int i = 0; i < queue.GetCount(); ++i)
    {
        // A copy: the used mark is set on it and not on the queued event.
        InputEvent event = queue.GetEvent(i);
        if (event.type == InputEvent::kMouseMove)
            continue;
        if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp || event.type == InputEvent::kKeyDown)
            manager->SetLastInputEventTime(event.displayIndex);
        manager->DoGUIEvent(event, true);
        if (event.type == InputEvent::kUsed)
            used.push_back(i);
        // OnGUI code may have ended the module.
        manager = GetGUIManager();
        if (manager == nullptr)
            return;
    }
    // From the highest index down, so that an erasure does not move the ones still to come: for 1
    // and 3, event 3 goes first and 1 is still in place. The bound check covers a queue that
    // became shorter during the calls.
    for (size_t i = used.size(); i > 0; --i)
        if (used[i - 1] < queue.GetCount())
            queue.Erase(used[i - 1]);
}

void GUIManager::RepaintDisplay(int displayIndex)
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    if (InputManager* input = InputManagerInstanceUnchecked())
        input->SetTextInputFlag(false);
    // The last event supplies the mouse position and modifiers, and only its display and type are
    // replaced. A display that never had an event starts from a default one.
    InputEvent event = manager->GetLastEvent(displayIndex);
    event.displayIndex = displayIndex;
    event.type = InputEvent::kRepaint;
    manager->DoGUIEvent(event, false);
}

void GUIManager::DoGUIEvent(InputEvent& callerEvent, bool frontToBack)
{
    const int display = IsGUIDisplayIndex(callerEvent.displayIndex) ? callerEvent.displayIndex : 0;
    GUIState& state = GetGUIState(display);
    state.SetEvent(callerEvent);
    InputEvent& event = *state.event;
    event.displayIndex = display;
    // Whether the display was pushed is remembered, because each exit may pop only what this call
    // pushed.
    const bool pushed = PushGUIDisplay(display);
    GUIKeyboardState& keyboard = m_KeyboardStates[display];
    keyboard.LoadIntoState(state);
    state.SetPixelsPerPoint(1.0f);

    // With nobody to call, the keyboard state still goes through its load, save and end steps, and
    // the mouse counts as unused. The event's type is left as it came.
    if (m_Behaviours.IsEmpty())
    {
        keyboard.SaveFromState(state);
        keyboard.EndEvent();
        m_MouseUsed = 0;
        if (pushed)
            PopGUIDisplay();
        return;
    }
    // A locked cursor has no meaningful position, so it is moved far off the screen, where it
    // cannot hover over or hit controls.
    if (IsCursorLocked())
        event.mousePosition = Vector2f(-10000.0f, -10000.0f);

    int tabDirection = 0;
    // Masking out bit 16 lets both 9 (tab) and 25 through. The direction comes from the shift
    // modifier alone. It is worked out now because the event's type changes during the passes.
    if (event.type == InputEvent::kKeyDown && (event.character & ~uint16_t(16)) == 9)
        tabDirection = (event.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    dynamic_array<CollectedCall> collected(kMemDynamicArray);
    collected.reserve(m_Behaviours.CountEntries());
    const bool usedEarly = CollectGUIBehaviours(m_Behaviours, display, collected);

    // Read once and used for the whole dispatch, so that every BeginWindows and EndWindows pair
    // gets the same flag even if OnGUI code opens or closes a modal window in between.
    const bool modal = GUIWindows::HasModalWindow(state);
    ClearEntries();

    // Read after the calls without layout, so an event they used is put back as used after the
    // layout pass and reaches the caller that way.
    const InputEvent::Type originalType = event.type;
    if (!collected.empty())
    {
        event.type = InputEvent::kLayout;
        GUIWindows::BeginWindows(state, true, !modal);
        for (const CollectedCall& call : collected)
        {
            if (call.behaviour == nullptr)
                continue;
            CallEntry(call.behaviour, call.instanceID, 1, display);
            // The depth is whatever the script's OnGUI left in the state during its layout call,
            // so it must be read before the next behaviour runs. A behaviour that died before its
            // call still gets an entry, which CallEntry later skips.
            AppendEntry(call.behaviour, call.instanceID, GetGUIState(display).depth);
        }
        state.clipState.BeginOnGUI(event);
        GUIWindows::EndWindows(state, !modal);
        state.clipState.EndOnGUI(event);
        SortEntries();
        // The entries must see the real event again; left at layout, the second pass would neither
        // take input nor paint.
        event.type = originalType;
    }

    bool used = false;
    if (frontToBack)
    {
        // The flag carries over from earlier events: once a mouse press is used it stays set
        // through the release and later events, until a repaint clears it.
        state.mouseUsed = m_MouseUsed;
        used = usedEarly || DispatchFrontToBack(state, m_Entries, modal, display);
        // A press that nobody used takes the keyboard focus away from the control that had it.
        if (!used && originalType == InputEvent::kMouseDown)
            state.keyboardControl = 0;
        if (originalType == InputEvent::kMouseDown || originalType == InputEvent::kMouseUp)
            state.mouseUsed = (state.mouseUsed != 0 || used) ? 1 : 0;
    }
    else
    {
        state.mouseUsed = 0;
        m_MouseUsed = 0;
        RepaintBackToFront(state, m_Entries, event, modal, display);
    }

    // Tab moves the focus only if no control took the key for itself. A repaint never gets here,
    // as the direction is nonzero only for key-down.
    if (!used && tabDirection != 0 && !m_Entries.IsEmpty())
    {
        dynamic_array<ObjectGUIState*> lists(kMemDynamicArray);
        // With a focused window only that window's controls are searched, so tabbing stays inside
        // it. Otherwise the search covers the behaviours in depth order.
        if (GUIWindow* focused = GUIWindows::GetFocusedWindow(state))
            lists.push_back(&focused->objectGUIState);
        else
            for (GUIObjectEntry* entry = m_Entries.First(); entry != m_Entries.End(); entry = entry->next)
                lists.push_back(GetEntryGUIState(*entry));
        CycleKeyboardFocus(state, lists.data(), lists.size(), tabDirection == 1);
    }

    // Comes after the focus change, so that the control chosen by tab is remembered for the
    // display's next event.
    keyboard.SaveFromState(state);
    keyboard.EndEvent();
    m_MouseUsed = state.mouseUsed != 0 ? 1 : 0;
    if (m_MouseUsed != 0)
        InvokeSendMouseEventsSetMouseMoved::Invoke();
    // Only the type goes back to the caller; ProcessInputEvents reads it to see whether the event
    // was used.
    callerEvent.type = event.type;
    if (pushed)
        PopGUIDisplay();
}

int32_t RunBehaviourOnGUI(int32_t displayIndex, ObjectGUIState& list, int32_t layoutType, GUISkinMode skinMode, void* onGUIMethod,
                          InstanceID instanceID)
{
    // While the GUI is suspended, and likewise for a missing object or method, the call ends
    // before anything is opened, so there is nothing to close.
    if (GetSharedGUIState().suspended != 0)
        return 0;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(FindInInstanceIDMap(instanceID, false));
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr || onGUIMethod == nullptr)
        return 0;
    GUIState& state = GetGUIState(displayIndex);
    InputEvent& event = *state.event;
    // Opened in the order clip, state, managed side; the normal path below closes them in reverse.
    state.clipState.BeginOnGUI(event);
    state.BeginOnGUI(list);
    InvokeBeginGUI(skinMode, instanceID, layoutType);

    ManagedMethodCall call;
    call.InitInstance(instance, static_cast<MonoMethod*>(onGUIMethod));
    call.SetInstanceID(instanceID);
    // The call must not log by itself, since InvokeEndGUIFromException may accept the exception as
    // handled, and then nothing is to be reported.
    call.SetLogExceptions(false);
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
    if (exception == nullptr)
    {
        InvokeEndGUI(layoutType);
        state.EndOnGUI();
        state.clipState.EndOnGUI(event);
    }
    else
    {
        const bool handled = InvokeEndGUIFromException(exception);
        // The script may have stopped with clips still open, so the clip state is closed by its
        // exception route and not by the matched EndOnGUI.
        state.clipState.EndThroughException();
        state.EndOnGUI();
        if (!handled)
        {
            LogManagedException(exception, instanceID, nullptr, true);
            // After an unhandled exception the event counts as not used, so dispatch goes on to
            // the next behaviour. A handled one falls through to the ordinary check.
            return 0;
        }
    }
    return state.event->type == InputEvent::kUsed ? 1 : 0;
}
} // namespace morix
