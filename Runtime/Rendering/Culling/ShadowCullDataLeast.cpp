/*
 * Tests a box against either one far plane or the culling sphere, and defines caster-culling entry
 * points that do nothing.
 */
#include "Runtime/Rendering/Culling/ShadowCullDataLeast.h"

#include <cmath>

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Sphere.h"

namespace morix
{
bool IsBoundsInCameraRange(const ShadowCullData& data, const AABB& bounds)
{
    if (data.layerCullSpherical == 0)
    {
        // Only the normal is taken from this plane; its own distance, set at the shadow distance,
        // is replaced by farDistanceOffset.
        const Vector3f& n = data.shadowCullPlanes[5].normal;
        // With normal (0, 0, -1), offset 100, centre z 103 and extent z 5, -103 + 100 + 5 = 2, so
        // a straddling box passes.
        const float reach = std::fabs(n.x) * bounds.m_Extent.x + std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
        return Dot(n, bounds.m_Center) + data.farDistanceOffset + reach >= 0.0f;
    }
    if (SqrMagnitude(bounds.m_Center - data.shadowCullCenter) < data.shadowCullSquareRadius)
        return true;
    return IntersectAABBSphere(bounds, Sphere(data.shadowCullCenter, data.shadowCullRadius));
}

// Leaves results untouched, so record fences and caster lists stay as they were.
void CullShadowCasters(int32_t, const NodeCullParameters&, CullResults&) {}

void CullShadowCastersOfJobLights(int32_t, int32_t, CullResults&) {}
} // namespace morix
