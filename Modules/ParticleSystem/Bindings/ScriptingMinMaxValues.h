#pragma once
// The managed forms of the particle values that the module accessors pass by reference, at the
// managed side's fixed offsets, and their conversions. A curve or gradient reference is a
// managed AnimationCurve or Gradient owning its native value; one that is null or owns nothing
// reads as the one-key curve (0, 1) or the default two-key white gradient. A read-out curve or
// gradient is a new managed object owning a copy, never shared with the system. Main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class MinMaxCurve;
class MinMaxGradient;
struct ParticleSystemEmissionBurst;

struct ScriptingMinMaxCurve
{
    int32_t mode;
    float curveScale;
    MonoObject* lowerCurve;
    MonoObject* upperCurve;
    float lowerConstant;
    float upperConstant;
};
static_assert(sizeof(ScriptingMinMaxCurve) == 32 && offsetof(ScriptingMinMaxCurve, lowerCurve) == 8 &&
                  offsetof(ScriptingMinMaxCurve, upperCurve) == 16 && offsetof(ScriptingMinMaxCurve, lowerConstant) == 24,
              "the managed MinMaxCurve's layout");

struct ScriptingMinMaxGradient
{
    int32_t mode;
    int32_t unused;
    MonoObject* lowerGradient;
    MonoObject* upperGradient;
    ColorRGBA lowerColor;
    ColorRGBA upperColor;
};
static_assert(sizeof(ScriptingMinMaxGradient) == 56 && offsetof(ScriptingMinMaxGradient, lowerGradient) == 8 &&
                  offsetof(ScriptingMinMaxGradient, lowerColor) == 24 && offsetof(ScriptingMinMaxGradient, upperColor) == 40,
              "the managed MinMaxGradient's layout");

struct ScriptingEmissionBurst
{
    float time;
    int32_t unused;
    ScriptingMinMaxCurve countCurve;
    int32_t additionalCycles;
    float repeatInterval;
};
static_assert(sizeof(ScriptingEmissionBurst) == 48 && offsetof(ScriptingEmissionBurst, countCurve) == 8 &&
                  offsetof(ScriptingEmissionBurst, additionalCycles) == 40 && offsetof(ScriptingEmissionBurst, repeatInterval) == 44,
              "the managed Burst's layout");

// A reference into a structure that may sit in a managed object, through the write barrier.
void StoreScriptReference(MonoObject** slot, MonoObject* value);

// In: the mode (its low 16 bits) and what it names; the rest is left as it was; the fast forms
// are rebuilt.
void ConvertCurveFromScript(const ScriptingMinMaxCurve& in, MinMaxCurve& out);
// Out: the mode and what it names; the fields the mode does not name keep what they held.
void ConvertCurveToScript(const MinMaxCurve& in, ScriptingMinMaxCurve& out);
void ConvertGradientFromScript(const ScriptingMinMaxGradient& in, MinMaxGradient& out);
void ConvertGradientToScript(const MinMaxGradient& in, ScriptingMinMaxGradient& out);
// A burst: time >= 0, cycles additionalCycles + 1 (0 when negative), interval >= 0.0001, the
// count's scalars >= 0.
void ConvertBurstFromScript(const ScriptingEmissionBurst& in, ParticleSystemEmissionBurst& out);
// The whole structure is written: the count's fields its mode does not name are cleared.
void ConvertBurstToScript(const ParticleSystemEmissionBurst& in, ScriptingEmissionBurst& out);
} // namespace morix
