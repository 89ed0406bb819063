/*
 * Collects the lights whose shadows visible objects take, and writes the values a shader needs to
 * sample a light's shadow map. Each receiver either widens the bounds already recorded for its
 * light or adds a new record, and the merged bounds, slightly enlarged, then serve to prepare the
 * map. A per-camera cache keeps at most one finished map per light. Before a draw, the map's
 * matrix, texture, fade and sample offsets go partly into the pass context and partly into the
 * device's builtin values, so both must belong to the same draw.
 */
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"

#include <algorithm>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"

namespace morix
{
namespace
{
// Slots in the builtin vector table. The shadow offsets take four slots in a row, 48 to 51,
// directly below the shadow data at 52.
enum ShadowBuiltinVector : int32_t
{
    kVectorLightPositionRange = 42,
    kVectorLightProjectionParams = 43,
    kVectorLightmapFade = 45,
    kVectorShadowOffsets0 = 48,
    kVectorLightShadowData = 52,
};
constexpr int32_t kMatrixWorldToShadow0 = 6;

// The index is cast without a range check, so pass only slots from the enum above, plus 0 to 3 for
// the offsets.
Vector4f& Writable(BuiltinShaderParamValues& values, int32_t index)
{
    return values.GetWritableVector(static_cast<BuiltinShaderVector>(index));
}
} // namespace

void FillLightTextureInfo(LightTextureInfo& info, const Texture* texture)
{
    // Only the id is cleared; the other fields keep what they held. Read them only when textureId
    // is not 0.
    if (texture == nullptr)
    {
        info.textureId = 0;
        return;
    }
    info.textureId = static_cast<int32_t>(texture->GetTextureID());
    info.dimension = static_cast<int32_t>(texture->GetDimension());
    info.secondValue = texture->GetXRUsage();
    info.thirdValue = texture->IsBoundMultisampled() ? 1 : 0;
    info.texelSizeX = texture->GetTexelSizeX();
    info.texelSizeY = texture->GetTexelSizeY();
    info.width = texture->GetDataWidth();
    info.height = texture->GetDataHeight();
    info.decodeValues = GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace());
}

// The pointer leads into the cache's own map and must not be kept past Clear.
const CameraShadowMapEntry* CameraShadowMapCache::Find(InstanceID light) const
{
    const auto found = m_Entries.find(light);
    return found != m_Entries.end() ? &found->second : nullptr;
}

// Never replaces: a second map for the same light returns false and the first one stays. The
// rejected map is not in the cache, so Clear will not release it.
bool CameraShadowMapCache::Store(InstanceID light, const CameraShadowMapEntry& entry) { return m_Entries.emplace(light, entry).second; }

void CameraShadowMapCache::Clear(void (*release)(RenderTexture* texture))
{
    // Textures are released before the map is emptied, since the entries hold the pointers. With a
    // null `release` the entries are dropped and their textures left alone.
    if (release != nullptr)
        for (auto& [light, entry] : m_Entries)
            if (entry.shadowMap != nullptr)
                release(entry.shadowMap);
    m_Entries.clear();
}

// Returns true when the light has a record after the call. The distance test applies only to a
// light's first receiver; later ones just widen the box.
bool AddShadowReceiver(const AABB& receiverBounds, const VisibleLight& light, const Matrix4x4f& worldToCamera,
                       dynamic_array<ForwardShadowLight>& lights, float shadowDistance)
{
    const Vector3f low = receiverBounds.GetMin();
    const Vector3f high = receiverBounds.GetMax();
    for (ForwardShadowLight& record : lights)
    {
        // Lights are told apart by address, so the VisibleLight objects must stay in place while
        // the records are in use.
        if (record.light != &light)
            continue;
        record.receiverMin =
            Vector3f(std::min(record.receiverMin.x, low.x), std::min(record.receiverMin.y, low.y), std::min(record.receiverMin.z, low.z));
        record.receiverMax = Vector3f(std::max(record.receiverMax.x, high.x), std::max(record.receiverMax.y, high.y),
                                      std::max(record.receiverMax.z, high.z));
        return true;
    }
    if (light.lightData == nullptr)
        return false;
    if (light.lightData->type != LightType::Directional)
    {
        const Vector3f p = light.lightData->GetPosition();
        // Only the third row of the matrix is needed, as the test uses nothing but depth.
        const float cameraZ =
            worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3);
        // Cameras look down -z: the distance in front is -z.
        if (-cameraZ - light.lightData->GetEffectiveRange() > shadowDistance)
            return false;
    }
    ForwardShadowLight record;
    record.light = &light;
    record.receiverMin = low;
    record.receiverMax = high;
    lights.push_back(record);
    return true;
}

AABB GetShadowPreparationBounds(const ForwardShadowLight& light)
{
    // Gives flat receivers some thickness: a plane at y = 2 becomes a box from 1.99 to 2.01. The
    // result is stored as centre and half size.
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    const Vector3f low = light.receiverMin - grow;
    const Vector3f high = light.receiverMax + grow;
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

float ComputeLightBlockFade(bool usesProxyVolume, bool lightmapsUseShadowMask, int32_t shadowmaskMode, float distance, float fadeScale,
                            float fadeOffset)
{
    if (usesProxyVolume)
        return 1.0f;
    // With scale 0.1 and offset -4 the fade is 1 up to distance 40, 0.5 at 45 and 0 from 50 on.
    if (lightmapsUseShadowMask && shadowmaskMode == 1)
        return 1.0f - std::clamp(distance * fadeScale + fadeOffset, 0.0f, 1.0f);
    return 0.0f;
}

Vector4f ComputeShadowFadeVector(float strength, const ForwardShadowFadeInputs& inputs)
{
    Vector4f fade;
    CalculateLightShadowFade(inputs.farPlane, fade, strength, inputs.shadowDistance, inputs.fadeDistance);
    return fade;
}

// Sets everything for one light and returns true on every path. The point-light vectors are
// written for point lights only; for other types those slots keep their old values.
bool SetForwardLightShadowConstants(const ForwardShadowFadeInputs& inputs, const LightRenderData& light, const LightTextureInfo& shadowMap,
                                    const Matrix4x4f& worldToShadow, ShaderPassContext& context, BuiltinShaderParamValues& values)
{
    values.GetWritableMatrix(static_cast<BuiltinShaderMatrix>(kMatrixWorldToShadow0)) = worldToShadow;
    static const FastPropertyName shadowMapName("_ShadowMapTexture");
    context.properties.SetTextureId(shadowMapName.GetId(), shadowMap.textureId, static_cast<TextureDimension>(shadowMap.dimension),
                                    shadowMap.secondValue);

    if (light.type == LightType::Point)
    {
        const Vector3f position = light.GetPosition();
        const float range = light.range;
        // The fourth component is the reciprocal of the range, or 0 for a range of 0 to avoid the
        // division.
        Writable(values, kVectorLightPositionRange) = Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f);
        const float f = 1.01f * range;
        // The near plane is one hundredth of the range, capped at 0.1, unless the light's own is
        // larger. For range 10 and an own near plane of 0.05, n is 0.1, f is 10.1 and depth is
        // -10, which gives -1.01 and -0.101. Range 0 with near plane 0 makes depth 0, hence the
        // test below.
        const float n = std::max(std::min(0.1f, 0.01f * range), light.shadows.m_NearPlane);
        const float depth = n - f;
        Writable(values, kVectorLightProjectionParams) = depth != 0.0f ? Vector4f(f / depth, n * f / depth, light.shadows.m_Bias, 0.97f)
                                                                       : Vector4f(0.0f, 0.0f, light.shadows.m_Bias, 0.97f);
    }

    const Vector4f fade = ComputeShadowFadeVector(light.shadows.m_Strength, inputs);
    // Both slots carry the same fade and have to change together.
    Writable(values, kVectorLightShadowData) = fade;
    Writable(values, kVectorLightmapFade) = fade;

    // Half a texel in each direction: a width of 1024 gives about 0.00049. The four vectors are
    // the corners around the sample point; with an unknown size they all fall together at 0.
    const float h = shadowMap.width > 0 ? 0.5f / static_cast<float>(shadowMap.width) : 0.0f;
    const float v = shadowMap.height > 0 ? 0.5f / static_cast<float>(shadowMap.height) : 0.0f;
    Writable(values, kVectorShadowOffsets0 + 0) = Vector4f(-h, -v, 0, 0);
    Writable(values, kVectorShadowOffsets0 + 1) = Vector4f(h, -v, 0, 0);
    Writable(values, kVectorShadowOffsets0 + 2) = Vector4f(-h, v, 0, 0);
    Writable(values, kVectorShadowOffsets0 + 3) = Vector4f(h, v, 0, 0);
    return true;
}
} // namespace morix
