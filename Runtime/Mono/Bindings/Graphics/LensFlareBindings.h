#pragma once
// The parts of the registrar of "LensFlare, Light, MeshFilter, OcclusionArea, OcclusionPortal,
// Projector, Skybox", one per class group that has its calls, registered in the order
// RegisterLensFlareBindings (MeshFilterBindings.cpp) gives. Main thread, at binding
// registration.

namespace morix
{
// The light's plain settings (LightBindings.cpp; the older calls have a registrar of their own).
void RegisterLightComponentBindings();
void RegisterOcclusionComponentBindings();
// The lens flare's, the projector's and the skybox's (LightingComponentBindings.cpp).
void RegisterLensFlareComponentBindings();
void RegisterProjectorBindings();
void RegisterSkyboxBindings();
void RegisterMeshFilterBindings();
} // namespace morix
