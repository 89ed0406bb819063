#pragma once
// The native functions of the scripts' NavMeshAgent calls (their rows are the agent's group of
// Bindings/AIBindings.inc, registered by RegisterAINavMeshAgentBindings). Each takes the managed
// agent first and works on its native component, whose null or destroyed wrapper throws
// "NullReferenceException"; vectors and hit records by pointer, bools as bytes; a managed path
// is looked at before the agent (a null one throws with the message "(null)").
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/AI/Components/NavMeshAgent.h"

namespace morix
{
struct NavMeshQueryHit;

float NavMeshAgent_get_stoppingDistance(MonoObject* self);
void NavMeshAgent_set_stoppingDistance(MonoObject* self, float value);
float NavMeshAgent_get_baseOffset(MonoObject* self);
void NavMeshAgent_set_baseOffset(MonoObject* self, float value);
bool NavMeshAgent_get_autoTraverseOffMeshLink(MonoObject* self);
void NavMeshAgent_set_autoTraverseOffMeshLink(MonoObject* self, uint8_t value);
bool NavMeshAgent_get_autoBraking(MonoObject* self);
void NavMeshAgent_set_autoBraking(MonoObject* self, uint8_t value);
bool NavMeshAgent_get_autoRepath(MonoObject* self);
void NavMeshAgent_set_autoRepath(MonoObject* self, uint8_t value);
int32_t NavMeshAgent_get_walkableMask(MonoObject* self);
void NavMeshAgent_set_walkableMask(MonoObject* self, int32_t value);
float NavMeshAgent_get_speed(MonoObject* self);
void NavMeshAgent_set_speed(MonoObject* self, float value);
float NavMeshAgent_get_angularSpeed(MonoObject* self);
void NavMeshAgent_set_angularSpeed(MonoObject* self, float value);
float NavMeshAgent_get_acceleration(MonoObject* self);
void NavMeshAgent_set_acceleration(MonoObject* self, float value);
bool NavMeshAgent_get_updatePosition(MonoObject* self);
void NavMeshAgent_set_updatePosition(MonoObject* self, uint8_t value);
bool NavMeshAgent_get_updateRotation(MonoObject* self);
void NavMeshAgent_set_updateRotation(MonoObject* self, uint8_t value);
bool NavMeshAgent_get_updateUpAxis(MonoObject* self);
void NavMeshAgent_set_updateUpAxis(MonoObject* self, uint8_t value);
float NavMeshAgent_get_radius(MonoObject* self);
void NavMeshAgent_set_radius(MonoObject* self, float value);
float NavMeshAgent_get_height(MonoObject* self);
void NavMeshAgent_set_height(MonoObject* self, float value);
int32_t NavMeshAgent_get_obstacleAvoidanceType(MonoObject* self);
void NavMeshAgent_set_obstacleAvoidanceType(MonoObject* self, int32_t value);
int32_t NavMeshAgent_get_avoidancePriority(MonoObject* self);
void NavMeshAgent_set_avoidancePriority(MonoObject* self, int32_t value);
bool NavMeshAgent_get_isOnNavMesh(MonoObject* self);
int32_t NavMeshAgent_get_agentTypeID(MonoObject* self);
void NavMeshAgent_set_agentTypeID(MonoObject* self, int32_t value);
void NavMeshAgent_set_isStopped(MonoObject* self, uint8_t value);
bool NavMeshAgent_SetDestination(MonoObject* self, const Vector3f* target);
void NavMeshAgent_set_destination(MonoObject* self, const Vector3f* target);
void NavMeshAgent_get_destination(MonoObject* self, Vector3f* out);
void NavMeshAgent_get_velocity(MonoObject* self, Vector3f* out);
void NavMeshAgent_set_velocity(MonoObject* self, const Vector3f* value);
void NavMeshAgent_get_nextPosition(MonoObject* self, Vector3f* out);
void NavMeshAgent_set_nextPosition(MonoObject* self, const Vector3f* value);
void NavMeshAgent_get_steeringTarget(MonoObject* self, Vector3f* out);
void NavMeshAgent_get_desiredVelocity(MonoObject* self, Vector3f* out);
void NavMeshAgent_get_pathEndPosition(MonoObject* self, Vector3f* out);
float NavMeshAgent_get_remainingDistance(MonoObject* self);
bool NavMeshAgent_get_isOnOffMeshLink(MonoObject* self);
void NavMeshAgent_ActivateCurrentOffMeshLink(MonoObject* self, uint8_t activated);
OffMeshLinkData NavMeshAgent_GetCurrentOffMeshLinkData(MonoObject* self);
OffMeshLinkData NavMeshAgent_GetNextOffMeshLinkData(MonoObject* self);
void NavMeshAgent_CompleteOffMeshLink(MonoObject* self);
bool NavMeshAgent_get_hasPath(MonoObject* self);
bool NavMeshAgent_get_pathPending(MonoObject* self);
bool NavMeshAgent_get_isPathStale(MonoObject* self);
int32_t NavMeshAgent_get_pathStatus(MonoObject* self);
bool NavMeshAgent_Warp(MonoObject* self, const Vector3f* position);
void NavMeshAgent_Move(MonoObject* self, const Vector3f* offset);
void NavMeshAgent_StopInternal(MonoObject* self);
void NavMeshAgent_Resume(MonoObject* self);
bool NavMeshAgent_get_isStopped(MonoObject* self);
void NavMeshAgent_ResetPath(MonoObject* self);
void NavMeshAgent_SetAreaCost(MonoObject* self, int32_t area, float cost);
float NavMeshAgent_GetAreaCost(MonoObject* self, int32_t area);
MonoObject* NavMeshAgent_GetOwnerInternal(MonoObject* self);
bool NavMeshAgent_SetPath(MonoObject* self, MonoObject* path);
void NavMeshAgent_CopyPathTo(MonoObject* self, MonoObject* path);
bool NavMeshAgent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit);
bool NavMeshAgent_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit);
bool NavMeshAgent_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path);
bool NavMeshAgent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit);
} // namespace morix
