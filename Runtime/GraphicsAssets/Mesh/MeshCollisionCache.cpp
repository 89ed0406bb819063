/*
 * Holds the physics module's side of a mesh's two shared collision forms, which are opaque
 * pointers reached only through the module's function table. A form is cooked when its field is
 * still null, either at load for the usage flags or when a getter is called. A cook that gives
 * null leaves the field null, so the next request tries again.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshCollisionCache.h"

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace
{
// The shared forms are cooked with a collider's defaults: the vertices as they are (transform
// flags 0 with an identity transform) and no skin width.
void* CookSharedMeshForm(Mesh& mesh, MeshPhysicsForm form)
{
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics == nullptr || physics->CookMeshForm == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CookMeshForm(mesh, form, MeshCollisionCache::kSharedCookingOptions, identity, 0, 0.0f);
}

void ReleaseTriangleForm(void*& form)
{
    if (form == nullptr)
        return;
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics != nullptr && physics->ReleaseTriangleMeshForm != nullptr)
        physics->ReleaseTriangleMeshForm(form);
    // The field is cleared even when no module took the form, so a second release finds null and
    // returns early.
    form = nullptr;
}

void ReleaseConvexForm(void*& form)
{
    if (form == nullptr)
        return;
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics != nullptr && physics->ReleaseConvexMeshForm != nullptr)
        physics->ReleaseConvexMeshForm(form);
    form = nullptr;
}
} // namespace

void MeshCollisionCache::CreateRequestedForms(Mesh& mesh)
{
    const int32_t usage = mesh.GetMeshUsageFlags();
    // A form adopted earlier from stored bytes fills the field, so it is not cooked again here.
    if (m_TriangleForm == nullptr && (usage & kMeshUsageBakeTriangleCollision) != 0)
        m_TriangleForm = CookSharedMeshForm(mesh, kMeshPhysicsFormTriangles);
    if (m_ConvexForm == nullptr && (usage & kMeshUsageBakeConvexCollision) != 0)
        m_ConvexForm = CookSharedMeshForm(mesh, kMeshPhysicsFormConvex);
}

void* MeshCollisionCache::GetTriangleForm(Mesh& mesh)
{
    if (m_TriangleForm == nullptr)
        m_TriangleForm = CookSharedMeshForm(mesh, kMeshPhysicsFormTriangles);
    return m_TriangleForm;
}

void* MeshCollisionCache::GetConvexForm(Mesh& mesh)
{
    if (m_ConvexForm == nullptr)
        m_ConvexForm = CookSharedMeshForm(mesh, kMeshPhysicsFormConvex);
    return m_ConvexForm;
}

void MeshCollisionCache::AdoptStoredTriangleForm(void* form)
{
    // Adopting the form already held must do nothing: releasing it first would leave the field
    // naming a form already given back.
    if (form == m_TriangleForm)
        return;
    ReleaseTriangleForm(m_TriangleForm);
    m_TriangleForm = form;
}

void MeshCollisionCache::AdoptStoredConvexForm(void* form)
{
    if (form == m_ConvexForm)
        return;
    ReleaseConvexForm(m_ConvexForm);
    m_ConvexForm = form;
}

void MeshCollisionCache::NotifyMeshModified()
{
    // Without a form nothing is stale, since a later cook reads the edited geometry.
    if (m_ConvexForm != nullptr || m_TriangleForm != nullptr)
        m_MeshModified = true;
}

void MeshCollisionCache::ReleaseForms()
{
    ReleaseTriangleForm(m_TriangleForm);
    ReleaseConvexForm(m_ConvexForm);
}
} // namespace morix
