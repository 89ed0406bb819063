#pragma once
// The steps of one camera render through the built-in loop, in their fixed order: the draw
// lists, the opaque forward pass (clearing the camera), the skybox between camera events 14
// and 15, the camera motion vectors, the opaque image filters between events 12 and 13, and the transparent forward pass
// with the camera's matrices. Each forward pass sets the lightmap and render-settings globals,
// runs the camera's render callbacks (stage 1 before the opaque pass, 0 before and 2 after the
// transparent one) and command buffers (events 10/11 around the opaque draws, 16/17 around the
// transparent ones) and draws its entries on draw jobs.
//
// The loop reads its camera as one value the camera fills once per render (BuiltinLoopCamera):
// its inputs and view, its loop object, shadow-map cache and rendering path, its sky and the
// temporary pool's stereo usage. What only the camera can do in the middle of a render (set up
// its target and matrices again, clear, run the command buffers of an event, the render
// callbacks of a stage and the opaque image filters) the value carries as functions called with
// the camera; a null one does nothing.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"
#include "Runtime/Rendering/Culling/CameraFlags.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Halos/HaloManager.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"

namespace morix
{
struct DeferredDepthPatchTargets;
class Camera;
class Material;
class RenderTexture;
enum TempRenderTextureRequestFlags : uint32_t;
struct CullResults;

enum BuiltinCameraEvent : int32_t
{
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
};

// What only the camera can do in the middle of its render, called with the camera.
struct BuiltinLoopCameraSteps
{
    // Its render target, viewport and matrices again (flags as Camera::SetupRender's).
    void (*setupRender)(Camera& camera, CameraRenderFlags flags) = nullptr;
    void (*clear)(Camera& camera) = nullptr;
    void (*runRenderCallbacks)(Camera& camera, int32_t stage) = nullptr;
    void (*runCommandBuffers)(Camera& camera, BuiltinCameraEvent event) = nullptr;
    // Runs the opaque image filters and makes their target the camera's current one.
    void (*runOpaqueImageFilters)(Camera& camera) = nullptr;
    // The camera stack's built-in temporary texture of the slot at the camera's size: the one
    // made earlier this stack, else a new one from the pool; null without a stack.
    RenderTexture* (*getBuiltinTemporary)(Camera& camera, int32_t slot, int32_t depthFormat, int32_t colorFormat,
                                          TempRenderTextureRequestFlags requestFlags) = nullptr;
    // The same at a size of its own (the fake light buffer's 16 x 16).
    RenderTexture* (*getBuiltinTemporarySized)(Camera& camera, int32_t slot, int32_t width, int32_t height, int32_t depthFormat,
                                               int32_t colorFormat) = nullptr;
    // Clears the active target's colour by the camera's clear flags, depth and stencil kept.
    void (*clearColor)(Camera& camera) = nullptr;
    // Draws the material's pass (every pass for -1) over the destination, from no source.
    void (*blitWithMaterial)(Camera& camera, Material& material, RenderTexture* destination, int32_t pass) = nullptr;
    // Keeps this frame's non-jittered view-projection for the next frame's motion vectors.
    void (*storeViewProjection)(Camera& camera, const Matrix4x4f& viewProjection) = nullptr;
    // The stack's built-in temporary of the slot at the camera's size without depth, of the
    // colour format and read/write mode (0 default, 1 linear), with the temporary pool's request
    // flags (64: dynamic scale); null without a stack.
    RenderTexture* (*getBuiltinTarget)(Camera& camera, int32_t slot, int32_t colorFormat, int32_t readWrite,
                                      TempRenderTextureRequestFlags requestFlags) = nullptr;
};

// What the motion-vector pass reads of the camera.
struct BuiltinLoopCameraMotion
{
    // The view-projection the camera stored in the previous frame.
    Matrix4x4f previousViewProjection = Matrix4x4f::identity;
    // The explicitly set non-jittered projection, else the projection.
    Matrix4x4f nonJitteredProjection = Matrix4x4f::identity;
    // Colour and depth surfaces a script gave the camera.
    bool explicitTargetBuffers = false;
    RenderSurfaceHandle explicitDepth;
};

// What the deferred paths read of the camera's target and settings.
struct BuiltinLoopCameraTarget
{
    // The camera's current target texture; null: the back buffer.
    RenderTexture* currentTarget = nullptr;
    bool hdr = false;
    uint32_t clearFlags = 0;
    int32_t depthTextureMode = 0;
    // "m_OpaqueSortMode": 0 by the device, 1 by distance, 2 none.
    int32_t opaqueSortMode = 0;
    bool clearStencilAfterLightingPass = false;
    float farPlane = 1000.0f;
    // The depth surface of explicit target buffers; null without them.
    RenderSurfaceHandle explicitDepth = nullptr;
};

// The camera one render through the loop draws for, filled once per render by the camera.
struct BuiltinLoopCamera
{
    Camera* camera = nullptr;
    BuiltinLoopCameraInputs inputs;
    // The transparent pass draws with inputs.worldToCamera and view.projection, which are put
    // back on the device after the render.
    CameraView view;
    // Null: the camera draws nothing.
    BuiltinRenderLoop* loop = nullptr;
    // Null: the camera keeps no shadow maps between passes.
    CameraShadowMapCache* shadowMapCache = nullptr;
    // The resolved rendering path; vertex-lit picks vertex-lit sub-shaders.
    CameraRenderingPath renderingPath = kCameraRenderingPathForward;
    // The sky drawn after the opaque pass; null for none (clear flags other than 1, or no
    // material).
    Material* skybox = nullptr;
    // What the halos drawn after the sky take of the camera.
    HaloCameraView haloView;
    // The temporary pool's stereo usage while the opaque image filters run (0 none, 1
    // multi-pass, 2 single-pass).
    int32_t filterStereoUsage = 0;
    // The camera's culling parameters, as the shadow casters' type callbacks hear of them
    // (zeroed when the camera gives none).
    ScriptableCullingParameters cullingParameters;
    BuiltinLoopCameraTarget target;
    BuiltinLoopCameraMotion motion;
    BuiltinLoopCameraSteps steps;
};

struct BuiltinRenderSettings
{
    bool suppressCallbackNodes = false;
    LoopReplacement replacement;
    const LoopSortingGroupEntry* sortingGroups = nullptr;
    int32_t sortingGroupCount = 0;
    // The callback nodes of the main queue.
    ForwardCallbackNodes callbackNodes;
    CameraShadowMapCache* shadowMapCache = nullptr;
    // The camera's resolved rendering path; vertex-lit picks vertex-lit sub-shaders.
    CameraRenderingPath renderingPath = kCameraRenderingPathForward;
};

// One forward pass over items (the opaque list with a clear, the transparent list, or a
// deferred path's leftovers with kRenderFlagDeferredLeftovers).
void RenderForward(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& items, bool opaque, bool deferredLeftovers, bool clearCamera,
                   CameraRenderFlags extraFlags, const BuiltinRenderSettings& settings);
// The opaque objects of a camera on the legacy deferred lighting path, then its leftovers
// forward; patch (may be null) receives the path's depth textures.
void RenderLegacyDeferredOpaque(BuiltinLoopState& state, const BuiltinRenderSettings& settings, DeferredDepthPatchTargets* patch = nullptr);
// The whole render of the camera whose state the loop holds: the opaque objects of a deferred
// shading camera through its path (the forward path drawing what it leaves, or everything when it
// cannot run), of a legacy deferred camera through that path, of the others forward.
void RenderBuiltinLoopCamera(const BuiltinLoopCamera& camera, const BuiltinRenderSettings& settings);

// A culled camera's render through the built-in loop: a loop state over the results' render
// data (prepared when missing) with the results' replacement shader and tag, the render, and
// the state released. Nothing without the camera's loop object.
void RenderCameraThroughBuiltinLoop(const BuiltinLoopCamera& camera, CullResults& results);
} // namespace morix
