#pragma once
// Which chunk blocks of a tilemap a camera's frustum sees. A block is the box of one chunk's
// cells (its half depth from the bounds' z extent, at least 0.1) in the tilemap's world space;
// it is seen unless it lies wholly behind one of the six planes. The answer is the rectangle of
// cells spanned by the seen blocks.
//
// IsBlockVisible is the test of one block. A tilemap whose tiles lie far apart has bounds of up
// to 2^64 blocks, so a large range is not walked block by block: FindVisibleBlockExtremes
// halves it, drops every part whose enclosing box lies wholly behind a plane (tested in double
// with a margin far above the blocks' float error, so no part that holds a seen block is
// dropped), and looks for the lowest and highest seen column and row one at a time, keeping
// only the parts that could still move that extreme. Its answer equals the walk of every block;
// its cost grows with the depth of the halving, not with the number of blocks.
//
// The cell layouts map cells to local space by an affine map (the rectangle's spacing and
// swizzle); the parts' boxes rely on that.
//
// Threads: any; the tilemap must not change while a culler uses it.

#include <cstdint>

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"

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

    const Tilemap& m_Tilemap;
    Matrix4x4f m_World;
    PlanesSoA m_PlanesSoA[2];
    double m_Planes[kPlaneCount][4];
    float m_SizeX, m_SizeY, m_HalfDepth;
    Vector3f m_WorldHalf;
    // Block (cx, cy)'s world centre is m_Base + cx * m_StepX + cy * m_StepY; m_Magnitude* bound
    // the magnitudes the float computation of a centre goes through.
    double m_Base[3], m_StepX[3], m_StepY[3];
    double m_MagnitudeBase[3], m_MagnitudeX[3], m_MagnitudeY[3];
    mutable uint32_t m_LastSearchTests = 0;
};
} // namespace morix
