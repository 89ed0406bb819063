#pragma once
// Build sources from the scene: the mesh renderers or the physics colliders (optionally under one
// root, on chosen layers and inside a box), then the terrains, with the scripts' markups applied
// (a subtree left out, or given an area). One world-space source per piece of geometry.
//
// Main thread only: it reads game objects, transforms, renderers, colliders and terrains.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/AI/Builder/BuildInputs.h"

namespace morix
{
class Transform;

// As scripts pass it (16 bytes).
struct NavMeshBuildMarkup
{
    int32_t overrideArea = 0;
    int32_t area = 0;
    int32_t ignoreFromBuild = 0;
    InstanceID root = 0; // the Transform whose subtree the markup covers
};
static_assert(sizeof(NavMeshBuildMarkup) == 16, "scripts pass markups as 16-byte records");

// The markups of one collection: entries by transform ID, sorted. A lookup walks up to the first
// transform with an entry and leaves the answer on every transform it passed.
class MarkupLookup
{
public:
    explicit MarkupLookup(int32_t defaultArea) : m_DefaultArea(defaultArea), m_Ignored(kMemTempAlloc), m_Areas(kMemTempAlloc) {}

    void SetIgnored(InstanceID transform);
    void SetArea(InstanceID transform, int32_t area);
    bool IsIgnored(const Transform& transform);
    int32_t GetArea(const Transform& transform);

private:
    template<class T>
    struct Entry
    {
        InstanceID id;
        T value;
    };
    template<class T>
    static void Put(dynamic_array<Entry<T>>& entries, InstanceID id, T value);
    template<class T>
    static T Walk(dynamic_array<Entry<T>>& entries, const Transform& transform, T fallback);

    int32_t m_DefaultArea;
    dynamic_array<Entry<bool>> m_Ignored;
    dynamic_array<Entry<int32_t>> m_Areas;
};

enum NavMeshCollectGeometry : int32_t
{
    kNavMeshCollectRenderMeshes = 0,
    kNavMeshCollectPhysicsColliders = 1,
};

// Empties `out` and fills it; false with an empty list when colliders are asked for and there is
// no physics module. `root` may be null; any geometry kind other than 1 collects render meshes.
bool CollectBuildSources(int32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, int32_t geometry, int32_t defaultArea,
                         const NavMeshBuildMarkup* markups, size_t markupCount, dynamic_array<NavMeshBuildSource>& out);
} // namespace morix
