// The internal calls of "MorixEngine.RectOffset": a managed RectOffset holds the address of a
// native RectOffset (four 32-bit integers) as its first field. "Init" makes a zero offset of
// its own; "Cleanup" frees it (the managed side calls it only for an offset it owns, never
// for one that points into a style). Every other call throws "NullReferenceException"
// ("GetRef") without a native offset. Main thread, but "Cleanup" runs on the collector's
// finalizer thread.
//
// The registrar's table holds the offset's calls first; the legacy GUI components' calls
// that follow them belong to the GUI module and are not built.

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/RectOffset.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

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
    CALL("RectOffset", INTERNAL_CALL_Remove, RectOffset_Remove)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRectOffset, MORIX_RECT_OFFSET_CALLS)
} // namespace

void RegisterGUIElementBindings() { RegisterInternalCallTable(kRectOffsetNames, kRectOffsetFunctions); }
} // namespace morix
