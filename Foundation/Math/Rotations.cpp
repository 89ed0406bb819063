/*
 * Converts rotations between quaternions, Euler angles and matrices, and builds them from axes,
 * view directions or pairs of vectors. Both matrix sizes share one pair of helpers that see only a
 * float array and a column stride. The look and from-to builders make a 3x3 matrix first, and
 * their quaternion variants pass it through the matrix conversion, which normalises the result.
 * EulerToQuaternion and QuaternionToEuler are two halves of one convention: a change to the axis
 * order or a sign in one must be matched in the other.
 */
#include "Foundation/Math/Rotations.h"

#include <algorithm>
#include <cmath>

namespace morix
{
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& bIn, float t)
{
    // A quaternion and its negation describe the same rotation, so a negative dot is handled by
    // flipping b. Without the flip the blend would travel the long way round.
    Quaternionf b = bIn;
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        b = -b;
        d = -d;
    }
    // The dot is the cosine of half the rotation between the inputs: 0.95 is a half angle of about
    // 18 degrees, so rotations less than about 36 degrees apart skip the trigonometry.
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float sinAngle = std::sin(angle);
        const float weightA = std::sin((1.0f - t) * angle);
        const float weightB = std::sin(t * angle);
        // At t = 0 the weights are sin(angle) and 0, which gives a back exactly after the
        // division; at t = 1 they give the possibly negated b.
        return (a * weightA + b * weightB) / sinAngle;
    }
    // Nearly parallel: sin(angle) is too small to divide by.
    const Quaternionf lerped = a + (b - a) * t;
    return Normalize(lerped);
}

Quaternionf QuaternionNlerp(const Quaternionf& a, const Quaternionf& bIn, float t)
{
    // Same sign choice as in the slerp. It also keeps the sum away from zero length for t between
    // 0 and 1, where opposite signs could cancel before Normalize.
    const Quaternionf b = Dot(a, bIn) < 0.0f ? -bIn : bIn;
    return Normalize(a + (b - a) * t);
}

float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value makes q and -q count as equal, so the answer lies between 0 and pi. The
    // upper limit matters because rounding can push the dot of two unit quaternions just over 1,
    // where acos gives NaN. A dot of 0.7071 gives 2 * 0.7854, a quarter turn.
    const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    return 2.0f * std::acos(d);
}

Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order)
{
    // One quaternion per axis, each built from the half angle; a zero angle gives the identity for
    // that axis.
    const Quaternionf qX(std::sin(angles.x * 0.5f), 0.0f, 0.0f, std::cos(angles.x * 0.5f));
    const Quaternionf qY(0.0f, std::sin(angles.y * 0.5f), 0.0f, std::cos(angles.y * 0.5f));
    const Quaternionf qZ(0.0f, 0.0f, std::sin(angles.z * 0.5f), std::cos(angles.z * 0.5f));
    // The enumerator lists the axes in the order they are applied, and the rightmost factor acts
    // first, so the product reads backwards: XYZ becomes qZ * qY * qX. An unknown order is treated
    // as ZXY, as in QuaternionToEuler.
    switch (order)
    {
        case kOrderXYZ: return qZ * qY * qX;
        case kOrderXZY: return qY * qZ * qX;
        case kOrderYZX: return qX * qZ * qY;
        case kOrderYXZ: return qZ * qX * qY;
        case kOrderZYX: return qX * qY * qZ;
        case kOrderZXY:
        default: return qY * qX * qZ;
    }
}

namespace
{
// Rounding, or a quaternion slightly off unit length, can make the doubled term exceed 1 in
// magnitude. The clamp turns that into a right angle instead of NaN.
float ClampedAsin(float v)
{
    const double clamped = std::clamp(static_cast<double>(v), -1.0, 1.0);
    return static_cast<float>(std::asin(clamped));
}
} // namespace

// Reads the angles from the rotation matrix entries written out as quaternion products. In each
// order s is half the sine of the middle angle, up to sign, and the two atan2 calls recover the
// outer angles. Expects a unit quaternion.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w;
    // Twice this limit is about 0.999998, so the singular branches take over within roughly 0.12
    // degrees of a right angle on the middle axis.
    const float yz = y * z, yw = y * w, zw = z * w;
    // 0.49999899f is the single-precision value nearest 0.499999.
    const float kSingular = 0.49999899f;

    switch (order)
    {
        case kOrderXYZ:
        {
            const float s = xz - yw;
            if (std::fabs(s) < kSingular)
                return Vector3f(std::atan2(2.0f * (xw + yz), ww - xx - yy + zz), -ClampedAsin(2.0f * s),
                                std::atan2(2.0f * (xy + zw), ww + xx - yy - zz));
            // At a right angle on the middle axis the outer two axes line up and only their
            // combined turn can be recovered. The singular branches all set the axis applied first
            // to zero, here x, and give the whole turn to the one applied last, here z.
            const float t = xw + yz;
            return Vector3f(0.0f, -ClampedAsin(2.0f * s), std::atan2(s * (xw - yz) + t * (yw + xz), t * (xw - yz) - s * (yw + xz)));
        }
        case kOrderXZY:
        {
            const float s = xy + zw;
            if (std::fabs(s) < kSingular)
                return Vector3f(std::atan2(2.0f * (xw - yz), ww - xx + yy - zz), std::atan2(2.0f * (yw - xz), ww + xx - yy - zz),
                                ClampedAsin(2.0f * s));
            const float t = xw - yz;
            return Vector3f(0.0f, std::atan2(s * (yz + xw) + t * (xy - zw), t * (yz + xw) - s * (xy - zw)), ClampedAsin(2.0f * s));
        }
        case kOrderYZX:
        {
            const float s = xy - zw;
            if (std::fabs(s) < kSingular)
                return Vector3f(std::atan2(2.0f * (xw + yz), ww - xx + yy - zz), std::atan2(2.0f * (xz + yw), ww + xx - yy - zz),
                                -ClampedAsin(2.0f * s));
            const float t = xz + yw;
            return Vector3f(std::atan2(s * (yw - xz) + t * (zw + xy), t * (yw - xz) - s * (zw + xy)), 0.0f, -ClampedAsin(2.0f * s));
        }
        case kOrderYXZ:
        {
            const float s = xw + yz;
            if (std::fabs(s) < kSingular)
                return Vector3f(ClampedAsin(2.0f * s), std::atan2(2.0f * (yw - xz), ww - xx - yy + zz),
                                std::atan2(2.0f * (zw - xy), ww - xx + yy - zz));
            const float t = yw - xz;
            return Vector3f(ClampedAsin(2.0f * s), 0.0f, std::atan2(s * (yw + xz) + t * (yz - xw), t * (yw + xz) - s * (yz - xw)));
        }
        case kOrderZYX:
        {
            const float s = xz + yw;
            if (std::fabs(s) < kSingular)
                return Vector3f(std::atan2(2.0f * (xw - yz), ww - xx - yy + zz), ClampedAsin(2.0f * s),
                                std::atan2(2.0f * (zw - xy), ww + xx - yy - zz));
            const float t = zw - xy;
            return Vector3f(std::atan2(s * (zw + xy) + t * (xz - yw), t * (zw + xy) - s * (xz - yw)), ClampedAsin(2.0f * s), 0.0f);
        }
        case kOrderZXY:
        default:
        {
            // Here s is minus half the sine of the x angle, hence the negated arcsine. For a turn
            // of 30 degrees about x alone, xw is 0.25, s is -0.25 and the result is asin(0.5), 30
            // degrees again.
            const float s = yz - xw;
            if (std::fabs(s) < kSingular)
                return Vector3f(-ClampedAsin(2.0f * s), std::atan2(2.0f * (xz + yw), ww - xx - yy + zz),
                                std::atan2(2.0f * (xy + zw), ww - xx + yy - zz));
            // The factor (xw - yz) below is -s, so this is the same construction as in the other
            // orders with its signs rearranged. z is applied first and becomes zero; y takes the
            // combined turn.
            const float t = xy + zw;
            return Vector3f(-ClampedAsin(2.0f * s),
                            std::atan2(t * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - t * (xy - zw)), 0.0f);
        }
    }
}

Matrix3x3f EulerToMatrix(const Vector3f& v)
{
    const float cx = std::cos(v.x), sx = std::sin(v.x);
    const float cy = std::cos(v.y), sy = std::sin(v.y);
    const float cz = std::cos(v.z), sz = std::sin(v.z);
    // The constructor arguments run row by row, although the storage addressed through m_Data is
    // column by column.
    return Matrix3x3f(cy * cz + sx * sy * sz, sx * sy * cz - cy * sz, cx * sy, cx * sz, cx * cz, -sx, sx * cy * sz - sy * cz,
                      sy * sz + sx * cy * cz, cx * cy);
}

namespace
{
// Writes only the nine rotation elements, so with a stride of 4 the caller must fill the rest. The
// formulas rely on unit length. For a quarter turn about z, z = w = 0.7071 and the first column
// becomes (0, 1, 0): the x axis lands on y.
void QuaternionToRotationElements(const Quaternionf& q, float* data, int columnStride)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    float* c0 = data;
    float* c1 = data + columnStride;
    float* c2 = data + 2 * columnStride;
    c0[0] = 1.0f - 2.0f * (yy + zz);
    c0[1] = 2.0f * (xy + zw);
    c0[2] = 2.0f * (xz - yw);
    c1[0] = 2.0f * (xy - zw);
    c1[1] = 1.0f - 2.0f * (xx + zz);
    c1[2] = 2.0f * (yz + xw);
    c2[0] = 2.0f * (xz + yw);
    c2[1] = 2.0f * (yz - xw);
    c2[2] = 1.0f - 2.0f * (xx + yy);
}

// m(row, column) of a column-major matrix with the given column stride.
Quaternionf RotationElementsToQuaternion(const float* data, int columnStride)
{
    auto m = [data, columnStride](int row, int column) { return data[column * columnStride + row]; };
    Quaternionf q;
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    // For a rotation matrix the trace is 4w^2 - 1, so a positive trace means |w| is above 0.5 and
    // root, which equals 2|w|, is above 1. That keeps the division well conditioned.
    if (trace > 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f);
        const float f = 0.5f / root;
        q.w = 0.5f * root;
        q.x = (m(2, 1) - m(1, 2)) * f;
        q.y = (m(0, 2) - m(2, 0)) * f;
        q.z = (m(1, 0) - m(0, 1)) * f;
    }
    else
    {
        // Strict comparisons: ties keep the lower index.
        int i = 0;
        // With a small w, solve first for the component with the largest diagonal entry, whose
        // square is then at least 0.25 for a rotation. A half turn about z has the diagonal (-1,
        // -1, 1): i is 2, root is 2, z becomes 1 and w becomes 0.
        if (m(1, 1) > m(0, 0))
            i = 1;
        if (m(2, 2) > m(i, i))
            i = 2;
        // j and k follow i cyclically. That order fixes the sign of the difference that yields w;
        // swapping them would invert the rotation.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float root = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
        const float f = 0.5f / root;
        float* components = q.GetPtr();
        components[i] = 0.5f * root;
        q.w = (m(k, j) - m(j, k)) * f;
        components[j] = (m(j, i) + m(i, j)) * f;
        components[k] = (m(k, i) + m(i, k)) * f;
    }
    return Normalize(q);
}
} // namespace

Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToRotationElements(q, m.m_Data, 3);
    return m;
}

Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q)
{
    Matrix4x4f m;
    QuaternionToRotationElements(q, m.m_Data, 4);
    // Elements 3, 7 and 11 are the bottom row and 12 to 14 the translation column, which the
    // helper does not touch.
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
    m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
    return m;
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m) { return RotationElementsToQuaternion(m.m_Data, 3); }
Quaternionf MatrixToQuaternion(const Matrix4x4f& m) { return RotationElementsToQuaternion(m.m_Data, 4); }

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    // The axis is used as given, so one that is not of unit length yields a quaternion that is not
    // of unit length.
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

bool LookRotationToMatrix(const Vector3f& forwardIn, const Vector3f& up, Matrix3x3f& out)
{
    const float forwardLength = Magnitude(forwardIn);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f forward = forwardIn / forwardLength;
    Vector3f right = Cross(up, forward);
    const float rightLength = Magnitude(right);
    // The length is that of up times the sine of the angle to forward, so a very short up fails
    // here as well as a parallel one.
    if (rightLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    right /= rightLength;
    // Rebuilt from two perpendicular unit vectors, so the caller's up only has to point roughly
    // the right way; up = y and forward = z give right = x and the identity.
    const Vector3f newUp = Cross(forward, right);
    if (std::fabs(SqrMagnitude(newUp) - 1.0f) > 1e-6f)
        return false;
    out = Matrix3x3f::FromColumns(right, newUp, forward);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    // A local matrix is needed because LookRotationToMatrix writes the identity on some failures,
    // while out has to stay as it was.
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = MatrixToQuaternion(m);
    return true;
}

bool LookRotationOrFromZAxis(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    if (LookRotationToQuaternion(forward, up, out))
        return true;
    const float length = Magnitude(forward);
    if (!(length > 1e-5f))
        return false;
    // The up direction plays no part in this fallback, so the roll about forward is whatever the
    // from-to rotation gives.
    out = MatrixToQuaternion(FromToRotation(Vector3f::zAxis, forward / length));
    return true;
}

Matrix3x3f FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    const double kNearOne = 1.0 - 1e-6;
    // Directions less than about 0.08 degrees apart count as equal. This also keeps the general
    // case below away from a vanishing cross product, by which it divides.
    if (static_cast<double>(e) > kNearOne)
        return Matrix3x3f::Identity();

    if (static_cast<double>(e) < -kNearOne)
    {
        // Opposite directions: a half-turn about any axis orthogonal to from.
        Vector3f u = Cross(from, Vector3f::xAxis);
        // A vector along x has no cross product with x, so y is used instead. For from = x this
        // gives u = z, then v = y.
        if (SqrMagnitude(u) < 1e-6f)
            u = Cross(from, Vector3f::yAxis);
        u = Normalize(u);
        const Vector3f v = Cross(u, from);
        Matrix3x3f m;
        // u, v and from are orthonormal, so this matrix keeps v and negates the other two: a half
        // turn about v. For from = x it is the diagonal (-1, 1, -1).
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m(row, column) = v[row] * v[column] - from[row] * from[column] - u[row] * u[column];
        return m;
    }

    // Rotation about the cross product without trigonometry: e is the cosine, and h equals 1 / (1
    // + e). From x to y, e is 0, v is (0, 0, 1) and h is 1, which gives the quarter turn about z.
    const Vector3f v = Cross(from, to);
    const float h = (1.0f - e) / Dot(v, v);
    const float hvx = h * v.x;
    const float hvz = h * v.z;
    const float hvxy = hvx * v.y;
    const float hvxz = hvx * v.z;
    const float hvyz = hvz * v.y;
    return Matrix3x3f(e + hvx * v.x, hvxy - v.z, hvxz + v.y, hvxy + v.z, e + h * v.y * v.y, hvyz - v.x, hvxz - v.y, hvyz + v.x,
                      e + hvz * v.z);
}

Quaternionf FromToQuaternionUnit(const Vector3f& from, const Vector3f& to) { return MatrixToQuaternion(FromToRotation(from, to)); }

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::identity();
    return FromToQuaternionUnit(from / fromLength, to / toLength);
}
} // namespace morix
