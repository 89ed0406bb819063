#pragma once
// The animation module's managed classes, looked up in "MorixEngine.AnimationModule.dll" on
// first use and rebuilt with every scripting domain: freed before a domain unloads, looked up
// again after one is created, so no slot names a class of an unloaded domain. The slots are
// the module's fixed numbering. A required class that is missing is logged at each build ("Unable to find type
// [%s]%s.%s"), an optional one leaves its slot null silently.
//
// Main thread (start-up, domain creation and unload, script calls).

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
enum AnimationModuleClassSlot : int32_t
{
#define MORIX_ANIMATION_MANAGED_CLASS(slot, nameSpace, name, lookup) kAnimationClass##name = slot,
#include "Modules/Animation/Records/AnimationModuleClassTable.inc"
#undef MORIX_ANIMATION_MANAGED_CLASS
    kAnimationModuleClassSlotCount = 18,
};

struct AnimationModuleClassTable
{
    MonoClass* classes[kAnimationModuleClassSlotCount];

    MonoClass* Get(AnimationModuleClassSlot slot) const { return classes[slot]; }
};

extern const char* const kAnimationModuleAssembly; // "MorixEngine.AnimationModule.dll"

// The current table, built (and its domain callbacks registered) on first use; null while no
// scripting manager has loaded the assemblies.
const AnimationModuleClassTable* GetAnimationModuleClassTable();
// The same, but null without a lookup (and so without its errors) while the module's assembly
// is not loaded: no class can then be one of the module's. For the callbacks every script class
// meets (its cache's creation, its method checks).
const AnimationModuleClassTable* GetAnimationModuleClassTableIfLoaded();
// Fills a new table and makes it current (the previous one is freed).
void BuildAnimationModuleClassTable();
// Frees the table; the next use builds it again.
void FreeAnimationModuleClassTable();
} // namespace morix
