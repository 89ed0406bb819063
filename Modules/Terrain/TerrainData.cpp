#include "Modules/Terrain/TerrainData.h"

#include <algorithm>

#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
MessageId kOnTerrainChangedMessage("OnTerrainChanged", kMessageForScripts, &pseudo_types::kInt, "TerrainChangedFlags");

MORIX_IMPLEMENT_TYPE_RECORD(TerrainData);

TerrainData::TerrainData(MemoryLabel label)
    : NamedObject(label)
    , m_Heightmap(this)
    , m_Users(kMemTerrain)
    , m_TreePrototypes(kMemTerrain)
    , m_TreeInstances(kMemTerrain)
{
}

TerrainData::~TerrainData() = default;

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Heightmap, "m_Heightmap");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TerrainData);

void TerrainData::CleanupBeforeDestroy()
{
    SendTerrainChanged(kTerrainChangedWillBeDestroyed);
    NamedObject::CleanupBeforeDestroy();
}

void TerrainData::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Heightmap.RecomputeAllAfterLoad();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    m_Heightmap.RebuildPhysics();
}

void TerrainData::SetPatchBoundsMultiplier(const Vector3f& multiplier)
{
    m_PatchBoundsMultiplier = multiplier;
    SendTerrainChanged(kTerrainChangedHeightmap);
}

void TerrainData::SetTreePrototypes(const TreePrototype* prototypes, size_t count)
{
    m_TreePrototypes.assign(prototypes, prototypes + count);
}

void TerrainData::SetTreeInstances(const TreeInstance* instances, size_t count) { m_TreeInstances.assign(instances, instances + count); }

void TerrainData::AddUser(GameObject& gameObject)
{
    const InstanceID id = gameObject.GetInstanceID();
    auto found = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (found == m_Users.end() || *found != id)
        m_Users.insert(found, id);
}

void TerrainData::RemoveUser(GameObject& gameObject)
{
    const InstanceID id = gameObject.GetInstanceID();
    auto found = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (found != m_Users.end() && *found == id)
        m_Users.erase(found);
}

void TerrainData::SendTerrainChanged(TerrainChangedFlags flags)
{
    // A handler may change the list: walk a copy.
    dynamic_array<InstanceID> users(m_Users, kMemTempAlloc);
    const MessageData data{&pseudo_types::kInt, static_cast<intptr_t>(flags), 0};
    for (InstanceID id : users)
    {
        Object* object = InstanceIDToObject(id, false);
        if (object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            static_cast<GameObject*>(object)->SendMessage(kOnTerrainChangedMessage, data);
    }
}

void RegisterClass_TerrainData()
{
    RegisterClass<TerrainData>({.className = "TerrainData", .module = "Terrain", .classID = 156, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Terrain, TerrainData);
} // namespace morix
