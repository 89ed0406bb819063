#include "Modules/TerrainPhysics/TerrainCollider.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
extern MessageId kOnTerrainChangedMessage;

namespace
{
void RefreshLinkedCollider(HeightmapColliderLink& link) { static_cast<TerrainCollider*>(link.collider)->RefreshHeightFieldGeometry(); }

void HandleTerrainChanged(Object* receiver, int, const MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(static_cast<TerrainChangedFlags>(data.value));
}

float Inverse(float value) { return 1.0f / value; }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TerrainCollider);

TerrainCollider::TerrainCollider(MemoryLabel label) : Collider(label)
{
    m_HeightmapLink.collider = this;
    m_HeightmapLink.refreshGeometry = &RefreshLinkedCollider;
}

TerrainCollider::~TerrainCollider() { m_HeightmapLink.RemoveFromList(); }

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData", kMetaFlagNotAnimatable);
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TerrainCollider);

void TerrainCollider::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&TerrainCollider::s_TypeRecord, kOnTerrainChangedMessage, &HandleTerrainChanged,
                                             &pseudo_types::kInt);
}

void TerrainCollider::CleanupBeforeDestroy()
{
    m_HeightmapLink.RemoveFromList();
    Collider::CleanupBeforeDestroy();
}

void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "TerrainColliders can no longer act as triggers since Morix 5.0");
}

void TerrainCollider::Create(const Rigidbody* ignoredRigidbody)
{
    Cleanup();
    TerrainData* data = m_TerrainData.IsNull() ? nullptr : m_TerrainData.Get();
    if (data == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || !GetEnabled())
        return;
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    if (terrain == nullptr || terrain->GetHeightField == nullptr || terrain->GetTerrainSize == nullptr)
        return;
    auto* heightField = static_cast<physx::PxHeightField*>(terrain->GetHeightField(*data));
    if (heightField == nullptr)
        return;
    const Vector3f size = terrain->GetTerrainSize(*data);
    m_InverseTerrainSize = Vector3f(Inverse(size.x), Inverse(size.y), Inverse(size.z));
    const Vector3f& scale = data->GetHeightmap().GetScale();
    const physx::PxHeightFieldGeometry geometry(heightField, 0, scale.y / float(Heightmap::kMaxHeight), scale.x, scale.z);
    FinalizeCreate(geometry, ignoredRigidbody);
    if (GetShape() != nullptr)
        data->GetHeightmap().GetColliders().PushFront(m_HeightmapLink);
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    m_HeightmapLink.RemoveFromList();
}

void TerrainCollider::TransformChanged(bool)
{
    if (GetShape() != nullptr)
        UpdateStaticActorPose();
}

void TerrainCollider::UpdateStaticActorPose()
{
    physx::PxShape* shape = GetShape();
    if (shape == nullptr || GetGameObjectPtr() == nullptr)
        return;
    physx::PxRigidActor* actor = shape->getActor();
    const Transform* transform = GetGameObject().QueryTransform();
    if (actor == nullptr || actor->is<physx::PxRigidDynamic>() != nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    actor->setGlobalPose(physx::PxTransform(physx::PxVec3(position.x, position.y, position.z), physx::PxQuat()), true);
}

void TerrainCollider::RefreshHeightFieldGeometry()
{
    physx::PxShape* shape = GetShape();
    physx::PxHeightFieldGeometry geometry;
    if (shape != nullptr && shape->getHeightFieldGeometry(geometry))
        shape->setGeometry(geometry);
}

void TerrainCollider::SetTerrainData(InstanceID terrainData)
{
    if (terrainData == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData.SetInstanceID(terrainData);
    Create(nullptr);
}

void TerrainCollider::OnTerrainChanged(TerrainChangedFlags flags)
{
    if (flags == kTerrainChangedWillBeDestroyed)
        Cleanup();
}

void RegisterClass_TerrainCollider()
{
    RegisterClass<TerrainCollider>({.className = "TerrainCollider",
                                    .module = "TerrainPhysics",
                                    .classID = 154,
                                    .base = &Collider::s_TypeRecord,
                                    .initializeClass = &TerrainCollider::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(TerrainPhysics, TerrainCollider);
} // namespace morix
