#pragma once
// The filter record of the 2D queries (28 bytes, the managed filter's layout): which triggers,
// layers, depths (world z of the collider's transform) and hit-normal angles a query accepts.
// Every query works on a normalised copy of the caller's record.
//
// Any thread: the tests only read the fixture, its collider and the collider's transform.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector2.h"

namespace morix
{
class b2Body;
class b2Fixture;
class Collider2D;

struct QueryFilter2D
{
    bool includeTriggers = false;
    bool filterLayers = false;
    bool filterDepth = false;
    bool outsideDepth = false;
    bool filterNormalAngle = false;
    bool outsideNormalAngle = false;
    uint8_t reserved[2] = {0, 0};
    int32_t layerMask = -1;
    float depthMin = 0.0f;
    float depthMax = 0.0f;
    float normalAngleMin = 0.0f;
    float normalAngleMax = 0.0f;

    // The largest float, for infinite depth bounds, and the largest normal angle.
    static constexpr float kMaxDepth = 3.4028235e38f;
    static constexpr float kMaxNormalAngle = 359.9999f;

    // The engine's own filter: triggers as "m_QueriesHitTriggers", every layer, any depth and
    // angle (not yet normalised).
    static QueryFilter2D MakeDefault();

    // Infinite depth bounds to the largest float (NaN passes), non-finite angle bounds to 0 and
    // 359.9999, angles clamped to that range, both pairs put in order.
    void Normalize();

    // The acceptance tests of a fixture the broad phase reports, in order: trigger (only when
    // both the filter and the settings allow), the collider to ignore, the body to ignore, the
    // layer, the depth.
    bool AcceptsFixture(const b2Fixture& fixture, const Collider2D* ignoreCollider, const b2Body* ignoreBody,
                        bool queriesHitTriggers) const;
    // The layer and depth tests of a collider.
    bool AcceptsCollider(const Collider2D& collider) const;
    // The normal-angle test of a hit normal (true without the angle filter).
    bool AcceptsNormal(const Vector2f& normal) const;
};
static_assert(sizeof(QueryFilter2D) == 28);
static_assert(offsetof(QueryFilter2D, outsideNormalAngle) == 5 && offsetof(QueryFilter2D, layerMask) == 8);
static_assert(offsetof(QueryFilter2D, depthMin) == 12 && offsetof(QueryFilter2D, normalAngleMax) == 24);
} // namespace morix
