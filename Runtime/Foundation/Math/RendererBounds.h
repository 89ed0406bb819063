#pragma once
// Bounds of a game object's renderer. The object model lives above this library, so it
// answers the queries through the hooks record it installs at start-up; each hook finds the
// game object's first component deriving from Renderer. Without hooks, a null member or no
// renderer the queries give their empty results: the zero box and false.
//
// Install the hooks on the main thread before other threads query. The queries bring the
// renderer's bounds up to date through the transform sync and follow its threading rules.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
// What the object model reports about a renderer's placement.
struct RendererTransformRecord
{
    // The renderer's local bounds and local-to-world matrix.
    AABB localAABB;
    Matrix4x4f localToWorld;
    // The transform the renderer is drawn with.
    Matrix4x4f renderingLocalToWorld;
    Matrix4x4f renderingWorldToLocal;
};

struct RendererBoundsHooks
{
    // Writes the renderer's up-to-date world box; false when the object has no renderer.
    bool (*getWorldAABB)(GameObject& gameObject, AABB& out) = nullptr;
    // Fills the record; false when the object has no renderer.
    bool (*getTransformRecord)(GameObject& gameObject, RendererTransformRecord& out) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetRendererBoundsHooks(const RendererBoundsHooks* hooks);
const RendererBoundsHooks* GetRendererBoundsHooks();

// Writes the world box; the zero box without a renderer or when the extent is exactly 0.
void GetRendererWorldBounds(GameObject* gameObject, AABB& out);
// As GetRendererWorldBounds; true only for a renderer whose extent is not exactly 0.
bool HasRendererWorldBounds(GameObject* gameObject, AABB& out);
// The renderer's bounds in the local space of the transform it is drawn with; the zero box
// and false without a renderer or for a local extent of exactly 0.
bool GetRendererLocalBounds(GameObject* gameObject, AABB& out);
// The corners (GetAABBCorners order) of the local box placed by the rendering transform;
// false for a local extent of exactly 0 (the corners are still written) or no renderer.
bool GetRendererWorldCorners(GameObject* gameObject, Vector3f corners[8]);
} // namespace morix
