/*
 * Turns an RGBA image into outlines by walking a grid of pixel corners, then simplifies those
 * outlines and can triangulate them. Two identical corner grids carry the tracing: the working
 * grid is consumed contour by contour, while the reference grid stays unchanged and tells a shape
 * from a hole. Flipping each traced region in the working grid exposes what lies inside it, so
 * holes, and shapes within holes, surface in later passes of the same loop. GenerateOutlines
 * replaces the generator's stored outlines, and the tessellation, bounds and copy methods read
 * that list, so they need it filled first, by tracing or by the caller. Triangulation welds
 * coincident points through a small spatial hash so that triangles share vertices.
 */
#include "Foundation/Math/SpriteOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Tess2.h"

namespace morix
{
namespace
{
// The eight neighbours, counter-clockwise with y up starting from the left.
constexpr int kNeighbours[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

OutlineVertex GridVertexAt(int x, int y)
{
    OutlineVertex vertex;
    vertex.x = static_cast<float>(x);
    vertex.y = static_cast<float>(y);
    return vertex;
}

// Two tessellated points are one output vertex when each coordinate differs by at most this.
constexpr float kWeldTolerance = 0.00001f;

bool WithinWeldTolerance(const Vector2f& a, const Vector2f& b)
{
    // Any comparison with NaN is false, and infinity minus infinity is NaN, so a point that is not
    // finite matches nothing, not even itself.
    return std::fabs(a.x - b.x) <= kWeldTolerance && std::fabs(a.y - b.y) <= kWeldTolerance;
}

// Finds the output vertex a tessellated point welds to: the first one, in output order, within
// the tolerance, exactly as a scan from the start would, without the scan's quadratic cost.
// Points sit in grid cells far wider than the tolerance, so every candidate lies in one of
// the at most four cells around the point; each cell lists its vertices in output order.
class WeldedVertexIndex
{
public:
    explicit WeldedVertexIndex(MemoryLabel label) : m_Cells(label), m_Chains(label), m_Next(label) {}

    // The index of the first vertex within the tolerance, or vertices.size().
    size_t Find(const dynamic_array<Vector2f>& vertices, const Vector2f& point) const
    {
        // Inclusive cell ranges. A cell is 1/16 unit wide, far more than the widened tolerance
        // box, so each axis spans one or two cells. For example x = 2.0 gives 31.99968 to
        // 32.00032, hence cells 31 and 32, while x = 2.03 lies in cell 32 alone.
        int64_t cellX[2], cellY[2];
        if (!CellRange(point.x, cellX) || !CellRange(point.y, cellY))
        {
            // Far out or not finite: such a point can only weld to another like it.
            for (size_t i = 0; i < vertices.size(); ++i)
            {
                if (WithinWeldTolerance(vertices[i], point))
                    return i;
            }
            return vertices.size();
        }
        // The vertex count doubles as "not found", and it is also the index a new vertex would
        // get, which the caller relies on.
        size_t best = vertices.size();
        for (int64_t x = cellX[0]; x <= cellX[1]; ++x)
        {
            for (int64_t y = cellY[0]; y <= cellY[1]; ++y)
            {
                auto cell = m_Cells.find(CellKey(x, y));
                if (cell == m_Cells.end())
                    continue;
                // Chains ascend, so the walk can stop once it reaches an index no better than the
                // match already found in another cell. This keeps the result the lowest matching
                // index whatever order the cells are visited in.
                for (int32_t i = m_Chains[cell->value()].first; i >= 0 && static_cast<size_t>(i) < best; i = m_Next[i])
                {
                    if (WithinWeldTolerance(vertices[static_cast<size_t>(i)], point))
                    {
                        best = static_cast<size_t>(i);
                        break;
                    }
                }
            }
        }
        return best;
    }

    // Records output vertex `index` (the next one) at its point.
    void Add(const Vector2f& point, size_t index)
    {
        // Pushed before the range test so that m_Next stays parallel to the output vertices even
        // for points that get no cell. Add must therefore run exactly once per output vertex, in
        // order, or the links would point at the wrong vertices.
        m_Next.push_back(-1);
        const int64_t x = CellOf(point.x);
        const int64_t y = CellOf(point.y);
        if (x == kOutside || y == kOutside)
            return;
        const uint64_t key = CellKey(x, y);
        auto cell = m_Cells.find(key);
        if (cell == m_Cells.end())
        {
            m_Cells.insert(key, static_cast<uint32_t>(m_Chains.size()));
            m_Chains.push_back(Chain{static_cast<int32_t>(index), static_cast<int32_t>(index)});
            return;
        }
        Chain& chain = m_Chains[cell->value()];
        // Appending at the tail keeps each chain in ascending index order, which the early exits
        // in Find depend on.
        m_Next[static_cast<size_t>(chain.last)] = static_cast<int32_t>(index);
        chain.last = static_cast<int32_t>(index);
    }

private:
    struct Chain
    {
        int32_t first;
        int32_t last;
    };

    static constexpr double kCellsPerUnit = 16.0;
    // Coordinates beyond this are left to the scan: their cells would not fit 32 bits.
    static constexpr double kLargestIndexed = 67108864.0;
    // Cannot clash with a real cell number, since those stay within about 2^30 in magnitude.
    static constexpr int64_t kOutside = INT64_MIN;

    static int64_t CellOf(float value)
    {
        // Written as a negated less-than so that NaN, for which every comparison is false, also
        // counts as outside and never reaches the integer conversion.
        if (!(std::fabs(value) < kLargestIndexed))
            return kOutside;
        return static_cast<int64_t>(std::floor(static_cast<double>(value) * kCellsPerUnit));
    }

    // The cells a point's tolerance box touches, widened so that rounding of the float
    // differences cannot leave a candidate out.
    static bool CellRange(float value, int64_t out[2])
    {
        if (!(std::fabs(value) < kLargestIndexed))
            return false;
        const double margin = 2.0 * kWeldTolerance;
        out[0] = static_cast<int64_t>(std::floor((static_cast<double>(value) - margin) * kCellsPerUnit));
        out[1] = static_cast<int64_t>(std::floor((static_cast<double>(value) + margin) * kCellsPerUnit));
        return true;
    }

    // A bijective mix of the two cell numbers, so that neighbouring cells spread over the map.
    static uint64_t CellKey(int64_t x, int64_t y)
    {
        // Indexed coordinates stay below 2^26 in magnitude and cells below about 2^30, so cutting
        // each number to 32 bits loses nothing. Casting y to unsigned 32 bits first also stops a
        // negative y from sign-extending over the half that holds x.
        uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
        key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
        return key ^ (key >> 31);
    }

    // Maps a mixed cell key to a position in m_Chains.
    IntHashMap<uint64_t, uint32_t> m_Cells;
    dynamic_array<Chain> m_Chains;
    // For each output vertex, the next vertex in the same cell, or -1 at the end of the chain.
    dynamic_array<int32_t> m_Next;
};
} // namespace

int NeighbourIndex(int dx, int dy)
{
    for (int i = 0; i < 8; ++i)
    {
        if (kNeighbours[i][0] == dx && kNeighbours[i][1] == dy)
            return i;
    }
    return -1;
}

BitGrid::BitGrid(MemoryLabel label) : m_Width(0), m_Height(0), m_Words(label) {}

void BitGrid::Reset(int width, int height)
{
    // Negative sizes become 0, which leaves no words and makes every later access fall outside the
    // grid.
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    const size_t bits = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    // Rounds up to whole words: 33 bits need 2 words, 0 bits need none. The fill that follows
    // zeroes every word, whatever the resize left in those it kept.
    m_Words.resize_initialized((bits + 31) / 32, 0u, true);
    std::fill(m_Words.begin(), m_Words.end(), 0u);
}

bool BitGrid::Get(int x, int y) const
{
    if (!Contains(x, y))
        return false;
    // Computed in size_t so that large grids do not overflow int. With width 10, (3, 4) is bit 43,
    // which is bit 11 of word 1.
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    return (m_Words[bit / 32] >> (bit % 32) & 1u) != 0;
}

void BitGrid::Set(int x, int y)
{
    if (!Contains(x, y))
        return;
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    m_Words[bit / 32] |= 1u << (bit % 32);
}

void BitGrid::Clear(int x, int y)
{
    if (!Contains(x, y))
        return;
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    m_Words[bit / 32] &= ~(1u << (bit % 32));
}

void BitGrid::Toggle(int x, int y)
{
    if (!Contains(x, y))
        return;
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    m_Words[bit / 32] ^= 1u << (bit % 32);
}

bool BitGrid::FindFirstSet(int& outX, int& outY) const
{
    for (size_t word = 0; word < m_Words.size(); ++word)
    {
        // Zero words are skipped for speed and because __builtin_ctz is undefined for 0. The
        // divisions below cannot be by zero, as words exist only when both dimensions are
        // positive, and padding bits in the last word stay clear because writes are
        // bounds-checked.
        if (m_Words[word] == 0)
            continue;
        const size_t bit = word * 32 + static_cast<size_t>(__builtin_ctz(m_Words[word]));
        outX = static_cast<int>(bit % static_cast<size_t>(m_Width));
        outY = static_cast<int>(bit / static_cast<size_t>(m_Width));
        return true;
    }
    return false;
}

void BuildCornerGrid(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, int growDistance, BitGrid& out)
{
    BitGrid opaque(kMemTempAlloc);
    opaque.Reset(width, height);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // The comparison is strict: threshold 0 accepts any alpha from 1 up, and threshold 255
            // accepts no pixel.
            if (pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3] > alphaThreshold)
                opaque.Set(x, y);
        }
    }

    if (growDistance != 0 && width > 0 && height > 0)
    {
        // City-block distances to the nearest opaque pixel, in two passes.
        dynamic_array<int> distance(kMemTempAlloc);
        distance.resize_uninitialized(static_cast<size_t>(width) * static_cast<size_t>(height));
        // If the buffer did not reach the requested size, growing is skipped and the ungrown mask
        // is used.
        if (distance.size() == static_cast<size_t>(width) * static_cast<size_t>(height))
        {
            auto at = [&](int x, int y) -> int& {
                return distance[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            };
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    // The seed exceeds the longest city-block path in the image, (width - 1) +
                    // (height - 1), so any real distance replaces it. This pass carries distances
                    // from the lower and left neighbours, and the reverse pass adds those from the
                    // upper and right.
                    int value = opaque.Get(x, y) ? 0 : width + height;
                    if (y > 0)
                        value = std::min(value, at(x, y - 1) + 1);
                    if (x > 0)
                        value = std::min(value, at(x - 1, y) + 1);
                    at(x, y) = value;
                }
            }
            for (int y = height - 1; y >= 0; --y)
            {
                for (int x = width - 1; x >= 0; --x)
                {
                    int value = at(x, y);
                    if (y + 1 < height)
                        value = std::min(value, at(x, y + 1) + 1);
                    if (x + 1 < width)
                        value = std::min(value, at(x + 1, y) + 1);
                    at(x, y) = value;
                }
            }
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    // The mask changes only after both passes are done, so grown pixels never act
                    // as new sources. Distance 1 adds the four side neighbours of a pixel but not
                    // its diagonals.
                    if (at(x, y) <= growDistance)
                        opaque.Set(x, y);
                }
            }
        }
    }

    // One more column and row than the image has pixels, because the bits are corners. Pixel (2,
    // 3) sets (2, 3), (3, 3), (2, 4) and (3, 4), and adjacent pixels share corners, so a one-pixel
    // gap between opaque pixels leaves no clear corner.
    out.Reset(width + 1, height + 1);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (!opaque.Get(x, y))
                continue;
            out.Set(x, y);
            out.Set(x + 1, y + 1);
            out.Set(x, y + 1);
            out.Set(x + 1, y);
        }
    }
}

// Flips the region row by row, toggling between each boundary crossing and one fixed column. Where
// two crossings share a row, the overlap cancels and only the span between them stays flipped.
// Take a 4 by 4 block of corners at the origin with (1, 1) clear: row 1 crosses at x = 3 and
// toggles columns 0 to 2, so (0, 1) and (2, 1) clear while (1, 1) becomes set, ready to be traced
// as a hole.
void FillContourRegion(BitGrid& grid, const OutlineVertexList& contour)
{
    const size_t count = contour.size();
    if (count == 0)
        return;
    const int reference = static_cast<int>(contour[0].x);
    size_t start = 0;
    // The contour is closed, so the row before the first vertex is that of the last one.
    int previousRow = static_cast<int>(contour[count - 1].y);
    while (start < count)
    {
        const int row = static_cast<int>(contour[start].y);
        size_t end = start + 1;
        while (end < count && static_cast<int>(contour[end].y) == row)
            ++end;

        // The column where the contour crosses this row, judged by where it came from.
        int crossing = static_cast<int>(contour[start].x);
        // A run of vertices along one row counts as a single crossing: its rightmost column when
        // reached from a lower row, its leftmost when reached from a higher one.
        for (size_t i = start + 1; i < end; ++i)
        {
            const int x = static_cast<int>(contour[i].x);
            if ((x > crossing && previousRow < row) || (x < crossing && previousRow > row))
                crossing = x;
        }
        const int low = std::min(crossing, reference);
        const int high = std::max(crossing, reference);
        if (crossing != reference)
        {
            for (int x = low; x < high; ++x)
                grid.Toggle(x, row);
            // A row the contour only touches at an extremum is toggled back.
            const bool last = end == count;
            if (!last && previousRow != row && static_cast<int>(contour[end].y) == previousRow)
            {
                for (int x = low; x < high; ++x)
                    grid.Toggle(x, row);
            }
        }
        previousRow = row;
        start = end;
    }
    // Must come after the toggling, which can set boundary corners again. With every traced corner
    // cleared at the end, the next search cannot start on this contour.
    for (const OutlineVertex& vertex : contour)
        grid.Clear(static_cast<int>(vertex.x), static_cast<int>(vertex.y));
}

bool TraceNextContour(BitGrid& working, const BitGrid& reference, OutlineVertexList& outVertices, float& outArea, Outline::Kind& outKind)
{
    for (;;)
    {
        outVertices.clear();
        outArea = 0.0f;
        int startX, startY;
        if (!working.FindFirstSet(startX, startY))
            return false;
        // A set working corner that is clear in the reference was exposed by flipping an enclosing
        // region, so it belongs to a hole. Hole contours thus run along clear corners inside the
        // gap: a gap of 4 by 4 pixels has 3 by 3 clear corners and area 4.
        outKind = reference.Get(startX, startY) ? Outline::kOuter : Outline::kHole;

        // Moore-neighbour tracing. A boundary is never longer than the grid has bits, so a
        // walk past that is cut off rather than left to run forever.
        const size_t limit = static_cast<size_t>(working.GetWidth()) * static_cast<size_t>(working.GetHeight()) * 4 + 8;
        // The search returns the lowest row's leftmost set corner, so the left neighbour is known
        // to be clear and serves as the place the walk came from. Turning counter-clockwise from
        // there follows the boundary counter-clockwise.
        int previousX = startX - 1, previousY = startY;
        int x = startX, y = startY;
        double area = 0.0;
        for (size_t steps = 0; steps < limit; ++steps)
        {
            outVertices.push_back(GridVertexAt(x, y));
            const int back = NeighbourIndex(previousX - x, previousY - y);
            int nextX = 0, nextY = 0;
            bool found = false;
            // Starts just past the corner the walk came from and tries that corner last, at k = 8,
            // so a dead end one corner wide is walked back along its own path.
            for (int k = 1; k <= 8 && !found; ++k)
            {
                const int* step = kNeighbours[(back + k) % 8];
                if (working.Get(x + step[0], y + step[1]))
                {
                    nextX = x + step[0];
                    nextY = y + step[1];
                    found = true;
                }
            }
            // An isolated corner: the contour is that single vertex with area 0.
            if (!found)
                break;
            // Shoelace sum over the steps, positive for a counter-clockwise walk.
            area += (static_cast<double>(x) * nextY - static_cast<double>(nextX) * y) * 0.5;
            if (nextX == startX && nextY == startY)
                break;
            previousX = x;
            previousY = y;
            x = nextX;
            y = nextY;
        }

        // Runs before the area test, because a dropped contour must leave the working grid too;
        // otherwise the next search would find it again forever.
        FillContourRegion(working, outVertices);
        // Without growing, a lone pixel encloses area 1 and is dropped, while a block of 2 by 2
        // pixels encloses exactly 4 and is kept.
        if (std::fabs(area) < 4.0)
            continue;
        if ((outKind == Outline::kOuter && area < 0.0) || (outKind == Outline::kHole && area > 0.0))
            std::reverse(outVertices.begin(), outVertices.end());
        outArea = static_cast<float>(std::fabs(area));
        return true;
    }
}

OutlineGenerator::OutlineGenerator() : m_Outlines(kMemDefault), m_Reference(kMemDefault), m_Working(kMemDefault) {}

void OutlineGenerator::GenerateOutlines(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, bool detectHoles,
                                        float reduction, float offset, int growDistance, Outline::SimplifyMode simplificationMode)
{
    m_Outlines.clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    // Both grids must start out identical: tracing eats the second, and the first decides each
    // contour's kind.
    BuildCornerGrid(pixels, width, height, alphaThreshold, growDistance, m_Reference);
    BuildCornerGrid(pixels, width, height, alphaThreshold, growDistance, m_Working);

    const bool automatic = reduction < 0.0f;
    float areaSum = 0.0f;
    OutlineVertexList traced(kMemTempAlloc);
    float area = 0.0f;
    Outline::Kind kind = Outline::kOuter;
    while (TraceNextContour(m_Working, m_Reference, traced, area, kind))
    {
        // With automatic reduction, holes under a quarter of the image are dropped, for example
        // below 2500 in a 100 by 100 image. Their region has already been flipped, so shapes
        // inside a dropped hole are still traced.
        if (kind == Outline::kHole &&
            (!detectHoles || (automatic && area < 0.25f * static_cast<float>(width) * static_cast<float>(height))))
            continue;
        Outline outline;
        outline.vertices.assign(traced.begin(), traced.end());
        outline.width = width;
        outline.height = height;
        outline.kind = kind;
        outline.area = area;
        areaSum += kind == Outline::kOuter ? area : -area;
        outline.SimplifyCorners(offset);
        outline.ComputeClipRect();
        // Simplify starts from this copy, so it has to be taken after the corners are cut and
        // pushed outward.
        outline.saved.assign(outline.vertices.begin(), outline.vertices.end());
        m_Outlines.push_back(std::move(outline));
    }

    if (automatic && !m_Outlines.empty())
    {
        // Counts n - 2 triangles for an outer outline of n vertices and 2 for each hole. One
        // outline with 26 vertices and area 12288 gives 1 - 5.0 / 24, a reduction of about 0.79;
        // more area per triangle lowers the reduction and keeps more vertices. This needs the
        // totals of all outlines, hence a separate loop for simplifying.
        float total = 0.0f;
        for (const Outline& outline : m_Outlines)
            total += outline.kind == Outline::kHole ? 2.0f : static_cast<float>(outline.vertices.size()) - 2.0f;
        const float automaticReduction = 1.0f - (areaSum * 0.00040690103f) / total;
        // 0 / 0 yields NaN, which clamp would pass through, so it is turned into no reduction.
        reduction = std::isnan(automaticReduction) ? 0.0f : std::clamp(automaticReduction, 0.0f, 1.0f);
    }
    for (Outline& outline : m_Outlines)
    {
        outline.Simplify(simplificationMode, reduction);
        for (OutlineVertex& vertex : outline.vertices)
        {
            // Halves round towards positive infinity: 2.5 becomes 3 and -0.5 becomes 0.
            vertex.x = std::floor(vertex.x + 0.5f);
            vertex.y = std::floor(vertex.y + 0.5f);
        }
    }
}

bool OutlineGenerator::TessellateOutlines(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices, bool round) const
{
    outVertices.clear();
    outIndices.clear();
    // No tessellator without the library (said once).
    const Tess2Functions* tess2 = GetTess2();
    TESStesselator* tessellator = tess2 != nullptr ? tess2->newTess(nullptr) : nullptr;
    if (tessellator == nullptr)
    {
        MORIX_LOG_ERROR("Outline tessellation failed: the tessellator could not be created");
        return false;
    }
    OutlineVertexList contour(kMemTempAlloc);
    for (const Outline& outline : m_Outlines)
    {
        // Works on a copy, so the stored outlines keep their collinear points. The stride passed
        // below is the whole vertex record, of which the tessellator reads the leading x and y.
        contour.assign(outline.vertices.begin(), outline.vertices.end());
        RemoveCollinearPoints(contour);
        if (!contour.empty())
            tess2->addContour(tessellator, 2, contour.data(), static_cast<int>(sizeof(OutlineVertex)), static_cast<int>(contour.size()));
    }
    // Asks for polygons of at most 3 corners with 2 coordinates per vertex.
    tess2->tesselate(tessellator, kTessWindingNonZero, kTessPolygons, 3, 2, nullptr);

    const float* points = tess2->getVertices(tessellator);
    const int pointCount = tess2->getVertexCount(tessellator);
    const int* elements = tess2->getElements(tessellator);
    const int elementCount = tess2->getElementCount(tessellator);
    bool fits = true;
    WeldedVertexIndex welded(kMemTempAlloc);
    for (int element = 0; element < elementCount && fits && points != nullptr && elements != nullptr; ++element)
    {
        for (int corner = 0; corner < 3; ++corner)
        {
            const int index = elements[element * 3 + corner];
            if (index == kTessUndefined || index < 0 || index >= pointCount)
                continue;
            const Vector2f point(points[index * 2], points[index * 2 + 1]);
            const size_t found = welded.Find(outVertices, point);
            if (found == outVertices.size())
            {
                // 16-bit indices address 65536 vertices: more would wrap onto others.
                if (found > 0xFFFF)
                {
                    fits = false;
                    break;
                }
                outVertices.push_back(point);
                welded.Add(point, found);
            }
            // Correct for both cases: a new vertex was just stored at position found.
            outIndices.push_back(static_cast<uint16_t>(found));
        }
    }
    // Only now, since points and elements belong to the tessellator and are read throughout the
    // loop.
    tess2->deleteTess(tessellator);
    if (!fits)
    {
        MORIX_LOG_ERROR("Outline tessellation needs more than 65536 vertices; 16-bit indices cannot address them");
        outVertices.clear();
        outIndices.clear();
        return false;
    }
    // Rounding follows welding, so vertices that land on the same whole pixel stay separate and
    // the indices remain valid.
    if (round)
    {
        for (Vector2f& point : outVertices)
        {
            point.x = std::floor(point.x + 0.5f);
            point.y = std::floor(point.y + 0.5f);
        }
    }
    return true;
}

bool OutlineGenerator::GetOutlinesBounds(Rectf& out) const
{
    if (m_Outlines.empty())
        return false;
    // Joins the clip rectangles rather than the vertices. With no outlines, out is left untouched.
    float minX = m_Outlines[0].clipXMin, minY = m_Outlines[0].clipYMin;
    float maxX = m_Outlines[0].clipXMax, maxY = m_Outlines[0].clipYMax;
    for (const Outline& outline : m_Outlines)
    {
        minX = std::min(minX, outline.clipXMin);
        minY = std::min(minY, outline.clipYMin);
        maxX = std::max(maxX, outline.clipXMax);
        maxY = std::max(maxY, outline.clipYMax);
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

void OutlineGenerator::CopyOutlineWithoutCollinearPoints(int index, Outline& out) const
{
    // On a bad index the error is logged and out keeps its previous content.
    if (index < 0 || index >= GetOutlineCount())
    {
        MORIX_LOG_ERROR("Outline index %d is out of range (%d outlines)", index, GetOutlineCount());
        return;
    }
    out = m_Outlines[static_cast<size_t>(index)];
    RemoveCollinearPoints(out.vertices);
}

void GenerateSpriteOutlines(OutlineGenerator& generator, const uint8_t* pixels, int width, int height, uint8_t alphaTolerance,
                            bool detectHoles, int extrude, float detail)
{
    // 0 grows by one pixel; a negative extrude, like one above the limit, by 32.
    const int grow = extrude == 0 ? 1 : (extrude < 0 ? 32 : std::min(extrude, 32));
    // Detail 1 gives reduction 0, detail 0.25 gives 0.75, and values above 1 act as 1. A negative
    // detail passes through unchanged, as GenerateOutlines tests only its sign.
    const float reduction = detail < 0.0f ? detail : 1.0f - std::clamp(detail, 0.0f, 1.0f);
    generator.GenerateOutlines(pixels, width, height, alphaTolerance, detectHoles, reduction, 1.0f, grow, Outline::kSimplifyRemoveCheapest);
}
} // namespace morix
