#pragma once
// What the navigation manager asks of the components that take part in navigation. The agent,
// obstacle and link components sit on a floor above the manager, so the manager holds them as
// opaque pointers and reaches them through this record, which the components' floor installs
// (SetNavigationComponentCalls) when it registers and removes at its clean-up. Without the
// record, or with a member left null, that call is skipped: nothing is asked, and a query
// answers its neutral value (no link, no conflict).
//
// Threads: main thread only, as the manager.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/CarveShape.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
// Defined by the components' floor; the manager never looks inside.
class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;
class NavMeshData;

// An obstacle's shape kinds, as the obstacle component stores them.
enum NavMeshObstacleShape : int32_t
{
    kObstacleShapeCapsule = 0,
    kObstacleShapeBox = 1,
};

// What the obstacle pass reads of an obstacle after it updated its carve state.
struct NavMeshObstacleReadout
{
    bool carve = false;
    int32_t moving = 0; // the component's m_IsMoving
    Vector3f velocity = Vector3f::zero;
    NavMeshObstacleShape shape = kObstacleShapeCapsule;
    Vector3f worldCentre = Vector3f::zero;
    Vector3f worldAxes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Vector3f worldExtents = Vector3f::zero;
};

struct NavigationComponentCalls
{
    // Agents.
    void (*CreateCrowdAgent)(NavMeshAgent* agent) = nullptr; // makes the crowd agent when enabled and without one
    void (*DestroyCrowdAgent)(NavMeshAgent* agent) = nullptr;
    PolygonRef (*GetCurrentOffMeshLink)(NavMeshAgent* agent) = nullptr;
    void (*SetCurrentOffMeshLink)(NavMeshAgent* agent, PolygonRef link) = nullptr;
    // The instance ID of an agent's game object when it also carries a registered obstacle,
    // else 0 (and the same for an obstacle with a registered agent): the conflict warning.
    int32_t (*GameObjectWithRegisteredObstacle)(NavMeshAgent* agent) = nullptr;
    int32_t (*GameObjectWithRegisteredAgent)(NavMeshObstacle* obstacle) = nullptr;
    // The agents' moved transforms into the crowd, and the crowd's results back into them.
    void (*HandOverAgentTransforms)() = nullptr;
    void (*WriteBackAgentTransforms)(float deltaTime) = nullptr;

    // Off-mesh link components.
    void (*OnNavMeshChanged)(OffMeshLink* link) = nullptr; // makes its link when it has none
    void (*ClearLink)(OffMeshLink* link) = nullptr;
    void (*UpdateLink)(OffMeshLink* link) = nullptr;
    // The m_LinkRef of the object with this instance ID (which may load it) when the object is
    // an OffMeshLink component, else 0.
    PolygonRef (*LinkRefOfInstance)(int32_t instanceID) = nullptr;

    // Obstacles.
    void (*UpdateCarveState)(NavMeshObstacle* obstacle) = nullptr;
    void (*ReadObstacle)(NavMeshObstacle* obstacle, NavMeshObstacleReadout& out) = nullptr;
    // The carving scheduler's view: the obstacle's m_CarveVersion, and its world shape now.
    uint32_t (*GetCarveVersion)(NavMeshObstacle* obstacle) = nullptr;
    void (*GetCarveShape)(NavMeshObstacle* obstacle, CarveShape& out) = nullptr;

    // The run-time build operations' frame step: completes the builds that have finished.
    void (*UpdateBuildOperations)() = nullptr;
    // A data asset goes: its pending builds are cancelled and let go of it.
    void (*ForgetBuildData)(const NavMeshData* data) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetNavigationComponentCalls(const NavigationComponentCalls* calls);
const NavigationComponentCalls* GetNavigationComponentCalls();
} // namespace morix
