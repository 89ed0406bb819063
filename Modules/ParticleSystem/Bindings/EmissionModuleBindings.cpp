// The 14 accessors of the emission module value type (MorixEngine.ParticleSystem/EmissionModule):
// the two rates with the module's count limits, the burst count and the bursts.
#include <algorithm>

#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
EmissionModule& Emission(ParticleSystem& s) { return s.GetModules().emission; }
const EmissionModule& Emission(const ParticleSystem& s) { return s.GetModules().emission; }

// clang-format off
#define MORIX_EMISSION_MODULE_ROWS(FLAG, NUMBER, CURVE)                                                                                    \
    FLAG(EmissionModule, Enabled, Emission(s).enabled, Emission(s).enabled = value)                                                        \
    CURVE(EmissionModule, RateOverTime, Emission(s).rateOverTime, ClampEmissionCountCurve(Emission(s).rateOverTime))                       \
    CURVE(EmissionModule, RateOverDistance, Emission(s).rateOverDistance, ClampEmissionCountCurve(Emission(s).rateOverDistance))           \
    NUMBER(EmissionModule, BurstCount, int32_t, Emission(s).GetBurstCount(), Emission(s).SetBurstCount(value))
// clang-format on

MORIX_EMISSION_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE)

// A burst index outside the slots would address memory past them: refused with the list message.
void CheckBurstIndex(int32_t index, int32_t last)
{
    if (index < 0 || index > last)
        ThrowIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, last);
}

// Any slot may be written, also past the bursts in use (a later count takes it in). Without a
// live system nothing happens.
void EmissionModule_INTERNAL_CALL_SetBurst(MonoObject* system, int32_t index, const ScriptingEmissionBurst* burst)
{
    ParticleSystem* live = LiveModuleSystem(system);
    if (live == nullptr)
        return;
    CheckBurstIndex(index, EmissionModule::kMaxBursts - 1);
    ThrowIfNullArgument(burst);
    live->SyncJobs(true);
    ConvertBurstFromScript(*burst, Emission(*live).bursts[index]);
    EndModuleWrite(*live);
}

// An index past the bursts in use reads the last of them.
void EmissionModule_INTERNAL_CALL_GetBurst(MonoObject* system, int32_t index, ScriptingEmissionBurst* burst)
{
    ThrowIfNullArgument(burst);
    const ParticleSystem* live = LiveModuleSystem(system);
    if (live == nullptr)
    {
        *burst = ScriptingEmissionBurst{};
        return;
    }
    const EmissionModule& emission = Emission(*live);
    const int32_t count = emission.GetBurstCount();
    if (index < 0 || count == 0)
        ThrowIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    ConvertBurstToScript(emission.bursts[std::min(index, count - 1)], *burst);
}

const ParticleModuleCall kEmissionModuleCalls[] = {
    MORIX_EMISSION_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES, MORIX_MODULE_CURVE_ENTRIES){
        "INTERNAL_CALL_SetBurst", reinterpret_cast<const void*>(&EmissionModule_INTERNAL_CALL_SetBurst)},
    {"INTERNAL_CALL_GetBurst", reinterpret_cast<const void*>(&EmissionModule_INTERNAL_CALL_GetBurst)}};
static_assert(sizeof(kEmissionModuleCalls) / sizeof(kEmissionModuleCalls[0]) == 14, "the emission module's accessors");
} // namespace

const ParticleModuleCallList& GetEmissionModuleCalls()
{
    static const ParticleModuleCallList list{"EmissionModule", kEmissionModuleCalls,
                                             sizeof(kEmissionModuleCalls) / sizeof(kEmissionModuleCalls[0])};
    return list;
}
} // namespace morix
