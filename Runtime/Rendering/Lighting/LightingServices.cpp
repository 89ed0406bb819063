#include "Runtime/Rendering/Lighting/LightingServices.h"

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Lighting/AmbientProbeProjection.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightCulling.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Settings/RenderSettingsHooks.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"

namespace morix
{
namespace
{
void RefreshRegisteredLightHalos()
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEachLight([](Light& light) { light.UpdateHalo(); });
}

void RefreshRegisteredLightFlares()
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEachLight([](Light& light) { light.UpdateFlare(); });
}

Light* ResolveLightObject(InstanceID instanceID)
{
    Object* object = instanceID != 0 ? FindInInstanceIDMap(instanceID, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&Light::s_TypeRecord) ? static_cast<Light*>(object) : nullptr;
}

void GetLightAsSeenBySky(Light& light, Vector3f& direction, ColorRGBA& color)
{
    const LightRenderData& data = light.GetLightData();
    direction = -data.GetForward();
    color = data.finalColor;
}

void DrawSkyFacePass(Material& skybox, int32_t pass) { DrawSkyboxFace(&skybox, pass); }
void DrawSkyAlongView(Material& skybox) { DrawSkyboxSphere(&skybox); }

constexpr RenderSettingsHooks kLightingHooks = {
    .createLightRegistry = &LightRegistry::Create,
    .destroyLightRegistry = &LightRegistry::Destroy,
    .refreshAllLightHalos = &RefreshRegisteredLightHalos,
    .refreshAllLightFlares = &RefreshRegisteredLightFlares,
    .refreshAllLights = &RefreshAllLights,
    .findBrightestDirectionalLight = &FindBrightestDirectionalLight,
    .resolveLight = &ResolveLightObject,
    .projectSkyboxToAmbientProbe = &ProjectSkyboxAmbientProbe,
    // No reflection-probe registry yet: no default reflection, no probe renders.
    .setDefaultReflection = nullptr,
    .getSkyLight = &GetLightAsSeenBySky,
    .reflectionProbeRenderDepth = nullptr,
};
constexpr SkyboxFaceDrawing kSkyboxFaceDrawing = {.drawFacePass = &DrawSkyFacePass, .draw = &DrawSkyAlongView};
} // namespace

void InstallLightingServices()
{
    SetRenderSettingsHooks(&kLightingHooks);
    SetSkyboxFaceDrawing(&kSkyboxFaceDrawing);
    SetLightProbeDataSource(&GetLightProbesDataSource());
    InstallLightProbeSampling();
}

void RemoveLightingServices()
{
    RemoveLightProbeSampling();
    if (GetLightProbeDataSource() == &GetLightProbesDataSource())
        SetLightProbeDataSource(nullptr);
    if (GetSkyboxFaceDrawing() == &kSkyboxFaceDrawing)
        SetSkyboxFaceDrawing(nullptr);
    if (&GetRenderSettingsHooks() == &kLightingHooks)
        SetRenderSettingsHooks(nullptr);
}
} // namespace morix
