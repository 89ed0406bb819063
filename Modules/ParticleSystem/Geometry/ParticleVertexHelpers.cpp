/*
 * Turns particles into vertex bytes, four at a time. A writer gathers a group, feeds its
 * positions, angles or velocity to one of the corner functions, optionally computes sheet
 * coordinates and a flip, and hands the results by pointer to WriteQuadVertices, which appends the
 * group at the cursor. The facing functions choose a basis and rotation columns, then end in
 * ComputeQuadCornersFromBasis. Trail strips take a separate path, one point per call. Nothing is
 * kept between calls, so the caller must pass the same sort list and start to the gather and to
 * the write.
 */
#include "Modules/ParticleSystem/Geometry/ParticleVertexHelpers.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Rendering/Lines/StripVertexWriters.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
// Two different constants give one seed separate draws for u and v; changing either changes which
// particles flip.
constexpr uint32_t kFlipUConstant = 693089735u;
constexpr uint32_t kFlipVConstant = 13945730u;

// The contiguous path reads four floats from index[0] and ignores the other three indices, so
// every array passed here, the caller's a, b and c included, needs four readable floats from start
// even when the last group is partial.
Float4 LoadLanes(const float* array, const uint32_t index[4], bool contiguous)
{
    if (contiguous)
        return Load4(array + index[0]);
    return Float4{array[index[0]], array[index[1]], array[index[2]], array[index[3]]};
}

template<bool k3D>
bool GatherGroup(const ParticleStore& store, const ParticleSortEntry* sortList, size_t start, const float* a, const float* b,
                 const float* c, ParticleGroup& out)
{
    const size_t count = store.GetCount();
    if (sortList != nullptr)
    {
        // With a count of 0, count - 1 below would wrap to the largest size_t and the clamp would
        // let any index through.
        if (count == 0)
            return false;
        // With 10 particles an entry naming particle 12 reads particle 9. The unsorted branch does
        // not clamp: at start 8 its lanes 2 and 3 are slots 10 and 11, past the count but within
        // the rounded capacity.
        for (int k = 0; k < 4; ++k)
            out.particle[k] = static_cast<uint32_t>(std::min<size_t>(sortList[start + k].index, count - 1));
    }
    else
    {
        for (int k = 0; k < 4; ++k)
            out.particle[k] = static_cast<uint32_t>(start + k);
    }
    const bool contiguous = sortList == nullptr;
    const auto lanes = [&](ParticleArrayId id) { return LoadLanes(store.Floats(id), out.particle, contiguous); };
    out.position = Float4x3{lanes(kParticlePositionX), lanes(kParticlePositionY), lanes(kParticlePositionZ)};
    const Float4 zero = Splat4(0.0f);
    // The 2D form never asks for the x and y rotation arrays, so it also serves a store that does
    // not have them.
    if constexpr (k3D)
        out.rotation = Float4x3{lanes(kParticleRotationX), lanes(kParticleRotationY), lanes(kParticleRotationZ)};
    else
        out.rotation = Float4x3{zero, zero, lanes(kParticleRotationZ)};
    out.velocity =
        Float4x3{lanes(kParticleVelocityX) + lanes(kParticleModuleVelocityX), lanes(kParticleVelocityY) + lanes(kParticleModuleVelocityY),
                 lanes(kParticleVelocityZ) + lanes(kParticleModuleVelocityZ)};
    // The modifier scales the sum of both velocities: 2 from the particle and 1 from the modules
    // at a modifier of 0.5 give 1.5. The array is asked for only after both tests pass.
    if (store.hasSpeedModifier && store.HasArray(kParticleSpeedModifier))
        out.velocity = out.velocity * lanes(kParticleSpeedModifier);
    out.a = LoadLanes(a, out.particle, contiguous);
    out.b = LoadLanes(b, out.particle, contiguous);
    out.age = lanes(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    for (int k = 0; k < 4; ++k)
        out.seed[k] = seeds[out.particle[k]];
    out.c = c != nullptr ? LoadLanes(c, out.particle, contiguous) : zero;
    return true;
}

// Scale applies along the basis axes, after the rotation, not along the quad's own edges. With the
// column (0, -1, 0) of a quarter turn and scale (2, 1, 1), the quad's x edge becomes -u at length
// 1, so it takes scale.y.
Float4x3 Image(const Float4x3& r, const Float4x3& u, const Float4x3& f, const Vector3f& scale, const Float4x3& column)
{
    return r * (column.x * scale.x) + u * (column.y * scale.y) + f * (column.z * scale.z);
}

Float4x3 Multiply(const Vector3f matrix[3], const Float4x3& v)
{
    return Splat4x3(matrix[0]) * v.x + Splat4x3(matrix[1]) * v.y + Splat4x3(matrix[2]) * v.z;
}

// The order matters: r is built from the final f and u from the final r. With up (0, 1, 0) and f
// (0, 0, 1) this gives r (1, 0, 0) and u (0, 1, 0). A particle at the eye takes the fallback
// forward, and one seen straight along the up reference takes the fallback right. u is not
// normalised, so it has unit length only while f and r are perpendicular units.
void FacingPointBasis(const Float4x3& positions, const Vector3f& fallbackForward, const Vector3f& eye, const Vector3f& upReference,
                      const Vector3f& fallbackRight, Float4x3& r, Float4x3& u, Float4x3& f)
{
    f = Normalize4x3(positions - Splat4x3(eye), Splat4x3(fallbackForward));
    r = Normalize4x3(Cross4x3(Splat4x3(upReference), f), Splat4x3(fallbackRight));
    u = Cross4x3(f, r);
}

void FacingDirectionBasis(const Vector3f& fallbackForward, const Vector3f matrix[3], const Float4x3& direction,
                          const Vector3f& fallbackRight, Float4x3& r, Float4x3& u, Float4x3& f)
{
    f = Normalize4x3(Multiply(matrix, direction), Splat4x3(fallbackForward));
    // This vector vanishes when f lies along z, which is when the fallback right is used. For f =
    // (1, 0, 0) it gives r = (0, 1, 0), and u below becomes (0, 0, 1).
    r = Normalize4x3(Float4x3{-f.y, f.x, Splat4(0.0f)}, Splat4x3(fallbackRight));
    u = Cross4x3(f, r);
}

// 1 / nx: the reciprocal estimate refined twice; the estimate itself should that give NaN.
Float4 RefinedReciprocal4(Float4 nx)
{
#if defined(__SSE__)
    const Float4 e = reinterpret_cast<Float4>(_mm_rcp_ps(reinterpret_cast<__m128>(nx)));
#else
    const Float4 e = 1.0f / nx;
#endif
    // ComputeSheetUVs floors a frame times this value to find a row, so the last bits matter: a
    // result slightly low would put frame 4 of a sheet four tiles wide in row 0 instead of row 1.
    Float4 t = (2.0000005f - nx * e) * e;
    t = t * (2.0f - nx * t);
    // A NaN is the one value that differs from itself, so the test picks the estimate in just
    // those lanes.
    return t == t ? t : e;
}

// Copying bytes lets the cursor stand at any alignment. Nothing here knows where the buffer ends,
// so the caller must have reserved the room.
void WriteFloats(uint8_t*& cursor, const float* values, size_t count)
{
    std::memcpy(cursor, values, count * sizeof(float));
    cursor += count * sizeof(float);
}

// The append function is a template argument, so both vertex formats share one set of positions. A
// strip of n points makes 2n + 2 append calls: two for an interior point and three for each end,
// so 5 points make 12 and a lone point makes 4.
template<void (*kAppend)(uint8_t*&, const Matrix4x4f&, const Vector3f&, ColorRGBA32, float, const Vector2f&, float)>
void WriteStripPoint(size_t i, uint8_t*& cursor, const Matrix4x4f& matrix, const ParticleStripScratch& strip, const Vector2f& width,
                     float u, ColorRGBA32 color)
{
    if (strip.count == 0 || i >= strip.count)
        return;
    // The count is at least 1 here, so the subtraction cannot wrap.
    const size_t last = strip.count - 1;
    const Vector2f h(0.5f * width.x, 0.5f * width.y);
    // Point i takes the perpendicular of the point after it: in a strip of 5, point 0 reads entry
    // 1, point 3 reads entry 4, and point 4 stays on entry 4.
    const size_t endIndex = std::min(i + 1, last);
    const Vector2f e(strip.endPerpendiculars[2 * endIndex], strip.endPerpendiculars[2 * endIndex + 1]);
    const float* p = strip.points + 4 * i;
    const auto at = [p](float dx, float dy) { return Vector3f(p[0] + dx, p[1] + dy, p[2]); };
    if (i > 0 && i < last)
    {
        // The vertex with v = 1 lies at minus the joint here but at plus the end perpendicular
        // below, so joints have to point opposite to the end perpendiculars for v = 1 to stay on
        // one side of the strip.
        const Vector2f g(h.x * strip.jointPerpendiculars[2 * (i - 1)], h.y * strip.jointPerpendiculars[2 * (i - 1) + 1]);
        kAppend(cursor, matrix, at(-g.x, -g.y), color, u, e, 1.0f);
        kAppend(cursor, matrix, at(g.x, g.y), color, u, e, 0.0f);
        return;
    }
    const Vector2f o(h.x * e.x, h.y * e.y);
    kAppend(cursor, matrix, at(o.x, o.y), color, u, e, 1.0f);
    // In a triangle strip a repeated vertex makes triangles of no area, so strips written one
    // after another can be joined without a visible link. The last point repeats its final vertex
    // for the same effect.
    if (i == 0)
        kAppend(cursor, matrix, at(o.x, o.y), color, u, e, 1.0f);
    kAppend(cursor, matrix, at(-o.x, -o.y), color, u, e, 0.0f);
    if (i == last)
        kAppend(cursor, matrix, at(-o.x, -o.y), color, u, e, 0.0f);
}
} // namespace

bool GatherParticleGroup2D(const ParticleStore& store, const ParticleSortEntry* sortList, size_t start, const float* a, const float* b,
                           const float* c, ParticleGroup& out)
{
    return GatherGroup<false>(store, sortList, start, a, b, c, out);
}

bool GatherParticleGroup3D(const ParticleStore& store, const ParticleSortEntry* sortList, size_t start, const float* a, const float* b,
                           const float* c, ParticleGroup& out)
{
    return GatherGroup<true>(store, sortList, start, a, b, c, out);
}

// A quarter turn about x alone gives about (1, 0, 0), (0, 0, -1) and (0, 1, 0): the quad's top
// tips towards -f, which is towards the eye in the facing-point forms.
void ComputeRotationColumns3D(const Float4x3& rotations, Float4x3 columns[3])
{
    Float4 sx, cx, sy, cy, sz, cz;
    SinCos4(rotations.x, sx, cx);
    SinCos4(rotations.y, sy, cy);
    SinCos4(rotations.z, sz, cz);
    columns[0] = Float4x3{cy * cz - sx * sy * sz, -(cx * sz), sy * cz + cy * sx * sz};
    columns[1] = Float4x3{sx * sy * cz + cy * sz, cx * cz, sy * sz - sx * cy * cz};
    columns[2] = Float4x3{-(cx * sy), sx, cx * cy};
}

void ComputeRotationColumns2D(Float4 rotationZ, const Vector3f& g, Float4x3 columns[3])
{
    Float4 s, c;
    SinCos4(rotationZ, s, c);
    const Float4 zero = Splat4(0.0f);
    columns[0] = Float4x3{c, -s, zero};
    columns[1] = Float4x3{s, c, zero};
    columns[2] = Splat4x3(g);
}

void ComputeQuadCornersFromBasis(const Float4x3& positions, const Float4x3& r, const Float4x3& u, const Float4x3& f,
                                 const Float4x3 columns[3], const Vector3f& scale, Float4 hx, Float4 hy, const Float4x3& pivot,
                                 ParticleQuadCorners& out)
{
    const Float4x3 x = Image(r, u, f, scale, columns[0]);
    const Float4x3 y = Image(r, u, f, scale, columns[1]);
    const Float4x3 z = Image(r, u, f, scale, columns[2]);
    const Float4x3 depth = z * pivot.z;
    // The pivot is in the same units as the half sizes and shifts the quad before it is placed, so
    // the particle's position stays the centre of rotation. With hx = 0.5 and pivot.x = 0.5 the
    // edges fall at 0 and 1 times x, and the quad turns about its left edge.
    const Float4x3 left = x * (pivot.x - hx);
    const Float4x3 right = x * (pivot.x + hx);
    const Float4x3 top = y * (pivot.y + hy);
    const Float4x3 bottom = y * (pivot.y - hy);
    // These two offsets are kept for the corner normals in WriteQuadVertices, which negates them
    // for corners 2 and 3. They are the exact opposites of those corners' offsets only when the
    // pivot is zero.
    out.offset0 = left + top + depth;
    out.offset1 = right + top + depth;
    const Float4x3 offset2 = right + bottom + depth;
    const Float4x3 offset3 = left + bottom + depth;
    out.corner[0] = positions + out.offset0;
    out.corner[1] = positions + out.offset1;
    out.corner[2] = positions + offset2;
    out.corner[3] = positions + offset3;
}

// The four facing forms differ in two choices: whether the basis comes from the eye or from a
// direction, and whether the columns hold three angles or one. A change to corner order or pivot
// belongs in ComputeQuadCornersFromBasis, which they share.
void ComputeQuadCornersFacingPoint3D(const Float4x3& positions, const Float4x3& rotations, const Vector3f& fallbackForward,
                                     const Vector3f& eye, const Vector3f& upReference, const Vector3f& fallbackRight, const Vector3f& scale,
                                     Float4 hx, Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out)
{
    Float4x3 r, u, f, columns[3];
    FacingPointBasis(positions, fallbackForward, eye, upReference, fallbackRight, r, u, f);
    ComputeRotationColumns3D(rotations, columns);
    ComputeQuadCornersFromBasis(positions, r, u, f, columns, scale, hx, hy, pivot, out);
}

void ComputeQuadCornersFacingPoint2D(const Float4x3& positions, Float4 rotationZ, const Vector3f& g, const Vector3f& eye,
                                     const Vector3f& upReference, const Vector3f& fallbackRight, const Vector3f& scale, Float4 hx,
                                     Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out)
{
    Float4x3 r, u, f, columns[3];
    FacingPointBasis(positions, g, eye, upReference, fallbackRight, r, u, f);
    ComputeRotationColumns2D(rotationZ, g, columns);
    ComputeQuadCornersFromBasis(positions, r, u, f, columns, scale, hx, hy, pivot, out);
}

void ComputeQuadCornersFacingDirection3D(const Float4x3& positions, const Float4x3& rotations, const Vector3f& fallbackForward,
                                         const Vector3f matrix[3], const Float4x3& direction, const Vector3f& fallbackRight,
                                         const Vector3f& scale, Float4 hx, Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out)
{
    Float4x3 r, u, f, columns[3];
    FacingDirectionBasis(fallbackForward, matrix, direction, fallbackRight, r, u, f);
    ComputeRotationColumns3D(rotations, columns);
    ComputeQuadCornersFromBasis(positions, r, u, f, columns, scale, hx, hy, pivot, out);
}

void ComputeQuadCornersFacingDirection2D(const Float4x3& positions, Float4 rotationZ, const Vector3f& g, const Vector3f matrix[3],
                                         const Float4x3& direction, const Vector3f& fallbackRight, const Vector3f& scale, Float4 hx,
                                         Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out)
{
    Float4x3 r, u, f, columns[3];
    FacingDirectionBasis(g, matrix, direction, fallbackRight, r, u, f);
    ComputeRotationColumns2D(rotationZ, g, columns);
    ComputeQuadCornersFromBasis(positions, r, u, f, columns, scale, hx, hy, pivot, out);
}

// ComputeSheetUVs leaves a set untouched when it is not asked for or when there are no sprites, so
// call this first wherever those coordinates will still be read.
void SetDefaultSheetUVs(ParticleSheetUVs& first, ParticleSheetUVs2& second)
{
    static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int corner = 0; corner < 4; ++corner)
    {
        first.u[corner] = second.u[corner] = Splat4(kU[corner]);
        first.v[corner] = second.v[corner] = Splat4(kV[corner]);
        second.blend[corner] = Splat4(0.0f);
        second.frame[corner] = Splat4(0.0f);
    }
}

void ComputeSheetUVs(const ParticleSheetParameters& sheet, Float4 frames, ParticleSheetSetFlags flags,
                     const ParticleTextureSheetView& module, bool skipSecond, ParticleSheetUVs& first, ParticleSheetUVs2& second)
{
    const bool wantFirst = (flags & kParticleSheetFirstSet) != 0;
    const bool wantSecond = (flags & kParticleSheetSecondSet) != 0 && !skipSecond;
    if (!wantFirst && !wantSecond)
        return;
    // A script may set any frame: NaN and negative frames take tile 0.
    const Float4 f = frames > 0.0f ? frames : Splat4(0.0f);
    const Float4 k = Floor4(f);
    const bool sprites = module.mode == ParticleTextureSheetMode::kSprites;
    if (sprites)
    {
        // The smaller of the two counts bounds the table. With no sprites the function returns
        // before writing anything, blend and frame included.
        const int32_t count = std::min(sheet.spriteCount, module.sprites != nullptr ? module.spriteCount : 0);
        if (count <= 0)
            return;
        const auto sprite = [&](float tile) {
            // The comparison is made in float because converting a value beyond the int32 range is
            // undefined. With 4 sprites, tile 9 takes sprite 3.
            const int32_t index = tile < static_cast<float>(count) ? static_cast<int32_t>(tile) : count - 1;
            return module.sprites + static_cast<size_t>(index) * kParticleSpriteFloats;
        };
        // Each lane may name a different sprite, so the records are looked up one lane at a time.
        for (int lane = 0; lane < 4; ++lane)
        {
            if (wantFirst)
            {
                const float* record = sprite(k[lane]);
                const float us[4] = {record[0], record[2], record[2], record[0]};
                const float vs[4] = {record[3], record[3], record[1], record[1]};
                for (int corner = 0; corner < 4; ++corner)
                {
                    first.u[corner][lane] = us[corner];
                    first.v[corner][lane] = vs[corner];
                }
            }
            if (wantSecond)
            {
                const float next = k[lane] + 1.0f;
                // The second set wraps where the first holds: with 4 sprites, tile 3 blends
                // towards sprite 0.
                const float* record = sprite(next < static_cast<float>(count) ? next : 0.0f);
                const float us[4] = {record[0], record[2], record[2], record[0]};
                const float vs[4] = {record[3], record[3], record[1], record[1]};
                for (int corner = 0; corner < 4; ++corner)
                {
                    second.u[corner][lane] = us[corner];
                    second.v[corner][lane] = vs[corner];
                }
            }
        }
    }
    // Only the low 12 bits count: 4100 reads as 4, while 4096 leaves 0 and becomes 1, which keeps
    // the reciprocal finite.
    const Float4 nx = Splat4(static_cast<float>((sheet.tilesX & 0xFFFu) == 0 ? 1u : (sheet.tilesX & 0xFFFu)));
    const Float4 inverse = RefinedReciprocal4(nx);
    const Float4 su = Splat4(sheet.columnStep);
    const Float4 sv = Splat4(sheet.rowStep);
    // Row 0 is the top of the sheet, where v is largest. On a 4 by 2 sheet with steps 0.25 and
    // 0.5, frame 5.3 is tile 5, row 1, column 1: left is 0.25, bottom is 0, and corner 0 gets
    // (0.25, 0.5).
    const auto gridCorners = [&](Float4 row, Float4 column, Float4* u, Float4* v) {
        const Float4 left = column * su;
        const Float4 bottom = 1.0f - sv - row * sv;
        u[0] = left;
        v[0] = bottom + sv;
        u[1] = left + su;
        v[1] = bottom + sv;
        u[2] = left + su;
        v[2] = bottom;
        u[3] = left;
        v[3] = bottom;
    };
    if (!sprites && wantFirst)
    {
        const Float4 row = Floor4(f * inverse);
        gridCorners(row, k - row * nx, first.u, first.v);
    }
    if (wantSecond)
    {
        if (!sprites)
        {
            // Adding one more reciprocal gives the row of frame f + 1, so the next tile can start
            // a new row: with 4 columns, frame 3.5 gives floor(1.125) = 1 and column 4 - 4 = 0.
            const Float4 row = Floor4(f * inverse + inverse);
            gridCorners(row, k + 1.0f - row * nx, second.u, second.v);
        }
        // Both modes share this: frame 5.3 stores a blend of 0.3 and the frame 5.3, even where the
        // sprite index was clamped.
        for (int corner = 0; corner < 4; ++corner)
        {
            second.blend[corner] = f - k;
            second.frame[corner] = f;
        }
    }
}

void ComputeFlipPermutation(const uint32_t seeds[4], float flipU, float flipV, Int4 permutation[4])
{
    static constexpr int32_t kPermutations[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    for (int lane = 0; lane < 4; ++lane)
    {
        // Bit 0 is the u flip and bit 1 the v flip, so 3 picks (2, 3, 0, 1), a half turn of the
        // image. The draw uses the particle's seed, not its lane, so sorting does not change which
        // particles flip.
        const int choice = (ParticleRandom01(seeds[lane], kFlipUConstant) < flipU ? 1 : 0) |
                           (ParticleRandom01(seeds[lane], kFlipVConstant) < flipV ? 2 : 0);
        for (int vertex = 0; vertex < 4; ++vertex)
            permutation[vertex][lane] = kPermutations[choice][vertex];
    }
}

void WriteQuadVertices(const ParticleQuadVertexInput& input, uint8_t*& cursor)
{
    const ParticleQuadCorners& corners = *input.corners;
    const Float4x3 n0 = Normalize4x3(corners.offset0);
    const Float4x3 n1 = Normalize4x3(corners.offset1);
    const Float4x3 base = Splat4x3(input.baseNormal);
    // With base (0, 0, 1), bend 0.5 and offset 0 pointing along (-0.707, 0.707, 0), corner 0 gets
    // (-0.354, 0.354, 1) and corner 2 gets (0.354, -0.354, 1). A quad of no size keeps the base
    // normal.
    const Float4x3 normals[4] = {base + n0 * input.bend, base + n1 * input.bend, base - n0 * input.bend, base - n1 * input.bend};
    // This repeats the mapping of GatherGroup, clamp included, so that each lane's colour and
    // staging record belong to the particle its corners came from.
    uint32_t particles[4];
    for (int k = 0; k < 4; ++k)
    {
        if (input.sortList != nullptr)
            particles[k] = input.particleCount == 0
                               ? 0u
                               : static_cast<uint32_t>(std::min<size_t>(input.sortList[input.start + k].index, input.particleCount - 1));
        else
            particles[k] = static_cast<uint32_t>(input.start + k);
    }

    // All four lanes are written even for a partial last group, so the buffer needs room for whole
    // groups: 16 vertices of 36 bytes, 576 bytes each. This form reads colors and uv without
    // testing them, so both must be set.
    if (input.simple)
    {
        for (int k = 0; k < 4; ++k)
        {
            const uint32_t color = input.colors[particles[k]].GetPackedLittleEndian();
            for (int j = 0; j < 4; ++j)
            {
                // Only the texture coordinates follow the permutation; position and normal stay
                // with corner j, so the image flips and the quad does not. The mask keeps the
                // index within the four corners.
                const int p = input.permutation != nullptr ? input.permutation[j][k] & 3 : j;
                const float values[6] = {corners.corner[j].x[k], corners.corner[j].y[k], corners.corner[j].z[k],
                                         normals[j].x[k],        normals[j].y[k],        normals[j].z[k]};
                WriteFloats(cursor, values, 6);
                std::memcpy(cursor, &color, sizeof(color));
                cursor += sizeof(color);
                const float uv[2] = {input.uv->u[p][k], input.uv->v[p][k]};
                WriteFloats(cursor, uv, 2);
            }
        }
        return;
    }

    const ParticleStreamDescriptor& descriptor = input.descriptor;
    const Float4x3 tangent = Normalize4x3(corners.corner[1] - corners.corner[0]);
    const Float4x3 direction = Multiply(input.matrix, input.direction);
    // The length is taken after the matrix, so any scale in the matrix is part of it.
    const Float4 directionLength = Sqrt4(Dot4x3(direction, direction));
    for (int k = 0; k < 4; ++k)
    {
        // The stride counts bytes while the descriptor's offsets count floats: with a stride of
        // 32, particle 3 starts at byte 96 and a centre offset of 4 lands at byte 112.
        float* record = input.stride != 0 && input.stagingBase != nullptr
                            ? reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(input.stagingBase) + particles[k] * input.stride)
                            : nullptr;
        if (record != nullptr)
        {
            if (descriptor.center >= 0)
            {
                record[descriptor.center] = input.center.x[k];
                record[descriptor.center + 1] = input.center.y[k];
                record[descriptor.center + 2] = input.center.z[k];
            }
            if (descriptor.direction >= 0)
            {
                record[descriptor.direction] = direction.x[k];
                record[descriptor.direction + 1] = direction.y[k];
                record[descriptor.direction + 2] = direction.z[k];
            }
            if (descriptor.directionLength >= 0)
                record[descriptor.directionLength] = directionLength[k];
        }
        const uint32_t color = input.colors != nullptr ? input.colors[particles[k]].GetPackedLittleEndian() : 0u;
        for (int j = 0; j < 4; ++j)
        {
            const float position[3] = {corners.corner[j].x[k], corners.corner[j].y[k], corners.corner[j].z[k]};
            WriteFloats(cursor, position, 3);
            // Parts a vertex lacks take no space, so this order has to match the vertex layout
            // being drawn: normal, colour, 4 staged floats and tangent make 3 + 3 + 1 + 4 + 4 = 15
            // words, or 60 bytes.
            if (descriptor.hasNormal)
            {
                const float normal[3] = {normals[j].x[k], normals[j].y[k], normals[j].z[k]};
                WriteFloats(cursor, normal, 3);
            }
            if (descriptor.hasColor)
            {
                std::memcpy(cursor, &color, sizeof(color));
                cursor += sizeof(color);
            }
            if (record != nullptr)
            {
                // The record is overwritten for each corner and copied out before the next, so
                // afterwards it holds corner 3's values. Lanes clamped to the same particle share
                // a record without harm because they are handled in turn.
                if (descriptor.uv >= 0 && input.uv != nullptr)
                {
                    record[descriptor.uv] = input.uv->u[j][k];
                    record[descriptor.uv + 1] = input.uv->v[j][k];
                }
                if (descriptor.secondUV >= 0 && input.secondUV != nullptr)
                {
                    record[descriptor.secondUV] = input.secondUV->u[j][k];
                    record[descriptor.secondUV + 1] = input.secondUV->v[j][k];
                }
                if (descriptor.cornerNumber >= 0)
                    record[descriptor.cornerNumber] = static_cast<float>(j);
                // A field placed at or past stagedCount is written to the record but does not
                // reach the vertex.
                WriteFloats(cursor, record, input.stagedCount);
            }
            if (descriptor.hasTangent)
            {
                const float values[4] = {tangent.x[k], tangent.y[k], tangent.z[k], -1.0f};
                WriteFloats(cursor, values, 4);
            }
        }
    }
}

void WriteStripPointVertices(size_t i, uint8_t*& cursor, const Matrix4x4f& matrix, const ParticleStripScratch& strip, const Vector2f& width,
                             float u, ColorRGBA32 color)
{
    WriteStripPoint<&AppendStripVertex>(i, cursor, matrix, strip, width, u, color);
}

// The append function is the one difference from the unlit form, so the points, widths and number
// of vertices agree between the two.
void WriteStripPointVerticesLit(size_t i, uint8_t*& cursor, const Matrix4x4f& matrix, const ParticleStripScratch& strip,
                                const Vector2f& width, float u, ColorRGBA32 color)
{
    WriteStripPoint<&AppendStripVertexWithNormalAndTangent>(i, cursor, matrix, strip, width, u, color);
}
} // namespace morix
