/*
 * Keeps the terrain module's managed class and method handles in one heap record that is built on
 * demand and thrown away with the scripting domain. The getter registers the create and clear
 * functions as domain callbacks on its first call, then runs the create function itself on every
 * call, so a record cleared in between is rebuilt before it is returned.
 */
#include "Modules/Terrain/TerrainScriptingClasses.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
const char* const kTerrainModuleAssembly = "MorixEngine.TerrainModule.dll";

namespace
{
constexpr const char* kNamespace = "MorixEngine";

TerrainScriptingClasses* s_Classes = nullptr;
bool s_DomainCallbacksRegistered = false;
} // namespace

void CreateTerrainScriptingClasses()
{
    // An existing record is kept, so the domain callback and the getter can both call this.
    // Without a manager nothing is allocated and the getter returns null.
    if (s_Classes != nullptr || GetMonoManagerInstance() == nullptr)
        return;
    s_Classes = MORIX_NEW(TerrainScriptingClasses, kMemScriptManager);
    if (s_Classes == nullptr)
        return;
    s_Classes->detailPrototype = FindManagedClassByPath(kTerrainModuleAssembly, kNamespace, "DetailPrototype");
    s_Classes->splatPrototype = FindManagedClassByPath(kTerrainModuleAssembly, kNamespace, "SplatPrototype");
    s_Classes->terrain = FindManagedClassByPath(kTerrainModuleAssembly, kNamespace, "Terrain");
    s_Classes->createTerrainGameObject = FindManagedMethodQuiet(kTerrainModuleAssembly, kNamespace, "Terrain", "CreateTerrainGameObject");
    s_Classes->getAlphamapResolutionInternal =
        FindManagedMethodOrLog(kTerrainModuleAssembly, kNamespace, "TerrainData", "GetAlphamapResolutionInternal");
    s_Classes->treeInstance = FindManagedClassByPath(kTerrainModuleAssembly, kNamespace, "TreeInstance");
    s_Classes->treePrototype = FindManagedClassByPath(kTerrainModuleAssembly, kNamespace, "TreePrototype");
}

const TerrainScriptingClasses* GetTerrainScriptingClasses()
{
    if (!s_DomainCallbacksRegistered)
    {
        RegisterDomainCallbacks(&CreateTerrainScriptingClasses, &ClearTerrainScriptingClasses);
        // Never set back, so clearing the record does not register the callbacks twice.
        s_DomainCallbacksRegistered = true;
    }
    CreateTerrainScriptingClasses();
    return s_Classes;
}

void ClearTerrainScriptingClasses()
{
    if (s_Classes != nullptr)
        MORIX_DELETE(s_Classes, kMemScriptManager);
    // Null makes the next request look the handles up again.
    s_Classes = nullptr;
}
} // namespace morix
