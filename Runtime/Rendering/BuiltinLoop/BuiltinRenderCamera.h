#pragma once
// The steps of one camera render through the built-in loop, in their fixed order: the draw
// lists, the opaque forward pass (clearing the camera), the skybox between camera events 14
// and 15, the opaque image filters between events 12 and 13, and the transparent forward pass
// with the camera's transparent matrices. Each forward pass sets the lightmap and
// render-settings globals, runs the camera's render callbacks (stage 1 before the opaque pass,
// 0 before and 2 after the transparent one) and command buffers (events 10/11 around the
// opaque draws, 16/17 around the transparent ones) and draws its entries on draw jobs.
//
// What the loop asks of the camera, the settings and the scene goes through one record of
// functions the camera side installs (BuiltinLoopHooks); a missing member does nothing.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"

namespace morix
{
class Camera;
struct CullResults;

enum BuiltinCameraEvent : int32_t
{
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
};

// Flags of a camera render-state set-up.
constexpr int32_t kCameraSetupActivateTarget = 4;
constexpr int32_t kForwardExtraDeferredLeftovers = 128;

struct BuiltinLoopHooks
{
    void (*getCameraInputs)(Camera& camera, BuiltinLoopCameraInputs& inputs) = nullptr;
    void (*setupRender)(Camera& camera, int32_t flags) = nullptr;
    void (*clear)(Camera& camera) = nullptr;
    void (*runRenderCallbacks)(Camera& camera, int32_t stage) = nullptr;
    void (*executeCommandBuffers)(Camera& camera, int32_t event) = nullptr;
    // Clear flags 1 (skybox) and a skybox material.
    bool (*hasSkybox)(Camera& camera) = nullptr;
    void (*drawSkybox)(Camera& camera) = nullptr;
    // Runs the opaque image filters and makes their target the camera's current one.
    void (*runOpaqueImageFilters)(Camera& camera) = nullptr;
    // The temporary pool's stereo mode from the camera, or back to 0.
    void (*setTemporaryStereoMode)(Camera& camera, bool reset) = nullptr;
    // View from the camera, projection jittered or not as the camera asks.
    void (*setTransparentMatrices)(Camera& camera) = nullptr;
    // View and current projection from the camera.
    void (*restoreMatrices)(Camera& camera) = nullptr;
    void (*setLightmapGlobals)() = nullptr;
    void (*setRenderSettingsGlobals)() = nullptr;
    // The lights, per-node light lists, lightmaps and ambient probe of the render.
    void (*fillForwardInputs)(const BuiltinLoopState& state, ForwardBuildInputs& build, ForwardDrawJobInputs& draw) = nullptr;
    // The loop object and shadow-map cache the camera owns (null: the camera draws nothing /
    // keeps no maps) and its resolved rendering path (null: forward).
    BuiltinRenderLoop* (*getCameraLoop)(Camera& camera) = nullptr;
    CameraShadowMapCache* (*getShadowMapCache)(Camera& camera) = nullptr;
    int32_t (*getRenderingPath)(Camera& camera) = nullptr;
};
// The record must stay valid until replaced; null removes it.
void SetBuiltinLoopHooks(const BuiltinLoopHooks* hooks);
const BuiltinLoopHooks& GetBuiltinLoopHooks();

struct BuiltinRenderSettings
{
    bool suppressCallbackNodes = false;
    LoopReplacement replacement;
    const LoopSortingGroupEntry* sortingGroups = nullptr;
    int32_t sortingGroupCount = 0;
    // The callback nodes of the main queue.
    ForwardCallbackNodes callbackNodes;
    CameraShadowMapCache* shadowMapCache = nullptr;
    // The camera's resolved rendering path; 0 (vertex-lit) picks vertex-lit sub-shaders.
    int32_t renderingPath = 1;
};

// One forward pass over items (the opaque list with a clear, the transparent list, or a
// deferred path's leftovers with extra flags 128).
void RenderForward(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& items, bool opaque, bool deferredLeftovers, bool clearCamera,
                   int32_t extraFlags, const BuiltinRenderSettings& settings);
// The whole render of a camera whose state the loop holds (path: the camera's resolved
// rendering path; the deferred paths draw through the forward path until they exist).
void RenderBuiltinLoopCamera(BuiltinRenderLoop& loop, int32_t renderingPath, const BuiltinRenderSettings& settings);

// A culled camera's render through the built-in loop, in the shape of the camera's loop
// function: a loop state over the results' render data (prepared when missing) with the
// results' replacement shader and tag, the render, and the state released. The render flags
// select nothing yet.
void RenderCameraThroughBuiltinLoop(Camera& camera, int32_t renderFlags, CullResults& results);
} // namespace morix
