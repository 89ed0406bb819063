// The outline of one traced region: corner simplification, clipping to the image, and the
// reduction (conservative vertex removal or farthest-point refinement).
#include "Foundation/Math/SpriteOutline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace morix
{
namespace
{
// Works on a closed loop of vertices in which the last one joins the first, so neighbour lookups
// go through Wrap or a modulo. SimplifyCorners thins a loop to its corners and moves them along
// their normals; SetImageSize fixes the clip rectangle from the vertices held at that moment.
// Simplify starts over from saved, so saved has to hold the loop beforehand, and it drops vertices
// in one of two ways. In the removal mode, normals, convexity and costs are stored in the
// vertices, and dirty lists the indices to recompute after a removal.
int Sign(float value) { return value > 0.0f ? 1 : value < 0.0f ? -1 : 0; }

// The right-hand normal of an edge, of unit length, or zero for a tiny edge.
Vector2f EdgeNormal(const OutlineVertex& from, const OutlineVertex& to)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    return length > 0.00001f ? Vector2f(dy / length, -dx / length) : Vector2f(0.0f, 0.0f);
}

// Positive when b points to the left of a, with y up. Taken over two edges from one corner, it is
// twice the signed area of their triangle, which is the unit of the costs below.
float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

Vector2f PositionOf(const OutlineVertex& vertex) { return Vector2f(vertex.x, vertex.y); }

// Within the given units in the last place; values of opposite sign only when equal.
bool AlmostEqualUlps(float a, float b, int32_t units)
{
    if ((a < 0.0f) != (b < 0.0f))
        return a == b;
    // Floats of one sign sort like their bit patterns read as integers, so the difference counts
    // the representable steps between them: 1.0f and the next float above it are 1 apart.
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    return std::abs(static_cast<int64_t>(ia) - static_cast<int64_t>(ib)) <= units;
}

float SqrDistance(const OutlineVertex& a, const OutlineVertex& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Sets the position alone. Normal, convexity and costs are left as default construction leaves
// them, so a vertex made by clipping carries none of its neighbours' values.
OutlineVertex VertexAt(float x, float y)
{
    OutlineVertex vertex;
    vertex.x = x;
    vertex.y = y;
    return vertex;
}
} // namespace

Outline::Outline()
    : vertices(kMemDefault)
    , width(0)
    , height(0)
    , kind(kOuter)
    , area(0.0f)
    , clipXMin(0.0f)
    , clipYMin(0.0f)
    , clipXMax(0.0f)
    , clipYMax(0.0f)
    , saved(kMemDefault)
    , dirty(kMemDefault)
{
}

// Brings an index past either end back into the loop: with 5 vertices, -1 gives 4 and 6 gives 1.
// The remainder of a negative index is negative in C++, hence the added count. An empty loop gives
// 0, which is not a valid index there.
int Outline::Wrap(int index) const
{
    const int count = static_cast<int>(vertices.size());
    if (count == 0)
        return 0;
    const int wrapped = index % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

// The vertices must already be in place, because the clip rectangle is taken from them here and
// Simplify does not recompute it.
void Outline::SetImageSize(int inWidth, int inHeight)
{
    width = inWidth;
    height = inHeight;
    ComputeClipRect();
}

// Adds the unit normals of the edges into and out of the vertex and rescales the sum, so both
// edges weigh the same whatever their length. Where the two cancel, as at a spike that doubles
// straight back, the normal is zero and the vertex does not move when pushed.
void Outline::ComputeNormal(int index)
{
    OutlineVertex& vertex = vertices[static_cast<size_t>(Wrap(index))];
    const Vector2f into = EdgeNormal(vertices[static_cast<size_t>(Wrap(index - 1))], vertex);
    const Vector2f out = EdgeNormal(vertex, vertices[static_cast<size_t>(Wrap(index + 1))]);
    const float sx = into.x + out.x;
    const float sy = into.y + out.y;
    const float length = std::sqrt(sx * sx + sy * sy);
    vertex.normalX = length > 0.00001f ? sx / length : 0.0f;
    vertex.normalY = length > 0.00001f ? sy / length : 0.0f;
}

// Splits a piece at the vertex farthest from its chord until none is far enough away. An accepted
// piece emits its end and not its start, so pieces laid end to end round the loop name a shared
// corner once.
void Outline::RefineSegment(int a, int b, dynamic_array<int>& emitted) const
{
    // Depth-first over (a, b) pieces, first halves first, without recursion.
    struct Piece
    {
        int a;
        int b;
    };
    dynamic_array<Piece> stack(kMemTempAlloc);
    stack.push_back(Piece{a, b});
    const int count = static_cast<int>(vertices.size());
    while (!stack.empty())
    {
        const Piece piece = stack.back();
        stack.pop_back();
        const int span = ((piece.b - piece.a) % count + count) % count;
        const int chain = span == 0 ? count : span; // a piece from a vertex to itself is the whole loop
        if (chain < 2)
        {
            emitted.push_back(piece.b);
            continue;
        }
        const OutlineVertex& va = vertices[static_cast<size_t>(piece.a)];
        const OutlineVertex& vb = vertices[static_cast<size_t>(piece.b)];
        // ay and bx are the coefficients of the chord's line equation. The value below is the
        // distance from the chord times the chord's length, which needs no square root.
        const float ay = va.y - vb.y;
        const float bx = vb.x - va.x;
        float best = -1.0f;
        int bestIndex = piece.a;
        for (int step = 0; step <= chain; ++step)
        {
            const int index = (piece.a + step) % count;
            const OutlineVertex& e = vertices[static_cast<size_t>(index)];
            const float value = std::fabs(ay * e.x + bx * e.y - ay * va.x - bx * va.y);
            if (value > best)
            {
                best = value;
                bestIndex = index;
            }
        }
        // Splits when the distance exceeds half the chord's longer axis extent divided by its
        // length, which is between about 0.35 and 0.5 units. For a chord from (0,0) to (10,0), a
        // vertex at (5,1) gives 10 against 5 and splits; one at (5,0.5) gives 5 and does not.
        if (best > 0.5f * std::max(std::fabs(bx), std::fabs(ay)) && bestIndex != piece.a && bestIndex != piece.b)
        {
            // The second half goes on first so that the first half is popped first; the emitted
            // indices then come out in loop order.
            stack.push_back(Piece{bestIndex, piece.b});
            stack.push_back(Piece{piece.a, bestIndex});
        }
        else
            emitted.push_back(piece.b);
    }
}

// Replaces the vertices with the corners and the split points between them, then moves them by
// offset along their normals. A loop of fewer than three vertices is left as it is, without the
// offset.
void Outline::SimplifyCorners(float offset)
{
    const int count = static_cast<int>(vertices.size());
    if (count < 3)
        return;

    // Corners: where the edge directions stop being one direction or two neighbouring ones.
    dynamic_array<int> corners(kMemTempAlloc);
    corners.push_back(0);
    uint8_t seen = 0;
    int runCode = -1;
    for (int i = 0; i < count; ++i)
    {
        const OutlineVertex& from = vertices[static_cast<size_t>(i)];
        const OutlineVertex& to = vertices[static_cast<size_t>((i + 1) % count)];
        const int code = NeighbourIndex(Sign(from.x - to.x), Sign(from.y - to.y));
        if (code < 0)
            continue;
        seen |= static_cast<uint8_t>(1u << code);
        if (runCode < 0)
        {
            runCode = code;
            continue;
        }
        // A drawn straight line steps in one direction or alternates between two neighbouring
        // ones. Codes wrap at 8, so 7 and 0 are neighbours. With runCode 0, codes 0 and 1 continue
        // the run; a following 7 is near as well, but makes three directions seen and so marks a
        // corner.
        const bool near = code == runCode || code == (runCode + 1) % 8 || code == (runCode + 7) % 8;
        if (near && __builtin_popcount(seen) <= 2)
            continue;
        if (corners.back() != i)
            corners.push_back(i);
        seen = 0;
        runCode = -1;
    }

    dynamic_array<int> emitted(kMemTempAlloc);
    // The modulo joins the last corner back to the first, closing the loop.
    for (size_t i = 0; i < corners.size(); ++i)
        RefineSegment(corners[i], corners[(i + 1) % corners.size()], emitted);

    OutlineVertexList kept(kMemDefault);
    kept.reserve(emitted.size());
    for (int index : emitted)
        kept.push_back(vertices[static_cast<size_t>(index)]);
    vertices.swap(kept);

    // All normals are computed before any vertex moves, since each one reads its neighbours'
    // positions; moving as we go would tilt the later normals.
    const int keptCount = static_cast<int>(vertices.size());
    for (int i = 0; i < keptCount; ++i)
        ComputeNormal(i);
    for (OutlineVertex& vertex : vertices)
    {
        vertex.x += vertex.normalX * offset;
        vertex.y += vertex.normalY * offset;
    }
}

// Takes the bounds of the present vertices and limits them to the image: with width 64 and x
// running from -0.5 to 70.25, the clip range is 0 to 64. Where the outline lies inside the image
// its own bounds are the limit, so clipping later cuts off what pushing moved beyond them.
void Outline::ComputeClipRect()
{
    float minX = 3.4028235e38f, minY = 3.4028235e38f;
    float maxX = 1.1754944e-38f, maxY = 1.1754944e-38f;
    for (const OutlineVertex& vertex : vertices)
    {
        minX = std::min(minX, vertex.x);
        minY = std::min(minY, vertex.y);
        maxX = std::max(maxX, vertex.x);
        maxY = std::max(maxY, vertex.y);
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    clipXMin = minX < 0.0f ? 0.0f : std::min(w, minX);
    clipYMin = minY < 0.0f ? 0.0f : std::min(h, minY);
    clipXMax = maxX < 0.0f ? 0.0f : std::min(w, maxX);
    clipYMax = maxY < 0.0f ? 0.0f : std::min(h, maxY);
}

// Stores 1 when the vertex lies left of the line from previous to next, the side away from the
// normals, and -1 when it lies right of it. For (0,0), (1,1), (2,0) the cross product is 2, giving
// 1. The sign decides whether the vertex can simply be dropped or its neighbours must be pushed
// out first.
void Outline::ComputeConvexity(int index)
{
    const Vector2f previous = PositionOf(vertices[static_cast<size_t>(Wrap(index - 1))]);
    const Vector2f current = PositionOf(vertices[static_cast<size_t>(Wrap(index))]);
    const Vector2f next = PositionOf(vertices[static_cast<size_t>(Wrap(index + 1))]);
    const float s = Cross(next - previous, current - previous);
    float sign;
    if (s > 0.0f)
        sign = 1.0f;
    else if (s < 0.0f || std::isnan(s))
        sign = -1.0f;
    else
        sign = (next.y > previous.y || (next.y == previous.y && next.x < previous.x)) ? 1.0f : -1.0f;
    vertices[static_cast<size_t>(Wrap(index))].convexity = sign;
}

// For a vertex on the left of its chord: dropping it moves the boundary towards the normals, so
// the outline loses no cover. The cost is twice the area of the triangle gained, and no push is
// needed.
void Outline::ComputeRemovalCost(int index)
{
    if (vertices.size() < 3)
        return;
    OutlineVertex& vertex = vertices[static_cast<size_t>(Wrap(index))];
    const Vector2f previous = PositionOf(vertices[static_cast<size_t>(Wrap(index - 1))]);
    const Vector2f next = PositionOf(vertices[static_cast<size_t>(Wrap(index + 1))]);
    const float s = Cross(next - previous, PositionOf(vertex) - previous);
    if (s >= 0.0f)
    {
        vertex.removalCost = s;
        vertex.pushDistance = 0.0f;
    }
    else
        vertex.removalCost = -1.0f;
}

// Gives the places the two neighbours would move to, each along its own normal, and changes
// nothing. The cost and the removal both use it, so they agree on the new positions.
void Outline::PushedNeighbours(int index, float distance, Vector2f& outPrevious, Vector2f& outNext) const
{
    const OutlineVertex& previous = vertices[static_cast<size_t>(Wrap(index - 1))];
    const OutlineVertex& next = vertices[static_cast<size_t>(Wrap(index + 1))];
    outPrevious = Vector2f(previous.x + previous.normalX * distance, previous.y + previous.normalY * distance);
    outNext = Vector2f(next.x + next.normalX * distance, next.y + next.normalY * distance);
}

// For a vertex on the right of its chord, dropping it would cut into the outline. This finds how
// far both neighbours must move along their normals for the line between them to pass through the
// vertex, and prices the area that adds. A removalCost of -1 marks the vertex as not removable.
void Outline::ComputePushCost(int index)
{
    OutlineVertex& vertex = vertices[static_cast<size_t>(Wrap(index))];
    auto notRemovable = [&vertex] {
        vertex.removalCost = -1.0f;
        vertex.pushDistance = 0.0f;
    };
    // Removal involves two vertices on each side. With five or more vertices these are all
    // distinct; with four, index - 2 and index + 2 are the same one.
    if (vertices.size() <= 4)
    {
        notRemovable();
        return;
    }
    const OutlineVertex& previousVertex = vertices[static_cast<size_t>(Wrap(index - 1))];
    const OutlineVertex& nextVertex = vertices[static_cast<size_t>(Wrap(index + 1))];
    const Vector2f np(previousVertex.normalX, previousVertex.normalY);
    const Vector2f nq(nextVertex.normalX, nextVertex.normalY);
    const float h = np.x * nq.x + np.y * nq.y;
    // Opposed or parallel neighbour normals cannot meet the corner.
    if (h < 0.0f || AlmostEqualUlps(h, 0.0f, 10) || AlmostEqualUlps(h, 1.0f, 10))
    {
        notRemovable();
        return;
    }
    const Vector2f previous = PositionOf(previousVertex);
    const Vector2f next = PositionOf(nextVertex);
    const Vector2f current = PositionOf(vertex);
    // Requiring the pushed neighbours and the vertex to lie on one line gives a*d*d - b*d + c = 0.
    // With neighbours (0,0) and (2,0), normals (-0.6,-0.8) and (0.6,-0.8), and the vertex at
    // (1,-1): a = -0.96, b = 0.4, c = 2, and d = 1.25. The neighbours move to (-0.75,-1) and
    // (2.75,-1), whose line holds the vertex.
    const float a = Cross(nq, np);
    const float b = Cross(nq - np, current - previous) - Cross(next - previous, np);
    const float c = -Cross(next - previous, current - previous);
    float d;
    // With a nearly zero the quadratic formula would divide by almost nothing, so the linear
    // equation b*d = c is solved instead.
    if (std::fabs(a) < 0.00001f)
    {
        if (!(std::fabs(b) > 0.00001f))
        {
            notRemovable();
            return;
        }
        d = std::max(c / b, -1.0f);
    }
    else
    {
        const float discriminant = b * b - 4.0f * a * c;
        if (discriminant < 0.0f)
        {
            notRemovable();
            return;
        }
        const float root = std::sqrt(discriminant);
        const float r1 = (b + root) / (2.0f * a);
        const float r2 = (b - root) / (2.0f * a);
        // Takes the smaller push when both roots are positive. Otherwise the larger root is the
        // one that can still be zero or more; if it is negative too, the check below rejects it.
        d = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    }
    // Written as a negation so that a NaN distance is rejected along with the negative ones.
    if (!(d >= 0.0f))
    {
        notRemovable();
        return;
    }
    Vector2f pushedPrevious, pushedNext;
    PushedNeighbours(index, d, pushedPrevious, pushedNext);
    const Vector2f pp = PositionOf(vertices[static_cast<size_t>(Wrap(index - 2))]);
    const Vector2f nn = PositionOf(vertices[static_cast<size_t>(Wrap(index + 2))]);
    auto doubledArea = [](const Vector2f& p, const Vector2f& q, const Vector2f& r) { return Cross(q - p, r - p); };
    vertex.pushDistance = d;
    // The four triangles fill the strip between the old chain and the new one. The sum is a
    // doubled area, like the cost in ComputeRemovalCost, so the two kinds of vertex can be ranked
    // together.
    vertex.removalCost = doubledArea(pp, pushedPrevious, previous) + doubledArea(pushedPrevious, current, previous) +
                         doubledArea(current, pushedNext, next) + doubledArea(pushedNext, nn, next);
}

// Solves for the crossing of a-b with each edge: t is the position along a-b and w the position
// along the edge, and both must lie in 0 to 1, ends included.
bool Outline::SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const
{
    const size_t count = vertices.size();
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector2f e0 = PositionOf(vertices[i]);
        const Vector2f e1 = PositionOf(vertices[(i + 1) % count]);
        // An edge that shares an endpoint with the segment always touches it there, which would
        // otherwise count as a crossing.
        if ((e0.x == a.x && e0.y == a.y) || (e1.x == b.x && e1.y == b.y) || (e0.x == b.x && e0.y == b.y) || (e1.x == a.x && e1.y == a.y))
            continue;
        const double ex = static_cast<double>(e1.x) - e0.x, ey = static_cast<double>(e1.y) - e0.y;
        const double ax = static_cast<double>(a.x) - e0.x, ay = static_cast<double>(a.y) - e0.y;
        const double u = abx * ey - aby * ex;
        // Parallel or nearly parallel edges have no usable crossing point and would make the
        // divisions below blow up.
        if (std::fabs(u) < 0.00001)
            continue;
        const double t = (ex * ay - ey * ax) / u;
        const double w = (abx * ay - aby * ax) / u;
        if (t >= 0.0 && t <= 1.0 && w >= 0.0 && w <= 1.0)
            return true;
    }
    return false;
}

// Removes one vertex and leaves in dirty the indices to be recomputed before the next call.
// Returns false, with the positions unchanged, when there are fewer than five vertices or no
// candidate passes the crossing tests.
bool Outline::RemoveCheapestVertex()
{
    const int count = static_cast<int>(vertices.size());
    if (count < 5)
        return false;
    // A failed attempt rules out one vertex, so after at most count failures the search finds no
    // candidate and returns.
    for (int attempt = 0; attempt <= count; ++attempt)
    {
        float best = FLT_MAX;
        int chosen = -1;
        for (int i = 0; i < count; ++i)
        {
            const OutlineVertex& vertex = vertices[static_cast<size_t>(i)];
            // Skips the -1 mark, and a NaN cost as well, which a plain test for less than zero
            // would let through.
            if (!(vertex.removalCost >= 0.0f))
                continue;
            const float cost = vertex.removalCost + vertex.accumulatedCost;
            if (cost < best)
            {
                best = cost;
                chosen = i;
            }
        }
        if (chosen < 0)
            return false;
        OutlineVertex& vertex = vertices[static_cast<size_t>(chosen)];
        const int previous = Wrap(chosen - 1), next = Wrap(chosen + 1);
        bool removable;
        if (vertex.convexity <= 0.0f)
        {
            Vector2f pushedPrevious, pushedNext;
            PushedNeighbours(chosen, vertex.pushDistance, pushedPrevious, pushedNext);
            const Vector2f pp = PositionOf(vertices[static_cast<size_t>(Wrap(chosen - 2))]);
            const Vector2f nn = PositionOf(vertices[static_cast<size_t>(Wrap(chosen + 2))]);
            removable = !SegmentCrossesOutline(pp, pushedPrevious) && !SegmentCrossesOutline(pushedPrevious, pushedNext) &&
                        !SegmentCrossesOutline(pushedNext, nn);
            if (removable)
            {
                vertices[static_cast<size_t>(previous)].x = pushedPrevious.x;
                vertices[static_cast<size_t>(previous)].y = pushedPrevious.y;
                vertices[static_cast<size_t>(next)].x = pushedNext.x;
                vertices[static_cast<size_t>(next)].y = pushedNext.y;
                // Moving both neighbours also changes the edges of the vertices beyond them, so
                // four vertices need new values. In the other branch nothing moves and the two
                // neighbours are enough.
                for (int neighbour : {Wrap(chosen - 2), previous, next, Wrap(chosen + 2)})
                    dirty.push_back(neighbour);
            }
        }
        else
        {
            removable = !SegmentCrossesOutline(PositionOf(vertices[static_cast<size_t>(previous)]),
                                               PositionOf(vertices[static_cast<size_t>(next)]));
            if (removable)
            {
                dirty.push_back(previous);
                dirty.push_back(next);
            }
        }
        if (!removable)
        {
            // Takes the vertex out of the search until it turns up in dirty again and its cost is
            // recomputed.
            vertex.removalCost = -1.0f;
            continue;
        }
        // The area spent here is charged to both neighbours, so later removals tend to move
        // elsewhere instead of eating away one stretch. This must come before the erase, which
        // invalidates the vertex reference.
        vertices[static_cast<size_t>(previous)].accumulatedCost += vertex.removalCost;
        vertices[static_cast<size_t>(next)].accumulatedCost += vertex.removalCost;
        vertices.erase(vertices.begin() + chosen);
        // The erase shifts later vertices down by one. With vertex 2 removed, dirty indices 0, 1,
        // 3, 4 become 0, 1, 2, 3.
        for (int& index : dirty)
        {
            if (index > chosen)
                --index;
        }
        return true;
    }
    return false;
}

// Walks forward from first to second, wrapping past the end, and looks at the vertices strictly
// between. With 8 vertices, first 6 and second 1 give a length of 3 and the candidates 7 and 0.
// Returns -1 when there is nothing between them; on a tie the later vertex wins.
int Outline::FindFarthestOnChain(int first, int second, int& outLength) const
{
    const int count = static_cast<int>(vertices.size());
    const int span = ((second - first) % count + count) % count;
    outLength = span;
    const Vector2f a = PositionOf(vertices[static_cast<size_t>(first)]);
    const Vector2f b = PositionOf(vertices[static_cast<size_t>(second)]);
    float best = -1.0f;
    int farthest = -1;
    for (int step = 1; step < span; ++step)
    {
        const int index = (first + step) % count;
        const float distance = DistanceToSegment(PositionOf(vertices[static_cast<size_t>(index)]), a, b);
        if (distance >= best)
        {
            best = distance;
            farthest = index;
        }
    }
    return farthest;
}

void Outline::Simplify(SimplifyMode mode, float reduction)
{
    // Starting from the saved loop keeps repeated calls from compounding: a new reduction applies
    // to the full outline, not to the last result.
    vertices.assign(saved.begin(), saved.end());
    const int count = static_cast<int>(vertices.size());
    if (count <= 4)
    {
        if (mode == kSimplifyRemoveCheapest && kind == kOuter)
            ClipToRect();
        return;
    }
    // A NaN reduction (a script's detail of 0 / 0) removes nothing: std::clamp would hand it on to
    // a conversion to int that has no value for it.
    const float share = reduction > 0.0f ? std::min(reduction, 1.0f) : 0.0f;
    // Rounds down: 10 vertices with a reduction of 0.25 give 7.5, hence a target of 7.
    const int target = static_cast<int>(static_cast<float>(count) * (1.0f - share));

    if (mode == kSimplifyRemoveCheapest)
    {
        const int floor = std::max(target, 5);
        dirty.clear();
        for (int i = 0; i < count; ++i)
            dirty.push_back(i);
        for (;;)
        {
            const int before = static_cast<int>(vertices.size());
            // Normals are brought up to date for the whole dirty list before any cost, because
            // ComputePushCost reads the normals of the neighbours and not just its own vertex.
            for (int index : dirty)
            {
                ComputeNormal(index);
                ComputeConvexity(index);
            }
            for (int index : dirty)
            {
                if (vertices[static_cast<size_t>(Wrap(index))].convexity < 0.0f)
                    ComputePushCost(index);
                else
                    ComputeRemovalCost(index);
            }
            dirty.clear();
            if (!RemoveCheapestVertex() || !(floor < before))
                break;
        }
        // Pushed neighbours can end up outside the clip rectangle. The other mode keeps a subset
        // of the saved vertices in place, so it has no clipping step.
        if (kind == kOuter)
            ClipToRect();
        return;
    }

    // Farthest-point refinement: keep the two most distant vertices, then split the longest
    // chain at its farthest vertex until the target is reached.
    const int floor = std::max(target, 4);
    // Two sweeps stand in for comparing all pairs: v is farthest from vertex 0, and w is farthest
    // from v. This gives a widely spaced pair, though not necessarily the most distant one. v
    // equals w when all vertices coincide, and then a single vertex is kept.
    int v = 0;
    float best = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const float d = SqrDistance(vertices[static_cast<size_t>(i)], vertices[0]);
        if (d >= best)
        {
            best = d;
            v = i;
        }
    }
    int w = v;
    best = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const float d = SqrDistance(vertices[static_cast<size_t>(i)], vertices[static_cast<size_t>(v)]);
        if (d >= best)
        {
            best = d;
            w = i;
        }
    }
    dynamic_array<uint8_t> retained(kMemTempAlloc);
    retained.resize_initialized(static_cast<size_t>(count), 0);
    retained[static_cast<size_t>(v)] = 1;
    retained[static_cast<size_t>(w)] = 1;
    int retainedCount = v == w ? 1 : 2;

    struct Chain
    {
        int first;
        int second;
        int farthest;
        int length;
    };
    dynamic_array<Chain> heap(kMemTempAlloc);
    // Puts the chain with the most index steps on top of the heap; its geometric length plays no
    // part.
    auto longer = [](const Chain& x, const Chain& y) { return x.length < y.length; };
    auto push = [&](int first, int second) {
        int length = 0;
        const int farthest = FindFarthestOnChain(first, second, length);
        // A chain with no vertex between its ends cannot be split, so it never enters the heap,
        // and the loop below ends when the heap runs dry.
        if (farthest < 0)
            return;
        heap.push_back(Chain{first, second, farthest, length});
        std::push_heap(heap.begin(), heap.end(), longer);
    };
    if (v != w)
    {
        push(v, w);
        push(w, v);
    }
    while (retainedCount < floor && !heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), longer);
        const Chain chain = heap.back();
        heap.pop_back();
        if (retained[static_cast<size_t>(chain.farthest)] == 0)
        {
            retained[static_cast<size_t>(chain.farthest)] = 1;
            ++retainedCount;
        }
        push(chain.first, chain.farthest);
        push(chain.farthest, chain.second);
    }
    // Chains are split in heap order, so the result is rebuilt from the flags to keep the vertices
    // in loop order.
    OutlineVertexList kept(kMemDefault);
    for (int i = 0; i < count; ++i)
    {
        if (retained[static_cast<size_t>(i)] != 0)
            kept.push_back(vertices[static_cast<size_t>(i)]);
    }
    vertices.swap(kept);
}

// Clips the closed loop against one side by walking its edges: an edge adds its end when that is
// inside, and a crossing point when its two ends lie on different sides. A vertex exactly on the
// limit counts as inside. A loop wholly outside becomes empty.
void Outline::ClipToSide(ClipSide side, float value)
{
    const size_t count = vertices.size();
    if (count == 0)
        return;
    auto inside = [side, value](const OutlineVertex& v) {
        switch (side)
        {
            case kClipXMin: return v.x >= value;
            case kClipXMax: return v.x <= value;
            case kClipYMin: return v.y >= value;
            default: return v.y <= value;
        }
    };
    // Works from the line y = k*x + intercept: the edge (0,0) to (4,2) cut at x = 2 has k = 0.5
    // and gives (2,1). An edge cut by an x side has ends with different x, so k is finite there;
    // for a y side a vertical edge has infinite k, and its own x is used.
    auto crossing = [side, value](const OutlineVertex& from, const OutlineVertex& to) {
        const double k = (static_cast<double>(to.y) - from.y) / (static_cast<double>(to.x) - from.x);
        const double intercept = from.y - k * from.x;
        if (side == kClipXMin || side == kClipXMax)
            return VertexAt(value, static_cast<float>(k * value + intercept));
        const float x = (std::isinf(k) || std::isnan(k)) ? to.x : static_cast<float>((value - intercept) / k);
        return VertexAt(x, value);
    };
    OutlineVertexList clipped(kMemDefault);
    clipped.reserve(count + 1);
    for (size_t i = 0; i < count; ++i)
    {
        const OutlineVertex& current = vertices[i];
        const OutlineVertex& next = vertices[(i + 1) % count];
        const bool currentInside = inside(current);
        if (inside(next))
        {
            if (!currentInside)
                clipped.push_back(crossing(current, next));
            clipped.push_back(next);
        }
        else if (currentInside)
            clipped.push_back(crossing(current, next));
    }
    vertices.swap(clipped);
}

// Each pass clips the result of the one before, so the sides can be handled one at a time.
void Outline::ClipToRect()
{
    ClipToSide(kClipXMin, clipXMin);
    ClipToSide(kClipXMax, clipXMax);
    ClipToSide(kClipYMin, clipYMin);
    ClipToSide(kClipYMax, clipYMax);
}

// Projects the point onto the line and clamps to the segment, so beyond an end the distance is to
// that end. When a and b coincide, t stays 0 and the distance is to a.
float DistanceToSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSq = ab.x * ab.x + ab.y * ab.y;
    const float t = lengthSq > 0.0f ? std::clamp(((point.x - a.x) * ab.x + (point.y - a.y) * ab.y) / lengthSq, 0.0f, 1.0f) : 0.0f;
    const float dx = point.x - (a.x + ab.x * t);
    const float dy = point.y - (a.y + ab.y * t);
    return std::sqrt(dx * dx + dy * dy);
}

bool PointNearSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b) { return DistanceToSegment(point, a, b) <= 0.0001f; }

// Drops vertices lying on the segment between their neighbours, repeated points among them. Since
// the test is against the segment and not the whole line, a spike survives: for x of 0, 10, 5 on
// one line, the middle point is 5 away from its neighbours' segment.
void RemoveCollinearPoints(OutlineVertexList& vertices)
{
    size_t i = 0;
    while (i + 2 < vertices.size())
    {
        // After an erase i stays put, because the same vertex now has a new successor that must be
        // tested too.
        if (PointNearSegment(PositionOf(vertices[i + 1]), PositionOf(vertices[i]), PositionOf(vertices[i + 2])))
            vertices.erase(vertices.begin() + i + 1);
        else
            ++i;
    }
    // The loop above never tests the first and last vertices, whose neighbours lie across the
    // seam. The size is checked again for the last one because removing the first may have left
    // just two.
    if (vertices.size() >= 3 &&
        PointNearSegment(PositionOf(vertices[0]), PositionOf(vertices[vertices.size() - 1]), PositionOf(vertices[1])))
        vertices.erase(vertices.begin());
    if (vertices.size() >= 3)
    {
        const size_t last = vertices.size() - 1;
        if (PointNearSegment(PositionOf(vertices[last]), PositionOf(vertices[last - 1]), PositionOf(vertices[0])))
            vertices.erase(vertices.begin() + last);
    }
}
} // namespace morix
