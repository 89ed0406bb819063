// The internal calls of "MorixEngine.GUIUtility", "MorixEngine.GUIClip", the container calls and
// "MorixEngine.ObjectGUIState". They act on the current display's GUI state (display 0's outside
// a dispatch) and its clip stack. Booleans arrive as bytes. Main thread only.
#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/UserInput/InputManager.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Controls/ObjectGUIState.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
namespace
{
// Fetched anew for each call and not cached, since the current display, and with it the state, can
// differ from one call to the next.
GUIState& CurrentState() { return GetCurrentGUIState(); }
// Requires the state to have an event, as the pointer is dereferenced without a test. The clip
// calls that change or reapply the stack go through here; the ones that just query it do not.
InputEvent& CurrentEvent() { return *CurrentState().event; }

// This and Internal_ExitGUI have no native work to do, but they stay in the table so that the
// managed declarations find a function to bind to.
void GUIUtility_UpdateUndoName() {}
void GUIUtility_Internal_ExitGUI() {}
float GUIUtility_Internal_GetPixelsPerPoint() { return CurrentState().pixelsPerPoint; }
// The depth reported is the state's nesting count for OnGUI.
int32_t GUIUtility_Internal_GetGUIDepth() { return CurrentState().onGUINesting; }
bool GUIUtility_get_mouseUsed() { return CurrentState().mouseUsed != 0; }
// Folds the byte to 0 or 1 before storing it, as SetChanged does, so the state's field has one
// representation of true.
void GUIUtility_set_mouseUsed(uint8_t value) { CurrentState().mouseUsed = value != 0 ? 1 : 0; }
bool GUIUtility_get_hasModalWindow() { return GUIWindows::HasModalWindow(CurrentState()); }
bool GUIUtility_GetChanged() { return CurrentState().changed != 0; }
void GUIUtility_SetChanged(uint8_t value) { CurrentState().changed = value != 0 ? 1 : 0; }
// The hot control goes through free functions that take no state, whereas the keyboard control
// below is a field of the current display's state. Code that resets one display's state should
// keep that difference in mind.
int32_t GUIUtility_Internal_GetHotControl() { return GetHotControl(); }
void GUIUtility_Internal_SetHotControl(int32_t value) { SetHotControl(value); }
int32_t GUIUtility_Internal_GetKeyboardControl() { return CurrentState().keyboardControl; }
void GUIUtility_Internal_SetKeyboardControl(int32_t value) { CurrentState().keyboardControl = value; }
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType) { return GetControlID(CurrentState(), hint, focusType); }
// Same allocation as GUIUtility_GetControlID with the control's rectangle passed along. The
// rectangle is handed over as a pointer, not copied here.
int32_t GUIUtility_GetNextControlID2(int32_t hint, int32_t focusType, const Rectf* rect)
{
    return GetControlID(CurrentState(), hint, focusType, rect);
}
int32_t GUIUtility_GetPermanentControlID() { return GetPermanentControlID(); }
void GUIUtility_SetDidGUIWindowsEatLastEvent(uint8_t value)
{
    // Without a manager the value is dropped. Otherwise it is recorded for the current display, so
    // the call has to be made while that display is the current one.
    if (GUIManager* manager = GetGUIManager())
        manager->SetDidGUIWindowsEatLastEvent(value != 0, GetCurrentGUIDisplay());
}
bool GUIUtility_get_textFieldInput()
{
    // The accessor may return null, so the flag reads as false when there is no input manager; the
    // setter below ignores the value in that case.
    const InputManager* input = InputManagerInstanceUnchecked();
    return input != nullptr && input->GetTextInputFlag();
}
void GUIUtility_set_textFieldInput(uint8_t value)
{
    if (InputManager* input = InputManagerInstanceUnchecked())
        input->SetTextInputFlag(value != 0);
}
// Returns 0 when the state has no control list. That test comes before the event is looked at, so
// a null event throws just when there is a list to search.
int32_t GUIUtility_CheckForTabEvent(MonoObject* event)
{
    GUIState& state = CurrentState();
    if (state.objectGUIState == nullptr)
        return 0;
    // A null event and an event object without a native record end in the same exception, because
    // both leave this pointer null.
    InputEvent* record = event != nullptr ? static_cast<InputEvent*>(GetManagedObjectNativePointer(event)) : nullptr;
    if (record == nullptr)
        ThrowNullReferenceException("GetRef");
    return CheckForTabEvent(state, *record);
}
// Works on the current display's state and returns what the search yields; the call for the last
// control is its mirror image.
int32_t GUIUtility_SetKeyboardControlToFirstControlId() { return SetKeyboardControlToFirstControlID(CurrentState()); }
int32_t GUIUtility_SetKeyboardControlToLastControlId() { return SetKeyboardControlToLastControlID(CurrentState()); }
bool GUIUtility_HasFocusableControls() { return HasFocusableControls(CurrentState()); }
MonoString* GUIUtility_get_systemCopyBuffer()
{
    // SDL hands over a buffer that the caller owns and has to release with SDL's own free
    // function, not with the engine's allocator.
    char* text = GetClipboardText();
    // A missing text becomes an empty string, so scripts get a string object and not null. The
    // conversion has to come before the buffer is freed below.
    MonoString* result = NewManagedString(text != nullptr ? text : "");
    if (text != nullptr)
        FreeSdlMemory(text);
    return result;
}
// A skin that cannot be found gives null without a log entry. A found one is returned through its
// managed object, which is created if it does not exist yet.
MonoObject* GUIUtility_Internal_GetBuiltinSkin(int32_t index)
{
    Object* skin = GetGUIBuiltinSkin(index);
    return skin != nullptr ? GetOrCreateManagedObject(skin) : nullptr;
}
MonoObject* GUIUtility_Internal_GetDefaultSkin()
{
    // Index 0 is the default skin, the same object that Internal_GetBuiltinSkin returns for 0. The
    // difference is the logged error when it is missing, since scripts depend on having a default.
    Object* skin = GetGUIBuiltinSkin(0);
    if (skin == nullptr)
    {
        MORIX_LOG_ERROR("Failed to find default skin in editor resources!");
        return nullptr;
    }
    return GetOrCreateManagedObject(skin);
}
// The converted string is a temporary that stays alive until SetClipboardText returns, so the
// pointer is good for the length of that call.
void GUIUtility_set_systemCopyBuffer(MonoString* value) { SetClipboardText(ManagedStringToEngineString(value).c_str()); }

void GUIClip_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, uint8_t resetOffset)
{
    // A local copy goes to Push, so the caller's vector stays as it was, whatever Push does with
    // its argument.
    Vector2f scroll = *scrollOffset;
    CurrentState().clipState.Push(CurrentEvent(), *screenRect, scroll, *renderOffset, resetOffset != 0);
}
// Takes off what GUIClip_Push added. The two have to be balanced on the same display's state, as
// each call looks up the current state for itself.
void GUIClip_Internal_Pop() { CurrentState().clipState.Pop(CurrentEvent()); }
int32_t GUIClip_Internal_GetCount() { return CurrentState().clipState.GetCount(); }
void GUIClip_GetTopRect(Rectf* out) { *out = CurrentState().clipState.GetTopRect(); }
void GUIClip_get_topmostRect(Rectf* out) { *out = CurrentState().clipState.GetTopmostRect(); }
void GUIClip_get_visibleRect(Rectf* out) { *out = CurrentState().clipState.GetVisibleRect(); }
bool GUIClip_get_enabled() { return CurrentState().clipState.GetEnabled(); }
void GUIClip_GetAbsoluteMousePosition(Vector2f* out) { *out = CurrentState().clipState.GetAbsoluteMousePosition(); }
// The point is input and result in one: it is read, converted and written back to the same
// address. The other seven conversion calls for points and rectangles, down to ClipToWindow_Rect,
// work the same way, so a caller who needs the original must keep a copy.
void GUIClip_Unclip_Vector2(Vector2f* point) { *point = CurrentState().clipState.Unclip(*point); }
void GUIClip_Unclip_Rect(Rectf* rect) { *rect = CurrentState().clipState.Unclip(*rect); }
void GUIClip_Clip_Vector2(Vector2f* point) { *point = CurrentState().clipState.Clip(*point); }
void GUIClip_Clip_Rect(Rectf* rect) { *rect = CurrentState().clipState.Clip(*rect); }
void GUIClip_UnclipToWindow_Vector2(Vector2f* point) { *point = CurrentState().clipState.UnclipToWindow(*point); }
void GUIClip_UnclipToWindow_Rect(Rectf* rect) { *rect = CurrentState().clipState.UnclipToWindow(*rect); }
void GUIClip_ClipToWindow_Vector2(Vector2f* point) { *point = CurrentState().clipState.ClipToWindow(*point); }
void GUIClip_ClipToWindow_Rect(Rectf* rect) { *rect = CurrentState().clipState.ClipToWindow(*rect); }
// Applies the present stack to the current event again, without a push or a pop of its own.
void GUIClip_Reapply() { CurrentState().clipState.Apply(CurrentEvent()); }
void GUIClip_GetMatrix(Matrix4x4f* out) { *out = CurrentState().clipState.GetMatrix(); }
// Setting takes the current event along, while reading the matrix does not, so the setter needs an
// event in the state and the getter works without one.
void GUIClip_SetMatrix(const Matrix4x4f* matrix) { CurrentState().clipState.SetMatrix(CurrentEvent(), *matrix); }
void GUIClip_GetTransform(Matrix4x4f* out) { *out = CurrentState().clipState.GetTransform(); }
// Transform and rectangle are handed over in one call, so the clip state does not pass through a
// step where just one of them is new.
void GUIClip_SetTransform(const Matrix4x4f* transform, const Rectf* rect)
{
    CurrentState().clipState.SetTransform(CurrentEvent(), *transform, *rect);
}

// clang-format off
#define MORIX_GUI_UTILITY_CALLS(CALL) \
    CALL("GUIUtility", UpdateUndoName, GUIUtility_UpdateUndoName) \
    CALL("GUIUtility", Internal_ExitGUI, GUIUtility_Internal_ExitGUI) \
    CALL("GUIUtility", Internal_GetPixelsPerPoint, GUIUtility_Internal_GetPixelsPerPoint) \
    CALL("GUIUtility", Internal_GetGUIDepth, GUIUtility_Internal_GetGUIDepth) \
    CALL("GUIUtility", get_mouseUsed, GUIUtility_get_mouseUsed) \
    CALL("GUIUtility", set_mouseUsed, GUIUtility_set_mouseUsed) \
    CALL("GUIUtility", get_hasModalWindow, GUIUtility_get_hasModalWindow) \
    CALL("GUIUtility", GetChanged, GUIUtility_GetChanged) \
    CALL("GUIUtility", SetChanged, GUIUtility_SetChanged) \
    CALL("GUIUtility", Internal_GetHotControl, GUIUtility_Internal_GetHotControl) \
    CALL("GUIUtility", Internal_SetHotControl, GUIUtility_Internal_SetHotControl) \
    CALL("GUIUtility", Internal_GetKeyboardControl, GUIUtility_Internal_GetKeyboardControl) \
    CALL("GUIUtility", Internal_SetKeyboardControl, GUIUtility_Internal_SetKeyboardControl) \
    CALL("GUIUtility", GetControlID, GUIUtility_GetControlID) \
    CALL("GUIUtility", INTERNAL_CALL_Internal_GetNextControlID2, GUIUtility_GetNextControlID2) \
    CALL("GUIUtility", GetPermanentControlID, GUIUtility_GetPermanentControlID) \
    CALL("GUIUtility", SetDidGUIWindowsEatLastEvent, GUIUtility_SetDidGUIWindowsEatLastEvent) \
    CALL("GUIUtility", get_textFieldInput, GUIUtility_get_textFieldInput) \
    CALL("GUIUtility", set_textFieldInput, GUIUtility_set_textFieldInput) \
    CALL("GUIUtility", CheckForTabEvent, GUIUtility_CheckForTabEvent) \
    CALL("GUIUtility", SetKeyboardControlToFirstControlId, GUIUtility_SetKeyboardControlToFirstControlId) \
    CALL("GUIUtility", SetKeyboardControlToLastControlId, GUIUtility_SetKeyboardControlToLastControlId) \
    CALL("GUIUtility", HasFocusableControls, GUIUtility_HasFocusableControls) \
    CALL("GUIUtility", get_systemCopyBuffer, GUIUtility_get_systemCopyBuffer) \
    CALL("GUIUtility", set_systemCopyBuffer, GUIUtility_set_systemCopyBuffer) \
    CALL("GUIUtility", Internal_GetBuiltinSkin, GUIUtility_Internal_GetBuiltinSkin) \
    CALL("GUIUtility", Internal_GetDefaultSkin, GUIUtility_Internal_GetDefaultSkin) \
    CALL("GUIClip", INTERNAL_CALL_Internal_Push, GUIClip_Push) \
    CALL("GUIClip", Internal_Pop, GUIClip_Internal_Pop) \
    CALL("GUIClip", Internal_GetCount, GUIClip_Internal_GetCount) \
    CALL("GUIClip", INTERNAL_CALL_GetTopRect, GUIClip_GetTopRect) \
    CALL("GUIClip", INTERNAL_get_topmostRect, GUIClip_get_topmostRect) \
    CALL("GUIClip", INTERNAL_get_visibleRect, GUIClip_get_visibleRect) \
    CALL("GUIClip", get_enabled, GUIClip_get_enabled) \
    CALL("GUIClip", Internal_GetAbsoluteMousePosition, GUIClip_GetAbsoluteMousePosition) \
    CALL("GUIClip", INTERNAL_CALL_Unclip_Vector2, GUIClip_Unclip_Vector2) \
    CALL("GUIClip", INTERNAL_CALL_Unclip_Rect, GUIClip_Unclip_Rect) \
    CALL("GUIClip", INTERNAL_CALL_Clip_Vector2, GUIClip_Clip_Vector2) \
    CALL("GUIClip", INTERNAL_CALL_Internal_Clip_Rect, GUIClip_Clip_Rect) \
    CALL("GUIClip", INTERNAL_CALL_UnclipToWindow_Vector2, GUIClip_UnclipToWindow_Vector2) \
    CALL("GUIClip", INTERNAL_CALL_UnclipToWindow_Rect, GUIClip_UnclipToWindow_Rect) \
    CALL("GUIClip", INTERNAL_CALL_ClipToWindow_Vector2, GUIClip_ClipToWindow_Vector2) \
    CALL("GUIClip", INTERNAL_CALL_ClipToWindow_Rect, GUIClip_ClipToWindow_Rect) \
    CALL("GUIClip", Reapply, GUIClip_Reapply) \
    CALL("GUIClip", INTERNAL_CALL_GetMatrix, GUIClip_GetMatrix) \
    CALL("GUIClip", INTERNAL_CALL_SetMatrix, GUIClip_SetMatrix) \
    CALL("GUIClip", INTERNAL_CALL_GetTransform, GUIClip_GetTransform) \
    CALL("GUIClip", INTERNAL_CALL_SetTransform, GUIClip_SetTransform)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGUIUtility, MORIX_GUI_UTILITY_CALLS)

void* ObjectGUIState_Internal_Create() { return CreateObjectGUIState(); }
// The pointer is the one Internal_Create returned; the managed side carries it as an opaque
// address. The cast back has to name the same type that was created, and the pointer must not be
// used after this call.
void ObjectGUIState_Internal_Destroy(void* list) { DestroyObjectGUIState(static_cast<ObjectGUIState*>(list)); }

void GUIUtility_BeginContainerFromOwner(MonoObject* owner)
{
    Object* native = owner != nullptr ? static_cast<Object*>(GetManagedObjectNativePointer(owner)) : nullptr;
    // The type test has to precede the static_cast, because the managed object may wrap some other
    // native type. A null owner, one without a native object or one that is no MonoBehaviour
    // begins nothing. The control list comes from the behaviour's own layout cache, made on first
    // use and then found again in later calls.
    if (native != nullptr && native->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        CurrentState().BeginOnGUI(static_cast<MonoBehaviour*>(native)->GetOrCreateGUILayoutCache());
}
void GUIUtility_BeginContainer(MonoObject* objectGUIState)
{
    // Here the managed object wraps the control list directly, so no behaviour and no layout cache
    // are involved. This is the way in for a container with no MonoBehaviour behind it.
    ObjectGUIState* list =
        objectGUIState != nullptr ? static_cast<ObjectGUIState*>(GetManagedObjectNativePointer(objectGUIState)) : nullptr;
    if (list != nullptr)
        CurrentState().BeginOnGUI(*list);
}
// Closes the container opened by BeginContainer or BeginContainerFromOwner; there is one end call
// for both ways of beginning.
void GUIUtility_Internal_EndContainer() { CurrentState().EndOnGUI(); }
} // namespace

// Lists the names from MORIX_GUI_UTILITY_CALLS, which cover GUIUtility and GUIClip. The
// ObjectGUIState and container calls are registered separately below and do not appear in this
// table.
const char* const* GetGUIUtilityBindingNames() { return kGUIUtilityNames; }

void RegisterGUIUtilityBindings() { RegisterInternalCallTable(kGUIUtilityNames, kGUIUtilityFunctions); }

// These calls are registered singly, so each line pairs a full "Namespace.Class::Method" name with
// its function by hand. The text has to match the managed declaration exactly, and the cast to a
// plain address hides a wrong signature from the compiler.
void RegisterObjectGUIStateBindings()
{
    RegisterInternalCall("MorixEngine.ObjectGUIState::Internal_Create", reinterpret_cast<const void*>(&ObjectGUIState_Internal_Create));
    RegisterInternalCall("MorixEngine.ObjectGUIState::Internal_Destroy", reinterpret_cast<const void*>(&ObjectGUIState_Internal_Destroy));
}

// The methods belong to the managed GUIUtility class but are not in its table, so
// RegisterGUIUtilityBindings alone does not make them callable; this function has to run as well.
void RegisterGUIContainerBindings()
{
    RegisterInternalCall("MorixEngine.GUIUtility::BeginContainerFromOwner",
                         reinterpret_cast<const void*>(&GUIUtility_BeginContainerFromOwner));
    RegisterInternalCall("MorixEngine.GUIUtility::BeginContainer", reinterpret_cast<const void*>(&GUIUtility_BeginContainer));
    RegisterInternalCall("MorixEngine.GUIUtility::Internal_EndContainer", reinterpret_cast<const void*>(&GUIUtility_Internal_EndContainer));
}
} // namespace morix
