/*
 * Connects the lights to the change lists of the render settings and the light settings, so that a
 * settings change reaches the registered lights as a halo, flare or full refresh. Installing also
 * creates the light probe proxy volume manager; removing undoes the same steps in reverse order.
 */
#include "Runtime/Rendering/Lighting/LightingServices.h"

#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
void RefreshRegisteredLightHalos()
{
    // A null registry turns the callback into a no-op, so a change may be announced while no
    // registry exists.
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEachLight([](Light& light) { light.UpdateHalo(); });
}

void RefreshRegisteredLightFlares()
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEachLight([](Light& light) { light.UpdateFlare(); });
}
} // namespace

void InstallLightingServices()
{
    // No reflection-probe registry yet: nobody hears of the default reflection.
    RenderSettingsChangeLists& changes = GetRenderSettingsChangeLists();
    // RemoveLightingServices passes these same functions to Unregister, so a callback added here
    // needs its counterpart there.
    changes.halos.RegisterUnique(&RefreshRegisteredLightHalos);
    changes.flares.RegisterUnique(&RefreshRegisteredLightFlares);
    GetLightSettingsChangeList().RegisterUnique(&RefreshAllLights);
    CreateLightProbeProxyVolumeManager();
}

void RemoveLightingServices()
{
    DestroyLightProbeProxyVolumeManager();
    GetLightSettingsChangeList().Unregister(&RefreshAllLights);
    RenderSettingsChangeLists& changes = GetRenderSettingsChangeLists();
    changes.flares.Unregister(&RefreshRegisteredLightFlares);
    changes.halos.Unregister(&RefreshRegisteredLightHalos);
}
} // namespace morix
