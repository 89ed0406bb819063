#pragma once
// The lighting's part of the rendering layer's start-up: the lights refresh their halos, flares
// and render data when the render and graphics settings say those changed. Installed at the
// rendering layer's start-up, removed at its clean-up.
//
// Threads: main thread.

namespace morix
{
void InstallLightingServices();
void RemoveLightingServices();
} // namespace morix
