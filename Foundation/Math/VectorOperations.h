#pragma once
// Direction operations on Vector3f that stay defined where the plain formulas break down
// (zero or parallel vectors): frame orthonormalisation, bounded moves and turns towards a
// target, arc interpolation and normalisation that survives huge and tiny components.
// Pure functions: any thread.

#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
// A unit vector orthogonal to n (n expected of unit length).
Vector3f OrthoNormalVector(const Vector3f& n);
// Gram-Schmidt without guards: zero lengths give infinite or NaN components.
void OrthoNormalizeFast(Vector3f& u, Vector3f& v, Vector3f& w);
void OrthoNormalize2(Vector3f& normal, Vector3f& tangent);
void OrthoNormalize3(Vector3f& normal, Vector3f& tangent, Vector3f& binormal);
// The joints' frame axes: first normalised ((1, 0, 0) at a length of at most 1e-5); second made
// perpendicular to it and normalised, or a fixed perpendicular of first when what remains is
// shorter than 1e-5 (OrthoNormalize2's rules).
void OrthonormalizeVectors(Vector3f& first, Vector3f& second);

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngleRadians, float maxMagnitudeDelta);
// Along the arc from a to b, with the length interpolated linearly; t is not clamped.
Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t);

// Divides by the largest component first; an all-zero (|c| <= 1e-5) vector gives (0, 1, 0).
Vector3f NormalizeRobust(const Vector3f& v);
// As NormalizeRobust with epsilon as the zero threshold; writes the inverse length (0 for the
// zero case).
Vector3f NormalizeRobustWithLength(const Vector3f& v, float epsilon, float& inverseLength);

bool CompareApproximatelyVector4(const Vector4f& a, const Vector4f& b, float tolerance);
} // namespace morix
