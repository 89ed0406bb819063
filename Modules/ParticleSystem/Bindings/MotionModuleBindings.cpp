// The accessors of the velocity, limit velocity, inherit velocity, force and external forces
// module value types (MorixEngine.ParticleSystem/VelocityOverLifetimeModule, ...), with each
// module's own limits, the ones its stored form applies.
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Exposes five motion modules of a particle system to callers as tables of ParticleModuleCall
// entries, one table for each module type name. Each module's properties are written once, as a
// row macro, and that macro is expanded twice: first at namespace scope to produce the accessors,
// then inside an array initializer to produce their table entries. The accessors keep no state of
// their own; they go through the helpers here to the module held in the system's GetModules(). A
// row also carries the limit that runs on a write, so range rules stay beside the property they
// guard.
VelocityModule& VelocityOf(ParticleSystem& s) { return s.GetModules().velocity; }
// The const and mutable overloads share one name so that the same expression in a row, such as
// VelocityOf(s).x, compiles whether s is a const system being read or a mutable one being written.
// Without the const overload, an accessor that takes a const system could not reach the module.
const VelocityModule& VelocityOf(const ParticleSystem& s) { return s.GetModules().velocity; }
ClampVelocityModule& LimitOf(ParticleSystem& s) { return s.GetModules().clampVelocity; }
const ClampVelocityModule& LimitOf(const ParticleSystem& s) { return s.GetModules().clampVelocity; }
InheritVelocityModule& InheritOf(ParticleSystem& s) { return s.GetModules().inheritVelocity; }
const InheritVelocityModule& InheritOf(const ParticleSystem& s) { return s.GetModules().inheritVelocity; }
ForceModule& ForceOf(ParticleSystem& s) { return s.GetModules().force; }
const ForceModule& ForceOf(const ParticleSystem& s) { return s.GetModules().force; }
ExternalForcesModule& ExternalOf(ParticleSystem& s) { return s.GetModules().externalForces; }
const ExternalForcesModule& ExternalOf(const ParticleSystem& s) { return s.GetModules().externalForces; }

// clang-format off
#define MORIX_VELOCITY_MODULE_ROWS(FLAG, CURVE)                                                                                            \
    FLAG(VelocityOverLifetimeModule, Enabled, VelocityOf(s).enabled, VelocityOf(s).enabled = value)                                            \
    CURVE(VelocityOverLifetimeModule, X, VelocityOf(s).x, (void)0)                                                                           \
    CURVE(VelocityOverLifetimeModule, Y, VelocityOf(s).y, (void)0)                                                                           \
    CURVE(VelocityOverLifetimeModule, Z, VelocityOf(s).z, (void)0)                                                                           \
    CURVE(VelocityOverLifetimeModule, SpeedModifier, VelocityOf(s).speedModifier, (void)0)                                                   \
    FLAG(VelocityOverLifetimeModule, WorldSpace, VelocityOf(s).inWorldSpace, VelocityOf(s).inWorldSpace = value)

// The names s and value are not parameters of the row macro; the macros passed in as FLAG, NUMBER
// and CURVE have to bring them into scope. A curve row's last argument gets no value, so it acts
// on the curve already stored, and (void)0 marks a curve without a limit. ValidateLimit is handed
// just the one curve, while ValidateDampen and ValidateDrag work on the module. Dampen assigns
// first and validates second; reversed, the old number would be checked and the new one kept
// unchecked. The parentheses keep that comma expression a single macro argument.
#define MORIX_LIMIT_VELOCITY_MODULE_ROWS(FLAG, NUMBER, CURVE)                                                                              \
    FLAG(LimitVelocityOverLifetimeModule, Enabled, LimitOf(s).enabled, LimitOf(s).enabled = value)                                             \
    CURVE(LimitVelocityOverLifetimeModule, X, LimitOf(s).x, ClampVelocityModule::ValidateLimit(LimitOf(s).x))                                 \
    CURVE(LimitVelocityOverLifetimeModule, Y, LimitOf(s).y, ClampVelocityModule::ValidateLimit(LimitOf(s).y))                                 \
    CURVE(LimitVelocityOverLifetimeModule, Z, LimitOf(s).z, ClampVelocityModule::ValidateLimit(LimitOf(s).z))                                 \
    CURVE(LimitVelocityOverLifetimeModule, Magnitude, LimitOf(s).magnitude, ClampVelocityModule::ValidateLimit(LimitOf(s).magnitude))         \
    NUMBER(LimitVelocityOverLifetimeModule, Dampen, float, LimitOf(s).dampen, (LimitOf(s).dampen = value, LimitOf(s).ValidateDampen()))          \
    FLAG(LimitVelocityOverLifetimeModule, SeparateAxes, LimitOf(s).separateAxis, LimitOf(s).separateAxis = value)                              \
    FLAG(LimitVelocityOverLifetimeModule, WorldSpace, LimitOf(s).inWorldSpace, LimitOf(s).inWorldSpace = value)                                \
    CURVE(LimitVelocityOverLifetimeModule, Drag, LimitOf(s).drag, LimitOf(s).ValidateDrag())                                                   \
    FLAG(LimitVelocityOverLifetimeModule, MultiplyDragByParticleSize, LimitOf(s).multiplyDragByParticleSize,                                 \
         LimitOf(s).multiplyDragByParticleSize = value)                                                                                      \
    FLAG(LimitVelocityOverLifetimeModule, MultiplyDragByParticleVelocity, LimitOf(s).multiplyDragByParticleVelocity,                         \
         LimitOf(s).multiplyDragByParticleVelocity = value)

// Mode and Curve both end in ApplyConsistencyRule, which is called on the whole module and not
// told which of the two changed, so the rule holds whichever is set last. A new property that
// takes part in the rule needs the same call in its row. Mode crosses the binding as an int32_t,
// and Enabled is stored without running the rule.
#define MORIX_INHERIT_VELOCITY_MODULE_ROWS(FLAG, NUMBER, CURVE)                                                                            \
    FLAG(InheritVelocityModule, Enabled, InheritOf(s).enabled, InheritOf(s).enabled = value)                                                   \
    NUMBER(InheritVelocityModule, Mode, int32_t, InheritOf(s).m_Mode, (InheritOf(s).m_Mode = value, InheritOf(s).ApplyConsistencyRule()))        \
    CURVE(InheritVelocityModule, Curve, InheritOf(s).m_Curve, InheritOf(s).ApplyConsistencyRule())

// No row here has a limit: the three force curves use (void)0 and the flags are plain assignments.
// Randomized maps to the field randomizePerFrame, so search for the field name when tracing its
// effect.
#define MORIX_FORCE_MODULE_ROWS(FLAG, CURVE)                                                                                               \
    FLAG(ForceOverLifetimeModule, Enabled, ForceOf(s).enabled, ForceOf(s).enabled = value)                                                     \
    CURVE(ForceOverLifetimeModule, X, ForceOf(s).x, (void)0)                                                                                 \
    CURVE(ForceOverLifetimeModule, Y, ForceOf(s).y, (void)0)                                                                                 \
    CURVE(ForceOverLifetimeModule, Z, ForceOf(s).z, (void)0)                                                                                 \
    FLAG(ForceOverLifetimeModule, WorldSpace, ForceOf(s).inWorldSpace, ForceOf(s).inWorldSpace = value)                                        \
    FLAG(ForceOverLifetimeModule, Randomized, ForceOf(s).randomizePerFrame, ForceOf(s).randomizePerFrame = value)

// Multiplier is assigned as given, with no clamp in the row, unlike Dampen above. This module has
// no curves, so the macro takes no CURVE parameter.
#define MORIX_EXTERNAL_FORCES_MODULE_ROWS(FLAG, NUMBER)                                                                                    \
    FLAG(ExternalForcesModule, Enabled, ExternalOf(s).enabled, ExternalOf(s).enabled = value)                                                  \
    NUMBER(ExternalForcesModule, Multiplier, float, ExternalOf(s).multiplier, ExternalOf(s).multiplier = value)
// clang-format on

MORIX_VELOCITY_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_CURVE)
MORIX_LIMIT_VELOCITY_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE)
MORIX_INHERIT_VELOCITY_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE)
MORIX_FORCE_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_CURVE)
MORIX_EXTERNAL_FORCES_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER)

const ParticleModuleCall kVelocityCalls[] = {MORIX_VELOCITY_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)};
// The rows are not separated by commas, so each entries macro has to end its own output with one;
// the comma left after the last row is legal in a braced initializer. Table order follows row
// order.
const ParticleModuleCall kLimitVelocityCalls[] = {
    MORIX_LIMIT_VELOCITY_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)};
const ParticleModuleCall kInheritVelocityCalls[] = {
    MORIX_INHERIT_VELOCITY_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)};
const ParticleModuleCall kForceCalls[] = {MORIX_FORCE_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)};
const ParticleModuleCall kExternalForcesCalls[] = {
    MORIX_EXTERNAL_FORCES_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES)};
} // namespace

// These lists sit outside the unnamed namespace, which would give them internal linkage, while the
// tables stay private to it. The last argument tracks the table size and must change with the
// rows. The totals fit two entries for a flag or number and four for a curve: velocity has 2 flags
// and 4 curves, 4 + 16 = 20; limit velocity has 5 flags, 1 number and 5 curves, 10 + 2 + 20 = 32.
MORIX_MODULE_CALL_LIST(GetVelocityModuleCalls, "VelocityOverLifetimeModule", kVelocityCalls, 20)
MORIX_MODULE_CALL_LIST(GetLimitVelocityModuleCalls, "LimitVelocityOverLifetimeModule", kLimitVelocityCalls, 32)
MORIX_MODULE_CALL_LIST(GetInheritVelocityModuleCalls, "InheritVelocityModule", kInheritVelocityCalls, 8)
MORIX_MODULE_CALL_LIST(GetForceModuleCalls, "ForceOverLifetimeModule", kForceCalls, 18)
MORIX_MODULE_CALL_LIST(GetExternalForcesModuleCalls, "ExternalForcesModule", kExternalForcesCalls, 4)
} // namespace morix
