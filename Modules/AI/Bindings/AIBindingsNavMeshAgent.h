#pragma once
// The native functions of the agent's built internal calls (the "NavMeshAgent" rows of
// Bindings/AIBindings.inc). Each takes the managed component first and works on the native agent
// bound to it, throwing "NullReferenceException" for a null or destroyed one; bools arrive as
// bytes, vectors by pointer. The link-record calls wait for the managed link record.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct NavMeshQueryHit;

// Fields read directly and the property setters ("areaMask" is "walkableMask").
float NavMeshAgent_get_stoppingDistance(MonoObject* self);
float NavMeshAgent_get_baseOffset(MonoObject* self);
bool NavMeshAgent_get_autoTraverseOffMeshLink(MonoObject* self);
bool NavMeshAgent_get_autoBraking(MonoObject* self);
bool NavMeshAgent_get_autoRepath(MonoObject* self);
int32_t NavMeshAgent_get_walkableMask(MonoObject* self);
float NavMeshAgent_get_speed(MonoObject* self);
float NavMeshAgent_get_angularSpeed(MonoObject* self);
float NavMeshAgent_get_acceleration(MonoObject* self);
bool NavMeshAgent_get_updatePosition(MonoObject* self);
bool NavMeshAgent_get_updateRotation(MonoObject* self);
bool NavMeshAgent_get_updateUpAxis(MonoObject* self);
float NavMeshAgent_get_radius(MonoObject* self);
float NavMeshAgent_get_height(MonoObject* self);
int32_t NavMeshAgent_get_obstacleAvoidanceType(MonoObject* self);
int32_t NavMeshAgent_get_avoidancePriority(MonoObject* self);
bool NavMeshAgent_get_isOnNavMesh(MonoObject* self);
void NavMeshAgent_set_stoppingDistance(MonoObject* self, float value);
void NavMeshAgent_set_baseOffset(MonoObject* self, float value);
void NavMeshAgent_set_autoTraverseOffMeshLink(MonoObject* self, uint8_t value);
void NavMeshAgent_set_autoBraking(MonoObject* self, uint8_t value);
void NavMeshAgent_set_autoRepath(MonoObject* self, uint8_t value);
void NavMeshAgent_set_walkableMask(MonoObject* self, int32_t value);
void NavMeshAgent_set_speed(MonoObject* self, float value);
void NavMeshAgent_set_angularSpeed(MonoObject* self, float value);
void NavMeshAgent_set_acceleration(MonoObject* self, float value);
void NavMeshAgent_set_updatePosition(MonoObject* self, uint8_t value);
void NavMeshAgent_set_updateRotation(MonoObject* self, uint8_t value);
void NavMeshAgent_set_updateUpAxis(MonoObject* self, uint8_t value);
void NavMeshAgent_set_radius(MonoObject* self, float value);
void NavMeshAgent_set_height(MonoObject* self, float value);
void NavMeshAgent_set_obstacleAvoidanceType(MonoObject* self, int32_t value);
void NavMeshAgent_set_avoidancePriority(MonoObject* self, int32_t value);
void NavMeshAgent_set_agentTypeID(MonoObject* self, int32_t value);
void NavMeshAgent_set_isStopped(MonoObject* self, uint8_t value);
// Operations.
bool NavMeshAgent_INTERNAL_CALL_SetDestination(MonoObject* self, const Vector3f* target);
void NavMeshAgent_INTERNAL_set_destination(MonoObject* self, const Vector3f* target);
void NavMeshAgent_INTERNAL_get_destination(MonoObject* self, Vector3f* value);
void NavMeshAgent_INTERNAL_get_velocity(MonoObject* self, Vector3f* value);
void NavMeshAgent_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value);
void NavMeshAgent_INTERNAL_get_nextPosition(MonoObject* self, Vector3f* value);
void NavMeshAgent_INTERNAL_set_nextPosition(MonoObject* self, const Vector3f* value);
void NavMeshAgent_INTERNAL_get_steeringTarget(MonoObject* self, Vector3f* value);
void NavMeshAgent_INTERNAL_get_desiredVelocity(MonoObject* self, Vector3f* value);
void NavMeshAgent_INTERNAL_get_pathEndPosition(MonoObject* self, Vector3f* value);
float NavMeshAgent_get_remainingDistance(MonoObject* self);
bool NavMeshAgent_get_isOnOffMeshLink(MonoObject* self);
void NavMeshAgent_ActivateCurrentOffMeshLink(MonoObject* self, uint8_t activated);
void NavMeshAgent_CompleteOffMeshLink(MonoObject* self);
bool NavMeshAgent_get_hasPath(MonoObject* self);
bool NavMeshAgent_get_pathPending(MonoObject* self);
bool NavMeshAgent_get_isPathStale(MonoObject* self);
int32_t NavMeshAgent_get_pathStatus(MonoObject* self);
bool NavMeshAgent_INTERNAL_CALL_Warp(MonoObject* self, const Vector3f* position);
void NavMeshAgent_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* offset);
void NavMeshAgent_StopInternal(MonoObject* self);
void NavMeshAgent_Resume(MonoObject* self);
bool NavMeshAgent_get_isStopped(MonoObject* self);
void NavMeshAgent_ResetPath(MonoObject* self);
// A null path throws "NullReferenceException" with the message "(null)" before the agent is read.
bool NavMeshAgent_SetPath(MonoObject* self, MonoObject* path);
void NavMeshAgent_CopyPathTo(MonoObject* self, MonoObject* path);
bool NavMeshAgent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit);
bool NavMeshAgent_INTERNAL_CALL_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit);
// The path's native path is read before the agent; true when the path has a polygon.
bool NavMeshAgent_INTERNAL_CALL_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path);
bool NavMeshAgent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit);
// "SetLayerCost" and "GetLayerCost" are the same calls.
void NavMeshAgent_SetAreaCost(MonoObject* self, int32_t area, float cost);
float NavMeshAgent_GetAreaCost(MonoObject* self, int32_t area);
int32_t NavMeshAgent_get_agentTypeID(MonoObject* self);
MonoObject* NavMeshAgent_GetOwnerInternal(MonoObject* self);
} // namespace morix
