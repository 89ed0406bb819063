/*
 * Collects a directional light's shadow map into a screen-sized mask by drawing one full-screen
 * quad with a hidden material. CollectScreenSpaceShadows drives it: it gets the material, takes a
 * mask from the temporary pool, picks a subshader by filter quality and projection, and gives each
 * quad corner a camera-space ray to the far plane. The material is shared between calls through a
 * static instance ID until ClearScreenSpaceShadowMaterial deletes it. The shadow map goes back to
 * the pool on each exit unless the camera is stereo, in which case it stays with the caller.
 */
#include "Runtime/Rendering/Shadows/ScreenSpaceShadows.h"

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
// Held by instance ID: the hidden material may be destroyed with the objects around it.
constinit InstanceID s_Material = 0;

// Has to stay inside the -1 to 100 depth range given to LoadUnitOrthoProjection, or the quad would
// be clipped away.
constexpr float kQuadDepth = 0.1f;
// Position, texture coordinates 0 and 1.
constexpr uint32_t kQuadChannels = (1u << 0) | (1u << 3) | (1u << 4);
constexpr const char kDisabledMessage[] = "Screenspace cascaded shadow map support is disabled in graphics settings";

Material* CollectionMaterial()
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    // Mode 0 turns the collection off even with a shader set.
    if (setting.m_Mode == kBuiltinShaderModeDisabled)
        return nullptr;
    // A destroyed material resolves to null here, and CreateMaterialIfNeeded may then fill the
    // pointer with a new one. The ID is therefore stored again after the call, and becomes 0 if
    // there is still no material.
    Material* material = s_Material != 0 ? PPtr<Material>::FromInstanceID(s_Material).Get() : nullptr;
    setting.CreateMaterialIfNeeded(material, 1);
    s_Material = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(texture);
}

// The light-pass keywords of a mask.
void SetMaskKeywords(ShaderPassContext& context, int32_t shadowType, int32_t shadowProjection)
{
    ShaderKeywordSet& keywords = context.keywords;
    if (shadowType == 2)
        keywords.Enable(kShaderKeywordShadowsSoft);
    else
        keywords.Disable(kShaderKeywordShadowsSoft);
    // Split spheres need both a shadow type other than 0 and projection 1; each keyword is set or
    // cleared explicitly, so nothing is left over from the collection pass.
    if (shadowType != 0 && shadowProjection == 1)
        keywords.Enable(kShaderKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kShaderKeywordShadowsSplitSpheres);
    keywords.Enable(kShaderKeywordShadowsScreen);
    keywords.Disable(kShaderKeywordShadowsDepth);
    keywords.Disable(kShaderKeywordShadowsCube);
}

} // namespace

// True for an explicitly set projection whose last row differs from (0, 0, 0, 1). A perspective
// row such as (0, 0, -1, 0) gives true and an orthographic one false; an implicit projection gives
// false whatever its matrix.
bool ScreenSpaceShadowsForceInverseProjection(const CameraView& camera)
{
    if (camera.projectionImplicit)
        return false;
    const Matrix4x4f& projection = camera.projection;
    return projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f || projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f;
}

namespace
{
void RunMaskEvent(const LightRenderData& light, int32_t event, ShaderPassContext& context)
{
    RunShadowLightEvent(light, event, -1, context);
}
} // namespace

void ClearScreenSpaceShadowMaterial()
{
    // The material may already be gone, so it is deleted only if the ID still resolves; the ID is
    // zeroed either way, and the next collection starts afresh.
    if (s_Material != 0)
        if (Material* material = PPtr<Material>::FromInstanceID(s_Material).Get())
            Object::Delete(material);
    s_Material = 0;
}

// All four conditions must hold. Quality shadows 2, light type 2, distance 150 and the capability
// bit give soft; the same with distance 0 gives hard.
bool UseSoftScreenSpaceShadows(int32_t lightShadowType, int32_t qualityShadows, float qualityShadowDistance, uint32_t shaderCaps)
{
    return qualityShadows > 1 && lightShadowType == 2 && qualityShadowDistance > 0.0f && (shaderCaps & kShaderRequireSoftShadowSampling) != 0;
}

// Looks subshaders up by their ShadowmapFilter tag. Soft with forced inverse projection tries the
// combined variant, then plain PCF_SOFT; every other miss ends at subshader 0. Hard without
// forcing takes subshader 0 with no lookup.
int32_t ChooseScreenSpaceShadowSubShader(const Shader& shader, bool soft, bool forceInverseProjection)
{
    const char* wanted = nullptr;
    const char* fallback = nullptr;
    if (soft && forceInverseProjection)
    {
        wanted = "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS";
        fallback = "PCF_SOFT";
    }
    else if (soft)
        wanted = "PCF_SOFT";
    else if (forceInverseProjection)
        wanted = "HardShadow_FORCE_INV_PROJECTION_IN_PS";
    if (wanted == nullptr)
        return 0;
    const ShaderTagID tag = ShaderTagToID("ShadowmapFilter");
    int32_t index = shader.FindSubShaderWithTag(tag, ShaderTagToID(wanted));
    if (index < 0 && fallback != nullptr)
        index = shader.FindSubShaderWithTag(tag, ShaderTagToID(fallback));
    return index >= 0 ? index : 0;
}

void GetScreenSpaceShadowRays(const CameraView& camera, Vector3f rays[4])
{
    static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Matrix4x4f inverse;
    // A projection that cannot be inverted is replaced by identity, so the rays still get defined
    // values.
    if (!camera.projection.InvertFull(inverse))
        inverse = Matrix4x4f::identity;
    const float distance = camera.farClip;
    for (int i = 0; i < 4; ++i)
    {
        // Maps a 0 to 1 corner to clip space: corner (1, 0) becomes (1, -1).
        const float x = kCorners[i][0] * 2.0f - 1.0f;
        const float y = kCorners[i][1] * 2.0f - 1.0f;
        // The corner's line through the frustum in camera space (-z forward), from its near to
        // its far end; the point at the far-plane distance lies on it.
        Vector3f nearPoint;
        Vector3f farPoint;
        if (!inverse.PerspectiveMultiplyPoint3(Vector3f(x, y, -1.0f), nearPoint) ||
            !inverse.PerspectiveMultiplyPoint3(Vector3f(x, y, 1.0f), farPoint))
        {
            // A corner that cannot be unprojected gets a ray straight ahead at the far distance.
            rays[i] = Vector3f(0.0f, 0.0f, distance);
            continue;
        }
        const float span = nearPoint.z - farPoint.z;
        // Solves for the point where z is -distance. With near z -1, far z -11 and distance 6, the
        // span is 10 and t is 0.5, which gives z -6. A zero span takes the far point instead of
        // dividing by zero.
        const float t = span != 0.0f ? (distance + nearPoint.z) / span : 1.0f;
        const Vector3f point = nearPoint + (farPoint - nearPoint) * t;
        // The z is negated, so the ray carries a positive depth, 6 in that case.
        rays[i] = Vector3f(point.x, point.y, -point.z);
    }
}

RenderTexture* CollectScreenSpaceShadows(const CameraView* camera, const LightRenderData& light, RenderTexture* shadowMap, int32_t shadowType,
                                         int32_t shadowProjection, ShaderPassContext& context, RenderTextureActivationFlags renderTargetFlags)
{
    // Worked out before any exit, because it decides who owns the shadow map afterwards; a null
    // camera counts as not stereo, so its map is released.
    const bool stereo = camera != nullptr && camera->stereo;
    Material* material = CollectionMaterial();
    Shader* shader = material != nullptr ? material->GetShaderOrError() : nullptr;
    if (material == nullptr || shader == nullptr)
    {
        LogMessageOnce(String(kDisabledMessage), kLogModeWarning, 0);
        if (!stereo)
            ReleaseToPool(shadowMap);
        return nullptr;
    }
    // Must precede SetPassOfSubShader, which receives this context; SetMaskKeywords replaces these
    // keywords once the quad is drawn.
    SetShadowKeywords(context, LightType::Directional, shadowType, shadowProjection, false, false);

    GfxDevice* device = CurrentGfxDevice();
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    // Width and height -1: the current camera's pixel size. Without a camera (or a texture)
    // nothing is drawn into whatever target is active.
    RenderTexture* mask = camera != nullptr && device != nullptr && pool != nullptr
                              ? pool->GetWithParameters(-1, -1, 0, kRTFormatARGB32, kTempRequestNone, 1, 1, kRTMemorylessNone)
                              : nullptr;
    if (mask == nullptr)
    {
        if (!stereo)
            ReleaseToPool(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask, 0, -1, 0, static_cast<RenderTextureActivationFlags>(renderTargetFlags));
    device->Clear(kGfxClearColor, ColorRGBA(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);

    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);
    // Bound before the pass is set, so that the pass sees this light's map.
    material->SetTexture(FastPropertyName("_ShadowMapTexture"), shadowMap);
    // The mask is already active and cleared when the light's commands run, and the collection
    // pass is set after them.
    RunMaskEvent(light, kLightEventBeforeScreenspaceMask, context);

    const QualitySetting* quality = GetCurrentQualityLevel();
    // Without a current quality level the filter is hard.
    const bool soft = quality != nullptr && UseSoftScreenSpaceShadows(shadowType, quality->shadows, quality->shadowDistance,
                                                                      GraphicsCapabilitiesInstance().shaderCaps);
    const int32_t subShader = ChooseScreenSpaceShadowSubShader(*shader, soft, ScreenSpaceShadowsForceInverseProjection(*camera));
    const int32_t channels = material->SetPassOfSubShader(0, context, subShader, true);

    Vector3f rays[4];
    GetScreenSpaceShadowRays(*camera, rays);
    // A result of -1 skips only the quad: the mask keeps its clear colour and is still returned,
    // and the release, keywords and closing event below still happen.
    if (channels != -1)
    {
        // Same corner order as in GetScreenSpaceShadowRays; rays[i] belongs to corner i, so the
        // two tables must change together.
        static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        device->SetWorldMatrix(Matrix4x4f::identity);
        const int32_t stereoMode = device->GetSinglePassStereo();
        // A channel mask of 0 falls back to position and the two texture coordinates the loop
        // always supplies.
        device->ImmediateBegin(kPrimitiveQuads, channels != 0 ? static_cast<uint32_t>(channels) : kQuadChannels);
        for (int i = 0; i < 4; ++i)
        {
            device->ImmediateTexCoord(0, kCorners[i][0], kCorners[i][1], 0.0f);
            device->ImmediateTexCoord(1, rays[i].x, rays[i].y, rays[i].z);
            // These two single-pass stereo modes get a third coordinate set, filled with zeros.
            // The coordinates come before ImmediateVertex, which completes the corner.
            if (stereoMode == 2 || stereoMode == 3)
                device->ImmediateTexCoord(2, 0.0f, 0.0f, 0.0f);
            device->ImmediateVertex(kCorners[i][0], kCorners[i][1], kQuadDepth);
        }
        device->ImmediateEnd();
    }
    if (!stereo)
        ReleaseToPool(shadowMap);
    // The material must not keep a map that went back to the pool.
    material->SetTexture(FastPropertyName("_ShadowMapTexture"), nullptr);

    // From here the context describes light passes that read the finished mask: screen shadows on,
    // depth and cube shadows off. The closing light event already runs with this state.
    SetMaskKeywords(context, shadowType, shadowProjection);
    RunMaskEvent(light, kLightEventAfterScreenspaceMask, context);
    return mask;
}
} // namespace morix
