#pragma once
// Reduces a polyline to the points that must be kept so that every dropped point lies
// within the tolerance of the line through the kept ones (the farthest point of a range is
// kept when it is farther than the tolerance, and both halves are examined the same way).
//
// The kept indices are appended to the caller's array, which is then sorted ascending as a
// whole. Fewer than two points keep nothing; two keep both. Distances use approximate
// reciprocals, so results for points within a hair of the tolerance can vary between
// processors.
//
// Pure functions on caller memory: any thread (the work stack is temporary memory).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
void SimplifyLine2D(const Vector2f* points, int32_t count, float tolerance, dynamic_array<int32_t>& keptIndices);
// The 3D form compares squared distances with the squared tolerance.
void SimplifyLine3D(const Vector3f* points, int32_t count, float tolerance, dynamic_array<int32_t>& keptIndices);
} // namespace morix
