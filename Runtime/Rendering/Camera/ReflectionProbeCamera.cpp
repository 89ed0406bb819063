/*
 * Renders, filters, blends and copies reflection probe textures, and offers these steps to the
 * probe code as one table of function pointers. Cube faces and cards are both drawn by one hidden
 * camera, which the caller remembers by instance ID and which is made on first need. As the camera
 * keeps its settings between captures, each capture sets what it depends on before rendering.
 */
#include "Runtime/Rendering/Camera/ReflectionProbeCamera.h"

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRenderFunctions.h"

namespace morix
{
namespace
{
// The camera type of the hidden probe camera.
constexpr int32_t kReflectionProbeCameraType = 16;

// The ID is both input and output: if it still finds a camera, that one is reused, else a new one
// is made and its ID written back. On failure the result is null and the ID is unchanged.
Camera* GetProbeCamera(InstanceID& cameraID)
{
    Object* object = cameraID != 0 ? FindInInstanceIDMap(cameraID, true) : nullptr;
    // The type is checked before the cast, because the ID alone does not prove that the object is
    // a camera.
    if (object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()))
        return static_cast<Camera*>(object);
    GameObject* gameObject = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kHideFlagsHiddenAndNotSaved, "Camera", nullptr);
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    cameraID = camera->GetInstanceID();
    // It renders only when a refresh drives it.
    camera->SetEnabled(false);
    camera->SetCameraType(kReflectionProbeCameraType);
    return camera;
}

bool RenderCubeFaces(InstanceID& cameraID, const ReflectionProbeCaptureSettings& settings, RenderTexture& target, uint32_t faceMask)
{
    Camera* camera = GetProbeCamera(cameraID);
    if (camera == nullptr)
        return false;
    Transform* transform = camera->GetGameObject().QueryTransform();
    // A card capture may have left the shared camera turned, so the rotation is set back before
    // the faces are drawn.
    if (transform != nullptr)
        transform->SetRotation(Quaternionf::identity());
    // Undoes the orthographic mode that RenderCard switches on and leaves on.
    camera->SetOrthographic(false);
    // HDR follows the target's format, so an HDR target is not fed from a low-range render.
    camera->SetAllowHDR(IsHDRRenderTextureFormat(target.GetColorFormat()));
    // The box offset only moves the probe's volume, not where it sees from.
    if (transform != nullptr)
        transform->SetPosition(settings.position);
    camera->SetNearClipPlane(settings.nearClip);
    camera->SetFarClipPlane(settings.farClip);
    camera->SetClearFlags(static_cast<CameraClearFlags>(settings.clearFlags));
    camera->SetBackgroundColor(settings.background);
    camera->SetCullingMask(settings.cullingMask);
    // Cube faces are square, and a card may have left another aspect behind.
    camera->SetAspect(1.0f);
    camera->SetUseOcclusionCulling(settings.occlusionCulling);
    return camera->RenderToCubemap(&target, faceMask);
}

// Draws one flat view of the scene with an orthographic projection, whose rotation, size and
// aspect come from the card view. The result is false only if there is no camera.
bool RenderCard(InstanceID& cameraID, const ReflectionProbeCaptureSettings& settings, const ReflectionProbeCardView& view,
                RenderTexture& target)
{
    Camera* camera = GetProbeCamera(cameraID);
    if (camera == nullptr)
        return false;
    if (Transform* transform = camera->GetGameObject().QueryTransform())
    {
        transform->SetPosition(settings.position);
        transform->SetRotation(view.rotation);
    }
    camera->SetAllowHDR(IsHDRRenderTextureFormat(target.GetColorFormat()));
    camera->SetNearClipPlane(settings.nearClip);
    camera->SetFarClipPlane(settings.farClip);
    camera->SetClearFlags(static_cast<CameraClearFlags>(settings.clearFlags));
    camera->SetBackgroundColor(settings.background);
    camera->SetCullingMask(settings.cullingMask);
    // The full normalized rectangle makes the card cover the whole target.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(view.orthographicSize);
    camera->SetAspect(view.aspect);
    camera->SetUseOcclusionCulling(settings.occlusionCulling);
    camera->SetTargetTexture(&target);
    camera->StandaloneRender(kRenderFlagSetRenderTarget, nullptr, "");
    // The camera is shared with the cube captures, which name their own targets.
    camera->SetTargetTexture(nullptr);
    return true;
}

bool CopyCard(RenderTexture& source, RenderTexture& destination)
{
    // The global context is created before it is fetched; if there is still none, the copy is
    // refused.
    CreateGlobalShaderPassContext();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr)
        return false;
    BlitTexture(*context, &source, &destination);
    return true;
}

// Passes the caller's mip range and face mask on to the convolution and returns its answer
// unchanged.
int32_t FilterMips(RenderTexture& source, RenderTexture& partner, uint32_t faceMask, int32_t firstMip, int32_t lastMip, bool final)
{
    return ConvolveCubemap(&source, &partner, false, static_cast<CubeFaceMask>(faceMask), firstMip, lastMip, final);
}

bool Blend(RenderTexture& a, RenderTexture& b, RenderTexture& destination, float t) { return BlendCubemaps(&a, &b, &destination, t); }

// The entries are matched to the record's members by position, so their order here must follow the
// order of its declaration.
constexpr ReflectionProbeRenderFunctions kFunctions{&RenderCubeFaces, &FilterMips, &Blend, &RenderCard, &CopyCard};
} // namespace

// The table is static, so the reference stays valid for the whole run.
const ReflectionProbeRenderFunctions& GetReflectionProbeCameraFunctions() { return kFunctions; }
} // namespace morix
