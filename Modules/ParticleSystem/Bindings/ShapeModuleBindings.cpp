// The 64 accessors of the shape module value type (MorixEngine.ParticleSystem/ShapeModule), with
// the module's own limits (ClampAll, as its stored form applies them). A mesh source set to
// another object makes the module resolve its mesh again at the next emission.
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Returns a reference into the system's own modules, so an assignment in a row below writes the
// live module; a copy would lose it. Each row uses this name for both its read and its write
// expression. In the rows that limit their value, the comma expression assigns first and calls
// ClampAll second, so the limits see the new value. Flags, NormalOffset, Position and Rotation are
// stored as given. The object rows pass ForgetMesh as their last step, and the two speed curves
// pass (void)0, which does nothing.
ShapeModule& Shape(ParticleSystem& s) { return s.GetModules().shape; }
// Chosen by overload resolution when s is const, so the same row text compiles against a const
// system for reading, while an assignment through it would be rejected by the compiler.
const ShapeModule& Shape(const ParticleSystem& s) { return s.GetModules().shape; }

// clang-format off
#define MORIX_SHAPE_MODULE_ROWS(FLAG, NUMBER, CURVE, VECTOR, OBJECT)                                                                       \
    FLAG(ShapeModule, Enabled, Shape(s).enabled, Shape(s).enabled = value)                                                                 \
    NUMBER(ShapeModule, ShapeType, int32_t, Shape(s).type, (Shape(s).type = value, Shape(s).ClampAll()))                                   \
    NUMBER(ShapeModule, RandomDirectionAmount, float, Shape(s).randomDirectionAmount,                                                      \
           (Shape(s).randomDirectionAmount = value, Shape(s).ClampAll()))                                                                  \
    NUMBER(ShapeModule, SphericalDirectionAmount, float, Shape(s).sphericalDirectionAmount,                                                \
           (Shape(s).sphericalDirectionAmount = value, Shape(s).ClampAll()))                                                               \
    NUMBER(ShapeModule, RandomPositionAmount, float, Shape(s).randomPositionAmount,                                                        \
           (Shape(s).randomPositionAmount = value, Shape(s).ClampAll()))                                                                   \
    FLAG(ShapeModule, AlignToDirection, Shape(s).alignToDirection, Shape(s).alignToDirection = value)                                      \
    NUMBER(ShapeModule, Radius, float, Shape(s).radius.value, (Shape(s).radius.value = value, Shape(s).ClampAll()))                        \
    NUMBER(ShapeModule, RadiusMode, int32_t, Shape(s).radius.mode, (Shape(s).radius.mode = value, Shape(s).ClampAll()))                    \
    NUMBER(ShapeModule, RadiusSpread, float, Shape(s).radius.spread, (Shape(s).radius.spread = value, Shape(s).ClampAll()))                \
    CURVE(ShapeModule, RadiusSpeed, Shape(s).radius.speed, (void)0)                                                                        \
    NUMBER(ShapeModule, RadiusThickness, float, Shape(s).radiusThickness, (Shape(s).radiusThickness = value, Shape(s).ClampAll()))         \
    NUMBER(ShapeModule, Angle, float, Shape(s).angle, (Shape(s).angle = value, Shape(s).ClampAll()))                                       \
    NUMBER(ShapeModule, Length, float, Shape(s).length, (Shape(s).length = value, Shape(s).ClampAll()))                                    \
    VECTOR(ShapeModule, BoxThickness, Shape(s).boxThickness, (Shape(s).boxThickness = value, Shape(s).ClampAll()))                         \
    NUMBER(ShapeModule, MeshShapeType, int32_t, Shape(s).placementMode, (Shape(s).placementMode = value, Shape(s).ClampAll()))             \
    OBJECT(ShapeModule, Mesh, Shape(s).m_Mesh, Shape(s).ForgetMesh())                                                                      \
    OBJECT(ShapeModule, MeshRenderer, Shape(s).m_MeshRenderer, Shape(s).ForgetMesh())                                                      \
    OBJECT(ShapeModule, SkinnedMeshRenderer, Shape(s).m_SkinnedMeshRenderer, Shape(s).ForgetMesh())                                        \
    FLAG(ShapeModule, UseMeshMaterialIndex, Shape(s).m_UseMeshMaterialIndex, Shape(s).m_UseMeshMaterialIndex = value)                      \
    NUMBER(ShapeModule, MeshMaterialIndex, int32_t, Shape(s).m_MeshMaterialIndex,                                                          \
           (Shape(s).m_MeshMaterialIndex = value, Shape(s).ClampAll()))                                                                    \
    FLAG(ShapeModule, UseMeshColors, Shape(s).m_UseMeshColors, Shape(s).m_UseMeshColors = value)                                           \
    NUMBER(ShapeModule, NormalOffset, float, Shape(s).m_MeshNormalOffset, Shape(s).m_MeshNormalOffset = value)                             \
    NUMBER(ShapeModule, Arc, float, Shape(s).arc.value, (Shape(s).arc.value = value, Shape(s).ClampAll()))                                 \
    NUMBER(ShapeModule, ArcMode, int32_t, Shape(s).arc.mode, (Shape(s).arc.mode = value, Shape(s).ClampAll()))                             \
    NUMBER(ShapeModule, ArcSpread, float, Shape(s).arc.spread, (Shape(s).arc.spread = value, Shape(s).ClampAll()))                         \
    CURVE(ShapeModule, ArcSpeed, Shape(s).arc.speed, (void)0)                                                                              \
    NUMBER(ShapeModule, DonutRadius, float, Shape(s).donutRadius, (Shape(s).donutRadius = value, Shape(s).ClampAll()))                     \
    VECTOR(ShapeModule, Position, Shape(s).m_Position, Shape(s).m_Position = value)                                                        \
    VECTOR(ShapeModule, Rotation, Shape(s).m_Rotation, Shape(s).m_Rotation = value)                                                        \
    VECTOR(ShapeModule, Scale, Shape(s).m_Scale, (Shape(s).m_Scale = value, Shape(s).ClampAll()))
// clang-format on

MORIX_SHAPE_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE, MORIX_MODULE_VECTOR, MORIX_MODULE_OBJECT)

const ParticleModuleCall kShapeModuleCalls[] = {MORIX_SHAPE_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES,
                                                                        MORIX_MODULE_CURVE_ENTRIES, MORIX_MODULE_VECTOR_ENTRIES,
                                                                        MORIX_MODULE_OBJECT_ENTRIES)};
// The row list is expanded twice, first into the accessor functions and then into this table, so a
// new row reaches both without a second edit. The count does not follow by itself: the 30 rows
// give 64 entries, more than two for some kinds of row, and adding or removing a row stops the
// build here until the number is changed to match.
static_assert(sizeof(kShapeModuleCalls) / sizeof(kShapeModuleCalls[0]) == 64, "the shape module's accessors");
} // namespace

// Hands out a reference to one list that lives as long as the program, as does the table it points
// to, so a caller may keep it and must not free it.
const ParticleModuleCallList& GetShapeModuleCalls()
{
    // Built on the first call, and the language makes that initialisation happen once even with
    // concurrent callers. The length is computed from the array itself, so it stays in step with
    // the table; the name is the same ShapeModule that every row gives as its first argument.
    static const ParticleModuleCallList list{"ShapeModule", kShapeModuleCalls, sizeof(kShapeModuleCalls) / sizeof(kShapeModuleCalls[0])};
    return list;
}
} // namespace morix
