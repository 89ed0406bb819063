// The spheres and capsules a cloth collides with: its sphere colliders (a pair of two different
// spheres is a capsule between them) and its capsule colliders (two spheres each).

#include "Modules/Cloth/Cloth.h"

#include <algorithm>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Cloth/ClothScene.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"

namespace morix
{
namespace
{
// The position of the id in the list, appended when it resolves and is new; -1 when it does
// not resolve.
int32_t UniqueSphereIndex(dynamic_array<InstanceID>& unique, const PPtr<SphereCollider>& collider)
{
    if (collider.Get() == nullptr)
        return -1;
    const auto found = std::find(unique.begin(), unique.end(), collider.GetInstanceID());
    if (found != unique.end())
        return static_cast<int32_t>(found - unique.begin());
    unique.push_back(collider.GetInstanceID());
    return static_cast<int32_t>(unique.size() - 1);
}
} // namespace

void Cloth::SetupColliders()
{
    WaitForRunningClothJob();
    if (m_Cloth == nullptr)
        return;
    m_UniqueSpheres.clear();
    m_UniqueSpheres.reserve(2 * (m_CapsuleColliders.size() + m_SphereColliders.size()));
    dynamic_array<std::pair<uint32_t, uint32_t>> capsules(kMemTempAlloc);
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        const int32_t first = UniqueSphereIndex(m_UniqueSpheres, pair.first);
        const int32_t second = UniqueSphereIndex(m_UniqueSpheres, pair.second);
        if (first >= 0 && second >= 0 && first != second)
            capsules.push_back({uint32_t(first), uint32_t(second)});
    }
    uint32_t e = static_cast<uint32_t>(m_UniqueSpheres.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
    {
        if (capsule.Get() == nullptr)
            continue;
        capsules.push_back({e, e + 1});
        e += 2;
    }
    UpdateCollisionSpheres();
    // Capsules are only ever added: those of earlier calls stay on the cloth.
    for (const auto& [first, second] : capsules)
        m_Cloth->addCollisionCapsule(first, second);
}

void Cloth::UpdateCollisionSpheres()
{
    WaitForRunningClothJob();
    if (m_Cloth == nullptr)
        return;
    m_CollisionSpheres.clear();
    SkinnedMeshRenderer* renderer = GetRenderer();
    const ClothTransformInfo* prepared = renderer != nullptr ? renderer->GetClothTransformInfo() : nullptr;
    Transform* root = GetRoot(renderer);
    Matrix4x4f M = Matrix4x4f::Identity();
    if (prepared != nullptr)
        M = prepared->worldToLocalNoScale;
    else if (root != nullptr)
        M = root->GetWorldToLocalMatrixNoScale();

    // A sphere that stopped resolving keeps its slot at radius 0, so the capsule pairs that
    // count on the slots stay right.
    for (InstanceID id : m_UniqueSpheres)
    {
        const SphereCollider* sphere = PPtr<SphereCollider>::FromInstanceID(id).Get();
        if (sphere == nullptr)
        {
            m_CollisionSpheres.push_back({Vector3f(0.0f, 0.0f, 0.0f), 0.0f});
            continue;
        }
        m_CollisionSpheres.push_back({M.MultiplyPoint3(sphere->GetWorldCenter()), sphere->GetWorldRadius(Vector3f(1.0f, 1.0f, 1.0f))});
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        const CapsuleCollider* capsule = reference.Get();
        if (capsule == nullptr)
            continue;
        float r = 0.0f, height = 0.0f;
        capsule->GetWorldRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f), r, height);
        const float L = height;
        const Matrix4x4f P = M * capsule->GetWorldMatrix();
        m_CollisionSpheres.push_back({P.MultiplyPoint3(Vector3f(L * 0.5f, 0.0f, 0.0f)), r});
        m_CollisionSpheres.push_back({P.MultiplyPoint3(Vector3f(-L * 0.5f, 0.0f, 0.0f)), r});
    }
    static_assert(sizeof(CollisionSphere) == sizeof(physx::PxClothCollisionSphere));
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(m_CollisionSpheres.size()), 32);
    m_Cloth->setCollisionSpheres(reinterpret_cast<const physx::PxClothCollisionSphere*>(m_CollisionSpheres.data()), count);
}
} // namespace morix
