#include "Modules/Physics/Bodies/Rigidbody.h"

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Rigidbody);

Rigidbody::Rigidbody(MemoryLabel label) : Component(label) {}

Rigidbody::~Rigidbody() = default;

void Rigidbody::Reset()
{
    Component::Reset();
    m_Mass = 1.0f;
    m_IsKinematic = false;
    m_CollisionDetection = kCollisionDetectionDiscrete;
    m_DetectCollisions = true;
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        EnsureActor();
}

void Rigidbody::Deactivate(DeactivateOperation reason)
{
    ReleaseActor(reason != kDeactivateWillDestroy);
    Component::Deactivate(reason);
}

physx::PxRigidDynamic* Rigidbody::EnsureActor()
{
    physx::PxPhysics* sdk = GetPhysicsSDK();
    physx::PxScene* scene = GetPhysicsScene();
    if (m_Actor != nullptr || sdk == nullptr || scene == nullptr)
        return m_Actor;
    physx::PxTransform pose;
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        pose = physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
                                  physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
    }
    m_Actor = sdk->createRigidDynamic(pose);
    if (m_Actor == nullptr)
        return nullptr;
    m_Actor->userData = this;
    m_Actor->setMass(m_Mass);
    m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    scene->addActor(*m_Actor);
    return m_Actor;
}

template<class Visit>
void Rigidbody::ForEachActorCollider(Visit visit)
{
    if (m_Actor == nullptr)
        return;
    dynamic_array<physx::PxShape*> shapes(kMemTempAlloc);
    shapes.resize(m_Actor->getNbShapes());
    const physx::PxU32 count = m_Actor->getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    for (physx::PxU32 i = 0; i < count; ++i)
        if (shapes[i]->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shapes[i]->userData));
    for (Collider* collider : colliders)
        visit(*collider);
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic || !physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass))
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setCMassLocalPose(physx::PxTransform());
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
    }
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor != nullptr)
        m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode mode)
{
    m_CollisionDetection = mode;
    ForEachActorCollider([mode](Collider& collider) { collider.SetCollisionDetectionMode(mode); });
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    ForEachActorCollider([detect](Collider& collider) { collider.SetCollisionsDisabled(!detect); });
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor == nullptr)
        return;
    dynamic_array<Collider*> moved(kMemTempAlloc);
    ForEachActorCollider([&moved](Collider& collider) {
        collider.Cleanup();
        moved.push_back(&collider);
    });
    if (physx::PxScene* scene = m_Actor->getScene())
        scene->removeActor(*m_Actor, true);
    m_Actor->release();
    m_Actor = nullptr;
    if (recreateColliders)
        for (Collider* collider : moved)
            collider->CreateIfActiveAndEnabled(this);
}

void RegisterClass_Rigidbody()
{
    RegisterClass<Rigidbody>({.className = "Rigidbody", .module = "Physics", .classID = 54, .base = &Component::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, Rigidbody);
} // namespace morix
