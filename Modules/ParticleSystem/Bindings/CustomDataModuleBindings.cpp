// The 10 accessors of the custom-data module value type
// (MorixEngine.ParticleSystem/CustomDataModule): the flag, and the settings of each of the two
// streams, whose stream and component indices are checked before the system is reached.
#include <cstdint>

#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// GetMode and GetVectorComponentCount use this overload as well as the setters, since
// RequiredListSystem returns a mutable reference.
CustomDataModule& CustomDataOf(ParticleSystem& s) { return s.GetModules().customData; }
const CustomDataModule& CustomDataOf(const ParticleSystem& s) { return s.GetModules().customData; }

// The only property here made by a row macro, so it behaves differently from the stream calls:
// without a live system its getter answers 0, its setter throws with a message, and a write sets
// settingsDirty.
MORIX_MODULE_FLAG(CustomDataModule, Enabled, CustomDataOf(s).enabled, CustomDataOf(s).enabled = value)

// Tested unsigned, so a negative index is refused too.
void CheckStream(int32_t stream)
{
    // With two streams, -1 turns into 4294967295 and fails the test just as 2 does; the message
    // still prints the signed index, with the range 0-1.
    if (static_cast<uint32_t>(stream) >= static_cast<uint32_t>(CustomDataModule::kStreamCount))
        ThrowIndexOutOfRangeException("stream (%d) is out of bounds (0-%d)", stream, CustomDataModule::kStreamCount - 1);
}

// Guards the second index of Vector(stream, component), so only the two curve accessors call it.
void CheckComponent(int32_t component)
{
    if (static_cast<uint32_t>(component) >= static_cast<uint32_t>(CustomDataModule::kComponentCount))
        ThrowIndexOutOfRangeException("component (%d) is out of bounds (0-%d)", component, CustomDataModule::kComponentCount - 1);
}

// The stream setters leave settingsDirty as it is: the procedural shortcuts do not read them.
ParticleSystem& BeginStreamWrite(MonoObject* system, int32_t stream)
{
    // Comes before the live test, so a bad index is reported even when the system is not live.
    CheckStream(stream);
    ParticleSystem& s = RequiredListSystem(system);
    // The last step before the caller's write, with nothing in between that could start a new job.
    s.SyncJobs(true);
    return s;
}

int32_t CustomDataModule_GetMode(MonoObject* system, int32_t stream)
{
    CheckStream(stream);
    return CustomDataOf(RequiredListSystem(system)).mode[stream];
}

void CustomDataModule_SetMode(MonoObject* system, int32_t stream, int32_t value)
{
    // Only the stream is checked on this side; the value goes to SetMode as it came.
    CustomDataOf(BeginStreamWrite(system, stream)).SetMode(stream, value);
}

int32_t CustomDataModule_GetVectorComponentCount(MonoObject* system, int32_t stream)
{
    CheckStream(stream);
    return CustomDataOf(RequiredListSystem(system)).vectorComponentCount[stream];
}

void CustomDataModule_SetVectorComponentCount(MonoObject* system, int32_t stream, int32_t count)
{
    CustomDataOf(BeginStreamWrite(system, stream)).SetVectorComponentCount(stream, count);
}

void CustomDataModule_GetVector(MonoObject* system, int32_t stream, int32_t component, ScriptingMinMaxCurve* out)
{
    CheckStream(stream);
    CheckComponent(component);
    const ParticleSystem& s = RequiredListSystem(system);
    // Tested last: a bad index or a system that is not live is reported ahead of a null result
    // pointer.
    ThrowIfNullArgument(out);
    ConvertCurveToScript(CustomDataOf(s).Vector(stream, component), *out);
}

void CustomDataModule_SetVector(MonoObject* system, int32_t stream, int32_t component, const ScriptingMinMaxCurve* in)
{
    CheckStream(stream);
    CheckComponent(component);
    ParticleSystem& s = RequiredListSystem(system);
    ThrowIfNullArgument(in);
    s.SyncJobs(true);
    // Refers to the module's own curve, so the conversion below writes in place.
    MinMaxCurve& curve = CustomDataOf(s).Vector(stream, component);
    ConvertCurveFromScript(*in, curve);
    // Waits again because the conversion may have run long; the fast form is rebuilt only after
    // it.
    s.SyncJobs(true);
    // Must follow the conversion, or the fast form would still describe the previous curve. No
    // limits are applied to custom curves.
    curve.UpdatePolynomialReady();
}

void CustomDataModule_GetColor(MonoObject* system, int32_t stream, ScriptingMinMaxGradient* out)
{
    CheckStream(stream);
    const ParticleSystem& s = RequiredListSystem(system);
    ThrowIfNullArgument(out);
    ConvertGradientToScript(*CustomDataOf(s).colors[stream], *out);
}

void CustomDataModule_SetColor(MonoObject* system, int32_t stream, const ScriptingMinMaxGradient* in)
{
    CheckStream(stream);
    ParticleSystem& s = RequiredListSystem(system);
    // A null argument throws before the wait, with the stored gradient untouched.
    ThrowIfNullArgument(in);
    s.SyncJobs(true);
    // Writes through the pointer in colors, so the stream keeps its gradient object and only the
    // contents change.
    ConvertGradientFromScript(*in, *CustomDataOf(s).colors[stream]);
}

const ParticleModuleCall kCustomDataCalls[] = {MORIX_MODULE_FLAG_ENTRIES(CustomDataModule, Enabled)
                                                   MORIX_MODULE_CALL_ENTRY(CustomDataModule, GetMode),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, SetMode),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, GetVectorComponentCount),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, SetVectorComponentCount),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, GetVector),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, SetVector),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, GetColor),
                                               MORIX_MODULE_CALL_ENTRY(CustomDataModule, SetColor)};
} // namespace

// Two entries for the flag and eight for the stream calls; the build stops when table and count
// differ.
MORIX_MODULE_CALL_LIST(GetCustomDataModuleCalls, "CustomDataModule", kCustomDataCalls, 10)
} // namespace morix
