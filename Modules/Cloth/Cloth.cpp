/*
 * Simulates the vertices of a skinned mesh as a PhysX cloth and writes the result over the skinned
 * vertices. Setters store a value and either pass it to m_Cloth after waiting for the cloth job or
 * leave it for LateUpdate. LateUpdate sets the acceleration and moves the fade;
 * SetSkinnedConstraints turns skinned vertices into a pose and limits for the particles and notes
 * the output buffers; ReadBackParticles later fills those buffers. m_VertexToParticle ties mesh
 * vertices to particles throughout, and m_FadeCurrent runs from 0, the skinned pose, to 1, the
 * simulated one.
 */
#include "Modules/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Cloth/ClothScene.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"

namespace morix
{
namespace
{
physx::PxVec3 ToPx(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
physx::PxQuat ToPx(const Quaternionf& q) { return physx::PxQuat(q.x, q.y, q.z, q.w); }
Vector3f FromPx(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The stride counts bytes, not vectors: with a stride of 24, index 3 is read 72 bytes after base.
// The caller must make sure that a whole vector lies there.
const Vector3f& StridedVector(const void* base, size_t index, int32_t stride)
{
    return *reinterpret_cast<const Vector3f*>(static_cast<const uint8_t*>(base) + index * size_t(stride));
}

// Without a time manager the step is 0, so a fade with a non-zero duration stands still.
float ClothDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Without a time manager this is 0, which makes the root's speed in LateUpdate 0 as well.
float ClothInverseDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetActiveTime().inverseDeltaTime : 0.0f;
}

// Reads the phase's configuration, changes the stiffness and writes it back, so that its other
// limits stay as they were.
void SetStretchStiffness(physx::PxCloth& cloth, physx::PxClothFabricPhaseType::Enum type, float stiffness)
{
    physx::PxClothStretchConfig config = cloth.getStretchConfig(type);
    config.stiffness = stiffness;
    cloth.setStretchConfig(type, config);
}

// Copies count elements over the first entries, growing (new entries zero) but never shrinking.
template<class T>
void OverwriteFront(dynamic_array<T>& array, const T* values, size_t count)
{
    // Entries past count are kept: writing 2 values over an array of 5 leaves the last 3 as they
    // were.
    if (array.size() < count)
        array.resize_initialized(count, T{});
    if (count != 0)
        std::copy(values, values + count, array.begin());
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Cloth);

Cloth::Cloth(MemoryLabel label) : Behaviour(label), m_LateUpdateNode(this) { Reset(); }

Cloth::~Cloth()
{
    // The job may still be using the engine cloth, so it must end before the release. Waiting
    // comes before the lock, since a job that needed the same mutex could never finish while this
    // thread held it.
    WaitForRunningClothJob();
    {
        MutexLock lock(GetClothModuleMutex());
        ReleaseEngineCloth();
    }
    m_ParticleCount = 0;
    m_VertexCount = 0;
}

// The names and the order are the stored format: a renamed or moved entry no longer matches data
// already saved. The Align calls pad after the one-byte flags and the arrays so that the next
// value starts on its boundary. The stiffness frequency, m_UseVirtualParticles and the fade are
// not stored, so after a load they hold what Reset or later code gave them.
template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency", kMetaFlagNotAnimatable);
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", kMetaFlagHiddenPart);
    transfer.Align();
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Align();
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
    transfer.Align();
    transfer.Transfer(m_SelfCollisionDistance, "m_SelfCollisionDistance", kMetaFlagNotAnimatable);
    transfer.Transfer(m_SelfCollisionStiffness, "m_SelfCollisionStiffness", kMetaFlagNotAnimatable);
    transfer.Transfer(m_SelfAndInterCollisionIndices, "m_SelfAndInterCollisionIndices");
    transfer.Align();
    transfer.Transfer(m_VirtualParticleWeights, "m_VirtualParticleWeights");
    transfer.Align();
    transfer.Transfer(m_VirtualParticleIndices, "m_VirtualParticleIndices");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Cloth);

void Cloth::InitializeClass() {}

// Writes fields only. An engine cloth that already exists keeps its old values until ApplySettings
// passes the new ones on.
void Cloth::Reset()
{
    Behaviour::Reset();
    m_BendingStiffness = 0.0f;
    m_StretchingStiffness = 1.0f;
    m_UseTethers = 1;
    m_UseGravity = 1;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = 1;
    m_UseVirtualParticles = false;
    m_SolverFrequency = 120.0f;
    m_StiffnessFrequency = 10.0f;
    m_SleepThreshold = 0.1f;
    m_SelfCollisionDistance = 0.0f;
    m_SelfCollisionStiffness = 1.0f;
    m_Coefficients.clear();
    m_CapsuleColliders.clear();
    m_SphereColliders.clear();
    m_SelfAndInterCollisionIndices.clear();
    m_VirtualParticleIndices.clear();
    m_VirtualParticleWeights.clear();
    // Each weight triple sums to 1, for instance 2/3 + 1/6 + 1/6, so a point weighted by it lies
    // within its triangle. The third one lies in the middle of an edge.
    m_VirtualParticleWeights.push_back(Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    m_VirtualParticleWeights.push_back(Vector3f(2.0f / 3.0f, 1.0f / 6.0f, 1.0f / 6.0f));
    m_VirtualParticleWeights.push_back(Vector3f(0.5f, 0.5f, 0.0f));
    // A new cloth starts at the skinned pose and fades to the simulation over a tenth of a second.
    m_FadeCurrent = 0.0f;
    m_FadeTarget = 1.0f;
    m_FadeTime = 0.1f;
}

// ---- Settings.

void Cloth::SetBendingStiffness(float value)
{
    // The value is stored first, so it is kept even while no engine cloth exists. The wait must
    // precede any use of m_Cloth, because a running job may be reading it. The setters below that
    // reach the engine follow the same pattern.
    m_BendingStiffness = Clamp01(value);
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        SetStretchStiffness(*m_Cloth, physx::PxClothFabricPhaseType::eBENDING, m_BendingStiffness);
}

void Cloth::SetStretchingStiffness(float value)
{
    m_StretchingStiffness = Clamp01(value);
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
    {
        // One value drives both the vertical and the horizontal phases. Shearing phases are left
        // alone, and bending has its own setter.
        SetStretchStiffness(*m_Cloth, physx::PxClothFabricPhaseType::eVERTICAL, m_StretchingStiffness);
        SetStretchStiffness(*m_Cloth, physx::PxClothFabricPhaseType::eHORIZONTAL, m_StretchingStiffness);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value ? 1 : 0;
    WaitForRunningClothJob();
    // Tethers hold particles to fixed ones, so without any fixed particle their stiffness is 0
    // even when the setting is on. The second value is the stretch limit: 1 allows no more than
    // the tether's own length.
    if (m_Cloth != nullptr)
        m_Cloth->setTetherConfig({value && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f});
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value ? 1 : 0;
    WaitForRunningClothJob();
    // The engine's flag switches gravity off, hence the negation.
    if (m_Cloth != nullptr)
        m_Cloth->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = Clamp01(value);
    WaitForRunningClothJob();
    // The single coefficient is spread over all three axes.
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(physx::PxVec3(m_Damping));
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // Nothing is sent to the engine here, so there is no wait: LateUpdate passes the acceleration
    // on. Only a real change marks the cloth dirty, so a script that sets the same value every
    // frame doesn't keep waking a sleeping cloth.
    if (value.x != m_ExternalAcceleration.x || value.y != m_ExternalAcceleration.y || value.z != m_ExternalAcceleration.z)
        m_Dirty = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (value.x != m_RandomAcceleration.x || value.y != m_RandomAcceleration.y || value.z != m_RandomAcceleration.z)
        m_Dirty = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    // Used by LateUpdate when it works out the drag; a change only asks for a sleeping cloth to be
    // woken.
    if (value != m_WorldVelocityScale)
        m_Dirty = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    WaitForRunningClothJob();
    // An infinite or NaN scale is stored but held back from the engine, which then keeps its last
    // finite one.
    if (m_Cloth != nullptr && std::isfinite(value))
        m_Cloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    m_Friction = Clamp01(value);
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    // Only the lower end is bounded: -2 becomes 0, while 50 stays 50.
    m_CollisionMassScale = value < 0.0f ? 0.0f : value;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value ? 1 : 0;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetSolverFrequency(float value)
{
    // Held to at least one solver step per second, so 0 or a negative value becomes 1.
    m_SolverFrequency = value < 1.0f ? 1.0f : value;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetStiffnessFrequency(float value)
{
    // The same lower bound of 1 as for the solver. This value isn't part of Transfer.
    m_StiffnessFrequency = value < 1.0f ? 1.0f : value;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setStiffnessFrequency(m_StiffnessFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = value < 0.0f ? 0.0f : value;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetSelfCollisionDistance(float value)
{
    m_SelfCollisionDistance = value < 0.0f ? 0.0f : value;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setSelfCollisionDistance(m_SelfCollisionDistance);
}

void Cloth::SetSelfCollisionStiffness(float value)
{
    m_SelfCollisionStiffness = value < 0.0f ? 0.0f : value;
    WaitForRunningClothJob();
    if (m_Cloth != nullptr)
        m_Cloth->setSelfCollisionStiffness(m_SelfCollisionStiffness);
}

void Cloth::ApplySelfAndInterCollisionIndices()
{
    WaitForRunningClothJob();
    if (m_Cloth == nullptr)
        return;
    // Indices past the particles are left out: the engine refuses the whole list otherwise.
    dynamic_array<uint32_t> valid(kMemTempAlloc);
    // With 100 particles, the list 5, 100, 99 is passed on as 5, 99. The stored list keeps all
    // three entries.
    valid.reserve(m_SelfAndInterCollisionIndices.size());
    for (uint32_t index : m_SelfAndInterCollisionIndices)
    {
        if (index < m_ParticleCount)
            valid.push_back(index);
    }
    m_Cloth->setSelfCollisionIndices(valid.data(), static_cast<uint32_t>(valid.size()));
}

// Feeds each stored value back through its own setter, so values that came from a load are brought
// into range and reach an existing engine cloth. External and random acceleration are absent
// because LateUpdate sends them. Without an engine cloth the setters still correct the fields.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers != 0);
    SetUseGravity(m_UseGravity != 0);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision != 0);
    ApplySelfAndInterCollisionIndices();
    ApplyVirtualParticles();
    SetSolverFrequency(m_SolverFrequency);
    SetStiffnessFrequency(m_StiffnessFrequency);
    SetSleepThreshold(m_SleepThreshold);
    SetSelfCollisionDistance(m_SelfCollisionDistance);
    SetSelfCollisionStiffness(m_SelfCollisionStiffness);
}

bool Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients, size_t count)
{
    // The array holds one entry per particle, so another count is refused and nothing changes. The
    // caller learns of it only through the result.
    if (count != m_Coefficients.size())
        return false;
    WaitForRunningClothJob();
    if (count != 0)
        std::copy(coefficients, coefficients + count, m_Coefficients.begin());
    return true;
}

void Cloth::SetCapsuleColliders(const InstanceID* ids, size_t count)
{
    WaitForRunningClothJob();
    // The new list replaces the old one entirely, and a count of 0 empties it. SetupColliders then
    // runs on the new list.
    m_CapsuleColliders.resize_initialized(count, PPtr<CapsuleCollider>());
    for (size_t i = 0; i < count; ++i)
        m_CapsuleColliders[i].SetInstanceID(ids[i]);
    SetupColliders();
}

void Cloth::SetSphereColliders(const InstanceID* pairs, size_t pairCount)
{
    WaitForRunningClothJob();
    // The ids come two by two: pair i is taken from entries 2 * i and 2 * i + 1, so the caller
    // must supply 2 * pairCount ids.
    m_SphereColliders.resize_initialized(pairCount, ClothSphereColliderPair());
    for (size_t i = 0; i < pairCount; ++i)
    {
        m_SphereColliders[i].first.SetInstanceID(pairs[2 * i]);
        m_SphereColliders[i].second.SetInstanceID(pairs[2 * i + 1]);
    }
    SetupColliders();
}

void Cloth::OverwriteSelfAndInterCollisionIndices(const uint32_t* indices, size_t count)
{
    WaitForRunningClothJob();
    // Changes the stored list only; ApplySelfAndInterCollisionIndices is what hands it to the
    // engine. A shorter list leaves the old tail in place.
    OverwriteFront(m_SelfAndInterCollisionIndices, indices, count);
}

void Cloth::OverwriteVirtualParticleIndices(const uint32_t* indices, size_t count)
{
    WaitForRunningClothJob();
    OverwriteFront(m_VirtualParticleIndices, indices, count);
}

void Cloth::OverwriteVirtualParticleWeights(const Vector3f* weights, size_t count)
{
    WaitForRunningClothJob();
    OverwriteFront(m_VirtualParticleWeights, weights, count);
}

// ---- Life cycle.

void Cloth::AddToManager()
{
    if (BehaviourUpdateList* list = GetLateUpdateList())
        list->AddBehaviour(m_LateUpdateNode, -1);
    // The particles may be far from the mesh after a time out of the scene, so the next skinning
    // places them on it instead of dragging them there.
    m_Teleport = true;
}

void Cloth::RemoveFromManager()
{
    if (m_LateUpdateNode.IsInList())
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->RemoveBehaviour(m_LateUpdateNode);
}

// Brings the cloth in line with what was loaded: it is kept or built when the object is active and
// the component enabled, and released otherwise.
void Cloth::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    ApplySettings();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        if (m_Cloth != nullptr)
        {
            // An existing cloth may be asleep under the old settings; the mark lets the next
            // LateUpdate wake it.
            m_Dirty = true;
            // A Reset between two awakes (adding the component) empties the coefficients of a
            // cloth already built: every particle gets one again, unconstrained.
            if (m_Coefficients.size() != m_ParticleCount)
                m_Coefficients.resize_initialized(m_ParticleCount, ClothConstrainCoefficients());
        }
        else
            SetupCloth();
    }
    else
        ReleaseCloth();
    // The pause count starts afresh, with one pause for a disabled component. The SetPaused(false)
    // in a later SetEnabled(true) takes exactly that one away.
    m_DisableCount = 0;
    if (!GetEnabled())
        SetPaused(true);
}

void Cloth::SetEnabled(bool value)
{
    // SetPaused counts its calls, so repeating the current state must not reach it.
    if (value == GetEnabled())
        return;
    Behaviour::SetEnabled(value);
    SetPaused(!value);
    if (value)
    {
        // Enabling restarts the fade from the skinned pose and asks for a teleport, so the cloth
        // neither pops nor swings in from where it was last simulated.
        m_FadeCurrent = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        m_Teleport = true;
        SetupCloth();
    }
    else if (m_Cloth != nullptr)
    {
        WaitForRunningClothJob();
        // The scene the cloth is in now: a released cloth scene has already let it go.
        if (physx::PxScene* scene = m_Cloth->getScene())
            scene->removeActor(*m_Cloth, true);
        ReleaseCloth();
    }
}

void Cloth::UnlinkRenderer()
{
    // The remembered renderer is dropped so that a later skinning looks it up again. The
    // renderer's own link is cut only if it still points here, which leaves another cloth's link
    // intact.
    m_SkinningRenderer = nullptr;
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
}

void Cloth::Deactivate(DeactivateOperation reason)
{
    // The job must end before the link to the renderer is cut and the base class goes on with the
    // deactivation.
    WaitForRunningClothJob();
    UnlinkRenderer();
    Behaviour::Deactivate(reason);
}

void Cloth::WillDestroyComponent()
{
    WaitForRunningClothJob();
    UnlinkRenderer();
}

// Fading out leaves the component enabled: m_FadeCurrent first runs down to 0, and the LateUpdate
// after that disables it. A fade begun halfway goes on from where it stands.
void Cloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    // Must come before the two assignments, because SetEnabled sets its own fade target and
    // duration, which would replace the caller's.
    if (enabled && !GetEnabled())
        SetEnabled(true);
    m_FadeTarget = enabled ? 1.0f : 0.0f;
    m_FadeTime = interpolationTime;
}

// Makes a jump of the root bone look like no motion at all. The engine's pose is set outright,
// without the inertia that a target pose brings, and the remembered position makes the next
// LateUpdate see no distance covered. Without a root bone nothing changes.
void Cloth::ClearTransformMotion()
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Transform* root = renderer != nullptr ? renderer->GetActualRootBone() : nullptr;
    if (root == nullptr)
        return;
    WaitForRunningClothJob();
    const Vector3f position = root->GetPosition();
    if (m_Cloth != nullptr)
        m_Cloth->setGlobalPose(physx::PxTransform(ToPx(position), ToPx(root->GetRotation())));
    m_PreviousRootPosition = position;
}

void Cloth::SetPaused(bool pause)
{
    if (pause)
        ++m_DisableCount;
    else
        --m_DisableCount;
    // The count has already moved by now, so pauses are counted even while there is no engine
    // cloth.
    if (m_Cloth == nullptr)
        return;
    WaitForRunningClothJob();
    if (m_DisableCount != 0 && !m_Cloth->isSleeping())
    {
        // Marks a sleep that came from a pause. LateUpdate reads the mark and doesn't wake such a
        // cloth when a setting changes.
        m_PutToSleep = true;
        m_Cloth->putToSleep();
    }
    else if (m_PutToSleep)
    {
        m_PutToSleep = false;
        // PhysX allows waking only for an actor that is in a scene.
        if (m_Cloth->getScene() != nullptr)
            m_Cloth->wakeUp();
    }
}

void Cloth::LateUpdate()
{
    if (m_Cloth != nullptr)
    {
        XorshiftRandom& random = GetClothRandom();
        // The low 23 bits scaled by 1 / (2^23 - 1) give a number from 0 to 1. The draws go z, y,
        // x; another order would hand the axes different numbers from the same random sequence.
        const float uz = static_cast<float>(random.Get() & 0x7FFFFF) * 1.1920930e-7f;
        const float uy = static_cast<float>(random.Get() & 0x7FFFFF) * 1.1920930e-7f;
        const float ux = static_cast<float>(random.Get() & 0x7FFFFF) * 1.1920930e-7f;
        Vector3f acceleration = m_ExternalAcceleration;
        // Maps 0 to 1 onto +1 to -1 times the setting: with a random acceleration of 4 and a draw
        // of 0.25, the axis gets 4 * 0.5 = 2 more.
        acceleration.x += m_RandomAcceleration.x * (1.0f - 2.0f * ux);
        acceleration.y += m_RandomAcceleration.y * (1.0f - 2.0f * uy);
        acceleration.z += m_RandomAcceleration.z * (1.0f - 2.0f * uz);
        SkinnedMeshRenderer* renderer = GetRenderer();
        Transform* root = renderer != nullptr ? renderer->GetActualRootBone() : nullptr;
        // With no root bone the old position stands in, so the distance below is 0 and no drag
        // arises.
        const Vector3f rootPosition = root != nullptr ? root->GetPosition() : m_PreviousRootPosition;
        if (m_HasFixedParticles)
        {
            // The difference points against the motion, and multiplying by its length makes the
            // drag grow with the square of the speed. A root that moves 0.1 along x in 0.02 s
            // gives d = -5, and with a scale of 0.5 it adds -5 * 5 * 0.5 = -12.5. Without fixed
            // particles the cloth isn't carried by the root, so this is skipped.
            const Vector3f d = (m_PreviousRootPosition - rootPosition) * ClothInverseDeltaTime();
            acceleration = acceleration + d * Magnitude(d) * m_WorldVelocityScale;
        }
        m_PreviousRootPosition = rootPosition;
        m_Cloth->setExternalAcceleration(ToPx(acceleration));
    }

    const float dt = ClothDeltaTime();
    // The component is disabled one update after the fade reaches 0, so the fully skinned pose can
    // still be shown once.
    if (m_FadeCurrent == 0.0f && m_FadeTarget == 0.0f)
        SetEnabled(false);
    else if (m_FadeCurrent != m_FadeTarget)
    {
        // A duration of 0 would divide by zero, so the fade jumps to its target. Otherwise each
        // frame moves it by dt / m_FadeTime, 0.2 for a step of 0.02 and a time of 0.1, and min or
        // max keeps it from passing the target.
        if (m_FadeTime == 0.0f)
            m_FadeCurrent = m_FadeTarget;
        else if (m_FadeCurrent > m_FadeTarget)
            m_FadeCurrent = std::max(m_FadeTarget, m_FadeCurrent - dt / m_FadeTime);
        else
            m_FadeCurrent = std::min(m_FadeTarget, m_FadeCurrent + dt / m_FadeTime);
    }

    if (m_Cloth != nullptr && m_Dirty && !m_PutToSleep && m_Cloth->isSleeping())
        m_Cloth->wakeUp();
    // Cleared even when nothing was woken, so a change made during a pause doesn't wake the cloth
    // later through this mark.
    m_Dirty = false;
}

// ---- Per skinning (the thread that skins the renderer).

void Cloth::SetSkinnedConstraints(const void* positions, const void* normals, int32_t stride)
{
    // A vertex starts with three floats, so a stride under 12 bytes would make neighbours overlap.
    if (m_Cloth == nullptr || positions == nullptr || stride < 12)
        return;
    SkinnedMeshRenderer* renderer = m_SkinningRenderer != nullptr ? m_SkinningRenderer : GetRenderer();
    if (renderer == nullptr || renderer->GetCloth() != this)
        return;
    // A hand-over of another vertex count than the cloth's would be read and written past its
    // end: nothing is done until the cloth is rebuilt for the mesh.
    const Mesh* mesh = renderer->GetCachedMesh();
    if (mesh == nullptr || mesh->GetVertexCount() != m_VertexCount)
        return;
    // Only the renderer's own buffer has a size that can be checked here: 100 vertices at a stride
    // of 24 need 2400. Other buffers must be long enough by the caller's doing.
    if (positions == renderer->GetClothVertices().data() && renderer->GetClothVertices().size() < size_t(m_VertexCount) * size_t(stride))
        return;
    // Values prepared beforehand take precedence over the Transform, which is read only when there
    // are none.
    const ClothTransformInfo* prepared = renderer->GetClothTransformInfo();
    Transform* root = renderer->GetActualRootBone();
    if (prepared == nullptr && root == nullptr)
        return;
    const Vector3f rootPosition = prepared != nullptr ? prepared->position : root->GetPosition();
    const Quaternionf rootRotation = prepared != nullptr ? prepared->rotation : root->GetRotation();
    const physx::PxTransform pose(ToPx(rootPosition), ToPx(rootRotation));
    // A target pose, unlike setGlobalPose, lets the engine turn the movement into inertia for the
    // particles.
    m_Cloth->setTargetPose(pose);
    const uint32_t vertexCount = std::min<uint32_t>(m_VertexCount, static_cast<uint32_t>(m_VertexToParticle.size()));
    const uint32_t particleCount = m_Cloth->getNbParticles();

    // Outside play mode the particles are put back on the skinned mesh at every call, so the cloth
    // follows edits without simulation.
    if (m_Teleport || !IsPlayModeActive())
    {
        m_Teleport = false;
        physx::PxClothParticleData* data = m_Cloth->lockParticleData();
        if (data != nullptr)
        {
            dynamic_array<physx::PxClothParticle> particles(kMemTempAlloc);
            // The pointers are valid only while the data is locked, and the lock must be gone
            // before setParticles, hence the copy. Only positions are overwritten below, so each
            // particle keeps its inverse weight.
            particles.assign(data->particles, data->particles + particleCount);
            data->unlock();
            for (uint32_t i = 0; i < vertexCount; ++i)
            {
                const int32_t p = m_VertexToParticle[i];
                if (p >= 0 && uint32_t(p) < particleCount)
                    particles[size_t(p)].pos = ToPx(StridedVector(positions, i, stride));
            }
            // Passing the same array as current and previous particles gives them zero velocity.
            m_Cloth->setParticles(particles.data(), particles.data());
        }
        m_Cloth->setGlobalPose(pose);
        // Drops the engine's blend from the old pose and constraints, which would otherwise pull
        // the teleported cloth through the space between.
        m_Cloth->clearInterpolation();
    }

    const Vector3f lossy = prepared != nullptr ? prepared->lossyScale : root->GetWorldScaleLossy();
    // The engine's radii are single numbers, so an uneven scale is averaged: (1, 2, 3) gives 2.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;
    dynamic_array<physx::PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    // The engine reads one constraint for each of its particles, so the array has that length
    // whatever the number of vertices.
    constraints.resize_initialized(particleCount, physx::PxClothParticleMotionConstraint());
    bool constrained = false;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const int32_t p = m_VertexToParticle[i];
        if (p < 0 || uint32_t(p) >= particleCount || size_t(p) >= m_Coefficients.size())
            continue;
        physx::PxClothParticleMotionConstraint& c = constraints[size_t(p)];
        c.pos = ToPx(StridedVector(positions, i, stride));
        const float m = m_Coefficients[size_t(p)].maxDistance;
        // The radius is how far a particle may stray from its skinned position: 0 pins it, and 0.5
        // at scale 2 allows 1. The unconstrained mark is passed on unscaled so that it stays as
        // large as it is.
        if (m < kUnconstrained)
        {
            c.radius = m * s;
            constrained = true;
        }
        else
            c.radius = m;
    }
    // During a fade the constraints are sent even if none limits anything, because
    // ReadBackParticles takes the skinned positions for its blend from them. Otherwise a leftover
    // set is removed with null.
    if (constrained || m_FadeCurrent != 1.0f)
        m_Cloth->setMotionConstraints(constraints.data());
    else if (m_Cloth->getNbMotionConstraints() != 0)
        m_Cloth->setMotionConstraints(nullptr);

    bool separating = false;
    if (normals != nullptr)
    {
        // The bounds radius caps the separation spheres: at R = 1 a maxDistance of 3 gives r =
        // min(1, 6) = 1.
        const float R = prepared != nullptr ? prepared->boundsRadius : Magnitude(renderer->GetLocalAABB().GetExtent());
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const int32_t p = m_VertexToParticle[i];
            if (p < 0 || uint32_t(p) >= particleCount || size_t(p) >= m_Coefficients.size())
                continue;
            physx::PxClothParticleMotionConstraint& c = constraints[size_t(p)];
            const ClothConstrainCoefficients& k = m_Coefficients[size_t(p)];
            const float r = std::min(R, 2.0f * k.maxDistance);
            const float h = k.collisionSphereDistance + r;
            // Rewrites the array used for the motion constraints, so it must run after they were
            // handed over. The sphere sits behind the surface: at scale 1 with R = 1, maxDistance
            // 0.1 and collisionSphereDistance 0.02, r is 0.2 and h is 0.22, so the particle can
            // sink 0.02 below its skinned position before it meets the sphere.
            c.pos = c.pos - ToPx(StridedVector(normals, i, stride)) * h;
            if (h < kUnconstrained)
            {
                c.radius = r * s;
                separating = true;
            }
            else
                c.radius = r;
        }
        if (separating)
            m_Cloth->setSeparationConstraints(constraints.data());
    }
    // Covers both missing normals and normals without any limit, so spheres from an earlier
    // skinning don't linger.
    if (!separating && m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);

    // The input buffers are also the output: ReadBackParticles writes the simulated vertices over
    // them, so they must be writable and stay alive until then.
    m_OutputPositions = static_cast<uint8_t*>(const_cast<void*>(positions));
    m_OutputNormals = static_cast<uint8_t*>(const_cast<void*>(normals));
    m_OutputStride = uint64_t(stride);
}

void Cloth::ReadBackParticles()
{
    if (m_OutputPositions == nullptr || m_Cloth == nullptr || !GetEnabled())
        return;
    // If the engine gives no data, the buffers keep the skinned vertices already in them.
    physx::PxClothParticleData* data = m_Cloth->lockParticleData();
    if (data == nullptr)
        return;
    const uint32_t particleCount = std::min<uint32_t>(m_Cloth->getNbParticles(), static_cast<uint32_t>(m_ParticlePositions.size()));
    const uint32_t vertexCount = std::min<uint32_t>(m_VertexCount, static_cast<uint32_t>(m_VertexToParticle.size()));
    dynamic_array<physx::PxClothParticleMotionConstraint> motion(kMemTempAlloc);
    // With no motion constraints set there are no skinned positions to blend with, so the
    // simulated ones are used as they are.
    const bool blend = m_FadeCurrent != 1.0f && m_Cloth->getNbMotionConstraints() != 0;
    if (blend)
    {
        motion.resize_uninitialized(m_Cloth->getNbParticles());
        m_Cloth->getMotionConstraints(motion.data());
    }
    const float f = m_FadeCurrent;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const int32_t p = m_VertexToParticle[i];
        if (p < 0 || uint32_t(p) >= particleCount)
            continue;
        const physx::PxVec3& simulated = data->particles[p].pos;
        // At a fade of 0.25 the vertex takes three quarters of its skinned position and one
        // quarter of the simulated one.
        const physx::PxVec3 v = blend ? motion[size_t(p)].pos * (1.0f - f) + simulated * f : simulated;
        // Kept per particle for ComputeNormals, which therefore sees the blended shape and must
        // run after this loop.
        m_ParticlePositions[size_t(p)] = FromPx(v);
        // Copies just the 12 bytes of the position, so whatever else lies within the stride is
        // left alone.
        std::memcpy(m_OutputPositions + size_t(i) * m_OutputStride, &v, sizeof(v));
    }
    if (m_OutputNormals != nullptr)
    {
        ComputeNormals();
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const int32_t p = m_VertexToParticle[i];
            if (p >= 0 && size_t(p) < m_ParticleNormals.size())
                std::memcpy(m_OutputNormals + size_t(i) * m_OutputStride, &m_ParticleNormals[size_t(p)], sizeof(Vector3f));
        }
    }
    data->unlock();
    // An inflation of 1 leaves the box at its exact size. Centre and half size follow from its
    // corners: 0 to 2 on an axis gives centre 1 and extent 1.
    const physx::PxBounds3 bounds = m_Cloth->getWorldBounds(1.0f);
    m_BoundsCenter = FromPx((bounds.maximum + bounds.minimum) * 0.5f);
    m_BoundsExtents = FromPx((bounds.maximum - bounds.minimum) * 0.5f);
}

// Each particle's normal is the sum of its triangles' normals, brought to length 1 at the end.
void Cloth::ComputeNormals()
{
    const size_t n = m_ParticlePositions.size();
    m_ParticleNormals.resize_uninitialized(n);
    std::fill(m_ParticleNormals.begin(), m_ParticleNormals.end(), Vector3f(0.0f, 0.0f, 0.0f));
    // The bound drops an incomplete triple at the end and holds for an empty list too, where
    // size() - 2 would wrap round.
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint32_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a >= n || b >= n || c >= n)
            continue;
        // The cross product is left unnormalised, so larger triangles weigh more: legs of 1 at a
        // right angle add a vector of length 1, legs of 2 one of length 4.
        const Vector3f normal = Cross(m_ParticlePositions[b] - m_ParticlePositions[a], m_ParticlePositions[c] - m_ParticlePositions[a]);
        m_ParticleNormals[a] = m_ParticleNormals[a] + normal;
        m_ParticleNormals[b] = m_ParticleNormals[b] + normal;
        m_ParticleNormals[c] = m_ParticleNormals[c] + normal;
    }
    for (Vector3f& normal : m_ParticleNormals)
    {
        const float length = Magnitude(normal);
        // A particle without triangles, or whose normals cancel out, keeps a zero normal instead
        // of dividing by zero.
        if (length > 0.0f)
            normal = normal / length;
    }
}

void RegisterClass_Cloth()
{
    RegisterClass<Cloth>({.className = "Cloth",
                          .module = "Cloth",
                          .classID = Cloth::kClassID,
                          .base = &Behaviour::s_TypeRecord,
                          .initializeClass = &Cloth::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(Cloth, Cloth);
} // namespace morix
