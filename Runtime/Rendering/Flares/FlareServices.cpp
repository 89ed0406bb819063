// The lights' flare entries and the cameras' flare drawing, on the flare registry.
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareLayer.h"
#include "Runtime/Rendering/Flares/FlareManager.h"
#include "Runtime/Rendering/Lighting/LightFlares.h"

namespace morix
{
namespace
{
// Lights reach the flare registry through a table of three functions, so the lighting code needs
// no direct call into it; installing the table connects them and removing it cuts the link.
// Separately, a camera's flares are drawn when its object carries an enabled FlareLayer.
int32_t AddLightFlareEntry() { return GetFlareManager().AddFlare(); }

void UpdateLightFlareEntry(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBA& color, float brightness,
                           float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    GetFlareManager().UpdateFlare(handle, PPtr<Flare>::FromInstanceID(flare).Get(), transform, directional, color, brightness, fadeSpeed,
                                  layerMask, ignoreLayers);
}

void RemoveLightFlareEntry(int32_t handle)
{
    // Uses the pointer form, so a light released after the registry's shutdown finds null and does
    // nothing.
    if (FlareManager* manager = GetFlareManagerPtr())
        manager->RemoveFlare(handle);
}

const LightFlareEntries kLightFlareEntries = {&AddLightFlareEntry, &UpdateLightFlareEntry, &RemoveLightFlareEntry};
} // namespace

void InstallLightFlareEntries() { SetLightFlareEntries(&kLightFlareEntries); }

void RemoveLightFlareEntries()
{
    // Clears the table only if it is still this one, leaving a table installed by others in place.
    if (GetLightFlareEntries() == &kLightFlareEntries)
        SetLightFlareEntries(nullptr);
}

void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    const FlareLayer* layer = gameObject != nullptr ? gameObject->QueryComponent<FlareLayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GetFlareManager().RenderFlares(worldToCamera);
}
} // namespace morix
