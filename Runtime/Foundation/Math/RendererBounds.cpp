/*
 * Answers bounds queries by calling the installed hooks and turning every missing piece into a
 * plain false. The local and corner queries share FindTransformRecord, while the world queries use
 * a hook of their own. The box queries write the zero box first, so each early return leaves a
 * defined result.
 */
#include "Runtime/Foundation/Math/RendererBounds.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// Constant-initialised, so no start-up constructor can run late and wipe hooks that are already
// installed.
constinit UpCallSlot<const RendererBoundsHooks*> s_RendererBoundsHooks;

const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// All three must be 0: a flat box with extent (1, 0, 1) still counts as bounds.
bool IsZeroExtent(const Vector3f& extent) { return extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f; }

bool FindTransformRecord(GameObject* gameObject, const char* query, RendererTransformRecord& record)
{
    if (gameObject == nullptr)
    {
        MORIX_LOG_ERROR("%s: no game object given", query);
        return false;
    }
    const RendererBoundsHooks* hooks = s_RendererBoundsHooks.Get();
    return hooks != nullptr && hooks->getTransformRecord != nullptr && hooks->getTransformRecord(*gameObject, record);
}
} // namespace

void SetRendererBoundsHooks(const RendererBoundsHooks* hooks) { s_RendererBoundsHooks.Set(hooks); }
const RendererBoundsHooks* GetRendererBoundsHooks() { return s_RendererBoundsHooks.Get(); }

bool HasRendererWorldBounds(GameObject* gameObject, AABB& out)
{
    out = kZeroBox;
    if (gameObject == nullptr)
    {
        MORIX_LOG_ERROR("HasRendererWorldBounds: no game object given");
        return false;
    }
    const RendererBoundsHooks* hooks = s_RendererBoundsHooks.Get();
    AABB world;
    // The order matters: the extent is read only after the hook has reported success.
    if (hooks == nullptr || hooks->getWorldAABB == nullptr || !hooks->getWorldAABB(*gameObject, world) || IsZeroExtent(world.m_Extent))
        return false;
    out = world;
    return true;
}

void GetRendererWorldBounds(GameObject* gameObject, AABB& out) { HasRendererWorldBounds(gameObject, out); }

bool GetRendererLocalBounds(GameObject* gameObject, AABB& out)
{
    out = kZeroBox;
    RendererTransformRecord record;
    if (!FindTransformRecord(gameObject, "GetRendererLocalBounds", record) || IsZeroExtent(record.localAABB.m_Extent))
        return false;
    // The right-hand factor applies first: local to world, then into the drawing transform's
    // space. If both transforms agree they cancel, up to rounding.
    TransformAABB(record.localAABB, record.renderingWorldToLocal * record.localToWorld, out);
    return true;
}

bool GetRendererWorldCorners(GameObject* gameObject, Vector3f corners[8])
{
    RendererTransformRecord record;
    // On this path the corners are left unwritten.
    if (!FindTransformRecord(gameObject, "GetRendererWorldCorners", record))
        return false;
    GetAABBCorners(record.localAABB, corners);
    for (int i = 0; i < 8; ++i)
        corners[i] = record.renderingLocalToWorld.MultiplyPoint3(corners[i]);
    return !IsZeroExtent(record.localAABB.m_Extent);
}
} // namespace morix
