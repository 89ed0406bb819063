/*
 * Implements the rectangle geometry and the axis reordering that grids build on. Local positions
 * are multiplied or divided by a per-axis spacing, and whole cells come from a slightly biased
 * floor that saturates at the int32 range. The functions are stateless and are reached through one
 * constant operation table.
 */
#include "Modules/Grid/CellLayout.h"

#include <cmath>
#include <cstdint>

namespace morix
{
namespace
{
constexpr float kDegenerateSpacing = 0.0001f;
// Absorbs float error just below a cell border: 2.99995 becomes 3.00005 and lands in cell 3
// instead of 2.
constexpr float kFloorBias = 0.0001f;

constexpr Vector3f kRectangleCorners[4] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f),
                                           Vector3f(1.0f, 0.0f, 0.0f)};

// The gap counts as part of the cell before it: with size 1 and gap 0.5, local 2.7 is 1.8 cells
// and floors to cell 1.
Vector3f Spacing(const CellLayoutParams& params) { return params.cellSize + params.cellGap; }

float Reciprocal(float spacing)
{
    if (std::fabs(spacing) < kDegenerateSpacing || std::isinf(spacing))
        return 0.0f;
    return 1.0f / spacing;
}

// Round to nearest (ties to even) and step down when that went above: the floor of the biased
// value, taken the way the stored cells were always computed.
int32_t FloorBiased(float value)
{
    const float biased = value + kFloorBias;
    // For 2.7 the biased 2.7001 rounds to 3, which is above it, so the step down gives 2.
    float rounded = std::nearbyint(biased);
    if (rounded > biased)
        rounded -= 1.0f;
    return SaturatingFloatToInt32(rounded);
}

Vector3f RectangleCellToLocal(const CellLayoutParams& params, const Vector3f& cell) { return Scale(Spacing(params), cell); }

Vector3f RectangleLocalToCellInterpolated(const CellLayoutParams& params, const Vector3f& local)
{
    const Vector3f spacing = Spacing(params);
    return Vector3f(local.x * Reciprocal(spacing.x), local.y * Reciprocal(spacing.y), local.z * Reciprocal(spacing.z));
}

Vector3Int RectangleFloorToCell(const CellLayoutParams&, const Vector3f& cell)
{
    return Vector3Int(FloorBiased(cell.x), FloorBiased(cell.y), FloorBiased(cell.z));
}

// The origin is unused because rectangle spacing is the same everywhere.
Vector3f RectangleSpanToLocal(const CellLayoutParams& params, const Vector3f&, const Vector3f& span) { return Scale(Spacing(params), span); }

int32_t RectangleVertexCount() { return 4; }
const Vector3f* RectangleVertices() { return kRectangleCorners; }
Vector3f RectangleCenter() { return Vector3f(0.5f, 0.5f, 0.5f); }
} // namespace

// Initialised by position, so the order must follow CellLayoutOps. The first two slots share a
// signature, and swapping them would still compile.
const CellLayoutOps RectangleCellLayout = {&RectangleCellToLocal, &RectangleLocalToCellInterpolated, &RectangleFloorToCell,
                                           &RectangleSpanToLocal, &RectangleVertexCount,           &RectangleVertices,
                                           &RectangleCenter};

const CellLayoutOps& GetCellLayoutOps(int32_t) { return RectangleCellLayout; }

int32_t SaturatingFloatToInt32(float value)
{
    // NaN fails both range comparisons below, so it has to be caught before the cast, which would
    // be undefined for it.
    if (std::isnan(value))
        return 0;
    // 2^31 is exact in float; every float below it converts without overflow.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    // Strictly less, because -2^31 itself fits in int32.
    if (value < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

Vector3f Swizzle(int32_t swizzle, const Vector3f& v)
{
    switch (swizzle)
    {
        case kCellSwizzleXZY:
            return Vector3f(v.x, v.z, v.y);
        case kCellSwizzleYXZ:
            return Vector3f(v.y, v.x, v.z);
        case kCellSwizzleYZX:
            return Vector3f(v.y, v.z, v.x);
        case kCellSwizzleZXY:
            return Vector3f(v.z, v.x, v.y);
        case kCellSwizzleZYX:
            return Vector3f(v.z, v.y, v.x);
        default:
            return v;
    }
}

Vector3f InverseSwizzle(int32_t swizzle, const Vector3f& v)
{
    // YZX and ZXY undo each other; the other four are their own inverse.
    if (swizzle == kCellSwizzleYZX)
        return Swizzle(kCellSwizzleZXY, v);
    if (swizzle == kCellSwizzleZXY)
        return Swizzle(kCellSwizzleYZX, v);
    return Swizzle(swizzle, v);
}
} // namespace morix
