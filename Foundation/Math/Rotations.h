#pragma once
// Conversions between the rotation representations and the rotation builders. Angles are
// radians; kRad2Deg / kDeg2Rad convert at the scripting boundary. Pure functions: any
// thread.
//
// Near-degenerate inputs take fixed fallbacks instead of errors: identity for too-short
// vectors, false from the look rotation, the linear path of the slerp for nearly equal
// quaternions, the singular branch of the Euler extraction near +-90 degrees on the middle
// axis. Slerp and Euler-to-quaternion are not renormalised.

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
constexpr float kPI = 3.14159265358979323846f;
constexpr float kRad2Deg = 57.295776f;
constexpr float kDeg2Rad = 1.0f / kRad2Deg;

inline constexpr float Deg2Rad(float degrees) { return degrees * kDeg2Rad; }
inline constexpr float Rad2Deg(float radians) { return radians * kRad2Deg; }

// Shortest arc; dot >= 0.95 takes the normalised linear path. t is not clamped.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);
// Normalised linear interpolation along the shortest arc.
Quaternionf QuaternionNlerp(const Quaternionf& a, const Quaternionf& b, float t);
float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b);

Quaternionf EulerToQuaternion(const Vector3f& anglesRadians, RotationOrder order = kRotationOrderDefault);
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kRotationOrderDefault);
// Fixed order ZXY (Ry * Rx * Rz).
Matrix3x3f EulerToMatrix(const Vector3f& anglesRadians);

// Expect a unit quaternion; the input is not normalised.
Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q);
Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q);
// Trace method; the result is normalised.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
Quaternionf MatrixToQuaternion(const Matrix4x4f& m);

Quaternionf AxisAngleToQuaternion(const Vector3f& unitAxis, float angleRadians);

// Columns r, n, f of the result. Answers false for a too-short forward or an up parallel to
// it (the identity is written), or when the frame is not orthonormal (out untouched).
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// On false the output is left as it was.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
// The look rotation, or when it fails (forward parallel to up) the rotation that turns the z
// axis onto the normalised forward. False, out untouched, when forward is not longer than
// 1e-5: the scripting surface treats that case its own way.
bool LookRotationOrFromZAxis(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// Rotation carrying unit vector from onto unit vector to.
Matrix3x3f FromToRotation(const Vector3f& from, const Vector3f& to);
// Any lengths; either shorter than 1e-5 gives the identity.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
Quaternionf FromToQuaternionUnit(const Vector3f& from, const Vector3f& to);
} // namespace morix
