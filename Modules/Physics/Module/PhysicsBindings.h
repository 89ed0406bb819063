#pragma once
// The internal calls of "MorixEngine.Physics" the module serves: Simulate and SyncTransforms.
// Main thread, at the module's binding registration.

namespace morix
{
void RegisterPhysicsInternalCalls();
} // namespace morix
