// The 74 accessors of the main module value type (MorixEngine.ParticleSystem/MainModule): the
// InitialModule's start values, whose limits are the module's own (ClampAll, as its stored form
// applies them), and the component's settings through its settings accessors.
#include <algorithm>

#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Two fields carry no axis in their name, and not the same one: StartSizeX is stored in startSize,
// but StartRotationZ in startRotation. Mixing them up still compiles. The rotation curves have no
// limits, while lifetime, speed, size and gravity curves each pass through their own clamp.
InitialModule& Initial(ParticleSystem& s) { return s.GetModules().initial; }
// Serves the flag and number getters, which see the system as const. Rows such as Duration or Loop
// bypass it and read GetSettings() instead, so a main module property may live in either of two
// places.
const InitialModule& Initial(const ParticleSystem& s) { return s.GetModules().initial; }
// Used by the two number rows kept in this module, RandomizeRotationDirection and MaxParticles,
// after their value is stored. The curve rows do not call it: they clamp just the curve that was
// written. Settings such as SimulationSpeed or StopAction go through the system's own setters.
void ClampInitial(ParticleSystem& s) { Initial(s).ClampAll(); }

// clang-format off
#define MORIX_MAIN_MODULE_ROWS(FLAG, NUMBER, CURVE, GRADIENT, OBJECT)                                                                      \
    FLAG(MainModule, Enabled, Initial(s).enabled, Initial(s).enabled = value)                                                              \
    NUMBER(MainModule, Duration, float, s.GetSettings().lengthInSec, s.SetLengthInSec(value))                                              \
    FLAG(MainModule, Loop, s.GetSettings().looping, s.GetSettings().looping = value)                                                       \
    FLAG(MainModule, Prewarm, s.GetSettings().prewarm, s.GetSettings().prewarm = value)                                                    \
    CURVE(MainModule, StartDelay, s.GetSettings().startDelay, s.GetSettings().ClampStartDelay())                                           \
    CURVE(MainModule, StartLifetime, Initial(s).startLifetime, InitialModule::ClampLifetimeCurve(Initial(s).startLifetime))                                                            \
    CURVE(MainModule, StartSpeed, Initial(s).startSpeed, InitialModule::ClampSignedCurve(Initial(s).startSpeed))                                                                  \
    FLAG(MainModule, StartSize3D, Initial(s).size3D, Initial(s).size3D = value)                                                            \
    CURVE(MainModule, StartSizeX, Initial(s).startSize, InitialModule::ClampSizeCurve(Initial(s).startSize))                                                                   \
    CURVE(MainModule, StartSizeY, Initial(s).startSizeY, InitialModule::ClampSizeCurve(Initial(s).startSizeY))                                                                  \
    CURVE(MainModule, StartSizeZ, Initial(s).startSizeZ, InitialModule::ClampSizeCurve(Initial(s).startSizeZ))                                                                  \
    FLAG(MainModule, StartRotation3D, Initial(s).rotation3D, Initial(s).rotation3D = value)                                                \
    CURVE(MainModule, StartRotationX, Initial(s).startRotationX, (void)0)                                                          \
    CURVE(MainModule, StartRotationY, Initial(s).startRotationY, (void)0)                                                          \
    CURVE(MainModule, StartRotationZ, Initial(s).startRotation, (void)0)                                                           \
    NUMBER(MainModule, RandomizeRotationDirection, float, Initial(s).randomizeRotationDirection,                                           \
           (Initial(s).randomizeRotationDirection = value, ClampInitial(s)))                                                               \
    GRADIENT(MainModule, StartColor, Initial(s).startColor)                                                                                \
    CURVE(MainModule, GravityModifier, Initial(s).gravityModifier, InitialModule::ClampSignedCurve(Initial(s).gravityModifier))                                                        \
    NUMBER(MainModule, SimulationSpace, int32_t, s.GetSettings().moveWithTransform, s.SetSimulationSpace(value))                           \
    OBJECT(MainModule, CustomSimulationSpace, s.GetSettings().moveWithCustomTransform, (void)0)                                                     \
    NUMBER(MainModule, SimulationSpeed, float, s.GetSettings().simulationSpeed, s.SetSimulationSpeed(value))                               \
    FLAG(MainModule, UseUnscaledTime, s.GetSettings().useUnscaledTime, s.GetSettings().useUnscaledTime = value)                            \
    NUMBER(MainModule, ScalingMode, int32_t, s.GetSettings().scalingMode, s.SetScalingMode(value))                                         \
    FLAG(MainModule, PlayOnAwake, s.GetSettings().playOnAwake, s.SetPlayOnAwake(value))                                                    \
    NUMBER(MainModule, MaxParticles, int32_t, Initial(s).maxNumParticles, (Initial(s).maxNumParticles = value, ClampInitial(s)))           \
    FLAG(MainModule, UseRigidbodyForVelocity, s.GetSettings().useRigidbodyForVelocity, s.GetSettings().useRigidbodyForVelocity = value)    \
    NUMBER(MainModule, StopAction, int32_t, s.GetSettings().stopAction, s.SetStopAction(value))
// clang-format on

MORIX_MAIN_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE, MORIX_MODULE_GRADIENT, MORIX_MODULE_OBJECT)

const ParticleModuleCall kMainModuleCalls[] = {MORIX_MAIN_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES,
                                                                      MORIX_MODULE_CURVE_ENTRIES, MORIX_MODULE_GRADIENT_ENTRIES,
                                                                      MORIX_MODULE_OBJECT_ENTRIES)};
// Eight flags, seven numbers, one gradient and one object make 17 rows of two entries, 34 in all.
// Ten curves with a setter, a getter and a multiplier pair add 40, which gives 74. Turning a
// number row into a curve row therefore raises the count by two, and the build stops until the
// number here follows.
static_assert(sizeof(kMainModuleCalls) / sizeof(kMainModuleCalls[0]) == 74, "the main module's accessors");
} // namespace

// Hands out the names and function addresses that the rows produced. An entry's name is the
// function's name without its MainModule_ prefix, so renaming a row's stem also renames the
// registered call, and whoever looks the call up by name has to change with it.
const ParticleModuleCallList& GetMainModuleCalls()
{
    // A function-local static is set up once, at the first call, and later calls return the same
    // list. It is const, so callers cannot change the table through it.
    static const ParticleModuleCallList list{"MainModule", kMainModuleCalls, sizeof(kMainModuleCalls) / sizeof(kMainModuleCalls[0])};
    return list;
}
} // namespace morix
