#pragma once
// The managed handles native navigation code keeps, looked up in "MorixEngine.AIModule.dll"
// (namespace "MorixEngine.AI") in this order: the static "Internal_CallOnNavMeshPreUpdate" of
// "NavMesh", which the navigation update calls first each frame (it raises the scripts'
// pre-update event), and the classes "NavMeshBuildSource" and "NavMeshTriangulation" that
// arrays handed to scripts are made of. Made on first use, freed before a scripting domain
// unloads and made anew once the next domain exists. A game that does not load the assembly
// gets no cache and calls nothing (logging nothing); an assembly without the method logs the
// failed look-up once per domain.
//
// Main thread (the thread that calls into scripts).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
extern const char* const kAIModuleAssembly; // "MorixEngine.AIModule.dll"

struct AIManagedCache
{
    MonoMethod* navMeshPreUpdate = nullptr;
    MonoClass* navMeshBuildSource = nullptr;
    MonoClass* navMeshTriangulation = nullptr;
};

// Null without a scripting manager or without the assembly.
const AIManagedCache* GetAIManagedCache();
void ReleaseAIManagedCache();
// Calls the pre-update method; an exception it throws is logged and goes no further.
void CallNavMeshPreUpdate();
} // namespace morix
