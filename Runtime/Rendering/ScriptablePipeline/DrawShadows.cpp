// DrawShadows' checks of its settings and the split masks of a light's casters.
#include "Runtime/Rendering/ScriptablePipeline/DrawShadows.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"

namespace morix
{
static_assert(sizeof(DrawShadowsSettings) == 192, "the managed DrawShadowsSettings is 192 bytes");
static_assert(offsetof(DrawShadowsSettings, lightIndex) == 8);
static_assert(offsetof(DrawShadowsSettings, splitData) == 12);

namespace
{
bool BoxOutsidePlanes(const AABB& box, const Plane* planes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Plane& plane = planes[i];
        if (Dot(plane.normal, box.m_Center) + Dot(Abs(plane.normal), box.m_Extent) + plane.distance < 0.0f)
            return true;
    }
    return false;
}

// The distance along direction from point to the first of the planes it leaves through
// (inside: n.p + d >= 0), and that plane; false when the ray leaves through none.
bool FindExitPlane(const Vector3f& point, const Vector3f& direction, const Plane planes[6], float& t, const Plane*& exit)
{
    t = std::numeric_limits<float>::infinity();
    exit = nullptr;
    for (int i = 0; i < 6; ++i)
    {
        const float approach = Dot(planes[i].normal, direction);
        if (!(approach < 0.0f))
            continue;
        const float distance = (Dot(planes[i].normal, point) + planes[i].distance) / -approach;
        if (distance >= 0.0f && distance < t)
        {
            t = distance;
            exit = &planes[i];
        }
    }
    return exit != nullptr;
}
} // namespace

ShadowedLightRecord* CheckDrawShadowsSettings(const DrawShadowsSettings& settings)
{
    if (settings.cullResults == nullptr || !IsLiveScriptableCullResults(settings.cullResults))
    {
        MORIX_LOG_ERROR("%s", "A valid CullResults must be assigned to DrawShadows");
        return nullptr;
    }
    const ShadowedLightRecord* record = GetShadowCasterRecord(*settings.cullResults, settings.lightIndex);
    if (record == nullptr)
    {
        MORIX_LOG_ERROR("%s", "Light index must be a valid shadow casting light");
        return nullptr;
    }
    if (!HasShadowCasters(*record))
    {
        MORIX_LOG_ERROR("%s",
                        "No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster for the light");
        return nullptr;
    }
    return const_cast<ShadowedLightRecord*>(record);
}

uint32_t ComputeShadowCasterSplitMask(const AABB& casterBounds, const ShadowSplitData* splits, int32_t splitCount, const Plane cameraPlanes[6],
                                      const Matrix4x4f& lightMatrix)
{
    if (splitCount <= 0)
        return 0;
    uint32_t mask = 0;
    if (!(splits[0].cullingSphere.w > 0.0f))
    {
        for (int32_t i = 0; i < splitCount; ++i)
            mask |= 1u << (uint32_t(i) % 32u);
    }
    else
    {
        const Vector3f axisX = lightMatrix.GetAxisX();
        const Vector3f axisY = lightMatrix.GetAxisY();
        const Vector3f direction = lightMatrix.GetAxisZ();
        const Vector3f& centre = casterBounds.m_Center;
        const float radius = Magnitude(casterBounds.m_Extent);
        const Vector3f lightCentre(Dot(centre, axisX), Dot(centre, axisY), Dot(centre, direction));

        // How far the caster's shadow reaches along the light before it leaves the view.
        float extrusion = 0.0f;
        float t = 0.0f;
        const Plane* exit = nullptr;
        if (FindExitPlane(centre, direction, cameraPlanes, t, exit))
        {
            const float m = std::min(std::fabs(Dot(exit->normal, centre) + exit->distance) / (t + 0.0001f), 0.9999f);
            const float s = std::sqrt(1.0f - m * m);
            extrusion = radius / (m / s + 0.0001f) + t;
        }
        const Vector3f farEnd = centre + direction * extrusion;

        for (int32_t i = 0; i < splitCount; ++i)
        {
            const Vector4f& sphere = splits[i].cullingSphere;
            const Vector3f sphereCentre(sphere.x, sphere.y, sphere.z);
            const float R = sphere.w;
            const Vector3f lightSphere(Dot(sphereCentre, axisX), Dot(sphereCentre, axisY), Dot(sphereCentre, direction));
            const float dx = lightCentre.x - lightSphere.x;
            const float dy = lightCentre.y - lightSphere.y;
            const float reach = (R + radius) * (R + radius);
            const float across = dx * dx + dy * dy;
            if (across <= reach && lightCentre.z <= lightSphere.z + std::sqrt(reach - across))
                mask |= 1u << (uint32_t(i) % 32u);
            // A caster whose whole shadow stays in this split's inner part is in no later one.
            const float inner = (0.6f * R) * (0.6f * R);
            if (SqrMagnitude(centre - sphereCentre) + radius * radius < inner && SqrMagnitude(farEnd - sphereCentre) + radius * radius < inner)
                break;
        }
    }
    for (int32_t i = 0; i < splitCount; ++i)
    {
        const uint32_t bit = 1u << (uint32_t(i) % 32u);
        if ((mask & bit) != 0 && splits[i].cullingPlaneCount > 0 &&
            BoxOutsidePlanes(casterBounds, splits[i].cullingPlanes, std::min(splits[i].cullingPlaneCount, ShadowSplitData::kMaxCullingPlanes)))
            mask &= ~bit;
    }
    return mask;
}
} // namespace morix
