#pragma once
// Faults the player's end-to-end tests plant to see how the process ends, in builds with tests
// only (MORIX_TEST_FAULTS; a player built without them reads nothing). The environment
// variable "MORIX_TEST_ABORT_THREAD" asks, just before the main loop (the scripting runtime and
// the graphics device are up, the first scene loaded), for an abort on the render thread
// ("render": a plug-in event the render thread runs) or on a job worker ("job-worker"). The
// line "Aborting on the <thread>, as MORIX_TEST_ABORT_THREAD asks" is logged first; another
// value is logged and ignored. "MORIX_TEST_BUSY_MAIN_THREAD" (any value) keeps the main thread
// busy there for good, after the line "Keeping the main thread busy, as
// MORIX_TEST_BUSY_MAIN_THREAD asks": the main loop never runs, so a termination signal's quit
// request is never taken.
//
// "MORIX_TEST_ENGINE_FAULTS", a list of names parted by commas, plants the engine's own faults
// of those names (Foundation/Utilities/TestFaults.h: "sliced-sprite-stretched",
// "sorting-group-ignored", "tile-rows-from-top", "canvas-text-line-lower",
// "gui-label-before-box", "movie-rewind-stall", "particle-colour-keys-reversed",
// "glyph-advance-wider", "terrain-heights-taller", "terrain-layers-swapped",
// "tree-billboard-distance-doubled") before the first scene loads, logging
// "Planting the test fault <name>, as MORIX_TEST_ENGINE_FAULTS asks" for each; a name of no
// fault is logged and ignored.
//
// "MORIX_TEST_QUIT_AT_LOAD_STEP" = "<scene>:read:<k>" or "<scene>:activation:<k>" requests the
// quit at that step of the first load of the named scene: when the loading thread has read its
// k-th object (the main thread, which queued the load after completing the loads before it,
// waits for it there, and the loading thread holds there until the quit stops it, so that the
// quit meets the load in mid-read), or
// at the k-th step of its activation on the main thread. It logs "Quitting at <kind> step <k>
// of the load of <scene>, as MORIX_TEST_QUIT_AT_LOAD_STEP asks". "<scene>:count" logs each
// step instead ("Load of <scene>: read step <k>", "... activation step <k>"), the last with
// ", the last".
//
// Main thread.

namespace morix
{
void PlantRequestedTestFault();
void PlantRequestedEngineFaults();
void ArmRequestedQuitAtLoadStep();
} // namespace morix
