#pragma once
// The cameras' part of the rendering layer's start-up: the camera manager is made, and the
// records through which the window layer (screen sizes) and the graphics assets (render
// textures, grab passes) reach the cameras are installed. The clean-up removes them and frees
// the manager. The player and the scripts, above, call the manager and the cameras directly.
//
// Main thread only, from the rendering layer's start-up and clean-up.

namespace morix
{
void InitializeCameraServices();
void CleanupCameraServices();
} // namespace morix
