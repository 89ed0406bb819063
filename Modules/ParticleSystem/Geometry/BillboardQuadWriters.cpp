/*
 * Turns particles into billboard quads of four vertices, written into the caller's vertex memory.
 * ChooseBillboardQuadMember picks the rule that orients the quad and decides whether the general
 * path (pivot, separate y size, sprites) is needed. WriteParticleQuads checks the inputs, prepares
 * a shared context and the optional custom stream rows, and calls the matching template instance
 * from a table. That instance, WriteMemberGroups, works on four particles at a time: gather, limit
 * the size, place corners, find sheet coordinates, write. The count is rounded up to whole groups,
 * so the vertex memory needs room for the padding slots too.
 */
#include "Modules/ParticleSystem/Geometry/BillboardQuadWriters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Geometry/ParticleSimdMath.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
constexpr uint32_t kFixedVertexBytes = 36;
// Stream rows up to this size live on the stack, larger ones on the heap: 124 slots with 16-byte
// rows take 1984 bytes and still fit, while 128 slots take 2048 and are allocated.
constexpr size_t kStackRowBytes = 1984;
// pivot.x^2 + pivot.y^2 + pivot.z^2 above this (the float with bits 0x3727C5AC) needs a general member.
constexpr float kPivotThreshold = 0.00001f;
constexpr float kStretchEstimateFactor = 1.0002443f;
constexpr float kQuarterTurn = 0.7853982f;

Float4x3 TransformPoint(const Matrix4x4f& m, const Float4x3& p)
{
    return Float4x3{m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                    m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

Float4x3 TransformVector(const Matrix4x4f& m, const Float4x3& v)
{
    return Float4x3{m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                    m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

// diag(s.x, s.z, s.y) times a vector: the render space's axes take the system's scale so.
Vector3f ScaleAxis(const Vector3f& v, const Vector3f& s) { return Vector3f(v.x * s.x, v.y * s.z, v.z * s.y); }
// y takes the scale's z and z takes its y: a scale of (1, 2, 3) turns (1, 1, 1) into (1, 3, 2).
Float4x3 ScaleAxis4(const Float4x3& v, const Vector3f& s) { return Float4x3{v.x * s.x, v.y * s.z, v.z * s.y}; }

Vector3f Column(const Matrix4x4f& m, int c) { return Vector3f(m(0, c), m(1, c), m(2, c)); }

// 1 / |v| from the processor's estimate (no refinement), 0 for a vector of no length.
Float4 StretchInverseLength(Float4 q)
{
    const Float4 inverse = ReciprocalSqrtEstimate4(q) * kStretchEstimateFactor;
    // For a q of 0 the estimate is infinite; 0 in its place lets the length terms built on it drop
    // out for a particle at rest.
    return q > 1e-30f ? inverse : Splat4(0.0f);
}

// The frame a value shows, within the table (a value of exactly 1 names the frame past the last).
int32_t FrameIndex(float value, int32_t count)
{
    // Negated so that a NaN takes frame 0, as negative values do.
    if (!(value > 0.0f))
        return 0;
    // The test comes before the cast, so a huge value is not converted to an integer it cannot
    // fit. With a count of 4, 2.7 gives 2 and 4.0 gives 3.
    return value < static_cast<float>(count) ? static_cast<int32_t>(value) : count - 1;
}

// The sheet coordinates of four frame positions: tile n = floor(f), the grid's rows from the top
// (row floor(f / columns)), sprite n's rectangle; the second set tile n + 1, sprite mode wrapping
// to sprite 0 at the frame count, the grid not wrapping.
void ComputeSheetQuadUVs(const ParticleRenderSnapshot& render, Float4 frames, const ParticleTextureSheetView& sheet, bool wantFirst, bool wantSecond,
                         ParticleSheetUVs& first, ParticleSheetUVs2& second)
{
    // Sprite mode without a usable table falls back to the grid.
    const bool sprites = sheet.UsesSprites() && sheet.sprites != nullptr && sheet.spriteCount > 0;
    // At least one column, since the tile number is divided by it.
    const float columns = static_cast<float>(std::max<uint32_t>(render.GetSheetColumns(), 1));
    const float w = render.tileWidth;
    const float h = render.tileHeight;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float f = frames[lane] > 0.0f ? frames[lane] : 0.0f;
        const float n = std::floor(f);
        const auto corners = [&](float tile, float us[4], float vs[4]) {
            if (sprites)
            {
                // Corners 0 and 3 share one u and corners 1 and 2 the other; 0 and 1 share one v,
                // 2 and 3 the other. The grid below keeps the same corner order, so both modes fit
                // the same quad.
                const float* record = sheet.sprites + static_cast<size_t>(FrameIndex(tile, sheet.spriteCount)) * kParticleSpriteFloats;
                us[0] = us[3] = record[0];
                us[1] = us[2] = record[2];
                vs[0] = vs[1] = record[3];
                vs[2] = vs[3] = record[1];
                return;
            }
            // With 4 columns, tile 6 lies in row 1, column 2; at a tile width and height of 0.25
            // its u runs from 0.5 to 0.75 and its v from 0.75 down to 0.5.
            const float row = std::floor(tile / columns);
            const float column = tile - row * columns;
            us[0] = us[3] = column * w;
            us[1] = us[2] = (column + 1.0f) * w;
            vs[0] = vs[1] = 1.0f - row * h;
            vs[2] = vs[3] = 1.0f - (row + 1.0f) * h;
        };
        float us[4];
        float vs[4];
        if (wantFirst)
        {
            corners(n, us, vs);
            for (int c = 0; c < 4; ++c)
            {
                first.u[c][lane] = us[c];
                first.v[c][lane] = vs[c];
            }
        }
        if (wantSecond)
        {
            // Position 2.75 shows tiles 2 and 3 with a blend of 0.75. With 4 sprites, position 3.5
            // blends sprite 3 with sprite 0.
            float next = n + 1.0f;
            if (sprites && next >= static_cast<float>(sheet.spriteCount))
                next = 0.0f;
            corners(next, us, vs);
            for (int c = 0; c < 4; ++c)
            {
                second.u[c][lane] = us[c];
                second.v[c][lane] = vs[c];
                second.blend[c][lane] = f - n;
                second.frame[c][lane] = f;
            }
        }
    }
}

// The two ends of a stretched quad and its half width, in render space; the corners are head and
// tail plus and minus width.
struct StretchedBasis
{
    Float4x3 head;
    Float4x3 tail;
    Float4x3 width;
};

// The stretched quad in camera space, back in render space: head H, tail T, half width W.
template<bool kGeneral>
StretchedBasis ComputeStretched(const ParticleRenderSnapshot& render, const ParticleParameterSnapshot& parameters, const ParticleGroup& group,
                                const Float4x3& world, Float4 hx, Float4 sizeY)
{
    const Vector3f& s = render.systemScale;
    const Float4x3 pc = TransformPoint(render.particleToCamera, group.position);
    const Float4x3 moved = TransformVector(render.particleToCamera, group.velocity);
    const Float4 cameraScale = Splat4(parameters.cameraVelocityScale * s.x);
    // Motion relative to the camera: cameraVelocityScale sets how much of the camera's velocity is
    // taken off, and 0 leaves the particle's own.
    const Float4x3 vc{moved.x - render.cameraVelocity.x * cameraScale, moved.y - render.cameraVelocity.y * cameraScale,
                      moved.z - render.cameraVelocity.z * cameraScale};
    const Float4 inverseLength = StretchInverseLength(Dot4x3(vc, vc));
    // The tail trails by vc * k, whose length is speed * velocityScale plus lengthScale * s.x *
    // sizeY. With speed 5, velocityScale 0.1, lengthScale 2 and size and scale 1, k is 0.1 + 2 *
    // 0.2 = 0.5 and the quad is 2.5 long, that is 0.5 + 2.
    const Float4 k = parameters.velocityScale + parameters.lengthScale * s.x * sizeY * inverseLength;
    // The head sits on the particle unless a pivot moves it along the motion. That shift is 2 *
    // pivot.y sizes whatever the speed, because vc * inverseLength has a length of about 1.
    Float4x3 hc = pc;
    if constexpr (kGeneral)
        hc = pc + vc * (2.0f * parameters.pivot.y * sizeY * inverseLength);
    Float4x3 tc = hc - vc * k;
    // Across the view ray: the x and y parts of tail x head.
    const Float4x3 across{hc.z * tc.y - hc.y * tc.z, hc.x * tc.z - hc.z * tc.x, Splat4(0.0f)};
    // With the head at (0, 0, 5) and the tail at (1, 0, 5), across is (0, -5, 0), at right angles
    // to the motion. Normalising drops that length, so hx alone sets the half width.
    const Float4x3 wc = Normalize4x3(across) * hx;
    StretchedBasis out;
    if constexpr (kGeneral)
    {
        // wc is half a width, so a pivot.x of 0.5 moves both ends by one half width and puts an
        // edge of the quad where its middle line was.
        const Float4x3 shift = wc * Splat4(2.0f * parameters.pivot.x);
        hc = hc + shift;
        tc = tc + shift;
        // A shifted head has to be brought back from camera space; without a pivot the position
        // already computed by the caller is used.
        out.head = TransformPoint(render.cameraToWorld, hc);
    }
    else
        out.head = world;
    out.tail = TransformPoint(render.cameraToWorld, tc);
    out.width = ScaleAxis4(TransformVector(render.cameraToWorld, wc), s);
    return out;
}

// The state one WriteParticleQuads call hands to its member function. The pointers are borrowed
// and must stay valid until that function returns. Value initialisation leaves the stream fields
// at 0 in the fixed layout.
struct WriterContext
{
    const BillboardQuadInput* input;
    const ParticleStore* store;
    const ParticleRenderSnapshot* render;
    const ParticleParameterSnapshot* parameters;
    const ParticleRenderScratch* scratch;
    const ParticleSortEntry* sort;
    size_t count;
    // The count rounded up to a multiple of four: 5 particles have 8 slots.
    size_t slots;
    // Rows of the stream layout (null in the fixed layout).
    uint8_t* rows;
    uint32_t rowBytes;
    ParticleStreamDestinations destinations;
    ParticleStreamDescriptor descriptor;
    bool streams;
    uint32_t vertexBytes;
    float frameCount;
    bool animated;
    bool flips;
    // Bit 1 asks for the first set of sheet coordinates, bit 2 for the second.
    uint32_t channels;
};

// The frame the quad rule turns each particle of the group by, and its axes.
struct QuadRuleFrame
{
    // Taken from a matrix only under the aligned rule; the other rules leave them as unit axes and
    // do not read them.
    Vector3f axisR, axisU, axisF;
    // The in-plane axes of the horizontal and vertical quads.
    Vector3f flatA, flatB;
    Vector3f cameraPosition, cameraUp;
    // Points at an array on WriteMemberGroups' stack, so the frame must not outlive that call.
    const Vector3f* toWorld;
    Vector3f s;
};

// The group's quad corners by the rule.
template<BillboardQuadRule kRule, bool kGeneral, bool k3D>
inline void ComputeRuleCorners(const WriterContext& context, const QuadRuleFrame& frame, const ParticleGroup& group, const Float4x3& world,
                               const Float4& hx, const Float4& hy, const Float4& sy, const Float4x3& pivot, ParticleQuadCorners& corners)
{
    const ParticleRenderSnapshot& render = *context.render;
    const ParticleParameterSnapshot& parameters = *context.parameters;
    const Vector3f& s = frame.s;
    const Vector3f& axisR = frame.axisR;
    const Vector3f& axisU = frame.axisU;
    const Vector3f& axisF = frame.axisF;
    const Vector3f& flatA = frame.flatA;
    const Vector3f& flatB = frame.flatB;
    const Vector3f& cameraPosition = frame.cameraPosition;
    const Vector3f& cameraUp = frame.cameraUp;
    const Vector3f* toWorld = frame.toWorld;
    const Vector3f forward(0, 0, 1);
    const Vector3f right(1, 0, 0);
    const Vector3f unitScale(1, 1, 1);
    const Float4 zero = Splat4(0.0f);
    if constexpr (kRule == BillboardQuadRule::kAligned)
    {
        Float4x3 columns[3];
        if constexpr (k3D)
            ComputeRotationColumns3D(group.rotation, columns);
        else
            ComputeRotationColumns2D(group.rotation.z, forward, columns);
        // The scale passed is 1 because WriteMemberGroups has already put the system's scale into
        // the axes; passing s here would apply it twice.
        ComputeQuadCornersFromBasis(world, Splat4x3(axisR), Splat4x3(axisU), Splat4x3(axisF), columns, unitScale, hx, hy, pivot, corners);
    }
    else if constexpr (kRule == BillboardQuadRule::kFacing)
    {
        if constexpr (k3D)
            ComputeQuadCornersFacingPoint3D(world, group.rotation, forward, cameraPosition, cameraUp, right, s, hx, hy, pivot, corners);
        else
            ComputeQuadCornersFacingPoint2D(world, group.rotation.z, forward, cameraPosition, cameraUp, right, s, hx, hy, pivot, corners);
    }
    else if constexpr (kRule == BillboardQuadRule::kVelocity)
    {
        if constexpr (k3D)
            ComputeQuadCornersFacingDirection3D(world, group.rotation, forward, toWorld, group.velocity, right, s, hx, hy, pivot, corners);
        else
            ComputeQuadCornersFacingDirection2D(world, group.rotation.z, forward, toWorld, group.velocity, right, s, hx, hy, pivot,
                                                corners);
    }
    else if constexpr (kRule == BillboardQuadRule::kStretched)
    {
        // Takes sy and not hy, so the camera's size limits act on the width and leave the length
        // alone. A dead particle has hx = 0, which takes the width away.
        const StretchedBasis basis = ComputeStretched<kGeneral>(render, parameters, group, world, hx, sy);
        corners.corner[0] = basis.head + basis.width;
        corners.corner[1] = basis.tail + basis.width;
        corners.corner[2] = basis.tail - basis.width;
        corners.corner[3] = basis.head - basis.width;
        corners.offset0 = corners.offset1 = basis.width;
    }
    else
    {
        Float4 sinPhi, cosPhi;
        // Two vectors give four corners, since opposite corners differ only in sign. At rotation 0
        // sine and cosine are both about 0.7071, so g1 is 0.7071 * (a * hx + b * hy) and g2 is
        // 0.7071 * (b * hy - a * hx).
        SinCos4(group.rotation.z + kQuarterTurn, sinPhi, cosPhi);
        const Float4x3 a = Splat4x3(flatA);
        const Float4x3 b = Splat4x3(flatB);
        const Float4x3 g1 = a * (hx * cosPhi) + b * (hy * sinPhi);
        const Float4x3 g2 = b * (hy * cosPhi) - a * (hx * sinPhi);
        Float4x3 offset{zero, zero, zero};
        if constexpr (kGeneral)
        {
            Float4 sinT, cosT;
            SinCos4(group.rotation.z, sinT, cosT);
            // The pivot turns with the quad. The horizontal rule turns it in the y-z plane with y
            // and z exchanged, the other in the x-y plane: at rotation 0 a pivot of (0, 1, 0)
            // becomes (0, 0, 1) for the first and stays as it is for the second.
            const Float4x3 local = kRule == BillboardQuadRule::kHorizontal
                                       ? Float4x3{pivot.x, cosT * pivot.z - sinT * pivot.y, cosT * pivot.y + sinT * pivot.z}
                                       : Float4x3{cosT * pivot.x + sinT * pivot.y, cosT * pivot.y - sinT * pivot.x, pivot.z};
            offset = ScaleAxis4(TransformVector(render.cameraToWorld, local), s);
        }
        corners.corner[0] = world + g1 + offset;
        corners.corner[1] = world + g2 + offset;
        corners.corner[2] = world - g1 + offset;
        corners.corner[3] = world - g2 + offset;
        // The offsets leave out the pivot shift, which moves the whole quad without changing its
        // shape.
        corners.offset0 = g1;
        corners.offset1 = g2;
    }
}

template<BillboardQuadRule kRule, bool kGeneral, bool k3D>
void WriteMemberGroups(WriterContext& context)
{
    const ParticleStore& store = *context.store;
    const ParticleRenderSnapshot& render = *context.render;
    const ParticleParameterSnapshot& parameters = *context.parameters;
    const ParticleTextureSheetView& sheet = context.input->sheet;
    const Vector3f& s = render.systemScale;
    const ParticleArrayId sizeXArray = store.hasSizeScale ? kParticleSizeScaleX : kParticleStartSizeX;
    // A separate y size is read only by general members of stores with 3D sizes; otherwise both
    // sizes start from the x array.
    const ParticleArrayId sizeYArray = kGeneral && store.has3DSize ? (store.hasSizeScale ? kParticleSizeScaleY : kParticleStartSizeY) : sizeXArray;
    const float* animation = context.animated ? context.scratch->animationValues : nullptr;

    // The aligned rule's axes: the chosen matrix's columns with the system's scale.
    Vector3f axisR(1, 0, 0), axisU(0, 1, 0), axisF(0, 0, 1);
    if constexpr (kRule == BillboardQuadRule::kAligned)
    {
        // The camera's axes are the default and stay for alignments other than world and local.
        Matrix4x4f alignment = render.cameraToWorld;
        if (parameters.renderAlignment == kParticleAlignWorld)
            alignment.SetIdentity();
        else if (parameters.renderAlignment == kParticleAlignLocal)
            alignment = render.localAlignment;
        axisR = ScaleAxis(Column(alignment, 0), s);
        axisU = ScaleAxis(Column(alignment, 1), s);
        axisF = ScaleAxis(Column(alignment, 2), s);
    }
    const Vector3f toWorld[3] = {Column(render.particleToWorld, 0), Column(render.particleToWorld, 1), Column(render.particleToWorld, 2)};
    const QuadRuleFrame frame{axisR,
                              axisU,
                              axisF,
                              ScaleAxis(render.cameraToWorld.MultiplyVector3(render.axisA), s),
                              ScaleAxis(render.cameraToWorld.MultiplyVector3(render.axisB), s),
                              Column(render.cameraToWorld, 3),
                              Column(render.cameraToWorld, 1),
                              toWorld,
                              s};

    uint8_t* cursor = context.input->vertices;
    const Float4 zero = Splat4(0.0f);
    for (size_t base = 0; base < context.slots; base += 4)
    {
        ParticleGroup group;
        const bool gathered = k3D ? GatherParticleGroup3D(store, context.sort, base, store.Floats(sizeXArray), store.Floats(sizeYArray), animation, group)
                                  : GatherParticleGroup2D(store, context.sort, base, store.Floats(sizeXArray), store.Floats(sizeYArray), animation, group);
        // A failed gather ends the whole write, and the vertex memory of this and later groups
        // stays as it was.
        if (!gathered)
            return;
        const Float4x3 world = TransformPoint(render.particleToWorld, group.position);
        const Float4 depth = render.depthRow.x * group.position.x + render.depthRow.y * group.position.y + render.depthRow.z * group.position.z +
                             render.depthRow.w;
        // Both limits are linear in depth: a slope of 0.01 and a constant of 0 give 0.5 at depth
        // 50.
        const Float4 minimumSize = depth * render.minSizeSlope + render.minSizeConstant;
        const Float4 maximumSize = depth * render.maxSizeSlope + render.maxSizeConstant;

        Float4 sx = group.a;
        Float4 sy = kGeneral ? group.b : group.a;
        Float4x3 pivot{zero, zero, zero};
        if constexpr (kGeneral)
        {
            // The pivot is measured in the particle's size before a sprite's own factors are
            // applied below; z has no size of its own and takes the x size.
            pivot = Float4x3{sx * parameters.pivot.x, sy * parameters.pivot.y, sx * parameters.pivot.z};
            if (sheet.UsesSprites() && animation != nullptr && sheet.sprites != nullptr && sheet.spriteCount > 0)
            {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const float* record =
                        sheet.sprites + static_cast<size_t>(FrameIndex(std::floor(group.c[lane] * context.frameCount), sheet.spriteCount)) * kParticleSpriteFloats;
                    // The size factors come first, because the sprite's pivot is measured in the
                    // scaled size: a size of 2, a factor of 0.5 and a sprite pivot of 0.5 give a
                    // size of 1 and a shift of 0.5.
                    sx[lane] *= record[6];
                    sy[lane] *= record[7];
                    pivot.x[lane] += record[4] * sx[lane];
                    pivot.y[lane] += record[5] * sy[lane];
                }
            }
        }
        // The camera's size limits: both halves scale by one factor, so the aspect stays.
        const Float4 m = Max4(Max4(sx, sy), Splat4(0.000001f));
        // A size of 2 by 1 with a maximum of 1 gives m = 2 and half = 0.5, so hx = 0.5 and hy =
        // 0.25, which is 1 by 0.5 in full. The maximum is applied last and wins over a larger
        // minimum. A negative minimum, which a negative depth can give, sets half to 0 and hides
        // the quad's extent.
        Float4 half = minimumSize >= 0.0f ? 0.5f * Max4(m, minimumSize) : zero;
        half = maximumSize >= 0.0f ? Min4(half, 0.5f * maximumSize) : half;
        // A particle whose age has reached 100 keeps its slot but gets half sizes of 0, so the
        // quads after it stay in place.
        const Int4 alive = group.age < 100.0f;
        const Float4 hx = alive ? sx * half / m : zero;
        const Float4 hy = alive ? sy * half / m : zero;

        ParticleQuadCorners corners;
        ComputeRuleCorners<kRule, kGeneral, k3D>(context, frame, group, world, hx, hy, sy, pivot, corners);
        Int4 permutation[4];
        if (context.flips)
            ComputeFlipPermutation(group.seed, sheet.flipU, sheet.flipV, permutation);
        else
            for (int j = 0; j < 4; ++j)
                permutation[j] = Int4{j, j, j, j};
        ParticleSheetUVs first;
        ParticleSheetUVs2 second;
        // Needed before the sheet step, which runs only for animated sheets and fills only the
        // sets it is asked for.
        SetDefaultSheetUVs(first, second);
        // The gathered value times frameCount is the frame position: 0.5 with 8 frames gives 4.
        // The second set is worked out only for the stream layout, since the fixed one passes no
        // secondUV.
        if (context.animated)
            ComputeSheetQuadUVs(render, group.c * context.frameCount, sheet, (context.channels & 1u) != 0,
                                context.streams && (context.channels & 2u) != 0, first, second);

        ParticleQuadVertexInput vertices;
        vertices.sortList = context.sort;
        vertices.start = base;
        vertices.particleCount = context.count;
        vertices.bend = Splat4(render.normalBend);
        vertices.baseNormal = render.baseNormal;
        vertices.corners = &corners;
        vertices.colors = context.scratch->colors;
        vertices.permutation = permutation;
        // Kept before WriteQuadVertices is given the cursor, so the clearing at the end of the
        // loop can measure from the group's first byte.
        uint8_t* const groupStart = cursor;
        if (!context.streams)
        {
            // The fixed layout passes the unflipped coordinates along with the permutation, unlike
            // the stream layout below.
            vertices.simple = true;
            vertices.uv = &first;
            WriteQuadVertices(vertices, cursor);
        }
        else
        {
            // The stream layout's first set takes the flipped corners' coordinates.
            ParticleSheetUVs flipped;
            for (int j = 0; j < 4; ++j)
                for (int lane = 0; lane < 4; ++lane)
                {
                    // The mask keeps the index within the four corners.
                    const int from = permutation[j][lane] & 3;
                    flipped.u[j][lane] = first.u[from][lane];
                    flipped.v[j][lane] = first.v[from][lane];
                }
            vertices.simple = false;
            vertices.descriptor = context.descriptor;
            vertices.stagingBase = reinterpret_cast<float*>(context.rows);
            vertices.stride = context.rowBytes;
            // Counted in floats, as the offsets in the descriptor are.
            vertices.stagedCount = context.rowBytes / 4;
            for (int c = 0; c < 3; ++c)
                vertices.matrix[c] = toWorld[c];
            vertices.center = world;
            vertices.direction = group.velocity;
            vertices.uv = &flipped;
            vertices.secondUV = &second;
            WriteQuadVertices(vertices, cursor);
        }
        // Slots past the particles without a sort order: nothing of the storage past the count
        // reaches the device.
        if (context.sort == nullptr && base + 4 > context.count)
        {
            // With 5 particles the second group has base 4 and one live quad; the other three are
            // cleared, which is 3 * 4 * 36 = 432 bytes in the fixed layout.
            const size_t live = context.count > base ? context.count - base : 0;
            const size_t quadBytes = 4 * static_cast<size_t>(context.vertexBytes);
            std::memset(groupStart + live * quadBytes, 0, (4 - live) * quadBytes);
        }
    }
}

using MemberFunction = void (*)(WriterContext&);

// The general flag is the lowest bit, the three-axis flag the next, and the rule sits above them:
// rule 2 with three axes and no general path gives (2 * 2 + 1) * 2 = 10.
constexpr int MemberIndex(BillboardQuadRule rule, bool general, bool threeAxis)
{
    return (static_cast<int>(rule) * 2 + (threeAxis ? 1 : 0)) * 2 + (general ? 1 : 0);
}

template<BillboardQuadRule kRule>
constexpr void AddRule(MemberFunction* table)
{
    table[MemberIndex(kRule, false, false)] = &WriteMemberGroups<kRule, false, false>;
    table[MemberIndex(kRule, true, false)] = &WriteMemberGroups<kRule, true, false>;
    // The stretched, horizontal and vertical rules turn about one angle at most, so their
    // three-axis entries stay null and WriteParticleQuads returns when it meets one.
    if constexpr (kRule == BillboardQuadRule::kAligned || kRule == BillboardQuadRule::kFacing || kRule == BillboardQuadRule::kVelocity)
    {
        table[MemberIndex(kRule, false, true)] = &WriteMemberGroups<kRule, false, true>;
        table[MemberIndex(kRule, true, true)] = &WriteMemberGroups<kRule, true, true>;
    }
}

struct MemberTable
{
    // Six rules with two flags each make 24 entries, filled at compile time; a further rule needs
    // a larger array and its own AddRule call.
    MemberFunction functions[24] = {};
    constexpr MemberTable()
    {
        AddRule<BillboardQuadRule::kAligned>(functions);
        AddRule<BillboardQuadRule::kFacing>(functions);
        AddRule<BillboardQuadRule::kVelocity>(functions);
        AddRule<BillboardQuadRule::kStretched>(functions);
        AddRule<BillboardQuadRule::kHorizontal>(functions);
        AddRule<BillboardQuadRule::kVertical>(functions);
    }
};
constexpr MemberTable kMembers;
} // namespace

BillboardQuadMember ChooseBillboardQuadMember(const ParticleParameterSnapshot& parameters, const ParticleStore& store,
                                              const ParticleTextureSheetView& sheet)
{
    BillboardQuadMember member;
    const Vector3f& p = parameters.pivot;
    // The squared pivot length is compared, so a pivot of 0.003 on one axis (0.000009) still
    // counts as none, while 0.004 (0.000016) selects the general path.
    member.general = p.x * p.x + p.y * p.y + p.z * p.z > kPivotThreshold || store.has3DSize || sheet.UsesSprites();
    member.valid = true;
    switch (parameters.renderMode)
    {
        case kParticleSystemRenderBillboard:
            member.threeAxis = store.has3DRotation;
            member.rule = parameters.renderAlignment == kParticleAlignFacing    ? BillboardQuadRule::kFacing
                          : parameters.renderAlignment == kParticleAlignVelocity ? BillboardQuadRule::kVelocity
                                                                                 : BillboardQuadRule::kAligned;
            break;
        case kParticleSystemRenderStretched: member.rule = BillboardQuadRule::kStretched; break;
        case kParticleSystemRenderHorizontal: member.rule = BillboardQuadRule::kHorizontal; break;
        case kParticleSystemRenderVertical: member.rule = BillboardQuadRule::kVertical; break;
        // Other render modes have no quad rule; WriteParticleQuads writes nothing for them.
        default: member.valid = false; break;
    }
    return member;
}

void WriteParticleQuads(const BillboardQuadMember& member, const BillboardQuadInput& input)
{
    if (!member.valid || input.vertices == nullptr || input.store == nullptr || input.scratch == nullptr || input.render == nullptr ||
        input.parameters == nullptr)
        return;
    const ParticleStore& store = *input.store;
    const size_t count = store.GetCount();
    if (count == 0 || input.scratch->colors == nullptr)
        return;
    // A three-axis member reads the store's x and y angles; without them it turns about z.
    const bool threeAxis = member.threeAxis && store.HasArray(kParticleRotationX) && store.HasArray(kParticleRotationY);
    const MemberFunction function = kMembers.functions[MemberIndex(member.rule, member.general, threeAxis)];
    if (function == nullptr)
        return;

    const ParticleRenderSnapshot& render = *input.render;
    const ParticleParameterSnapshot& parameters = *input.parameters;
    WriterContext context{};
    context.input = &input;
    context.store = &store;
    context.render = &render;
    context.parameters = &parameters;
    context.scratch = input.scratch;
    context.count = count;
    context.slots = (count + 3) & ~size_t(3);
    // The order is used only if it covers the padding slots as well: 5 particles need 8 entries,
    // and a shorter list is ignored as a whole. The clearing of unused slots depends on this null.
    context.sort = input.scratch->sortEntries != nullptr && input.scratch->sortedCount >= context.slots ? input.scratch->sortEntries : nullptr;
    // A NaN or infinite count would spread through the frame positions into the sheet coordinates.
    context.frameCount = std::isfinite(render.frameCount) ? render.frameCount : 1.0f;
    context.animated = render.IsSheetAnimated() && input.scratch->animationValues != nullptr;
    context.flips = render.HasSheetFlips();
    context.channels = render.GetSheetChannels();
    context.streams = parameters.useCustomVertexStreams;
    context.vertexBytes = kFixedVertexBytes;

    alignas(16) uint8_t stackRows[kStackRowBytes];
    uint8_t* heapRows = nullptr;
    if (context.streams)
    {
        context.rowBytes = ComputeParticleStreamRowBytes(parameters.activeVertexStreams);
        const size_t rowMemory = static_cast<size_t>(context.rowBytes) * context.slots;
        if (rowMemory > kStackRowBytes)
        {
            heapRows = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, rowMemory, 16));
            if (heapRows == nullptr)
                return;
        }
        // Without row bytes the base only tells which fixed-part codes are listed.
        context.rows = heapRows != nullptr ? heapRows : stackRows;
        // Cleared before the fill, so bytes that no stream writes are 0 rather than leftover stack
        // or heap contents.
        std::memset(context.rows, 0, rowMemory);
        const float* values = input.scratch->animationValues;
        FillParticleVertexStreams(parameters.activeVertexStreams, context.rows, context.rowBytes, threeAxis, &context.frameCount, store, &values,
                                  context.destinations);
        ParticleStreamDescriptor& descriptor = context.descriptor;
        uint8_t* const* entries = context.destinations.entries;
        descriptor.hasNormal = entries[kParticleStreamNormal] != nullptr;
        descriptor.hasColor = entries[kParticleStreamColor] != nullptr;
        descriptor.hasTangent = entries[kParticleStreamTangent] != nullptr;
        // Turns a byte pointer into an offset in floats from the row's start, or -1 for a stream
        // that is not listed: 12 bytes in gives 3.
        const auto place = [&](uint8_t code) { return entries[code] != nullptr ? static_cast<int32_t>((entries[code] - context.rows) / 4) : -1; };
        descriptor.uv = place(kParticleStreamTexCoord0);
        descriptor.secondUV = place(kParticleStreamTexCoord1);
        descriptor.center = place(kParticleStreamCenter);
        descriptor.cornerNumber = place(kParticleStreamCornerIndex);
        descriptor.direction = place(kParticleStreamVelocity);
        descriptor.directionLength = place(kParticleStreamSpeed);
        // A base of 12 bytes plus what is listed: with normal, colour and an 8-byte row a vertex
        // takes 12 + 12 + 4 + 8 = 36 bytes, and a tangent makes it 52. The clearing of unused
        // slots relies on this size matching what WriteQuadVertices writes.
        context.vertexBytes = 12 + (descriptor.hasNormal ? 12 : 0) + (descriptor.hasColor ? 4 : 0) + context.rowBytes + (descriptor.hasTangent ? 16 : 0);
    }
    function(context);
    // Freed only after the member function returns, because context.rows and the stream
    // destinations point into this block.
    if (heapRows != nullptr)
        MORIX_FREE(kMemTempAlloc, heapRows);
}
} // namespace morix
