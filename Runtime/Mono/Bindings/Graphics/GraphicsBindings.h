#pragma once
// The parts of the registrar of "Graphics, LightProbes, LightmapSettings, LineRenderer,
// MaterialPropertyBlock, ...", one per class group that has its calls, and the groups of the
// renderer module's registrar ("LineRenderer": RegisterRendererModuleBindings). Main thread, at
// binding registration.

namespace morix
{
void RegisterLightProbesBindings();
void RegisterMaterialPropertyBlockBindings();
void RegisterRendererBindings();
void RegisterGraphicsDrawBindings();
void RegisterGraphicsImmediateBindings();
void RegisterGraphicsFenceBindings();
// Graphics.ExecuteCommandBuffer and ExecuteCommandBufferAsync (CommandBufferBindings.cpp).
void RegisterGraphicsCommandBufferBindings();
void RegisterGraphicsTargetBindings();
void RegisterRendererPropertyBlockBindings();
void RegisterQualityLevelBindings();
void RegisterScreenResolutionBindings();
void RegisterLightingSettingsBindings();
void RegisterRenderSettingsProbeBindings();
void RegisterNoAllocHelpersBindings();
void RegisterLineRendererParameterBindings();
void RegisterSkinnedMeshRendererBindings();
// The property calls of the trail and line renderers (LineTrailRendererBindings.cpp).
void RegisterTrailRendererBindings();
void RegisterLineRendererPropertyBindings();
void RegisterRendererModuleBindings();
} // namespace morix
