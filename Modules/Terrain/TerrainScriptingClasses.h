#pragma once
// The terrain module's managed handles, looked up in "MorixEngine.TerrainModule.dll" (namespace
// "MorixEngine") by the bindings that build managed arrays and records: the classes
// DetailPrototype, SplatPrototype, Terrain, TreeInstance and TreePrototype, the static
// "CreateTerrainGameObject" of Terrain (looked up silently: null when missing) and
// "GetAlphamapResolutionInternal" of TerrainData (a missing one is logged). Made on first use,
// freed before a scripting domain unloads and made anew once the next domain exists.
//
// Main thread (the thread that calls into scripts).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
extern const char* const kTerrainModuleAssembly; // "MorixEngine.TerrainModule.dll"

struct TerrainScriptingClasses
{
    MonoClass* detailPrototype = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* terrain = nullptr;
    MonoMethod* createTerrainGameObject = nullptr;
    MonoMethod* getAlphamapResolutionInternal = nullptr;
    MonoClass* treeInstance = nullptr;
    MonoClass* treePrototype = nullptr;
};

// Null without a scripting manager.
const TerrainScriptingClasses* GetTerrainScriptingClasses();
void CreateTerrainScriptingClasses();
void ClearTerrainScriptingClasses();
} // namespace morix
