#pragma once
// The animation module's internal calls, registered by the module after the core module's
// registrars (AnimationModule.h) from one list (Bindings/AnimationModuleCalls.inc): the classic
// registrars, each from a table of names and a parallel table of functions ended by a null
// name, then the generated ones, one registration per call. Rows not built yet register
// nothing.
//
// Main thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
enum class AnimationCallKind : int32_t
{
    Classic,
    Generated,
};

struct AnimationModuleCall
{
    AnimationCallKind kind;
    const char* registrar;
    // "MorixEngine.<class>::<method>".
    const char* name;
    // Null while the call is not built.
    const void* function;
};

// The whole list, in registration order.
const AnimationModuleCall* GetAnimationModuleCalls(size_t& count);

void RegisterAnimationModuleBindings();
} // namespace morix
