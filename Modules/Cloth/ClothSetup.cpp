// Building the engine cloth from the renderer's mesh, and letting it go.

#include "Modules/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Cloth/ClothScene.h"
#include "Modules/Physics/Cooking/CollisionMeshData.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"

namespace morix
{
namespace
{
// 2^-23: a root scale shorter than this cannot carry a cloth.
constexpr float kMinimumClothScale = 1.1920929e-7f;

physx::PxVec3 PxOf(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
} // namespace

// Looked up anew on each call; null when the component has no game object or the object has no
// such renderer.
SkinnedMeshRenderer* Cloth::GetRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

Transform* Cloth::GetRoot(SkinnedMeshRenderer* renderer) const { return renderer != nullptr ? renderer->GetActualRootBone() : nullptr; }

// A cloth that was never built (id 0) has not changed. A stored vertex count of 0, as ReleaseCloth
// leaves it, means unknown, and then only the mesh itself is compared. Otherwise a mesh built with
// 100 vertices that now has 120 counts as changed.
bool Cloth::MeshChanged(SkinnedMeshRenderer& renderer) const
{
    if (m_BuiltFromMesh == 0)
        return false;
    Mesh* built = PPtr<Mesh>::FromInstanceID(m_BuiltFromMesh).Get();
    // A destroyed built-from mesh counts as changed: the particle map belongs to it.
    if (built == nullptr)
        return true;
    return renderer.GetMesh() != built || (m_VertexCount != 0 && built->GetVertexCount() != m_VertexCount);
}

// The scene is returned even when there is no engine cloth to add. A cloth already in a scene is
// not added twice.
physx::PxScene* Cloth::AddToClothScene()
{
    m_Scene = GetOrCreateClothScene();
    if (m_Scene == nullptr || m_Cloth == nullptr)
        return m_Scene;
    m_Cloth->userData = this;
    if (m_Cloth->getScene() == nullptr)
        m_Scene->addActor(*m_Cloth);
    return m_Scene;
}

// Does not wait for the job; ReleaseCloth does that before calling it. The fabric is fetched first
// because the cloth cannot be asked once released, and it is let go after the cloth that uses it.
void Cloth::ReleaseEngineCloth()
{
    if (m_Cloth == nullptr)
        return;
    physx::PxClothFabric* fabric = m_Cloth->getFabric();
    m_Cloth->release();
    fabric->release();
    m_Cloth = nullptr;
    m_Scene = nullptr;
}

// Keeps m_BuiltFromMesh and the coefficients, so that a following SetupCloth can tell whether the
// mesh is still the same and reuse them.
void Cloth::ReleaseCloth()
{
    WaitForRunningClothJob();
    ReleaseEngineCloth();
    UnlinkRenderer();
    m_ParticleCount = 0;
    m_VertexCount = 0;
}

// The result says that a rebuild was tried, not that it succeeded. A vertex count of 0 left by
// ReleaseCloth also leads to a rebuild here, although MeshChanged would ignore it.
bool Cloth::CheckSkinnedMesh(SkinnedMeshRenderer& renderer)
{
    Mesh* mesh = renderer.GetMesh();
    if (mesh == nullptr)
        return false;
    Mesh* built = PPtr<Mesh>::FromInstanceID(m_BuiltFromMesh).Get();
    const bool rebuild = built == nullptr || built != mesh || mesh->GetVertexCount() != m_VertexCount;
    if (rebuild)
        SetupCloth();
    // The set-up may have unlinked and linked the renderer again.
    m_SkinningRenderer = renderer.GetCloth() == this ? &renderer : nullptr;
    return rebuild;
}

// With an unchanged mesh and a living engine cloth, this only puts the cloth back into the scene
// and wakes it. Otherwise the old cloth is released and a new one built in order: particles and
// triangles, constraints, fabric, cloth, colliders, settings. Each early return after the release
// leaves m_Cloth null, which the other methods test for.
void Cloth::SetupCloth()
{
    WaitForRunningClothJob();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot initialize Cloth: Missing SkinnedMeshRenderer component");
        return;
    }
    bool changed = MeshChanged(*renderer);
    if (changed)
    {
        // Coefficients are stored per particle, so those of another mesh would land on the wrong
        // particles.
        m_Coefficients.clear();
        m_Coefficients.shrink_to_fit();
    }
    else if (m_Cloth != nullptr)
    {
        AddToClothScene();
        if (m_Cloth->isSleeping())
            m_Cloth->wakeUp();
        return;
    }

    ReleaseCloth();
    // ReleaseCloth has just unlinked the renderer. Linking comes before the checks below, so the
    // renderer knows its cloth even if one of them ends the set-up.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform* root = GetRoot(renderer);
    if (root == nullptr)
        return;
    // The length of the whole scale is tested: (0, 0, 0) is refused, while (0, 1, 1) passes.
    if (Magnitude(root->GetWorldScaleLossy()) < kMinimumClothScale)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot initialise Cloth: scale is zero!");
        return;
    }
    m_PreviousRootPosition = root->GetPosition();
    // Must run before m_BuiltFromMesh takes the new id, after which the two meshes could no longer
    // be told apart.
    changed = MeshChanged(*renderer);
    if (changed)
    {
        m_Coefficients.clear();
        m_Coefficients.shrink_to_fit();
    }
    m_BuiltFromMesh = mesh->GetInstanceID();

    dynamic_array<uint32_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(*mesh, m_ParticlePositions, m_Triangles, remap, false))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot initialize Cloth: Unable to extract collision mesh");
        return;
    }
    m_ParticleCount = static_cast<uint32_t>(m_ParticlePositions.size());
    m_VertexCount = mesh->GetVertexCount();
    m_VertexToParticle.resize_uninitialized(m_VertexCount);
    // Several vertices may share a particle, and -1 marks a vertex without one. With 3 particles,
    // a remap of {0, 1, 0, 5} becomes {0, 1, 0, -1}; vertices past the end of the remap get -1
    // too.
    for (uint32_t i = 0; i < m_VertexCount; ++i)
        m_VertexToParticle[i] = i < remap.size() && remap[i] < m_ParticleCount ? static_cast<int32_t>(remap[i]) : -1;

    // Degenerate triangles: the last triangle takes the place and the same place is tested again.
    size_t triangleCount = m_Triangles.size() / 3;
    // Drops indices that do not fill a triangle: 10 indices become 9.
    m_Triangles.resize_uninitialized(triangleCount * 3);
    // With triangles A, (4, 4, 7), B the second is degenerate: B moves into place 1, the count
    // falls to 2, and B is tested there before the loop ends. A degenerate last triangle is copied
    // onto itself and then cut off. The order of the triangles is not kept.
    for (size_t t = 0; t < triangleCount;)
    {
        uint32_t* tri = &m_Triangles[t * 3];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
        {
            const uint32_t* last = &m_Triangles[(triangleCount - 1) * 3];
            tri[0] = last[0];
            tri[1] = last[1];
            tri[2] = last[2];
            --triangleCount;
            m_Triangles.resize_uninitialized(triangleCount * 3);
        }
        else
            ++t;
    }

    ComputeNormals();

    physx::PxScene* scene = GetOrCreateClothScene();
    physx::PxPhysics* physics = GetPhysicsSDK();
    if (scene == nullptr || physics == nullptr)
        return;
    m_Scene = scene;
    const physx::PxVec3 gravity = scene->getGravity();
    const Quaternionf rootRotation = root->GetRotation();

    // Coefficients kept from an earlier build of the same mesh stay; added entries start with the
    // defaults.
    m_Coefficients.resize_initialized(m_ParticleCount, ClothConstrainCoefficients());
    m_HasFixedParticles = false;

    // The root's scale is baked into the particles, while its rotation and position are left out.
    // This matches UpdateCollisionSpheres, which moves the colliders with a world-to-local matrix
    // without scale.
    const Matrix3x3f scale = root->GetWorldScale();
    for (Vector3f& position : m_ParticlePositions)
        position = scale.MultiplyVector3(position);

    dynamic_array<physx::PxClothParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(m_ParticleCount);
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        // A maxDistance of 0 pins the particle through an inverse weight of 0, which PhysX treats
        // as infinite mass; 0.2 leaves it free with weight 1.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i].pos = PxOf(m_ParticlePositions[i]);
        particles[i].invWeight = free ? 1.0f : 0.0f;
        anyFree |= free;
        m_HasFixedParticles |= !free;
    }
    // Also catches a mesh without particles, so particles[0] below exists. The mesh id and vertex
    // count are already stored, so CheckSkinnedMesh does not try again until the mesh changes.
    if (!anyFree)
    {
        MORIX_LOG_INFO("All cloth particles are fixed so the Cloth component is not initialized");
        return;
    }

    physx::PxClothMeshDesc desc;
    // Points and inverse masses are read from the same array; the stride of a whole particle steps
    // over the other member.
    desc.points = {m_ParticleCount, sizeof(physx::PxClothParticle), &particles[0].pos};
    desc.invMasses = {m_ParticleCount, sizeof(physx::PxClothParticle), &particles[0].invWeight};
    desc.triangles = {static_cast<physx::PxU32>(m_Triangles.size() / 3), 3 * sizeof(uint32_t), m_Triangles.data()};
    const Quaternionf inverse = Inverse(rootRotation);
    // The fabric is made from points in the root's frame, so gravity is turned into it. Under a
    // root rolled by 180 degrees about z, (0, -9.81, 0) becomes (0, 9.81, 0).
    const Vector3f localGravity = inverse * Vector3f(gravity.x, gravity.y, gravity.z);
    physx::PxClothFabric* fabric = physx::PxClothFabricCreate(*physics, desc, PxOf(localGravity), true);
    if (fabric == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot initialize Cloth: Could not create PhysX PxClothFabric");
        return;
    }
    m_Cloth = physx::PxCreateCloth(*physics, physx::PxTransform(), *fabric, particles.data());
    if (m_Cloth == nullptr)
    {
        // With no cloth made, nothing else would let go of the fabric.
        fabric->release();
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot initialize Cloth: Could not create PhysX PxClothFabric");
        return;
    }
    // Needs m_Cloth, without which it returns early. Since it only adds capsules, it relies on the
    // cloth being new here.
    SetupColliders();
    // The job finds its way from the actor back to this component through userData, and skips
    // actors where it is null.
    m_Cloth->userData = this;
    scene->addActor(*m_Cloth);
    m_OutputPositions = nullptr;
    m_OutputNormals = nullptr;
    m_OutputStride = 0;
    // A factor of 1 leaves the box uninflated. Centre and half size follow: from 1 to 3 on an axis
    // gives centre 2 and extent 1.
    const physx::PxBounds3 bounds = m_Cloth->getWorldBounds(1.0f);
    m_BoundsCenter = Vector3f((bounds.maximum.x + bounds.minimum.x) * 0.5f, (bounds.maximum.y + bounds.minimum.y) * 0.5f,
                              (bounds.maximum.z + bounds.minimum.z) * 0.5f);
    m_BoundsExtents = Vector3f((bounds.maximum.x - bounds.minimum.x) * 0.5f, (bounds.maximum.y - bounds.minimum.y) * 0.5f,
                               (bounds.maximum.z - bounds.minimum.z) * 0.5f);
    ApplySettings();
}

// The choice is stored even when there is no engine cloth. When on, each triangle gets one virtual
// particle at its centre, weighted a third from each corner.
void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    WaitForRunningClothJob();
    if (m_Cloth == nullptr)
        return;
    const physx::PxVec3 weight(1.0f / 3.0f);
    if (!value)
    {
        // A count of zero removes the virtual particles set before.
        m_Cloth->setVirtualParticles(0, nullptr, 1, &weight);
        return;
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    const size_t triangles = m_Triangles.size() / 3;
    indices.reserve(triangles * 4);
    for (size_t t = 0; t < triangles; ++t)
    {
        indices.push_back(m_Triangles[t * 3]);
        indices.push_back(m_Triangles[t * 3 + 1]);
        indices.push_back(m_Triangles[t * 3 + 2]);
        // PhysX reads four numbers per virtual particle: three particle indices and an index into
        // the weight table, which has one entry here. Triangle (5, 6, 9) becomes 5, 6, 9, 0.
        indices.push_back(0);
    }
    m_Cloth->setVirtualParticles(static_cast<uint32_t>(triangles), indices.data(), 1, &weight);
}

// Sets virtual particles from a list of mesh vertices, which are translated to particles first.
// With fewer than three indices the cloth keeps the virtual particles it has.
void Cloth::ApplyVirtualParticles()
{
    WaitForRunningClothJob();
    if (m_Cloth == nullptr || m_VirtualParticleIndices.size() < 3)
        return;
    // Whole triples only; a triple naming a vertex past the mesh, or one without a particle, is
    // left out.
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Integer division leaves out an incomplete end: 7 indices make 2 triples.
    const size_t triples = m_VirtualParticleIndices.size() / 3;
    indices.reserve(triples * 4);
    for (size_t t = 0; t < triples; ++t)
    {
        uint32_t particles[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t vertex = m_VirtualParticleIndices[t * 3 + size_t(k)];
            const int32_t particle = vertex < m_VertexToParticle.size() ? m_VertexToParticle[vertex] : -1;
            valid &= particle >= 0;
            // A -1 turns into a huge index here, but valid is then false and the triple is never
            // passed on.
            particles[k] = static_cast<uint32_t>(particle);
        }
        if (!valid)
            continue;
        indices.push_back(particles[0]);
        indices.push_back(particles[1]);
        indices.push_back(particles[2]);
        indices.push_back(0);
    }
    dynamic_array<physx::PxVec3> weights(kMemTempAlloc);
    for (const Vector3f& w : m_VirtualParticleWeights)
        weights.push_back(PxOf(w));
    // Without weights the call is left out and the cloth's present virtual particles stay.
    if (weights.empty())
        return;
    m_Cloth->setVirtualParticles(static_cast<uint32_t>(indices.size() / 4), indices.data(), static_cast<uint32_t>(weights.size()),
                                 weights.data());
}
} // namespace morix
