/*
 * Finds which boxes a camera can see and which can throw shadows onto what it sees, from prebuilt
 * data of object boxes, cells, gates and occluder triangles. Load checks a byte block and unpacks
 * it into one allocation; Store writes it back. QueryCamera floods cells through open gates, draws
 * occluders into one job's band of rows of a DepthBuffer, then tests object boxes against it.
 * CombineRows gathers the bands, UpdateTiles refreshes the tile summary, and IsBoxVisible then
 * tests further boxes. ComputeShadowCuller must fill a ShadowCuller before CanCastShadow or
 * QueryStaticCasters reads it.
 */
#include "PlatformLayers/OcclusionRuntime/OcclusionRuntime.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace occlusion
{
namespace
{
// Corners at or below this clip w lie at or behind the eye.
constexpr float kNearW = 1e-5f;
// Depth of a texel that no occluder covers. It is farther than any finite depth, so such a texel
// can never hide a box.
constexpr float kEmpty = std::numeric_limits<float>::infinity();

// Copies the bytes instead of casting the pointer, so p needs no alignment. The value is taken in
// the machine's own byte order, which is also how Store writes it.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

bool Finite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// Reads min and max as six floats in a row, so Box must stay two packed Vec3 with min first. A box
// of zero thickness is valid; an inverted one is not.
bool ValidBox(const Box& box)
{
    return Finite(&box.min.x, 6) && box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

// Rounds up to a multiple of 16: 1 becomes 16, 16 stays 16 and 17 becomes 32.
size_t AlignUp(size_t bytes) { return (bytes + 15) & ~size_t(15); }

struct Clip
{
    float x, y, z, w;
};

// Multiplies a column-major matrix by the point (p, 1), so m[12] to m[15] hold the translation.
// The result is not yet divided by w.
Clip Transform(const float* m, const Vec3& p)
{
    return Clip{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]};
}

// Left, right, bottom, top, near, far of a column-major world-to-clip matrix.
int32_t FrustumPlanes(const float* m, Plane* out)
{
    // Gathers row r from column-major storage: row 3 is m[3], m[7], m[11], m[15].
    auto row = [m](int r, float* v) {
        for (int c = 0; c < 4; ++c)
            v[c] = m[c * 4 + r];
    };
    float r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    const float* rows[3] = {r0, r1, r2};
    int32_t count = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int sign = 0; sign < 2; ++sign)
        {
            const float s = sign == 0 ? 1.0f : -1.0f;
            // A point is in view when -w <= x <= w, and likewise for y and z. Since x is row 0
            // times the point and w is row 3 times it, w + x >= 0 is the plane row 3 + row 0, and
            // w - x >= 0 is row 3 - row 0. Normals therefore point into the view, and the near
            // plane sits at z = -w.
            Plane p{r3[0] + s * rows[axis][0], r3[1] + s * rows[axis][1], r3[2] + s * rows[axis][2], r3[3] + s * rows[axis][3]};
            const float length = std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz);
            // A plane whose normal has no usable length is stored unscaled rather than divided by
            // zero. The tests on planes only look at the sign of the distance, so scaling does not
            // change their answers.
            if (length > 0.0f && std::isfinite(length))
            {
                p.nx /= length;
                p.ny /= length;
                p.nz /= length;
                p.d /= length;
            }
            out[count++] = p;
        }
    }
    return count;
}

// Fails only when a single plane has all the points outside it. Points outside different planes
// still pass, so the test may keep a shape that is out of view but does not drop one that reaches
// into it.
bool PointsPassPlanes(const Vec3* points, int32_t count, const Plane* planes, int32_t planeCount)
{
    for (int32_t k = 0; k < planeCount; ++k)
    {
        const Plane& plane = planes[k];
        bool anyInside = false;
        for (int32_t i = 0; i < count && !anyInside; ++i)
            anyInside = plane.nx * points[i].x + plane.ny * points[i].y + plane.nz * points[i].z + plane.d >= 0.0f;
        if (!anyInside)
            return false;
    }
    return true;
}

bool Overlaps(const Box& a, const Box& b)
{
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y && a.min.z <= b.max.z && a.max.z >= b.min.z;
}

bool Contains(const Box& box, const Vec3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z && p.z <= box.max.z;
}

// One bit per gate, 32 to a word: gate 37 is bit 5 of word 1. A null array means that all gates
// are open.
bool GateOpen(const uint32_t* bits, int32_t gate)
{
    return bits == nullptr || ((bits[gate / 32] >> (gate % 32)) & 1u) != 0;
}

// Each job's end is the next job's first row, because both come from the same rounded-down
// division. The bands thus cover the buffer without gaps or overlap, even when the height does not
// divide evenly. With more jobs than rows, some bands are empty.
void RowsOfJob(int32_t job, int32_t jobCount, int32_t& first, int32_t& end)
{
    first = job * kBufferHeight / jobCount;
    end = (job + 1) * kBufferHeight / jobCount;
}

// Writes texels of rows [rowFirst, rowEnd) that the convex, planar polygon (3 or 4 corners)
// covers wholly: the largest of its depths at the texel's corners, where that is nearer than
// what the texel holds. False when the corners, as seen, do not make a convex polygon.
bool DrawConvexPolygon(DepthBuffer& buffer, const Vec3* corners, int count, int32_t rowFirst, int32_t rowEnd)
{
    double sx[4], sy[4], sz[4];
    for (int i = 0; i < count; ++i)
    {
        const Clip clip = Transform(buffer.worldToClip, corners[i]);
        // Written as a negated comparison so that a NaN w is rejected too. One such corner drops
        // the whole polygon, which only loses an occluder and so can't hide anything wrongly.
        if (!(clip.w > kNearW))
            return true; // crosses the near plane: not drawn
        sx[i] = (double(clip.x) / clip.w + 1.0) * 0.5 * kBufferWidth;
        sy[i] = (double(clip.y) / clip.w + 1.0) * 0.5 * kBufferHeight;
        sz[i] = double(clip.z) / clip.w;
        if (!std::isfinite(sx[i]) || !std::isfinite(sy[i]) || !std::isfinite(sz[i]))
            return true;
    }
    // Edge i runs from corner i to i+1; inside is where every edge function is >= 0.
    double turn[4];
    for (int i = 0; i < count; ++i)
    {
        const int j = (i + 1) % count, k = (i + 2) % count;
        // Cross product of two successive edges on screen: positive for a turn one way, negative
        // for the other, near zero when three corners line up.
        turn[i] = (sx[j] - sx[i]) * (sy[k] - sy[j]) - (sy[j] - sy[i]) * (sx[k] - sx[j]);
    }
    double orient = 0.0;
    for (int i = 0; i < count; ++i)
    {
        if (std::fabs(turn[i]) <= 1e-12)
            continue;
        const double sign = turn[i] > 0.0 ? 1.0 : -1.0;
        // Mixed turns mean a dented or self-crossing outline. This is decided before any texel is
        // written, so DrawQuad can start over with two triangles on a buffer that is still
        // unchanged.
        if (orient != 0.0 && sign != orient)
            return false;
        orient = sign;
    }
    if (orient == 0.0)
        return true; // seen edge-on
    double ex[4], ey[4], ec[4];
    for (int i = 0; i < count; ++i)
    {
        const int j = (i + 1) % count;
        // Multiplying by orient makes the inside positive for either winding, so occluders are
        // drawn from both sides. For corners (0,0), (4,0), (0,4) the slanted edge gives 16 - 4x -
        // 4y. Texel (1,1) has its far corner at (2,2), which gives 0 and counts as covered; texel
        // (2,1) reaches (3,2), which gives -4 and is left out.
        ex[i] = -(sy[j] - sy[i]) * orient;
        ey[i] = (sx[j] - sx[i]) * orient;
        ec[i] = -(ex[i] * sx[i] + ey[i] * sy[i]);
    }
    // Depth as a plane over the screen, from the first three corners: z = dzx x + dzy y + z0.
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    // Dividing by a vanishing area would make the depth slopes meaningless, so nothing is drawn
    // when the first three corners line up on screen.
    if (!(std::fabs(area) > 1e-12))
        return true;
    // Depth after the divide by w varies linearly over the screen for a flat polygon, so three
    // corners fix it. With (x, y, z) corners (0,0,0.2), (4,0,0.6), (0,4,0.2), area is 16, dzx is
    // 0.1, dzy is 0 and z0 is 0.2. Texel (1,1) spans x from 1 to 2, so its farthest depth is 0.4.
    const double dzx = ((sz[1] - sz[0]) * (sy[2] - sy[0]) - (sz[2] - sz[0]) * (sy[1] - sy[0])) / area;
    const double dzy = ((sx[1] - sx[0]) * (sz[2] - sz[0]) - (sx[2] - sx[0]) * (sz[1] - sz[0])) / area;
    const double z0 = sz[0] - dzx * sx[0] - dzy * sy[0];
    double minX = sx[0], maxX = sx[0], minY = sy[0], maxY = sy[0];
    for (int i = 1; i < count; ++i)
    {
        minX = std::min(minX, sx[i]);
        maxX = std::max(maxX, sx[i]);
        minY = std::min(minY, sy[i]);
        maxY = std::max(maxY, sy[i]);
    }
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::max(minX, -1.0))));
    const int32_t x1 = std::min(kBufferWidth, static_cast<int32_t>(std::ceil(std::min(maxX, double(kBufferWidth + 1)))));
    // Rows are cut to the caller's band, so jobs write separate rows. The lower bounds are
    // inclusive and the upper ones exclusive.
    const int32_t y0 = std::max(rowFirst, static_cast<int32_t>(std::floor(std::max(minY, -1.0))));
    const int32_t y1 = std::min(rowEnd, static_cast<int32_t>(std::ceil(std::min(maxY, double(kBufferHeight + 1)))));
    for (int32_t y = y0; y < y1; ++y)
    {
        for (int32_t x = x0; x < x1; ++x)
        {
            bool covered = true;
            double farthest = -std::numeric_limits<double>::infinity();
            for (int corner = 0; corner < 4 && covered; ++corner)
            {
                // The two bits of corner pick the texel's four corners, from (x, y) to (x + 1, y +
                // 1). Requiring all four inside keeps an occluder from claiming a texel it only
                // partly fills, which would hide things seen past its edge.
                const double cx = x + (corner & 1), cy = y + (corner >> 1);
                for (int e = 0; e < count && covered; ++e)
                    covered = ex[e] * cx + ey[e] * cy + ec[e] >= 0.0;
                farthest = std::max(farthest, dzx * cx + dzy * cy + z0);
            }
            if (!covered)
                continue;
            float& texel = buffer.depth[y * kBufferWidth + x];
            // Rounded up so the stored depth is never nearer than the polygon.
            const float depth = std::nextafter(static_cast<float>(farthest), kEmpty);
            if (depth < texel)
                texel = depth;
        }
    }
    return true;
}

// The result can be ignored: the three turns of a triangle all equal twice its signed area, so
// they don't disagree in sign and there is nothing to split.
void DrawTriangle(DepthBuffer& buffer, const Vec3& a, const Vec3& b, const Vec3& c, int32_t rowFirst, int32_t rowEnd)
{
    const Vec3 corners[3] = {a, b, c};
    DrawConvexPolygon(buffer, corners, 3, rowFirst, rowEnd);
}

// Exact comparison, without tolerance: corners pair up only when they were stored with the same
// values.
bool SameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// d lies in the plane of a, b, c (relative to the triangle's size).
bool Coplanar(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
{
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Three corners on one line span no plane, so the answer is false and a triangle pair stays
    // two separate triangles.
    if (!(length > 0.0))
        return false;
    const double distance = (nx * (double(d.x) - a.x) + ny * (double(d.y) - a.y) + nz * (double(d.z) - a.z)) / length;
    // The tolerance grows with the longer of the two edges from a: for an edge of length 10, d may
    // lie up to 0.0001 off the plane.
    const double scale = std::sqrt(std::max(ux * ux + uy * uy + uz * uz, vx * vx + vy * vy + vz * vz));
    return std::fabs(distance) <= 1e-5 * scale;
}

// A quad drawn whole, so texels along its diagonal count as covered; split when it is not
// convex on screen.
void DrawQuad(DepthBuffer& buffer, const Vec3* corners, int32_t rowFirst, int32_t rowEnd)
{
    if (!DrawConvexPolygon(buffer, corners, 4, rowFirst, rowEnd))
    {
        // Both halves share the diagonal from corner 0 to corner 2. For a pair that QueryCamera
        // merged, these are the two stored triangles again.
        DrawTriangle(buffer, corners[0], corners[1], corners[2], rowFirst, rowEnd);
        DrawTriangle(buffer, corners[0], corners[2], corners[3], rowFirst, rowEnd);
    }
}

// Answer for one band of rows only. Hidden also covers boxes outside the planes, and a box hidden
// in one band may still be visible in another.
enum class Coverage
{
    Hidden,
    Visible,
    // No texel of the box lies in the rows asked about.
    OutsideRows,
};

// Compares the box's nearest depth with the stored depths over its whole screen rectangle, cut to
// the band. Both the rectangle and the single depth overstate the box, so doubtful cases come out
// as Visible. The planes, matrix, depths and tiles must all belong to the same view.
Coverage TestBoxInRows(const DepthBuffer& buffer, const Box& box, int32_t rowFirst, int32_t rowEnd)
{
    if (!BoxPassesPlanes(box, buffer.planes, buffer.planeCount))
        return Coverage::Hidden;
    // The corners' clip positions from the minimum corner and the three edge steps.
    const float* m = buffer.worldToClip;
    const Clip base = Transform(m, box.min);
    const float ex = box.max.x - box.min.x, ey = box.max.y - box.min.y, ez = box.max.z - box.min.z;
    const Clip stepX{m[0] * ex, m[1] * ex, m[2] * ex, m[3] * ex}, stepY{m[4] * ey, m[5] * ey, m[6] * ey, m[7] * ey},
        stepZ{m[8] * ez, m[9] * ez, m[10] * ez, m[11] * ez};
    float minX = kEmpty, minY = kEmpty, maxX = -kEmpty, maxY = -kEmpty, nearest = kEmpty;
    // Bits 1, 2 and 4 of corner add the x, y and z steps: corner 5 is the minimum corner moved by
    // stepX and stepZ. This takes one full matrix transform instead of eight.
    for (int corner = 0; corner < 8; ++corner)
    {
        Clip clip = base;
        if (corner & 1)
            clip = Clip{clip.x + stepX.x, clip.y + stepX.y, clip.z + stepX.z, clip.w + stepX.w};
        if (corner & 2)
            clip = Clip{clip.x + stepY.x, clip.y + stepY.y, clip.z + stepY.z, clip.w + stepY.w};
        if (corner & 4)
            clip = Clip{clip.x + stepZ.x, clip.y + stepZ.y, clip.z + stepZ.z, clip.w + stepZ.w};
        // A box that reaches the eye plane has no bounded outline on screen, so it counts as
        // visible. This comes before the rows are looked at, so each job asked about such a box
        // reports it.
        if (!(clip.w > kNearW))
            return Coverage::Visible;
        const float inverse = 1.0f / clip.w;
        const float x = (clip.x * inverse + 1.0f) * (0.5f * kBufferWidth);
        const float y = (clip.y * inverse + 1.0f) * (0.5f * kBufferHeight);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        nearest = std::min(nearest, clip.z * inverse);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY) || !std::isfinite(nearest))
        return Coverage::Visible;
    // Rounded outward, with a margin for the rounding of the corners' positions: every texel
    // the box's outline touches.
    constexpr float kMargin = 1e-3f;
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::max(minX - kMargin, -1.0f))));
    const int32_t x1 = std::min(kBufferWidth - 1, static_cast<int32_t>(std::floor(std::min(maxX + kMargin, float(kBufferWidth)))));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::max(minY - kMargin, -1.0f))));
    const int32_t y1 = std::min(kBufferHeight - 1, static_cast<int32_t>(std::floor(std::min(maxY + kMargin, float(kBufferHeight)))));
    if (x0 > x1 || y0 > y1)
        return rowFirst == 0 ? Coverage::Hidden : Coverage::OutsideRows;
    // Here last is inclusive while rowEnd is exclusive, hence the minus one.
    const int32_t first = std::max(y0, rowFirst), last = std::min(y1, rowEnd - 1);
    if (first > last)
        return Coverage::OutsideRows;
    // Tile by tile: a tile whose farthest depth is not beyond the box hides its part whole.
    for (int32_t ty = first / kTileSize; ty <= last / kTileSize; ++ty)
    {
        for (int32_t tx = x0 / kTileSize; tx <= x1 / kTileSize; ++tx)
        {
            // With the box's nearest depth at 0.8, a tile whose farthest depth is 0.7 is skipped,
            // while one at 0.9 is searched texel by texel. A tile that also has rows outside this
            // job's band still holds infinity there, so it isn't skipped and the loop below
            // decides from the band's own rows.
            if (buffer.tileFarthest[ty * kTilesAcross + tx] <= nearest)
                continue;
            const int32_t rowBegin = std::max(first, ty * kTileSize), rowStop = std::min(last, ty * kTileSize + kTileSize - 1);
            const int32_t colBegin = std::max(x0, tx * kTileSize), colStop = std::min(x1, tx * kTileSize + kTileSize - 1);
            for (int32_t y = rowBegin; y <= rowStop; ++y)
            {
                const float* row = buffer.depth + y * kBufferWidth;
                for (int32_t x = colBegin; x <= colStop; ++x)
                {
                    // One texel farther than the box's nearest point is enough to show it. Equal
                    // depth counts as hidden, as in the tile test.
                    if (row[x] > nearest)
                        return Coverage::Visible;
                }
            }
        }
    }
    return Coverage::Hidden;
}
} // namespace

// Returns null with status BadData or OutOfMemory, or a Data that the caller must hand to Release.
// Nothing from the input is kept by pointer, so the bytes may be freed afterwards.
Data* Load(const void* bytes, size_t byteCount, const Allocator& allocator, Status& status)
{
    status = Status::BadData;
    if (bytes == nullptr || byteCount < kHeaderBytes || allocator.allocate == nullptr || allocator.release == nullptr)
        return nullptr;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const uint32_t magic = ReadU32(in), version = ReadU32(in + 4), total = ReadU32(in + 8);
    const uint64_t objects = ReadU32(in + 12), cells = ReadU32(in + 16), gates = ReadU32(in + 20), triangles = ReadU32(in + 24);
    const uint32_t crc = ReadU32(in + 28);
    if (magic != kMagic || version != kFormatVersion || total != byteCount)
        return nullptr;
    // Computed in 64 bits so that large counts can't wrap around to a matching size. Because the
    // sum must equal the real byte count, the copy loops below can't read past the end of the
    // input.
    const uint64_t expected = kHeaderBytes + objects * kObjectBytes + cells * kCellBytes + gates * kGateBytes + triangles * kTriangleBytes;
    if (expected != total || objects > INT32_MAX || cells > INT32_MAX || gates > INT32_MAX || triangles > INT32_MAX)
        return nullptr;
    // The checksum covers what follows the header, not the header's own fields, which are checked
    // one by one instead.
    const uint32_t actualCrc = static_cast<uint32_t>(crc32(0L, in + kHeaderBytes, static_cast<uInt>(byteCount - kHeaderBytes)));
    if (actualCrc != crc)
        return nullptr;

    // Data and its five arrays share one block, each starting at a multiple of 16 bytes from the
    // block's start. One allocation therefore needs just one release, and the arrays live exactly
    // as long as the Data.
    const size_t objectBoxesAt = AlignUp(sizeof(Data));
    const size_t userValuesAt = AlignUp(objectBoxesAt + sizeof(Box) * objects);
    const size_t cellsAt = AlignUp(userValuesAt + sizeof(int32_t) * objects);
    const size_t gatesAt = AlignUp(cellsAt + sizeof(Box) * cells);
    const size_t trianglesAt = AlignUp(gatesAt + sizeof(Gate) * gates);
    const size_t blockBytes = trianglesAt + sizeof(Vec3) * 3 * triangles;
    void* block = allocator.allocate(blockBytes, allocator.user);
    if (block == nullptr)
    {
        status = Status::OutOfMemory;
        return nullptr;
    }
    uint8_t* base = static_cast<uint8_t*>(block);
    Box* objectBoxes = reinterpret_cast<Box*>(base + objectBoxesAt);
    int32_t* userValues = reinterpret_cast<int32_t*>(base + userValuesAt);
    Box* cellBoxes = reinterpret_cast<Box*>(base + cellsAt);
    Gate* gateRecords = reinterpret_cast<Gate*>(base + gatesAt);
    Vec3* corners = reinterpret_cast<Vec3*>(base + trianglesAt);

    const uint8_t* cursor = in + kHeaderBytes;
    bool valid = true;
    for (uint64_t i = 0; i < objects; ++i, cursor += kObjectBytes)
    {
        std::memcpy(&objectBoxes[i], cursor, sizeof(Box));
        std::memcpy(&userValues[i], cursor + 24, 4);
        // A bad record only clears the flag. Copying goes on, and the single check after the loops
        // releases the block.
        valid = valid && ValidBox(objectBoxes[i]);
    }
    for (uint64_t i = 0; i < cells; ++i, cursor += kCellBytes)
    {
        std::memcpy(&cellBoxes[i], cursor, sizeof(Box));
        valid = valid && ValidBox(cellBoxes[i]);
    }
    for (uint64_t i = 0; i < gates; ++i, cursor += kGateBytes)
    {
        Gate& gate = gateRecords[i];
        std::memcpy(gate.corners, cursor, 48);
        std::memcpy(&gate.userValue, cursor + 48, 4);
        std::memcpy(&gate.cellA, cursor + 52, 4);
        std::memcpy(&gate.cellB, cursor + 56, 4);
        // Cell numbers are range-checked here because QueryCamera uses them directly as indices
        // into its reached flags.
        valid = valid && Finite(&gate.corners[0].x, 12) && gate.cellA >= 0 && static_cast<uint64_t>(gate.cellA) < cells && gate.cellB >= 0 &&
                static_cast<uint64_t>(gate.cellB) < cells;
    }
    if (triangles != 0)
        std::memcpy(corners, cursor, kTriangleBytes * triangles);
    valid = valid && Finite(&corners[0].x, 9 * triangles);
    if (!valid)
    {
        allocator.release(block, allocator.user);
        return nullptr;
    }

    // Data sits at the start of the block and the arrays begin beyond its size, so constructing it
    // now leaves the copied records untouched.
    Data* data = new (block) Data;
    data->totalBytes = (objects | cells | gates) == 0 ? 0 : total;
    data->objectCount = static_cast<int32_t>(objects);
    data->cellCount = static_cast<int32_t>(cells);
    data->gateCount = static_cast<int32_t>(gates);
    data->triangleCount = static_cast<int32_t>(triangles);
    data->objectBoxes = objectBoxes;
    data->objectUserValues = userValues;
    data->cells = cellBoxes;
    data->gates = gateRecords;
    data->triangles = corners;
    data->allocator = allocator;
    data->block = block;
    status = Status::Ok;
    return data;
}

void Release(Data* data)
{
    if (data == nullptr)
        return;
    // The allocator and block pointer are stored inside the memory being freed, so both are copied
    // out before the destructor runs.
    const Allocator allocator = data->allocator;
    void* block = data->block;
    data->~Data();
    allocator.release(block, allocator.user);
}

// Writes the layout that Load reads and returns the bytes written. It returns 0 and writes nothing
// when out is null or too small, or when totalBytes is 0.
size_t Store(const Data& data, void* out, size_t outBytes)
{
    if (data.totalBytes == 0 || out == nullptr || outBytes < data.totalBytes)
        return 0;
    uint8_t* const begin = static_cast<uint8_t*>(out);
    uint8_t* cursor = begin + kHeaderBytes;
    auto put = [&cursor](const void* value, size_t bytes) {
        std::memcpy(cursor, value, bytes);
        cursor += bytes;
    };
    for (int32_t i = 0; i < data.objectCount; ++i)
    {
        put(&data.objectBoxes[i], sizeof(Box));
        put(&data.objectUserValues[i], 4);
    }
    for (int32_t i = 0; i < data.cellCount; ++i)
        put(&data.cells[i], sizeof(Box));
    for (int32_t i = 0; i < data.gateCount; ++i)
    {
        put(data.gates[i].corners, 48);
        put(&data.gates[i].userValue, 4);
        put(&data.gates[i].cellA, 4);
        put(&data.gates[i].cellB, 4);
    }
    put(data.triangles, kTriangleBytes * static_cast<size_t>(data.triangleCount));
    // The header goes in last because its checksum is taken over the body already written to out.
    // The field order must match the offsets that Load reads.
    const uint32_t header[8] = {kMagic,
                                kFormatVersion,
                                data.totalBytes,
                                static_cast<uint32_t>(data.objectCount),
                                static_cast<uint32_t>(data.cellCount),
                                static_cast<uint32_t>(data.gateCount),
                                static_cast<uint32_t>(data.triangleCount),
                                static_cast<uint32_t>(crc32(0L, begin + kHeaderBytes, static_cast<uInt>(data.totalBytes - kHeaderBytes)))};
    std::memcpy(begin, header, kHeaderBytes);
    return data.totalBytes;
}

bool BoxPassesPlanes(const Box& box, const Plane* planes, int32_t planeCount)
{
    for (int32_t k = 0; k < planeCount; ++k)
    {
        const Plane& p = planes[k];
        // The corner farthest along the normal.
        const float x = p.nx >= 0.0f ? box.max.x : box.min.x;
        const float y = p.ny >= 0.0f ? box.max.y : box.min.y;
        const float z = p.nz >= 0.0f ? box.max.z : box.min.z;
        if (p.nx * x + p.ny * y + p.nz * z + p.d < 0.0f)
            return false;
    }
    return true;
}

// Clears the tiles along with the texels, since a tile value left from an earlier view could hide
// boxes that the empty buffer should show.
void ClearBuffer(DepthBuffer& buffer)
{
    std::fill(buffer.depth, buffer.depth + kBufferWidth * kBufferHeight, kEmpty);
    std::fill(buffer.tileFarthest, buffer.tileFarthest + kTilesAcross * kTilesDown, kEmpty);
}

// Recomputes each tile as the largest depth of its texels, so a single uncovered texel makes the
// tile infinite. Call it after depths change; TestBoxInRows trusts a tile value without looking at
// the texels behind it.
void UpdateTiles(DepthBuffer& buffer)
{
    for (int32_t ty = 0; ty < kTilesDown; ++ty)
    {
        for (int32_t tx = 0; tx < kTilesAcross; ++tx)
        {
            float farthest = -kEmpty;
            for (int32_t y = ty * kTileSize; y < ty * kTileSize + kTileSize; ++y)
            {
                const float* row = buffer.depth + y * kBufferWidth + tx * kTileSize;
                for (int32_t x = 0; x < kTileSize; ++x)
                    farthest = std::max(farthest, row[x]);
            }
            buffer.tileFarthest[ty * kTilesAcross + tx] = farthest;
        }
    }
}

// Room for the flood in QueryCamera: a queue with one int32_t per cell, then one reached byte per
// cell starting at the next multiple of 16.
size_t WorkspaceBytes(const Data* data)
{
    if (data == nullptr)
        return 0;
    const size_t cells = static_cast<size_t>(data->cellCount);
    return AlignUp(sizeof(int32_t) * cells) + AlignUp(cells) + 16;
}

// Handles one job of a camera query. The objects list holds what is visible in this job's rows, so
// the full answer is the union of all jobs' lists, in which an object may appear more than once.
// Each job running at the same time needs its own lists, buffer and workspace, as all of them are
// written here.
Status QueryCamera(const QueryInput& input, IndexList& objects, IndexList& cells, DepthBuffer& buffer, void* workspace, size_t workspaceBytes)
{
    // Emptied before the checks, so a failed call leaves no entries from an earlier query.
    objects.size = 0;
    cells.size = 0;
    const Data* data = input.data;
    if (data == nullptr || input.jobCount <= 0 || input.jobIndex < 0 || input.jobIndex >= input.jobCount ||
        input.camera.extraPlaneCount < 0)
        return Status::BadArguments;
    if (workspaceBytes < WorkspaceBytes(data) || (workspace == nullptr && data->cellCount > 0))
        return Status::WorkspaceTooSmall;

    // The matrix and planes are kept with the depths so that a later IsBoxVisible projects boxes
    // with the same view the occluders were drawn with.
    std::memcpy(buffer.worldToClip, input.camera.worldToClip, sizeof(buffer.worldToClip));
    buffer.planeCount = FrustumPlanes(buffer.worldToClip, buffer.planes);
    // Extra planes beyond the room left in the buffer are dropped, which only makes culling less
    // strict.
    const int32_t extra = std::min(input.camera.extraPlaneCount, kMaxPlanes - buffer.planeCount);
    for (int32_t i = 0; i < extra; ++i)
        buffer.planes[buffer.planeCount++] = input.camera.extraPlanes[i];
    ClearBuffer(buffer);

    int32_t start = -1;
    // Cells include their faces, so a camera on a shared face lies in several cells; the lowest
    // index wins.
    for (int32_t i = 0; i < data->cellCount && start < 0; ++i)
    {
        if (Contains(data->cells[i], input.camera.position))
            start = i;
    }
    // By now the planes are set and the depths are empty, so after OutsideCells the buffer can
    // still be used with IsBoxVisible, which then culls by the planes but not by occluders.
    if (start < 0)
        return Status::OutsideCells;

    // Flood from the camera's cell through open gates the camera can see.
    int32_t* queue = static_cast<int32_t*>(workspace);
    uint8_t* reached = static_cast<uint8_t*>(workspace) + AlignUp(sizeof(int32_t) * static_cast<size_t>(data->cellCount));
    std::memset(reached, 0, static_cast<size_t>(data->cellCount));
    int32_t head = 0, tail = 0;
    queue[tail++] = start;
    reached[start] = 1;
    while (head < tail)
    {
        const int32_t cell = queue[head++];
        // A full output list only stops the recording. The flood works from its own queue and
        // flags, so the object test below still knows all reached cells.
        if (cells.size < cells.capacity)
            cells.indices[cells.size++] = cell;
        for (int32_t g = 0; g < data->gateCount; ++g)
        {
            const Gate& gate = data->gates[g];
            if (gate.cellA != cell && gate.cellB != cell)
                continue;
            const int32_t other = gate.cellA == cell ? gate.cellB : gate.cellA;
            if (reached[other] || !GateOpen(input.gateBits, g) || !PointsPassPlanes(gate.corners, 4, buffer.planes, buffer.planeCount))
                continue;
            // Marked when queued, not when taken out, so a cell enters the queue at most once and
            // the queue can't outgrow one entry per cell. This also ends the flood when gates form
            // a loop.
            reached[other] = 1;
            queue[tail++] = other;
        }
    }

    int32_t rowFirst, rowEnd;
    RowsOfJob(input.jobIndex, input.jobCount, rowFirst, rowEnd);
    for (int32_t t = 0; t < data->triangleCount; ++t)
    {
        const Vec3* v = data->triangles + 3 * t;
        // Two triangles (a, b, c) and (a, c, d) of one plane are drawn as the quad they make.
        if (t + 1 < data->triangleCount)
        {
            const Vec3* w = v + 3;
            if (SameVec(v[0], w[0]) && SameVec(v[2], w[1]) && Coplanar(v[0], v[1], v[2], w[2]))
            {
                const Vec3 quad[4] = {v[0], v[1], v[2], w[2]};
                DrawQuad(buffer, quad, rowFirst, rowEnd);
                // Skips the partner triangle together with the loop's own step: after merging 4
                // and 5, the next one is 6. Drawn apart, neither triangle would wholly cover the
                // texels along the shared diagonal, leaving a line of holes.
                ++t;
                continue;
            }
        }
        DrawTriangle(buffer, v[0], v[1], v[2], rowFirst, rowEnd);
    }
    for (int32_t g = 0; g < data->gateCount; ++g)
    {
        // A closed gate hides what lies behind it like a wall. One whose corners don't share a
        // plane is not drawn, since the depth plane is taken from three corners only.
        if (!GateOpen(input.gateBits, g) && Coplanar(data->gates[g].corners[0], data->gates[g].corners[1], data->gates[g].corners[2],
                                                      data->gates[g].corners[3]))
            DrawQuad(buffer, data->gates[g].corners, rowFirst, rowEnd);
    }
    // Must follow the last draw and come before the box tests. Until then the tiles hold infinity
    // from ClearBuffer, and no tile could be skipped.
    UpdateTiles(buffer);

    for (int32_t i = 0; i < data->objectCount && objects.size < objects.capacity; ++i)
    {
        const Box& box = data->objectBoxes[i];
        if (!BoxPassesPlanes(box, buffer.planes, buffer.planeCount))
            continue;
        bool inReached = false, inAny = false;
        for (int32_t c = 0; c < data->cellCount && !inReached; ++c)
        {
            if (Overlaps(box, data->cells[c]))
            {
                inAny = true;
                inReached = reached[c] != 0;
            }
        }
        // An object that touches only unreached cells is dropped. One that touches no cell at all
        // can't be judged by the flood, so it goes on to the depth test.
        if (inAny && !inReached)
            continue;
        if (TestBoxInRows(buffer, box, rowFirst, rowEnd) != Coverage::Visible)
            continue;
        objects.indices[objects.size++] = i;
    }
    return Status::Ok;
}

// Copies the rows drawn by otherJob into target; jobCount must be the one used in the queries, or
// the bands won't match. Only depths are copied, so run UpdateTiles once all bands are in.
void CombineRows(DepthBuffer& target, const DepthBuffer& other, int32_t otherJob, int32_t jobCount)
{
    if (jobCount <= 0 || otherJob < 0 || otherJob >= jobCount)
        return;
    int32_t first, end;
    RowsOfJob(otherJob, jobCount, first, end);
    std::memcpy(target.depth + first * kBufferWidth, other.depth + first * kBufferWidth, sizeof(float) * kBufferWidth * (end - first));
}

// Looks at all rows, so the buffer should hold the bands of all jobs first. Rows not yet combined
// are still empty and make boxes there count as visible.
bool IsBoxVisible(const DepthBuffer& buffer, const Box& box) { return TestBoxInRows(buffer, box, 0, kBufferHeight) == Coverage::Visible; }

// Applies QueryCamera's cell rule to a list the caller supplies. The boxes run parallel to the
// list: boxes[i] belongs to the i-th entry, whatever index that entry holds. Entries are removed
// from the list but not from boxes, so the two no longer line up afterwards.
void CullBoxesByCells(const Data& data, const int32_t* reachedCells, int32_t reachedCount, const Box* boxes, IndexList& list)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const Box& box = boxes[i];
        bool inReached = false, inAny = false;
        for (int32_t c = 0; c < data.cellCount && !inReached; ++c)
        {
            if (!Overlaps(box, data.cells[c]))
                continue;
            inAny = true;
            for (int32_t r = 0; r < reachedCount && !inReached; ++r)
                inReached = reachedCells[r] == c;
        }
        // Compacts in place, keeping the order. It is safe to write while reading because kept
        // never passes i.
        if (inReached || !inAny)
            list.indices[kept++] = list.indices[i];
    }
    list.size = kept;
}

Status ComputeShadowCuller(ShadowCuller& culler, const Data* data, const int32_t* visibleObjects, int32_t visibleCount, const Plane* planes,
                           int32_t planeCount, const Vec3& direction, const Box* receivers, int32_t receiverCount)
{
    culler.planeCount = std::clamp(planeCount, 0, kMaxPlanes);
    for (int32_t i = 0; i < culler.planeCount; ++i)
        culler.planes[i] = planes[i];
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A direction without usable length becomes zero, and CanCastShadow then accepts only boxes
    // that already touch the receivers' bounds.
    culler.direction = length > 0.0f && std::isfinite(length) ? Vec3{direction.x / length, direction.y / length, direction.z / length}
                                                               : Vec3{0.0f, 0.0f, 0.0f};
    culler.hasReceivers = false;
    // Grows one box around all receivers. Invalid boxes are skipped, since a NaN or inverted one
    // would spoil the bounds; the first valid one replaces whatever bounds the culler held before.
    auto add = [&culler](const Box& box) {
        if (!ValidBox(box))
            return;
        if (!culler.hasReceivers)
        {
            culler.receivers = box;
            culler.hasReceivers = true;
            return;
        }
        culler.receivers.min = Vec3{std::min(culler.receivers.min.x, box.min.x), std::min(culler.receivers.min.y, box.min.y),
                                    std::min(culler.receivers.min.z, box.min.z)};
        culler.receivers.max = Vec3{std::max(culler.receivers.max.x, box.max.x), std::max(culler.receivers.max.y, box.max.y),
                                    std::max(culler.receivers.max.z, box.max.z)};
    };
    for (int32_t i = 0; i < receiverCount; ++i)
        add(receivers[i]);
    if (data != nullptr)
    {
        for (int32_t i = 0; i < visibleCount; ++i)
        {
            // Indices outside the data are skipped rather than read.
            if (visibleObjects[i] >= 0 && visibleObjects[i] < data->objectCount)
                add(data->objectBoxes[visibleObjects[i]]);
        }
    }
    return Status::Ok;
}

bool CanCastShadow(const ShadowCuller& culler, const Box& box)
{
    // Without receivers there is nothing for a shadow to fall on, so all boxes are rejected.
    if (!culler.hasReceivers || !BoxPassesPlanes(box, culler.planes, culler.planeCount))
        return false;
    // The box swept along the light meets the receivers when the ray from the origin along
    // the direction meets their difference box.
    const float lo[3] = {culler.receivers.min.x - box.max.x, culler.receivers.min.y - box.max.y, culler.receivers.min.z - box.max.z};
    const float hi[3] = {culler.receivers.max.x - box.min.x, culler.receivers.max.y - box.min.y, culler.receivers.max.z - box.min.z};
    const float d[3] = {culler.direction.x, culler.direction.y, culler.direction.z};
    // Starting at 0 limits the sweep to the way the light travels. Take a caster with x from 0 to
    // 1 and receivers from 5 to 6: lo is 4 and hi is 6. Light along +x gives the span 4 to 6, a
    // hit; along -x it gives -6 to -4, which ends before 0 and is a miss.
    float enter = 0.0f, leave = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // Without movement along this axis, dividing would give useless values. The boxes must
        // already overlap here, which means that 0 lies between lo and hi.
        if (std::fabs(d[axis]) < 1e-12f)
        {
            if (lo[axis] > 0.0f || hi[axis] < 0.0f)
                return false;
            continue;
        }
        float t0 = lo[axis] / d[axis], t1 = hi[axis] / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// Tests the objects from first up to first + count, so a caller can split the work into ranges.
// Indices are appended to out, which is not emptied here, and the loop stops when it is full.
void QueryStaticCasters(const ShadowCuller& culler, const Data& data, int32_t first, int32_t count, IndexList& out)
{
    const int32_t begin = std::clamp(first, 0, data.objectCount);
    // Added in 64 bits so that a large count can't overflow. With 10 objects, first 8 and count 5
    // give 8 to 10, and first -2 and count 5 give 0 to 3. A negative count gives an empty range,
    // as end can't fall below begin.
    const int32_t end = static_cast<int32_t>(std::clamp<int64_t>(int64_t(first) + count, begin, data.objectCount));
    for (int32_t i = begin; i < end && out.size < out.capacity; ++i)
    {
        if (CanCastShadow(culler, data.objectBoxes[i]))
            out.indices[out.size++] = i;
    }
}
} // namespace occlusion
