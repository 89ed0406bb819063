#include "Runtime/Foundation/Math/RendererBounds.h"

#include <atomic>

#include "Runtime/Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// Function pointers, each one atomic word, so a query sees either the old or the new hook.
std::atomic<bool (*)(GameObject&, AABB&)> s_GetWorldAABB{nullptr};
std::atomic<bool (*)(GameObject&, RendererTransformRecord&)> s_GetTransformRecord{nullptr};

const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

bool IsZeroExtent(const Vector3f& extent)
{
    return extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f;
}

bool FindTransformRecord(GameObject* gameObject, const char* query, RendererTransformRecord& record)
{
    if (gameObject == nullptr)
    {
        MORIX_LOG_ERROR("%s: no game object given", query);
        return false;
    }
    bool (*hook)(GameObject&, RendererTransformRecord&) = s_GetTransformRecord.load(std::memory_order_acquire);
    return hook != nullptr && hook(*gameObject, record);
}
} // namespace

void SetRendererBoundsHooks(const RendererBoundsHooks* hooks)
{
    s_GetWorldAABB.store(hooks != nullptr ? hooks->getWorldAABB : nullptr, std::memory_order_release);
    s_GetTransformRecord.store(hooks != nullptr ? hooks->getTransformRecord : nullptr, std::memory_order_release);
}

bool HasRendererWorldBounds(GameObject* gameObject, AABB& out)
{
    out = kZeroBox;
    if (gameObject == nullptr)
    {
        MORIX_LOG_ERROR("HasRendererWorldBounds: no game object given");
        return false;
    }
    bool (*hook)(GameObject&, AABB&) = s_GetWorldAABB.load(std::memory_order_acquire);
    AABB world;
    if (hook == nullptr || !hook(*gameObject, world) || IsZeroExtent(world.m_Extent))
        return false;
    out = world;
    return true;
}

void GetRendererWorldBounds(GameObject* gameObject, AABB& out)
{
    HasRendererWorldBounds(gameObject, out);
}

bool GetRendererLocalBounds(GameObject* gameObject, AABB& out)
{
    out = kZeroBox;
    RendererTransformRecord record;
    if (!FindTransformRecord(gameObject, "GetRendererLocalBounds", record) || IsZeroExtent(record.localAABB.m_Extent))
        return false;
    TransformAABB(record.localAABB, record.renderingWorldToLocal * record.localToWorld, out);
    return true;
}

bool GetRendererWorldCorners(GameObject* gameObject, Vector3f corners[8])
{
    RendererTransformRecord record;
    if (!FindTransformRecord(gameObject, "GetRendererWorldCorners", record))
        return false;
    GetAABBCorners(record.localAABB, corners);
    for (int i = 0; i < 8; ++i)
        corners[i] = record.renderingLocalToWorld.MultiplyPoint3(corners[i]);
    return !IsZeroExtent(record.localAABB.m_Extent);
}
} // namespace morix
