/*
 * Declares the entry points through which the managed obstacle component reads and changes its
 * native counterpart. Except for "FitExtents" they form get and set pairs, and they share no state
 * but the component itself. Each call resolves "self" anew, so a component destroyed between two
 * calls makes the next one throw.
 */
#pragma once
// The native functions of the "NavMeshObstacle" calls (AIBindingsNavMeshObstacle.cpp): bools
// arrive as bytes, vectors by pointer; "INTERNAL_set_size" halves the size into the extents.
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
float NavMeshObstacle_get_height(MonoObject* self);
void NavMeshObstacle_set_height(MonoObject* self, float value);
float NavMeshObstacle_get_radius(MonoObject* self);
void NavMeshObstacle_set_radius(MonoObject* self, float value);
// Vector getters return nothing and fill the caller's storage, so "value" must point to a writable
// vector.
void NavMeshObstacle_INTERNAL_get_velocity(MonoObject* self, Vector3f* value);
void NavMeshObstacle_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value);
bool NavMeshObstacle_get_carving(MonoObject* self);
void NavMeshObstacle_set_carving(MonoObject* self, uint8_t value);
bool NavMeshObstacle_get_carveOnlyStationary(MonoObject* self);
void NavMeshObstacle_set_carveOnlyStationary(MonoObject* self, uint8_t value);
float NavMeshObstacle_get_carvingMoveThreshold(MonoObject* self);
void NavMeshObstacle_set_carvingMoveThreshold(MonoObject* self, float value);
float NavMeshObstacle_get_carvingTimeToStationary(MonoObject* self);
void NavMeshObstacle_set_carvingTimeToStationary(MonoObject* self, float value);
// The shape is passed as a bare integer in both directions, so its numbering must agree with the
// managed enum.
int32_t NavMeshObstacle_get_shape(MonoObject* self);
void NavMeshObstacle_set_shape(MonoObject* self, int32_t value);
void NavMeshObstacle_INTERNAL_get_center(MonoObject* self, Vector3f* value);
void NavMeshObstacle_INTERNAL_set_center(MonoObject* self, const Vector3f* value);
// Reports the full size, not the extents, to match what the setter takes.
void NavMeshObstacle_INTERNAL_get_size(MonoObject* self, Vector3f* value);
void NavMeshObstacle_INTERNAL_set_size(MonoObject* self, const Vector3f* value);
void NavMeshObstacle_FitExtents(MonoObject* self);
} // namespace morix
