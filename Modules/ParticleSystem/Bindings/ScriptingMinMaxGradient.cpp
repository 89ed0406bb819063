/*
 * Converts a particle gradient value between its managed structure and the native one, with the
 * mode choosing which colours or gradients are carried. Inward, SetState runs before the gradients
 * are written, since the copies go through the native pointers. Outward, each gradient the mode
 * names is handed over as a new managed object holding its own copy.
 */
#include "Modules/ParticleSystem/Bindings/ScriptingMinMaxValues.h"

#include "Foundation/Math/Gradient.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
namespace
{
// Always overwrites out: without a native gradient behind the managed one, the earlier keys are
// replaced by the default instead of lingering.
void CopyGradientFromScript(MonoObject* managed, Gradient& out)
{
    if (const Gradient* native = NativeOfManaged<Gradient>(managed))
        out = *native;
    else
        out = Gradient();
}

MonoObject* NewScriptGradient(const Gradient* gradient)
{
    MonoClass* klass = GetEngineClass(kEngineClassGradient);
    MonoObject* managed = klass != nullptr ? NewManagedObject(klass) : nullptr;
    // Returning here, before MORIX_NEW, means no native gradient is left without a managed owner.
    if (managed == nullptr)
        return nullptr;
    Gradient* copy = MORIX_NEW(Gradient, kMemScriptingNativeRuntime);
    if (gradient != nullptr)
        *copy = *gradient;
    // Attached once filled; from here the managed object owns the copy.
    SetManagedObjectNativePointer(managed, copy);
    return managed;
}
} // namespace

void ConvertGradientFromScript(const ScriptingMinMaxGradient& in, MinMaxGradient& out)
{
    // Low 16 bits, read as signed: 70000 becomes 4464. The switch below tests the full mode, so
    // 70000 takes the default branch and 4464 is what gets stored.
    const int16_t state = static_cast<int16_t>(static_cast<uint16_t>(in.mode & 0xFFFF));
    switch (in.mode)
    {
        case kMinMaxGradientFixedColor:
            out.SetState(state);
            out.maxColor = in.upperColor;
            break;
        // Both modes read the upper gradient alone and differ just in the state kept.
        case kMinMaxGradientFixedGradient:
        case kMinMaxGradientGradientSample:
            out.SetState(state);
            CopyGradientFromScript(in.upperGradient, *out.maxGradient);
            break;
        case kMinMaxGradientColorRange:
            out.SetState(state);
            out.minColor = in.lowerColor;
            out.maxColor = in.upperColor;
            break;
        default:
            // Both gradients made (as the two-gradient state makes them), then the state as given.
            out.SetState(kMinMaxGradientGradientRange);
            out.minMaxState = state;
            CopyGradientFromScript(in.lowerGradient, *out.minGradient);
            CopyGradientFromScript(in.upperGradient, *out.maxGradient);
            break;
    }
}

void ConvertGradientToScript(const MinMaxGradient& in, ScriptingMinMaxGradient& out)
{
    out.mode = in.minMaxState;
    switch (in.minMaxState)
    {
        case kMinMaxGradientFixedColor: out.upperColor = in.maxColor; break;
        case kMinMaxGradientFixedGradient:
        case kMinMaxGradientGradientSample: StoreScriptReference(&out.upperGradient, NewScriptGradient(in.maxGradient)); break;
        case kMinMaxGradientColorRange:
            out.lowerColor = in.minColor;
            out.upperColor = in.maxColor;
            break;
        // Also taken by a state with no case above; a null gradient then reads out as a
        // default-constructed one.
        default:
            StoreScriptReference(&out.lowerGradient, NewScriptGradient(in.minGradient));
            StoreScriptReference(&out.upperGradient, NewScriptGradient(in.maxGradient));
            break;
    }
}
} // namespace morix
