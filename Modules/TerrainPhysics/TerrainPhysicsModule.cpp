/*
 * Publishes a function table through which a terrain collider can be added without knowing its
 * class; the create callback fills and installs the table, and the destroy callback withdraws and
 * frees it.
 */
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"

namespace morix
{
namespace
{
TerrainPhysicsModuleInterface* s_Interface = nullptr;

// The terrain collider's two internal calls wait for the module's managed class.
void RegisterTerrainPhysicsBindings() {}
} // namespace

Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData)
{
    Component* component = AddComponentByName(gameObject, "TerrainCollider");
    // The component was made by name, so its type is checked before the static_cast. With null
    // data the component is still returned, with no terrain data set.
    if (component != nullptr && terrainData != nullptr && component->IsDerivedFrom(TerrainCollider::GetStaticTypeRecord()))
        static_cast<TerrainCollider*>(component)->SetTerrainData(terrainData->GetInstanceID());
    return component;
}

void CreateTerrainPhysicsInterface()
{
    RegisterFieldRename("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    // A repeated call keeps the table already installed; only the rename above runs again.
    if (s_Interface != nullptr)
        return;
    s_Interface = MORIX_NEW(TerrainPhysicsModuleInterface, kMemTerrainPhysics);
    s_Interface->AddTerrainCollider = &AddTerrainCollider;
    SetTerrainPhysicsInterface(s_Interface);
}

void DestroyTerrainPhysicsInterface()
{
    // Withdrawn before the delete so the global pointer never dangles, and only if it is still
    // this table: one installed by other code stays.
    if (GetTerrainPhysicsInterface() == s_Interface)
        SetTerrainPhysicsInterface(nullptr);
    MORIX_DELETE(s_Interface, kMemTerrainPhysics);
    // Null lets a later create build a new table instead of returning early.
    s_Interface = nullptr;
}

void RegisterTerrainPhysicsModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreateTerrainPhysicsInterface, &RegisterTerrainPhysicsBindings,
                            &DestroyTerrainPhysicsInterface);
}
} // namespace morix
