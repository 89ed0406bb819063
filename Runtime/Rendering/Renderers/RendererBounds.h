#pragma once
// Bounds of a game object's renderer: its first component deriving from Renderer. Without one
// the queries give their empty results: the zero box and false. A null game object is logged.
//
// Threads: main thread. The queries bring the renderer's bounds up to date through the
// transform sync and follow its threading rules.

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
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
