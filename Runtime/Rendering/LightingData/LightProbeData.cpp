/*
 * Looks up probe sets by hash, and finds the cell of a tetrahedralized light probe set that a
 * position falls in, with the weights of its corners. A search puts raw pointers to the data in a
 * view and walks from the caller's starting cell, crossing to the neighbour of the smallest weight
 * while a weight is negative. Hull cells have a triangle of probes instead of four, and first
 * solve a polynomial for how far its corners move along their rays. The hash lookup must be built
 * before it is searched, since the search relies on its sorted order.
 */
#include "Runtime/Rendering/LightingData/LightProbeData.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Vector4.h"

namespace morix
{
bool LightProbeData::GetPosition(int32_t index, const Vector3f*& position) const
{
    // The unsigned comparison also rejects negative indices, as -1 becomes 4294967295. On failure
    // the caller's pointer keeps its old value.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Positions.size()))
        return false;
    position = &m_Positions[static_cast<size_t>(index)];
    return true;
}

// The view borrows the arrays, so it holds only while they are neither resized nor destroyed.
LightProbeSetView MakeLightProbeSetView(const LightProbeData& data)
{
    LightProbeSetView view;
    view.positions = data.m_Positions.data();
    view.positionCount = static_cast<int32_t>(data.m_Positions.size());
    view.hullRays = data.m_Tetrahedralization.m_HullRays.data();
    view.hullRayCount = static_cast<int32_t>(data.m_Tetrahedralization.m_HullRays.size());
    view.tetrahedra = data.m_Tetrahedralization.m_Tetrahedra.data();
    view.tetrahedronCount = static_cast<int32_t>(data.m_Tetrahedralization.m_Tetrahedra.size());
    view.probeCount = view.positionCount;
    return view;
}

void BuildProbeSetLookup(const LightProbeData& data, ProbeSetLookup& lookup)
{
    lookup.clear();
    lookup.reserve(data.m_ProbeSets.size());
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        lookup.push_back(ProbeSetLookupEntry{set.m_Hash, set});
    // The order that the binary search needs. Entries with equal hashes all stay, in no guaranteed
    // order among themselves.
    std::sort(lookup.begin(), lookup.end(), [](const ProbeSetLookupEntry& a, const ProbeSetLookupEntry& b) { return a.key < b.key; });
}

int32_t FindProbeSetOffset(const ProbeSetLookup& lookup, const Hash128& hash)
{
    const ProbeSetLookupEntry* found = std::lower_bound(
        lookup.begin(), lookup.end(), hash, [](const ProbeSetLookupEntry& entry, const Hash128& key) { return entry.key < key; });
    // The search stops at the first entry not below the hash, which can be the end or a larger
    // key, so both are tested before the offset is read.
    return found != lookup.end() && found->key == hash ? found->value.m_Offset : -1;
}
} // namespace morix

namespace morix
{
namespace
{
constexpr float kTwoPiAsFloat = 6.2831854820251465f;
constexpr float kFourPiAsFloat = 12.566370964050293f;

bool ProbeInRange(const LightProbeSetView& data, int32_t probe) { return probe >= 0 && probe < data.positionCount; }

// The smallest non-negative root of t^3 + a t^2 + b t + c, or the largest root when all are
// negative; worked in double.
float SolveCubic(double a, double b, double c)
{
    // Substituting t = x - q removes the square term and leaves x^3 + 3 r x + 2 u = 0. The sign of
    // d then separates one real root (positive) from three, counted with multiplicity.
    const double q = a / 3.0;
    const double r = b / 3.0 - q * q;
    const double u = c / 2.0 + q * q * q - q * b / 2.0;
    const double d = r * r * r + u * u;
    if (d > 0.0)
    {
        const double s = std::sqrt(d) - u;
        const double root = s > 0.0 ? std::cbrt(s) : -std::cbrt(-s);
        return static_cast<float>(root - r / root - q);
    }
    // With d not positive, r cannot be positive, so the square root is real. A zero here must
    // leave early, because rho and m are divisors below.
    const double rho = std::sqrt(-r * r * r);
    // A triple root.
    if (rho == 0.0)
        return static_cast<float>(-q);
    // Rounding can push the ratio just past 1, where acos would give NaN.
    const double theta = std::acos(std::clamp(-u / rho, -1.0, 1.0));
    const double m = std::cbrt(rho);
    const double k = m - r / m;
    const double phases[3] = {0.0, double(kTwoPiAsFloat), double(kFourPiAsFloat)};
    double roots[3];
    for (int j = 0; j < 3; ++j)
        roots[j] = k * std::cos((theta + phases[j]) / 3.0) - q;
    // Starting from the largest root lets the loop only lower it to a non-negative one. For t^3 -
    // 6 t^2 + 11 t - 6 the roots come out as 3, 1 and 2, and 1 is returned.
    double t = std::max(roots[0], std::max(roots[1], roots[2]));
    for (double root : roots)
        if (root >= 0.0)
            t = std::min(t, root);
    return static_cast<float>(t);
}

// a t^2 + b t + c = 0 in single precision.
float SolveQuadratic(float a, float b, float c)
{
    // A tiny leading coefficient would blow up the division, so the equation is treated as linear,
    // or answered with 0 when b is tiny too.
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    return (std::sqrt(discriminant) - b) * (0.5f / a);
}

// Twice the signed area of the triangle in the plane of the two kept axes.
float PlaneArea(const Vector3f& p, const Vector3f& q, const Vector3f& r, int first, int second)
{
    return (q[first] - p[first]) * (r[second] - p[second]) - (r[first] - p[first]) * (q[second] - p[second]);
}

// The weights of the position in the cell; false when the cell names probes outside the set.
bool EvaluateCell(const LightProbeSetView& data, const Tetrahedron& cell, const Vector3f& p, float w[4], float& rayParameter)
{
    for (int k = 0; k < 3; ++k)
        if (!ProbeInRange(data, cell.indices[k]))
            return false;
    if (cell.indices[3] >= 0)
    {
        if (!ProbeInRange(data, cell.indices[3]))
            return false;
        // Weights are taken relative to the fourth corner: at that corner d is zero and the
        // weights are (0, 0, 0, 1). The ray parameter is left untouched for such cells.
        const Vector3f d = p - data.positions[cell.indices[3]];
        for (int r = 0; r < 3; ++r)
            w[r] = cell.Element(r, 0) * d.x + cell.Element(r, 1) * d.y + cell.Element(r, 2) * d.z;
        w[3] = 1.0f - w[0] - w[1] - w[2];
        return true;
    }
    const Vector3f& v0 = data.positions[cell.indices[0]];
    const Vector3f& v1 = data.positions[cell.indices[1]];
    const Vector3f& v2 = data.positions[cell.indices[2]];
    const float side = Dot(Cross(v2 - v0, v1 - v0), p - v0);
    rayParameter = side;
    if (side < 0.0f)
    {
        // Inside the hull: the step goes to the inner tetrahedron behind the triangle.
        w[0] = w[1] = w[2] = 0.0f;
        // As the only negative weight, this makes the walk leave through neighbour 3.
        w[3] = -1.0f;
        return true;
    }
    float coefficients[3];
    for (int r = 0; r < 3; ++r)
        coefficients[r] = cell.Element(r, 0) * p.x + cell.Element(r, 1) * p.y + cell.Element(r, 2) * p.z + cell.Element(r, 3);
    // A fourth index of -1 marks a cubic hull cell; any lower value selects the quadratic.
    const float t = cell.indices[3] == -1 ? SolveCubic(coefficients[0], coefficients[1], coefficients[2])
                                          : SolveQuadratic(coefficients[0], coefficients[1], coefficients[2]);
    rayParameter = t;
    Vector3f moved[3];
    for (int k = 0; k < 3; ++k)
    {
        const int32_t probe = cell.indices[k];
        if (data.hullRays == nullptr || probe >= data.hullRayCount)
            return false;
        moved[k] = data.positions[probe] + data.hullRays[probe] * t;
    }
    // Barycentric coordinates in the coordinate plane the moved triangle covers most.
    const Vector3f n = Cross(moved[1] - moved[0], moved[2] - moved[0]);
    // Dropping the axis of the largest normal component keeps the projected triangle, and so the
    // divisor below, as large as possible.
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    int first = 0, second = 1;
    if (nx >= ny && nx >= nz)
        first = 1, second = 2;
    else if (ny >= nz)
        first = 0, second = 2;
    const float whole = PlaneArea(moved[0], moved[1], moved[2], first, second);
    // Twice-area factors and signs cancel in the ratio. For corners (0,0), (4,0), (0,4) and p =
    // (1,1) the areas are 8 and 4 of 16, giving weights 0.5, 0.25 and 0.25.
    w[0] = PlaneArea(p, moved[1], moved[2], first, second) / whole;
    w[1] = PlaneArea(p, moved[2], moved[0], first, second) / whole;
    w[2] = 1.0f - w[0] - w[1];
    w[3] = 0.0f;
    return true;
}

// Across the face opposite the smallest weight; ties go to the higher vertex.
int NeighbourOfSmallestWeight(const float w[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    if (w[2] < w[3])
        return 2;
    return 3;
}
} // namespace

bool FindTetrahedronWeights(const LightProbeSetView& data, const Vector3f& position, int32_t& tetrahedron, float weights[4],
                            float& rayParameter)
{
    const int32_t count = data.tetrahedra != nullptr ? data.tetrahedronCount : 0;
    if (tetrahedron < 0 || tetrahedron >= count)
        tetrahedron = 0;
    // An empty set succeeds with cell 0 and leaves the weights and ray parameter as the caller
    // passed them.
    if (count <= 0)
        return true;
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    // At most one evaluation per cell in the set bounds the walk. When it stops on the last one or
    // on an oscillation, it reports success though weights may still be negative.
    for (int32_t evaluated = 0; evaluated < count; ++evaluated)
    {
        const Tetrahedron& cell = data.tetrahedra[tetrahedron];
        if (!EvaluateCell(data, cell, position, weights, rayParameter))
        {
            tetrahedron = -1;
            return false;
        }
        // A NaN weight counts as negative.
        const bool inside = weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f;
        // Oscillating between two cells: the walk settles on this one.
        if (inside || tetrahedron == beforePrevious || evaluated + 1 == count)
            return true;
        const int32_t next = cell.neighbors[NeighbourOfSmallestWeight(weights)];
        if (next < 0 || next >= count)
        {
            tetrahedron = -1;
            return false;
        }
        // Remembering two steps exposes a walk A, B, A: on the third evaluation beforePrevious is
        // A again.
        beforePrevious = previous;
        previous = tetrahedron;
        tetrahedron = next;
    }
    return true;
}

bool FindTetrahedronWeights(const LightProbeData& data, const Vector3f& position, int32_t& tetrahedron, Vector4f& weights,
                            float& rayParameter)
{
    const LightProbeSetView view = MakeLightProbeSetView(data);
    // The caller's weights are copied in first, so they survive a search that evaluates no cell.
    float found[4] = {weights.x, weights.y, weights.z, weights.w};
    const bool ok = FindTetrahedronWeights(view, position, tetrahedron, found, rayParameter);
    weights = Vector4f(found[0], found[1], found[2], found[3]);
    return ok;
}
} // namespace morix
