#pragma once
// The rotation of a joint frame whose X axis is a and whose Y axis is n: the matrix of columns a,
// n and a x n as a unit quaternion (the trace method). a and n are expected orthonormal.
//
// Any thread.

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
Quaternionf JointFrameRotation(const Vector3f& axis, const Vector3f& normal);
} // namespace morix
