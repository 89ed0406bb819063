#pragma once
// The light pass of the deferred shading path: every visible light, the main light last, added
// into the light buffer (G-buffer target 3, the camera target in HDR) with pass 0 of the deferred
// shading material, blended one/one in HDR and destination colour/zero in LDR (the LDR light
// buffer is multiplied). Each light is drawn by the deferred paths' shared light draw: its
// keywords and constants, its shadow map from the camera's cache or rendered now (a directional
// light's collected into a screen-space mask), its stencil test against the G-buffer's marks
// (bake kind and light layers) and its shape (a full-screen quad, or its volume after a stencil
// pre-pass). Camera events 6 and 7 run around the lights.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/Vector4.h"

namespace morix
{
class Material;
class RenderTexture;
class ShaderPassContext;
struct BuiltinLoopState;
struct DeferredLightList;
struct DeferredShadingData;

struct DeferredLightsInputs
{
    RenderTexture* lightBuffer = nullptr;
    // G-buffer target 2, published as "_CameraNormalsTexture"; may be null.
    RenderTexture* normals = nullptr;
    Vector4f fade = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    bool hdr = false;
};

// "_SrcBlend" and "_DstBlend" of the light draws: 1/1 in HDR, 2/0 in LDR.
void DeferredLightBlend(bool hdr, float& source, float& destination);

// Draws the list the driver collected (each entry's shadows from its prepared job or the cache);
// the driver releases the list afterwards.
void RenderDeferredLights(DeferredShadingData& data, const DeferredLightList& lights, BuiltinLoopState& state, Material& material,
                          const DeferredLightsInputs& inputs, ShaderPassContext& context);
} // namespace morix
