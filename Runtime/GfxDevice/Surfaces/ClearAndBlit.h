#pragma once
// Clearing the active render target and drawing blit quads, on top of the device interface.
//
// ClearActiveTarget uses the device's own clear where it is right: the device clears honour
// the viewport (hasViewportClear) or the viewport covers the whole target, and the clear is not
// known to be broken (hasBuggyClear). Otherwise ClearWithQuad draws a quad over the viewport on
// the far plane with pass (flags AND 7) of the built-in clear shader, whose active sub-shader
// has one pass per combination of the clear flags. The shader lives in the shader layer, which
// serves it through GfxClearShaderHooks; without the hooks (or with a sub-shader of another
// pass count) the quad clear draws nothing.
//
// Blit quads: four vertices of position and one texture coordinate (20 bytes each) over 0..1
// at z 0.1, filled once per blit (FillBlitQuad) and drawn once per pass
// (DrawBlitQuad) in a unit orthographic projection.
//
// Threads: the thread that drives the device; the hooks are installed on the main thread
// during start-up and removed during clean-up.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
struct ColorRGBA;

// What the device layer asks of the shader layer's clear shader.
struct GfxClearShaderHooks
{
    // Passes of the clear shader's active sub-shader; 0 without a clear shader.
    int (*GetClearShaderPassCount)() = nullptr;
    // Applies that pass on the calling thread's device with the property block (marked as
    // engine-applied while it is applied); returns the channel mask its vertex program reads.
    uint32_t (*ApplyClearShaderPass)(int pass, const ShaderPropertyBlock* properties) = nullptr;
};
// Null removes them.
void SetGfxClearShaderHooks(const GfxClearShaderHooks* hooks);
const GfxClearShaderHooks* GetGfxClearShaderHooks();

// The clear shader's sub-shader clears with one pass per value of the three clear flags.
constexpr int kClearShaderPassCount = 8;

// Clears the current target of the calling thread's device (properties: the block the quad
// clear applies its pass with, usually the global shader properties).
void ClearActiveTarget(GfxClearFlags flags, const ColorRGBA& color, uint32_t stencil, const ShaderPropertyBlock* properties, float depth);
// The quad clear alone; depth and stencil values come from the clear shader's passes.
void ClearWithQuad(GfxClearFlags flags, const ColorRGBA& color, uint32_t stencil, const ShaderPropertyBlock* properties, float depth);

// A rectangle of texture coordinates.
struct BlitTextureRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

// The vertex of a blit quad.
struct BlitQuadVertex
{
    float position[3];
    float uv[2];
};
static_assert(sizeof(BlitQuadVertex) == 20, "a blit quad vertex is 20 bytes");

// A released four-vertex blit quad chunk of the device's dynamic geometry buffer over the
// texture rectangle (v swapped when flip is set); false without a chunk. DrawBlitQuad draws it
// for a shader reading channelMask.
bool FillBlitQuad(GfxDevice& device, bool flip, const BlitTextureRect& rect, DynamicGeometryChunkHandle& chunk);
void DrawBlitQuad(GfxDevice& device, uint32_t channelMask, const DynamicGeometryChunkHandle& chunk);
// Fills and draws a blit quad on the device in one call.
void DrawBlitQuadInRect(GfxDevice& device, uint32_t channelMask, bool flip, const BlitTextureRect& rect);

// Sets the device's render targets to the surfaces (colorCount of them, at most 8), taking over
// each surface's pending load and store actions into the setup and clearing them on the surface.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  int mipLevel, int cubeFace, int depthSlice, RenderTargetsFlags flags);
} // namespace morix
