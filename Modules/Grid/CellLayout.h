#pragma once
// Cell layouts: the layout-dependent geometry of a grid, one static operation table per layout
// value. Only the rectangle exists and every layout value reaches it. The operations work on
// unswizzled vectors in cell units; the swizzle (the order in which the cell's axes map to the
// local axes) is applied around them by the grid.
//
// Plain values: any thread may call these.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/VectorInt.h"

namespace morix
{
enum CellLayout : int32_t
{
    kCellLayoutRectangle = 0,
};

enum CellSwizzle : int32_t
{
    kCellSwizzleXYZ = 0,
    kCellSwizzleXZY = 1,
    kCellSwizzleYXZ = 2,
    kCellSwizzleYZX = 3,
    kCellSwizzleZXY = 4,
    kCellSwizzleZYX = 5,
};

// The axis order applied to a cell-space vector, and its inverse. Values outside 0..5 act as XYZ.
Vector3f Swizzle(int32_t swizzle, const Vector3f& v);
Vector3f InverseSwizzle(int32_t swizzle, const Vector3f& v);

// The four values the layout operations read, copied from the grid's getters.
struct CellLayoutParams
{
    Vector3f cellSize;
    Vector3f cellGap;
    int32_t layout = 0;
    int32_t swizzle = 0;
};

// A layout's operations in slot order.
struct CellLayoutOps
{
    Vector3f (*LayoutCellToLocal)(const CellLayoutParams& params, const Vector3f& cell);
    Vector3f (*LayoutLocalToCellInterpolated)(const CellLayoutParams& params, const Vector3f& local);
    Vector3Int (*LayoutFloorToCell)(const CellLayoutParams& params, const Vector3f& cell);
    Vector3f (*LayoutSpanToLocal)(const CellLayoutParams& params, const Vector3f& origin, const Vector3f& span);
    int32_t (*LayoutCellVertexCount)();
    const Vector3f* (*LayoutCellVertices)();
    Vector3f (*LayoutCellCenter)();
};

// The rectangle: cell spacing S = size + gap per axis; the reciprocal of an axis with |S| below
// 0.0001, or an infinite one, is 0, so a degenerate axis maps to cell 0 instead of dividing.
extern const CellLayoutOps RectangleCellLayout;

// The table of a layout value: the rectangle's for every value.
const CellLayoutOps& GetCellLayoutOps(int32_t layout);

// A float to int32 after flooring: NaN gives 0, values beyond the range the nearest end.
int32_t SaturatingFloatToInt32(float value);
} // namespace morix
