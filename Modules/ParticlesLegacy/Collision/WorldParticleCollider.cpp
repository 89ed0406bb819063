/*
 * Bounces legacy particles off the surfaces they struck during a frame and decides which of them
 * survive the hit. CollideParticles walks the live array once: it casts a ray along a particle's
 * last step, reflects the velocity on a hit, sends the optional messages, then takes energy and
 * keeps or removes the particle. It expects positions that have already been advanced by the
 * frame, because it steps back from them to find where the ray starts. The tests run in world
 * space, and the results return to the emitter's axes when the particles are simulated locally.
 */
#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"

#include <cmath>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticles.h"

namespace morix
{

namespace
{
// The float 0x3727C5AC: particles that hardly move are never tested.
constexpr float kMinimumTravel = 0.00001f;

// Compares the pointer value only and never reads through object, so it can be asked about a
// component that a message handler has just destroyed.
bool StillExists(InstanceID instanceID, const Object* object) { return FindInInstanceIDMap(instanceID, true) == object; }

// The transpose of the rotation part applied: world directions into the emitter's axes.
Vector3f InverseRotate(const Matrix4x4f& matrix, const Vector3f& v)
{
    // Valid as an inverse only because the matrix carries no scale; with scale in it the lengths
    // would come out wrong.
    return Vector3f(matrix.Get(0, 0) * v.x + matrix.Get(1, 0) * v.y + matrix.Get(2, 0) * v.z,
                    matrix.Get(0, 1) * v.x + matrix.Get(1, 1) * v.y + matrix.Get(2, 1) * v.z,
                    matrix.Get(0, 2) * v.x + matrix.Get(1, 2) * v.y + matrix.Get(2, 2) * v.z);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(WorldParticleCollider);

WorldParticleCollider::WorldParticleCollider(MemoryLabel label) : Component(label) {}

WorldParticleCollider::~WorldParticleCollider() = default;

void WorldParticleCollider::Reset()
{
    Component::Reset();
    // These values repeat the member initialisers in the class and have to change together with
    // them.
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(WorldParticleCollider);

void WorldParticleCollider::CollideParticles(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime, const Component& emitter)
{
    // Stays the identity for world-space particles or without a transform, which makes the
    // conversions below leave vectors unchanged.
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    if (!info.useWorldSpace && transform != nullptr)
        matrix = transform->GetLocalToWorldMatrixNoScale();
    const Vector3f translation(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    const float minKill2 = m_MinKillVelocity * m_MinKillVelocity;
    const InstanceID selfID = GetInstanceID();
    const InstanceID emitterID = emitter.GetInstanceID();

    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        const Vector3f travel = matrix.MultiplyVector3(p.velocity * deltaTime);
        const Vector3f start = matrix.MultiplyPoint3(p.position) - travel;
        const float length = Magnitude(travel);
        const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
        // The negated comparison also skips a NaN length, and it keeps the division for the ray
        // direction away from zero.
        if (!(length >= kMinimumTravel) || physics == nullptr || physics->Raycast == nullptr)
        {
            ++i;
            continue;
        }
        PhysicsRay ray{start, travel / length};
        PhysicsRayHit hit;
        // The ray reaches half a particle size past the step: size 0.2 and a step of 0.5 cast 0.6
        // units.
        if (!physics->Raycast(ray, int32_t(m_CollidesWith.m_Bits), kPhysicsTriggerUseSettings, hit, 0.5f * p.size + length))
        {
            ++i;
            continue;
        }
        const Vector3f w = matrix.MultiplyVector3(p.velocity) * m_BounceFactor;
        // With a bounce factor of 0.5, velocity (3, -4, 0) on a floor with normal (0, 1, 0)
        // becomes w = (1.5, -2, 0) and reflects to (1.5, 2, 0).
        const Vector3f reflected = w - hit.normal * (2.0f * Dot(w, hit.normal));
        const Vector3f placed = hit.point + hit.normal * (0.51f * p.size);
        if (info.useWorldSpace)
        {
            p.position = placed;
            p.velocity = reflected;
        }
        else
        {
            p.position = InverseRotate(matrix, placed - translation);
            p.velocity = InverseRotate(matrix, reflected);
        }

        if (m_SendCollisionMessage)
        {
            Component* other = hit.collider;
            GameObject* otherObject = other != nullptr ? other->GetGameObjectPtr() : nullptr;
            SendMessage(kOnParticleCollisionMessage, MessageData{&GameObject::s_TypeRecord, intptr_t(otherObject), 0});
            if (other != nullptr && StillExists(selfID, this))
                other->SendMessage(kOnParticleCollisionMessage, MessageData{&GameObject::s_TypeRecord, intptr_t(m_GameObject), 0});
            // A handler may have destroyed the emitter (and its particles) or this collider, or
            // changed the particles.
            if (!StillExists(selfID, this) || !StillExists(emitterID, &emitter) || i >= particles.size())
                return;
        }
        // Fetched again by index, since a handler may have changed the array and left p pointing
        // at old storage.
        Particle& q = particles[i];
        q.energy -= m_CollisionEnergyLoss;
        // The reflected velocity already includes the bounce factor, so the kill speed is measured
        // after the bounce. The strict comparison means a kill speed of 0 removes nothing for
        // being slow.
        if (q.energy <= 0.0f || SqrMagnitude(reflected) < minKill2)
        {
            // The index is not advanced, so the particle swapped into this slot is tested next.
            particles.RemoveBySwap(i);
            continue;
        }
        info.Encapsulate(q.position);
        ++i;
    }
}

void RegisterClass_WorldParticleCollider()
{
    RegisterClass<WorldParticleCollider>({.className = "WorldParticleCollider",
                                          .module = "ParticlesLegacy",
                                          .classID = WorldParticleCollider::kClassID,
                                          .base = &Component::s_TypeRecord});
}
} // namespace morix
