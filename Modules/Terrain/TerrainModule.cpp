#include "Modules/Terrain/TerrainModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/Terrain/SplatDatabase.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/TerrainScripting.h"
#include "Modules/Terrain/Tree.h"

namespace morix
{
namespace
{
void RegisterTerrainBindings()
{
    RegisterTerrainComponentBindings();
    RegisterTreeBindings();
    RegisterTerrainDataBindings();
}
} // namespace

void RegisterTerrainModule()
{
    // Appended to the bindings, initialisation and clean-up lists in that order; a full list
    // refuses its hook (logged) and the others still go in.
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreateTerrainManager, &RegisterTerrainBindings, &DestroyTerrainManager);
}

GameObject* CreateTerrainGameObject(TerrainData* terrainData) { return TerrainManager::CreateTerrainGameObject(terrainData); }
} // namespace morix
