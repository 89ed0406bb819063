#include "Modules/Terrain/TerrainModule.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Terrain/SplatDatabase.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainScripting.h"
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

void RegisterTerrainBindings()
{
    RegisterTreeBindings();
    RegisterTerrainDataBindings();
}
} // namespace

void CreateTerrainInterface()
{
    if (s_Interface != nullptr)
        return;
    s_Interface = MORIX_NEW(TerrainModuleInterface, kMemTerrain);
    s_Interface->GetHeightField = &InterfaceGetHeightField;
    s_Interface->GetTerrainSize = &InterfaceGetTerrainSize;
    SetTerrainInterface(s_Interface);
}

void DestroyTerrainInterface()
{
    if (GetTerrainInterface() == s_Interface)
        SetTerrainInterface(nullptr);
    MORIX_DELETE(s_Interface, kMemTerrain);
    s_Interface = nullptr;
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
