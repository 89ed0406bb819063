#pragma once
// The managed classes of "MorixEngine.Physics2DModule.dll" the module uses, looked up on first
// use (a missing one is logged by the lookup and left null) and rebuilt with every scripting
// domain: released before a domain unloads, looked up again after one is created.
//
// Main thread.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct Physics2DModuleClasses
{
    MonoClass* collision2D;
    MonoClass* contactPoint2D;
    // The query hit record the module's hit arrays are made of.
    MonoClass* raycastHit2D;
};

// Null while no scripting manager has loaded the assemblies.
const Physics2DModuleClasses* GetPhysics2DModuleClasses();
} // namespace morix
