#pragma once
// The managed classes of "MorixEngine.Physics2DModule.dll" the module uses, looked up on first
// use (a missing one is logged by the lookup and left null) and rebuilt with every scripting
// domain: released before a domain unloads, looked up again after one is created.
//
// Main thread.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// 40 bytes, in this order (label "ScriptManager").
struct Physics2DModuleClasses
{
    MonoClass* collision2D;
    MonoClass* contactPoint2D;
    // The static "Raycast" and "GetRayIntersectionAll" of "Physics2D".
    MonoMethod* raycast;
    MonoMethod* getRayIntersectionAll;
    // The query hit record the module's hit arrays are made of.
    MonoClass* raycastHit2D;
};
static_assert(sizeof(Physics2DModuleClasses) == 40, "the module class record's size");

// Null while no scripting manager has loaded the assemblies.
const Physics2DModuleClasses* GetPhysics2DModuleClasses();
} // namespace morix
