// The internal calls of "NavMeshAgent": its settings and the navigation operations scripts ask
// of a placed agent (off the mesh each operation logs its guard error and answers neutrally).
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Bindings/AIBindingHelpers.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"

namespace morix
{
namespace
{
// Each call in this file resolves its agent here anew and keeps no reference afterwards, so an
// agent destroyed between two script calls is noticed at the next one. When the native agent is
// missing, the call ends here, before the component is touched.
NavMeshAgent& Agent(MonoObject* self) { return NativeThisOrThrow<NavMeshAgent>(self); }
} // namespace

// The getters from here on read the component's own values; nothing is cached on the binding side.
float NavMeshAgent_get_stoppingDistance(MonoObject* self) { return Agent(self).GetStoppingDistance(); }
float NavMeshAgent_get_baseOffset(MonoObject* self) { return Agent(self).GetBaseOffset(); }
bool NavMeshAgent_get_autoTraverseOffMeshLink(MonoObject* self) { return Agent(self).GetAutoTraverseOffMeshLink(); }
bool NavMeshAgent_get_autoBraking(MonoObject* self) { return Agent(self).GetAutoBraking(); }
bool NavMeshAgent_get_autoRepath(MonoObject* self) { return Agent(self).GetAutoRepath(); }
// The mask is unsigned in the component and signed in scripts, with the same bits: a mask of all
// 32 areas, 0xFFFFFFFF, reads as -1. The setter converts back, so -1 becomes 0xFFFFFFFF again.
int32_t NavMeshAgent_get_walkableMask(MonoObject* self) { return int32_t(Agent(self).GetWalkableMask()); }
float NavMeshAgent_get_speed(MonoObject* self) { return Agent(self).GetSpeed(); }
float NavMeshAgent_get_angularSpeed(MonoObject* self) { return Agent(self).GetAngularSpeed(); }
float NavMeshAgent_get_acceleration(MonoObject* self) { return Agent(self).GetAcceleration(); }
bool NavMeshAgent_get_updatePosition(MonoObject* self) { return Agent(self).GetUpdatePosition(); }
bool NavMeshAgent_get_updateRotation(MonoObject* self) { return Agent(self).GetUpdateRotation(); }
bool NavMeshAgent_get_updateUpAxis(MonoObject* self) { return Agent(self).GetUpdateUpAxis(); }
float NavMeshAgent_get_radius(MonoObject* self) { return Agent(self).GetRadius(); }
float NavMeshAgent_get_height(MonoObject* self) { return Agent(self).GetHeight(); }
int32_t NavMeshAgent_get_obstacleAvoidanceType(MonoObject* self) { return Agent(self).GetObstacleAvoidanceType(); }
int32_t NavMeshAgent_get_avoidancePriority(MonoObject* self) { return Agent(self).GetAvoidancePriority(); }
bool NavMeshAgent_get_isOnNavMesh(MonoObject* self) { return Agent(self).IsOnNavMesh(); }
// The setters pass numbers on as they come; any limit on a value has to be kept by the component,
// not here.
void NavMeshAgent_set_stoppingDistance(MonoObject* self, float value) { Agent(self).SetStoppingDistance(value); }
void NavMeshAgent_set_baseOffset(MonoObject* self, float value) { Agent(self).SetBaseOffset(value); }
// Flags arrive as bytes and are compared with 0, so any non-zero byte, 2 for example, counts as
// true. Declaring the parameter bool would leave the meaning of such a byte undefined.
void NavMeshAgent_set_autoTraverseOffMeshLink(MonoObject* self, uint8_t value) { Agent(self).SetAutoTraverseOffMeshLink(value != 0); }
void NavMeshAgent_set_autoBraking(MonoObject* self, uint8_t value) { Agent(self).SetAutoBraking(value != 0); }
void NavMeshAgent_set_autoRepath(MonoObject* self, uint8_t value) { Agent(self).SetAutoRepath(value != 0); }
void NavMeshAgent_set_walkableMask(MonoObject* self, int32_t value) { Agent(self).SetWalkableMask(uint32_t(value)); }
void NavMeshAgent_set_speed(MonoObject* self, float value) { Agent(self).SetSpeed(value); }
void NavMeshAgent_set_angularSpeed(MonoObject* self, float value) { Agent(self).SetAngularSpeed(value); }
void NavMeshAgent_set_acceleration(MonoObject* self, float value) { Agent(self).SetAcceleration(value); }
void NavMeshAgent_set_updatePosition(MonoObject* self, uint8_t value) { Agent(self).SetUpdatePosition(value != 0); }
void NavMeshAgent_set_updateRotation(MonoObject* self, uint8_t value) { Agent(self).SetUpdateRotation(value != 0); }
void NavMeshAgent_set_updateUpAxis(MonoObject* self, uint8_t value) { Agent(self).SetUpdateUpAxis(value != 0); }
void NavMeshAgent_set_radius(MonoObject* self, float value) { Agent(self).SetRadius(value); }
void NavMeshAgent_set_height(MonoObject* self, float value) { Agent(self).SetHeight(value); }
void NavMeshAgent_set_obstacleAvoidanceType(MonoObject* self, int32_t value) { Agent(self).SetObstacleAvoidanceType(value); }
void NavMeshAgent_set_avoidancePriority(MonoObject* self, int32_t value) { Agent(self).SetAvoidancePriority(value); }
void NavMeshAgent_set_agentTypeID(MonoObject* self, int32_t value) { Agent(self).SetAgentTypeID(value); }
// The property is a second way into the same pair of operations as StopInternal and Resume, so
// both ways must keep the same effect; get_isStopped reads the state back.
void NavMeshAgent_set_isStopped(MonoObject* self, uint8_t value)
{
    NavMeshAgent& agent = Agent(self);
    if (value != 0)
        agent.Stop();
    else
        agent.Resume();
}
bool NavMeshAgent_INTERNAL_CALL_SetDestination(MonoObject* self, const Vector3f* target) { return Agent(self).SetDestination(*target); }
// The property setter has no way to return a result, so the answer of SetDestination is dropped on
// purpose. A script that needs to know whether the request was accepted has to use the method
// above.
void NavMeshAgent_INTERNAL_set_destination(MonoObject* self, const Vector3f* target) { (void)Agent(self).SetDestination(*target); }
// Vectors go out through the caller's pointer. The write comes after the agent has been resolved
// and asked, so when the agent is missing the caller's vector keeps its old content.
void NavMeshAgent_INTERNAL_get_destination(MonoObject* self, Vector3f* value) { *value = Agent(self).GetDestination(); }
void NavMeshAgent_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = Agent(self).GetVelocity(); }
void NavMeshAgent_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { Agent(self).SetVelocity(*value); }
void NavMeshAgent_INTERNAL_get_nextPosition(MonoObject* self, Vector3f* value) { *value = Agent(self).GetNextPosition(); }
// Takes the position as given; unlike Warp below, it reports no success to the script.
void NavMeshAgent_INTERNAL_set_nextPosition(MonoObject* self, const Vector3f* value) { Agent(self).SetNextPosition(*value); }
void NavMeshAgent_INTERNAL_get_steeringTarget(MonoObject* self, Vector3f* value) { *value = Agent(self).GetSteeringTarget(); }
void NavMeshAgent_INTERNAL_get_desiredVelocity(MonoObject* self, Vector3f* value) { *value = Agent(self).GetDesiredVelocity(); }
void NavMeshAgent_INTERNAL_get_pathEndPosition(MonoObject* self, Vector3f* value) { *value = Agent(self).GetPathEndPosition(); }
float NavMeshAgent_get_remainingDistance(MonoObject* self) { return Agent(self).GetRemainingDistance(); }
bool NavMeshAgent_get_isOnOffMeshLink(MonoObject* self) { return Agent(self).IsOnOffMeshLink(); }
void NavMeshAgent_ActivateCurrentOffMeshLink(MonoObject* self, uint8_t activated)
{
    Agent(self).ActivateCurrentOffMeshLink(activated != 0);
}
void NavMeshAgent_CompleteOffMeshLink(MonoObject* self) { Agent(self).CompleteOffMeshLink(); }
bool NavMeshAgent_get_hasPath(MonoObject* self) { return Agent(self).HasPath(); }
bool NavMeshAgent_get_pathPending(MonoObject* self) { return Agent(self).IsPathPending(); }
bool NavMeshAgent_get_isPathStale(MonoObject* self) { return Agent(self).IsPathStale(); }
int32_t NavMeshAgent_get_pathStatus(MonoObject* self) { return Agent(self).GetPathStatus(); }
// The result tells the script whether the agent was placed, whereas Move takes an offset, not a
// position, and answers nothing.
bool NavMeshAgent_INTERNAL_CALL_Warp(MonoObject* self, const Vector3f* position) { return Agent(self).Warp(*position); }
void NavMeshAgent_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* offset) { Agent(self).Move(*offset); }
void NavMeshAgent_StopInternal(MonoObject* self) { Agent(self).Stop(); }
void NavMeshAgent_Resume(MonoObject* self) { Agent(self).Resume(); }
bool NavMeshAgent_get_isStopped(MonoObject* self) { return Agent(self).IsStopped(); }
void NavMeshAgent_ResetPath(MonoObject* self) { Agent(self).ResetPath(); }

bool NavMeshAgent_SetPath(MonoObject* self, MonoObject* path)
{
    // The path is resolved before the agent, so when both are missing the path's exception is the
    // one thrown. The reference is const: the binding hands the script's path over for reading
    // only.
    const NavMeshPath& native = NativePathOf(path);
    return Agent(self).SetPath(native);
}

void NavMeshAgent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    // Here the reference is writable, because the agent's path is written into the native path the
    // script already owns; no new path is made. Only the native side is handed over, so the corner
    // cache in the managed object is not touched by this call.
    NavMeshPath& native = NativePathOf(path);
    Agent(self).CopyPathTo(native);
}

// Takes no source position, area mask or agent type, unlike the static query of the same name; the
// agent has to supply them itself.
bool NavMeshAgent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit) { return Agent(self).DistanceToEdge(*hit); }
bool NavMeshAgent_INTERNAL_CALL_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit)
{
    // The component takes the target first and the hit second, the reverse of the manager's
    // Raycast, which starts with the hit.
    return Agent(self).Raycast(*target, *hit);
}

bool NavMeshAgent_INTERNAL_CALL_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshPath& native = NativePathOf(path);
    // The component answers with a number and only a positive one is success: 0 gives false, 3
    // gives true. The static path calls use the same test.
    return Agent(self).CalculatePolygonPath(*target, native) > 0;
}

bool NavMeshAgent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    // The mask is passed on signed here, without the conversion that the walkable mask gets.
    return Agent(self).SamplePathPosition(areaMask, maxDistance, *hit);
}

// Changes the cost for this agent through its component; NavMesh_SetAreaCost changes the project's
// settings instead.
void NavMeshAgent_SetAreaCost(MonoObject* self, int32_t area, float cost) { Agent(self).SetAreaCost(area, cost); }
float NavMeshAgent_GetAreaCost(MonoObject* self, int32_t area) { return Agent(self).GetAreaCost(area); }
int32_t NavMeshAgent_get_agentTypeID(MonoObject* self) { return Agent(self).GetAgentTypeID(); }
// Returns the managed object of the owner and creates it if the owner has none yet, so this getter
// can allocate managed memory.
MonoObject* NavMeshAgent_GetOwnerInternal(MonoObject* self) { return GetOrCreateManagedObject(Agent(self).GetOwner()); }
} // namespace morix
