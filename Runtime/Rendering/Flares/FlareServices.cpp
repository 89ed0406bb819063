#include "Runtime/Rendering/Flares/FlareServices.h"

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareLayer.h"
#include "Runtime/Rendering/Flares/FlareManager.h"
#include "Runtime/Rendering/Lighting/LightFlareHooks.h"

namespace morix
{
namespace
{
int32_t AddLightFlare() { return GetFlareManager().AddFlare(); }

void UpdateLightFlare(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBA& color, float brightness,
                      float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    GetFlareManager().UpdateFlare(handle, PPtr<Flare>::FromInstanceID(flare).Get(), transform, directional, color, brightness, fadeSpeed,
                                  layerMask, ignoreLayers);
}

void RemoveLightFlare(int32_t handle)
{
    if (FlareManager* manager = GetFlareManagerPtr())
        manager->RemoveFlare(handle);
}

const LightFlareHooks s_LightFlareHooks{&AddLightFlare, &UpdateLightFlare, &RemoveLightFlare};
} // namespace

void InstallFlareServices() { SetLightFlareHooks(&s_LightFlareHooks); }

void RemoveFlareServices() { SetLightFlareHooks(nullptr); }

void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    const FlareLayer* layer = gameObject != nullptr ? gameObject->QueryComponent<FlareLayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GetFlareManager().RenderFlares(worldToCamera);
}
} // namespace morix
