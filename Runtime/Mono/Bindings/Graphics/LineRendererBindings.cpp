// The older-style internal calls of "MorixEngine.LineRenderer" and "MorixEngine.TrailRenderer":
// positions copied in and out of script arrays, and the colour gradient and width curve, read
// as new managed values owning a copy and replaced whole. A setter first makes the renderer's
// shared parameter record private when another holder shares it. Argument checks come before
// the renderer's: a null array, gradient or curve throws "NullReferenceException" with its
// message; a null or dead renderer throws it without one. Main thread.

#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"

namespace morix
{
namespace
{
const Vector3f* PositionsOf(MonoArray* positions, int32_t& count)
{
    count = ManagedArrayLength(positions);
    return count > 0 ? static_cast<const Vector3f*>(ManagedArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
}

void LineRenderer_SetPositions(MonoObject* self, MonoArray* positions)
{
    if (positions == nullptr)
        ThrowNullReferenceException("positions is null");
    LineRenderer& renderer = NativeThisOrThrow<LineRenderer>(self);
    int32_t count = 0;
    const Vector3f* values = PositionsOf(positions, count);
    renderer.SetPositions(values, count);
}

template<class T>
int32_t GetPositionsInto(MonoObject* self, MonoArray* positions)
{
    if (positions == nullptr)
        ThrowNullReferenceException("positions is null");
    T& renderer = NativeThisOrThrow<T>(self);
    const int32_t capacity = ManagedArrayLength(positions);
    if (capacity == 0)
        return 0;
    return renderer.GetPositions(static_cast<Vector3f*>(ManagedArrayElementAddress(positions, 0, sizeof(Vector3f))), capacity);
}

// A managed value of the class owning a native copy (freed by the value's finalizer with the
// scripting label, as the value's own constructor would have made it).
template<class Native>
MonoObject* NewOwningValue(ManagedClassTableEntry entry, Native* native)
{
    MonoClass* klass = GetEngineClass(entry);
    MonoObject* value = klass != nullptr ? NewManagedObject(klass) : nullptr;
    if (value == nullptr)
    {
        MORIX_DELETE(native, kMemScriptingNativeRuntime);
        return nullptr;
    }
    SetManagedObjectNativePointer(value, native);
    return value;
}

template<class T>
MonoObject* GetColorGradient(MonoObject* self)
{
    const T& renderer = NativeThisOrThrow<T>(self);
    Gradient* copy = MORIX_NEW(Gradient, kMemScriptingNativeRuntime);
    *copy = renderer.GetParameters().colorGradient;
    return NewOwningValue(kEngineClassGradient, copy);
}

template<class T>
void SetColorGradient(MonoObject* self, MonoObject* gradient)
{
    const Gradient* value = NativeOfManaged<Gradient>(gradient);
    if (value == nullptr)
        ThrowNullReferenceException("Setting a NULL colorGradient is not valid");
    T& renderer = NativeThisOrThrow<T>(self);
    renderer.GetWritableParameters().colorGradient = *value;
}

template<class T>
MonoObject* GetWidthCurve(MonoObject* self)
{
    const T& renderer = NativeThisOrThrow<T>(self);
    AnimationCurve* copy = MORIX_NEW(AnimationCurve, kMemScriptingNativeRuntime, kMemDynamicArray);
    *copy = renderer.GetParameters().widthCurve;
    return NewOwningValue(kEngineClassAnimationCurve, copy);
}

template<class T>
void SetWidthCurve(MonoObject* self, MonoObject* curve)
{
    const AnimationCurve* value = NativeOfManaged<AnimationCurve>(curve);
    if (value == nullptr)
        ThrowNullReferenceException("Setting a NULL widthCurve is not valid");
    T& renderer = NativeThisOrThrow<T>(self);
    // Keys, cached segments, wrap modes and rotation order alike.
    renderer.GetWritableParameters().widthCurve = *value;
}

int32_t LineRenderer_GetPositions(MonoObject* self, MonoArray* positions) { return GetPositionsInto<LineRenderer>(self, positions); }
int32_t TrailRenderer_GetPositions(MonoObject* self, MonoArray* positions) { return GetPositionsInto<TrailRenderer>(self, positions); }
MonoObject* LineRenderer_get_colorGradient(MonoObject* self) { return GetColorGradient<LineRenderer>(self); }
MonoObject* TrailRenderer_get_colorGradient(MonoObject* self) { return GetColorGradient<TrailRenderer>(self); }
void LineRenderer_set_colorGradient(MonoObject* self, MonoObject* gradient) { SetColorGradient<LineRenderer>(self, gradient); }
void TrailRenderer_set_colorGradient(MonoObject* self, MonoObject* gradient) { SetColorGradient<TrailRenderer>(self, gradient); }
MonoObject* LineRenderer_get_widthCurve(MonoObject* self) { return GetWidthCurve<LineRenderer>(self); }
MonoObject* TrailRenderer_get_widthCurve(MonoObject* self) { return GetWidthCurve<TrailRenderer>(self); }
void LineRenderer_set_widthCurve(MonoObject* self, MonoObject* curve) { SetWidthCurve<LineRenderer>(self, curve); }
void TrailRenderer_set_widthCurve(MonoObject* self, MonoObject* curve) { SetWidthCurve<TrailRenderer>(self, curve); }

// clang-format off
#define MORIX_LINE_RENDERER_CALLS(CALL) \
    CALL("LineRenderer", SetPositions, LineRenderer_SetPositions) \
    CALL("LineRenderer", GetPositions, LineRenderer_GetPositions) \
    CALL("LineRenderer", get_colorGradient, LineRenderer_get_colorGradient) \
    CALL("LineRenderer", set_colorGradient, LineRenderer_set_colorGradient) \
    CALL("LineRenderer", get_widthCurve, LineRenderer_get_widthCurve) \
    CALL("LineRenderer", set_widthCurve, LineRenderer_set_widthCurve) \
    CALL("TrailRenderer", GetPositions, TrailRenderer_GetPositions) \
    CALL("TrailRenderer", get_colorGradient, TrailRenderer_get_colorGradient) \
    CALL("TrailRenderer", set_colorGradient, TrailRenderer_set_colorGradient) \
    CALL("TrailRenderer", get_widthCurve, TrailRenderer_get_widthCurve) \
    CALL("TrailRenderer", set_widthCurve, TrailRenderer_set_widthCurve)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLineRendererParameters, MORIX_LINE_RENDERER_CALLS)
} // namespace

void RegisterLineRendererParameterBindings() { RegisterInternalCallTable(kLineRendererParametersNames, kLineRendererParametersFunctions); }
} // namespace morix
