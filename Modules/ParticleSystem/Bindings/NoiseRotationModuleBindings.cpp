// The accessors of the noise, rotation and rotation by speed module value types
// (MorixEngine.ParticleSystem/NoiseModule, ...), with each module's own limits (the noise
// module's ClampSettings and the speed range's rule, as their stored forms apply them).
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Builds the call tables for noise, rotation and rotation by speed from row macros that are
// expanded once into accessors and once into table entries. Reads and writes pass through the
// helpers here into the modules owned by the particle system, so nothing is cached between calls.
// Noise is the strict one: its number rows and most of its curve rows finish with ClampSettings,
// which takes no argument and so is not told which field changed. The rotation rows have no
// limits, and the speed range is added to its module separately, through the range macros.
NoiseModule& NoiseOf(ParticleSystem& s) { return s.GetModules().noise; }
// Reads on a const system resolve to this overload and writes to the mutable one, which lets a
// noise row spell the field once as NoiseOf(s).frequency for both directions. In the number rows
// the assignment comes before ClampSettings, so the clamp sees the new value.
const NoiseModule& NoiseOf(const ParticleSystem& s) { return s.GetModules().noise; }
RotationModule& RotationOf(ParticleSystem& s) { return s.GetModules().rotation; }
const RotationModule& RotationOf(const ParticleSystem& s) { return s.GetModules().rotation; }
RotationBySpeedModule& RotationBySpeedOf(ParticleSystem& s) { return s.GetModules().rotationBySpeed; }
const RotationBySpeedModule& RotationBySpeedOf(const ParticleSystem& s) { return s.GetModules().rotationBySpeed; }

// clang-format off
#define MORIX_NOISE_MODULE_ROWS(FLAG, NUMBER, CURVE, CURVE_VALUE)                                                                          \
    FLAG(NoiseModule, Enabled, NoiseOf(s).enabled, NoiseOf(s).enabled = value)                                                                 \
    FLAG(NoiseModule, SeparateAxes, NoiseOf(s).separateAxes, NoiseOf(s).separateAxes = value)                                                  \
    CURVE(NoiseModule, StrengthX, NoiseOf(s).strength, NoiseOf(s).ClampSettings())                                                             \
    CURVE(NoiseModule, StrengthY, NoiseOf(s).strengthY, NoiseOf(s).ClampSettings())                                                            \
    CURVE(NoiseModule, StrengthZ, NoiseOf(s).strengthZ, NoiseOf(s).ClampSettings())                                                            \
    NUMBER(NoiseModule, Frequency, float, NoiseOf(s).frequency, (NoiseOf(s).frequency = value, NoiseOf(s).ClampSettings()))                      \
    FLAG(NoiseModule, Damping, NoiseOf(s).damping, NoiseOf(s).damping = value)                                                                 \
    NUMBER(NoiseModule, OctaveCount, int32_t, NoiseOf(s).octaves, (NoiseOf(s).octaves = value, NoiseOf(s).ClampSettings()))                      \
    NUMBER(NoiseModule, OctaveMultiplier, float, NoiseOf(s).octaveMultiplier, (NoiseOf(s).octaveMultiplier = value, NoiseOf(s).ClampSettings())) \
    NUMBER(NoiseModule, OctaveScale, float, NoiseOf(s).octaveScale, (NoiseOf(s).octaveScale = value, NoiseOf(s).ClampSettings()))                \
    NUMBER(NoiseModule, Quality, int32_t, NoiseOf(s).quality, (NoiseOf(s).quality = value, NoiseOf(s).ClampSettings()))                          \
    CURVE(NoiseModule, ScrollSpeed, NoiseOf(s).scrollSpeed, NoiseOf(s).ClampSettings())                                                        \
    FLAG(NoiseModule, RemapEnabled, NoiseOf(s).remapEnabled, NoiseOf(s).remapEnabled = value)                                                  \
    CURVE(NoiseModule, RemapX, NoiseOf(s).remap, NoiseOf(s).ClampSettings())                                                                   \
    CURVE(NoiseModule, RemapY, NoiseOf(s).remapY, NoiseOf(s).ClampSettings())                                                                  \
    CURVE(NoiseModule, RemapZ, NoiseOf(s).remapZ, NoiseOf(s).ClampSettings())                                                                  \
    CURVE_VALUE(NoiseModule, PositionAmount, NoiseOf(s).positionAmount, (void)0)                                                             \
    CURVE_VALUE(NoiseModule, RotationAmount, NoiseOf(s).rotationAmount, (void)0)                                                             \
    CURVE_VALUE(NoiseModule, SizeAmount, NoiseOf(s).sizeAmount, (void)0)

// Z is backed by the field named curve, not by a field called z, while X and Y match their fields.
// The noise rows have a similar split, where StrengthX maps to strength and RemapX to remap. Keep
// the exposed name and the field name apart when editing, because the first is what callers use
// and the second is the module's own. The (void)0 means a curve written here is not limited
// afterwards.
#define MORIX_ROTATION_MODULE_ROWS(FLAG, CURVE)                                                                                            \
    FLAG(RotationOverLifetimeModule, Enabled, RotationOf(s).enabled, RotationOf(s).enabled = value)                                            \
    CURVE(RotationOverLifetimeModule, X, RotationOf(s).x, (void)0)                                                                           \
    CURVE(RotationOverLifetimeModule, Y, RotationOf(s).y, (void)0)                                                                           \
    CURVE(RotationOverLifetimeModule, Z, RotationOf(s).curve, (void)0)                                                                       \
    FLAG(RotationOverLifetimeModule, SeparateAxes, RotationOf(s).separateAxes, RotationOf(s).separateAxes = value)

// Same shape as the rotation rows, including Z stored in curve, but reached through
// RotationBySpeedOf. The speed range is not a row here; it comes from MORIX_MODULE_RANGE, so a
// change to the range does not belong in this macro.
#define MORIX_ROTATION_BY_SPEED_MODULE_ROWS(FLAG, CURVE)                                                                                   \
    FLAG(RotationBySpeedModule, Enabled, RotationBySpeedOf(s).enabled, RotationBySpeedOf(s).enabled = value)                                   \
    CURVE(RotationBySpeedModule, X, RotationBySpeedOf(s).x, (void)0)                                                                         \
    CURVE(RotationBySpeedModule, Y, RotationBySpeedOf(s).y, (void)0)                                                                         \
    CURVE(RotationBySpeedModule, Z, RotationBySpeedOf(s).curve, (void)0)                                                                     \
    FLAG(RotationBySpeedModule, SeparateAxes, RotationBySpeedOf(s).separateAxes, RotationBySpeedOf(s).separateAxes = value)
// clang-format on

MORIX_NOISE_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE, MORIX_MODULE_CURVE_VALUE)
MORIX_ROTATION_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_CURVE)
MORIX_ROTATION_BY_SPEED_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_CURVE)
MORIX_MODULE_RANGE(RotationBySpeedModule, RotationBySpeedOf(s))

const ParticleModuleCall kNoiseCalls[] = {MORIX_NOISE_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES,
                                                                  MORIX_MODULE_CURVE_ENTRIES, MORIX_MODULE_CURVE_VALUE_ENTRIES)};
// Passing the entries macros to the same row list that produced the accessors keeps the two in
// step: a row added above appears in both, and only the count in the call list below has to be
// updated by hand.
const ParticleModuleCall kRotationCalls[] = {MORIX_ROTATION_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)};
// The range entries follow the closing parenthesis of the row macro with no comma between them,
// which works because the entries of the last row already end in one. Adding a comma there would
// leave two in a row and break the initializer. The range comes last in the table, after
// SeparateAxes.
const ParticleModuleCall kRotationBySpeedCalls[] = {MORIX_ROTATION_BY_SPEED_MODULE_ROWS(
    MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_CURVE_ENTRIES) MORIX_MODULE_RANGE_ENTRIES(RotationBySpeedModule)};
} // namespace

// The counts fit two entries for a flag, number, curve value or range, and four for a curve. Noise
// has 4 flags, 5 numbers, 7 curves and 3 curve values: 8 + 10 + 28 + 6 = 52. Rotation has 2 flags
// and 3 curves: 4 + 12 = 16. Rotation by speed has the same rows plus the range: 16 + 2 = 18.
// Moving a noise property from CURVE_VALUE to CURVE would therefore raise its total by two.
MORIX_MODULE_CALL_LIST(GetNoiseModuleCalls, "NoiseModule", kNoiseCalls, 52)
MORIX_MODULE_CALL_LIST(GetRotationModuleCalls, "RotationOverLifetimeModule", kRotationCalls, 16)
MORIX_MODULE_CALL_LIST(GetRotationBySpeedModuleCalls, "RotationBySpeedModule", kRotationBySpeedCalls, 18)
} // namespace morix
