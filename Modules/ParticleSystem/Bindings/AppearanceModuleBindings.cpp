// The accessors of the colour, colour by speed, size and size by speed module value types
// (MorixEngine.ParticleSystem/ColorOverLifetimeModule, ...). Their curves and gradients take no
// limits; the speed ranges keep their modules' rule.
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Each module here has a const and a mutable overload, so the same text, such as
// ColorOverLifetimeOf(s).enabled, can serve a getter on a const system and a setter on a mutable
// one. Both return references into the system's own modules, so a write through the result changes
// the system itself.
ColorModule& ColorOverLifetimeOf(ParticleSystem& s) { return s.GetModules().color; }
const ColorModule& ColorOverLifetimeOf(const ParticleSystem& s) { return s.GetModules().color; }
ColorBySpeedModule& ColorBySpeedOf(ParticleSystem& s) { return s.GetModules().colorBySpeed; }
const ColorBySpeedModule& ColorBySpeedOf(const ParticleSystem& s) { return s.GetModules().colorBySpeed; }
SizeModule& SizeOverLifetimeOf(ParticleSystem& s) { return s.GetModules().size; }
const SizeModule& SizeOverLifetimeOf(const ParticleSystem& s) { return s.GetModules().size; }
SizeBySpeedModule& SizeBySpeedOf(ParticleSystem& s) { return s.GetModules().sizeBySpeed; }
const SizeBySpeedModule& SizeBySpeedOf(const ParticleSystem& s) { return s.GetModules().sizeBySpeed; }

// clang-format off
#define MORIX_COLOR_MODULE_ROWS(FLAG, GRADIENT)                                                                                            \
    FLAG(ColorOverLifetimeModule, Enabled, ColorOverLifetimeOf(s).enabled, ColorOverLifetimeOf(s).enabled = value)                             \
    GRADIENT(ColorOverLifetimeModule, Color, ColorOverLifetimeOf(s).gradient)

// The macros to apply come in as parameters, so one list produces both the accessors and the call
// table, and a row added here reaches both. The names s and value must be bound by the macros
// passed in. The speed range is not in the list and is added separately beside each of its two
// uses.
#define MORIX_COLOR_BY_SPEED_MODULE_ROWS(FLAG, GRADIENT)                                                                                   \
    FLAG(ColorBySpeedModule, Enabled, ColorBySpeedOf(s).enabled, ColorBySpeedOf(s).enabled = value)                                            \
    GRADIENT(ColorBySpeedModule, Color, ColorBySpeedOf(s).gradient)

// The X row reads the module's curve field, while Y and Z have fields of their own. The (void)0 is
// a statement that does nothing, filling the last macro argument because these curves have no
// limits to apply after a write.
#define MORIX_SIZE_MODULE_ROWS(FLAG, CURVE)                                                                                                \
    FLAG(SizeOverLifetimeModule, Enabled, SizeOverLifetimeOf(s).enabled, SizeOverLifetimeOf(s).enabled = value)                                \
    CURVE(SizeOverLifetimeModule, X, SizeOverLifetimeOf(s).curve, (void)0)                                                                   \
    CURVE(SizeOverLifetimeModule, Y, SizeOverLifetimeOf(s).y, (void)0)                                                                       \
    CURVE(SizeOverLifetimeModule, Z, SizeOverLifetimeOf(s).z, (void)0)                                                                       \
    FLAG(SizeOverLifetimeModule, SeparateAxes, SizeOverLifetimeOf(s).separateAxes, SizeOverLifetimeOf(s).separateAxes = value)

// Mirrors the size over lifetime rows but is a separate list, so an axis or flag added there does
// not appear here by itself.
#define MORIX_SIZE_BY_SPEED_MODULE_ROWS(FLAG, CURVE)                                                                                       \
    FLAG(SizeBySpeedModule, Enabled, SizeBySpeedOf(s).enabled, SizeBySpeedOf(s).enabled = value)                                               \
    CURVE(SizeBySpeedModule, X, SizeBySpeedOf(s).curve, (void)0)                                                                             \
    CURVE(SizeBySpeedModule, Y, SizeBySpeedOf(s).y, (void)0)                                                                                 \
    CURVE(SizeBySpeedModule, Z, SizeBySpeedOf(s).z, (void)0)                                                                                 \
    FLAG(SizeBySpeedModule, SeparateAxes, SizeBySpeedOf(s).separateAxes, SizeBySpeedOf(s).separateAxes = value)
// clang-format on

MORIX_COLOR_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_GRADIENT)
MORIX_COLOR_BY_SPEED_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_GRADIENT)
MORIX_MODULE_RANGE(ColorBySpeedModule, ColorBySpeedOf(s))
MORIX_SIZE_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_CURVE)
MORIX_SIZE_BY_SPEED_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_CURVE)
MORIX_MODULE_RANGE(SizeBySpeedModule, SizeBySpeedOf(s))

const ParticleModuleCall kColorOverLifetimeCalls[] = {MORIX_COLOR_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_GRADIENT_ENTRIES)};
// No comma is written between the rows and the range entries, so the entry macros have to bring
// their own separators. The range entries pair with the MORIX_MODULE_RANGE line for the same
// module above.
const ParticleModuleCall kColorBySpeedCalls[] = {MORIX_COLOR_BY_SPEED_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_GRADIENT_ENTRIES)
                                                     MORIX_MODULE_RANGE_ENTRIES(ColorBySpeedModule)};
const ParticleModuleCall kSizeOverLifetimeCalls[] = {MORIX_SIZE_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)};
// Built from the same row list as the accessors, with the range entries last, as in the colour by
// speed table.
const ParticleModuleCall kSizeBySpeedCalls[] = {MORIX_SIZE_BY_SPEED_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)
                                                    MORIX_MODULE_RANGE_ENTRIES(SizeBySpeedModule)};
} // namespace

// The last argument has to follow the table when rows change. The four figures agree with two
// entries for a flag, a gradient or a range and four for a curve: 2 + 2 = 4 for colour, 4 + 2 = 6
// with its range, 2 x 2 + 3 x 4 = 16 for size, and 16 + 2 = 18 with its range.
MORIX_MODULE_CALL_LIST(GetColorOverLifetimeModuleCalls, "ColorOverLifetimeModule", kColorOverLifetimeCalls, 4)
MORIX_MODULE_CALL_LIST(GetColorBySpeedModuleCalls, "ColorBySpeedModule", kColorBySpeedCalls, 6)
MORIX_MODULE_CALL_LIST(GetSizeOverLifetimeModuleCalls, "SizeOverLifetimeModule", kSizeOverLifetimeCalls, 16)
MORIX_MODULE_CALL_LIST(GetSizeBySpeedModuleCalls, "SizeBySpeedModule", kSizeBySpeedCalls, 18)
} // namespace morix
