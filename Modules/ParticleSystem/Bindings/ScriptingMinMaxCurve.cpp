/*
 * Converts a particle curve and an emission burst between their managed structures and the native
 * values. Inward, curves are copied key for key into native curves that the Ensure calls provide
 * first, and the fast forms are rebuilt last. Outward, each curve the mode names becomes a new
 * managed object, stored through StoreScriptReference. The burst conversions wrap the curve ones
 * and shift the cycle count by one.
 */
#include "Modules/ParticleSystem/Bindings/ScriptingMinMaxValues.h"

#include <algorithm>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/ParticleSystem/Emission/EmissionModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
namespace
{
// The native curve behind a managed one, or the one key (0, 1) with flat slopes.
void CopyCurveFromScript(MonoObject* managed, AnimationCurve& out)
{
    if (const AnimationCurve* native = NativeOfManaged<AnimationCurve>(managed))
    {
        out = *native;
        out.InvalidateCache();
        return;
    }
    const Keyframe key(0.0f, 1.0f);
    out.Assign(&key, &key + 1);
    out.InvalidateCache();
}

// A new managed AnimationCurve owning a copy (no constructor runs); null when the runtime makes
// none.
MonoObject* NewScriptCurve(const CachedParticleCurve* curve)
{
    MonoClass* klass = GetEngineClass(kEngineClassAnimationCurve);
    MonoObject* managed = klass != nullptr ? NewManagedObject(klass) : nullptr;
    // Tested before the native copy is made, so a failed managed allocation leaves no
    // AnimationCurve without an owner.
    if (managed == nullptr)
        return nullptr;
    AnimationCurve* copy = MORIX_NEW(AnimationCurve, kMemScriptingNativeRuntime, kMemDynamicArray);
    // Copies the keys only, not the fast forms kept beside them; a null source leaves the curve as
    // constructed.
    if (curve != nullptr)
        *copy = curve->curve;
    SetManagedObjectNativePointer(managed, copy);
    return managed;
}
} // namespace

// The runtime call does the store and also records it for the collector; with a plain assignment,
// a minor collection could miss a young object referenced from an old one.
void StoreScriptReference(MonoObject** slot, MonoObject* value) { g_ScriptingRuntime.mono_gc_wbarrier_generic_store(slot, value); }

void ConvertCurveFromScript(const ScriptingMinMaxCurve& in, MinMaxCurve& out)
{
    // Going through uint16_t keeps the low 16 bits and then reads them as signed: 65535 is stored
    // as -1, and ConvertCurveToScript widens it back to -1.
    out.minMaxState = static_cast<int16_t>(static_cast<uint16_t>(in.mode & 0xFFFF));
    switch (in.mode)
    {
        case kMinMaxCurveScalar: out.scalar = in.upperConstant; break;
        case kMinMaxCurveScaledCurve:
            out.EnsureMaxCurve();
            CopyCurveFromScript(in.upperCurve, out.maxCurve->curve);
            // The native scalar has two roles: the multiplier in the curve modes, the upper
            // constant in the others.
            out.scalar = in.curveScale;
            break;
        case kMinMaxCurveCurveRange:
            out.EnsureMinCurve();
            CopyCurveFromScript(in.lowerCurve, out.minCurve->curve);
            out.EnsureMaxCurve();
            CopyCurveFromScript(in.upperCurve, out.maxCurve->curve);
            out.scalar = in.curveScale;
            break;
        default:
            out.minScalar = in.lowerConstant;
            out.scalar = in.upperConstant;
            break;
    }
    out.UpdatePolynomialReady();
}

void ConvertCurveToScript(const MinMaxCurve& in, ScriptingMinMaxCurve& out)
{
    out.mode = in.minMaxState;
    switch (in.minMaxState)
    {
        case kMinMaxCurveScalar:
            out.lowerConstant = 0.0f;
            out.upperConstant = in.scalar;
            break;
        case kMinMaxCurveScaledCurve:
            out.curveScale = in.scalar;
            StoreScriptReference(&out.upperCurve, NewScriptCurve(in.maxCurve));
            break;
        case kMinMaxCurveScalarRange:
            out.lowerConstant = in.minScalar;
            out.upperConstant = in.scalar;
            break;
        // Any state without a case above also lands here; its curves may be null, which
        // NewScriptCurve accepts.
        default:
            out.curveScale = in.scalar;
            StoreScriptReference(&out.lowerCurve, NewScriptCurve(in.minCurve));
            StoreScriptReference(&out.upperCurve, NewScriptCurve(in.maxCurve));
            break;
    }
}

void ConvertBurstFromScript(const ScriptingEmissionBurst& in, ParticleSystemEmissionBurst& out)
{
    out.time = in.time;
    // Widened before adding, so 2147483647 gives 2147483648 and is capped instead of overflowing;
    // 0 gives one cycle, -1 and below give 0.
    const int64_t cycles = static_cast<int64_t>(in.additionalCycles) + 1;
    out.cycleCount = cycles < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(cycles, INT32_MAX));
    out.repeatInterval = in.repeatInterval;
    ConvertCurveFromScript(in.countCurve, out.countCurve);
    out.Clamp();
    // Clamp may have changed the count's scalars after ConvertCurveFromScript built the fast
    // forms, so they are built again.
    out.countCurve.UpdatePolynomialReady();
}

void ConvertBurstToScript(const ParticleSystemEmissionBurst& in, ScriptingEmissionBurst& out)
{
    // Zeroed first, because ConvertCurveToScript leaves the fields its mode does not name
    // untouched.
    ScriptingEmissionBurst burst{};
    burst.time = in.time;
    ConvertCurveToScript(in.countCurve, burst.countCurve);
    burst.additionalCycles = in.cycleCount - 1;
    burst.repeatInterval = in.repeatInterval;
    out.time = burst.time;
    out.unused = 0;
    out.countCurve.mode = burst.countCurve.mode;
    out.countCurve.curveScale = burst.countCurve.curveScale;
    // Copied field by field so that both references pass the barrier; a null here also clears a
    // curve left in the slot.
    StoreScriptReference(&out.countCurve.lowerCurve, burst.countCurve.lowerCurve);
    StoreScriptReference(&out.countCurve.upperCurve, burst.countCurve.upperCurve);
    out.countCurve.lowerConstant = burst.countCurve.lowerConstant;
    out.countCurve.upperConstant = burst.countCurve.upperConstant;
    out.additionalCycles = burst.additionalCycles;
    out.repeatInterval = burst.repeatInterval;
}
} // namespace morix
