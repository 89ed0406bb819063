// The internal calls of "MorixEngine.RectOffset": a managed RectOffset holds the address of a
// native RectOffset (four 32-bit integers) as its first field. "Init" makes a zero offset of
// its own; "Cleanup" frees it (the managed side calls it only for an offset it owns, never
// for one that points into a style). Every other call throws "NullReferenceException"
// ("GetRef") without a native offset. Main thread, but "Cleanup" runs on the collector's
// finalizer thread.
//
// The registrar's table holds the offset's calls first, then those of the legacy screen-space
// components GUIElement, GUITexture and GUILayer: a null or destroyed component throws
// "NullReferenceException" without a message before anything changes. Their camera rect is
// the camera's pixel rect, or the whole screen without a camera.

#include "Foundation/Math/Rect.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/GUI/GUIElement.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"

namespace morix
{
namespace
{
RectOffset* NativeOffset(MonoObject* self)
{
    return self != nullptr ? static_cast<RectOffset*>(GetManagedObjectNativePointer(self)) : nullptr;
}

RectOffset& OffsetOrThrow(MonoObject* self)
{
    RectOffset* offset = NativeOffset(self);
    if (offset == nullptr)
        ThrowNullReferenceException("GetRef");
    return *offset;
}

// The field is cleared: a later call finds no offset instead of a freed one.
void RectOffset_Cleanup(MonoObject* self)
{
    RectOffset* offset = NativeOffset(self);
    if (offset == nullptr)
        return;
    SetManagedObjectNativePointer(self, nullptr);
    MORIX_DELETE(offset, kMemScriptingNativeRuntime);
}

void RectOffset_Init(MonoObject* self)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    RectOffset_Cleanup(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(RectOffset, kMemScriptingNativeRuntime));
}

int32_t RectOffset_get_left(MonoObject* self) { return OffsetOrThrow(self).m_Left; }
void RectOffset_set_left(MonoObject* self, int32_t value) { OffsetOrThrow(self).m_Left = value; }
int32_t RectOffset_get_right(MonoObject* self) { return OffsetOrThrow(self).m_Right; }
void RectOffset_set_right(MonoObject* self, int32_t value) { OffsetOrThrow(self).m_Right = value; }
int32_t RectOffset_get_top(MonoObject* self) { return OffsetOrThrow(self).m_Top; }
void RectOffset_set_top(MonoObject* self, int32_t value) { OffsetOrThrow(self).m_Top = value; }
int32_t RectOffset_get_bottom(MonoObject* self) { return OffsetOrThrow(self).m_Bottom; }
void RectOffset_set_bottom(MonoObject* self, int32_t value) { OffsetOrThrow(self).m_Bottom = value; }
int32_t RectOffset_get_horizontal(MonoObject* self) { return OffsetOrThrow(self).GetHorizontal(); }
int32_t RectOffset_get_vertical(MonoObject* self) { return OffsetOrThrow(self).GetVertical(); }

// The rect grown by the offsets.
void RectOffset_Add(MonoObject* self, const Rectf* rect, Rectf* result)
{
    const RectOffset& offset = OffsetOrThrow(self);
    *result = Rectf(rect->x - offset.m_Left, rect->y - offset.m_Top, rect->width + offset.m_Left + offset.m_Right,
                    rect->height + offset.m_Top + offset.m_Bottom);
}

// The rect shrunk by the offsets.
void RectOffset_Remove(MonoObject* self, const Rectf* rect, Rectf* result)
{
    const RectOffset& offset = OffsetOrThrow(self);
    *result = Rectf(rect->x + offset.m_Left, rect->y + offset.m_Top, rect->width - offset.m_Left - offset.m_Right,
                    rect->height - offset.m_Top - offset.m_Bottom);
}

bool GUIElement_HitTest(MonoObject* self, const Vector3f* position, MonoObject* camera)
{
    GUIElement& element = NativeThisOrThrow<GUIElement>(self);
    return element.HitTest(position->x, position->y, Camera::GetCameraOrScreenRect(NativeOfManaged<Camera>(camera)));
}

void GUIElement_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* out)
{
    GUIElement& element = NativeThisOrThrow<GUIElement>(self);
    *out = element.GetScreenRect(Camera::GetCameraOrScreenRect(NativeOfManaged<Camera>(camera)));
}

void GUITexture_get_color(MonoObject* self, ColorRGBA* out) { *out = NativeThisOrThrow<GUITexture>(self).GetColor(); }
void GUITexture_set_color(MonoObject* self, const ColorRGBA* value) { NativeThisOrThrow<GUITexture>(self).SetColor(*value); }

MonoObject* GUITexture_get_texture(MonoObject* self)
{
    Texture* texture = NativeThisOrThrow<GUITexture>(self).GetTexture();
    return texture != nullptr ? GetOrCreateManagedObject(texture) : nullptr;
}

void GUITexture_set_texture(MonoObject* self, MonoObject* texture)
{
    NativeThisOrThrow<GUITexture>(self).SetTexture(NativeOfManaged<Texture>(texture));
}

void GUITexture_get_pixelInset(MonoObject* self, Rectf* out) { *out = NativeThisOrThrow<GUITexture>(self).GetPixelInset(); }
void GUITexture_set_pixelInset(MonoObject* self, const Rectf* value) { NativeThisOrThrow<GUITexture>(self).SetPixelInset(*value); }

// The new offset belongs to the managed object, which frees it in its "Cleanup"; it is made only
// once the component is known to exist.
MonoObject* GUITexture_get_border(MonoObject* self)
{
    const GUITexture& texture = NativeThisOrThrow<GUITexture>(self);
    MonoObject* managed = NewManagedObject(GetEngineClass(kEngineClassRectOffset));
    if (managed == nullptr)
        return nullptr;
    RectOffset* offset = MORIX_NEW(RectOffset, kMemScriptingNativeRuntime);
    offset->m_Left = texture.GetLeftBorder();
    offset->m_Right = texture.GetRightBorder();
    offset->m_Top = texture.GetTopBorder();
    offset->m_Bottom = texture.GetBottomBorder();
    SetManagedObjectNativePointer(managed, offset);
    return managed;
}

// Both objects are looked up again before each side is copied.
void GUITexture_set_border(MonoObject* self, MonoObject* border)
{
    {
        GUITexture& texture = NativeThisOrThrow<GUITexture>(self);
        texture.SetBorders(OffsetOrThrow(border).m_Left, texture.GetRightBorder(), texture.GetTopBorder(), texture.GetBottomBorder());
    }
    {
        GUITexture& texture = NativeThisOrThrow<GUITexture>(self);
        texture.SetBorders(texture.GetLeftBorder(), OffsetOrThrow(border).m_Right, texture.GetTopBorder(), texture.GetBottomBorder());
    }
    {
        GUITexture& texture = NativeThisOrThrow<GUITexture>(self);
        texture.SetBorders(texture.GetLeftBorder(), texture.GetRightBorder(), OffsetOrThrow(border).m_Top, texture.GetBottomBorder());
    }
    GUITexture& texture = NativeThisOrThrow<GUITexture>(self);
    texture.SetBorders(texture.GetLeftBorder(), texture.GetRightBorder(), texture.GetTopBorder(), OffsetOrThrow(border).m_Bottom);
}

MonoObject* GUILayer_HitTest(MonoObject* self, const Vector3f* position)
{
    GUIElement* hit = NativeThisOrThrow<GUILayer>(self).HitTest(position->x, position->y);
    return hit != nullptr ? GetOrCreateManagedObject(hit) : nullptr;
}

// clang-format off
#define MORIX_RECT_OFFSET_CALLS(CALL) \
    CALL("RectOffset", Init, RectOffset_Init) \
    CALL("RectOffset", Cleanup, RectOffset_Cleanup) \
    CALL("RectOffset", get_left, RectOffset_get_left) \
    CALL("RectOffset", set_left, RectOffset_set_left) \
    CALL("RectOffset", get_right, RectOffset_get_right) \
    CALL("RectOffset", set_right, RectOffset_set_right) \
    CALL("RectOffset", get_top, RectOffset_get_top) \
    CALL("RectOffset", set_top, RectOffset_set_top) \
    CALL("RectOffset", get_bottom, RectOffset_get_bottom) \
    CALL("RectOffset", set_bottom, RectOffset_set_bottom) \
    CALL("RectOffset", get_horizontal, RectOffset_get_horizontal) \
    CALL("RectOffset", get_vertical, RectOffset_get_vertical) \
    CALL("RectOffset", INTERNAL_CALL_Add, RectOffset_Add) \
    CALL("RectOffset", INTERNAL_CALL_Remove, RectOffset_Remove) \
    CALL("GUIElement", INTERNAL_CALL_HitTest, GUIElement_HitTest) \
    CALL("GUIElement", INTERNAL_CALL_GetScreenRect, GUIElement_GetScreenRect) \
    CALL("GUITexture", INTERNAL_get_color, GUITexture_get_color) \
    CALL("GUITexture", INTERNAL_set_color, GUITexture_set_color) \
    CALL("GUITexture", get_texture, GUITexture_get_texture) \
    CALL("GUITexture", set_texture, GUITexture_set_texture) \
    CALL("GUITexture", INTERNAL_get_pixelInset, GUITexture_get_pixelInset) \
    CALL("GUITexture", INTERNAL_set_pixelInset, GUITexture_set_pixelInset) \
    CALL("GUITexture", get_border, GUITexture_get_border) \
    CALL("GUITexture", set_border, GUITexture_set_border) \
    CALL("GUILayer", INTERNAL_CALL_HitTest, GUILayer_HitTest)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRectOffset, MORIX_RECT_OFFSET_CALLS)
} // namespace

void RegisterGUIElementBindings() { RegisterInternalCallTable(kRectOffsetNames, kRectOffsetFunctions); }
} // namespace morix
