#pragma once
// What the lights and the ambient sky projection give the render settings: the light
// registry's life, light refreshes, the brightest directional light, a light by instance ID,
// the sky projection and the sky's view of a light; the sky faces the projection draws; the
// light probe sets that sampling reads; and the probe lighting of the forward light blocks.
// Installed at the rendering layer's start-up, removed at its clean-up.
//
// Threads: main thread.

namespace morix
{
void InstallLightingServices();
void RemoveLightingServices();
} // namespace morix
