/*
 * Registers the camera on the same game object with the flare registry when the behaviour is
 * added, and unregisters it on removal.
 */
#include "Runtime/Rendering/Flares/FlareLayer.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Flares/FlareManager.h"

namespace morix
{
namespace
{
// Null when there is no game object or it has no camera.
Camera* CameraOf(const FlareLayer& layer)
{
    GameObject* gameObject = layer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}
} // namespace

FlareLayer::FlareLayer(MemoryLabel label) : Behaviour(label) {}

FlareLayer::~FlareLayer() = default;

void FlareLayer::AddToManager() { GetFlareManager().AddCamera(CameraOf(*this)); }

// Looks the registry up without creating it, since removal can come after DestroyFlareManager and
// must not bring a new one to life.
void FlareLayer::RemoveFromManager()
{
    if (FlareManager* manager = GetFlareManagerPtr())
        manager->RemoveCamera(CameraOf(*this));
}

MORIX_IMPLEMENT_TYPE_RECORD(FlareLayer);

void RegisterClass_FlareLayer() { RegisterClass<FlareLayer>({.className = "FlareLayer", .classID = 124, .base = &Behaviour::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(FlareLayer);
} // namespace morix
