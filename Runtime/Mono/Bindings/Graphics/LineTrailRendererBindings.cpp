// The property calls of "MorixEngine.TrailRenderer" and "MorixEngine.LineRenderer": widths read
// from and written into the width curve through the multiplier, colours read from and written
// into the gradient through 8-bit rounding, the renderers' own flags and points. A setter of the
// shared appearance record first makes the renderer's record private (GetWritableParameters),
// so a geometry job or another renderer still holding the old record keeps its values; values
// are stored as given, unclamped and without notification. A null or dead renderer throws
// "NullReferenceException" without a message before anything changes. Main thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"

namespace morix
{
namespace
{
// Clamped to 0..1, then to the nearest of 256 steps; NaN counts as 0.
float RoundTo8Bits(float channel)
{
    const float clamped = channel > 0.0f ? (channel < 1.0f ? channel : 1.0f) : 0.0f;
    return std::trunc(clamped * 255.0f + 0.5f) / 255.0f;
}

ColorRGBA RoundTo8Bits(const ColorRGBA& color)
{
    return ColorRGBA(RoundTo8Bits(color.r), RoundTo8Bits(color.g), RoundTo8Bits(color.b), RoundTo8Bits(color.a));
}

template<class Renderer, class Value, Value LineParameters::*Field>
Value GetParameter(MonoObject* self)
{
    return NativeThisOrThrow<Renderer>(self).GetParameters().*Field;
}

template<class Renderer, class Value, Value LineParameters::*Field>
void SetParameter(MonoObject* self, Value value)
{
    NativeThisOrThrow<Renderer>(self).GetWritableParameters().*Field = value;
}

template<class Value, Value (TrailRenderer::*Read)() const>
Value TrailGet(MonoObject* self)
{
    return (NativeThisOrThrow<TrailRenderer>(self).*Read)();
}

template<class Value, void (TrailRenderer::*Write)(Value)>
void TrailSet(MonoObject* self, Value value)
{
    (NativeThisOrThrow<TrailRenderer>(self).*Write)(value);
}

template<class Value, Value (LineRenderer::*Read)() const>
Value LineGet(MonoObject* self)
{
    return (NativeThisOrThrow<LineRenderer>(self).*Read)();
}

template<class Value, void (LineRenderer::*Write)(Value)>
void LineSet(MonoObject* self, Value value)
{
    (NativeThisOrThrow<LineRenderer>(self).*Write)(value);
}

// A curve without keys reads as width 0.
template<class Renderer>
float GetStartWidth(MonoObject* self)
{
    const LineParameters& parameters = NativeThisOrThrow<Renderer>(self).GetParameters();
    const AnimationCurve& curve = parameters.widthCurve;
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value * parameters.widthMultiplier : 0.0f;
}

template<class Renderer>
float GetEndWidth(MonoObject* self)
{
    const LineParameters& parameters = NativeThisOrThrow<Renderer>(self).GetParameters();
    const AnimationCurve& curve = parameters.widthCurve;
    return curve.GetKeyCount() > 0 ? curve.GetKey(curve.GetKeyCount() - 1).value * parameters.widthMultiplier : 0.0f;
}

// The first key's value only (its time and slopes stay); a curve without keys gets the key
// (0, value). A multiplier of 0 stores a value that is not finite, which the strip builder
// draws as width 0.
template<class Renderer>
void SetStartWidth(MonoObject* self, float width)
{
    LineParameters& parameters = NativeThisOrThrow<Renderer>(self).GetWritableParameters();
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() == 0)
    {
        curve.AddKey(Keyframe(0.0f, value));
        return;
    }
    curve.GetKey(0).value = value;
    curve.InvalidateCache();
}

// Fewer than two keys: the key (1, value) is added (a key already at time 1 stays as it is);
// otherwise the last key's value is written.
template<class Renderer>
void SetEndWidth(MonoObject* self, float width)
{
    LineParameters& parameters = NativeThisOrThrow<Renderer>(self).GetWritableParameters();
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() < 2)
    {
        curve.AddKey(Keyframe(1.0f, value));
        return;
    }
    curve.GetKey(curve.GetKeyCount() - 1).value = value;
    curve.InvalidateCache();
}

// Slot 0 as it stands: colour key 0 and alpha key 0, whatever the counts and times say.
template<class Renderer>
void GetStartColor(MonoObject* self, ColorRGBA* out)
{
    *out = RoundTo8Bits(NativeThisOrThrow<Renderer>(self).GetParameters().colorGradient.GetKey(0));
}

template<class Renderer>
void SetStartColor(MonoObject* self, const ColorRGBA* color)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const ColorRGBA rounded = RoundTo8Bits(*color);
    renderer.GetWritableParameters().colorGradient.KeySlot(0) = rounded;
}

// The gradient at its end, which the key-time clamp makes the last key's time.
template<class Renderer>
void GetEndColor(MonoObject* self, ColorRGBA* out)
{
    *out = RoundTo8Bits(NativeThisOrThrow<Renderer>(self).GetParameters().colorGradient.Evaluate(1.0f));
}

// Lists of fewer than two keys become two, the new key at the end; then the colour goes into
// the shared last slot when both lists are as long, else into each list's last key.
template<class Renderer>
void SetEndColor(MonoObject* self, const ColorRGBA* color)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const ColorRGBA rounded = RoundTo8Bits(*color);
    Gradient& gradient = renderer.GetWritableParameters().colorGradient;
    if (gradient.ColorKeyCountSlot() < 2)
    {
        gradient.ColorKeyCountSlot() = 2;
        gradient.ColorTimeSlot(1) = 65535;
    }
    if (gradient.AlphaKeyCountSlot() < 2)
    {
        gradient.AlphaKeyCountSlot() = 2;
        gradient.AlphaTimeSlot(1) = 65535;
    }
    // Counts past the eight slots (stored data read as it was) write the last slot.
    const int colorLast = std::min<int>(gradient.ColorKeyCountSlot(), Gradient::kMaxKeys) - 1;
    const int alphaLast = std::min<int>(gradient.AlphaKeyCountSlot(), Gradient::kMaxKeys) - 1;
    ColorRGBA& colorSlot = gradient.KeySlot(colorLast);
    colorSlot.r = rounded.r;
    colorSlot.g = rounded.g;
    colorSlot.b = rounded.b;
    gradient.KeySlot(alphaLast).a = rounded.a;
}

template<class Renderer>
void GetPosition(MonoObject* self, int32_t index, Vector3f* out)
{
    *out = NativeThisOrThrow<Renderer>(self).GetPosition(index);
}

void LineSetPosition(MonoObject* self, int32_t index, const Vector3f* position)
{
    NativeThisOrThrow<LineRenderer>(self).SetPosition(index, *position);
}

void TrailClear(MonoObject* self) { NativeThisOrThrow<TrailRenderer>(self).Clear(); }

// clang-format off
const char* const kTrailRendererNames[] = {
#define MORIX_LINE_CALL(method, function) "MorixEngine.TrailRenderer::" #method,
#include "Runtime/Mono/Bindings/Graphics/TrailRendererCalls.inc"
#undef MORIX_LINE_CALL
    nullptr,
};
const void* const kTrailRendererFunctions[] = {
#define MORIX_LINE_CALL(method, function) reinterpret_cast<const void*>(function),
#include "Runtime/Mono/Bindings/Graphics/TrailRendererCalls.inc"
#undef MORIX_LINE_CALL
    nullptr,
};
const char* const kLineRendererNames[] = {
#define MORIX_LINE_CALL(method, function) "MorixEngine.LineRenderer::" #method,
#include "Runtime/Mono/Bindings/Graphics/LineRendererCalls.inc"
#undef MORIX_LINE_CALL
    nullptr,
};
const void* const kLineRendererFunctions[] = {
#define MORIX_LINE_CALL(method, function) reinterpret_cast<const void*>(function),
#include "Runtime/Mono/Bindings/Graphics/LineRendererCalls.inc"
#undef MORIX_LINE_CALL
    nullptr,
};
// clang-format on
static_assert(sizeof(kTrailRendererNames) == sizeof(kTrailRendererFunctions), "one function per trail renderer call");
static_assert(sizeof(kLineRendererNames) == sizeof(kLineRendererFunctions), "one function per line renderer call");
} // namespace

void RegisterTrailRendererBindings() { RegisterInternalCallTable(kTrailRendererNames, kTrailRendererFunctions); }
void RegisterLineRendererPropertyBindings() { RegisterInternalCallTable(kLineRendererNames, kLineRendererFunctions); }
} // namespace morix
