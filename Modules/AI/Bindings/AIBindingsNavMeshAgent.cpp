#include "Modules/AI/Bindings/AIBindingsNavMeshAgent.h"

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Components/NavMeshAgent.h"

namespace morix
{
namespace
{
NavMeshAgent& Self(MonoObject* self) { return NativeThisOrThrow<NavMeshAgent>(self); }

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

#define MORIX_AGENT_CALL(method, function) {"MorixEngine.AI.NavMeshAgent::" method, reinterpret_cast<const void*>(&function)},
#define MORIX_AGENT_CALL_NOT_BUILT(method) {"MorixEngine.AI.NavMeshAgent::" method, nullptr},
// clang-format off
const NavMeshAgentCall kAgentCalls[] = {
    MORIX_AGENT_CALL("get_stoppingDistance", NavMeshAgent_get_stoppingDistance)
    MORIX_AGENT_CALL("set_stoppingDistance", NavMeshAgent_set_stoppingDistance)
    MORIX_AGENT_CALL("get_baseOffset", NavMeshAgent_get_baseOffset)
    MORIX_AGENT_CALL("set_baseOffset", NavMeshAgent_set_baseOffset)
    MORIX_AGENT_CALL("get_autoTraverseOffMeshLink", NavMeshAgent_get_autoTraverseOffMeshLink)
    MORIX_AGENT_CALL("set_autoTraverseOffMeshLink", NavMeshAgent_set_autoTraverseOffMeshLink)
    MORIX_AGENT_CALL("get_autoBraking", NavMeshAgent_get_autoBraking)
    MORIX_AGENT_CALL("set_autoBraking", NavMeshAgent_set_autoBraking)
    MORIX_AGENT_CALL("get_autoRepath", NavMeshAgent_get_autoRepath)
    MORIX_AGENT_CALL("set_autoRepath", NavMeshAgent_set_autoRepath)
    MORIX_AGENT_CALL("get_walkableMask", NavMeshAgent_get_walkableMask)
    MORIX_AGENT_CALL("set_walkableMask", NavMeshAgent_set_walkableMask)
    MORIX_AGENT_CALL("get_areaMask", NavMeshAgent_get_walkableMask)
    MORIX_AGENT_CALL("set_areaMask", NavMeshAgent_set_walkableMask)
    MORIX_AGENT_CALL("get_speed", NavMeshAgent_get_speed)
    MORIX_AGENT_CALL("set_speed", NavMeshAgent_set_speed)
    MORIX_AGENT_CALL("get_angularSpeed", NavMeshAgent_get_angularSpeed)
    MORIX_AGENT_CALL("set_angularSpeed", NavMeshAgent_set_angularSpeed)
    MORIX_AGENT_CALL("get_acceleration", NavMeshAgent_get_acceleration)
    MORIX_AGENT_CALL("set_acceleration", NavMeshAgent_set_acceleration)
    MORIX_AGENT_CALL("get_updatePosition", NavMeshAgent_get_updatePosition)
    MORIX_AGENT_CALL("set_updatePosition", NavMeshAgent_set_updatePosition)
    MORIX_AGENT_CALL("get_updateRotation", NavMeshAgent_get_updateRotation)
    MORIX_AGENT_CALL("set_updateRotation", NavMeshAgent_set_updateRotation)
    MORIX_AGENT_CALL("get_updateUpAxis", NavMeshAgent_get_updateUpAxis)
    MORIX_AGENT_CALL("set_updateUpAxis", NavMeshAgent_set_updateUpAxis)
    MORIX_AGENT_CALL("get_radius", NavMeshAgent_get_radius)
    MORIX_AGENT_CALL("set_radius", NavMeshAgent_set_radius)
    MORIX_AGENT_CALL("get_height", NavMeshAgent_get_height)
    MORIX_AGENT_CALL("set_height", NavMeshAgent_set_height)
    MORIX_AGENT_CALL("get_obstacleAvoidanceType", NavMeshAgent_get_obstacleAvoidanceType)
    MORIX_AGENT_CALL("set_obstacleAvoidanceType", NavMeshAgent_set_obstacleAvoidanceType)
    MORIX_AGENT_CALL("get_avoidancePriority", NavMeshAgent_get_avoidancePriority)
    MORIX_AGENT_CALL("set_avoidancePriority", NavMeshAgent_set_avoidancePriority)
    MORIX_AGENT_CALL("get_isOnNavMesh", NavMeshAgent_get_isOnNavMesh)
    MORIX_AGENT_CALL("set_agentTypeID", NavMeshAgent_set_agentTypeID)
    MORIX_AGENT_CALL("set_isStopped", NavMeshAgent_set_isStopped)
    MORIX_AGENT_CALL("INTERNAL_CALL_SetDestination", NavMeshAgent_SetDestination)
    MORIX_AGENT_CALL("INTERNAL_set_destination", NavMeshAgent_set_destination)
    MORIX_AGENT_CALL("INTERNAL_get_destination", NavMeshAgent_get_destination)
    MORIX_AGENT_CALL("INTERNAL_get_velocity", NavMeshAgent_get_velocity)
    MORIX_AGENT_CALL("INTERNAL_set_velocity", NavMeshAgent_set_velocity)
    MORIX_AGENT_CALL("INTERNAL_get_nextPosition", NavMeshAgent_get_nextPosition)
    MORIX_AGENT_CALL("INTERNAL_set_nextPosition", NavMeshAgent_set_nextPosition)
    MORIX_AGENT_CALL("INTERNAL_get_steeringTarget", NavMeshAgent_get_steeringTarget)
    MORIX_AGENT_CALL("INTERNAL_get_desiredVelocity", NavMeshAgent_get_desiredVelocity)
    MORIX_AGENT_CALL("INTERNAL_get_pathEndPosition", NavMeshAgent_get_pathEndPosition)
    MORIX_AGENT_CALL("get_remainingDistance", NavMeshAgent_get_remainingDistance)
    MORIX_AGENT_CALL("get_isOnOffMeshLink", NavMeshAgent_get_isOnOffMeshLink)
    MORIX_AGENT_CALL("ActivateCurrentOffMeshLink", NavMeshAgent_ActivateCurrentOffMeshLink)
    MORIX_AGENT_CALL("GetCurrentOffMeshLinkDataInternal", NavMeshAgent_GetCurrentOffMeshLinkData)
    MORIX_AGENT_CALL("GetNextOffMeshLinkDataInternal", NavMeshAgent_GetNextOffMeshLinkData)
    MORIX_AGENT_CALL("CompleteOffMeshLink", NavMeshAgent_CompleteOffMeshLink)
    MORIX_AGENT_CALL("get_hasPath", NavMeshAgent_get_hasPath)
    MORIX_AGENT_CALL("get_pathPending", NavMeshAgent_get_pathPending)
    MORIX_AGENT_CALL("get_isPathStale", NavMeshAgent_get_isPathStale)
    MORIX_AGENT_CALL("get_pathStatus", NavMeshAgent_get_pathStatus)
    MORIX_AGENT_CALL("INTERNAL_CALL_Warp", NavMeshAgent_Warp)
    MORIX_AGENT_CALL("INTERNAL_CALL_Move", NavMeshAgent_Move)
    MORIX_AGENT_CALL("StopInternal", NavMeshAgent_StopInternal)
    MORIX_AGENT_CALL("Resume", NavMeshAgent_Resume)
    MORIX_AGENT_CALL("get_isStopped", NavMeshAgent_get_isStopped)
    MORIX_AGENT_CALL("ResetPath", NavMeshAgent_ResetPath)
    // These take the managed path and hit records of the mesh's own script classes.
    MORIX_AGENT_CALL_NOT_BUILT("SetPath")
    MORIX_AGENT_CALL_NOT_BUILT("CopyPathTo")
    MORIX_AGENT_CALL_NOT_BUILT("FindClosestEdge")
    MORIX_AGENT_CALL_NOT_BUILT("INTERNAL_CALL_Raycast")
    MORIX_AGENT_CALL_NOT_BUILT("INTERNAL_CALL_CalculatePathInternal")
    MORIX_AGENT_CALL_NOT_BUILT("SamplePathPosition")
    MORIX_AGENT_CALL("SetAreaCost", NavMeshAgent_SetAreaCost)
    MORIX_AGENT_CALL("SetLayerCost", NavMeshAgent_SetAreaCost)
    MORIX_AGENT_CALL("GetAreaCost", NavMeshAgent_GetAreaCost)
    MORIX_AGENT_CALL("GetLayerCost", NavMeshAgent_GetAreaCost)
    MORIX_AGENT_CALL("get_agentTypeID", NavMeshAgent_get_agentTypeID)
    MORIX_AGENT_CALL("GetOwnerInternal", NavMeshAgent_GetOwnerInternal)
};
// clang-format on
#undef MORIX_AGENT_CALL_NOT_BUILT
#undef MORIX_AGENT_CALL
constexpr size_t kAgentCallCount = sizeof(kAgentCalls) / sizeof(kAgentCalls[0]);
static_assert(kAgentCallCount == 75, "the agent's script class has 75 internal calls");
} // namespace

const NavMeshAgentCall* GetAINavMeshAgentCalls(size_t& count)
{
    count = kAgentCallCount;
    return kAgentCalls;
}

void RegisterAINavMeshAgentBindings()
{
    for (size_t i = 0; i < kAgentCallCount; ++i)
        if (kAgentCalls[i].function != nullptr)
            RegisterInternalCall(kAgentCalls[i].name, kAgentCalls[i].function);
}
} // namespace morix
