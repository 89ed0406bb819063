/*
 * Tests boxes, spheres, planes, segments and triangles against each other, and computes
 * barycentric weights. The plane tests share one rule: a shape is rejected only when it lies
 * wholly on the negative side of a single plane, so a box outside a convex set near its edges can
 * still pass. Scalar and four-lane forms of the box test add their terms in the same order, so
 * changing one means changing the others. Bad plane input is logged and answered as an
 * intersection, so nothing is culled by mistake. The functions keep no state between calls.
 */
#include "Foundation/Math/Intersection.h"

#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// n.centre + distance + abs(n).extent, summed in the same order as the four-slot form so
// that both give the same bits.
float PlaneBoxSum(const Plane& plane, const AABB& box)
{
    const Vector3f& n = plane.normal;
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const float centerDistance = n.x * c.x + n.y * c.y + n.z * c.z + plane.distance;
    const float reach = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    // This is the signed distance, for a unit normal, of the box corner furthest along the normal.
    // If even that is negative, the whole box is behind the plane.
    return centerDistance + reach;
}

// NaN compares false and so becomes 0.
float Max0(float value) { return value > 0.0f ? value : 0.0f; }
} // namespace

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Strict, so boxes that only touch do not intersect: centres 0 and 2 with extents 1 give 2
        // < 2. The negated comparison makes a NaN count as no overlap.
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Touching faces pass here, as 2 <= 2 holds for centres 0 and 2 with extents 1.
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) <= a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Only a gap on some axis rejects, so touching counts as overlap. Unlike the centre and
        // extent forms, a NaN bound does not reject.
        if (a.m_Min[axis] > b.m_Max[axis] || b.m_Min[axis] > a.m_Max[axis])
            return false;
    }
    return true;
}

bool IntersectAABBMinMax(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    // Built in a local so that out may be the same object as a or b. On a miss, out keeps its old
    // value.
    MinMaxAABB overlap;
    for (int axis = 0; axis < 3; ++axis)
    {
        overlap.m_Min[axis] = a.m_Min[axis] > b.m_Min[axis] ? a.m_Min[axis] : b.m_Min[axis];
        overlap.m_Max[axis] = a.m_Max[axis] < b.m_Max[axis] ? a.m_Max[axis] : b.m_Max[axis];
    }
    out = overlap;
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    const float reach = a.radius + b.radius;
    // Comparing squares avoids a square root. Spheres that only touch fail, and so do two
    // zero-radius spheres at the same point.
    return reach * reach > SqrMagnitude(a.center - b.center);
}

bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b)
{
    const float reach = a.radius + b.radius;
    return reach * reach >= SqrMagnitude(a.center - b.center);
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return sphere.radius * sphere.radius > SqrDistancePointAABB(sphere.center, box);
}

bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere)
{
    return sphere.radius * sphere.radius >= SqrDistancePointAABB(sphere.center, box);
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, TransformScaleType scaleKind, const Sphere& sphere)
{
    const float r = sphere.radius;
    const Vector3f axes[3] = {matrix.GetAxisX(), matrix.GetAxisY(), matrix.GetAxisZ()};
    const float lengths[3] = {Magnitude(axes[0]), Magnitude(axes[1]), Magnitude(axes[2])};

    // Non-uniform scale would turn the sphere into an ellipsoid in box space, so this branch
    // measures in the matrix's target space instead.
    if (scaleKind & kNonUniformScaleTransform)
    {
        const Vector3f toSphere = sphere.center - matrix.MultiplyPoint3(box.m_Center);
        // The box centre lies inside the sphere, which settles the answer before the axis work.
        if (r * r > Dot(toSphere, toSphere))
            return true;

        Vector3f units[3];
        // A zero-length axis is kept as it is to avoid dividing by zero.
        for (int k = 0; k < 3; ++k)
            units[k] = lengths[k] > 0.0f ? axes[k] / lengths[k] : axes[k];

        // The largest absolute cosine between two axes; 0 means that all three are perpendicular.
        float skew = std::fabs(Dot(units[0], units[1]));
        const float skew12 = std::fabs(Dot(units[1], units[2]));
        const float skew20 = std::fabs(Dot(units[2], units[0]));
        if (skew12 > skew)
            skew = skew12;
        if (skew20 > skew)
            skew = skew20;

        if (skew > 1e-4f)
        {
            // Skewed axes: the face normals are the rows of the inverse of the unit-axis
            // matrix, and the separation is taken per face, not as a Euclidean distance.
            Matrix4x4f unitAxes;
            unitAxes.SetBasis(units[0], units[1], units[2]);
            Matrix4x4f inverse;
            unitAxes.InvertAffine(inverse);
            float largestGap = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                // Row k of the inverse is perpendicular to the other two axes, which makes it the
                // normal of the faces that axis k crosses.
                const Vector3f row(inverse(k, 0), inverse(k, 1), inverse(k, 2));
                const float rowLength = Magnitude(row);
                // A degenerate row gives a zero normal, whose gap is 0, so that face never
                // separates.
                const Vector3f normal = rowLength > 1e-5f ? row / rowLength : Vector3f(0.0f, 0.0f, 0.0f);
                const float gap = Max0(std::fabs(Dot(normal, toSphere)) - std::fabs(box.m_Extent[k] * Dot(axes[k], normal)));
                if (gap > largestGap)
                    largestGap = gap;
            }
            // The largest single gap never exceeds the true distance, so this form accepts more
            // near edges and corners. Gaps of 3 and 4 count as 4 here, but as 5 in the
            // perpendicular case below.
            return r > largestGap;
        }

        // With perpendicular axes the gaps are the components of the shortest vector to the box,
        // so their squares add up: gaps 3 and 4 give 25, and a sphere of radius 5 just misses.
        float sqrGap = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const float gap = Max0(std::fabs(Dot(units[k], toSphere)) - lengths[k] * box.m_Extent[k]);
            sqrGap += gap * gap;
        }
        return r * r > sqrGap;
    }

    // Rigid or uniformly scaled: bring the sphere into the box's space.
    const float f = scaleKind != 0 ? 1.0f / lengths[0] : 1.0f;
    const Vector3f relative = sphere.center - matrix.GetPosition();
    // The axes still carry the scale, so one f normalises the axis and the other undoes the scale
    // of the offset. With scale 2 and an offset of 6 along x, the dot product is 12, f is 0.5 and
    // the local coordinate is 3. Using lengths[0] for all axes relies on the scale being uniform.
    const Vector3f local(Dot(axes[0], relative) * f * f, Dot(axes[1], relative) * f * f, Dot(axes[2], relative) * f * f);
    const float localRadius = r * f;
    return localRadius * localRadius > SqrDistancePointAABB(local, box);
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]) { return IntersectAABBPlanes(box, planes, 6); }

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount)
{
    if (planeCount <= 0)
        return true;
    if (planes == nullptr)
    {
        MORIX_LOG_ERROR("IntersectAABBPlanes: %d planes given without an array", planeCount);
        return true;
    }
    for (int i = 0; i < planeCount; ++i)
    {
        // Strict, so a box touching the plane from behind is kept, as is one whose sum is NaN.
        if (PlaneBoxSum(planes[i], box) < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBPlanesMask(const AABB& box, const Plane* planes, uint32_t planeMask)
{
    if (planeMask & 0x80000000u)
    {
        // A 32nd plane does not exist; the bit is dropped rather than read past the set.
        MORIX_LOG_ERROR("IntersectAABBPlanesMask: plane mask 0x%08X uses bit 31", planeMask);
        // Clearing the bit also lets the loop below end: bit can then pass the mask at 0x80000000,
        // instead of being shifted out to 0 and never exceeding it.
        planeMask &= 0x7FFFFFFFu;
    }
    if (planeMask != 0 && planes == nullptr)
    {
        MORIX_LOG_ERROR("IntersectAABBPlanesMask: plane mask 0x%08X given without planes", planeMask);
        return true;
    }
    // Bit k selects planes[k], so mask 5 tests planes 0 and 2. Planes whose bit is clear are not
    // read, and an empty mask accepts the box.
    for (uint32_t k = 0, bit = 1; bit <= planeMask; ++k, bit <<= 1)
    {
        if ((planeMask & bit) && PlaneBoxSum(planes[k], box) < 0.0f)
            return false;
    }
    return true;
}

namespace
{
// Boxes against Blocks plane blocks loaded once; the same arithmetic as IntersectAABBPlanesSoA.
template<int Blocks>
int32_t FilterIndexedAABBsByPlaneBlocks(const AABB* boxes, int32_t* indices, int32_t count, const PlanesSoA* planes)
{
    // The planes and their absolute normals stay in locals for the whole run, so the loop over the
    // boxes does not load them again. _mm_load_ps needs the plane arrays aligned to 16 bytes.
    __m128 nx[Blocks], ny[Blocks], nz[Blocks], ax[Blocks], ay[Blocks], az[Blocks], d[Blocks];
    // -0.0f has only the sign bit set, so andnot with it yields the absolute value.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    for (int block = 0; block < Blocks; ++block)
    {
        nx[block] = _mm_load_ps(planes[block].normalX);
        ny[block] = _mm_load_ps(planes[block].normalY);
        nz[block] = _mm_load_ps(planes[block].normalZ);
        d[block] = _mm_load_ps(planes[block].distance);
        ax[block] = _mm_andnot_ps(signMask, nx[block]);
        ay[block] = _mm_andnot_ps(signMask, ny[block]);
        az[block] = _mm_andnot_ps(signMask, nz[block]);
    }
    const __m128 zero = _mm_setzero_ps();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        const AABB& box = boxes[index];
        const __m128 cx = _mm_set1_ps(box.m_Center.x);
        const __m128 cy = _mm_set1_ps(box.m_Center.y);
        const __m128 cz = _mm_set1_ps(box.m_Center.z);
        const __m128 ex = _mm_set1_ps(box.m_Extent.x);
        const __m128 ey = _mm_set1_ps(box.m_Extent.y);
        const __m128 ez = _mm_set1_ps(box.m_Extent.z);
        __m128 rejected = zero;
        for (int block = 0; block < Blocks; ++block)
        {
            __m128 centerDistance = _mm_add_ps(_mm_mul_ps(nx[block], cx), _mm_mul_ps(ny[block], cy));
            centerDistance = _mm_add_ps(_mm_add_ps(centerDistance, _mm_mul_ps(nz[block], cz)), d[block]);
            __m128 reach = _mm_add_ps(_mm_mul_ps(ax[block], ex), _mm_mul_ps(ay[block], ey));
            reach = _mm_add_ps(reach, _mm_mul_ps(az[block], ez));
            rejected = _mm_or_ps(rejected, _mm_cmplt_ps(_mm_add_ps(centerDistance, reach), zero));
        }
        // The index is written every time, but the slot is kept only if kept advances, which
        // avoids a branch on the verdict. As kept never passes i, no unread index is overwritten.
        // If {4, 7, 9} loses 7, the list becomes {4, 9, 9} and 2 is returned; entries from kept on
        // are leftovers. The survivors keep their order.
        indices[kept] = index;
        kept += _mm_movemask_ps(rejected) == 0 ? 1 : 0;
    }
    return kept;
}
} // namespace

int32_t FilterIndexedAABBsByPlanesSoA(const AABB* boxes, int32_t* indices, int32_t count, const PlanesSoA* planes, int planeCount)
{
    // Without planes every index is kept; a negative count is reported as 0.
    if (planeCount <= 0 || count <= 0)
        return count < 0 ? 0 : count;
    if (planes == nullptr || boxes == nullptr || indices == nullptr)
    {
        MORIX_LOG_ERROR("FilterIndexedAABBsByPlanesSoA: %d planes or %d boxes given without an array", planeCount, count);
        return count;
    }
    // Rounds the plane count up to whole blocks: 6 planes give 5 / 4 = 1, hence two blocks. All
    // four lanes of the last block are tested, so lanes beyond planeCount must hold planes that
    // reject nothing.
    switch ((planeCount - 1) / 4)
    {
        case 0: return FilterIndexedAABBsByPlaneBlocks<1>(boxes, indices, count, planes);
        case 1: return FilterIndexedAABBsByPlaneBlocks<2>(boxes, indices, count, planes);
        case 2: return FilterIndexedAABBsByPlaneBlocks<3>(boxes, indices, count, planes);
        default:
        {
            // Thirteen planes or more go box by box through the single-box test, with the same
            // compaction in place.
            int32_t kept = 0;
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t index = indices[i];
                indices[kept] = index;
                kept += IntersectAABBPlanesSoA(boxes[index], planes, planeCount) ? 1 : 0;
            }
            return kept;
        }
    }
}

bool IntersectAABBPlanesSoA(const AABB& box, const PlanesSoA* planes, int planeCount)
{
    if (planeCount <= 0)
        return true;
    if (planes == nullptr)
    {
        MORIX_LOG_ERROR("IntersectAABBPlanesSoA: %d planes given without an array", planeCount);
        return true;
    }
    const __m128 cx = _mm_set1_ps(box.m_Center.x);
    const __m128 cy = _mm_set1_ps(box.m_Center.y);
    const __m128 cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x);
    const __m128 ey = _mm_set1_ps(box.m_Extent.y);
    const __m128 ez = _mm_set1_ps(box.m_Extent.z);
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    // Every block is tested and the verdicts are combined once: culling sets are a few
    // blocks, and a branch per block would be taken about half the time.
    __m128 rejected = _mm_setzero_ps();
    // The unused lanes of this last block take part in the verdict too, so they need planes that
    // reject nothing.
    const int lastBlock = (planeCount - 1) / 4;
    for (int block = 0; block <= lastBlock; ++block)
    {
        const PlanesSoA& p = planes[block];
        const __m128 nx = _mm_load_ps(p.normalX);
        const __m128 ny = _mm_load_ps(p.normalY);
        const __m128 nz = _mm_load_ps(p.normalZ);
        const __m128 d = _mm_load_ps(p.distance);
        __m128 centerDistance = _mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy));
        // z is added before the distance, as in PlaneBoxSum; another order could round differently
        // and flip borderline boxes.
        centerDistance = _mm_add_ps(_mm_add_ps(centerDistance, _mm_mul_ps(nz, cz)), d);
        __m128 reach = _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, nx), ex), _mm_mul_ps(_mm_andnot_ps(signMask, ny), ey));
        reach = _mm_add_ps(reach, _mm_mul_ps(_mm_andnot_ps(signMask, nz), ez));
        const __m128 sum = _mm_add_ps(centerDistance, reach);
        rejected = _mm_or_ps(rejected, _mm_cmplt_ps(sum, zero));
    }
    // One set lane means that some plane has the box wholly behind it.
    return _mm_movemask_ps(rejected) == 0;
}

bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlanesSoA* planes, int planeCount)
{
    if (planeCount <= 0)
        return true;
    if (planes == nullptr)
    {
        MORIX_LOG_ERROR("IntersectSpherePlanesSoA: %d planes given without an array", planeCount);
        return true;
    }
    const __m128 cx = _mm_set1_ps(sphere.center.x);
    const __m128 cy = _mm_set1_ps(sphere.center.y);
    const __m128 cz = _mm_set1_ps(sphere.center.z);
    // A sphere is wholly behind a plane when its centre is more than the radius behind it. At
    // signed distance -2 with radius 2 it only touches and is kept. This assumes unit normals,
    // since the radius is not scaled by their length.
    const __m128 negativeRadius = _mm_set1_ps(-sphere.radius);
    __m128 rejected = _mm_setzero_ps();
    const int lastBlock = (planeCount - 1) / 4;
    for (int block = 0; block <= lastBlock; ++block)
    {
        const PlanesSoA& p = planes[block];
        __m128 distance = _mm_add_ps(_mm_mul_ps(_mm_load_ps(p.normalX), cx), _mm_mul_ps(_mm_load_ps(p.normalY), cy));
        distance = _mm_add_ps(_mm_add_ps(distance, _mm_mul_ps(_mm_load_ps(p.normalZ), cz)), _mm_load_ps(p.distance));
        rejected = _mm_or_ps(rejected, _mm_cmplt_ps(distance, negativeRadius));
    }
    return _mm_movemask_ps(rejected) == 0;
}

bool IntersectSegmentLine2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4, Vector2f& point)
{
    const float d1x = p2.x - p1.x, d1y = p2.y - p1.y;
    const float d2x = p4.x - p3.x, d2y = p4.y - p3.y;
    // The cross product of the directions, which is near zero for parallel lines. It also grows
    // with both lengths, so very short inputs fall under the threshold as well.
    const float denom = d1x * d2y - d1y * d2x;
    if (std::fabs(denom) <= 1e-6f)
        return false;
    // Only the position along p1-p2 is computed and limited; p3-p4 acts as an endless line. For
    // (0,0)-(4,0) against (1,-1)-(1,1), denom is 8, t is 2 / 8 = 0.25 and the point is (1,0).
    const float t = ((p3.x - p1.x) * d2y - (p3.y - p1.y) * d2x) / denom;
    // The tolerance accepts hits at the end points despite rounding, so the point may lie slightly
    // beyond the segment. On a miss, point is left untouched.
    if (t < -1e-5f || t > 1.0f + 1e-5f)
        return false;
    point = Vector2f(p1.x + t * d1x, p1.y + t * d1y);
    return true;
}

namespace
{
// The squared distance from p to the triangle a + s e0 + t e1 (s, t >= 0, s + t <= 1), by the
// seven regions of the (s, t) plane around the triangle.
float SquaredDistancePointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f e0 = b - a, e1 = c - a, diff = a - p;
    const float a00 = Dot(e0, e0), a01 = Dot(e0, e1), a11 = Dot(e1, e1);
    const float b0 = Dot(diff, e0), b1 = Dot(diff, e1), c0 = Dot(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    // s and t are still multiplied by det; the division waits until the interior case needs it.
    // Their signs and s + t against det already pick the region.
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    auto onEdge0 = [&]() -> float { // t = 0, s in [0, 1]
        if (b0 >= 0.0f)
            return c0;
        // The minimum lies at or past s = 1, so the nearest point is corner b.
        if (-b0 >= a00)
            return a00 + 2.0f * b0 + c0;
        return b0 * (-b0 / a00) + c0;
    };
    auto onEdge1 = [&]() -> float { // s = 0, t in [0, 1]
        if (b1 >= 0.0f)
            return c0;
        if (-b1 >= a11)
            return a11 + 2.0f * b1 + c0;
        return b1 * (-b1 / a11) + c0;
    };
    // The full squared distance at a + u e0 + v e1; the edge helpers are this formula with one
    // parameter at 0 and the other minimised.
    auto at = [&](float u, float v) { return u * (a00 * u + a01 * v + 2.0f * b0) + v * (a01 * u + a11 * v + 2.0f * b1) + c0; };
    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            // Beyond corner a, either edge could be nearest; b0 < 0 means that the distance falls
            // when moving from a towards b.
            if (t < 0.0f && b0 < 0.0f)
                return onEdge0();
            return onEdge1();
        }
        if (t < 0.0f)
            return onEdge0();
        // A zero det gets here only with s and t both 0. The largest float stands for no usable
        // distance and avoids the division.
        if (det == 0.0f)
            return std::numeric_limits<float>::max();
        const float inverse = 1.0f / det;
        return at(s * inverse, t * inverse);
    }
    if (s < 0.0f)
    {
        // Beyond corner c. Comparing the slopes there tells whether the distance falls along edge
        // c-b or whether edge a-c has to be searched.
        const float tmp0 = a01 + b0, tmp1 = a11 + b1;
        if (tmp1 > tmp0)
        {
            const float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
            // The minimum along c-b is at or past its far end, so corner b is nearest; this also
            // keeps s at or below 1.
            if (numer >= denom)
                return a00 + 2.0f * b0 + c0;
            s = numer / denom;
            return at(s, 1.0f - s);
        }
        if (tmp1 <= 0.0f)
            return a11 + 2.0f * b1 + c0;
        return onEdge1();
    }
    if (t < 0.0f)
    {
        // The same choice beyond corner b, with the roles of s and t exchanged.
        const float tmp0 = a01 + b1, tmp1 = a00 + b0;
        if (tmp1 > tmp0)
        {
            const float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
            if (numer >= denom)
                return a11 + 2.0f * b1 + c0;
            t = numer / denom;
            return at(1.0f - t, t);
        }
        if (tmp1 <= 0.0f)
            return a00 + 2.0f * b0 + c0;
        return onEdge0();
    }
    // Beyond edge b-c, with s measured from c. For a (0,0,0), b (2,0,0), c (0,2,0) and p (2,2,0),
    // numer is 4 and denom 8, so s is 0.5 and the squared distance to (1,1,0) is 2.
    const float numer = a11 + b1 - a01 - b0;
    if (numer <= 0.0f)
        return a11 + 2.0f * b1 + c0;
    const float denom = a00 - 2.0f * a01 + a11;
    if (numer >= denom)
        return a00 + 2.0f * b0 + c0;
    s = numer / denom;
    return at(s, 1.0f - s);
}
} // namespace

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& squaredDistance)
{
    const float radiusSquared = sphere.radius * sphere.radius;
    // Corners go first because a hit there skips the region search. The reported value is then the
    // squared distance to the first corner found inside, in the order b, c, a, which need not be
    // the smallest distance to the triangle.
    const Vector3f* const corners[3] = {&b, &c, &a};
    for (const Vector3f* corner : corners)
    {
        const float distance = SqrMagnitude(*corner - sphere.center);
        if (distance <= radiusSquared)
        {
            squaredDistance = distance;
            return true;
        }
    }
    squaredDistance = SquaredDistancePointTriangle(sphere.center, a, b, c);
    // Rounding can leave a distance near zero slightly negative, so its magnitude is compared. The
    // output is set on a miss too.
    return radiusSquared >= std::fabs(squaredDistance);
}

Vector3f ComputeBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // The two coordinates kept, in their order.
    int first = 0;
    int second = 1;
    // Drops the axis where the normal is largest, which projects the triangle with the greatest
    // area and keeps the divisor below as far from zero as possible.
    if (ax >= ay && ax >= az)
    {
        first = 1;
        second = 2;
    }
    else if (ay >= az)
    {
        first = 0;
        second = 2;
    }
    const auto area = [&](const Vector3f& u, const Vector3f& v, const Vector3f& w) {
        // Twice the signed area in the projection. The factor and the sign cancel in the ratios,
        // so the winding does not matter.
        return (v[first] - u[first]) * (w[second] - u[second]) - (v[second] - u[second]) * (w[first] - u[first]);
    };
    // Used as a divisor, so the corners must not lie on one line.
    const float whole = area(a, b, c);
    const float wa = area(p, b, c) / whole;
    const float wb = area(a, p, c) / whole;
    // The third weight is the remainder, so the sum stays 1 up to rounding. With a (0,0,0), b
    // (4,0,0), c (0,4,0) and p (1,1,0), whole is 16 and the weights are 0.5, 0.25 and 0.25. A
    // weight is negative when p lies beyond the opposite edge.
    return Vector3f(wa, wb, 1.0f - wa - wb);
}
} // namespace morix
