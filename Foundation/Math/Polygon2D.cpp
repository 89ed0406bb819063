/*
 * Fills, edits and searches a set of 2D point paths held in one list. The filling methods settle
 * the number of paths through SetPathCount, which hands the list's memory label to new paths, and
 * then write or copy the points in. The two searches scan paths and points in stored order, and
 * write their outputs only when they return true.
 */
#include "Foundation/Math/Polygon2D.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
bool IsNonFinite(float value)
{
    // An exponent with all bits set means infinity or NaN. Testing the bits also works under
    // floating-point options that let the compiler assume such values never occur.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

void CopyPoints(Polygon2DPath& path, const Vector2f* points, size_t count)
{
    if (path.capacity() < count)
        path.reserve(count);
    path.assign(points, points + count);
}
} // namespace

SpriteShapeSource::~SpriteShapeSource() = default;

Polygon2D::Polygon2D(MemoryLabel label) : m_Paths(label) {}

void Polygon2D::SetPathCount(size_t count)
{
    const size_t before = m_Paths.size();
    if (m_Paths.capacity() < count)
        m_Paths.reserve(count);
    m_Paths.resize(count, true);
    // Only paths added by this call are labelled: growing from 2 to 5 touches paths 2, 3 and 4,
    // and shrinking touches none.
    for (size_t i = before; i < count; ++i)
        m_Paths[i].SetLabel(m_Paths.GetLabel());
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    SetPathCount(1);
    CopyPoints(m_Paths[0], points, count);
}

void Polygon2D::SetPath(int index, const Polygon2DPath& points)
{
    if (m_Paths.empty() && index == 0)
        SetPathCount(1);
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
    {
        MORIX_LOG_ERROR("Failed setting path. Index is out of bounds.");
        return;
    }
    Polygon2DPath& path = m_Paths[static_cast<size_t>(index)];
    // The old storage goes first, so points must not refer to the path being replaced. The label
    // is set while the path is empty, before the copy allocates.
    path.ReleaseStorage();
    path.SetLabel(m_Paths.GetLabel());
    CopyPoints(path, points.data(), points.size());
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    if (&other == this)
        return;
    if (other.m_Paths.empty())
    {
        m_Paths.ReleaseStorage();
        return;
    }
    // Paths that already exist are overwritten in place, and added ones take this polygon's label,
    // not the label of other.
    SetPathCount(other.m_Paths.size());
    for (size_t i = 0; i < m_Paths.size(); ++i)
        CopyPoints(m_Paths[i], other.m_Paths[i].data(), other.m_Paths[i].size());
}

void Polygon2D::SetDefaultSquare()
{
    SetPathCount(1);
    Polygon2DPath& path = m_Paths[0];
    path.reserve(path.size() + 4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset)
{
    m_Paths.ReleaseStorage();
    SetPathCount(1);
    // Without sides the polygon still ends up with one path, which is empty.
    if (sides <= 0)
        return;
    Polygon2DPath& path = m_Paths[0];
    // The elements start out uninitialised; the loop below writes each of them.
    path.resize_uninitialized(static_cast<size_t>(sides), true);
    // The angle is accumulated step by step, as the stored shapes were made.
    const float step = 6.2831855f / static_cast<float>(sides);
    float angle = 0.0f;
    for (int i = 0; i < sides; ++i)
    {
        // Subtracting the sine makes the points run counter-clockwise. Four sides with scale (1,
        // 1) and no offset give about (0, 1), (-1, 0), (0, -1), (1, 0).
        path[static_cast<size_t>(i)] = Vector2f(offset.x - std::sin(angle) * scale.x, offset.y + std::cos(angle) * scale.y);
        angle += step;
    }
}

void Polygon2D::ClearNonFinitePoints()
{
    for (Polygon2DPath& path : m_Paths)
    {
        for (Vector2f& point : path)
        {
            // One bad coordinate resets the whole point, so (NaN, 5) becomes (0, 0). Points are
            // replaced and not removed, which keeps counts and indices stable.
            if (IsNonFinite(point.x) || IsNonFinite(point.y))
                point = Vector2f(0.0f, 0.0f);
        }
    }
}

void Polygon2D::GenerateFromSprite(const SpriteShapeSource& sprite, const Vector2f& offset, uint8_t alphaTolerance, bool detectHoles,
                                   float detail)
{
    m_Paths.ReleaseStorage();
    // A stored physics shape wins outright; alphaTolerance, detectHoles and detail count only when
    // it is empty.
    const Polygon2DPathList& shape = sprite.GetPhysicsShape();
    if (!shape.empty())
    {
        SetPathCount(shape.size());
        for (size_t i = 0; i < shape.size(); ++i)
            CopyPoints(m_Paths[i], shape[i].data(), shape[i].size());
    }
    else
    {
        // The outlines are built in a temporary list and then copied, so that the kept paths are
        // allocated under this polygon's label.
        Polygon2DPathList generated(kMemTempAlloc);
        sprite.GenerateOutline(alphaTolerance, detectHoles, generated, 0, detail);
        SetPathCount(generated.size());
        for (size_t i = 0; i < generated.size(); ++i)
            CopyPoints(m_Paths[i], generated[i].data(), generated[i].size());
    }
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Polygon2DPath& path : m_Paths)
    {
        for (Vector2f& point : path)
            point = point + offset;
    }
}

bool Polygon2D::FindNearestPoint(const Vector2f& position, int& outPath, int& outPoint, float& outDistance) const
{
    float best = 3.4028235e38f;
    bool found = false;
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        const Polygon2DPath& path = m_Paths[p];
        for (size_t i = 0; i < path.size(); ++i)
        {
            const Vector2f d = path[i] - position;
            const float distanceSq = d.x * d.x + d.y * d.y;
            // Squared distances order the points just as distances do, so one square root at the
            // end is enough. A NaN distance fails the comparison and is passed over.
            if (distanceSq < best)
            {
                best = distanceSq;
                outPath = static_cast<int>(p);
                outPoint = static_cast<int>(i);
                found = true;
            }
        }
    }
    if (found)
        outDistance = std::sqrt(best);
    return found;
}

bool Polygon2D::FindNearestEdge(const Vector2f& position, int& outPath, int& outStart, int& outEnd, float& outDistance, bool closed) const
{
    float best = 3.4028235e38f;
    bool found = false;
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        const Polygon2DPath& path = m_Paths[p];
        const size_t n = path.size();
        // An empty path must be skipped here: n - 1 would wrap around to a huge unsigned count,
        // and % n would divide by zero.
        if (n == 0)
            continue;
        // A single point has no edge when open; when closed it has the edge 0 -> 0, which is
        // measured as a point.
        const size_t edges = closed ? n : n - 1;
        for (size_t j = 0; j < edges; ++j)
        {
            const Vector2f& a = path[j];
            const Vector2f& b = path[(j + 1) % n];
            const Vector2f ab = b - a;
            const float length = std::sqrt(ab.x * ab.x + ab.y * ab.y);
            // Edges too short to normalise keep their raw vector, which avoids a division by zero;
            // the nearest point then stays practically at a.
            const Vector2f direction = length > 0.00001f ? Vector2f(ab.x / length, ab.y / length) : ab;
            const Vector2f ap = position - a;
            // t is the distance along the edge of the projected position, limited to the segment.
            // For a = (0, 0), b = (4, 0) and position (6, 3), t goes from 6 to 4, the nearest
            // point is (4, 0) and the distance is about 3.61.
            float t = ap.x * direction.x + ap.y * direction.y;
            if (t < 0.0f)
                t = 0.0f;
            else if (t > length)
                t = length;
            const Vector2f nearest(a.x + direction.x * t, a.y + direction.y * t);
            const Vector2f d = position - nearest;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y);
            if (distance < best)
            {
                best = distance;
                outPath = static_cast<int>(p);
                outStart = static_cast<int>(j);
                outEnd = static_cast<int>((j + 1) % n);
                found = true;
            }
        }
    }
    if (found)
        outDistance = best;
    return found;
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const Polygon2DPath& path : m_Paths)
        total += path.size();
    return total;
}
} // namespace morix
