// The 24 accessors of the lights module value type (MorixEngine.ParticleSystem/LightsModule), with
// the module's own limits (ClampSettings, as its stored form applies them).
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Used by the setters and also by the curve and object getters, whose `s` is not const. Writing
// Ratio, MaxLights, Range or Intensity runs ClampSettings on the module afterwards; the flags and
// LightPrefab have no limits to apply.
LightsModule& Lights(ParticleSystem& s) { return s.GetModules().lights; }
// Reached from the flag and number getters only, where `s` is const.
const LightsModule& Lights(const ParticleSystem& s) { return s.GetModules().lights; }

// clang-format off
#define MORIX_LIGHTS_MODULE_ROWS(FLAG, NUMBER, CURVE, OBJECT)                                                                              \
    FLAG(LightsModule, Enabled, Lights(s).enabled, Lights(s).enabled = value)                                                              \
    NUMBER(LightsModule, Ratio, float, Lights(s).ratio, (Lights(s).ratio = value, Lights(s).ClampSettings()))                              \
    FLAG(LightsModule, UseRandomDistribution, Lights(s).randomDistribution, Lights(s).randomDistribution = value)                          \
    OBJECT(LightsModule, LightPrefab, Lights(s).light, (void)0)                                                                            \
    FLAG(LightsModule, UseParticleColor, Lights(s).color, Lights(s).color = value)                                                         \
    FLAG(LightsModule, SizeAffectsRange, Lights(s).range, Lights(s).range = value)                                                         \
    FLAG(LightsModule, AlphaAffectsIntensity, Lights(s).intensity, Lights(s).intensity = value)                                            \
    CURVE(LightsModule, Range, Lights(s).rangeCurve, Lights(s).ClampSettings())                                                            \
    CURVE(LightsModule, Intensity, Lights(s).intensityCurve, Lights(s).ClampSettings())                                                    \
    NUMBER(LightsModule, MaxLights, int32_t, Lights(s).maxLights, (Lights(s).maxLights = value, Lights(s).ClampSettings()))
// clang-format on

MORIX_LIGHTS_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE, MORIX_MODULE_OBJECT)

const ParticleModuleCall kLightsModuleCalls[] = {MORIX_LIGHTS_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES,
                                                                          MORIX_MODULE_CURVE_ENTRIES, MORIX_MODULE_OBJECT_ENTRIES)};
// Five flags, two numbers and one object give 16 entries; the two curves give four each, as each
// also has a multiplier pair. That makes 24, and a row added or dropped without changing this
// number stops the build.
static_assert(sizeof(kLightsModuleCalls) / sizeof(kLightsModuleCalls[0]) == 24, "the lights module's accessors");
} // namespace

// The table is local to this source file, so this function is the way to reach it from outside.
const ParticleModuleCallList& GetLightsModuleCalls()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The size is taken from the array itself and cannot drift from it.
    static const ParticleModuleCallList list{"LightsModule", kLightsModuleCalls,
                                             sizeof(kLightsModuleCalls) / sizeof(kLightsModuleCalls[0])};
    return list;
}
} // namespace morix
