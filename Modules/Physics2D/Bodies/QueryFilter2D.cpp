/*
 * Decides which fixtures, colliders and hit normals a 2D query may report. Normalize puts the
 * bounds in order once per query, then AcceptsFixture runs the cheap tests before handing over to
 * AcceptsCollider, and AcceptsNormal judges the hit itself. The tests change nothing in the
 * record.
 */
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
namespace
{
float ClampAngle(float angle)
{
    if (angle < 0.0f)
        return 0.0f;
    return angle > QueryFilter2D::kMaxNormalAngle ? QueryFilter2D::kMaxNormalAngle : angle;
}

// A collider without a game object or transform counts as lying at depth 0.
float ColliderDepth(const Collider2D& collider)
{
    const Transform* transform = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}
} // namespace

QueryFilter2D QueryFilter2D::MakeDefault()
{
    QueryFilter2D filter;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without a settings object triggers are left out. The depth and angle filters stay off, so
    // their bounds matter only once a caller switches them on.
    filter.includeTriggers = settings != nullptr && settings->GetQueriesHitTriggers();
    filter.filterLayers = true;
    filter.layerMask = -1;
    filter.depthMin = -std::numeric_limits<float>::infinity();
    filter.depthMax = std::numeric_limits<float>::infinity();
    filter.normalAngleMin = 0.0f;
    filter.normalAngleMax = 360.0f;
    return filter;
}

// Swapping means an angle range cannot run through 0: 350 to 10 becomes 10 to 350. To accept the
// narrow range around 0, keep 10 to 350 and set outsideNormalAngle.
void QueryFilter2D::Normalize()
{
    if (depthMin < -kMaxDepth || depthMin > kMaxDepth)
        depthMin = -kMaxDepth;
    if (depthMax < -kMaxDepth || depthMax > kMaxDepth)
        depthMax = kMaxDepth;
    if (depthMin > depthMax)
        std::swap(depthMin, depthMax);
    normalAngleMin = std::isfinite(normalAngleMin) ? ClampAngle(normalAngleMin) : 0.0f;
    normalAngleMax = std::isfinite(normalAngleMax) ? ClampAngle(normalAngleMax) : kMaxNormalAngle;
    if (normalAngleMin > normalAngleMax)
        std::swap(normalAngleMin, normalAngleMax);
}

bool QueryFilter2D::AcceptsFixture(const b2Fixture& fixture, const Collider2D* ignoreCollider, const b2Body* ignoreBody,
                                   bool queriesHitTriggers) const
{
    if (fixture.IsSensor() && !(includeTriggers && queriesHitTriggers))
        return false;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture.GetUserData());
    if (collider == nullptr || collider == ignoreCollider)
        return false;
    if (ignoreBody != nullptr && fixture.GetBody() == ignoreBody)
        return false;
    return AcceptsCollider(*collider);
}

bool QueryFilter2D::AcceptsCollider(const Collider2D& collider) const
{
    if (filterLayers)
    {
        const uint32_t layer = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().GetLayer() : 0u;
        // The mask with 31 keeps the shift below the width of the integer. Layer 5 tests bit 32,
        // and a collider without a game object is tested as layer 0.
        if ((static_cast<uint32_t>(layerMask) & (1u << (layer & 31u))) == 0)
            return false;
    }
    if (filterDepth)
    {
        const float z = ColliderDepth(collider);
        const bool outside = z < std::min(depthMin, depthMax) || z > std::max(depthMin, depthMax);
        // Rejects when the two flags differ in sense: with outsideDepth false a depth beyond the
        // bounds is refused, with it true one within them is. The bounds themselves count as
        // inside.
        if (outside == !outsideDepth)
            return false;
    }
    return true;
}

bool QueryFilter2D::AcceptsNormal(const Vector2f& normal) const
{
    if (!filterNormalAngle)
        return true;
    float angle = std::atan2(normal.y, normal.x) * 57.29578f;
    // Brings atan2's range of -180 to 180 up to 0 and above. A normal of (0, -1) gives -90, the
    // floor gives -1, and the angle becomes 269.9999.
    angle -= std::floor(angle / kMaxNormalAngle) * kMaxNormalAngle;
    float lo = ClampAngle(normalAngleMin);
    float hi = ClampAngle(normalAngleMax);
    if (lo > hi)
        std::swap(lo, hi);
    const bool outside = angle < lo || angle > hi;
    return outside != !outsideNormalAngle;
}
} // namespace morix
