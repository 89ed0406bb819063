#pragma once
// The registrar of the "Physics" module's internal calls: every row of PhysicsBindings.inc,
// once, in the table's order. Main thread, at the module's binding registration.

namespace morix
{
void RegisterPhysicsInternalCalls();
} // namespace morix
