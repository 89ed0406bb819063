#pragma once
// The G-buffer pass of the deferred shading path: the camera's G-buffer textures made, cleared
// and bound at once, camera events 4 and 5 around the draws, and every item the classification
// kept drawn with its Deferred passes in consecutive ranges, one draw body per range run by the
// device (in parallel on devices that record graphics jobs). Each drawn pixel gets a stencil
// value: bit 7 a deferred object, bit 6 one that mixed lights may light, bits 0 to 3 its light
// layer (GBufferStencilValue).
//
// Targets: 0 albedo (sRGB), 1 specular (sRGB), 2 normals and 3 the light buffer (format 8 when
// renderable, linear), 4 shadowmask data (only in shadowmask mode 1, cleared to white). In HDR
// the camera target is target 3.
//
// Threads: RenderGBuffer on the main thread; GBufferDrawJob on the thread of the device that
// runs it, reading only its context, the record and the nodes.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class RenderTexture;
enum CameraClearFlags : uint32_t;
struct BuiltinLoopCamera;
struct DeferredShadingData;
struct GraphicsJobContext;
struct PassJobContext;

enum GBufferTarget : int32_t
{
    kGBufferAlbedo = 0,
    kGBufferSpecular = 1,
    kGBufferNormals = 2,
    kGBufferLightBuffer = 3,
    kGBufferShadowmask = 4,
    kGBufferMaxTargets = 5,
};

// The built-in texture kinds (and camera temporary slots) of the five targets.
constexpr int32_t kGBufferBuiltinTypes[kGBufferMaxTargets] = {10, 11, 12, 13, 16};
constexpr int32_t kRenderTextureFormatNormals = 8;

struct GBufferInputs
{
    const BuiltinLoopCamera* camera = nullptr;
    RenderTexture* cameraTarget = nullptr;
    bool hdr = false;
    uint32_t clearFlags = 0;
    // The camera's explicit depth surface; null takes the target's.
    RenderSurfaceHandle explicitDepth = nullptr;
    PassJobContext* classification = nullptr;
};

struct GBufferTargets
{
    RenderTexture* textures[kGBufferMaxTargets] = {};
    int32_t count = 0;
};

// The colour format of targets 2 and 3.
int32_t GBufferNormalsFormat(bool deviceRendersFormat8);
// Render-target flags of the bind: 5 when the camera clears nothing (4), else 13.
uint32_t GBufferBindFlags(CameraClearFlags clearFlags);

// False, with nothing drawn, when a target could not be made (the caller then draws the items
// forward).
bool RenderGBuffer(DeferredShadingData& data, const GBufferInputs& inputs, GBufferTargets& out);

// The draw body of one range (userData the DeferredShadingData).
void GBufferDrawJob(GraphicsJobContext* context, void* userData);
} // namespace morix
