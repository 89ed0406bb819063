// The 36 accessors of the trail module value type (MorixEngine.ParticleSystem/TrailModule), with
// the module's own limits (ClampSettings, as its stored form applies them). A script's write never
// asks for the trails to start again.
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// The row table below yields both the accessor functions and the entries of kTrailCalls. A number
// row stores the value and then runs ClampSettings in one comma expression; the outer parentheses
// keep the preprocessor from splitting it into two arguments. The order matters, since
// ClampSettings works on what the module holds and would miss a value stored after it. Curve rows
// name ClampSettings alone, so it has to follow the write of the curve. Flags and gradients have
// no limit to apply.
TrailModule& TrailsOf(ParticleSystem& s) { return s.GetModules().trail; }
// The const form lets the read expressions of the rows work on a system that is held as const; the
// same text then serves getter and setter.
const TrailModule& TrailsOf(const ParticleSystem& s) { return s.GetModules().trail; }

// clang-format off
#define MORIX_TRAIL_MODULE_ROWS(FLAG, NUMBER, CURVE, GRADIENT)                                                                             \
    FLAG(TrailModule, Enabled, TrailsOf(s).enabled, TrailsOf(s).enabled = value)                                                               \
    NUMBER(TrailModule, Mode, int32_t, TrailsOf(s).mode, (TrailsOf(s).mode = value, TrailsOf(s).ClampSettings()))                                \
    NUMBER(TrailModule, Ratio, float, TrailsOf(s).ratio, (TrailsOf(s).ratio = value, TrailsOf(s).ClampSettings()))                               \
    CURVE(TrailModule, Lifetime, TrailsOf(s).lifetime, TrailsOf(s).ClampSettings())                                                            \
    NUMBER(TrailModule, MinVertexDistance, float, TrailsOf(s).minVertexDistance,                                                             \
           (TrailsOf(s).minVertexDistance = value, TrailsOf(s).ClampSettings()))                                                               \
    NUMBER(TrailModule, TextureMode, int32_t, TrailsOf(s).textureMode, (TrailsOf(s).textureMode = value, TrailsOf(s).ClampSettings()))           \
    FLAG(TrailModule, WorldSpace, TrailsOf(s).worldSpace, TrailsOf(s).worldSpace = value)                                                      \
    FLAG(TrailModule, DieWithParticles, TrailsOf(s).dieWithParticles, TrailsOf(s).dieWithParticles = value)                                    \
    FLAG(TrailModule, SizeAffectsWidth, TrailsOf(s).sizeAffectsWidth, TrailsOf(s).sizeAffectsWidth = value)                                    \
    FLAG(TrailModule, SizeAffectsLifetime, TrailsOf(s).sizeAffectsLifetime, TrailsOf(s).sizeAffectsLifetime = value)                           \
    FLAG(TrailModule, InheritParticleColor, TrailsOf(s).inheritParticleColor, TrailsOf(s).inheritParticleColor = value)                        \
    GRADIENT(TrailModule, ColorOverLifetime, TrailsOf(s).colorOverLifetime)                                                                  \
    CURVE(TrailModule, WidthOverTrail, TrailsOf(s).widthOverTrail, TrailsOf(s).ClampSettings())                                                \
    GRADIENT(TrailModule, ColorOverTrail, TrailsOf(s).colorOverTrail)                                                                        \
    FLAG(TrailModule, GenerateLightingData, TrailsOf(s).generateLightingData, TrailsOf(s).generateLightingData = value)                        \
    NUMBER(TrailModule, RibbonCount, int32_t, TrailsOf(s).ribbonCount, (TrailsOf(s).ribbonCount = value, TrailsOf(s).ClampSettings()))
// clang-format on

MORIX_TRAIL_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE, MORIX_MODULE_GRADIENT)

const ParticleModuleCall kTrailCalls[] = {MORIX_TRAIL_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES,
                                                                  MORIX_MODULE_CURVE_ENTRIES, MORIX_MODULE_GRADIENT_ENTRIES)};
} // namespace

// The count has to match the expanded table: 7 flags and 5 numbers with two accessors each give
// 24, 2 curves with four each give 8, and 2 gradients with two each give 4, together 36. Adding a
// flag row, for example, makes it 38.
MORIX_MODULE_CALL_LIST(GetTrailModuleCalls, "TrailModule", kTrailCalls, 36)
} // namespace morix
