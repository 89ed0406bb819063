#include "Modules/Terrain/TerrainModule.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Terrain/SplatDatabase.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tree.h"

namespace morix
{
namespace
{
TerrainModuleInterface* s_Interface = nullptr;

TerrainData* AsTerrainData(Object& object)
{
    return object.IsDerivedFrom(TerrainData::GetStaticTypeRecord()) ? static_cast<TerrainData*>(&object) : nullptr;
}

void* InterfaceGetHeightField(Object& terrainData)
{
    TerrainData* data = AsTerrainData(terrainData);
    return data != nullptr ? data->GetHeightmap().GetPhysicsHeightField() : nullptr;
}

Vector3f InterfaceGetTerrainSize(const Object& terrainData)
{
    const TerrainData* data = AsTerrainData(const_cast<Object&>(terrainData));
    return data != nullptr ? data->GetHeightmap().GetSize() : Vector3f(0.0f, 0.0f, 0.0f);
}

Terrain* AsTerrain(Object& object)
{
    return object.IsDerivedFrom(Terrain::GetStaticTypeRecord()) ? static_cast<Terrain*>(&object) : nullptr;
}

Material* InterfaceGetMaterialTemplate(Object& object)
{
    Terrain* terrain = AsTerrain(object);
    return terrain != nullptr ? terrain->GetMaterialTemplate() : nullptr;
}

AABB InterfaceGetTerrainBounds(Object& object)
{
    Terrain* terrain = AsTerrain(object);
    return terrain != nullptr ? terrain->GetWorldBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

Mesh* InterfaceGetGIQuadMesh(Object& object)
{
    Terrain* terrain = AsTerrain(object);
    return terrain != nullptr ? terrain->GetUnitQuadMesh() : nullptr;
}

const ShaderPropertyStore* InterfaceGetPropertyBlock(Object& object)
{
    Terrain* terrain = AsTerrain(object);
    return terrain != nullptr ? terrain->GetSplatPropertyStore() : nullptr;
}

Vector4f InterfaceGetLightmapScaleOffset(Object& object, bool realtime)
{
    Terrain* terrain = AsTerrain(object);
    return terrain != nullptr ? terrain->GetEffectiveLightmapScaleOffset(realtime ? 1 : 0) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

Vector4f InterfaceGetChunkDynamicUVST(Object& object)
{
    Terrain* terrain = AsTerrain(object);
    return terrain != nullptr ? terrain->GetChunkDynamicUVST() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

void RegisterTerrainBindings()
{
    RegisterTreeBindings();
    RegisterSplatDatabaseBindings();
}
} // namespace

void CreateTerrainInterface()
{
    if (s_Interface != nullptr)
        return;
    s_Interface = MORIX_NEW(TerrainModuleInterface, kMemTerrain);
    s_Interface->GetHeightField = &InterfaceGetHeightField;
    s_Interface->GetTerrainSize = &InterfaceGetTerrainSize;
    s_Interface->GetMaterialTemplate = &InterfaceGetMaterialTemplate;
    s_Interface->GetTerrainBounds = &InterfaceGetTerrainBounds;
    s_Interface->GetGIQuadMesh = &InterfaceGetGIQuadMesh;
    s_Interface->GetPropertyBlock = &InterfaceGetPropertyBlock;
    s_Interface->GetLightmapScaleOffset = &InterfaceGetLightmapScaleOffset;
    s_Interface->GetChunkDynamicUVST = &InterfaceGetChunkDynamicUVST;
    SetTerrainInterface(s_Interface);
    CreateTerrainManager();
}

void DestroyTerrainInterface()
{
    if (GetTerrainInterface() == s_Interface)
        SetTerrainInterface(nullptr);
    MORIX_DELETE(s_Interface, kMemTerrain);
    s_Interface = nullptr;
    DestroyTerrainManager();
}

void RegisterTerrainModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreateTerrainInterface, &RegisterTerrainBindings, &DestroyTerrainInterface);
}

GameObject* CreateTerrainGameObject(TerrainData* terrainData)
{
    GameObject* gameObject = CreateGameObject("Terrain", "Transform", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    if (terrainData != nullptr)
        terrainData->AddUser(*gameObject);
    if (const TerrainPhysicsModuleInterface* physics = GetTerrainPhysicsInterface();
        physics != nullptr && physics->AddTerrainCollider != nullptr)
        physics->AddTerrainCollider(*gameObject, terrainData);
    return gameObject;
}
} // namespace morix
