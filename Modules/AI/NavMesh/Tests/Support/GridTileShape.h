#pragma once
// A plain description of one tile of a test grid, shared by the tile writer and the Detour peer:
// a square of `cells` × `cells` cells split into divisions × divisions quads (holes left out),
// heights on the plane baseY + slopeX·x + slopeZ·z rounded to whole cell heights, so that two
// tiles meeting at a border agree on every shared vertex.

#include <cstdint>

namespace morix::test
{
struct GridTileShape
{
    int tileX = 0;
    int tileY = 0;
    int divisions = 2;
    int cells = 12;
    float cellSize = 0.5f;
    float cellHeight = 0.1f;
    float baseY = 0.0f;
    float slopeX = 0.0f;
    float slopeZ = 0.0f;
    uint64_t holes = 0;      // bit i * divisions + j leaves quad (i along x, j along z) out (the first 64 quads)
    uint64_t secondFlag = 0; // the same bits give a quad flags 2 instead of 1
};
} // namespace morix::test
