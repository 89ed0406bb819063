#pragma once
// Test classes register into the process's class registry the way engine classes do: a
// static initialiser adds a start-up entry that runs after the object registry exists
// (kRuntimeInitializeOrderAfterDefault), so TestMain's type-index assignment sees them.

#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix::test
{
struct TestClassRegistration
{
    explicit TestClassRegistration(void (*registerClasses)())
    {
        RegisterRuntimeInitializeAndCleanup::Register(&Run, &Skip, kRuntimeInitializeOrderAfterDefault,
                                                      reinterpret_cast<void*>(registerClasses));
    }

    static void Run(void* userData) { reinterpret_cast<void (*)()>(userData)(); }
    static void Skip(void*) {}
};

// A descriptor for a class of the process's registry.
inline TypeRegistrationDesc MakeClassDesc(TypeRecord* record, TypeRecord* base, const char* name, int32_t classID, ObjectFactory factory,
                                          int32_t size, bool isAbstract)
{
    return MakeTypeRegistrationDesc(
        record, size,
        {.className = name, .classID = classID, .base = base, .flags = isAbstract ? kClassAbstract : kClassFlagsNone, .factory = factory});
}
} // namespace morix::test
