#pragma once
// The work every particle vertex writer shares, four particles at a time: gathering a group from
// the store, the corners of each particle's quad from a basis and up to three rotations, the
// texture-sheet coordinates with their blend, the random flip of a quad's corners, the vertices
// of one group, and the vertices of one point of a trail strip.
//
// Corners are numbered in the quad's own coordinates: 0 = (-x, +y), 1 = (+x, +y), 2 = (+x, -y),
// 3 = (-x, -y). Every helper and writer uses this order.
//
// A group is particles start .. start + 3 of the store (start a multiple of 4, read with aligned
// loads up to the capacity, which the store keeps a multiple of 4), or, with a sort list, the
// particles its entries start .. start + 3 name. The list must describe the store it is used
// with; an entry naming a particle at or past the count (a list left over from before a script
// replaced the particles) is read as the last particle, and a group of an empty store is not
// gathered at all.
//
// Pure functions: no allocation, no lock; any worker thread. They read the store and write only
// their outputs and the cursor they are given.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Modules/ParticleSystem/Geometry/ParticleSimdMath.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"

namespace morix
{
class ParticleStore;
class ParticleSystemModules;

// One entry of a drawing order: a particle's index in the store and its sort key.
struct ParticleSortEntry
{
    uint32_t index;
    float key;
};
static_assert(sizeof(ParticleSortEntry) == 8, "sort entries are two 32-bit words");

// Four particles side by side. rotation holds z alone in the 2D gather (x and y are 0).
struct ParticleGroup
{
    Float4x3 position;
    Float4x3 rotation;
    // (velocity + module velocity) times the speed modifier when the store has one.
    Float4x3 velocity;
    Float4 a;
    Float4 b;
    Float4 age;
    uint32_t seed[4];
    Float4 c;
    // The store index each lane was read from.
    uint32_t particle[4];
};

// False (nothing gathered) for a sort list over an empty store. a and b are two caller arrays of
// one float per particle (the sizes the writer uses); c is read only when given.
bool GatherParticleGroup2D(const ParticleStore& store, const ParticleSortEntry* sortList, size_t start, const float* a, const float* b,
                           const float* c, ParticleGroup& out);
// As the 2D form with rotation x and y too; the store must have its 3D rotation arrays.
bool GatherParticleGroup3D(const ParticleStore& store, const ParticleSortEntry* sortList, size_t start, const float* a, const float* b,
                           const float* c, ParticleGroup& out);

// The four corners of each quad and the offsets of corners 0 and 1 from the particle.
struct ParticleQuadCorners
{
    Float4x3 offset0;
    Float4x3 offset1;
    Float4x3 corner[4];
};

// The family's defining member. forward f = unit(P - eye) (fallbackForward), right r =
// unit(up x f) (fallbackRight), up u = f x r. The rotation's columns, in coefficients of (r, u, f):
//   (cy cz - sx sy sz, -cx sz, sy cz + cy sx sz), (sx sy cz + cy sz, cx cz, sy sz - sx cy cz),
//   (-cx sy, sx, cx cy);
// their images X, Y, Z = r scale.x c0 + u scale.y c1 + f scale.z c2, and the corners
// P + X (pivot.x -+ hx) + Y (pivot.y +- hy) + Z pivot.z in corner order.
void ComputeQuadCornersFacingPoint3D(const Float4x3& positions, const Float4x3& rotations, const Vector3f& fallbackForward,
                                     const Vector3f& eye, const Vector3f& upReference, const Vector3f& fallbackRight, const Vector3f& scale,
                                     Float4 hx, Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out);
// Rotation about z only: columns (cos, -sin, 0), (sin, cos, 0) and g, which is also the fallback
// forward. With g = (0, 0, 1) it agrees with the 3D form whenever x and y angles are 0.
void ComputeQuadCornersFacingPoint2D(const Float4x3& positions, Float4 rotationZ, const Vector3f& g, const Vector3f& eye,
                                     const Vector3f& upReference, const Vector3f& fallbackRight, const Vector3f& scale, Float4 hx,
                                     Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out);
// forward f = unit(matrix x direction) (fallbackForward), right r = unit(-f.y, f.x, 0), that is
// +z x f (fallbackRight), up u = f x r; then as the facing-point forms. matrix is given as three
// columns.
void ComputeQuadCornersFacingDirection3D(const Float4x3& positions, const Float4x3& rotations, const Vector3f& fallbackForward,
                                         const Vector3f matrix[3], const Float4x3& direction, const Vector3f& fallbackRight,
                                         const Vector3f& scale, Float4 hx, Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out);
void ComputeQuadCornersFacingDirection2D(const Float4x3& positions, Float4 rotationZ, const Vector3f& g, const Vector3f matrix[3],
                                         const Float4x3& direction, const Vector3f& fallbackRight, const Vector3f& scale, Float4 hx,
                                         Float4 hy, const Float4x3& pivot, ParticleQuadCorners& out);
// The corners from a basis already chosen, with the rotation's columns as above (the writers
// whose axes come from a matrix start here).
void ComputeQuadCornersFromBasis(const Float4x3& positions, const Float4x3& r, const Float4x3& u, const Float4x3& f,
                                 const Float4x3 columns[3], const Vector3f& scale, Float4 hx, Float4 hy, const Float4x3& pivot,
                                 ParticleQuadCorners& out);
// The three rotation columns of the angles (radians), in coefficients of (r, u, f).
void ComputeRotationColumns3D(const Float4x3& rotations, Float4x3 columns[3]);
void ComputeRotationColumns2D(Float4 rotationZ, const Vector3f& g, Float4x3 columns[3]);

// The renderer's description of its sheet: tiles per row (kept in 12 bits; 0 from damaged data
// counts as 1), the step of a column and of a row in texture space, and the sprite count.
struct ParticleSheetParameters
{
    uint32_t tilesX = 1;
    float columnStep = 1.0f;
    float rowStep = 1.0f;
    int32_t spriteCount = 0;
};

enum ParticleSheetSetFlags : uint32_t
{
    kParticleSheetFirstSet = 1u << 0,
    kParticleSheetSecondSet = 1u << 1,
};
MORIX_ENUM_FLAGS(ParticleSheetSetFlags);

// Per corner: u and v of four particles.
struct ParticleSheetUVs
{
    Float4 u[4];
    Float4 v[4];
};
// Per corner: u, v, the blend F - floor(F) and the frame F.
struct ParticleSheetUVs2
{
    Float4 u[4];
    Float4 v[4];
    Float4 blend[4];
    Float4 frame[4];
};

// The corners' default coordinates: 0 (0, 1), 1 (1, 1), 2 (1, 0), 3 (0, 0), in both sets.
void SetDefaultSheetUVs(ParticleSheetUVs& first, ParticleSheetUVs2& second);
// Tile k = floor(F) of four frame values F: with the first-set flag its corners go to `first`,
// with the second-set flag (unless skipSecond) tile k + 1's to `second` with the blend and the
// frame. Sprite mode takes (uMin, vMin, uMax, vMax) of sprite k (sprite 0 after the last); the grid
// takes row floor(F / nx), column k - row nx, corners (left, bottom + sv), (left + su, bottom + sv),
// (left + su, bottom), (left, bottom) with left = column su and bottom = 1 - sv - row sv (the next
// tile does not wrap). 1 / nx is the reciprocal estimate refined twice. A frame that is NaN or
// negative takes tile 0, and a sprite index never passes the table. Sets not asked for are left.
void ComputeSheetUVs(const ParticleSheetParameters& sheet, Float4 frames, ParticleSheetSetFlags flags,
                     const ParticleTextureSheetView& module, bool skipSecond, ParticleSheetUVs& first, ParticleSheetUVs2& second);

// For vertex j of each particle, the corner whose coordinates it takes: flip u when
// ParticleRandom01(seed, 693089735) < flipU, flip v when ParticleRandom01(seed, 13945730) < flipV;
// (0, 1, 2, 3), u (1, 0, 3, 2), v (3, 2, 1, 0), both (2, 3, 0, 1).
void ComputeFlipPermutation(const uint32_t seeds[4], float flipU, float flipV, Int4 permutation[4]);

// Where a vertex's optional parts are: its switches, and the float offsets of six fields inside a
// particle's staging record (-1 when the vertex has no such field).
struct ParticleStreamDescriptor
{
    bool hasNormal = false;
    bool hasTangent = false;
    bool hasColor = false;
    int32_t uv = -1;
    int32_t secondUV = -1;
    int32_t center = -1;
    int32_t cornerNumber = -1;
    int32_t direction = -1;
    int32_t directionLength = -1;
};

struct ParticleQuadVertexInput
{
    const ParticleSortEntry* sortList = nullptr;
    size_t start = 0;
    // The store's count: sort entries at or past it read the last particle.
    size_t particleCount = 0;
    // The fixed nine-word vertex (position, normal, colour, u, v); else the descriptor's.
    bool simple = true;
    ParticleStreamDescriptor descriptor;
    // Per particle p its staging record at stagingBase + p * stride bytes; its first stagedCount
    // floats follow every vertex's colour.
    float* stagingBase = nullptr;
    size_t stride = 0;
    size_t stagedCount = 0;
    // Three columns: maps the direction vector to the one stored.
    Vector3f matrix[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Float4x3 center;
    Float4x3 direction;
    // Per-lane normal bend and the normal every corner starts from.
    Float4 bend;
    Vector3f baseNormal{0, 0, 1};
    const ParticleQuadCorners* corners = nullptr;
    // One colour per particle, by store index.
    const ColorRGBA32* colors = nullptr;
    const ParticleSheetUVs* uv = nullptr;
    const ParticleSheetUVs2* secondUV = nullptr;
    const Int4* permutation = nullptr;
};

// Appends the 16 vertices of one group and advances the cursor. Corner normals are
// base +- bend unit(offset 0 or 1) (zero where degenerate), not renormalised. The simple format
// takes corner permutation[j]'s coordinates; the general format takes each corner's own (it does
// not flip), fills the record's centre, direction and direction length once per particle and its
// UV, second UV and corner number per corner before copying the staged floats, and ends each
// vertex with the tangent (unit(corner 1 - corner 0), -1) when the descriptor has one.
void WriteQuadVertices(const ParticleQuadVertexInput& input, uint8_t*& cursor);

// A prepared trail strip: points of four floats (x, y, z used), one end perpendicular per point
// (two floats) and one joint perpendicular per interior point (point i at entry i - 1), in the
// space the strip is widened in.
struct ParticleStripScratch
{
    const float* points = nullptr;
    const float* endPerpendiculars = nullptr;
    const float* jointPerpendiculars = nullptr;
    size_t count = 0;
};

// The vertices of point i of the strip: with h = width / 2 and e the end perpendicular of point
// min(i + 1, last), an interior point writes p - h joint[i - 1] (v = 1) and p + h joint[i - 1]
// (v = 0); an end point p + h e (v = 1, twice for the first point) and p - h e (v = 0, twice for
// the last). Only x and y are offset; every vertex takes the colour and u, and e as its extra
// vector. The lit form writes the vertex with normal and tangent.
void WriteStripPointVertices(size_t i, uint8_t*& cursor, const Matrix4x4f& matrix, const ParticleStripScratch& strip, const Vector2f& width,
                             float u, ColorRGBA32 color);
void WriteStripPointVerticesLit(size_t i, uint8_t*& cursor, const Matrix4x4f& matrix, const ParticleStripScratch& strip,
                                const Vector2f& width, float u, ColorRGBA32 color);
} // namespace morix
