// The bounds of line renderers as the transform sync updates them: the box of the points widened
// by half the width multiplier, in the space the points are in, and mapped into the other.
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <cmath>
#include <limits>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Lines/StripRendering.h"

namespace morix
{
namespace
{
// The box of the points, widened by half the multiplier on every axis; without points a box of
// no size at the origin of the points' space.
AABB PointsBox(const dynamic_array<Vector3f>& points, float widthMultiplier)
{
    if (points.empty())
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Vector3f low = points[0];
    Vector3f high = points[0];
    for (const Vector3f& p : points)
    {
        low = Vector3f(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
        high = Vector3f(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
    }
    const float widen = widthMultiplier * 0.5f;
    const Vector3f half = (high - low) * 0.5f;
    return AABB((low + high) * 0.5f, Vector3f(half.x + widen, half.y + widen, half.z + widen));
}
} // namespace

void LineRenderer::UpdateBoundsFromTransform(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*,
                                             uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        LineRenderer* line = gameObject != nullptr ? gameObject->QueryComponent<LineRenderer>() : nullptr;
        if (line == nullptr)
            continue;
        const int32_t element = static_cast<int32_t>(handles[i].index);
        Matrix4x4f localToWorld;
        handles[i].hierarchy->GetLocalToWorldMatrix(element, localToWorld);
        const dynamic_array<Vector3f>& points = line->m_Positions->GetPoints();
        AABB box = PointsBox(points, line->m_Parameters->widthMultiplier);
        RendererRenderData& record = line->GetRenderData();
        if (line->m_UseWorldSpace)
        {
            // Without points the box sits at the transform's position.
            if (points.empty())
                box = AABB(localToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
            record.worldAABB = box;
            record.localAABB = strip_rendering::WorldBoxToLocal(box, localToWorld);
        }
        else
        {
            record.localAABB = box;
            record.worldAABB = TransformAABB(box, localToWorld);
        }
        record.transformType = handles[i].hierarchy->GetCombinedScaleKind(element);
        RollPreviousMatrix(*line, localToWorld, data.frameIndex);
        const int32_t handle = line->GetSceneHandle();
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}
} // namespace morix
