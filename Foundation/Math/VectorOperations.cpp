/*
 * Implements the vector operations that need care near zero length or near parallel directions.
 * The orthonormalizing functions work in a fixed order, normal first, then tangent, then binormal,
 * and all but the fast one replace a direction that vanishes. The moving and turning functions
 * fall back to straight-line blending when no rotation axis can be found reliably, and otherwise
 * rotate a unit direction and set its length separately. The robust normalization scales by the
 * largest component before squaring.
 */
#include "Foundation/Math/VectorOperations.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"

namespace morix
{
namespace
{
constexpr float kDirectionEpsilon = 1e-5f;
// A cosine of 0.99999 is an angle of about a quarter of a degree; closer than that, directions
// count as parallel.
constexpr float kParallelDot = 0.99999f;
} // namespace

// Expects a unit vector. The branch picks the component pair whose squares sum to at least about
// 0.5, so the root is never near zero. For (0, 0, 1), k is 1 and the result is (0, -1, 0).
Vector3f OrthoNormalVector(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

// Has no guards: a zero input, or one lying in the span of those before it, divides by zero. Each
// step relies on the earlier vectors already being unit length.
void OrthoNormalizeFast(Vector3f& u, Vector3f& v, Vector3f& w)
{
    u = u / Magnitude(u);
    v -= u * Dot(u, v);
    v = v / Magnitude(v);
    w -= v * Dot(v, w) + u * Dot(u, w);
    w = w / Magnitude(w);
}

namespace
{
// The first two steps both frame builders share: a usable unit normal, then the tangent
// with its part along that normal removed.
void NormalizeNormalAndFlattenTangent(Vector3f& normal, Vector3f& tangent)
{
    const float normalLength = Magnitude(normal);
    if (normalLength > kDirectionEpsilon)
        normal /= normalLength;
    else
        normal = Vector3f(1.0f, 0.0f, 0.0f);
    // The normal must already be unit length, or the wrong amount would be taken off.
    tangent -= normal * Dot(normal, tangent);
}
} // namespace

void OrthoNormalize2(Vector3f& normal, Vector3f& tangent)
{
    NormalizeNormalAndFlattenTangent(normal, tangent);
    const float tangentLength = Magnitude(tangent);
    if (tangentLength < kDirectionEpsilon)
        tangent = OrthoNormalVector(normal);
    else
        tangent /= tangentLength;
}

void OrthonormalizeVectors(Vector3f& first, Vector3f& second) { OrthoNormalize2(first, second); }

void OrthoNormalize3(Vector3f& normal, Vector3f& tangent, Vector3f& binormal)
{
    NormalizeNormalAndFlattenTangent(normal, tangent);
    // Unlike the two-vector form, a tangent exactly at the threshold is replaced here.
    const float tangentLength = Magnitude(tangent);
    if (tangentLength > kDirectionEpsilon)
        tangent /= tangentLength;
    else
        tangent = OrthoNormalVector(normal);

    // Both dot products read the binormal before it changes, and the tangent is already
    // perpendicular to the normal, so one subtraction removes both parts.
    binormal -= tangent * Dot(tangent, binormal) + normal * Dot(normal, binormal);
    const float binormalLength = Magnitude(binormal);
    if (binormalLength > kDirectionEpsilon)
        binormal /= binormalLength;
    else
        binormal = Cross(normal, tangent);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    const Vector3f delta = target - current;
    const float sqrDistance = SqrMagnitude(delta);
    // Returning target itself once it is within reach makes repeated calls arrive exactly. From 0
    // towards 10 on one axis, a limit of 3 gives 3.
    if (sqrDistance > maxDistance * maxDistance)
    {
        const float distance = std::sqrt(sqrDistance);
        if (distance > kDirectionEpsilon)
            return current + delta / distance * maxDistance;
        return current;
    }
    return target;
}

namespace
{
Vector3f RotateAbout(const Vector3f& axis, float angle, const Vector3f& v)
{
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(v);
}
} // namespace

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxMagnitudeDelta)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    if (currentLength <= kDirectionEpsilon || targetLength <= kDirectionEpsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);

    const Vector3f currentDirection = current / currentLength;
    const Vector3f targetDirection = target / targetLength;
    const float dot = Dot(currentDirection, targetDirection);
    // Nearly equal directions have a cross product close to zero, which gives no dependable axis.
    if (dot > kParallelDot)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f axis;
    float angle;
    if (dot < -kParallelDot)
    {
        // Opposite directions have no unique plane to turn in, so some perpendicular axis is
        // chosen.
        axis = OrthoNormalVector(currentDirection);
        angle = maxAngle;
    }
    else
    {
        axis = Normalize(Cross(currentDirection, targetDirection));
        angle = std::min(std::acos(dot), maxAngle);
    }

    float length;
    // The length changes on its own, without passing the target's: with a limit of 1, going from 2
    // to 5 gives 3, and from 5 to 2 gives 4.
    if (targetLength > currentLength)
        length = currentLength + std::min(maxMagnitudeDelta, targetLength - currentLength);
    else
        length = currentLength - std::min(maxMagnitudeDelta, currentLength - targetLength);

    return RotateAbout(axis, angle, currentDirection) * length;
}

Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float lengthA = Magnitude(a);
    const float lengthB = Magnitude(b);
    const float s = 1.0f - t;
    if (lengthA < kDirectionEpsilon || lengthB < kDirectionEpsilon)
        return a * s + b * t;

    const float dot = Dot(a, b) / (lengthA * lengthB);
    if (dot > kParallelDot)
        return a * s + b * t;

    const Vector3f directionA = a / lengthA;
    Vector3f axis;
    float angle;
    if (dot < -kParallelDot)
    {
        axis = OrthoNormalVector(directionA);
        // Opposite directions are treated as exactly half a turn apart.
        angle = t * kPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(dot) * t;
    }
    // The length is blended linearly: lengths 1 and 3 with t at 0.25 give 1.5.
    return RotateAbout(axis, angle, directionA) * (lengthB * t + s * lengthA);
}

Vector3f NormalizeRobustWithLength(const Vector3f& v, float epsilon, float& inverseLength)
{
    float components[3] = {v.x, v.y, v.z};
    for (float& c : components)
        if (std::fabs(c) <= epsilon)
            c = 0.0f;
    const float ax = std::fabs(components[0]);
    const float ay = std::fabs(components[1]);
    const float az = std::fabs(components[2]);

    // Ties go to x over y and z, and to y over z.
    int largest;
    if (ax < ay && ay >= az)
        largest = 1;
    else if (ax >= ay && ax >= az)
        largest = 0;
    else
        largest = 2;

    // Dividing by the largest component keeps the squares from overflowing. For (3e20, 4e20, 0), g
    // is 0, h is 0.75 and s is 0.8, giving (0.6, 0.8, 0) and an inverse length of 2e-21.
    const float maximum = std::fabs(components[largest]);
    if (maximum == 0.0f)
    {
        // An inverse length of 0 tells the caller that the up vector is a substitute, not a
        // direction taken from v.
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    const int other1 = (largest + 1) % 3;
    const int other2 = (largest + 2) % 3;
    const float g = components[other1] / maximum;
    const float h = components[other2] / maximum;
    const float s = static_cast<float>(1.0 / std::sqrt(static_cast<double>(g * g + h * h + 1.0f)));

    Vector3f result;
    result[largest] = components[largest] < 0.0f ? -s : s;
    result[other1] = g * s;
    result[other2] = h * s;
    inverseLength = s / maximum;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float inverseLength;
    return NormalizeRobustWithLength(v, kDirectionEpsilon, inverseLength);
}

bool CompareApproximatelyVector4(const Vector4f& a, const Vector4f& b, float tolerance)
{
    // Tests each component separately; the negated <= makes any NaN difference count as unequal.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}
} // namespace morix
