#pragma once
// Outlines around the opaque pixels of a sprite's image, in pixel units (row 0 first in
// memory, y up): the opaque pixels are thresholded and grown into a grid of pixel corners,
// every contour of that grid is traced (outer outlines counter-clockwise, holes clockwise),
// cut into straight pieces and pushed outward, reduced towards a target vertex count without
// uncovering an opaque pixel, clipped to the image and rounded; on request the outlines are
// triangulated.
//
// One thread at a time per generator; generators are independent.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
// A grid of bits stored in 32-bit words (bit x + y * width). Reads outside the grid are clear
// and writes there are skipped.
class BitGrid
{
public:
    static constexpr bool kTriviallyRelocatable = true;

    explicit BitGrid(MemoryLabel label = kMemDefault);
    // Every bit clear.
    void Reset(int width, int height);
    bool Get(int x, int y) const;
    void Set(int x, int y);
    void Clear(int x, int y);
    void Toggle(int x, int y);
    // The first set bit in storage order (rows from y = 0, x ascending); false when none.
    bool FindFirstSet(int& outX, int& outY) const;
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

private:
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }

    int m_Width;
    int m_Height;
    dynamic_array<uint32_t> m_Words;
};

struct OutlineVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float normalX = 0.0f;
    float normalY = 0.0f;
    float convexity = 0.0f; // +1 or -1
    float accumulatedCost = 0.0f;
    float removalCost = 0.0f; // -1: not removable
    float pushDistance = 0.0f;
};
static_assert(sizeof(OutlineVertex) == 32, "tessellation reads the vertex records 32 bytes apart");

using OutlineVertexList = dynamic_array<OutlineVertex>;

class Outline
{
public:
    static constexpr bool kTriviallyRelocatable = true;
    // Which side of the contour the shape lies on; the numbers are the characters '+' and '-'.
    enum Kind : int32_t
    {
        kOuter = '+',
        kHole = '-',
    };
    enum SimplifyMode : int32_t
    {
        // Keeps the vertices a farthest-point split selects.
        kSimplifyFarthestPoint = 0,
        // Removes the cheapest vertices without uncovering the enclosed region, then clips
        // outer outlines.
        kSimplifyRemoveCheapest = 1,
    };
    // The edge of the clip rectangle ClipToSide cuts along, and the side of it that is kept.
    enum ClipSide : int32_t
    {
        kClipXMin = 0, // x >= xmin
        kClipXMax = 1, // x <= xmax
        kClipYMin = 2, // y >= ymin
        kClipYMax = 3, // y <= ymax
    };

    Outline();

    // Stores the image size and recomputes the clip rectangle.
    void SetImageSize(int width, int height);
    // Cuts the traced pixel path into straight pieces and moves every kept vertex by its
    // normal times the offset (outward for outer outlines, into the hole for holes).
    void SimplifyCorners(float offset);
    // The vertices' bounds held to [0, W] x [0, H].
    void ComputeClipRect();
    // Rewrites the vertex list from the saved copy, reduced towards
    // count * (1 - reduction) vertices; any mode but kSimplifyRemoveCheapest reduces as
    // kSimplifyFarthestPoint does.
    void Simplify(SimplifyMode mode, float reduction);
    void ClipToRect();
    // Keeps the part of the outline on the given side of the line at value.
    void ClipToSide(ClipSide side, float value);

    // The steps of the kSimplifyRemoveCheapest reduction, on vertex indices that wrap.
    void ComputeNormal(int index);
    void ComputeConvexity(int index);
    void ComputeRemovalCost(int index);
    void ComputePushCost(int index);
    // Removes the cheapest removable vertex whose new edges cross nothing; false when none.
    bool RemoveCheapestVertex();
    bool SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const;
    // The vertex from first (inclusive) to second (exclusive) farthest from the segment
    // joining them (later index on ties), and the chain's vertex count.
    int FindFarthestOnChain(int first, int second, int& outLength) const;

    OutlineVertexList vertices;
    int width;
    int height;
    Kind kind;
    float area;
    float clipXMin;
    float clipYMin;
    float clipXMax;
    float clipYMax;
    OutlineVertexList saved;
    dynamic_array<int> dirty;

private:
    int Wrap(int index) const;
    void RefineSegment(int a, int b, dynamic_array<int>& emitted) const;
    // Where the push distance d moves the vertex's neighbours.
    void PushedNeighbours(int index, float distance, Vector2f& outPrevious, Vector2f& outNext) const;
};

// The distance from the point to the segment: to the nearer end when the projection falls
// outside it.
float DistanceToSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b);
// That distance is at most 0.0001.
bool PointNearSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b);
// Drops middle vertices that lie on the segment of their neighbours, then a first or last
// vertex lying between its neighbours across the closing edge.
void RemoveCollinearPoints(OutlineVertexList& vertices);

class OutlineGenerator
{
public:
    OutlineGenerator();

    // pixels: width * height RGBA pixels (alpha in the fourth byte), row by row. A negative
    // reduction selects the automatic reduction.
    void GenerateOutlines(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, bool detectHoles, float reduction,
                          float offset, int growDistance, Outline::SimplifyMode simplificationMode);
    // Triangulates every outline (non-zero winding) into shared vertices and 16-bit indices;
    // both outputs are cleared first. False (outputs left empty, logged) when the triangles
    // would need more vertices than 16-bit indices address.
    bool TessellateOutlines(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices, bool round) const;
    bool GetOutlinesBounds(Rectf& out) const;
    // A copy of outline index with its collinear points removed.
    void CopyOutlineWithoutCollinearPoints(int index, Outline& out) const;

    int GetOutlineCount() const { return static_cast<int>(m_Outlines.size()); }
    const Outline& GetOutline(int index) const { return m_Outlines[static_cast<size_t>(index)]; }
    // Outlines supplied by the caller instead of traced ones.
    dynamic_array<Outline>& GetOutlines() { return m_Outlines; }

private:
    dynamic_array<Outline> m_Outlines;
    BitGrid m_Reference;
    BitGrid m_Working;
};

// Outlines as a sprite makes them from its texture: simplification mode 1, offset 1, the
// extrude limited to 32 (a negative one too) with 0 becoming 1, and reduction 1 - clamp(detail, 0, 1) (a negative
// detail selects the automatic reduction).
void GenerateSpriteOutlines(OutlineGenerator& generator, const uint8_t* pixels, int width, int height, uint8_t alphaTolerance,
                            bool detectHoles, int extrude, float detail);

// The pieces of the pipeline, reachable for tests.
// The index 0..7 of the step (dx, dy) among the eight neighbours, counter-clockwise with y up
// starting from the left; -1 for any other step.
int NeighbourIndex(int dx, int dy);
void BuildCornerGrid(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, int growDistance, BitGrid& out);
// Traces the next contour of the working grid and removes its region from it; contours of
// area below 4 are dropped. False when no set corner is left.
bool TraceNextContour(BitGrid& working, const BitGrid& reference, OutlineVertexList& outVertices, float& outArea, Outline::Kind& outKind);
void FillContourRegion(BitGrid& grid, const OutlineVertexList& contour);
} // namespace morix
