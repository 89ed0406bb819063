#pragma once
// The internal calls the module serves: "MorixEngine.Physics" Simulate and SyncTransforms, and
// the enabled flag of "MorixEngine.Collider".
// Main thread, at the module's binding registration.

namespace morix
{
void RegisterPhysicsInternalCalls();
} // namespace morix
