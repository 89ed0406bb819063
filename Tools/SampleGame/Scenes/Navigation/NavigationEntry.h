#pragma once
// A listed scene's navigation ("navigation"): boxes a navigation mesh is built over at run time,
// the build's settings and bounds, and an agent cube that walks from its start to its target.
//
// Threads: any; no shared state.

#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A box of the walkable geometry: the cube (spanning -1 to 1) at its centre, scaled by half its
// size, in its colour.
struct ListedNavigationBox
{
    std::string name;
    Vector3f center;
    Vector3f size;
    ColorRGBA color;
};

// The run-time build's settings for agent type 0 (manual cell and tile sizes).
struct ListedNavigationSettings
{
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f;
    float minRegionArea = 2.0f;
    float cellSize = 0.1f;
    int32_t tileSize = 32;
};

// The agent: a cube of half size `halfSize` whose NavMeshAgent (stored disabled) the scene's
// script enables once the mesh is built; its foot point lies `baseOffset` (in the cube's
// unscaled units) below its centre.
struct ListedNavigationAgent
{
    Vector3f start;
    Vector3f target;
    float halfSize = 0.4f;
    float radius = 1.0f;
    float height = 2.0f;
    float baseOffset = 1.0f;
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;
    float stoppingDistance = 0.0f;
    int32_t avoidanceType = 0;
    bool updateRotation = false;
    ColorRGBA color;
};

struct ListedNavigation final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kNavigation;

    // Whether the agent walks (a benchmark's copy of the scene keeps it disabled).
    bool agentEnabled = true;
    std::vector<ListedNavigationBox> boxes;
    ListedNavigationSettings settings;
    Vector3f boundsCenter;
    Vector3f boundsSize;
    ListedNavigationAgent agent;
    // The frame, counted from the one the agent's destination is set on, whose read-outs are
    // logged (the driver holds the scene's last frame until then).
    int32_t checkedFrame = 1;
    int32_t captureFramerate = 30;
};
} // namespace morix
