#pragma once
// The records of the crowd's members: an agent slot with its corridor, boundary, parameters,
// neighbours, corners and motion; the parameters an agent's component pushes; an avoidance
// preset; a moving obstacle slot; and an agent's off-mesh link traversal.
//
// Threads: owned by the crowd (main thread between updates; the update's jobs each on their
// own agents).

#include <cfloat>
#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/AI/Crowd/AgentBoundary.h"
#include "Modules/AI/Crowd/AgentCorridor.h"
#include "Modules/AI/Crowd/CrowdHandle.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
enum CrowdAgentUpdateFlags : uint8_t
{
    kAvoidance = 0x01,
    kAutoTraverseOffMeshLink = 0x02,
    kAutoBraking = 0x04,
    kAutoRepath = 0x08,
};

struct CrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float stoppingDistance = 0.0f;
    uint8_t priority = 49;
    uint8_t updateFlags = 0;
    uint8_t obstacleAvoidanceType = 0; // 0 to 4: the avoidance preset
};

constexpr int kAvoidancePresetCount = 5;

struct AvoidancePreset
{
    float velocityBias;
    float desiredVelocityWeight;
    float currentVelocityWeight;
    float impactTimeWeight;
    uint8_t sampleDivisions;
    uint8_t sampleRings;
    uint8_t refinementDepth;
    bool operator==(const AvoidancePreset&) const = default;
};

struct CrowdNeighbour
{
    CrowdHandle handle;
    float timeToContact;
};

enum CrowdRequestState : uint8_t
{
    kRequestNone = 0,
    kRequestQueued = 1,
    kRequestSearching = 2,
};

enum CrowdAgentState : uint8_t
{
    kAgentIdle = 0,
    kAgentWalking = 1,
    kAgentOnOffMeshLink = 2,
    kAgentAtOffMeshLink = 3,
};

enum CrowdAgentFlags : uint8_t
{
    kAgentActive = 0x01,
    kAgentArriving = 0x02,
    kAgentRequestPending = 0x04,
    kAgentStopped = 0x08,
    kAgentHasDestination = 0x10,
    kAgentRepathRequested = 0x20,
};

constexpr int kCrowdMaxNeighbours = 8;

struct CrowdAgent
{
    static constexpr bool kTriviallyRelocatable = true;

    AgentCorridor corridor;
    AgentBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kCrowdMaxNeighbours] = {};
    int32_t neighbourCount = 0; // while the slot is free: the next free slot
    PolygonRef cornerPolygons[kAgentMaxCorners] = {};
    Vector3f cornerPositions[kAgentMaxCorners] = {};
    uint8_t cornerFlags[kAgentMaxCorners] = {};
    int32_t cornerCount = 0;
    Vector3f position = Vector3f::zero;
    Vector3f displacement = Vector3f::zero;
    Vector3f desiredVelocity = Vector3f::zero;
    Vector3f velocity = Vector3f::zero;
    Vector3f newVelocity = Vector3f::zero;
    Vector3f measuredVelocity = Vector3f::zero;
    float remainingDistance = -1.0f;
    float topologyTimer = 0.0f;
    float desiredSpeed = 0.0f;
    Vector3f requestedTarget = Vector3f::zero;
    Vector3f targetOnMesh = Vector3f::zero;
    PolygonRef targetPolygon = 0;
    uint8_t requestState = kRequestNone;
    uint8_t state = kAgentIdle;
    uint8_t agentFlags = 0;
    uint32_t salt = 1;
};

enum CrowdObstacleShape : uint32_t
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f size;         // the shape's half sizes as given
    Vector3f worldExtents; // half extents of its world-space bounds
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    uint32_t shape;
    int32_t nextFree;
    uint32_t salt;
};

struct OffMeshTraversal
{
    Vector3f startPosition;
    Vector3f linkStart;
    Vector3f linkEnd;
    PolygonRef link;
    float traversedDistance;
    float linkLength;
};
} // namespace morix
