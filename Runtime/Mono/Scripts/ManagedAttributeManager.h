#pragma once
// The engine's questions about a script class's attributes, answered by the core module's
// managed AttributeHelperEngine (its methods come from the engine managed class table). Each
// query passes the class's System.Type object (null for a null class) to a static call; a
// managed exception is logged and gives a null result (0 for the execution order). The
// object holds no state: it exists from the scripting layer's start to its clean-up.
//
// Main thread and threads attached to the runtime.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class ManagedAttributeManager
{
public:
    // The class of the type the managed side answers, or null.
    MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass) const;
    // The managed array of System.Type objects as returned (may be null).
    MonoArray* GetRequiredComponents(MonoClass* klass) const;
    int32_t GetDefaultExecutionOrderFor(MonoClass* klass) const;
};

void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
// Null outside the span between the two.
ManagedAttributeManager* GetManagedAttributeManager();
} // namespace morix
