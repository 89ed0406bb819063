#pragma once
// The player layer's start-up, the highest of the engine (see
// Foundation/Startup/LayerUsers.h): the player's module list (PlayerModules.h), then
// the platform layer, the scripting runtime layer, the graphics back ends and the modules with
// layers of their own, with everything below them. InitializeRuntime and CleanupRuntime are the player's core
// services up and down, once each: the player's entry and the player's test program call them.
// InitializeRuntime takes the command line kept by SetupCommandLine; CleanupRuntime, after the
// layers' clean-ups (the start-up registry's clean-up pass among them), clears the engine's
// current directory, lets every allocator do its shutdown maintenance and frees the log
// output's kept state. CleanupRuntime without InitializeRuntime does nothing.
//
// Main thread only.

namespace morix
{
void InitializePlayerLayer(int argc, const char* const* argv);
void CleanupPlayerLayer();

void InitializeRuntime();
void CleanupRuntime();
bool IsRuntimeInitialized();
} // namespace morix
