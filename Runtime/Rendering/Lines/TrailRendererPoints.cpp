// How points enter and leave a trail's ring and how its bounds follow them: recording on
// transform changes (in jobs over the changed hierarchies), expiry by game time, autodestruct,
// and the bounds the transform sync keeps.
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Math/Matrix3x3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Rendering/Lines/StripRendering.h"

namespace morix
{
namespace
{
// The game time points are stamped and aged with, narrowed to float (0 without a clock).
float CurrentTrailTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? static_cast<float>(time->GetCurrentTime()) : 0.0f;
}

// True only when all three axes are +infinity, the start value from which Min takes the first
// point as it is. One finite axis is enough to count as a box.
bool IsEmptyBoxMin(const Vector3f& v)
{
    const float inf = std::numeric_limits<float>::infinity();
    return v.x == inf && v.y == inf && v.z == inf;
}

// The mirror case: -infinity on all three axes is the start value for Max.
bool IsEmptyBoxMax(const Vector3f& v)
{
    const float inf = std::numeric_limits<float>::infinity();
    return v.x == -inf && v.y == -inf && v.z == -inf;
}

// Adapts the dispatcher's callback to RecordPointsInHierarchy, which needs only the handles.
void RecordTrailBatch(void*, uint32_t, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    TrailRenderer::RecordPointsInHierarchy(handles, count);
}
} // namespace

// Appends a point to the ring unless it lies within m_MinVertexDistance of the newest one. With a
// distance of 0.5, a step of exactly 0.5 gives 0.25 <= 0.25 and is dropped; with 0, a transform
// that has not moved is still not recorded twice.
void TrailRenderer::AddPoint(const Vector3f& position)
{
    // Without live points m_NewestIndex names no valid point, so the first point is taken at any
    // distance.
    if (m_PointCount > 0)
    {
        const Vector3f d = position - SlotPosition(m_NewestIndex);
        // Squares compared: a negative distance acts as its absolute value.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    // Asked for only after the distance test, so a dropped point never calls for a private copy of
    // a ring that jobs still hold.
    SharedTrailPoints& ring = GetWritablePoints();
    if (ring.GetRefCount() != 1)
        return; // no private copy could be made: the shared ring stays as the jobs read it
    dynamic_array<TrailPoint>& points = ring.GetPoints();
    // With 4 slots, 4 points and the oldest in slot 2, the rotation brings slot 2 to slot 0, the
    // ring grows to 5 slots and the new point goes to slot 4. An empty ring has count 0 and size 0
    // and also comes here, which keeps the modulo in the other branch from dividing by zero.
    if (m_PointCount == ring.GetSize())
    {
        // Full (or empty): the live points move to slots 0.. oldest first, and one slot is added
        // for the new point.
        std::rotate(points.begin(), points.begin() + m_OldestIndex, points.end());
        points.push_back(TrailPoint{Vector3f(0.0f, 0.0f, 0.0f), 0.0f});
        m_OldestIndex = 0;
        // The count is still the old one here and so equals the index of the slot just appended;
        // it may be raised only afterwards.
        m_NewestIndex = m_PointCount;
    }
    else
        m_NewestIndex = (m_NewestIndex + 1) % ring.GetSize();
    ++m_PointCount;
    points[static_cast<size_t>(m_NewestIndex)] = TrailPoint{position, CurrentTrailTime()};
}

// Drops points from the old end and returns whether any are left. Points are stored in the order
// they were stamped, so the loop can stop at the first one young enough. With m_Time 5, a point
// stamped at 10 is kept at 15 and dropped at any later time.
bool TrailRenderer::ExpirePoints()
{
    const float now = CurrentTrailTime();
    const int32_t size = m_Points->GetSize();
    const dynamic_array<TrailPoint>& points = m_Points->GetPoints();
    while (m_PointCount > 0 && now > points[static_cast<size_t>(m_OldestIndex)].time + m_Time)
    {
        --m_PointCount;
        // The slot is not erased, only passed over. Once all points are gone, the oldest index
        // stands one past the newest, which is where AddPoint writes next: in 4 slots with points
        // in 1 and 2, the oldest ends at 3 and the next point goes to slot 3.
        m_OldestIndex = (m_OldestIndex + 1) % size;
        // Losing a point can shrink the box, which merging cannot do, so RefreshPointBounds has to
        // rebuild it.
        m_PointBoundsDirty = 1;
    }
    // Stays set after the trail empties, which lets RequestAutodestruct tell a finished trail from
    // one that never had points.
    if (m_PointCount > 0)
        m_HadPoints = 1;
    return m_PointCount > 0;
}

// Asks for the whole game object to be destroyed, not just the renderer, and only in play mode.
void TrailRenderer::RequestAutodestruct()
{
    // Asked again by every pass until the object is gone; the flags stay as they are.
    if (m_Autodestruct && m_HadPoints != 0 && IsPlayModeActive())
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
}

// Expiry must stay the left operand: it has to run even when autodestruct is false.
void TrailRenderer::RemoveExpiredPoints(bool autodestruct)
{
    if (!ExpirePoints() && autodestruct)
        RequestAutodestruct();
}

// Brings the point box up to date after points were added or expired. The transform's position t
// matters only when no points are left.
void TrailRenderer::RefreshPointBounds(const Vector3f& t)
{
    if (m_PointCount == 0)
    {
        // The box collapses to the transform's position, so it is finite and no longer counts as
        // empty.
        m_PointBoundsMin = t;
        m_PointBoundsMax = t;
        m_PointBoundsDirty = 0;
        return;
    }
    if (m_PointBoundsDirty != 0)
    {
        // Without the reset, Min and Max would keep the extent of expired points. The walk wraps
        // at the ring's end: with 5 slots, the oldest in slot 3 and 4 points, it reads slots 3, 4,
        // 0 and 1.
        ResetPointBounds();
        const int32_t size = m_Points->GetSize();
        for (int32_t k = 0; k < m_PointCount; ++k)
        {
            const Vector3f p = SlotPosition((m_OldestIndex + k) % size);
            m_PointBoundsMin = Min(m_PointBoundsMin, p);
            m_PointBoundsMax = Max(m_PointBoundsMax, p);
        }
        m_PointBoundsDirty = 0;
        return;
    }
    // Nothing expired since the last refresh, so merging the newest point is enough; merging it
    // again when none was added changes nothing.
    const Vector3f newest = SlotPosition(m_NewestIndex);
    m_PointBoundsMin = Min(m_PointBoundsMin, newest);
    m_PointBoundsMax = Max(m_PointBoundsMax, newest);
}

// Shared by the batch pass and the single-renderer path: records the current world position in
// every trail on each handle's game object.
void TrailRenderer::RecordPointsInHierarchy(const TransformHierarchyHandle* handles, uint32_t count)
{
    const TypeRecord* type = GetStaticTypeRecord();
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformHierarchy& hierarchy = *handles[i].hierarchy;
        const int32_t element = static_cast<int32_t>(handles[i].index);
        Transform* transform = hierarchy.transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (const ComponentPair& pair : gameObject->GetComponentContainer())
        {
            // One unsigned comparison tests the whole range of derived types. With a type index of
            // 40 and 3 descendants, 40 to 42 pass, while 39 wraps to a huge value and is rejected.
            if (static_cast<uint32_t>(pair.typeIndex) - type->typeIndex >= type->descendantCount || pair.component == nullptr)
                continue;
            TrailRenderer& trail = static_cast<TrailRenderer&>(*pair.component);
            Matrix4x4f localToWorld;
            hierarchy.GetLocalToWorldMatrix(element, localToWorld);
            const Vector3f t = localToWorld.GetPosition();
            // The refresh must come last: it reads the newest slot set by AddPoint and the dirty
            // flag set by ExpirePoints.
            trail.AddPoint(t);
            trail.ExpirePoints();
            trail.RefreshPointBounds(t);
        }
    }
}

// Records points for all transforms flagged for the trail system, whose index selects one bit of a
// 64-bit mask: system 3 gives mask 8. The job data is created even if there is no system or
// dispatcher.
TransformJobData* TrailRenderer::RecordChangedTransforms(RenderableScene& scene, MemoryLabel label)
{
    const int32_t system = GetTrailSystem();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (system != -1 && dispatch != nullptr)
        dispatch->ForEachChangedHierarchy(uint64_t(1) << system, &RecordTrailBatch, nullptr, nullptr);
    return CreateDefaultTransformJobData(scene, label);
}

// Does the same for one renderer, ahead of the batch pass. It records only if the transform's bit
// for the trail system is set.
TransformJobData* TrailRenderer::RecordPointsForRenderer(RenderableScene& scene, RendererCore& renderer, MemoryLabel label)
{
    const int32_t system = GetTrailSystem();
    Renderer* owner = Renderer::FromCore(&renderer);
    GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (system != -1 && transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformHierarchyHandle handle = transform->GetHierarchyHandle();
        const uint64_t bit = uint64_t(1) << system;
        const int32_t element = static_cast<int32_t>(handle.index);
        if ((handle.hierarchy->elementChanged[handle.index] & bit) != 0)
        {
            // The change is taken here; the next batch pass does not record it again.
            handle.hierarchy->SetElementChangedBits(element, bit, false);
            RecordPointsInHierarchy(&handle, 1);
        }
    }
    return CreateDefaultTransformJobData(scene, label);
}

// Writes each trail's world and local bounds from its point box and current transform. It reads
// the box as RefreshPointBounds left it and does not touch the ring.
void TrailRenderer::UpdateBoundsFromTransform(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*,
                                              uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformHierarchy& hierarchy = *handles[i].hierarchy;
        Transform* transform = hierarchy.transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        TrailRenderer* trail = gameObject != nullptr ? gameObject->QueryComponent<TrailRenderer>() : nullptr;
        if (trail == nullptr)
            continue;
        const int32_t element = static_cast<int32_t>(handles[i].index);
        Matrix4x4f localToWorld;
        hierarchy.GetLocalToWorldMatrix(element, localToWorld);
        const Vector3f t = localToWorld.GetPosition();

        // The point box and the transform's position; a trail without a box spans from the origin.
        Vector3f low(0.0f, 0.0f, 0.0f);
        Vector3f high(0.0f, 0.0f, 0.0f);
        if (!IsEmptyBoxMin(trail->m_PointBoundsMin) && !IsEmptyBoxMax(trail->m_PointBoundsMax))
        {
            low = trail->m_PointBoundsMin;
            high = trail->m_PointBoundsMax;
        }
        low = Min(low, t);
        high = Max(high, t);
        // The strip reaches half its width to either side of the points. With a multiplier of 0.4,
        // an axis from 1 to 5 gets centre 3 and half-extent 2.2, so it spans 0.8 to 5.2.
        const float widen = 0.5f * trail->m_Parameters->widthMultiplier;
        const Vector3f half = (high - low) * 0.5f;
        const AABB world((low + high) * 0.5f, Vector3f(half.x + widen, half.y + widen, half.z + widen));

        RendererRenderData& record = trail->GetRenderData();
        record.worldAABB = world;
        record.localAABB = strip_rendering::WorldBoxToLocal(world, localToWorld);
        record.transformType = hierarchy.GetCombinedScaleKind(element);
        RollPreviousMatrix(*trail, localToWorld, data.frameIndex);
        const int32_t sceneHandle = trail->GetSceneHandle();
        // A negative handle has no slot in the scene's array; the trail's own record is updated
        // all the same.
        if (sceneHandle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[sceneHandle] = world;
    }
}
} // namespace morix
