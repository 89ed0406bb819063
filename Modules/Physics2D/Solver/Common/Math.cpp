/*
 * Implements a ray test that clips against a box one axis at a time, and matrix solves and
 * inverses built from cofactors. The matrix methods share one convention: the determinant is
 * replaced by its reciprocal unless it is zero, and then it multiplies the results to zero.
 */
#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
const b2Vec2 b2Vec2_zero(0.0f, 0.0f);

// Writes output only on a hit. For the box (0, 0) to (1, 1) and a ray from (-1, 0.5) to (3, 0.5),
// x gives t1 = 0.25 and t2 = 0.5, and y is parallel and inside, so the fraction is 0.25 and the
// normal (-1, 0).
bool b2AABB::RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const
{
    float tmin = -b2_maxFloat;
    float tmax = b2_maxFloat;
    const b2Vec2 p = input.p1;
    const b2Vec2 d = input.p2 - input.p1;
    const b2Vec2 absD = b2Abs(d);
    b2Vec2 normal(0.0f, 0.0f);
    for (int32_t i = 0; i < 2; ++i)
    {
        if (absD(i) < b2_epsilon)
        {
            // Parallel to this slab: the start must lie inside it.
            if (p(i) < lowerBound(i) || upperBound(i) < p(i))
                return false;
            continue;
        }
        const float inverse = 1.0f / d(i);
        float t1 = (lowerBound(i) - p(i)) * inverse;
        float t2 = (upperBound(i) - p(i)) * inverse;
        // The sign of the normal: -1 for entry through the lower face, 1 after the swap, when the
        // ray runs towards lower coordinates.
        float s = -1.0f;
        if (t1 > t2)
        {
            b2Swap(t1, t2);
            s = 1.0f;
        }
        if (t1 > tmin)
        {
            normal.SetZero();
            normal(i) = s;
            tmin = t1;
        }
        // The ray is inside the box only between its latest entry and its earliest exit; once
        // these cross, it misses.
        tmax = b2Min(tmax, t2);
        if (tmin > tmax)
            return false;
    }
    if (tmin < 0.0f || input.maxFraction < tmin)
        return false;
    output->fraction = tmin;
    output->normal = normal;
    return true;
}

b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    b2Vec3 x;
    x.x = det * b2Dot(b, b2Cross(ey, ez));
    x.y = det * b2Dot(ex, b2Cross(b, ez));
    x.z = det * b2Dot(ex, b2Cross(ey, b));
    return x;
}

// Uses only the upper-left 2x2 block and ignores the z parts.
b2Vec2 b2Mat33::Solve22(const b2Vec2& b) const
{
    const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

// The elements are copied before any write, so M may be this matrix.
void b2Mat33::GetInverse22(b2Mat33* M) const
{
    const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    M->ex.x = det * d;
    M->ey.x = -det * b;
    M->ex.z = 0.0f;
    M->ex.y = -det * c;
    M->ey.y = det * a;
    M->ey.z = 0.0f;
    M->ez.x = 0.0f;
    M->ez.y = 0.0f;
    M->ez.z = 0.0f;
}

// The matrix must be symmetric: the cofactors read only the upper triangle, and the result's other
// half is mirrored.
void b2Mat33::GetSymInverse33(b2Mat33* M) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    const float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    const float a22 = ey.y, a23 = ez.y;
    const float a33 = ez.z;
    M->ex.x = det * (a22 * a33 - a23 * a23);
    M->ex.y = det * (a13 * a23 - a12 * a33);
    M->ex.z = det * (a12 * a23 - a13 * a22);
    M->ey.x = M->ex.y;
    M->ey.y = det * (a11 * a33 - a13 * a13);
    M->ey.z = det * (a13 * a12 - a11 * a23);
    M->ez.x = M->ex.z;
    M->ez.y = M->ey.z;
    M->ez.z = det * (a11 * a22 - a12 * a12);
}
} // namespace morix
