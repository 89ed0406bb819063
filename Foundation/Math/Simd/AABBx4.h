#pragma once
// Four axis-aligned boxes side by side (x, y and z rows of four lanes) tested at once against a
// list of boxes; a lane the caller does not use repeats another lane's box.

#include <cstddef>

namespace morix
{
struct AABB;

// Three rows of four lanes: x[lane], y[lane], z[lane].
struct alignas(16) Float3x4
{
    float x[4];
    float y[4];
    float z[4];
};

// True when any of the four boxes overlaps any box of the list: on every axis the centres are at
// most the sum of the extents apart (touching counts). False for an empty list.
bool IntersectAABBx4AABBList(const Float3x4& centres, const Float3x4& extents, const AABB* boxes, size_t count);
} // namespace morix
