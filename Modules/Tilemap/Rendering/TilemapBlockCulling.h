#pragma once
// Which chunk blocks of a tilemap a camera's frustum sees. A block is the box of one chunk's
// cells (its half depth from the bounds' z extent, at least 0.1) in the tilemap's world space;
// it is seen unless it lies wholly behind one of the six planes. The answer is the rectangle of
// cells spanned by the seen blocks.
//
// IsBlockVisible is the test of one block: its centre cell and local centre in float as the cell
// layout computes them, the plane test of its world box in double. A tilemap whose tiles lie far
// apart has bounds of up to 2^64 blocks, so a large range is not walked block by block:
// FindVisibleBlockExtremes halves it, drops every part that some plane rejects whole, and looks
// for the lowest and highest seen column and row one at a time, keeping only the parts that
// could still move that extreme. A part's test takes, for each term of a plane's reach, its
// largest value at the part's corners: every step from block coordinates to a term is monotone
// in each coordinate (float rounding is, and the cell layouts are affine), so that bound holds
// for every block of the part exactly, and the search's answer equals the walk of every block.
// Its cost grows with the depth of the halving, not with the number of blocks.
//
// Threads: any; the tilemap must not change while a culler uses it.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Tilemap;

// Chunk block coordinates, both ends inclusive.
struct TilemapBlockRect
{
    int64_t firstX = 0;
    int64_t firstY = 0;
    int64_t lastX = -1;
    int64_t lastY = -1;
};

// The lowest and highest seen block column and row.
struct TilemapBlockExtremes
{
    bool any = false;
    int64_t minX = 0;
    int64_t minY = 0;
    int64_t maxX = 0;
    int64_t maxY = 0;
};

class TilemapBlockCuller
{
public:
    static constexpr int kPlaneCount = 6;
    // Blocks and parts tested for one extreme at most: far above what any finite camera needs (a
    // few thousand), it bounds a frame whose matrices hold infinities or NaNs.
    static constexpr uint32_t kMostSearchTests = 1u << 20;

    // chunkSizeX and chunkSizeY at least 1.
    TilemapBlockCuller(const Tilemap& tilemap, const Matrix4x4f& world, const Plane planes[kPlaneCount], int32_t chunkSizeX,
                       int32_t chunkSizeY);

    bool IsBlockVisible(int64_t cx, int64_t cy) const;
    // False only when no block of the rectangle can be seen.
    bool MayHoldVisibleBlock(const TilemapBlockRect& rect) const;
    TilemapBlockExtremes FindVisibleBlockExtremes(const TilemapBlockRect& range) const;
    // Tests made by the last FindVisibleBlockExtremes (for tests and benchmarks).
    uint32_t GetLastSearchTests() const { return m_LastSearchTests; }

private:
    enum Direction
    {
        kLowestColumn,
        kHighestColumn,
        kLowestRow,
        kHighestRow,
    };
    // A seen block of the extreme column or row in one direction; false when none is seen.
    bool FindExtreme(const TilemapBlockRect& range, Direction direction, int64_t seenBlock[2], uint32_t& tests) const;

    // The float local centre of a block, as the cell layout gives it.
    Vector3f BlockCentreLocal(int64_t cx, int64_t cy) const;
    // A plane's reach from its three terms, summed in one order.
    double Reach(int plane, const double terms[3]) const;

    const Tilemap& m_Tilemap;
    float m_SizeX, m_SizeY, m_HalfDepth;
    // Plane i reaches a block whose local centre is c by alpha[i] . c + beta[i] (the world
    // transform and the block's world half extents folded in); a block is seen unless some
    // reach is negative.
    double m_Alpha[kPlaneCount][3];
    double m_Beta[kPlaneCount];
    double m_SideX = 0.0, m_SideY = 0.0;
    mutable uint32_t m_LastSearchTests = 0;
};
} // namespace morix
