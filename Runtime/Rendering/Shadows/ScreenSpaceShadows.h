#pragma once
// The screen-space shadow mask of a directional light with cascades: after RenderShadowMap has
// drawn the cascades, CollectScreenSpaceShadows resolves them once per camera into a
// screen-sized mask ("Screenspace ShadowMap", cleared to (1, 0, 1, 0)) by drawing one quad with
// the shader the graphics settings name for screen-space shadows ("m_ScreenSpaceShadows"). The
// quad's texture coordinate 0 is its screen place, texture coordinate 1 the view ray of each
// corner (camera space, +z forward, at the far plane); the shader reads the camera's depth
// texture, the shadow map ("_ShadowMapTexture" on the material) and the cascade built-ins the
// caller set. The lit passes then read the mask under "SHADOWS_SCREEN".
//
//     RenderTexture* map = RenderShadowMap(job, context, 0);
//     ...                                  // the light's shadow and cascade constants
//     RenderTexture* mask = CollectScreenSpaceShadows(&cameraView, light, map, type, projection, context, 0);
//     // the map went back to the pool (mono cameras); the mask is the caller's to give back
//
// The sub-shader follows the "ShadowmapFilter" tag: soft filtering when the quality level and
// the light ask for soft shadows and the device has shader capability bit 7; inverse
// projection forced for a script-set projection whose fourth row is not (0, 0, 0, 1).
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
class RenderTexture;
enum RenderTextureActivationFlags : uint32_t;
class Shader;
class ShaderPassContext;
struct CameraView;
struct LightRenderData;

// Null (nothing drawn into the active target) when the settings name no usable shader (a
// warning, once), when there is no camera or no mask texture; the shadow map goes back to the
// temporary pool in every case unless the camera renders in stereo. The pass context keeps the
// keywords of the lit passes: "SHADOWS_SCREEN", "SHADOWS_SOFT" for shadow type 2,
// "SHADOWS_SPLIT_SPHERES" for a shadowed stable fit.
RenderTexture* CollectScreenSpaceShadows(const CameraView* camera, const LightRenderData& light, RenderTexture* shadowMap, int32_t shadowType,
                                         int32_t shadowProjection, ShaderPassContext& context, RenderTextureActivationFlags renderTargetFlags);

// Forgets the collection's material (and destroys it); registered as the rendering layer's
// clean-up.
void ClearScreenSpaceShadowMaterial();

// Soft and forced: "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", else "PCF_SOFT"; soft: "PCF_SOFT";
// forced: "HardShadow_FORCE_INV_PROJECTION_IN_PS"; otherwise or when the value is not found,
// sub-shader 0.
int32_t ChooseScreenSpaceShadowSubShader(const Shader& shader, bool soft, bool forceInverseProjection);
// Soft filtering: quality shadows above 1 with a positive distance, a soft light and shader
// capability bit 7.
bool UseSoftScreenSpaceShadows(int32_t lightShadowType, int32_t qualityShadows, float qualityShadowDistance, uint32_t shaderCaps);

// A projection set by script (not reset) whose fourth row is not (0, 0, 0, 1).
bool ScreenSpaceShadowsForceInverseProjection(const CameraView& camera);

// The camera's view rays through the viewport corners (0, 0), (1, 0), (1, 1), (0, 1) to its
// far plane, in camera space with +z forward.
void GetScreenSpaceShadowRays(const CameraView& camera, Vector3f rays[4]);
} // namespace morix
