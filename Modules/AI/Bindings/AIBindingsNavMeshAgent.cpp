#include "Modules/AI/Bindings/AIBindingsNavMeshAgent.h"

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Bindings/AIBindingHelpers.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"

namespace morix
{
namespace
{
NavMeshAgent& Self(MonoObject* self) { return NativeThisOrThrow<NavMeshAgent>(self); }
} // namespace

// Properties that read or write a field.
float NavMeshAgent_get_stoppingDistance(MonoObject* self) { return Self(self).GetStoppingDistance(); }
void NavMeshAgent_set_stoppingDistance(MonoObject* self, float value) { Self(self).SetStoppingDistance(value); }
float NavMeshAgent_get_baseOffset(MonoObject* self) { return Self(self).GetBaseOffset(); }
void NavMeshAgent_set_baseOffset(MonoObject* self, float value) { Self(self).SetBaseOffset(value); }
bool NavMeshAgent_get_autoTraverseOffMeshLink(MonoObject* self) { return Self(self).GetAutoTraverseOffMeshLink(); }
void NavMeshAgent_set_autoTraverseOffMeshLink(MonoObject* self, uint8_t value) { Self(self).SetAutoTraverseOffMeshLink(value != 0); }
bool NavMeshAgent_get_autoBraking(MonoObject* self) { return Self(self).GetAutoBraking(); }
void NavMeshAgent_set_autoBraking(MonoObject* self, uint8_t value) { Self(self).SetAutoBraking(value != 0); }
bool NavMeshAgent_get_autoRepath(MonoObject* self) { return Self(self).GetAutoRepath(); }
void NavMeshAgent_set_autoRepath(MonoObject* self, uint8_t value) { Self(self).SetAutoRepath(value != 0); }
int32_t NavMeshAgent_get_walkableMask(MonoObject* self) { return int32_t(Self(self).GetWalkableMask()); }
void NavMeshAgent_set_walkableMask(MonoObject* self, int32_t value) { Self(self).SetWalkableMask(uint32_t(value)); }
float NavMeshAgent_get_speed(MonoObject* self) { return Self(self).GetSpeed(); }
void NavMeshAgent_set_speed(MonoObject* self, float value) { Self(self).SetSpeed(value); }
float NavMeshAgent_get_angularSpeed(MonoObject* self) { return Self(self).GetAngularSpeed(); }
void NavMeshAgent_set_angularSpeed(MonoObject* self, float value) { Self(self).SetAngularSpeed(value); }
float NavMeshAgent_get_acceleration(MonoObject* self) { return Self(self).GetAcceleration(); }
void NavMeshAgent_set_acceleration(MonoObject* self, float value) { Self(self).SetAcceleration(value); }
bool NavMeshAgent_get_updatePosition(MonoObject* self) { return Self(self).GetUpdatePosition(); }
void NavMeshAgent_set_updatePosition(MonoObject* self, uint8_t value) { Self(self).SetUpdatePosition(value != 0); }
bool NavMeshAgent_get_updateRotation(MonoObject* self) { return Self(self).GetUpdateRotation(); }
void NavMeshAgent_set_updateRotation(MonoObject* self, uint8_t value) { Self(self).SetUpdateRotation(value != 0); }
bool NavMeshAgent_get_updateUpAxis(MonoObject* self) { return Self(self).GetUpdateUpAxis(); }
void NavMeshAgent_set_updateUpAxis(MonoObject* self, uint8_t value) { Self(self).SetUpdateUpAxis(value != 0); }
float NavMeshAgent_get_radius(MonoObject* self) { return Self(self).GetRadius(); }
void NavMeshAgent_set_radius(MonoObject* self, float value) { Self(self).SetRadius(value); }
float NavMeshAgent_get_height(MonoObject* self) { return Self(self).GetHeight(); }
void NavMeshAgent_set_height(MonoObject* self, float value) { Self(self).SetHeight(value); }
int32_t NavMeshAgent_get_obstacleAvoidanceType(MonoObject* self) { return Self(self).GetObstacleAvoidanceType(); }
void NavMeshAgent_set_obstacleAvoidanceType(MonoObject* self, int32_t value) { Self(self).SetObstacleAvoidanceType(value); }
int32_t NavMeshAgent_get_avoidancePriority(MonoObject* self) { return Self(self).GetAvoidancePriority(); }
void NavMeshAgent_set_avoidancePriority(MonoObject* self, int32_t value) { Self(self).SetAvoidancePriority(value); }
bool NavMeshAgent_get_isOnNavMesh(MonoObject* self) { return Self(self).IsOnNavMesh(); }
int32_t NavMeshAgent_get_agentTypeID(MonoObject* self) { return Self(self).GetAgentTypeID(); }
void NavMeshAgent_set_agentTypeID(MonoObject* self, int32_t value) { Self(self).SetAgentTypeID(value); }
void NavMeshAgent_set_isStopped(MonoObject* self, uint8_t value)
{
    if (value != 0)
        Self(self).Stop();
    else
        Self(self).Resume();
}

// Operations.
bool NavMeshAgent_SetDestination(MonoObject* self, const Vector3f* target) { return Self(self).SetDestination(*target); }
void NavMeshAgent_set_destination(MonoObject* self, const Vector3f* target) { Self(self).SetDestination(*target); }
void NavMeshAgent_get_destination(MonoObject* self, Vector3f* out) { *out = Self(self).GetDestination(); }
void NavMeshAgent_get_velocity(MonoObject* self, Vector3f* out) { *out = Self(self).GetVelocity(); }
void NavMeshAgent_set_velocity(MonoObject* self, const Vector3f* value) { Self(self).SetVelocity(*value); }
void NavMeshAgent_get_nextPosition(MonoObject* self, Vector3f* out) { *out = Self(self).GetNextPosition(); }
void NavMeshAgent_set_nextPosition(MonoObject* self, const Vector3f* value) { Self(self).SetNextPosition(*value); }
void NavMeshAgent_get_steeringTarget(MonoObject* self, Vector3f* out) { *out = Self(self).GetSteeringTarget(); }
void NavMeshAgent_get_desiredVelocity(MonoObject* self, Vector3f* out) { *out = Self(self).GetDesiredVelocity(); }
void NavMeshAgent_get_pathEndPosition(MonoObject* self, Vector3f* out) { *out = Self(self).GetPathEndPosition(); }
float NavMeshAgent_get_remainingDistance(MonoObject* self) { return Self(self).GetRemainingDistance(); }
bool NavMeshAgent_get_isOnOffMeshLink(MonoObject* self) { return Self(self).IsOnOffMeshLink(); }
void NavMeshAgent_ActivateCurrentOffMeshLink(MonoObject* self, uint8_t activated) { Self(self).ActivateCurrentOffMeshLink(activated != 0); }
OffMeshLinkData NavMeshAgent_GetCurrentOffMeshLinkData(MonoObject* self)
{
    OffMeshLinkData data;
    Self(self).GetCurrentOffMeshLinkData(data);
    return data;
}
OffMeshLinkData NavMeshAgent_GetNextOffMeshLinkData(MonoObject* self)
{
    OffMeshLinkData data;
    Self(self).GetNextOffMeshLinkData(data);
    return data;
}
void NavMeshAgent_CompleteOffMeshLink(MonoObject* self) { Self(self).CompleteOffMeshLink(); }
bool NavMeshAgent_get_hasPath(MonoObject* self) { return Self(self).HasPath(); }
bool NavMeshAgent_get_pathPending(MonoObject* self) { return Self(self).IsPathPending(); }
bool NavMeshAgent_get_isPathStale(MonoObject* self) { return Self(self).IsPathStale(); }
int32_t NavMeshAgent_get_pathStatus(MonoObject* self) { return Self(self).GetPathStatus(); }
bool NavMeshAgent_Warp(MonoObject* self, const Vector3f* position) { return Self(self).Warp(*position); }
void NavMeshAgent_Move(MonoObject* self, const Vector3f* offset) { Self(self).Move(*offset); }
void NavMeshAgent_StopInternal(MonoObject* self) { Self(self).Stop(); }
void NavMeshAgent_Resume(MonoObject* self) { Self(self).Resume(); }
bool NavMeshAgent_get_isStopped(MonoObject* self) { return Self(self).IsStopped(); }
void NavMeshAgent_ResetPath(MonoObject* self) { Self(self).ResetPath(); }
void NavMeshAgent_SetAreaCost(MonoObject* self, int32_t area, float cost) { Self(self).SetAreaCost(area, cost); }
float NavMeshAgent_GetAreaCost(MonoObject* self, int32_t area) { return Self(self).GetAreaCost(area); }
MonoObject* NavMeshAgent_GetOwnerInternal(MonoObject* self)
{
    Object* owner = Self(self).GetOwner();
    return owner != nullptr ? GetOrCreateManagedObject(owner) : nullptr;
}

// The calls with the mesh's path and hit records; a path is looked at before the agent.
bool NavMeshAgent_SetPath(MonoObject* self, MonoObject* path)
{
    const NavMeshPath& native = NativePathOf(path);
    return Self(self).SetPath(native);
}
void NavMeshAgent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    NavMeshPath& native = NativePathOf(path);
    Self(self).CopyPathTo(native);
}
bool NavMeshAgent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit) { return Self(self).DistanceToEdge(*hit); }
bool NavMeshAgent_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit) { return Self(self).Raycast(*target, *hit); }
bool NavMeshAgent_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshPath& native = NativePathOf(path);
    return Self(self).CalculatePolygonPath(*target, native) > 0;
}
bool NavMeshAgent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    return Self(self).SamplePathPosition(areaMask, maxDistance, *hit);
}
} // namespace morix
