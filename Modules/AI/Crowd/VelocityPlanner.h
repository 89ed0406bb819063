#pragma once
// VelocityPlanner: one avoiding agent's choice of a new velocity. Its surroundings enter as
// moving discs (agents, capsule slices and box corners), moving bands (capsule spans and box
// edges pushed out by the agent's radius) and static wall segments, all in a 2D frame at the
// agent with its surface's up as local y (x and z kept, as Vector2f x and y); candidates are then
// scored in an adaptive ring pattern around a biased copy of the desired velocity.
//
// Each list holds 104 entries; an entry offered to a full list is dropped silently. The planner
// keeps its lists in fixed arrays (about 10 KB) and allocates nothing itself.
//
// Threads: one planner per job, on its stack, reused for the job's agents.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/Crowd/CrowdAgent.h"

namespace morix
{
class VelocityPlanner
{
public:
    static constexpr int kCapacity = 104;
    static constexpr int kMaxPattern = 22;

    struct Circle
    {
        Vector2f position;
        Vector2f velocity;
        float radius; // the other's radius plus the agent's own
        float weight; // the agent's share of the avoidance
    };
    struct Segment
    {
        Vector2f p;
        Vector2f q;
        float timeScale;
    };
    struct Band
    {
        Vector2f p, q, velocity, centre, direction;
        float halfLength;
        float halfWidth;
        float weight;
    };

    void Reset();
    void Prepare(const Vector3f& position, const Quaternionf& rotation, float radius, float height);
    void AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight);
    void AddWallSegment(const Vector3f& a, const Vector3f& b);
    void AddCapsuleObstacle(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis, const Vector3f& velocity);
    void AddBoxObstacle(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& xAxis, const Vector3f& yAxis,
                        const Vector3f& zAxis, const Vector3f& velocity);
    void PrepareSampling(const AvoidancePreset& preset, float maxSpeed, float horizon);
    float EvaluateSample(const Vector2f& candidate, const Vector2f& velocity, const Vector2f& desiredVelocity) const;
    // The candidates evaluated; out is a world velocity.
    int32_t SampleVelocity(Vector3f& out, const Vector3f& velocity, const Vector3f& desiredVelocity, const AvoidancePreset& preset,
                           float radius, float height, float maxSpeed, float horizon);

    // The sampling pattern of the clamped divisions and rings: entry 0 at the origin, then each
    // ring from the outside in, odd rings turned by half a step; returns the entries written.
    static int BuildPattern(Vector2f* pattern, int divisions, int rings, float startAngle);

    int GetCircleCount() const { return m_CircleCount; }
    int GetSegmentCount() const { return m_SegmentCount; }
    int GetBandCount() const { return m_BandCount; }
    const Circle& GetCircle(int i) const { return m_Circles[i]; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }
    const Band& GetBand(int i) const { return m_Bands[i]; }
    Vector2f LocalPoint(const Vector3f& world) const;
    Vector2f LocalVector(const Vector3f& world) const;
    Vector3f WorldVector(const Vector2f& local) const;

private:
    // EvaluateSample, stopping once the penalty reaches bound (the value then returned is at least bound).
    float EvaluateBelow(const Vector2f& candidate, const Vector2f& velocity, const Vector2f& desiredVelocity, float bound) const;
    bool AddBand(const Vector2f& p, const Vector2f& q, const Vector2f& velocity, float halfWidth);
    void AppendCircle(const Vector2f& position, const Vector2f& velocity, float radius, float weight);

    Circle m_Circles[kCapacity];
    Segment m_Segments[kCapacity];
    Band m_Bands[kCapacity];
    AvoidancePreset m_Preset{};
    Matrix4x4f m_Frame = Matrix4x4f::identity;
    float m_OwnRadius = 0.0f;
    float m_OwnHeight = 0.0f;
    float m_Horizon = 0.0f;
    float m_InverseHorizon = 0.0f;
    float m_InverseMaxSpeed = 0.0f;
    int32_t m_CircleCount = 0;
    int32_t m_SegmentCount = 0;
    int32_t m_BandCount = 0;
};
} // namespace morix
