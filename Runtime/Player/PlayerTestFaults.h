#pragma once
// Faults the player's end-to-end tests plant to see how the process ends, in builds with tests
// only (MORIX_PLAYER_TEST_FAULTS; a player built without them reads nothing). The environment
// variable "MORIX_TEST_ABORT_THREAD" asks, just before the main loop (the scripting runtime and
// the graphics device are up, the first scene loaded), for an abort on the render thread
// ("render": a plug-in event the render thread runs) or on a job worker ("job-worker"). The
// line "Aborting on the <thread>, as MORIX_TEST_ABORT_THREAD asks" is logged first; another
// value is logged and ignored. Set (to anything), "MORIX_TEST_CANVAS_TEXT_LINE_LOWER" lays every
// script's text (the canvas text of the 2D and UI scene) out a line lower and
// "MORIX_TEST_GUI_LABEL_BEFORE_BOX" draws each GUI background after the next content (that
// scene's label under its box), each logged first.
//
// Main thread.

namespace morix
{
void PlantRequestedTestFault();
} // namespace morix
