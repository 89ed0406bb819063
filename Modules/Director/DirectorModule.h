#pragma once
// The director's registration: its entry in the player's module list. At engine initialisation
// it writes the director manager's ten slots into the frame table through the player's door
// (ModuleFrameSlots.h: positions 32, 39, 42, 47, 62, 64, 66, 67, 75 and 92) and installs the
// record through which the manager reads the time manager's deltas, the world's play state at
// frame start, whether frames are rendered and whether the graphics device is ready; at clean-up
// it clears both. The manager itself stays with the playable core (Runtime/Director), whose
// graphs, playables and outputs take their nodes from it and queue their commands on it. The
// player's pause handling tells the manager through SetDirectorPaused.
//
// Main thread.

namespace morix
{
void RegisterDirectorModule();
// The player paused or resumed: the manager's graphs are told.
void SetDirectorPaused(bool paused);
} // namespace morix
