// The internal calls of "MorixEngine.Event": a managed Event holds the address of its native
// InputEvent in its first field. "Init" and "InitCopy" make records the managed object owns
// until "Cleanup"; "InitPtr" borrows one. Every other call throws "NullReferenceException"
// ("GetRef") without a record. Main thread, but "Cleanup" also runs on the collector's
// finalizer thread.
#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace
{
// Null covers two cases, a null managed object and one with no record set. Event_Cleanup takes
// either as nothing to do, while EventOrThrow turns either into the exception.
InputEvent* NativeEvent(MonoObject* self)
{
    return self != nullptr ? static_cast<InputEvent*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// The reference points into the record itself, so writes through it change the event in place. It
// stays valid only until Event_Cleanup, Event_Init or Event_InitCopy frees that record.
InputEvent& EventOrThrow(MonoObject* self)
{
    InputEvent* event = NativeEvent(self);
    if (event == nullptr)
        ThrowNullReferenceException("GetRef");
    // Relies on ThrowNullReferenceException not returning, since nothing else keeps a null from
    // being dereferenced here.
    return *event;
}

// The pointer is stored as it comes, null included. After a null one, calls that need a record
// throw and Event_Cleanup does nothing.
void Event_InitPtr(MonoObject* self, void* pointer)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    SetManagedObjectNativePointer(self, pointer);
}

// A record freed while a display's GUI state still uses it would leave the state pointing at
// freed memory: the state gets a record of its own back first.
void Event_Cleanup(MonoObject* self)
{
    InputEvent* event = NativeEvent(self);
    if (event == nullptr)
        return;
    // Clearing the field first means that a later cleanup, such as the finalizer's after an
    // explicit one, finds null and returns at the check above.
    SetManagedObjectNativePointer(self, nullptr);
    ForgetGUIStateEvent(event);
    // The label has to match the one given to MORIX_NEW in Event_Init and Event_InitCopy, so
    // change all three together.
    MORIX_DELETE(event, kMemEditorGui);
}

// A record held already is freed first, never leaked.
void Event_Init(MonoObject* self, int32_t displayIndex)
{
    // Checked here because Event_Cleanup returns quietly on a null object, and the new record
    // would then have nothing to hold it.
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    Event_Cleanup(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(InputEvent, kMemEditorGui, displayIndex));
}

void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    // The source is resolved before anything is changed: if other has no record, the call throws
    // and self keeps the one it had.
    const InputEvent& source = EventOrThrow(other);
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // The copy is made before the old record is freed, because self and other may be the same
    // object. Copying an event holding record A onto itself builds B from A, frees A, then stores
    // B; cleaning up first would copy from freed memory.
    InputEvent* copy = MORIX_NEW(InputEvent, kMemEditorGui, source);
    Event_Cleanup(self);
    SetManagedObjectNativePointer(self, copy);
}

// Overwrites the contents of the record already held, so its address stays the same and a GUI
// state pointing at it sees the new values. A null source leaves the record as it was, but an
// object without a record still throws.
void Event_CopyFromPtr(MonoObject* self, const InputEvent* source)
{
    InputEvent& event = EventOrThrow(self);
    if (source != nullptr)
        event = *source;
}

// Returns the stored type without asking any GUI state, unlike Event_get_type, whose answer also
// depends on the state of the event's display.
int32_t Event_get_rawType(MonoObject* self) { return static_cast<int32_t>(EventOrThrow(self).type); }
void Event_set_type(MonoObject* self, int32_t type) { EventOrThrow(self).type = static_cast<InputEvent::Type>(type); }
int32_t Event_get_type(MonoObject* self)
{
    const InputEvent& event = EventOrThrow(self);
    // The state comes from the event's own displayIndex, not from whichever display is current, so
    // changing that index changes which state decides the type.
    return static_cast<int32_t>(GetEventTypeForGUI(GetGUIState(event.displayIndex), event));
}
int32_t Event_GetTypeForControl(MonoObject* self, int32_t controlID)
{
    const InputEvent& event = EventOrThrow(self);
    return static_cast<int32_t>(GetEventTypeForControl(GetGUIState(event.displayIndex), event, controlID));
}
// Only the event is checked here and in the three accessors below; the vector pointer is
// dereferenced directly and must not be null.
void Event_SetMousePosition(MonoObject* self, const Vector2f* value) { EventOrThrow(self).mousePosition = *value; }
void Event_GetMousePosition(MonoObject* self, Vector2f* value) { *value = EventOrThrow(self).mousePosition; }
void Event_SetMouseDelta(MonoObject* self, const Vector2f* value) { EventOrThrow(self).delta = *value; }
void Event_GetMouseDelta(MonoObject* self, Vector2f* value) { *value = EventOrThrow(self).delta; }
int32_t Event_get_button(MonoObject* self) { return EventOrThrow(self).button; }
void Event_set_button(MonoObject* self, int32_t value) { EventOrThrow(self).button = value; }
int32_t Event_get_modifiers(MonoObject* self) { return static_cast<int32_t>(EventOrThrow(self).modifiers); }
// The cast keeps the bits rather than the number: -1 becomes 4294967295, with all 32 flags set.
void Event_set_modifiers(MonoObject* self, int32_t value) { EventOrThrow(self).modifiers = static_cast<uint32_t>(value); }
float Event_get_pressure(MonoObject* self) { return EventOrThrow(self).pressure; }
void Event_set_pressure(MonoObject* self, float value) { EventOrThrow(self).pressure = value; }
int32_t Event_get_clickCount(MonoObject* self) { return EventOrThrow(self).clickCount; }
void Event_set_clickCount(MonoObject* self, int32_t value) { EventOrThrow(self).clickCount = value; }
uint16_t Event_get_character(MonoObject* self) { return EventOrThrow(self).character; }
void Event_set_character(MonoObject* self, uint16_t value) { EventOrThrow(self).character = value; }
int32_t Event_get_keyCode(MonoObject* self) { return EventOrThrow(self).keyCode; }
// Only the low 16 bits survive the cast: 65537 is stored as 1, and -1 becomes 65535.
void Event_set_keyCode(MonoObject* self, int32_t value) { EventOrThrow(self).keyCode = static_cast<uint16_t>(value); }
int32_t Event_get_displayIndex(MonoObject* self) { return EventOrThrow(self).displayIndex; }
// Later type queries use the new display's state, but no state's event pointer moves; that takes
// Event_Internal_SetNativeEvent.
void Event_set_displayIndex(MonoObject* self, int32_t value) { EventOrThrow(self).displayIndex = value; }
MonoString* Event_get_commandName(MonoObject* self)
{
    const char* name = EventOrThrow(self).GetCommandName();
    // An event without a command name is handed on as an empty string, so NewManagedString does
    // not receive a null pointer.
    return NewManagedString(name != nullptr ? name : "");
}
void Event_set_commandName(MonoObject* self, MonoString* value)
{
    InputEvent& event = EventOrThrow(self);
    // The converted string is a temporary that ends with this statement, so the pointer must not
    // be kept after SetCommandName returns.
    event.SetCommandName(ManagedStringToEngineString(value).c_str());
}
// Only the type changes; position, key and the other fields can still be read afterwards.
void Event_Internal_Use(MonoObject* self) { EventOrThrow(self).type = InputEvent::kUsed; }
// The managed table's domain callbacks give the states their own records back before the
// domain (and the record's owner) goes: loading it here registers them.
void Event_Internal_SetNativeEvent(InputEvent* record)
{
    if (record == nullptr)
        return;
    // Called for its effect, not its result. It comes before SetEventPointer so that the callbacks
    // are in place before a state points at a managed object's record.
    GetIMGUIManagedCallbacks();
    // The state keeps pointing at this record after the call, which is why Event_Cleanup has to
    // call ForgetGUIStateEvent before deleting it.
    GetGUIState(record->displayIndex).SetEventPointer(record);
}
// The popped event goes into the record the target already holds. A target without one throws
// before PopFront runs, so the queue loses nothing.
bool Event_PopEvent(MonoObject* target) { return GetInputEventQueue().PopFront(EventOrThrow(target)); }
int32_t Event_GetEventCount() { return GetInputEventQueue().GetCount(); }

// clang-format off
#define MORIX_EVENT_CALLS(CALL) \
    CALL("Event", InitPtr, Event_InitPtr) \
    CALL("Event", Init, Event_Init) \
    CALL("Event", Cleanup, Event_Cleanup) \
    CALL("Event", InitCopy, Event_InitCopy) \
    CALL("Event", CopyFromPtr, Event_CopyFromPtr) \
    CALL("Event", get_rawType, Event_get_rawType) \
    CALL("Event", set_type, Event_set_type) \
    CALL("Event", get_type, Event_get_type) \
    CALL("Event", GetTypeForControl, Event_GetTypeForControl) \
    CALL("Event", INTERNAL_CALL_Internal_SetMousePosition, Event_SetMousePosition) \
    CALL("Event", Internal_GetMousePosition, Event_GetMousePosition) \
    CALL("Event", INTERNAL_CALL_Internal_SetMouseDelta, Event_SetMouseDelta) \
    CALL("Event", Internal_GetMouseDelta, Event_GetMouseDelta) \
    CALL("Event", get_button, Event_get_button) \
    CALL("Event", set_button, Event_set_button) \
    CALL("Event", get_modifiers, Event_get_modifiers) \
    CALL("Event", set_modifiers, Event_set_modifiers) \
    CALL("Event", get_pressure, Event_get_pressure) \
    CALL("Event", set_pressure, Event_set_pressure) \
    CALL("Event", get_clickCount, Event_get_clickCount) \
    CALL("Event", set_clickCount, Event_set_clickCount) \
    CALL("Event", get_character, Event_get_character) \
    CALL("Event", set_character, Event_set_character) \
    CALL("Event", get_keyCode, Event_get_keyCode) \
    CALL("Event", set_keyCode, Event_set_keyCode) \
    CALL("Event", get_displayIndex, Event_get_displayIndex) \
    CALL("Event", set_displayIndex, Event_set_displayIndex) \
    CALL("Event", get_commandName, Event_get_commandName) \
    CALL("Event", set_commandName, Event_set_commandName) \
    CALL("Event", Internal_Use, Event_Internal_Use) \
    CALL("Event", Internal_SetNativeEvent, Event_Internal_SetNativeEvent) \
    CALL("Event", PopEvent, Event_PopEvent) \
    CALL("Event", GetEventCount, Event_GetEventCount)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kEvent, MORIX_EVENT_CALLS)
} // namespace

// Names and functions are both generated from MORIX_EVENT_CALLS, so a new call needs one line
// there and the two tables stay in step.
const char* const* GetEventBindingNames() { return kEventNames; }

void RegisterEventBindings() { RegisterInternalCallTable(kEventNames, kEventFunctions); }
} // namespace morix
