// World-space math of TransformHierarchy: walks along parentIndices on four-float element
// values, and the world writes built on them. Declared in TransformHierarchy.h.
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

#include <cmath>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

namespace morix
{
namespace
{
// Chains deeper than this are walked from the root by repeated climbs instead of a list.
constexpr uint32_t kStackChainLimit = 128;
// Turns degrees straight into the half angle in radians that a quaternion needs: 90 degrees
// becomes about 0.7854, the radians of 45 degrees.
constexpr float kHalfDegreesToRadians = 0.017453292f * 0.5f;

Vector3f AsVector3(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf AsQuaternion(const Vector4f& v) { return Quaternionf(v.x, v.y, v.z, v.w); }
Vector3f ScaleBy(const Vector4f& s, const Vector3f& v) { return Vector3f(s.x * v.x, s.y * v.y, s.z * v.z); }
// Undoes ScaleBy on each axis whose scale is not close to zero. On the others the component
// becomes 0, because TransformScaleReciprocal returns 0 there instead of a huge or infinite
// factor.
Vector3f ScaleByReciprocal(const Vector4f& s, const Vector3f& v)
{
    return Vector3f(TransformScaleReciprocal(s.x) * v.x, TransformScaleReciprocal(s.y) * v.y, TransformScaleReciprocal(s.z) * v.z);
}
// Applies the signs of a scale without its size, so the vector keeps its length: scale (-2, 3, 1)
// turns (1, 1, 1) into (-1, 1, 1). signbit makes -0.0 count as negative, the same test
// MirrorTransformRotation uses, so directions and rotations agree on what is mirrored.
Vector3f NegateWhereNegative(const Vector4f& s, const Vector3f& v)
{
    return Vector3f(std::signbit(s.x) ? -v.x : v.x, std::signbit(s.y) ? -v.y : v.y, std::signbit(s.z) ? -v.z : v.z);
}

// The columns of R(q) for a unit quaternion.
void RotationColumns(const Quaternionf& q, Vector3f& c0, Vector3f& c1, Vector3f& c2)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    // The 1 - (...) diagonal holds only for a unit quaternion; any other length gives a matrix
    // that also distorts. For 90 degrees about Z (z = w = 0.7071), zz and wz are both 1, so c0 is
    // (0, 1, 0) and c1 is (-1, 0, 0).
    c0 = Vector3f(1.0f - (yy + zz), xy + wz, xz - wy);
    c1 = Vector3f(xy - wz, 1.0f - (xx + zz), yz + wx);
    c2 = Vector3f(xz + wy, yz - wx, 1.0f - (xx + yy));
}

Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    return Matrix3x3f::FromColumns(c0, c1, c2);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    return c0 * v.x + c1 * v.y + c2 * v.z;
}

// R(q)^T v.
Vector3f RotateInverse(const Quaternionf& q, const Vector3f& v)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    // Dotting with the columns multiplies by the transpose, which is the inverse because the
    // columns of a rotation are orthonormal.
    return Vector3f(Dot(c0, v), Dot(c1, v), Dot(c2, v));
}

// R(q) * scale(s), columns.
Matrix3x3f RotationScaleMatrix(const Quaternionf& q, const Vector4f& s)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    // Scaling whole columns puts the scale to the right of the rotation: a vector is scaled along
    // the local axes first and rotated afterwards.
    return Matrix3x3f::FromColumns(c0 * s.x, c1 * s.y, c2 * s.z);
}

// translate(p) * R(q) * scale(s).
Matrix4x4f LocalMatrix(const TransformTRS& trs)
{
    Vector3f c0, c1, c2;
    RotationColumns(AsQuaternion(trs.rotation), c0, c1, c2);
    Matrix4x4f matrix;
    matrix.SetPositionAndBasis(AsVector3(trs.position), c0 * trs.scale.x, c1 * trs.scale.y, c2 * trs.scale.z);
    return matrix;
}

// scale(rcp(s)) * R(q)^T * translate(-p).
Matrix4x4f InverseLocalMatrix(const TransformTRS& trs)
{
    Vector3f c0, c1, c2;
    RotationColumns(AsQuaternion(trs.rotation), c0, c1, c2);
    // The rows of R^T are R's columns; row i is scaled by rcp(s_i).
    const Vector3f r0 = c0 * TransformScaleReciprocal(trs.scale.x);
    const Vector3f r1 = c1 * TransformScaleReciprocal(trs.scale.y);
    const Vector3f r2 = c2 * TransformScaleReciprocal(trs.scale.z);
    const Vector3f p = AsVector3(trs.position);
    Matrix4x4f matrix;
    // The basis is passed as columns, so each argument gathers one component from all three rows.
    // The translation is -p taken through the same rows: with no rotation, scale 2 and p = (4, 0,
    // 0), r0 is (0.5, 0, 0) and the translation is -2 in x, so x = 6 maps to 1.
    matrix.SetPositionAndBasis(Vector3f(-Dot(r0, p), -Dot(r1, p), -Dot(r2, p)), Vector3f(r0.x, r1.x, r2.x), Vector3f(r0.y, r1.y, r2.y),
                               Vector3f(r0.z, r1.z, r2.z));
    return matrix;
}

// Calls visit(element) for every element from the root down to and including element.
template<class Visit>
void WalkFromRoot(const TransformHierarchy& hierarchy, int32_t element, Visit&& visit)
{
    // A negative element visits nothing. The InverseTransform functions then return their input
    // unchanged, which is what the world setters rely on when they pass the parent index of a
    // root.
    if (element < 0)
        return;
    int32_t chain[kStackChainLimit];
    uint32_t depth = 0;
    // The capacity bound ends the climb even if the parent indices form a cycle.
    for (int32_t current = element; current >= 0 && depth <= hierarchy.capacity; current = hierarchy.parentIndices[current])
    {
        // Once the list is full the climb goes on counting, because the fallback below needs the
        // true depth.
        if (depth < kStackChainLimit)
            chain[depth] = current;
        ++depth;
    }
    if (depth <= kStackChainLimit)
    {
        // The list was filled from the element upwards, so it is read backwards to visit the root
        // first.
        for (uint32_t i = depth; i > 0; --i)
            visit(chain[i - 1]);
        return;
    }
    // Too deep for the list: climb from the element to each level in turn.
    for (uint32_t level = depth; level > 0; --level)
    {
        // Level n lies n - 1 parents above the element: at depth 200 the first pass climbs 199
        // steps to the root and the last climbs none and visits the element. The cost grows with
        // the square of the depth, but no memory is allocated.
        int32_t current = element;
        for (uint32_t step = 1; step < level; ++step)
            current = hierarchy.parentIndices[current];
        visit(current);
    }
}

// Calls visit(ancestor) for each ancestor from the parent up to the root.
template<class Visit>
void WalkAncestors(const TransformHierarchy& hierarchy, int32_t element, Visit&& visit)
{
    // The element itself is not visited, so callers start their running value from its own entry.
    // Unlike WalkFromRoot, this needs a valid element, because its parent index is read without a
    // check.
    int32_t ancestor = hierarchy.parentIndices[element];
    for (uint32_t steps = 0; ancestor >= 0 && steps < hierarchy.capacity; ++steps)
    {
        visit(ancestor);
        ancestor = hierarchy.parentIndices[ancestor];
    }
}

// Euler decomposition tables: for each order the axes applied first (a), second (b), last (c),
// and whether (a, b, c) is an odd permutation of (X, Y, Z).
struct EulerAxes
{
    // Axis numbers are 0 for X, 1 for Y and 2 for Z. They index quaternion components, matrix rows
    // and columns, and the angle arrays alike.
    int first;
    int middle;
    int last;
    bool odd;
};
// Indexed directly by the RotationOrder value, so the rows must stay in the order of that enum.
constexpr EulerAxes kEulerAxes[kRotationOrderCount] = {
    {0, 1, 2, false}, // X, Y, Z
    {0, 2, 1, true},  // X, Z, Y
    {1, 2, 0, false}, // Y, Z, X
    {1, 0, 2, true},  // Y, X, Z
    {2, 0, 1, false}, // Z, X, Y
    {2, 1, 0, true},  // Z, Y, X
};
// Compared with the squared sine of the middle angle, so one test covers both poles. It takes
// effect within about 0.12 degrees of +90 or -90.
constexpr float kGimbalThreshold = 0.99999595f;

Quaternionf AxisQuaternion(int axis, float halfAngle)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, std::cos(halfAngle));
    q[axis] = std::sin(halfAngle);
    return q;
}
} // namespace

// Every inverse in this file goes through this function, so a collapsed axis yields 0 rather than
// infinity. The sign survives: -4 gives -0.25.
float TransformScaleReciprocal(float scale)
{
    if (std::fabs(scale) < 1e-9f)
        return 0.0f;
    return 1.0f / scale;
}

// Conjugates the rotation by the signs of the scale. A component flips when the signs of the other
// two axes differ: scale (-1, 1, 1) negates y and z and keeps x, while three negative signs change
// nothing. Applying it twice with the same scale restores the rotation, which
// InverseTransformRotation depends on.
Quaternionf MirrorTransformRotation(const Quaternionf& rotation, const Vector4f& scale)
{
    const bool negativeX = std::signbit(scale.x), negativeY = std::signbit(scale.y), negativeZ = std::signbit(scale.z);
    return Quaternionf(negativeY != negativeZ ? -rotation.x : rotation.x, negativeX != negativeZ ? -rotation.y : rotation.y,
                       negativeX != negativeY ? -rotation.z : rotation.z, rotation.w);
}

Quaternionf EulerDegreesToTransformRotation(const Vector3f& degrees, RotationOrder order)
{
    // The cast to unsigned turns a negative order into a large value, so one comparison rejects
    // both ends of the range before the table is indexed.
    if (static_cast<unsigned>(order) >= static_cast<unsigned>(kRotationOrderCount))
        return Quaternionf::identity();
    const EulerAxes& axes = kEulerAxes[order];
    const float halfAngles[3] = {degrees.x * kHalfDegreesToRadians, degrees.y * kHalfDegreesToRadians, degrees.z * kHalfDegreesToRadians};
    // The axis applied first is the rightmost factor.
    const Quaternionf q = AxisQuaternion(axes.last, halfAngles[axes.last]) * AxisQuaternion(axes.middle, halfAngles[axes.middle]) *
                          AxisQuaternion(axes.first, halfAngles[axes.first]);
    return NormalizeTransformRotation(q);
}

// Takes a unit quaternion and returns radians, whereas EulerDegreesToTransformRotation takes
// degrees. The result is stored by axis, so x is the angle about X whatever the order.
Vector3f QuaternionToEulerRadians(const Quaternionf& rotation, RotationOrder order)
{
    if (static_cast<unsigned>(order) >= static_cast<unsigned>(kRotationOrderCount))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const EulerAxes& axes = kEulerAxes[order];
    const Matrix3x3f m = RotationMatrix(rotation);
    const int a = axes.first, b = axes.middle, c = axes.last;
    // R = R_c * R_b * R_a: entry (c, a) is -sin b for an even order, +sin b for an odd one.
    const float sign = axes.odd ? 1.0f : -1.0f;
    const float entry = m.Get(c, a);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    if (entry * entry >= kGimbalThreshold)
    {
        // At the pole only the sum of the outer angles is defined: the last axis takes 0 and
        // the first the whole turn about its own axis.
        const float clamped = std::fmax(-1.0f, std::fmin(1.0f, entry));
        // Rounding can push the entry slightly past 1, where asin would return NaN; hence the
        // clamp.
        angles[b] = std::asin(sign * clamped);
        const float k = rotation[a];
        // This is the double-angle form of 2 * atan2(k, w). The middle quarter turn scales w and k
        // by the same 0.7071, which cancels: a first angle of 60 degrees gives w = 0.6124 and k =
        // 0.3536, so atan2(0.433, 0.25) returns 60 degrees again.
        angles[a] = std::atan2(2.0f * rotation.w * k, rotation.w * rotation.w - k * k);
        angles[c] = 0.0f;
    }
    else
    {
        angles[b] = std::asin(sign * entry);
        // Both arguments carry the cosine of the middle angle as a factor. asin keeps that angle
        // within 90 degrees of zero, so the factor is positive and cancels without changing the
        // quadrant.
        angles[a] = std::atan2(-sign * m.Get(c, b), m.Get(c, c));
        angles[c] = std::atan2(-sign * m.Get(b, a), m.Get(a, a));
    }
    return Vector3f(angles[0], angles[1], angles[2]);
}

// The local position is already in the parent's space, so the element's own rotation and scale
// play no part. Each ancestor then scales, rotates and translates it: (1, 0, 0) under a parent at
// (10, 0, 0) with scale 2 and 90 degrees about Z ends at (10, 2, 0).
Vector3f TransformHierarchy::GetWorldPosition(int32_t element) const
{
    Vector3f v = AsVector3(localTRS[element].position);
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        v = AsVector3(trs.position) + Rotate(AsQuaternion(trs.rotation), ScaleBy(trs.scale, v));
    });
    return v;
}

Quaternionf TransformHierarchy::GetWorldRotation(int32_t element) const
{
    Quaternionf r = AsQuaternion(localTRS[element].rotation);
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        // A negative ancestor scale reverses the sense of rotations below it, so the accumulated
        // rotation is mirrored before the ancestor's own is applied.
        r = AsQuaternion(trs.rotation) * MirrorTransformRotation(r, trs.scale);
    });
    return r;
}

void TransformHierarchy::GetWorldPositionAndRotation(int32_t element, Vector3f& position, Quaternionf& rotation) const
{
    Vector3f v = AsVector3(localTRS[element].position);
    Quaternionf r = AsQuaternion(localTRS[element].rotation);
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        const Quaternionf q = AsQuaternion(trs.rotation);
        v = AsVector3(trs.position) + Rotate(q, ScaleBy(trs.scale, v));
        r = q * MirrorTransformRotation(r, trs.scale);
    });
    position = v;
    rotation = r;
}

// Stays a full matrix because a non-uniform scale above a rotated child produces shear, which a
// rotation and three scale factors cannot hold.
Matrix3x3f TransformHierarchy::GetWorldRotationAndScale(int32_t element) const
{
    Matrix3x3f m = RotationScaleMatrix(AsQuaternion(localTRS[element].rotation), localTRS[element].scale);
    WalkAncestors(*this, element, [&](int32_t a) { m = RotationScaleMatrix(AsQuaternion(localTRS[a].rotation), localTRS[a].scale) * m; });
    return m;
}

// Removes the given rotation, which must be of unit length, from the world matrix. World scale is
// left on the diagonal and any shear off it.
Matrix3x3f TransformHierarchy::GetWorldScaleForRotation(int32_t element, const Quaternionf& worldRotation) const
{
    Matrix3x3f rotationTransposed = RotationMatrix(worldRotation);
    rotationTransposed.Transpose();
    return rotationTransposed * GetWorldRotationAndScale(element);
}

void TransformHierarchy::GetLocalToWorldMatrix(int32_t element, Matrix4x4f& matrix) const
{
    matrix = LocalMatrix(localTRS[element]);
    WalkAncestors(*this, element, [&](int32_t a) { matrix = LocalMatrix(localTRS[a]) * matrix; });
}

void TransformHierarchy::GetWorldToLocalMatrix(int32_t element, Matrix4x4f& matrix) const
{
    matrix = InverseLocalMatrix(localTRS[element]);
    // The inverse of a product reverses its order, so ancestors are appended on the right here,
    // while GetLocalToWorldMatrix puts them on the left.
    WalkAncestors(*this, element, [&](int32_t a) { matrix = matrix * InverseLocalMatrix(localTRS[a]); });
}

// Starts with the element's own position, rotation and scale, so the point (0, 0, 0) gives the
// same result as GetWorldPosition.
Vector3f TransformHierarchy::TransformPoint(int32_t element, const Vector3f& point) const
{
    const TransformTRS& own = localTRS[element];
    Vector3f v = AsVector3(own.position) + Rotate(AsQuaternion(own.rotation), ScaleBy(own.scale, point));
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        v = AsVector3(trs.position) + Rotate(AsQuaternion(trs.rotation), ScaleBy(trs.scale, v));
    });
    return v;
}

Vector3f TransformHierarchy::TransformVector(int32_t element, const Vector3f& vector) const
{
    const TransformTRS& own = localTRS[element];
    Vector3f v = Rotate(AsQuaternion(own.rotation), ScaleBy(own.scale, vector));
    WalkAncestors(*this, element, [&](int32_t a) { v = Rotate(AsQuaternion(localTRS[a].rotation), ScaleBy(localTRS[a].scale, v)); });
    return v;
}

// Keeps the length of the direction: ancestors contribute their rotation and the signs of their
// scale, never its size. The element's own scale is left out altogether, even its signs.
Vector3f TransformHierarchy::TransformDirection(int32_t element, const Vector3f& direction) const
{
    Vector3f v = Rotate(AsQuaternion(localTRS[element].rotation), direction);
    WalkAncestors(*this, element,
                  [&](int32_t a) { v = Rotate(AsQuaternion(localTRS[a].rotation), NegateWhereNegative(localTRS[a].scale, v)); });
    return v;
}

// Undoes the outermost transform first, hence the walk from the root. At each level the order of
// TransformPoint is reversed: subtract the position, rotate back, then divide by the scale.
Vector3f TransformHierarchy::InverseTransformPoint(int32_t element, const Vector3f& point) const
{
    Vector3f v = point;
    WalkFromRoot(*this, element, [&](int32_t x) {
        const TransformTRS& trs = localTRS[x];
        v = ScaleByReciprocal(trs.scale, RotateInverse(AsQuaternion(trs.rotation), v - AsVector3(trs.position)));
    });
    return v;
}

Vector3f TransformHierarchy::InverseTransformVector(int32_t element, const Vector3f& vector) const
{
    Vector3f v = vector;
    WalkFromRoot(*this, element,
                 [&](int32_t x) { v = ScaleByReciprocal(localTRS[x].scale, RotateInverse(AsQuaternion(localTRS[x].rotation), v)); });
    return v;
}

Vector3f TransformHierarchy::InverseTransformDirection(int32_t element, const Vector3f& direction) const
{
    Vector3f v = direction;
    WalkFromRoot(*this, element, [&](int32_t x) {
        v = RotateInverse(AsQuaternion(localTRS[x].rotation), v);
        // TransformDirection ignores the signs of the element's own scale, so they must be skipped
        // here for the two to cancel.
        if (x != element)
            v = NegateWhereNegative(localTRS[x].scale, v);
    });
    return v;
}

// Undoes the element's scale signs as well as its rotation. The result is therefore the local
// rotation that a child of the element needs to reach the given world rotation, which is why the
// setters pass the parent.
Quaternionf TransformHierarchy::InverseTransformRotation(int32_t element, const Quaternionf& rotation) const
{
    Quaternionf r = rotation;
    WalkFromRoot(*this, element,
                 [&](int32_t x) { r = MirrorTransformRotation(Conjugate(AsQuaternion(localTRS[x].rotation)) * r, localTRS[x].scale); });
    return r;
}

bool TransformHierarchy::SetWorldPosition(int32_t element, const Vector3f& position)
{
    return SetLocalPosition(element, InverseTransformPoint(parentIndices[element], position));
}

bool TransformHierarchy::SetWorldRotation(int32_t element, const Quaternionf& rotation)
{
    return SetLocalRotation(element, InverseTransformRotation(parentIndices[element], rotation));
}

bool TransformHierarchy::SetLocalEulerAngles(int32_t element, const Vector3f& degrees, RotationOrder order)
{
    return SetLocalRotation(element, EulerDegreesToTransformRotation(degrees, order));
}

bool TransformHierarchy::RotateAroundWorldAxis(int32_t element, const Vector3f& axis, float angle)
{
    const float lengthSquared = SqrMagnitude(axis);
    // An axis shorter than about 1e-15 becomes the zero vector, which leads to an identity turn
    // below instead of a division by zero.
    const Vector3f unit = lengthSquared > 1e-30f ? axis * (1.0f / std::sqrt(lengthSquared)) : Vector3f(0.0f, 0.0f, 0.0f);
    // Folds the sign of the angle, in radians, into the vector, so turnAngle is never negative.
    // Axis (0, 0, 2) with angle -1.571 gives turn (0, 0, -1.571) and delta (0, 0, -0.7071,
    // 0.7071).
    const Vector3f turn = unit * angle;
    const float turnAngle = Magnitude(turn);
    Quaternionf delta = Quaternionf::identity();
    if (turnAngle != 0.0f)
    {
        const Vector3f turnAxis = turn * (std::sin(turnAngle * 0.5f) / turnAngle);
        delta = Quaternionf(turnAxis.x, turnAxis.y, turnAxis.z, std::cos(turnAngle * 0.5f));
    }
    // Multiplying from the left makes the turn happen about the world axis rather than the
    // element's local one.
    return SetWorldRotation(element, delta * GetWorldRotation(element));
}

// worldScale has the form that GetWorldScaleForRotation returns for the same rotation. Position
// and rotation are stored first, then the local scale is solved against the new local rotation.
// Returns true if any of the three changed.
bool TransformHierarchy::SetWorldPositionAndRotation(int32_t element, const Vector3f& position, const Quaternionf& rotation,
                                                     const Matrix3x3f& worldScale)
{
    const int32_t parent = parentIndices[element];
    const Vector3f localPosition = InverseTransformPoint(parent, position);
    const Quaternionf localRotation = NormalizeTransformRotation(InverseTransformRotation(parent, rotation));

    TransformTRS& trs = localTRS[element];
    // Both comparisons need the old values, so they come before the writes.
    const bool positionChanged = TransformVector3Changed(trs.position, localPosition);
    const bool rotationChanged = TransformRotationChanged(trs.rotation, localRotation);
    trs.position = Vector4f(localPosition, 0.0f);
    trs.rotation = Vector4f(localRotation.x, localRotation.y, localRotation.z, localRotation.w);
    if (positionChanged || rotationChanged)
        MarkSubtreeChanged(element, rotationChanged ? GetRotationWriteMask() : GetPositionWriteMask());

    // The parent's inverse rotation-and-scale, from reciprocal scales so that a zero scale on
    // an ancestor flattens instead of overflowing.
    Matrix3x3f parentInverse = Matrix3x3f::Identity();
    WalkAncestors(*this, element, [&](int32_t a) {
        Matrix3x3f step = RotationMatrix(AsQuaternion(localTRS[a].rotation));
        step.Transpose();
        const Vector4f& s = localTRS[a].scale;
        const float reciprocals[3] = {TransformScaleReciprocal(s.x), TransformScaleReciprocal(s.y), TransformScaleReciprocal(s.z)};
        // The reciprocal scale stands to the left of the transposed rotation, so it multiplies
        // rows, not columns.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                step.Get(row, column) *= reciprocals[row];
        parentInverse = parentInverse * step;
    });
    Matrix3x3f localRotationTransposed = RotationMatrix(localRotation);
    localRotationTransposed.Transpose();
    // Solves parent * localRotation * localScale = rotation * worldScale for the local scale. With
    // no rotations, a parent scale of 2 and an identity worldScale, the diagonal comes out as 0.5.
    const Matrix3x3f localScaleMatrix = localRotationTransposed * parentInverse * RotationMatrix(NormalizeTransformRotation(rotation)) * worldScale;
    // Only the diagonal fits into a local scale, so any shear left in the matrix is dropped and
    // the requested world scale is then met only approximately.
    const Vector3f localScale(localScaleMatrix.Get(0, 0), localScaleMatrix.Get(1, 1), localScaleMatrix.Get(2, 2));
    if (!TransformVector3Changed(trs.scale, localScale))
        return positionChanged || rotationChanged;
    trs.scale = Vector4f(localScale, 0.0f);
    UpdateScaleKind(element);
    MarkSubtreeChanged(element, GetScaleWriteMask());
    return true;
}
} // namespace morix
