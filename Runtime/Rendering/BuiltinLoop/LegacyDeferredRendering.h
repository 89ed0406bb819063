#pragma once
// The legacy deferred lighting path (rendering path 2): a light pre-pass renderer over the
// camera target's depth buffer in three stages.
// 1. The base pass draws every opaque item's PREPASSBASE pass into "Deferred NormalsSpec"
//    (world normal * 0.5 + 0.5, specular power in alpha) and writes the stencil bits of
//    LegacyDeferredPath.h; items whose shader has no sub-shader for the path are left over for
//    the forward path.
// 2. The lighting stage draws every visible light (the main light last) with the built-in
//    lighting material into the light buffer: LDR cameras multiply exp2(-light) into a buffer
//    cleared to white, HDR cameras add into one cleared to black. The stencil keeps each light
//    to drawn pixels of layers it does not exclude (and to pixels without static lightmaps for
//    mixed-subtractive lights); spot and point lights that cross neither clip plane first mark
//    their volume in stencil bit 4. Shadowed lights get their maps just before they are drawn.
// 3. The final pass draws every item's PREPASSFINAL pass into the camera target with the light
//    buffer as "_LightBuffer".
// The path also leaves the depth texture ("Deferred Depth" on "OpenGL Core" and "OpenGL ES 3",
// "Deferred BasePassDepth" on "OpenGL ES 2") and, when the camera asks, "Camera DepthNormals".
//
// The light list and light draws are shared with the deferred shading path, which builds its
// list with CollectDeferredLights and releases it the same way:
//
//     DeferredLightList lights;
//     CollectDeferredLights(lights, results, cache, receivers, &cameraParameters);
//     ...                                   // draw lights.entries, then lights.mainLight
//     lights.Release();
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
class CameraShadowMapCache;
class GfxDevice;
class Material;
class RenderTexture;
class ShaderPassContext;
class Texture;
struct BuiltinLoopState;
struct CameraShadowMapEntry;
struct CullResults;
struct LightRenderData;
struct ScriptableCullingParameters;
struct ShadowMapJob;
struct VisibleLight;

struct DeferredLightEntry
{
    const VisibleLight* light = nullptr;
    // A prepared shadow map job (one reference held by the list), or null.
    ShadowMapJob* shadowJob = nullptr;
    // The map the camera already rendered for this light this frame, or null.
    const CameraShadowMapEntry* cachedShadows = nullptr;
};

// The lights a deferred lighting pass draws: every visible light but the main one in the order
// of the visible-light list, then the main light (light null when there is none).
struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries{kMemTempAlloc};
    DeferredLightEntry mainLight;

    // Drops the list's reference on every prepared job, the main light's too, and empties it.
    void Release();
};

// Lights without the visible flag are left out (the main light is always taken). A light gets a
// prepared job unless it has a cache entry, casts no shadows this frame (shadow index -1) or
// the quality level has "shadows" 0.
void CollectDeferredLights(DeferredLightList& out, CullResults& results, const CameraShadowMapCache* cache,
                           const ShadowReceiverBounds& receivers, const ScriptableCullingParameters* camera);

// The lighting material of the graphics settings' legacy deferred shader (at least 2 passes:
// 0 LDR, 1 HDR), made once; null while the setting names no usable shader.
Material* GetLegacyLightingMaterial();
// Forgets the lighting and stencil-write materials (engine clean-up).
void ClearLegacyLightingMaterial();
// The material of "Hidden/Internal-StencilWrite", found by name once; null while missing.
Material* GetDeferredStencilWriteMaterial();

// Sets "_LightTexture0" on the material: the light's cookie when it names a live texture, else
// the render settings' spot cookie (fetched once). Returns the texture set, or null.
Texture* SetLightCookieOnMaterial(const LightRenderData& light, Material& material);

struct LegacyDeferredOutputs
{
    // The normals buffer (its colour surface goes with the camera target's depth buffer), or a
    // depth texture of its own (separate).
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthSeparate = false;
};

class LegacyDeferredPath
{
public:
    // The opaque list is sorted in place; the leftovers are appended to.
    LegacyDeferredPath(BuiltinLoopState& state, dynamic_array<LoopDrawItem>& opaque, dynamic_array<LoopDrawItem>& leftovers);

    void Render(CullResults& results, LegacyDeferredOutputs& outputs);

    RenderTexture* RenderBasePass(const LightLayerStencilMap& layers, bool& leftoverReceivers, ShadowReceiverBounds& receivers);
    // Returns with lightBuffer the buffer the lights drew into, or the fake one when none did.
    void RenderLighting(const DeferredLightList& lights, TextureID depthTexture, RenderTexture* normals, RenderTexture*& lightBuffer,
                        const Vector4f& fade, const LightLayerStencilMap& layers, bool leftoverReceivers);
    void RenderFinalPass(RenderTexture* lightBuffer);

    // The light's stencil and depth states and its shape, with the lighting material's pass
    // already chosen; the light buffer is made on first use. Public for the deferred shading
    // path's light pass.
    // materialPass: the lighting material's pass to draw with, -1 for this path's (1 in HDR, 0 in
    // LDR).
    void RenderLight(const DeferredLightEntry& entry, int32_t qualityShadows, int32_t shadowProjection, RenderTexture*& lightBuffer,
                     const Vector4f& fade, const LightLayerStencilMap& layers, bool leftoverReceivers, Material& material,
                     ShaderPassContext& context, int32_t materialPass = -1);
    // The device's view and projection, which RenderLight puts back after each light (RenderLighting
    // saves them itself).
    void SaveCameraMatrices();

private:
    struct LightShadow;
    // The steps of RenderLight's shadows: the keywords, the map (cached or drawn now) and its
    // constants, the texture bound and a fresh map kept for later passes; false when the
    // light draws unshadowed.
    bool PrepareLightShadows(const DeferredLightEntry& entry, int32_t qualityShadows, int32_t shadowProjection, bool leftoverReceivers,
                             Material& material, ShaderPassContext& context, LightShadow& shadow);
    // A cached map as stored, else the prepared job's map drawn now (then owned).
    void ResolveLightShadowMap(GfxDevice& device, const DeferredLightEntry& entry, ShaderPassContext& context, LightShadow& shadow);
    // The map's constants; a directional light's map becomes its screen-space mask. Answers
    // the texture the light samples, or null when it has none.
    RenderTexture* SetLightShadowMapConstants(GfxDevice& device, const LightRenderData& light, int32_t qualityShadows,
                                              int32_t shadowProjection, bool cached, ShaderPassContext& context, LightShadow& shadow);
    void KeepLightShadowMap(const LightRenderData& light, bool leftoverReceivers, LightShadow& shadow);

    BuiltinLoopState& m_State;
    dynamic_array<LoopDrawItem>& m_Opaque;
    dynamic_array<LoopDrawItem>& m_Leftovers;
    dynamic_array<int32_t> m_Order{kMemTempAlloc};
    // The depth texture the lights read (0: none).
    TextureID m_DepthTextureID = 0;
    Matrix4x4f m_SavedView;
    Matrix4x4f m_SavedProjection;
};

// The sub-shader of the item's shader that draws on the legacy deferred path (its replacement
// sub-shader when it has one), or -1 (a leftover).
int32_t LegacyDeferredSubShader(const LoopDrawItem& item);
} // namespace morix
