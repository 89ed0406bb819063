/*
 * Brings the rendering layer up and down in a fixed order, guarded by one LayerUsers object that
 * both functions share. Lower layers start first and stop last, so the services between them run
 * only while graphics assets and platform are up.
 */
#include "Runtime/Rendering/RenderingLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardLightingInputs.h"
#include "Runtime/Rendering/Camera/CameraServices.h"
#include "Runtime/Rendering/Flares/FlareManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/Lighting/LightingServices.h"
#include "Runtime/Rendering/OcclusionData/OcclusionSceneTables.h"
#include "Runtime/Rendering/Playables/TexturePlayableDrawing.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Rendering/Textures/TextureCursorHooks.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeRenderingLayer(int argc, const char* const* argv)
{
    // Nothing is initialised unless Acquire answers true. Clean-up asks Release in the same way,
    // so each initialise call needs its matching clean-up call.
    if (!s_Users.Acquire())
        return;
    InitializeGraphicsAssetsLayer(argc, argv);
    InitializePlatformLayer(argc, argv);
    InstallLightingServices();
    InitializeReflectionProbeRegistry();
    InitializeForwardLightingInputs();
    InitializeCameraServices();
    InstallOcclusionSceneSource();
    InstallProjectorNodes();
    InstallLightFlareEntries();
    InstallCameraOverlays();
    InitializeTextureCursorHooks();
    InitializeInstancing();
    InstallTexturePlayableDrawing();
}

void CleanupRenderingLayer()
{
    if (!s_Users.Release())
        return;
    // These two releases have no counterpart in the start-up above. They come first, while the
    // graphics assets layer still exists; the calls after them mirror the start-up exactly, and a
    // new service needs its place in both lists.
    ClearScreenSpaceShadowMaterial();
    ReleaseDeferredShadingMaterials();
    RemoveTexturePlayableDrawing();
    CleanupInstancing();
    CleanupTextureCursorHooks();
    RemoveCameraOverlays();
    RemoveLightFlareEntries();
    RemoveProjectorNodes();
    RemoveOcclusionSceneSource();
    CleanupCameraServices();
    CleanupForwardLightingInputs();
    CleanupReflectionProbeRegistry();
    RemoveLightingServices();
    CleanupPlatformLayer();
    CleanupGraphicsAssetsLayer();
}
} // namespace morix
