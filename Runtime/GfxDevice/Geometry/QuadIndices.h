#pragma once
// Quads as triangles: GL-family devices have no quad primitive, so quad index lists are drawn
// through their triangle-list form, each quad (a, b, c, d) as (a, b, c) and (a, c, d).
//
// Pure function of its arguments: any thread.

#include <cstdint>

namespace morix
{
// Writes quadCount * 6 indices for the quadCount * 4 given.
template<class Index>
void QuadsToTriangles(const Index* quads, uint32_t quadCount, Index* out)
{
    for (uint32_t q = 0; q < quadCount; ++q, quads += 4, out += 6)
    {
        out[0] = quads[0];
        out[1] = quads[1];
        out[2] = quads[2];
        out[3] = quads[0];
        out[4] = quads[2];
        out[5] = quads[3];
    }
}
} // namespace morix
