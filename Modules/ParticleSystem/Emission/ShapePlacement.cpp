// The placement entry: the shape matrix, the dispatch on the shape type, the finishing step and
// the kernels of the shapes without arc or radius modes.
#include <cmath>

#include "Foundation/Math/Rotations.h"
#include "Modules/ParticleSystem/Emission/ShapeKernels.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"

namespace morix
{
namespace
{
// The amount isn't clamped and the result isn't brought back to unit length. Halfway between two
// opposite unit vectors it is zero, so FinishPlacement normalizes again after the shape matrix.
QuadVector Blend(const QuadVector& from, const QuadVector& to, float amount)
{
    return QuadVector{from.x + (to.x - from.x) * amount, from.y + (to.y - from.y) * amount, from.z + (to.z - from.z) * amount};
}

// Column c of the matrix times the components, summed: (c0 x + c1 y) + c2 z.
template<class Matrix>
QuadVector Columns(const Matrix& m, const QuadVector& v)
{
    return QuadVector{(v.x * m.Get(0, 0) + v.y * m.Get(0, 1)) + v.z * m.Get(0, 2), (v.x * m.Get(1, 0) + v.y * m.Get(1, 1)) + v.z * m.Get(1, 2),
                      (v.x * m.Get(2, 0) + v.y * m.Get(2, 1)) + v.z * m.Get(2, 2)};
}

// Touches slots i to i + 3, so the column must already hold valid values there and have room for a
// whole last group.
void AddColumn(ParticleStore& store, ParticleArrayId id, size_t i, Float4 value)
{
    float* column = store.Floats(id) + i;
    Store4(column, Load4(column) + value);
}

void WriteColumn(ParticleStore& store, ParticleArrayId id, size_t i, Float4 value) { Store4(store.Floats(id) + i, value); }

// The shape-space coordinate of an axis chosen per particle.
Float4& Axis(QuadVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
} // namespace

// Expects p and d in shape space. With blendsDone set, the direction is taken as it stands and
// none of the three modifiers draws.
void FinishPlacement(const ShapePlacementCall& call, size_t i, QuadVector p, QuadVector d, bool blendsDone)
{
    ShapeModule& module = call.module;
    ParticleStore& store = call.store;
    if (!blendsDone)
    {
        d = NormalizeQuad(d, Vector3f(0.0f, 0.0f, 1.0f));
        // Each random modifier draws only when its amount is above 0, so switching one on shifts
        // the numbers that later groups get from the same seed.
        if (module.randomDirectionAmount > 0.0f)
            d = Blend(d, RandomUnitVectorQuad(module.random), module.randomDirectionAmount);
        // Runs after the random blend, so an amount of 1 replaces that result although its draws
        // are spent. It reads p before the position jitter, so the jitter never bends the
        // direction.
        if (module.sphericalDirectionAmount > 0.0f)
            d = Blend(d, NormalizeQuad(p, Vector3f(0.0f, 0.0f, 1.0f)), module.sphericalDirectionAmount);
        if (module.randomPositionAmount > 0.0f)
        {
            const QuadVector r = RandomUnitVectorQuad(module.random);
            const float amount = module.randomPositionAmount;
            p = QuadVector{p.x + r.x * amount, p.y + r.y * amount, p.z + r.z * amount};
        }
    }
    const Matrix4x4f& m = call.shape;
    // Position takes the matrix's 3x3 part and then its translation; the direction below takes
    // only the 3x3 part.
    QuadVector local = Columns(m, p);
    local = QuadVector{local.x + m.Get(0, 3), local.y + m.Get(1, 3), local.z + m.Get(2, 3)};
    const QuadVector offset = Columns(call.basis, local);
    // Positions are added to, so they must hold their starting point beforehand; velocities are
    // overwritten.
    AddColumn(store, kParticlePositionX, i, offset.x);
    AddColumn(store, kParticlePositionY, i, offset.y);
    AddColumn(store, kParticlePositionZ, i, offset.z);
    // Normalized between the two matrices: the shape's scale tilts the direction without changing
    // its length, while any scale in the basis would reach the velocity.
    const QuadVector direction = Columns(call.basis, NormalizeQuad(Columns(m, d), Vector3f(0.0f, 0.0f, 1.0f)));
    WriteColumn(store, kParticleVelocityX, i, direction.x);
    WriteColumn(store, kParticleVelocityY, i, direction.y);
    WriteColumn(store, kParticleVelocityZ, i, direction.z);

    if (store.has3DRotation && module.alignToDirection && store.HasArray(kParticleRotationX))
    {
        // Pitch and yaw come from the shape-space direction, after the blends but before the
        // matrix. Along +x they are 0 and a quarter turn; along +z, 0 and half a turn.
        const Float4 h2 = d.x * d.x + d.z * d.z;
        const Int4 level = h2 > 1e-30f;
        const Float4 inverse = ReciprocalSqrtQuad(h2);
        // For a vertical direction h2 is 0 and the refined root is NaN, so a and b fall back to
        // d.y and 0. That also keeps the yaw from dividing 0 by 0.
        const Float4 a = Select4(level, -d.x * inverse, d.y);
        const Float4 b = Select4(level, d.z * inverse, Splat4(0.0f));
        const Float4 l = d.z * b - d.x * a;
        AddColumn(store, kParticleRotationX, i, Atan2Quad(-d.y, l));
        AddColumn(store, kParticleRotationY, i, Atan2Quad(-a, -b));
    }
    if (store.hasRotationAxis && call.computeAxes && store.HasArray(kParticleRotationAxisX))
    {
        // The axis across the direction; a direction along z takes it across the offset.
        Float4 ax = -d.y;
        Float4 ay = d.x;
        Float4 m2 = ax * ax + ay * ay;
        // For a unit direction, 0.01 is a sine of 0.1, within about 6 degrees of z. Direction (0,
        // 0.05, 1) gives 0.0025, so an offset of (0, 3, 0) supplies the axis (-1, 0, 0). If the
        // offset is also too close to z, the axis becomes (0, 1, 0).
        const Int4 alongZ = m2 <= 0.01f;
        ax = Select4(alongZ, -offset.y, ax);
        ay = Select4(alongZ, offset.x, ay);
        m2 = ax * ax + ay * ay;
        const Int4 degenerate = m2 <= 0.01f;
        const Float4 r = ReciprocalSqrtQuad(m2);
        WriteColumn(store, kParticleRotationAxisX, i, Select4(degenerate, Splat4(0.0f), ax * r));
        WriteColumn(store, kParticleRotationAxisY, i, Select4(degenerate, Splat4(1.0f), ay * r));
        WriteColumn(store, kParticleRotationAxisZ, i, Splat4(0.0f));
    }
}

void PlaceVolumeShape(const ShapePlacementCall& call)
{
    ShapeModule& module = call.module;
    XorshiftRandom4& random = module.random;
    const float r = module.radius.value;
    // A thickness of 0 gives 1, which puts every particle on the surface. The floor of 0.01 keeps
    // the value under the cube root positive.
    const float inner = 0.01f < 1.0f - module.radiusThickness ? 1.0f - module.radiusThickness : 0.01f;
    const Vector3f shell(1.0f - module.boxThickness.x, 1.0f - module.boxThickness.y, 1.0f - module.boxThickness.z);
    const Vector3f half(0.5f, 0.5f, 0.5f);
    const size_t end = call.store.GetCount();
    // With first 8 and a count of 10, one group fills slots 8 to 11, two of them past the count.
    for (size_t i = call.first; i < end; i += 4)
    {
        QuadVector p;
        QuadVector d;
        switch (module.type)
        {
            case kShapeSphere:
            case kShapeHemisphere:
            {
                const QuadVector v = RandomInSphereQuad(random, inner, 1.0f);
                p = QuadVector{v.x * r, v.y * r, v.z * r};
                if (module.type == kShapeHemisphere)
                    p.z = AbsQuad(p.z);
                // Copied after the hemisphere's fold, so directions also point to positive z. A
                // radius of 0 makes d zero, and FinishPlacement then uses +z.
                d = p;
                break;
            }
            case kShapeBoxVolume:
                p = RandomInBoxQuad(random, half);
                d = QuadVector{Splat4(0.0f), Splat4(0.0f), Splat4(1.0f)};
                break;
            default:
            {
                // Box surface and edges: a face (or edge) axis per particle, then the shell.
                p = RandomInBoxQuad(random, half);
                // One draw serves four particles, each taking its own axis as the remainder by 3.
                const UInt4 axis = RandomIntQuad(random, 0, 3);
                for (int lane = 0; lane < 4; ++lane)
                {
                    for (int component = 0; component < 3; ++component)
                    {
                        const bool onAxis = static_cast<int>(axis[lane]) == component;
                        // A surface snaps the chosen axis and leaves two free; edges snap the
                        // other two and leave the chosen one free.
                        if (onAxis == (module.type == kShapeBoxSurface))
                        {
                            Float4& coordinate = Axis(p, component);
                            // The drawn sign picks the side: -0.2 becomes -0.5. Faces are
                            // therefore equally likely whatever the box's scale.
                            coordinate[lane] = std::copysign(0.5f, coordinate[lane]);
                        }
                    }
                }
                // Drawn even when the thickness is 0, so changing it doesn't shift the sequence.
                // With thickness 0.2 and a draw of 0.5 the factor is 0.5 x 0.8 + 0.5 = 0.9,
                // pulling 0.5 in to 0.45.
                const Float4 u4 = DrawUnitQuad(random);
                const Float4 u5 = DrawUnitQuad(random);
                const Float4 u6 = DrawUnitQuad(random);
                p.x = p.x * (u4 * shell.x + (Splat4(1.0f) - u4));
                p.y = p.y * (u5 * shell.y + (Splat4(1.0f) - u5));
                p.z = p.z * (u6 * shell.z + (Splat4(1.0f) - u6));
                d = QuadVector{Splat4(0.0f), Splat4(0.0f), Splat4(1.0f)};
                break;
            }
        }
        FinishPlacement(call, i, p, d, false);
    }
}

void ShapeModule::PlaceParticles(ParticleSystemState& state, ParticleStore& store, float fractionStep, float fractionOffset,
                                 const Matrix3x3f& emitterBasis, size_t first, bool computeAxes, uint64_t batchCount)
{
    if (first >= store.GetCount())
        return;
    const bool volume = type == kShapeSphere || type == kShapeHemisphere || type == kShapeBoxVolume || type == kShapeBoxSurface ||
                        type == kShapeBoxEdges;
    const bool arcShape = type == kShapeCone || type == kShapeSolidCone || type == kShapeDisc || type == kShapeLineSegment || type == kShapeDonut;
    // The legacy values and values of 18 and above place nothing; so do the mesh sources without
    // a mesh, its data for this emission or an element.
    const bool mesh = IsMeshType() && cachedMesh != nullptr && meshData != nullptr && !elements.empty();
    // Leaves before any draw, so a shape that places nothing doesn't advance the generators.
    if (!volume && !arcShape && !mesh)
        return;
    // Degrees to radians: 90 becomes about 1.5708.
    const Vector3f radians = m_Rotation * 0.0174532924f;
    const Quaternionf rotation = EulerToQuaternion(radians, kOrderZXY);
    // The two scales multiply per axis. The box kernels work in a unit cube, so this product alone
    // sets their size.
    const Vector3f scale(m_Scale.x * state.shapeScale.x, m_Scale.y * state.shapeScale.y, m_Scale.z * state.shapeScale.z);
    Matrix4x4f shape;
    shape.SetTRS(m_Position, rotation, scale);
    const ShapePlacementCall call{*this, store, shape, emitterBasis, first, computeAxes, fractionStep, fractionOffset, batchCount};
    if (volume)
        PlaceVolumeShape(call);
    else if (mesh)
        PlaceMeshShape(call);
    else
        PlaceArcShape(call);
}
} // namespace morix
