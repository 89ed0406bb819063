// The internal calls of "MorixEngine.GUI", "MorixEngine.GUILayoutUtility" and
// "MorixEngine.GUISettings": the current display's colours, changed and enabled flags, depth and
// tooltips, the native label and button, the GUI's materials, control names, and the windows (declared, dragged,
// ordered, focused; their rects for the layout code). Value types travel by pointer, booleans
// arrive as bytes and are stored as 0 or 1, and an empty or absent tooltip reads as null. A
// window's function, style and skin arrive as managed objects, which the window holds. Main
// thread only.
#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"

#include "Foundation/Strings/UTF16String.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
namespace
{
// Looked up again on every use, so each binding acts on the display that is current at that moment
// and no reference is carried over from one call to the next.
GUIState& Current() { return GetCurrentGUIState(); }

MonoString* ToManaged(const UTF16String* text)
{
    // The null test has to come first, because a state may have no tooltip at all and IsEmpty is
    // called through the pointer.
    return text != nullptr && !text->IsEmpty() ? static_cast<MonoString*>(text->ToManagedString()) : nullptr;
}

// The colour accessors copy whole values through the caller's pointer without checking it, so it
// must not be null.
void GUI_get_color(ColorRGBA* out) { *out = Current().color; }
void GUI_set_color(const ColorRGBA* value) { Current().color = *value; }
void GUI_get_backgroundColor(ColorRGBA* out) { *out = Current().backgroundColor; }
void GUI_set_backgroundColor(const ColorRGBA* value) { Current().backgroundColor = *value; }
void GUI_get_contentColor(ColorRGBA* out) { *out = Current().contentColor; }
void GUI_set_contentColor(const ColorRGBA* value) { Current().contentColor = *value; }
bool GUI_get_changed() { return Current().changed != 0; }
// Any nonzero byte counts as true: 2 is stored as 1, and GUI_get_changed then returns true.
void GUI_set_changed(uint8_t value) { Current().changed = value != 0 ? 1 : 0; }
bool GUI_get_enabled() { return Current().enabled != 0; }
void GUI_set_enabled(uint8_t value) { Current().enabled = value != 0 ? 1 : 0; }
MonoString* GUI_Internal_GetTooltip()
{
    const GUIState& state = Current();
    // The choice looks at whether a mouse tooltip exists, not at its text. One that is present but
    // empty still wins, and the result is null even if the keyboard tooltip has text.
    return ToManaged(state.mouseTooltip != nullptr ? state.mouseTooltip : state.keyboardTooltip);
}
// Sets both tooltips, so GUI_Internal_GetTooltip gives the new text whichever of the two it picks.
void GUI_Internal_SetTooltip(MonoString* value)
{
    // This text is a local that is destroyed on return, so neither tooltip may go on referring to
    // it.
    UTF16String text(kMemUTF16String);
    text.InitFromManagedString(value, kMemUTF16String);
    Current().SetMouseTooltip(text);
    Current().SetKeyboardTooltip(text);
}
// No fallback to the keyboard tooltip here, unlike GUI_Internal_GetTooltip.
MonoString* GUI_Internal_GetMouseTooltip() { return ToManaged(Current().mouseTooltip); }
int32_t GUI_get_depth() { return Current().depth; }
void GUI_set_depth(int32_t value) { Current().depth = value; }
void GUI_DoLabel(const Rectf* rect, MonoObject* content, GUIStyle* style)
{
    // The style arrives as a native pointer and is passed straight on, whereas the window calls
    // below receive theirs as a managed object. The rect is dereferenced unchecked.
    DoLabel(Current(), *rect, GetTemporaryGUIContent(content), style);
}
void GUI_InitializeGUIClipTexture() { EnsureGUIClipTexture(); }
// Shared by the three material getters below. A missing material becomes a managed null instead of
// reaching GetOrCreateManagedObject.
MonoObject* ManagedMaterial(Material* material) { return material != nullptr ? GetOrCreateManagedObject(material) : nullptr; }
MonoObject* GUI_get_blendMaterial() { return ManagedMaterial(GetGUITextureClipMaterial()); }
MonoObject* GUI_get_blitMaterial() { return ManagedMaterial(GetGUITextureBlitMaterial()); }
MonoObject* GUI_get_roundedRectMaterial() { return ManagedMaterial(GetGUIRoundedRectMaterial()); }
bool GUI_DoButton(const Rectf* rect, MonoObject* content, GUIStyle* style)
{
    return DoButton(Current(), *rect, GetTemporaryGUIContent(content), style);
}
// The converted name lives only until this statement ends, so the state must not hold on to the
// pointer it is given.
void GUI_SetNextControlName(MonoString* name) { Current().SetNextControlName(ManagedStringToEngineString(name).c_str()); }
// The returned string is a temporary, but it lives to the end of the full expression, long enough
// for NewManagedString to read it.
MonoString* GUI_GetNameOfFocusedControl() { return NewManagedString(GetNameOfFocusedControl(Current()).c_str()); }
bool GUI_DoToggle(const Rectf* rect, int32_t controlID, uint8_t value, MonoObject* content, GUIStyle* style)
{
    // The order of arguments changes on the way: the managed call passes the control ID before the
    // value, while DoToggle takes the value after the rect and the ID last. Both are plain numbers
    // or flags that convert silently, so a swap would still compile.
    return DoToggle(Current(), *rect, value != 0, GetTemporaryGUIContent(content), style, controlID);
}
void GUI_FocusControl(MonoString* name) { FocusNamedControl(Current(), ManagedStringToEngineString(name).c_str()); }
// A constant answer that consults no state, so managed code cannot change it through these
// bindings.
bool GUI_get_usePageScrollbars() { return true; }
// Does nothing, but stays in the call table so that the managed method still has a native function
// to bind to.
void GUI_InternalRepaintEditorWindow() {}
// Differs from GUI_DoWindow in the last two arguments: the final flag is true, and the one before
// it, which GUI_DoWindow takes from delegateFlag, is fixed at true. The resulting rect goes to
// out, and clientRect is only read.
void GUI_DoModalWindow(int32_t id, int32_t ownerTag, const Rectf* clientRect, MonoObject* function, MonoObject* title, MonoObject* style,
                       MonoObject* skin, Rectf* out)
{
    *out = GUIWindows::DoWindow(Current(), id, ownerTag, *clientRect, function, GetTemporaryGUIContent(title), style, skin, true, true);
}
// The delegate flag arrives as a byte, and any nonzero value counts as true. The final false is
// what separates this call from the modal one, so keep the two argument lists in step when
// DoWindow changes.
void GUI_DoWindow(int32_t id, int32_t ownerTag, const Rectf* clientRect, MonoObject* function, MonoObject* title, MonoObject* style,
                  MonoObject* skin, uint8_t delegateFlag, Rectf* out)
{
    *out = GUIWindows::DoWindow(Current(), id, ownerTag, *clientRect, function, GetTemporaryGUIContent(title), style, skin, delegateFlag != 0,
                                false);
}
void GUI_DragWindow(const Rectf* rect) { GUIWindows::DragWindow(Current(), *rect); }
void GUI_BringWindowToFront(int32_t id) { GUIWindows::BringWindowToFront(Current(), id); }
void GUI_BringWindowToBack(int32_t id) { GUIWindows::BringWindowToBack(Current(), id); }
void GUI_FocusWindow(int32_t id) { GUIWindows::FocusWindow(Current(), id); }
// The ID -1 stands for no window, so GUI_FocusWindow(-1) has the same effect and -1 cannot serve
// as the ID of a real window.
void GUI_UnfocusWindow() { GUIWindows::FocusWindow(Current(), -1); }
// Both flags are fixed here, as is the one in GUI_Internal_EndWindows, so managed callers cannot
// choose them.
void GUI_Internal_BeginWindows() { GUIWindows::BeginWindows(Current(), false, true); }
void GUI_Internal_EndWindows() { GUIWindows::EndWindows(Current(), true); }

// The layout calls reach the same GUIWindows data of the current state as the window calls above,
// with the same IDs.
void GUILayoutUtility_GetWindowRect(int32_t id, Rectf* out) { *out = GUIWindows::GetWindowRect(Current(), id); }
void GUILayoutUtility_MoveWindow(int32_t id, const Rectf* rect) { GUIWindows::MoveWindow(Current(), id, *rect); }
void GUILayoutUtility_GetWindowsBounds(Rectf* out) { *out = GUIWindows::GetWindowsBounds(Current()); }

// The same fixed value for every display; neither the GUI state nor a stored setting is read.
float GUISettings_Internal_GetCursorFlashSpeed() { return 2.0f; }

// clang-format off
#define MORIX_GUI_CALLS(CALL) \
    CALL("GUI", INTERNAL_get_color, GUI_get_color) \
    CALL("GUI", INTERNAL_set_color, GUI_set_color) \
    CALL("GUI", INTERNAL_get_backgroundColor, GUI_get_backgroundColor) \
    CALL("GUI", INTERNAL_set_backgroundColor, GUI_set_backgroundColor) \
    CALL("GUI", INTERNAL_get_contentColor, GUI_get_contentColor) \
    CALL("GUI", INTERNAL_set_contentColor, GUI_set_contentColor) \
    CALL("GUI", get_changed, GUI_get_changed) \
    CALL("GUI", set_changed, GUI_set_changed) \
    CALL("GUI", get_enabled, GUI_get_enabled) \
    CALL("GUI", set_enabled, GUI_set_enabled) \
    CALL("GUI", Internal_GetTooltip, GUI_Internal_GetTooltip) \
    CALL("GUI", Internal_SetTooltip, GUI_Internal_SetTooltip) \
    CALL("GUI", Internal_GetMouseTooltip, GUI_Internal_GetMouseTooltip) \
    CALL("GUI", get_depth, GUI_get_depth) \
    CALL("GUI", set_depth, GUI_set_depth) \
    CALL("GUI", INTERNAL_CALL_DoLabel, GUI_DoLabel) \
    CALL("GUI", InitializeGUIClipTexture, GUI_InitializeGUIClipTexture) \
    CALL("GUI", get_blendMaterial, GUI_get_blendMaterial) \
    CALL("GUI", get_blitMaterial, GUI_get_blitMaterial) \
    CALL("GUI", get_roundedRectMaterial, GUI_get_roundedRectMaterial) \
    CALL("GUI", INTERNAL_CALL_DoButton, GUI_DoButton) \
    CALL("GUI", SetNextControlName, GUI_SetNextControlName) \
    CALL("GUI", GetNameOfFocusedControl, GUI_GetNameOfFocusedControl) \
    CALL("GUI", FocusControl, GUI_FocusControl) \
    CALL("GUI", INTERNAL_CALL_DoToggle, GUI_DoToggle) \
    CALL("GUI", get_usePageScrollbars, GUI_get_usePageScrollbars) \
    CALL("GUI", InternalRepaintEditorWindow, GUI_InternalRepaintEditorWindow) \
    CALL("GUI", INTERNAL_CALL_Internal_DoModalWindow, GUI_DoModalWindow) \
    CALL("GUI", INTERNAL_CALL_Internal_DoWindow, GUI_DoWindow) \
    CALL("GUI", INTERNAL_CALL_DragWindow, GUI_DragWindow) \
    CALL("GUI", BringWindowToFront, GUI_BringWindowToFront) \
    CALL("GUI", BringWindowToBack, GUI_BringWindowToBack) \
    CALL("GUI", FocusWindow, GUI_FocusWindow) \
    CALL("GUI", UnfocusWindow, GUI_UnfocusWindow) \
    CALL("GUI", Internal_BeginWindows, GUI_Internal_BeginWindows) \
    CALL("GUI", Internal_EndWindows, GUI_Internal_EndWindows)
// A list of its own gives the layout class its own pair of tables. RegisterGUIBindings does not
// cover these calls; RegisterGUILayoutUtilityBindings has to run as well.
#define MORIX_GUI_LAYOUT_UTILITY_CALLS(CALL) \
    CALL("GUILayoutUtility", INTERNAL_CALL_Internal_GetWindowRect, GUILayoutUtility_GetWindowRect) \
    CALL("GUILayoutUtility", INTERNAL_CALL_Internal_MoveWindow, GUILayoutUtility_MoveWindow) \
    CALL("GUILayoutUtility", INTERNAL_CALL_GetWindowsBounds, GUILayoutUtility_GetWindowsBounds)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGUI, MORIX_GUI_CALLS)
MORIX_DEFINE_BINDING_TABLES(kGUILayoutUtility, MORIX_GUI_LAYOUT_UTILITY_CALLS)
} // namespace

const char* const* GetGUIBindingNames() { return kGUINames; }

// Name and function are matched by position, which holds because both tables come from
// MORIX_GUI_CALLS. Add or remove a call in that list, never in one table alone.
void RegisterGUIBindings() { RegisterInternalCallTable(kGUINames, kGUIFunctions); }

const char* const* GetGUILayoutUtilityBindingNames() { return kGUILayoutUtilityNames; }

void RegisterGUILayoutUtilityBindings() { RegisterInternalCallTable(kGUILayoutUtilityNames, kGUILayoutUtilityFunctions); }

// A single call is registered directly, without a macro list, so this class has no name table to
// return as the other two do.
void RegisterGUISettingsBindings()
{
    // The full name is written out by hand and must match the managed class and method exactly.
    // The cast drops the function's signature, so the compiler cannot notice if the managed
    // declaration expects another return type.
    RegisterInternalCall("MorixEngine.GUISettings::Internal_GetCursorFlashSpeed",
                         reinterpret_cast<const void*>(&GUISettings_Internal_GetCursorFlashSpeed));
}
} // namespace morix
