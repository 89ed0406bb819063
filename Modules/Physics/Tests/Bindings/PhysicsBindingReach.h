#pragma once
// Which of the "Physics" module's internal calls the scripts of a test run reach: with
// MORIX_PHYSICS_COUNT_ENTRIES set in the environment, the binding tests register every entry
// through a counting forwarder under its own name, and say at their end which entries no
// script called.
#include <string>
#include <vector>

namespace morix::test
{
bool CountingPhysicsEntries();
// After RegisterPhysicsBindings: the counting forwarders take the entries' names (the runtime
// binds a name on the first call of its managed declaration).
void RegisterCountingPhysicsEntries();
// The names of the entries with no call counted, in table order.
std::vector<std::string> UnreachedPhysicsEntries();
} // namespace morix::test
