/*
 * Turns one compile-time list of calls into registrations with the script runtime. The .inc file
 * is expanded through two macros into a constant array, which is handed out whole by the getter
 * and walked once by the registration. The walk cuts the array into runs of neighbouring rows with
 * the same registrar and kind; a classic run goes over as a pair of tables, a generated one call
 * by call.
 */
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"

#include <cstring>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"
#include "Modules/Animation/Bindings/AnimatorCallFunctions.h"

namespace morix
{
namespace
{
void NoDomainCreatedWork() {}

#define MORIX_ANIMATION_CALL(kind, registrar, klass, method, function)                                                                     \
    {AnimationCallKind::kind, #registrar, "MorixEngine." klass "::" #method, reinterpret_cast<const void*>(&function)},
// Takes no function argument, so the row compiles before its function exists; the null it stores
// makes both registration paths pass over it.
#define MORIX_ANIMATION_CALL_NOT_BUILT(kind, registrar, klass, method)                                                                     \
    {AnimationCallKind::kind, #registrar, "MorixEngine." klass "::" #method, nullptr},
const AnimationModuleCall kCalls[] = {
#include "Modules/Animation/Bindings/AnimationModuleCalls.inc"
};
#undef MORIX_ANIMATION_CALL_NOT_BUILT
#undef MORIX_ANIMATION_CALL

constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);
// The largest classic registrar (the Animator's) with its terminating null.
constexpr size_t kLargestTable = 142;

// The built rows of one classic registrar as its two tables.
void RegisterClassicTable(size_t first, size_t end)
{
    const char* names[kLargestTable];
    const void* functions[kLargestTable];
    size_t count = 0;
    // The count + 1 test keeps the last slot for the terminator: at most 141 rows fit in 142
    // slots.
    for (size_t i = first; i < end && count + 1 < kLargestTable; ++i)
        if (kCalls[i].function != nullptr)
            names[count] = kCalls[i].name, functions[count++] = kCalls[i].function;
    names[count] = nullptr;
    functions[count] = nullptr;
    RegisterInternalCallTable(names, functions);
}
} // namespace

const AnimationModuleCall* GetAnimationModuleCalls(size_t& count)
{
    count = kCallCount;
    return kCalls;
}

void RegisterAnimationModuleBindings()
{
    // Legacy states' managed objects are let go of before their domain unloads (a list takes a
    // function once).
    RegisterDomainCallbacks(&NoDomainCreatedWork, &ReleaseManagedAnimationStates);
    for (size_t i = 0; i < kCallCount;)
    {
        // Only neighbours are compared, so a registrar's rows must stand together in the list;
        // split rows would register as two tables.
        size_t end = i + 1;
        while (end < kCallCount && std::strcmp(kCalls[end].registrar, kCalls[i].registrar) == 0 && kCalls[end].kind == kCalls[i].kind)
            ++end;
        if (kCalls[i].kind == AnimationCallKind::Classic)
            RegisterClassicTable(i, end);
        else
            for (size_t k = i; k < end; ++k)
                if (kCalls[k].function != nullptr)
                    RegisterInternalCall(kCalls[k].name, kCalls[k].function);
        i = end;
    }
}
} // namespace morix
