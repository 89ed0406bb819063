#pragma once
// Detour 1.5.1's corridor path repairs (DetourCrowd) as the tests' independent peer; its types
// never leave DetourCorridorPeer.cpp. Polygons are plain 32-bit numbers here.

#include <cstdint>
#include <vector>

#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"

namespace morix::test
{
// dtMergeCorridorStartMoved and dtMergeCorridorStartShortcut on a copy of path with room for
// maxPath entries: the merged path.
std::vector<uint32_t> DetourMergeStartMoved(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath);
std::vector<uint32_t> DetourMergeStartShortcut(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath);

// dtLocalBoundary::update from polygon (tile x, tile y, index) of the grid's mesh at position with
// the collection range and a filter of the include mask: the walls kept, six floats each.
std::vector<float> DetourLocalBoundary(const DetourGridQuery& grid, const int* triple, const float* position, float range,
                                       unsigned includeMask);

// The benchmarks' loops: dtLocalBoundary::update from each (triple, position) case with the
// range; the walls kept in total.
int DetourLocalBoundaryAll(const DetourGridQuery& grid, const std::vector<int>& triples, const std::vector<float>& positions, float range);

// A dtProximityGrid: each rectangle (four floats: min x, min z, max x, max z) added with its index
// as id after a clear, then one query per query rectangle of at most maxIds ids; the ids found.
class DetourProximityGridRun
{
public:
    DetourProximityGridRun(int poolSize, float cellSize);
    ~DetourProximityGridRun();
    DetourProximityGridRun(const DetourProximityGridRun&) = delete;
    DetourProximityGridRun& operator=(const DetourProximityGridRun&) = delete;
    int64_t FillAndQuery(const std::vector<float>& items, const std::vector<float>& queries, int maxIds);

private:
    struct State;
    State* m_State = nullptr;
};

// A dtPathCorridor over a DetourGridQuery's mesh and query (which must outlive it). Polygons go
// in and out as (tile x, tile y, polygon) triples.
class DetourCorridorRun
{
public:
    explicit DetourCorridorRun(const DetourGridQuery& grid, int maxPath = 256);
    ~DetourCorridorRun();
    DetourCorridorRun(const DetourCorridorRun&) = delete;
    DetourCorridorRun& operator=(const DetourCorridorRun&) = delete;

    void Reset(const int* triple, const float* position);
    // setCorridor with the target and the path.
    void SetCorridor(const float* target, const std::vector<int>& triples);
    struct Corners
    {
        std::vector<float> positions; // three per corner
        std::vector<int> flags;
        std::vector<int> polygons; // three per corner
    };
    Corners FindCorners(int maxCorners) const;
    // findStraightPath from the corridor's position to its target along its path, unpruned.
    Corners StraightPath(int maxCorners) const;
    bool MovePosition(const float* point);
    void OptimizePathVisibility(const float* point, float range);
    std::vector<int> Path() const;
    const float* Position() const;
    const float* Target() const;

private:
    struct State;
    State* m_State = nullptr;
};

// The benchmarks' loop, with no answer records: many corridors set up once.
struct CorridorCase
{
    int start[3]; // triple of the start polygon
    float from[3];
    float to[3];
    float target[3];
    std::vector<int> path; // triples
};

class DetourCorridorBatch
{
public:
    DetourCorridorBatch(const DetourGridQuery& grid, const std::vector<CorridorCase>& cases);
    ~DetourCorridorBatch();
    DetourCorridorBatch(const DetourCorridorBatch&) = delete;
    DetourCorridorBatch& operator=(const DetourCorridorBatch&) = delete;
    // Per case: movePosition to `to`, findCorners (4), movePosition back to `from`, findCorners.
    float MoveAndCornersAll();

private:
    struct State;
    State* m_State = nullptr;
};

// A dtCrowd over a DetourGridQuery's mesh (which must outlive it): agents with DetourCrowd's own
// update flags, sent to points on the mesh, moved by dtCrowd::update.
class DetourCrowdRun
{
public:
    DetourCrowdRun(const DetourGridQuery& grid, int maxAgents, float maxRadius);
    ~DetourCrowdRun();
    DetourCrowdRun(const DetourCrowdRun&) = delete;
    DetourCrowdRun& operator=(const DetourCrowdRun&) = delete;

    struct AgentSetup
    {
        float radius = 0.5f;
        float height = 2.0f;
        float maxSpeed = 3.5f;
        float maxAcceleration = 8.0f;
        float collisionRange = 1.25f;
        float optimizationRange = 1000.0f;
        float separationWeight = 0.0f;
        int updateFlags = 0; // DetourCrowd's flags: 2 avoidance, 4 separation, 8 visibility
    };
    static constexpr int kOptimizeVisibility = 8;
    static constexpr int kObstacleAvoidance = 2;
    // The agent index, or -1.
    int Add(const float* position, const AgentSetup& setup);
    // The nearest polygon to target within the crowd's query extents is the goal.
    bool RequestMove(int agent, const float* target);
    void Update(float dt);
    const float* Position(int agent) const;
    const float* Velocity(int agent) const;
    // The agent's first corridor polygon as a (tile x, tile y, index) triple.
    void FirstPolygon(int agent, int* triple) const;
    // Agents whose move request has no path yet.
    int PendingRequests() const;

private:
    struct State;
    State* m_State = nullptr;
};

// One agent's surroundings for Detour's adaptive velocity sampler: circles of ten floats
// (position, velocity, desired velocity, radius) and segments of six (two end points).
struct AvoidanceCase
{
    float position[3];
    float radius;
    float maxSpeed;
    float velocity[3];
    float desired[3];
    std::vector<float> circles;
    std::vector<float> segments;
};

struct AvoidanceSettings
{
    float velocityBias;
    float desiredWeight;
    float currentWeight;
    float sideWeight;
    float impactWeight;
    float horizon;
    int divisions;
    int rings;
    int depth;
};

// dtObstacleAvoidanceQuery::sampleVelocityAdaptive for each case after entering its circles and
// segments: the samples taken in all; the chosen velocities (three each) when asked.
int64_t DetourSampleVelocityAll(const std::vector<AvoidanceCase>& cases, const AvoidanceSettings& settings,
                                std::vector<float>* velocities = nullptr);

} // namespace morix::test
