#pragma once
// The parts of the registrar of "LensFlare, Light, MeshFilter, OcclusionArea, OcclusionPortal,
// Projector, Skybox", one per class group that has its calls, registered in that order. Main
// thread, at binding registration.

namespace morix
{
void RegisterMeshFilterBindings();
void RegisterOcclusionComponentBindings();
} // namespace morix
