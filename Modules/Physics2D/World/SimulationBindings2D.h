#pragma once
// The internal calls through which scripts step the 2D world themselves: "Physics2D.autoSimulation"
// (the settings' flag the frame's fixed step obeys), "Physics2D.Simulate",
// "Rigidbody2D.IsSleeping" and "Rigidbody2D.velocity" (world units per second).
//
// Main thread.

namespace morix
{
void RegisterPhysics2DSimulationCalls();
} // namespace morix
