/*
 * Reads a renderer's boxes for callers that hold only a game object. Each query finds the renderer
 * through FindRenderer and hands it its own name for the error log. The world query copies the
 * renderer's world box, while the local box and the corners are worked out from the render data's
 * local box and a matrix.
 */
#include "Runtime/Rendering/Renderers/RendererBounds.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// All three axes have to be zero: a flat box with extent (1, 0, 1) still counts as bounds.
bool IsZeroExtent(const Vector3f& extent) { return extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f; }

Renderer* FindRenderer(GameObject* gameObject, const char* query)
{
    if (gameObject == nullptr)
    {
        MORIX_LOG_ERROR("%s: no game object given", query);
        return nullptr;
    }
    return gameObject->QueryComponent<Renderer>();
}
} // namespace

bool HasRendererWorldBounds(GameObject* gameObject, AABB& out)
{
    // Written before the lookup, so both early returns leave the zero box in out.
    out = kZeroBox;
    Renderer* renderer = FindRenderer(gameObject, "HasRendererWorldBounds");
    if (renderer == nullptr)
        return false;
    const AABB world = renderer->GetWorldAABB();
    if (IsZeroExtent(world.m_Extent))
        return false;
    out = world;
    return true;
}

void GetRendererWorldBounds(GameObject* gameObject, AABB& out) { HasRendererWorldBounds(gameObject, out); }

bool GetRendererLocalBounds(GameObject* gameObject, AABB& out)
{
    out = kZeroBox;
    Renderer* renderer = FindRenderer(gameObject, "GetRendererLocalBounds");
    if (renderer == nullptr)
        return false;
    const RendererRenderData& data = renderer->GetTransformInfo();
    if (IsZeroExtent(data.localAABB.m_Extent))
        return false;
    // The render data's world matrix takes the local box to world space and the world-to-local
    // matrix brings it back. Where the two cancel out, the box comes through unchanged.
    TransformAABB(data.localAABB, renderer->GetWorldToLocalMatrix() * data.worldMatrix, out);
    return true;
}

bool GetRendererWorldCorners(GameObject* gameObject, Vector3f corners[8])
{
    Renderer* renderer = FindRenderer(gameObject, "GetRendererWorldCorners");
    if (renderer == nullptr)
        return false;
    const RendererRenderData& data = renderer->GetTransformInfo();
    const Matrix4x4f placement = renderer->GetLocalToWorldMatrix();
    GetAABBCorners(data.localAABB, corners);
    for (int i = 0; i < 8; ++i)
        corners[i] = placement.MultiplyPoint3(corners[i]);
    return !IsZeroExtent(data.localAABB.m_Extent);
}
} // namespace morix
