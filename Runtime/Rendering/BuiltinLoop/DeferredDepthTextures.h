#pragma once
// The depth and depth-normals textures of the deferred paths, made from what those paths
// already hold rather than by drawing the scene again:
// - ResolveDeferredDepth copies the camera target's depth buffer into "Deferred Depth" (built-in
//   temporary slot 5) on "OpenGL Core" and "OpenGL ES 3" devices;
// - RenderBasePassDepth draws the PREPASSBASE passes once more into "Deferred BasePassDepth"
//   (slot 6) on "OpenGL ES 2", which cannot copy depth;
// - RenderLeftoversIntoDepthTexture adds the objects the deferred path left to forward
//   drawing, which are not in the depth buffer yet when the depth is needed;
// - CombineDepthNormals makes "Camera DepthNormals" (slot 4) from the depth and normals
//   textures with one full-screen pass of "Hidden/Internal-CombineDepthNormals".
// Every texture made here is point-filtered and belongs to the camera stack's temporaries.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
class GfxDevice;
class Material;
class RenderTexture;
class ShaderPassContext;
struct BuiltinLoopCamera;
struct BuiltinLoopState;

// Slots of the camera stack's built-in temporaries the deferred paths use.
enum BuiltinTemporarySlot : int32_t
{
    kBuiltinTemporaryDepthNormals = 4,
    kBuiltinTemporaryDeferredDepth = 5,
    kBuiltinTemporaryBasePassDepth = 6,
    kBuiltinTemporaryNormalsSpec = 7,
    kBuiltinTemporaryLightBuffer = 8,
    kBuiltinTemporaryMotionVectors = 15,
};

struct DeferredDepthOutput
{
    RenderTexture* texture = nullptr;
    TextureID textureID;
    // The texture holds depth of its own (not the camera target's buffer under a colour one).
    bool separate = false;
};

// Whether the device can copy its depth buffer into a texture ("OpenGL Core", "OpenGL ES 3",
// Vulkan). Elsewhere the lights read the depth-texture output as it stands, which on these
// devices is the normals' colour texture: Vulkan's lights then found no surface in range.
bool DeviceResolvesDeferredDepth(const GfxDevice& device);

// On those devices: "Deferred Depth" of the given depth format, made and filled from the bound
// depth buffer; false (output untouched) on any other device or without the texture.
bool ResolveDeferredDepth(GfxDevice& device, const BuiltinLoopCamera& camera, int32_t depthFormat, DeferredDepthOutput& output);

// The PREPASSBASE passes of the items (in the given order) whose shader has a sub-shader for
// the legacy deferred path, each node drawn alone into a cleared "Deferred BasePassDepth";
// null without the texture.
RenderTexture* RenderBasePassDepth(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& opaque, const dynamic_array<int32_t>& order,
                                   ShaderPassContext& context);

// The leftovers' depth drawn into the colour and depth surfaces. Without allItems only the
// shadow receivers whose shader has a shadow-caster pass are drawn (the depth then serves a
// directional light's screen-space shadows alone). The number of draw bodies run.
int32_t RenderLeftoversIntoDepthTexture(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& leftovers, RenderSurfaceHandle color,
                                        RenderSurfaceHandle depth, bool allItems, ShaderPassContext& context);

// The leftovers that receive shadows and have a shadow-caster pass.
void FilterShadowReceivingCasters(const BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& leftovers,
                                  dynamic_array<LoopDrawItem>& out);

// "Camera DepthNormals", cleared to (0.5, 0.5, 1, 1) and drawn by the combine shader's passes,
// set as "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture"; null without the
// shader or the texture.
RenderTexture* CombineDepthNormals(GfxDevice& device, const BuiltinLoopCamera& camera, ShaderPassContext& context);
// The depth surface of the camera's current target (the back buffer's without one).
RenderSurfaceHandle CameraDepthSurface(const BuiltinLoopCamera& camera, GfxDevice& device);

// What a deferred path hands back for the patches after the transparent objects.
struct DeferredDepthPatchTargets
{
    // The path's depth texture: a depth texture of its own (separate), or a colour texture that
    // goes with the camera target's depth buffer.
    RenderTexture* depth = nullptr;
    bool separate = false;
    RenderTexture* depthNormals = nullptr;
};
enum DeferredDepthPatches : uint32_t
{
    kDeferredDepthPatchNone = 0,
    kDeferredDepthPatchDepth = 1,
    kDeferredDepthPatchDepthNormals = 2,
};
// After the transparent pass: the transparent objects added to the deferred path's depth
// texture (depth-texture mode bit 0, on devices that sample depth buffers) and to its
// depth-normals texture through built-in shader 4 by "RenderType" (bit 1), the camera's render
// set-up made again after each. Nothing without a depth texture or transparent objects. Which
// patches ran.
uint32_t PatchDeferredDepthTextures(BuiltinLoopState& state, const DeferredDepthPatchTargets& targets, ShaderPassContext& context);

// The combine material, made once from the shader found by name; null while it is missing.
Material* GetCombineDepthNormalsMaterial();
void ReleaseCombineDepthNormalsMaterial();
} // namespace morix
