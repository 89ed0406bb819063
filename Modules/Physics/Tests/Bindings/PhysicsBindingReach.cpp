// The counting forwarders of the "Physics" module's table: one per row entry, made from the
// same rows as the table itself, each counting its calls and passing its arguments on.
#include "Modules/Physics/Tests/Bindings/PhysicsBindingReach.h"

#include <cstdint>
#include <cstdlib>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

namespace morix::test
{
namespace
{
template<auto Function>
struct CountedEntry;

template<class Return, class... Arguments, Return (*Function)(Arguments...)>
struct CountedEntry<Function>
{
    static inline int64_t calls = 0;
    static Return Call(Arguments... arguments)
    {
        ++calls;
        return Function(arguments...);
    }
};

// The forwarders take the functions themselves, not their addresses as the table stores them.
#undef MORIX_PHYSICS_FN
#define MORIX_PHYSICS_FN(function) &function
#define MORIX_PHYSICS_PICK(name, function) name
const char* const kCountedNames[] = {
#include "Modules/Physics/Bindings/PhysicsBindingEntries.inc"
    nullptr};
#undef MORIX_PHYSICS_PICK
#define MORIX_PHYSICS_PICK(name, function) reinterpret_cast<const void*>(&CountedEntry<function>::Call)
const void* const kCountedFunctions[] = {
#include "Modules/Physics/Bindings/PhysicsBindingEntries.inc"
    nullptr};
#undef MORIX_PHYSICS_PICK
#define MORIX_PHYSICS_PICK(name, function) &CountedEntry<function>::calls
int64_t* const kCounts[] = {
#include "Modules/Physics/Bindings/PhysicsBindingEntries.inc"
    nullptr};
#undef MORIX_PHYSICS_PICK
#undef MORIX_PHYSICS_FN
#define MORIX_PHYSICS_FN(function) reinterpret_cast<const void*>(&function)
static_assert(sizeof(kCountedNames) == sizeof(kCountedFunctions) && sizeof(kCountedNames) == sizeof(kCounts),
              "one forwarder and one count for each name");
} // namespace

bool CountingPhysicsEntries() { return std::getenv("MORIX_PHYSICS_COUNT_ENTRIES") != nullptr; }

void RegisterCountingPhysicsEntries() { RegisterInternalCallTable(kCountedNames, kCountedFunctions); }

std::vector<std::string> UnreachedPhysicsEntries()
{
    std::vector<std::string> unreached;
    for (size_t i = 0; kCountedNames[i] != nullptr; ++i)
        if (*kCounts[i] == 0)
            unreached.emplace_back(kCountedNames[i]);
    return unreached;
}
} // namespace morix::test
