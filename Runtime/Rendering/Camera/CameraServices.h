#pragma once
// The cameras' part of the rendering layer's start-up: the camera manager is made, and the
// records through which the player's frame, the window layer and the scripting layer reach it
// are installed. The clean-up removes them and frees the manager.
//
// Main thread only, from the rendering layer's start-up and clean-up.

namespace morix
{
void InitializeCameraServices();
void CleanupCameraServices();
} // namespace morix
