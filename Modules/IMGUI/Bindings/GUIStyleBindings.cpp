// The internal calls of "MorixEngine.GUIStyleState" and "MorixEngine.GUIStyle": a managed style
// or state holds the address of its native record as its first field. "Init" makes a record of
// its own (a record already held is freed first), "Cleanup" frees it (the managed side calls it
// only for a record it owns, never for a state inside a style); the instance calls throw
// "NullReferenceException" ("GetRef") without a record, the static ones receive the record
// itself. A state or offset index outside its range and a null record to copy from throw before
// anything is read or written: the calls are reachable by any script through reflection.
// Booleans arrive as bytes and are stored as 0 or 1.
//
// Main thread, but "Cleanup" runs on the collector's finalizer thread, and the two
// "...Deserialization"/"...LoadingThread" reads run while objects are read, on the loading
// thread too (their lookup takes the object registry's lock).
#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"
#include "Modules/IMGUI/Styles/GUIStyleTextCursor.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// Yields null both for a null object and for one that holds no record, so callers can handle the
// two cases with a single test. The cast is unchecked: T has to be the record type that the
// managed class stores, because nothing in the pointer tells a style from a state.
template<class T>
T* NativeOf(MonoObject* self)
{
    return self != nullptr ? static_cast<T*>(GetManagedObjectNativePointer(self)) : nullptr;
}

template<class T>
T& NativeOrThrow(MonoObject* self)
{
    T* native = NativeOf<T>(self);
    // The throw has to leave the function, because the next step forms a reference from the
    // pointer without testing it again.
    if (native == nullptr)
        ThrowNullReferenceException("GetRef");
    return *native;
}

// Reads the address out of the managed object at the time of the call. Don't keep the returned
// reference across Cleanup, Init or InitCopy on the same object, since those free the record it
// refers to.
GUIStyle& Style(MonoObject* self) { return NativeOrThrow<GUIStyle>(self); }
GUIStyleState& State(MonoObject* self) { return NativeOrThrow<GUIStyleState>(self); }

// Returns the index unchanged so that it can stand inside a subscript: the throw then comes before
// an element address is formed. With a count of 4, indices 0 to 3 pass, while -1 and 4 throw, the
// latter with "index 4 is outside 0 to 3".
int32_t CheckedIndex(int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        ThrowExceptionFromName("System", "ArgumentOutOfRangeException", "index %d is outside 0 to %d", index, count - 1);
    return index;
}

// A null object becomes 0, the ID that stands for no object here. ObjectOf and
// ObjectOfWhileLoading turn 0 back into null, so assigning null clears a reference and reads back
// as null.
InstanceID InstanceIDOf(MonoObject* object) { return object != nullptr ? GetInstanceIDOfManagedObject(object) : 0; }

// The test for 0 keeps the lookup from running for an unset reference. This is the variant for the
// ordinary getters; those used during deserialization go through ObjectOfWhileLoading, which
// differs in the transfer option alone.
MonoObject* ObjectOf(InstanceID instanceID) { return instanceID != 0 ? ManagedObjectFromInstanceID(instanceID, kTransferOptionNone) : nullptr; }

// The deserialization-safe lookup: the instance-ID map read under the registry lock, an object
// not in memory produced by the object store.
MonoObject* ObjectOfWhileLoading(InstanceID instanceID)
{
    return instanceID != 0 ? ManagedObjectFromInstanceID(instanceID, kTransferOptionLockedReferenceLookup) : nullptr;
}

// Folds a byte from the managed side to one of two values: 0 stays 0, while 1, 2 or 255 become 1.
uint8_t Flag(uint8_t value) { return value != 0 ? 1 : 0; }

// GUIStyleState.
void GUIStyleState_Cleanup(MonoObject* self)
{
    // An object without a record is passed over silently, so a second Cleanup, or one on an object
    // whose Init never ran, does nothing instead of throwing.
    if (GUIStyleState* state = NativeOf<GUIStyleState>(self))
    {
        // The field is cleared before the delete, so later calls through this object find null and
        // throw, rather than following an address that has been freed.
        SetManagedObjectNativePointer(self, nullptr);
        // The label is the one Init allocates with; the two have to change together. The address
        // that GUIStyle_GetStyleStatePtr hands out lies inside a style and is no allocation of its
        // own, so it must not end up here.
        MORIX_DELETE(state, kMemEditorGui);
    }
}
void GUIStyleState_Init(MonoObject* self)
{
    // Tested here because Cleanup accepts a null object quietly, and the store below needs a real
    // object to write into.
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // Without this, a repeated Init would overwrite the address of the earlier record and leak it.
    GUIStyleState_Cleanup(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(GUIStyleState, kMemEditorGui));
}
// Stores the ID and not a pointer, so the state holds no direct link to the texture; the getters
// look the object up again when they are called.
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture) { State(self).m_Background = InstanceIDOf(texture); }
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self) { return ObjectOf(State(self).m_Background); }
MonoObject* GUIStyleState_GetBackgroundInternalFromDeserialization(MonoObject* self) { return ObjectOfWhileLoading(State(self).m_Background); }
// The colour travels through an address supplied by the caller in both directions, where the
// scalar properties use plain arguments and return values. State throws before the caller's memory
// is written.
void GUIStyleState_get_textColor(MonoObject* self, ColorRGBA* out) { *out = State(self).m_TextColor; }
void GUIStyleState_set_textColor(MonoObject* self, const ColorRGBA* value) { State(self).m_TextColor = *value; }

// GUIStyle: the record.
void GUIStyle_Cleanup(MonoObject* self)
{
    // Follows the same order as the state's Cleanup: take the address, clear the managed field,
    // then free. Addresses of states and offsets obtained from this style die with the record.
    if (GUIStyle* style = NativeOf<GUIStyle>(self))
    {
        SetManagedObjectNativePointer(self, nullptr);
        MORIX_DELETE(style, kMemEditorGui);
    }
}
void GUIStyle_Init(MonoObject* self)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // Replaces a style completely: the old record goes first, and the new one starts from the
    // default constructor with nothing carried over.
    GUIStyle_Cleanup(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(GUIStyle, kMemEditorGui));
}
// The order of steps makes copying a style onto itself work. If self and other are the same object
// with record A, record B is built from A, then A is freed, then B is stored. Cleaning up first
// would leave the source reference pointing at freed memory.
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    // Resolving the source comes first, so a null or recordless source throws while the target
    // still has its old record.
    const GUIStyle& source = Style(other);
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // Built before the target changes and held in a local, because the Cleanup below resets the
    // target's field to null.
    GUIStyle* copy = MORIX_NEW(GUIStyle, kMemEditorGui, source);
    GUIStyle_Cleanup(self);
    SetManagedObjectNativePointer(self, copy);
}
// The managed string is made from the native name on each read, so a script that compares names
// often pays for the conversion every time.
MonoString* GUIStyle_get_name(MonoObject* self) { return NewManagedString(Style(self).m_Name.c_str()); }
// The converted string is a temporary that lives to the end of this statement, long enough for the
// assignment. Going through c_str() means that a name containing a null character ends at that
// character.
void GUIStyle_set_name(MonoObject* self, MonoString* name) { Style(self).m_Name = ManagedStringToEngineString(name).c_str(); }
// Returns an address inside the style, not a copy, so writes through it change the style directly.
// It is good as long as the style's record lives: Cleanup, Init or InitCopy on the style ends it,
// and whoever wraps it must not free it.
GUIStyleState* GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = Style(self);
    return &style.m_States[CheckedIndex(index, GUIStyle::kStateCount)];
}
// The checks run in a fixed order: missing record, bad index, null source. A call with several bad
// arguments therefore reports the first of these, and the style is unchanged in each case.
void GUIStyle_AssignStyleState(MonoObject* self, int32_t index, const GUIStyleState* state)
{
    GUIStyle& style = Style(self);
    const int32_t at = CheckedIndex(index, GUIStyle::kStateCount);
    if (state == nullptr)
        ThrowArgumentNullException("srcStyleState");
    // Assigns into the existing slot. The slot's address stays the same, so a pointer obtained
    // earlier from GUIStyle_GetStyleStatePtr sees the new contents.
    style.m_States[at] = *state;
}
// The counterpart of GUIStyle_GetStyleStatePtr for the offsets, with the same lifetime: the
// address belongs to the style's record and must not be freed or kept beyond it.
RectOffset* GUIStyle_GetRectOffsetPtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = Style(self);
    return &style.m_Offsets[CheckedIndex(index, GUIStyle::kOffsetCount)];
}
// Works like GUIStyle_AssignStyleState, but checks against the number of offsets, a separate
// constant from the number of states. Both counts come from GUIStyle, so the bounds follow the
// arrays if these grow.
void GUIStyle_AssignRectOffset(MonoObject* self, int32_t index, const RectOffset* offset)
{
    GUIStyle& style = Style(self);
    const int32_t at = CheckedIndex(index, GUIStyle::kOffsetCount);
    if (offset == nullptr)
        ThrowArgumentNullException("srcRectOffset");
    // By this point both the index and the source have passed their checks, so the slot is either
    // replaced as a whole or not touched.
    style.m_Offsets[at] = *offset;
}

// GUIStyle: the fields.
int32_t GUIStyle_get_imagePosition(MonoObject* self) { return Style(self).m_ImagePosition; }
void GUIStyle_set_imagePosition(MonoObject* self, int32_t value) { Style(self).m_ImagePosition = value; }
int32_t GUIStyle_get_alignment(MonoObject* self) { return Style(self).m_Alignment; }
void GUIStyle_set_alignment(MonoObject* self, int32_t value) { Style(self).m_Alignment = value; }
bool GUIStyle_get_wordWrap(MonoObject* self) { return Style(self).m_WordWrap; }
// The parameter is a byte and not a bool because a C++ bool holding something other than 0 or 1 is
// undefined behaviour. Flag and the comparison turn the byte into a proper bool first;
// stretchWidth, stretchHeight and richText do the same.
void GUIStyle_set_wordWrap(MonoObject* self, uint8_t value) { Style(self).m_WordWrap = Flag(value) != 0; }
int32_t GUIStyle_get_clipping(MonoObject* self) { return Style(self).m_TextClipping; }
void GUIStyle_set_clipping(MonoObject* self, int32_t value) { Style(self).m_TextClipping = value; }
void GUIStyle_get_contentOffset(MonoObject* self, Vector2f* out) { *out = Style(self).m_ContentOffset; }
// The value is copied out of the caller's memory, so the address has to be valid just for the
// duration of the call.
void GUIStyle_set_contentOffset(MonoObject* self, const Vector2f* value) { Style(self).m_ContentOffset = *value; }
void GUIStyle_get_clipOffset(MonoObject* self, Vector2f* out) { *out = Style(self).m_ClipOffset; }
void GUIStyle_set_clipOffset(MonoObject* self, const Vector2f* value) { Style(self).m_ClipOffset = *value; }
float GUIStyle_get_fixedWidth(MonoObject* self) { return Style(self).m_FixedWidth; }
void GUIStyle_set_fixedWidth(MonoObject* self, float value) { Style(self).m_FixedWidth = value; }
float GUIStyle_get_fixedHeight(MonoObject* self) { return Style(self).m_FixedHeight; }
void GUIStyle_set_fixedHeight(MonoObject* self, float value) { Style(self).m_FixedHeight = value; }
bool GUIStyle_get_stretchWidth(MonoObject* self) { return Style(self).m_StretchWidth; }
void GUIStyle_set_stretchWidth(MonoObject* self, uint8_t value) { Style(self).m_StretchWidth = Flag(value) != 0; }
bool GUIStyle_get_stretchHeight(MonoObject* self) { return Style(self).m_StretchHeight; }
void GUIStyle_set_stretchHeight(MonoObject* self, uint8_t value) { Style(self).m_StretchHeight = Flag(value) != 0; }
// The font is kept by instance ID like a state's background, with null stored as 0. It is looked
// up when a getter asks for it.
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font) { Style(self).m_Font = InstanceIDOf(font); }
// Has to stay on the locked lookup: it can run on the loading thread, where the plain one used by
// GUIStyle_GetFontInternal is not meant to be called.
MonoObject* GUIStyle_GetFontInternalDuringLoadingThread(MonoObject* self) { return ObjectOfWhileLoading(Style(self).m_Font); }
MonoObject* GUIStyle_GetFontInternal(MonoObject* self) { return ObjectOf(Style(self).m_Font); }
int32_t GUIStyle_get_fontSize(MonoObject* self) { return Style(self).m_FontSize; }
void GUIStyle_set_fontSize(MonoObject* self, int32_t value) { Style(self).m_FontSize = value; }
int32_t GUIStyle_get_fontStyle(MonoObject* self) { return Style(self).m_FontStyle; }
void GUIStyle_set_fontStyle(MonoObject* self, int32_t value) { Style(self).m_FontStyle = value; }
bool GUIStyle_get_richText(MonoObject* self) { return Style(self).m_RichText; }
void GUIStyle_set_richText(MonoObject* self, uint8_t value) { Style(self).m_RichText = Flag(value) != 0; }

// GUIStyle: drawing. The argument record of Internal_Draw, in its managed layout.
struct DrawArguments
{
    // The address of the native record itself and not a managed object, so the helpers that throw
    // on a missing record play no part in this call.
    GUIStyle* style;
    Rectf position;
    // The flags take four bytes each here, unlike the single-byte booleans of the plain calls.
    // Narrowing them to bool or uint8_t would shift the fields that follow.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};
// The sum on a 64-bit target is 8 for the pointer, 16 for the rectangle and 4 times 4 for the
// flags. With 4-byte pointers it would be 36, so such a build stops here instead of reading
// shifted fields.
static_assert(sizeof(DrawArguments) == 40, "the managed record is 40 bytes");

// The content is converted into the shared native temporary, so what is drawn is valid until the
// next call that fills that temporary. The integer flags become bools by comparison with 0, so a
// value such as 2 counts as set.
void GUIStyle_Internal_Draw(MonoObject* content, const DrawArguments* arguments)
{
    DrawGUIStyle(GetCurrentGUIState(), arguments->style, arguments->position, GetTemporaryGUIContent(content), arguments->isHover != 0,
                 arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}
// Takes the control's ID and the on flag in place of the hover, active and focus flags that
// GUIStyle_Internal_Draw receives from its caller.
void GUIStyle_Internal_Draw2(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t controlID, uint8_t on)
{
    DrawGUIStyleControl(GetCurrentGUIState(), style, *position, GetTemporaryGUIContent(content), controlID, on != 0);
}
// The rectangle is unnamed because it is not used; it stays in the signature so that the arguments
// line up with what the managed call passes.
void GUIStyle_SetMouseTooltip(MonoString* tooltip, const Rectf*)
{
    UTF16String text(kMemUTF16String);
    text.InitFromManagedString(tooltip, kMemUTF16String);
    GetCurrentGUIState().SetMouseTooltip(text);
}
// A content of its own: a prefix label draws while the shared temporary holds the control's.
void GUIStyle_Internal_DrawPrefixLabel(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t controlID, uint8_t on)
{
    // One object serves all calls, which avoids building a content for each label but ties the
    // function to a single thread. It is refilled before each draw, so it must not be relied on to
    // keep a label between calls.
    static GUIContent s_PrefixContent;
    FillGUIContent(content, s_PrefixContent);
    DrawGUIStyleControl(GetCurrentGUIState(), style, *position, s_PrefixContent, controlID, on != 0);
}

float GUIStyle_Internal_GetLineHeight(GUIStyle* style) { return GetGUIStyleLineHeight(*style); }

// The caret's blink phase comes from the current display's last input time.
float GUIStyle_Internal_GetCursorFlashOffset()
{
    // The manager can be absent, in which case the time is reported as 0 and the caller needs no
    // special case.
    const GUIManager* manager = GetGUIManager();
    return manager != nullptr ? manager->GetLastInputEventTime(GetCurrentGUIDisplay()) : 0.0f;
}
void GUIStyle_Internal_DrawCursor(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t index, const ColorRGBA* caretColor)
{
    DrawGUIStyleCursor(GetCurrentGUIState(), *style, *position, GetTemporaryGUIContent(content), index, *caretColor);
}

// The argument record of Internal_DrawWithTextSelection, in its managed layout.
struct DrawWithTextSelectionArguments
{
    // The fields sit at these offsets on a 64-bit target: style 0, position 8, firstPos 24,
    // lastPos 28, cursorColor 32, selectionColor 48, then five 4-byte flags from 64 to 84. A
    // change here has to be made in the managed record too.
    GUIStyle* style;
    Rectf position;
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBA cursorColor;
    ColorRGBA selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};
// The sum is 8 + 16 + 8 + 32 + 20 = 84, and the pointer's 8-byte alignment rounds it up to 88. The
// check sees the size alone: swapping firstPos and lastPos would still compile.
static_assert(sizeof(DrawWithTextSelectionArguments) == 88, "the managed record is 84 bytes padded to 88");

void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content, const DrawWithTextSelectionArguments* arguments)
{
    // A null style draws nothing. The test has to come before the call below, which turns the
    // pointer into a reference.
    if (arguments->style == nullptr)
        return;
    // The order here differs from the record's: the five flags come before the positions and
    // colours. The flags are all bools and the colours share a type, so the compiler would not
    // notice two of them exchanged.
    DrawGUIStyleWithTextSelection(GetCurrentGUIState(), *arguments->style, arguments->position, GetTemporaryGUIContent(content),
                                  arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0,
                                  arguments->drawSelectionAsComposition != 0, arguments->firstPos, arguments->lastPos,
                                  arguments->cursorColor, arguments->selectionColor);
}
void GUIStyle_SetDefaultFont(MonoObject* font)
{
    // Goes from the managed font to its instance ID and from there to the native Font through
    // PPtr. A null font skips the lookup and passes null on, so a script can take its default font
    // away again.
    SetGUIDefaultFont(font != nullptr ? PPtr<Font>::FromInstanceID(GetInstanceIDOfManagedObject(font)).Get() : nullptr);
}
// Maps a text index to a pixel position; GUIStyle_Internal_GetCursorStringIndex maps the other
// way. Both need the same style, rectangle and content for their results to agree.
void GUIStyle_Internal_GetCursorPixelPosition(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t index, Vector2f* out)
{
    *out = GetGUIStyleCursorPixelPosition(*style, *position, GetTemporaryGUIContent(content), index);
}
int32_t GUIStyle_Internal_GetCursorStringIndex(GUIStyle* style, const Rectf* position, MonoObject* content, const Vector2f* cursorPixel)
{
    return GetGUIStyleCursorStringIndex(*style, *position, GetTemporaryGUIContent(content), *cursorPixel);
}
int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(GUIStyle* style, MonoString* text, float width)
{
    UTF16String units(kMemUTF16String);
    // The text goes from the managed string to UTF-8 and then to UTF-16, the form the measuring
    // code takes. The lengths differ between the two: U+1F600 is 4 bytes in UTF-8 but 2 units in
    // UTF-16.
    units.AssignUTF8(ManagedStringToEngineString(text).c_str());
    return GetGUIStyleNumCharactersThatFitWithinWidth(*style, units, width);
}
// Like the other measuring calls, this one fills the same shared temporary as the draw calls, so
// measuring replaces the content that an earlier call left there.
void GUIStyle_Internal_CalcSize(GUIStyle* style, MonoObject* content, Vector2f* out)
{
    *out = CalcGUIStyleSize(*style, GetTemporaryGUIContent(content));
}
void GUIStyle_Internal_CalcSizeWithConstraints(GUIStyle* style, MonoObject* content, const Vector2f* constraints, Vector2f* out)
{
    *out = CalcGUIStyleSizeWithConstraints(*style, GetTemporaryGUIContent(content), *constraints);
}
float GUIStyle_Internal_CalcHeight(GUIStyle* style, MonoObject* content, float width)
{
    return CalcGUIStyleHeight(*style, GetTemporaryGUIContent(content), width);
}
void GUIStyle_Internal_CalcMinMaxWidth(GUIStyle* style, MonoObject* content, float* minWidth, float* maxWidth)
{
    // The caller's two addresses are bound as references, so the results are written straight into
    // its variables; both must be valid addresses.
    CalcGUIStyleMinMaxWidth(*style, GetTemporaryGUIContent(content), *minWidth, *maxWidth);
}

// clang-format off
#define MORIX_GUI_STYLE_CALLS(CALL) \
    CALL("GUIStyleState", Init, GUIStyleState_Init) \
    CALL("GUIStyleState", Cleanup, GUIStyleState_Cleanup) \
    CALL("GUIStyleState", SetBackgroundInternal, GUIStyleState_SetBackgroundInternal) \
    CALL("GUIStyleState", GetBackgroundInternal, GUIStyleState_GetBackgroundInternal) \
    CALL("GUIStyleState", GetBackgroundInternalFromDeserialization, GUIStyleState_GetBackgroundInternalFromDeserialization) \
    CALL("GUIStyleState", INTERNAL_get_textColor, GUIStyleState_get_textColor) \
    CALL("GUIStyleState", INTERNAL_set_textColor, GUIStyleState_set_textColor) \
    CALL("GUIStyle", Init, GUIStyle_Init) \
    CALL("GUIStyle", InitCopy, GUIStyle_InitCopy) \
    CALL("GUIStyle", Cleanup, GUIStyle_Cleanup) \
    CALL("GUIStyle", get_name, GUIStyle_get_name) \
    CALL("GUIStyle", set_name, GUIStyle_set_name) \
    CALL("GUIStyle", INTERNAL_CALL_GetStyleStatePtr, GUIStyle_GetStyleStatePtr) \
    CALL("GUIStyle", AssignStyleState, GUIStyle_AssignStyleState) \
    CALL("GUIStyle", INTERNAL_CALL_GetRectOffsetPtr, GUIStyle_GetRectOffsetPtr) \
    CALL("GUIStyle", AssignRectOffset, GUIStyle_AssignRectOffset) \
    CALL("GUIStyle", get_imagePosition, GUIStyle_get_imagePosition) \
    CALL("GUIStyle", set_imagePosition, GUIStyle_set_imagePosition) \
    CALL("GUIStyle", get_alignment, GUIStyle_get_alignment) \
    CALL("GUIStyle", set_alignment, GUIStyle_set_alignment) \
    CALL("GUIStyle", get_wordWrap, GUIStyle_get_wordWrap) \
    CALL("GUIStyle", set_wordWrap, GUIStyle_set_wordWrap) \
    CALL("GUIStyle", get_clipping, GUIStyle_get_clipping) \
    CALL("GUIStyle", set_clipping, GUIStyle_set_clipping) \
    CALL("GUIStyle", INTERNAL_get_contentOffset, GUIStyle_get_contentOffset) \
    CALL("GUIStyle", INTERNAL_set_contentOffset, GUIStyle_set_contentOffset) \
    CALL("GUIStyle", INTERNAL_get_Internal_clipOffset, GUIStyle_get_clipOffset) \
    CALL("GUIStyle", INTERNAL_set_Internal_clipOffset, GUIStyle_set_clipOffset) \
    CALL("GUIStyle", get_fixedWidth, GUIStyle_get_fixedWidth) \
    CALL("GUIStyle", set_fixedWidth, GUIStyle_set_fixedWidth) \
    CALL("GUIStyle", get_fixedHeight, GUIStyle_get_fixedHeight) \
    CALL("GUIStyle", set_fixedHeight, GUIStyle_set_fixedHeight) \
    CALL("GUIStyle", get_stretchWidth, GUIStyle_get_stretchWidth) \
    CALL("GUIStyle", set_stretchWidth, GUIStyle_set_stretchWidth) \
    CALL("GUIStyle", get_stretchHeight, GUIStyle_get_stretchHeight) \
    CALL("GUIStyle", set_stretchHeight, GUIStyle_set_stretchHeight) \
    CALL("GUIStyle", Internal_GetLineHeight, GUIStyle_Internal_GetLineHeight) \
    CALL("GUIStyle", SetFontInternal, GUIStyle_SetFontInternal) \
    CALL("GUIStyle", GetFontInternalDuringLoadingThread, GUIStyle_GetFontInternalDuringLoadingThread) \
    CALL("GUIStyle", GetFontInternal, GUIStyle_GetFontInternal) \
    CALL("GUIStyle", get_fontSize, GUIStyle_get_fontSize) \
    CALL("GUIStyle", set_fontSize, GUIStyle_set_fontSize) \
    CALL("GUIStyle", get_fontStyle, GUIStyle_get_fontStyle) \
    CALL("GUIStyle", set_fontStyle, GUIStyle_set_fontStyle) \
    CALL("GUIStyle", get_richText, GUIStyle_get_richText) \
    CALL("GUIStyle", set_richText, GUIStyle_set_richText) \
    CALL("GUIStyle", Internal_Draw, GUIStyle_Internal_Draw) \
    CALL("GUIStyle", INTERNAL_CALL_Internal_Draw2, GUIStyle_Internal_Draw2) \
    CALL("GUIStyle", INTERNAL_CALL_SetMouseTooltip, GUIStyle_SetMouseTooltip) \
    CALL("GUIStyle", INTERNAL_CALL_Internal_DrawPrefixLabel, GUIStyle_Internal_DrawPrefixLabel) \
    CALL("GUIStyle", Internal_GetCursorFlashOffset, GUIStyle_Internal_GetCursorFlashOffset) \
    CALL("GUIStyle", INTERNAL_CALL_Internal_DrawCursor, GUIStyle_Internal_DrawCursor) \
    CALL("GUIStyle", Internal_DrawWithTextSelection, GUIStyle_Internal_DrawWithTextSelection) \
    CALL("GUIStyle", SetDefaultFont, GUIStyle_SetDefaultFont) \
    CALL("GUIStyle", INTERNAL_CALL_Internal_GetCursorPixelPosition, GUIStyle_Internal_GetCursorPixelPosition) \
    CALL("GUIStyle", INTERNAL_CALL_Internal_GetCursorStringIndex, GUIStyle_Internal_GetCursorStringIndex) \
    CALL("GUIStyle", Internal_GetNumCharactersThatFitWithinWidth, GUIStyle_Internal_GetNumCharactersThatFitWithinWidth) \
    CALL("GUIStyle", Internal_CalcSize, GUIStyle_Internal_CalcSize) \
    CALL("GUIStyle", INTERNAL_CALL_Internal_CalcSizeWithConstraints, GUIStyle_Internal_CalcSizeWithConstraints) \
    CALL("GUIStyle", Internal_CalcHeight, GUIStyle_Internal_CalcHeight) \
    CALL("GUIStyle", Internal_CalcMinMaxWidth, GUIStyle_Internal_CalcMinMaxWidth)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGUIStyle, MORIX_GUI_STYLE_CALLS)
} // namespace

// The names come from MORIX_GUI_STYLE_CALLS, the list that also produces the function table. A new
// call is added there once, with the exact name of the managed method, and appears in both.
const char* const* GetGUIStyleBindingNames() { return kGUIStyleNames; }

// The two tables are generated from one list in the same order, which keeps a name and its
// function at the same position.
void RegisterGUIStyleBindings() { RegisterInternalCallTable(kGUIStyleNames, kGUIStyleFunctions); }
} // namespace morix
