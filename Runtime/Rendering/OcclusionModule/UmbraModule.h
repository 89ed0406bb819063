#pragma once
// The occlusion module ("Umbra"): from module initialisation to clean-up it publishes the
// occlusion culling interface in the OcclusionCulling slot; it registers the per-scene
// OcclusionCullingSettings class. Main thread only.

namespace morix
{
void RegisterUmbraModule();
} // namespace morix
