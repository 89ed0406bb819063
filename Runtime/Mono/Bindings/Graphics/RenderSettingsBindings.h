#pragma once
// The fog, ambient, reflection, halo, flare, skybox and sun properties of
// "MorixEngine.RenderSettings": the first part of the registrar of "QualitySettings,
// RenderSettings" (QualitySettingsBindings.cpp). Main thread, at binding registration.

namespace morix
{
void RegisterRenderSettingsBindings();
} // namespace morix
