#pragma once
// Rotation part of a 3x3 matrix by the singular value decomposition of McAdams et al.
// (2011): A = U * S * V^T with U and V proper rotations, so the answer U * V^T is always a
// rotation, even for reflected, sheared or singular input (a reflection lands in the sign
// of the smallest singular value). Pure functions: any thread.

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// U and V rotations, singular values in decreasing magnitude (the last may be negative).
void SingularValueDecomposition3x3(const Matrix3x3f& a, Matrix3x3f& u, Vector3f& singularValues, Matrix3x3f& v);
// U * V^T of the decomposition above.
Matrix3x3f PolarDecompositionRotation(const Matrix3x3f& a);
} // namespace morix
