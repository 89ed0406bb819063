/*
 * Keeps one lazily made GUIState per display in a table, one shared record linked into each of
 * them, and a stack of display indices whose top picks the current state. Lookups go through
 * GetGUIState, which creates a missing state with an event record of its own; SetEventPointer can
 * swap that for an outside record, and the Forget functions swap it back before the outside one
 * goes. The ownsEvent flag decides whether a state may delete its event. Window states are ended
 * and destroyed only through the installed hooks.
 */
#include "Modules/IMGUI/State/GUIState.h"

#include <cstring>
#include <new>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace
{
GUIState* s_States[kGUIDisplayCount] = {};
SharedGUIState* s_SharedState = nullptr;
int s_DisplayStack[kGUIDisplayStackDepth] = {};
int s_DisplayStackTop = -1;

void FreeText(UTF16String*& text)
{
    if (text != nullptr)
        MORIX_DELETE(text, kMemUTF16String);
    text = nullptr;
}

// The old string is freed before the new one is copied, so the text passed in must not be the
// string the slot holds.
void ReplaceText(UTF16String*& slot, const UTF16String& text)
{
    FreeText(slot);
    slot = MORIX_NEW(UTF16String, kMemUTF16String, text, kMemUTF16String);
}

void FreeName(String*& name)
{
    if (name != nullptr)
        MORIX_DELETE(name, kMemEditorGui);
    name = nullptr;
}

// Byte-wise order, a shorter name first when it is a prefix of the other.
int CompareNames(const String& a, const char* b)
{
    const size_t lengthB = std::strlen(b);
    const size_t common = a.length() < lengthB ? a.length() : lengthB;
    const int order = std::memcmp(a.c_str(), b, common);
    if (order != 0)
        return order;
    // Reached when the common part is equal, so length decides: "ab" against "abc" compares two
    // bytes, finds them equal and gives -1 because 2 < 3.
    return a.length() < lengthB ? -1 : (a.length() > lengthB ? 1 : 0);
}

void DestroyState(GUIState* state)
{
    // An outside event record belongs to someone else: it is only unlinked here, never deleted.
    if (state->ownsEvent != 0 && state->event != nullptr)
        MORIX_DELETE(state->event, kMemEditorGui);
    state->event = nullptr;
    FreeName(state->nextControlName);
    FreeText(state->mouseTooltip);
    FreeText(state->keyboardTooltip);
    if (state->namedControls != nullptr)
        MORIX_DELETE(state->namedControls, kMemEditorGui);
    state->namedControls = nullptr;
    DestroyGUIWindowState(state->windowState);
    state->windowState = nullptr;
    MORIX_DELETE(state, kMemEditorGui);
}
} // namespace

GUINamedControl* GUINamedControls::Find(const char* name)
{
    for (GUINamedControl& entry : entries)
        if (CompareNames(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

void GUINamedControls::Bind(const char* name, int32_t controlID, int32_t windowID)
{
    // An ID keeps a single name. After an erase the next entry slides into position i, so i
    // advances only when nothing was removed; otherwise that entry would be skipped.
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i].controlID == controlID && CompareNames(entries[i].name, name) != 0)
            entries.erase(entries.begin() + i);
        else
            ++i;
    }
    // Finds the first entry not ordered before the name, which is either the name itself or the
    // place that keeps the list sorted. With "a" and "c" stored, binding "b" stops at 1 and
    // inserts between them.
    size_t at = 0;
    while (at < entries.size() && CompareNames(entries[at].name, name) < 0)
        ++at;
    if (at < entries.size() && CompareNames(entries[at].name, name) == 0)
    {
        entries[at].controlID = controlID;
        entries[at].windowID = windowID;
        return;
    }
    GUINamedControl entry;
    entry.name = String(name, kMemEditorGui);
    entry.controlID = controlID;
    entry.windowID = windowID;
    entries.insert(entries.begin() + at, entry);
}

GUIState& GUIState::Create(int displayIndex)
{
    // Index 0 is valid, so the detour through GetGUIState, which may call Create again, ends after
    // one step.
    if (!IsGUIDisplayIndex(displayIndex))
        return GetGUIState(0);
    if (s_States[displayIndex] != nullptr)
        return *s_States[displayIndex];
    GUIState* state = MORIX_NEW(GUIState, kMemEditorGui);
    state->displayIndex = displayIndex;
    state->sharedState = &GetSharedGUIState();
    state->event = MORIX_NEW(InputEvent, kMemEditorGui, displayIndex);
    state->ownsEvent = 1;
    s_States[displayIndex] = state;
    return *state;
}

void GUIState::DestroyAll()
{
    // The loop variable is a reference to the table slot, so setting it to null empties the table.
    // The shared record goes afterwards, when no state is left to unlink.
    for (GUIState*& state : s_States)
    {
        if (state != nullptr)
            DestroyState(state);
        state = nullptr;
    }
    DestroySharedGUIState();
    s_DisplayStackTop = -1;
}

void GUIState::SetEvent(const InputEvent& source)
{
    // The member event is read only after the managed call, so if SetEventPointer swaps the record
    // during that call, the copy goes into the new one. A source that already is the state's
    // record needs no copy.
    InvokeMakeMasterEventCurrent(source.displayIndex);
    if (event != nullptr && event != &source)
        *event = source;
}

void GUIState::SetEventPointer(InputEvent* record)
{
    // Setting the current record again must change nothing: going on would delete an owned record
    // and then keep pointing at it.
    if (record == event)
        return;
    if (ownsEvent != 0 && event != nullptr)
        MORIX_DELETE(event, kMemEditorGui);
    ownsEvent = 0;
    event = record;
}

void GUIState::BeginOnGUI(ObjectGUIState& list)
{
    color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    backgroundColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    contentColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    enabled = 1;
    changed = 0;
    depth = 1;
    objectGUIState = &list;
    // The list outlives the pass, so its focus search results and read position start afresh here;
    // -1 stands for no focusable control found yet.
    list.tabState = 1;
    list.firstFocusable = -1;
    list.lastFocusable = -1;
    list.previousFocusable = -1;
    list.nextFocusable = -1;
    list.hasKeyboardFocus = 0;
    list.readPosition = 0;
    ++onGUINesting;
}

void GUIState::EndOnGUI()
{
    FreeName(nextControlName);
    FreeText(mouseTooltip);
    FreeText(keyboardTooltip);
    objectGUIState = nullptr;
    --onGUINesting;
}

void GUIState::SetNextControlName(const char* name)
{
    FreeName(nextControlName);
    // A null name is stored as an empty string, so nextControlName is non-null after this call
    // until EndOnGUI or the next name frees it.
    nextControlName = MORIX_NEW(String, kMemEditorGui, name != nullptr ? name : "", kMemEditorGui);
}

void GUIState::SetMouseTooltip(const UTF16String& text) { ReplaceText(mouseTooltip, text); }

void GUIState::SetKeyboardTooltip(const UTF16String& text) { ReplaceText(keyboardTooltip, text); }

GUIState& GetGUIState(int displayIndex)
{
    if (!IsGUIDisplayIndex(displayIndex))
        displayIndex = 0;
    if (s_States[displayIndex] == nullptr)
        return GUIState::Create(displayIndex);
    return *s_States[displayIndex];
}

GUIState& GetCurrentGUIState() { return GetGUIState(GetCurrentGUIDisplay()); }

bool PushGUIDisplay(int displayIndex)
{
    // The top is the index of the last used slot, -1 when empty. With 128 slots the last push
    // accepted finds the top at 126 and fills slot 127.
    if (s_DisplayStackTop + 1 >= kGUIDisplayStackDepth)
    {
        MORIX_LOG_ERROR("Too many GUI displays pushed: the current-display stack holds 128");
        return false;
    }
    // A bad index is stored as 0 instead of being refused, so the push still succeeds and the
    // matching pop removes its own entry.
    s_DisplayStack[++s_DisplayStackTop] = IsGUIDisplayIndex(displayIndex) ? displayIndex : 0;
    return true;
}

int PopGUIDisplay()
{
    if (s_DisplayStackTop < 0)
        return -1;
    return s_DisplayStack[s_DisplayStackTop--];
}

int GetCurrentGUIDisplay() { return s_DisplayStackTop < 0 ? 0 : s_DisplayStack[s_DisplayStackTop]; }

int GetGUIDisplayStackSize() { return s_DisplayStackTop + 1; }

SharedGUIState& GetSharedGUIState()
{
    if (s_SharedState == nullptr)
    {
        s_SharedState = MORIX_NEW(SharedGUIState, kMemEditorGui);
        // States that lived through DestroySharedGUIState have a null link; they are pointed at
        // the new record here. States made later are linked in Create.
        for (GUIState* state : s_States)
            if (state != nullptr)
                state->sharedState = s_SharedState;
    }
    return *s_SharedState;
}

void DestroySharedGUIState()
{
    if (s_SharedState == nullptr)
        return;
    MORIX_DELETE(s_SharedState, kMemEditorGui);
    s_SharedState = nullptr;
    for (GUIState* state : s_States)
        if (state != nullptr)
            state->sharedState = nullptr;
}

void ForgetGUIStateEvent(const InputEvent* record)
{
    for (GUIState* state : s_States)
        if (state != nullptr && state->ownsEvent == 0 && state->event == record)
        {
            // The old record is not deleted, since the state never owned it. A fresh one for the
            // same display keeps event usable.
            state->event = MORIX_NEW(InputEvent, kMemEditorGui, state->displayIndex);
            state->ownsEvent = 1;
        }
}

void ForgetAllOutsideGUIStateEvents()
{
    // One call replaces the record in every state that shares it and marks them as owners, so
    // later turns of the loop skip those states.
    for (GUIState* state : s_States)
        if (state != nullptr && state->ownsEvent == 0)
            ForgetGUIStateEvent(state->event);
}

// The first ID is 1, then 2 and so on. The counter lives in the shared record, so destroying that
// record starts the numbering at 1 again.
int32_t GetPermanentControlID() { return GetSharedGUIState().nextPermanentControlID++; }
namespace
{
UpCallSlot<const GUIWindowStateHooks*> s_WindowStateHooks;
} // namespace

void SetGUIWindowStateHooks(const GUIWindowStateHooks* hooks) { s_WindowStateHooks.Set(hooks); }
const GUIWindowStateHooks* GetGUIWindowStateHooks() { return s_WindowStateHooks.Get(); }

void EndGUIWindowStateEvent(GUIWindowState* windowState)
{
    const GUIWindowStateHooks* hooks = s_WindowStateHooks.Get();
    if (windowState != nullptr && hooks != nullptr && hooks->endEvent != nullptr)
        hooks->endEvent(*windowState);
}

void DestroyGUIWindowState(GUIWindowState* windowState)
{
    const GUIWindowStateHooks* hooks = s_WindowStateHooks.Get();
    if (windowState != nullptr && hooks != nullptr && hooks->destroy != nullptr)
        hooks->destroy(windowState);
}
} // namespace morix
