#pragma once
// Traces the player's end-to-end tests ask for, in builds with tests only (MORIX_TEST_FAULTS;
// a player built without them reads nothing). With the environment variable
// "MORIX_TEST_GI_TRACE" set, the realtime-GI module's interface is wrapped just before the main
// loop so that each scene-load call into it logs a line starting "GI trace: ": the loading
// thread's flag, each time slice with its answer and the solver requests it made (relight-all,
// update), and after each scene set-up the live systems and the published realtime lightmaps;
// the frame step logs the solver's light count as it changes and, while the solution is
// converged, each new probe output and first realtime lightmap as read back from the GPU.
//
// Main thread (the wrapped calls log from the thread that makes them).

namespace morix
{
void InstallRequestedTestTraces();
} // namespace morix
