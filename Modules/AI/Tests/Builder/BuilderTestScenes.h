#pragma once
// Triangle soups of the builder tests (y up, triangles wound so that walkable tops face up), and
// the Recast configuration of one tile of 32 cells of 0.25 with its border.

#include <cmath>
#include <vector>

#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

namespace morix::test
{
struct TriangleSoup
{
    std::vector<float> vertices;
    std::vector<int> triangles;

    int Vertex(float x, float y, float z)
    {
        vertices.insert(vertices.end(), {x, y, z});
        return int(vertices.size() / 3) - 1;
    }
    // A quad a b c d as (a, b, c) and (a, c, d): the face's normal is (b - a) x (c - a).
    void Quad(const float* a, const float* b, const float* c, const float* d)
    {
        const int i = Vertex(a[0], a[1], a[2]), j = Vertex(b[0], b[1], b[2]), k = Vertex(c[0], c[1], c[2]), l = Vertex(d[0], d[1], d[2]);
        triangles.insert(triangles.end(), {i, j, k, i, k, l});
    }
    // A horizontal or sloped floor over [x0, x1] x [z0, z1]: heights y00 at (x0, z0) rising by dy along x.
    void Floor(float x0, float z0, float x1, float z1, float y, float dy = 0.0f)
    {
        const float a[3] = {x0, y, z0}, b[3] = {x1, y + dy, z0}, c[3] = {x1, y + dy, z1}, d[3] = {x0, y, z1};
        Quad(a, d, c, b);
    }
    // An axis-aligned box: its top walkable, its sides walls.
    void Box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        Floor(x0, z0, x1, z1, y1);
        const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
                               {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
        Quad(p[0], p[1], p[5], p[4]);
        Quad(p[1], p[2], p[6], p[5]);
        Quad(p[2], p[3], p[7], p[6]);
        Quad(p[3], p[0], p[4], p[7]);
    }
    // A flat disc of `segments` sides at height y.
    void Disc(float cx, float cz, float radius, float y, int segments)
    {
        const int centre = Vertex(cx, y, cz);
        for (int s = 0; s < segments; ++s)
        {
            const float a0 = 6.2831853f * float(s) / float(segments), a1 = 6.2831853f * float(s + 1) / float(segments);
            const int i = Vertex(cx + radius * std::cos(a0), y, cz + radius * std::sin(a0));
            const int j = Vertex(cx + radius * std::cos(a1), y, cz + radius * std::sin(a1));
            triangles.insert(triangles.end(), {centre, j, i});
        }
    }
};

inline RecastPeerConfig PeerTileConfig(int tileX, int tileY, float minY = -1.0f, float maxY = 8.0f)
{
    RecastPeerConfig c;
    const int cells = 32;
    c.width = c.height = cells + 2 * c.borderSize;
    c.boundsMin[0] = float(tileX * cells - c.borderSize) * c.cellSize;
    c.boundsMin[1] = minY;
    c.boundsMin[2] = float(tileY * cells - c.borderSize) * c.cellSize;
    c.boundsMax[0] = float(tileX * cells + cells + c.borderSize) * c.cellSize;
    c.boundsMax[1] = maxY;
    c.boundsMax[2] = float(tileY * cells + cells + c.borderSize) * c.cellSize;
    return c;
}
} // namespace morix::test
