/*
 * Replaces polygons that overlap a hull by the convex pieces left outside it. The clipped outline
 * serves only as a guide: its tags tell the triangulation which polygon sides the cut already
 * follows and which plane made each remaining side, so outline and tags must stay the same length
 * throughout. Hulls are applied one after another to the same mesh, and polys and polySource have
 * to be rearranged together at each step.
 */
#include "Modules/AI/NavMesh/Carving/PolygonCarving.h"

#include <algorithm>
#include <cmath>

namespace morix
{
namespace
{
// How far a corner turns, seen from above; positive for the winding of tile polygons.
float Turn(const Vector3f& p, const Vector3f& v, const Vector3f& q) { return (v.z - p.z) * (q.x - p.x) - (v.x - p.x) * (q.z - p.z); }

// Covers repeated points as well as collinear ones, since either makes the cross product zero.
bool ZeroArea(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return Cross(b - a, c - a) == Vector3f::zero; }

void AddTriangle(CarvePieces& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    CarveOutline& piece = pieces.emplace_back(kMemTempAlloc);
    piece.reserve(3);
    piece.push_back(a);
    piece.push_back(b);
    piece.push_back(c);
}

bool Lists(const CarveHull& hull, int32_t source) { return std::find(hull.polys.begin(), hull.polys.end(), source) != hull.polys.end(); }
} // namespace

bool CarveMeshWithHulls(CarveMesh& mesh, const dynamic_array<CarveHull>& hulls)
{
    bool cut = false;
    CarveOutline outline(kMemTempAlloc), uncut(kMemTempAlloc);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    CarvePieces pieces(kMemTempAlloc);
    pieces.reserve(12);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (const CarveHull& hull : hulls)
    {
        if (hull.polys.empty())
            continue;
        // Fixed before the loop: pieces appended during this hull already lie outside it and are
        // first visited by the next hull.
        const size_t n = mesh.polys.size();
        size_t retired = 0;
        for (size_t k = 0; k < n && !mesh.Overflowed(); ++k)
        {
            if (!Lists(hull, mesh.polySource[k]))
                continue;
            mesh.GetPolyVertices(outline, mesh.polys[k]);
            tags.resize_uninitialized(outline.size());
            for (size_t i = 0; i < tags.size(); ++i)
                tags[i] = uint16_t(i);
            ClipPolygonToHull(mesh, outline, hull, tags);
            // Nothing in common with the hull, so the polygon stays. One lying wholly inside goes
            // on, yields no pieces and disappears.
            if (outline.empty())
                continue;
            // Fetched again because the clip has overwritten the first copy.
            mesh.GetPolyVertices(uncut, mesh.polys[k]);
            TriangulateRemainder(mesh, pieces, uncut, outline, tags, hull);
            MergePolygonList(pieces);
            // Read before the slot is overwritten below, as every piece inherits it.
            const int32_t source = mesh.polySource[k];
            // The cut polygon's slot takes the front polygon; the front slots go at the end.
            if (k != retired)
            {
                // The front polygon has been visited already, as retired never exceeds k, so
                // moving it skips nothing. With five polygons and 1 and 3 cut, slot 1 takes
                // polygon 0, slot 3 takes it over from slot 1, and dropping two front slots leaves
                // 2, 0, 4.
                mesh.polys[k] = mesh.polys[retired];
                mesh.polySource[k] = mesh.polySource[retired];
            }
            ++retired;
            for (const CarveOutline& piece : pieces)
            {
                indices.clear();
                for (const Vector3f& v : piece)
                {
                    const int32_t index = mesh.FindOrAddVertex(v);
                    if (index < 0)
                        break;
                    indices.push_back(uint16_t(index));
                }
                if (indices.size() != piece.size())
                    break; // the mesh is full; the carve job leaves the tile as it was
                mesh.AddCarvedPoly(indices.data(), int(indices.size()), source);
            }
            cut = true;
        }
        // One erase per hull removes all the retired slots; polygon order is not preserved.
        mesh.polys.erase(mesh.polys.begin(), mesh.polys.begin() + retired);
        mesh.polySource.erase(mesh.polySource.begin(), mesh.polySource.begin() + retired);
    }
    return cut;
}

void ClipPolygonToHull(const CarveMesh& mesh, CarveOutline& outline, const CarveHull& hull, dynamic_array<uint16_t>& tags)
{
    const float t = mesh.GetTolerance();
    dynamic_array<float> distances(kMemTempAlloc);
    CarveOutline emitted(kMemTempAlloc);
    dynamic_array<uint16_t> emittedTags(kMemTempAlloc);
    for (size_t j = 0; j < hull.planes.size(); ++j)
    {
        const size_t n = outline.size();
        if (n <= 1)
            return; // a single vertex is not clipped further
        const CarvePlane& plane = hull.planes[j];
        const uint16_t planeTag = uint16_t(kHullPlaneTag | (j & 0x7FFF));
        distances.resize_uninitialized(n);
        bool anyOutside = false, allOutside = true;
        for (size_t i = 0; i < n; ++i)
        {
            float d = Dot(plane.normal, outline[i]) + plane.distance;
            // Snapping to 0 keeps a vertex almost on the plane from producing a crossing right
            // beside it, since both crossing branches need nonzero distances.
            if (std::fabs(d) < t)
                d = 0.0f;
            distances[i] = d;
            anyOutside |= d > 0.0f;
            allOutside &= d > 0.0f;
        }
        if (!anyOutside)
            continue;
        if (allOutside)
        {
            outline.clear();
            tags.clear();
            return;
        }
        emitted.clear();
        emittedTags.clear();
        for (size_t i = 0; i < n; ++i)
        {
            const size_t previous = i == 0 ? n - 1 : i - 1;
            const float dp = distances[previous], dc = distances[i];
            if (dp > 0.0f && dc < 0.0f)
            {
                const float s = -dc / (dp - dc);
                emitted.push_back(outline[i] + (outline[previous] - outline[i]) * s);
                // Coming back inside, the side that ends at this crossing runs along the plane.
                // For a square with corners 1 and 2 outside plane 0, the tags become 0, 1, 0x8000,
                // 3.
                emittedTags.push_back(planeTag);
            }
            else if (dp < 0.0f && dc > 0.0f)
            {
                const float s = -dp / (dc - dp);
                emitted.push_back(outline[previous] + (outline[i] - outline[previous]) * s);
                // Going out, the side that ends at the crossing is the first part of the side that
                // ended at vertex i, so it keeps that tag.
                emittedTags.push_back(tags[i]);
            }
            if (dc <= 0.0f)
            {
                emitted.push_back(outline[i]);
                // A vertex on the plane that is reached from outside ends a piece of the plane;
                // reached from inside or along the plane, it keeps its own tag.
                emittedTags.push_back(dc == 0.0f && dp > 0.0f ? planeTag : tags[i]);
            }
        }
        outline.assign(emitted.begin(), emitted.end());
        tags.assign(emittedTags.begin(), emittedTags.end());
    }
}

void TriangulateRemainder(const CarveMesh& mesh, CarvePieces& pieces, const CarveOutline& uncut, const CarveOutline& clipped,
                          const dynamic_array<uint16_t>& tags, const CarveHull& hull)
{
    pieces.clear();
    const size_t n = uncut.size(), m = clipped.size();
    if (n == 0 || m == 0)
        return;
    // Side b of the uncut outline runs from vertex b - 1 to vertex b; a side the cut's border
    // follows is done.
    dynamic_array<uint8_t> done(kMemTempAlloc);
    done.resize_initialized(n, 0);
    // A side followed even partly by the cut has its rest covered by the plane triangles below, so
    // no fan may use it.
    for (size_t i = 0; i < m; ++i)
        if ((tags[i] & kHullPlaneTag) == 0 && tags[i] < n)
            done[tags[i]] = 1;
    auto at = [&](size_t k) -> const Vector3f& { return uncut[k % n]; };
    // The cut is a single point, so the remainder is the whole polygon, fanned around that point.
    // Sides in line with the point give no area and are left out.
    if (m == 1)
    {
        for (size_t i = 1; i <= n; ++i)
            if (!ZeroArea(clipped[0], at(i - 1), at(i)))
                AddTriangle(pieces, clipped[0], at(i - 1), at(i));
        return;
    }

    const float t = mesh.GetTolerance();
    dynamic_array<int32_t> endFar(kMemTempAlloc), startFar(kMemTempAlloc);
    // For cut vertex i, endFar is the far corner chosen for the side ending there and startFar the
    // one for the side starting there; -1 means that side has none.
    endFar.resize_initialized(m, -1);
    startFar.resize_initialized(m, -1);
    for (size_t i = 0; i < m; ++i)
    {
        if ((tags[i] & kHullPlaneTag) == 0)
            continue;
        const size_t planeIndex = tags[i] & ~kHullPlaneTag;
        if (planeIndex >= hull.planes.size())
            continue;
        const CarvePlane& plane = hull.planes[planeIndex];
        int32_t far = -1;
        // Starting at the tolerance, a plane the polygon does not pass by more than that gets no
        // far corner. On a tie the first corner wins.
        float farthest = t;
        for (size_t k = 0; k < n; ++k)
        {
            const float d = Dot(plane.normal, uncut[k]) + plane.distance;
            if (d > farthest)
            {
                far = int32_t(k);
                farthest = d;
            }
        }
        if (far < 0)
            continue;
        const size_t before = (i + m - 1) % m;
        endFar[i] = far;
        startFar[before] = far;
        // The base runs backwards because the remainder lies on the other side of the cut. Both
        // far entries are set even when this triangle is empty, since the fans start from them.
        if (!ZeroArea(clipped[i], clipped[before], uncut[size_t(far)]))
            AddTriangle(pieces, clipped[i], clipped[before], uncut[size_t(far)]);
    }

    for (size_t j = 0; j < m; ++j)
    {
        // Each step marks a side done, so neither fan takes more than n steps.
        if (endFar[j] >= 0)
        {
            // Fills the gap around cut vertex j by walking the polygon's sides forwards from one
            // far corner to the other. In the square example the plane triangle uses corner 1,
            // then this walk adds the triangle over side 2 and stops at side 3, which is done.
            size_t k = size_t(endFar[j]);
            for (size_t steps = 0; steps < n && int32_t(k) != startFar[j]; ++steps)
            {
                const size_t next = (k + 1) % n;
                if (done[next])
                    break;
                if (ZeroArea(clipped[j], uncut[k], uncut[next]))
                    break;
                AddTriangle(pieces, clipped[j], uncut[k], uncut[next]);
                done[next] = 1;
                k = next;
            }
        }
        if (startFar[j] >= 0)
        {
            // Walks backwards from the other far corner to pick up sides the forward walk left
            // when it stopped early. With equal far corners neither walk adds anything.
            size_t k = size_t(startFar[j]);
            for (size_t steps = 0; steps < n && int32_t(k) != endFar[j] && !done[k]; ++steps)
            {
                const size_t previous = (k + n - 1) % n;
                if (ZeroArea(clipped[j], uncut[previous], uncut[k]))
                    break;
                AddTriangle(pieces, clipped[j], uncut[previous], uncut[k]);
                done[k] = 1;
                k = previous;
            }
        }
    }
}

bool MergeConvexPolygons(CarveOutline& merged, const CarveOutline& a, const CarveOutline& b)
{
    merged.clear();
    const size_t na = a.size(), nb = b.size();
    // The two shared vertices are counted once, so two quads reach 4 + 4 - 2 = 6 and still pass.
    if (na < 3 || nb < 3 || na + nb - 2 > size_t(kNavMeshMaxPolygonVertices))
        return false;
    size_t si = na, sj = nb;
    for (size_t i = 0; i < na && si == na; ++i)
        for (size_t j = 0; j < nb; ++j)
            if (a[i] == b[(j + 1) % nb] && a[(i + 1) % na] == b[j])
            {
                si = i;
                sj = j;
                break;
            }
    if (si == na)
        return false;
    auto A = [&](size_t k) -> const Vector3f& { return a[(si + k) % na]; }; // A(0) = a[i]
    auto B = [&](size_t k) -> const Vector3f& { return b[(sj + k) % nb]; }; // B(0) = b[j]
    // Tests the two corners formed where the outlines join. Written as a negated comparison, it
    // also rejects a NaN.
    if (!(Turn(A(na - 1), A(0), B(2)) > 0.0f) || !(Turn(B(nb - 1), A(1), A(2)) > 0.0f))
        return false;
    // Starting each run at 1 takes each shared vertex once: A(0) equals B(1), and B(0) equals
    // A(1).
    for (size_t k = 1; k < na; ++k)
        merged.push_back(A(k));
    for (size_t k = 1; k < nb; ++k)
        merged.push_back(B(k));
    const size_t n = merged.size();
    // Turn is twice the area of the corner's triangle, not an angle, so short sides fail as well
    // as straight corners: a right angle between sides of 0.05 gives 0.0025 and is refused.
    for (size_t k = 0; k < n; ++k)
        if (!(Turn(merged[(k + n - 1) % n], merged[k], merged[(k + 1) % n]) > 0.01f))
        {
            merged.clear();
            return false;
        }
    return true;
}

void MergePolygonList(CarvePieces& pieces)
{
    CarveOutline copy(kMemTempAlloc), merged(kMemTempAlloc);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        copy.assign(pieces[i].begin(), pieces[i].end());
        // Going down from the end, an erase shifts only pieces already tried. A piece refused once
        // is not tried again after copy has grown. An empty list never gets here, so size() - 1
        // cannot wrap.
        for (size_t j = pieces.size() - 1; j > i; --j)
            if (MergeConvexPolygons(merged, copy, pieces[j]))
            {
                copy.assign(merged.begin(), merged.end());
                pieces.erase(pieces.begin() + j);
            }
        pieces[i].assign(copy.begin(), copy.end());
    }
}
} // namespace morix
