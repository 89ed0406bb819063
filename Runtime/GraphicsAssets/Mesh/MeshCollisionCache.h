#pragma once
// MeshCollisionCache: a mesh's own physics forms of its geometry, shared by every mesh collider
// that keeps the default cooking settings (options 14, no transform, skin width 0). A form
// comes from the mesh's stored cooked bytes, from the usage flags at load time (triangles
// before convex), or on first demand. An edit of the mesh while a form exists marks the cache
// modified for good: colliders then cook their own forms, and the shared ones stay until the
// mesh goes.
//
// Forms go back to the physics module on release; each release clears its field, so the
// mesh's pre-destroy step, its destructor's first step and this destructor give a form back
// exactly once. Without a registered physics module nothing is cooked (the getters answer
// null) and nothing can be released.
//
// Threads: CreateRequestedForms and AdoptStoredForm run on the thread that loads the mesh,
// before the mesh is in use; everything else on the main thread.

#include <cstdint>

namespace morix
{
class Mesh;

class MeshCollisionCache
{
public:
    // The cooking options of a mesh collider's defaults: only such colliders share the forms.
    static constexpr int32_t kSharedCookingOptions = 14;

    MeshCollisionCache() = default;
    ~MeshCollisionCache() { ReleaseForms(); }
    MeshCollisionCache(const MeshCollisionCache&) = delete;
    MeshCollisionCache& operator=(const MeshCollisionCache&) = delete;

    // Cooks the forms the mesh's usage flags ask for that are still missing.
    void CreateRequestedForms(Mesh& mesh);
    // The stored form, cooked first when there is none; also after the mesh was modified.
    void* GetTriangleForm(Mesh& mesh);
    void* GetConvexForm(Mesh& mesh);
    // A form made from the mesh's stored cooked bytes; a form it replaces is released.
    void AdoptStoredTriangleForm(void* form);
    void AdoptStoredConvexForm(void* form);

    // Every edit of vertices, vertex streams or indices: remembered only while a form exists.
    void NotifyMeshModified();
    void OnMeshAwake() {}
    // Triangles then convex, each field cleared; the modified mark stays.
    void ReleaseForms();

    void* GetStoredTriangleForm() const { return m_TriangleForm; }
    void* GetStoredConvexForm() const { return m_ConvexForm; }
    bool IsMeshModified() const { return m_MeshModified; }

private:
    void* m_ConvexForm = nullptr;
    void* m_TriangleForm = nullptr;
    bool m_MeshModified = false;
};

// The name meshes and their colliders use for the same holder.
using MeshCollisionData = MeshCollisionCache;
} // namespace morix
