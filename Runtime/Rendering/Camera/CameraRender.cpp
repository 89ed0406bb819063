// A camera's render: the render core with its script messages and guards, the scene and
// after-scene steps, the clean-up, and the standalone render scripts ask for, which saves the
// device state before and restores it after.
#include "Runtime/Rendering/Camera/Camera.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraImageFilters.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraOverlays.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
constexpr const char* kRenderReentryWarning =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.";
constexpr const char* kInvalidAfterPreRenderWarning = "After executing OnPreRender callback Camera is no longer valid to render.";

// Command-buffer events of a camera the render core runs.
enum CameraEvent : int32_t
{
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeHaloAndLensFlares = 23,
    kCameraEventAfterHaloAndLensFlares = 24,
};

} // namespace

// Delivers one camera event by two routes, first SendMessage and then the delegate of the
// scripting hooks. A camera without a game object gets neither, and without an installed hook the
// message still goes out.
void Camera::SendScriptMessage(const MessageId& message, CameraDelegateKind delegateKind)
{
    if (GetGameObjectPtr() == nullptr)
        return;
    SendMessage(message, MessageData{});
    const CameraScriptingHooks* hooks = GetCameraScriptingHooks();
    if (hooks != nullptr && hooks->invokeCameraDelegate != nullptr)
        hooks->invokeCameraDelegate(delegateKind, *this);
}

void Camera::FillRenderState(CameraRenderState& out)
{
    out.worldToCamera = GetWorldToCameraMatrix();
    out.projection = GetProjectionMatrix();
    // The position is read from the inverted view matrix and not from the transform, so a view
    // matrix set by a script also decides where shaders believe the camera stands.
    Matrix4x4f cameraToWorld;
    out.worldToCamera.InvertAffine(cameraToWorld);
    out.position = cameraToWorld.GetPosition();
}

void Camera::Render(CullResults& results, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects)
{
    Render(results, CameraGlobalShaderState(), renderFlags, preImageEffects);
}

void Camera::Render(CullResults& results, ShaderPassContext& shaderState, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects)
{
    RenderWithCallback(results, shaderState, nullptr, renderFlags, GetBuiltinRenderLoopCallback(), preImageEffects);
}

// Takes the caller's matrices for the main pass, so RenderWithCallback does not read them from the
// camera. The depth textures still fill a state of their own from the camera.
void Camera::RenderWithState(CullResults& results, ShaderPassContext& shaderState, const CameraRenderState& cameraState, CameraRenderFlags renderFlags,
                             PreImageEffectsCallback preImageEffects)
{
    RenderWithCallback(results, shaderState, &cameraState, renderFlags, GetBuiltinRenderLoopCallback(), preImageEffects);
}

// The render core that the Render overloads and the standalone render end in. With a null
// cameraState the matrices are read after the pre-render handlers have run, so a handler that
// moves the camera affects this render; matrices passed in are used as they are.
void Camera::RenderWithCallback(CullResults& results, ShaderPassContext& shaderState, const CameraRenderState* cameraState,
                                CameraRenderFlags renderFlags, RenderLoopCallback& renderLoop, PreImageEffectsCallback preImageEffects)
{
    // This return comes before any flag, frame or callback, so there is nothing to undo.
    if (!IsValidToRender() || !results.isCulled)
        return;
    // Callbacks below can ask this same camera to render again. The nested call warns and leaves,
    // and the outer render keeps its target and flags.
    if (m_IsRendering)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", kRenderReentryWarning);
        return;
    }
    GfxDevice* device = CurrentOrMainGfxDevice();
    // A frame begun here is left open on return. StandaloneRenderWithCallback begins its own
    // beforehand, so it knows whether to end it.
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    GetEngineCallbacks().cameraPreRender.Invoke(this);

    const bool messages = (renderFlags & kRenderFlagNoScriptMessages) == 0;
    if (messages)
    {
        // The scene must not change under the render, and the camera must not be destroyed
        // by the message's handlers.
        RenderableScene* scene = GetRenderableScenePtr();
        if (scene != nullptr)
            scene->SetIterating(true);
        // Remembers whether the flag was set before, so that the code below removes it only if
        // this render added it.
        const bool hadFlag = (GetHideFlags() & kHideFlagNotAllowedToDestroy) != 0;
        SetHideFlags(static_cast<HideFlags>(GetHideFlags() | kHideFlagNotAllowedToDestroy));
        RenderTexture* const activeBefore = m_CurrentTargetTexture;
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kOnPreRenderMessage, MessageData{});
        // A handler may have switched the render target. The device has to follow before the
        // delegate runs, which is why the two steps of SendScriptMessage stand apart here.
        if (m_CurrentTargetTexture != activeBefore)
            ApplyTargetAndViewport();
        const CameraScriptingHooks* hooks = GetCameraScriptingHooks();
        if (hooks != nullptr && hooks->invokeCameraDelegate != nullptr)
            hooks->invokeCameraDelegate(kCameraDelegatePreRender, *this);
        if (!hadFlag)
            SetHideFlags(static_cast<HideFlags>(GetHideFlags() & ~kHideFlagNotAllowedToDestroy));
        if (scene != nullptr)
            scene->SetIterating(false);
    }
    // Handlers can leave the camera unfit to render, so validity is tested a second time. The flag
    // must be cleared on this path too, or the re-entry check would refuse later renders.
    if (!IsValidToRender())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", kInvalidAfterPreRenderWarning);
        m_IsRendering = false;
        return;
    }

    PrepareSceneForCulling();
    m_CurrentTargetTexture = static_cast<RenderTexture*>(GetTargetTexture());
    results.PrepareRenderData();
    CameraRenderState ownState;
    if (cameraState == nullptr)
    {
        // ownState lives until the function returns, so cameraState may point at it through the
        // setup below.
        FillRenderState(ownState);
        cameraState = &ownState;
    }
    // The depth passes bind their own textures and call SetupRender themselves. They have to come
    // before the main SetupRender, which puts the scene's matrices and shader values in place.
    RenderDepthTextures(results, renderFlags);
    // Inside a camera stack the scene goes to a shared intermediate texture, and the final filters
    // later carry the image on.
    if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
        m_CurrentTargetTexture = stack->GetOrCreateIntermediate();
    SetupRender(shaderState, *cameraState, renderFlags);
    RenderScene(results, renderFlags, renderLoop);

    // Read after the scene, so a camera that a post-render handler disabled skips the remaining
    // steps unless kRenderFlagRenderDisabled is set.
    const bool drawsAfterScene = (renderFlags & kRenderFlagRenderDisabled) != 0 || GetEnabled();
    if (drawsAfterScene)
    {
        // A replacement shader leaves out the flares and render-object callbacks, while the
        // image-effect events and the final filters still run.
        if (results.replacementShader == nullptr)
            RenderAfterScene(shaderState, renderFlags, preImageEffects);
        // The final filters deliver the scene target's image to where the camera's result goes.
        RunRenderEvent(kCameraEventBeforeImageEffects, shaderState);
        // The filters return the texture that now holds the result. It is bound before the next
        // event, so command buffers there draw onto the finished image.
        m_CurrentTargetTexture = RenderFinalImageFilters(*this);
        ApplyTargetAndViewport();
        RunRenderEvent(kCameraEventAfterImageEffects, shaderState);
    }
    // Leaves the intermediate for the camera's own target; a stereo render keeps the current one.
    if (!m_IsRenderingStereo)
        m_CurrentTargetTexture = static_cast<RenderTexture*>(GetTargetTexture());
    // Cleared before the GUI layer and the last event, so a render of this camera requested from
    // there passes the re-entry check.
    m_IsRendering = false;
    if (drawsAfterScene)
    {
        const CameraOverlays* overlays = GetCameraOverlays();
        if ((renderFlags & kRenderFlagNoScriptMessages) == 0 && overlays != nullptr && overlays->renderGUILayer != nullptr)
            overlays->renderGUILayer(*this, shaderState);
        RunRenderEvent(kCameraEventAfterEverything, shaderState);
    }
    // Jobs may still be reading the results, so they have to finish before the clean-up gives
    // textures back.
    results.WaitForAllJobs();
    CleanupAfterRender(&results);
}

// Draws the scene and then sends the post-render messages; a camera that has become invalid gets
// neither.
void Camera::RenderScene(CullResults& results, CameraRenderFlags renderFlags, RenderLoopCallback& renderLoop)
{
    if (!IsValidToRender())
        return;
    if (CameraStackRenderingState* stack = GetCurrentCameraStackState(); stack != nullptr && stack->FirstCameraKeepsTarget())
        CopyTargetContentsToIntermediate();
    renderLoop.Render(*this, renderFlags, results);
    SendPostRender(renderFlags);
}

void Camera::SendPostRender(CameraRenderFlags renderFlags)
{
    if ((renderFlags & kRenderFlagNoScriptMessages) == 0)
        SendScriptMessage(kOnPostRenderMessage, kCameraDelegatePostRender);
    // The realtime GI's debug view draws over what this camera rendered.
    if (const GIDebugVisualisationHooks* giDebug = GetGIDebugVisualisationHooks(); giDebug != nullptr && giDebug->Render != nullptr)
        giDebug->Render();
    // The last object drawn may have left the mirrored-scale state on, which would carry over into
    // the next draws.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->SetOddNegativeScale(false);
    // Fires even when kRenderFlagNoScriptMessages has silenced the script side.
    GetEngineCallbacks().cameraPostRender.Invoke(this);
}

void Camera::RenderAfterScene(ShaderPassContext& shaderState, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects)
{
    (void)renderFlags;
    RunRenderEvent(kCameraEventBeforeHaloAndLensFlares, shaderState);
    // Lens flares of an enabled flare layer draw here with the world-to-camera matrix.
    if (const CameraOverlays* overlays = GetCameraOverlays(); overlays != nullptr && overlays->renderFlares != nullptr)
        overlays->renderFlares(*this, GetWorldToCameraMatrix());
    // Runs after the flares but before the closing event, so command buffers of that event come on
    // top of what it draws.
    if (preImageEffects != nullptr)
        preImageEffects();
    RunRenderEvent(kCameraEventAfterHaloAndLensFlares, shaderState);
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->InvokeOnRenderObjectCallbacks();
}

void Camera::CleanupAfterRender(CullResults* results)
{
    // The render loop keeps no per-camera data.
    ReleaseCommandBufferExecutionState(*this, results);
    ReleaseDepthTextures();
    // With stereo enabled the shadow maps stay cached beyond this render; otherwise they are
    // released here.
    if (!GetStereoEnabled())
        m_ShadowMapCache->Clear(&ReleaseShadowMapTexture);
}

// Makes this camera current and applies its target, matrices and shader values without drawing
// anything. Without kRenderFlagSetRenderTarget, SetupRender would leave the previous target bound.
void Camera::SetupCurrent(ShaderPassContext& shaderState)
{
    GetCameraManager().SetCurrentCamera(this);
    CameraRenderState state;
    FillRenderState(state);
    SetupRender(shaderState, state, kRenderFlagRenderDisabled | kRenderFlagSetRenderTarget);
}

void Camera::StandaloneRender(CameraRenderFlags renderFlags, Shader* replacementShader, const char* replacementTag)
{
    StandaloneRenderWithCallback(renderFlags, replacementShader, replacementTag, GetBuiltinRenderLoopCallback());
}

void Camera::StandaloneRenderWithCallback(CameraRenderFlags renderFlags, Shader* replacementShader, const char* replacementTag,
                                          RenderLoopCallback& renderLoop)
{
    if (m_InStandaloneRender)
        return;
    // Wider than m_IsRendering, this flag also covers the hooks, the culling and the restore. A
    // nested request for the same camera returns silently.
    m_InStandaloneRender = true;
    PrepareSceneForCulling();
    // Modules' pre-render hooks (the UI canvas) and the standalone-render callbacks, for every
    // camera type but previews.
    if (m_CameraType != kCameraTypePreview)
    {
        if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->RunCanvasUpdateHooks != nullptr)
            frame->RunCanvasUpdateHooks();
        GetEngineCallbacks().cameraStandaloneRender.Invoke(this);
    }

    GfxDevice* device = CurrentOrMainGfxDevice();
    ShaderPassContext& shaderState = CameraGlobalShaderState();
    // Without a device there is no state to save, and kRenderFlagNoStateRestore leaves this
    // camera's state on the device for the caller.
    const bool keepState = (renderFlags & kRenderFlagNoStateRestore) == 0 && device != nullptr;
    RenderStateBackup saved;
    if (keepState)
        saved.Save(*device, shaderState);
    {
        ScopedCameraStackRendering stackScope(*this);
        // Must precede the culling, since the implicit projection is built from the aspect.
        UpdateAutomaticAspect();
        // Records who opened the frame: a render requested inside a running frame must not end it.
        bool beganFrame = false;
        if (device != nullptr && !device->IsInsideFrame())
        {
            device->BeginFrame();
            beganFrame = true;
            if (!device->IsValidState())
            {
                device->EndFrame();
                m_InStandaloneRender = false;
                return;
            }
        }
        UpdateVelocity();
        {
            CullResults results;
            CullWithReplacement(replacementShader, replacementTag, results);
            // Scripts may render a camera that is disabled, and this flag keeps the after-scene
            // steps from being skipped for it.
            CameraRenderFlags flags = renderFlags | kRenderFlagRenderDisabled;
            // Also suppresses the GUI layer, which RenderWithCallback ties to the same flag.
            if (replacementShader != nullptr)
                flags |= kRenderFlagNoScriptMessages;
            RenderWithCallback(results, shaderState, nullptr, flags, renderLoop, nullptr);
            // The results (and their jobs) go before the one-frame renderers they point at.
        }
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->Truncate(GetInstanceID(), 0);
        // The saved state goes back before the frame is ended, while the device still accepts work
        // for it.
        if (keepState)
            saved.Restore(*device, shaderState);
        if (beganFrame)
            device->EndFrame();
    }
    m_InStandaloneRender = false;
}
} // namespace morix
