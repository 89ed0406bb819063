/*
 * Turns per-object lighting choices into the state of one draw: textures and the occlusion mask
 * selector go into the current device's built-in values, keywords and decode vectors into the
 * caller's pass context. For a light, the keyword step runs first and the shadow mask texture step
 * second, both deciding from the light's baking mode. The remaining functions are queries that
 * choose a sub-shader of a replacement shader and tell whether the quality level lets a pass run.
 */
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"

#include <algorithm>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
// Every lightmap is a 2D texture; the slot's accepted dimension is checked against that.
void AssignBuiltinTexture(BuiltinShaderTexture slot, int32_t textureId)
{
    GfxDevice* device = CurrentGfxDevice();
    // Without a current device the binding is skipped, while the keywords that callers set in
    // their context still change.
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    // Raised on each call, whether or not the texture id differs from the one already bound.
    values.changed = true;
    BuiltinTextureBinding& binding = values.textures[slot];
    AssignTextureToBinding(binding.textureId, binding.dimension, binding.acceptedDimension, binding.xrUsage, binding.multisampled,
                           textureId, kTexDim2D, GetBuiltinTextureParamName(slot));
}

int32_t WhiteTextureId()
{
    const Texture2D* white = BuiltinWhiteTexture();
    return white != nullptr ? static_cast<int32_t>(white->GetTextureID()) : 0;
}

void SetKeyword(ShaderPassContext& context, int keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

bool IsMixedShadowmask(const LightmapBakeMode& mode)
{
    return mode.lightmapBakeType == kLightmapBakeMixed && mode.mixedLightingMode == kMixedLightingShadowmask;
}

int32_t FindSubShaderOfReplacement(const Shader* replacement, int32_t tagId, int32_t value)
{
    // A value of 0 or less means that the object has no such tag, so nothing can match and the
    // object is not drawn.
    if (value <= 0)
        return -1;
    return replacement->FindSubShaderWithTag(tagId, value);
}

int32_t OwnTagValue(const Shader* shader, int32_t tagId)
{
    // A missing shader or runtime reads as 0, which the callers treat like an unset tag.
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->FindTagValue(tagId, false) : 0;
}
} // namespace

LightmapTextureEntry LightmapTable::GetStatic(uint16_t index) const
{
    // The index is unsigned, so checking the upper end is enough: with a count of 3, index 2 is
    // the last one read and index 3 gives zero ids.
    return staticEntries != nullptr && index < staticCount ? staticEntries[index] : LightmapTextureEntry();
}

LightmapTextureEntry LightmapTable::GetDynamic(uint16_t index) const
{
    return dynamicEntries != nullptr && index < dynamicCount ? dynamicEntries[index] : LightmapTextureEntry();
}

void SetupObjectLightmaps(const LightmapTable& table, LightmapIndices indices, ShaderPassContext& context)
{
    const bool hasStatic = IsLightmapIndexSet(indices.staticIndex);
    const bool hasDynamic = IsLightmapIndexSet(indices.dynamicIndex);
    // Just the keywords are cleared here; the lightmap textures bound for an earlier object stay
    // in the device.
    if (!hasStatic && !hasDynamic)
    {
        context.keywords.Disable(kShaderKeywordDirLightmapCombined);
        context.keywords.Disable(kShaderKeywordLightmapOn);
        context.keywords.Disable(kShaderKeywordDynamicLightmapOn);
        return;
    }
    // The context may still hold the keywords of the previous object, so each one is written both
    // ways. A directional value of 1 with mode 0 turns this one on; mode 2, or a directional value
    // of 2, turns it off.
    SetKeyword(context, kShaderKeywordDirLightmapCombined, table.directionalityMode != 2 && table.directional == 1);
    SetKeyword(context, kShaderKeywordLightmapOn, hasStatic);
    if (hasStatic)
    {
        const LightmapTextureEntry entry = table.GetStatic(indices.staticIndex);
        AssignBuiltinTexture(kShaderTexLightmap, entry.lightmap);
        AssignBuiltinTexture(kShaderTexLightmapInd, entry.directional);
    }
    SetKeyword(context, kShaderKeywordDynamicLightmapOn, hasDynamic);
    if (hasDynamic)
    {
        const LightmapTextureEntry entry = table.GetDynamic(indices.dynamicIndex);
        AssignBuiltinTexture(kShaderTexDynamicLightmap, entry.lightmap);
        // With a directional value of 0 the slot keeps the texture that was bound before.
        if (table.directional != 0)
            AssignBuiltinTexture(kShaderTexDynamicDirectionality, entry.directional);
    }
}

void SetupShadowMaskTexture(bool enabled, const LightmapTable& table, LightmapIndices indices, ShaderPassContext& context)
{
    int32_t textureId = 0;
    if (enabled)
    {
        context.keywords.Enable(kShaderKeywordShadowsShadowmask);
        // An unset static index (0xFFFF) lies past the count of any ordinary table, so it yields
        // id 0 and falls back to white, as does an entry without a mask.
        textureId = table.GetStatic(indices.staticIndex).shadowMask;
        if (textureId == 0)
            textureId = WhiteTextureId();
    }
    else
    {
        context.keywords.Disable(kShaderKeywordShadowsShadowmask);
        textureId = WhiteTextureId();
    }
    AssignBuiltinTexture(kShaderTexShadowMask, textureId);
}

void SetupLightShadowMaskKeywords(bool mixing, const LightRenderData& light, ShaderPassContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    const int32_t channel = light.bakingOutput.occlusionMaskChannel;
    // Channel 2, for example, gives the selector (0, 0, 1, 0). A channel outside 0 to 3 writes
    // nothing at this point.
    if (channel >= 0 && channel < 4 && device != nullptr)
    {
        Vector4f selector(0.0f, 0.0f, 0.0f, 0.0f);
        selector[channel] = 1.0f;
        device->GetBuiltinParamValues().GetWritableVector(kShaderVecOcclusionMaskSelector) = selector;
    }
    // A mixed shadow-mask light returns from here, which keeps the selector of its own channel.
    if (IsMixedShadowmask(light.GetBakingMode()))
    {
        context.keywords.Enable(kShaderKeywordShadowsShadowmask);
        SetKeyword(context, kShaderKeywordLightmapShadowMixing, mixing);
        return;
    }
    // For other lights this replaces what the channel wrote above, so their selector ends as (1,
    // 0, 0, 0) whatever their channel is.
    if (device != nullptr)
        device->GetBuiltinParamValues().GetWritableVector(kShaderVecOcclusionMaskSelector) = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    context.keywords.Disable(kShaderKeywordShadowsShadowmask);
    // The mixing argument plays no part on this path; the light's own bake mode decides.
    SetKeyword(context, kShaderKeywordLightmapShadowMixing, GetLightBakeMode(light) != 0);
}

void SetupLightShadowMask(bool mixing, const LightRenderData& light, const LightmapTable& table, LightmapIndices indices,
                          ShaderPassContext& context)
{
    SetupLightShadowMaskKeywords(mixing, light, context);
    // The texture step writes the shadow-mask keyword again. It has to use the same test as the
    // keyword step, or it would undo that step's choice.
    SetupShadowMaskTexture(IsMixedShadowmask(light.GetBakingMode()), table, indices, context);
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context)
{
    // Function-local statics resolve the two names once, on the first call, and reuse the ids
    // afterwards.
    static const int32_t s_StaticName = FastPropertyName("morix_Lightmap_HDR").GetId();
    static const int32_t s_DynamicName = FastPropertyName("morix_DynamicLightmap_HDR").GetId();
    context.properties.SetVector(s_StaticName, staticDecode, kShaderPropertyFlagsNone);
    context.properties.SetVector(s_DynamicName, dynamicDecode, kShaderPropertyFlagsNone);
}

int32_t GetReplacementSubShaderIndex(const Shader* shader, const ReplacementShader& replacement,
                                     const SharedMaterialData::TagPair* overrides, size_t overrideCount)
{
    if (replacement.shader == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // A replacement without a tag draws each object with its first sub-shader.
    if (replacement.tagId <= 0)
        return 0;
    int32_t value = 0;
    if (overrides != nullptr)
    {
        const SharedMaterialData::TagPair* end = overrides + overrideCount;
        // The binary search relies on the pairs being sorted by tag. Among tags 3, 7 and 9, a
        // search for 7 stops on its pair, while a search for 8 stops on 9 and is turned down by
        // the equality test below.
        const SharedMaterialData::TagPair* found = std::lower_bound(
            overrides, end, replacement.tagId, [](const SharedMaterialData::TagPair& pair, int32_t tag) { return pair.tag < tag; });
        if (found != end && found->tag == replacement.tagId)
            value = found->value;
    }
    // An override of 0 or less counts as absent, so the material cannot use it to hide the
    // shader's own tag value.
    if (value <= 0)
        value = OwnTagValue(shader, replacement.tagId);
    return FindSubShaderOfReplacement(replacement.shader, replacement.tagId, value);
}

int32_t GetReplacementSubShaderIndexNoOverrides(const Shader* shader, const Shader* replacement, int32_t tagId, int32_t tagValue)
{
    if (replacement == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    if (tagId <= 0)
        return 0;
    if (tagValue <= 0)
        tagValue = OwnTagValue(shader, tagId);
    return FindSubShaderOfReplacement(replacement, tagId, tagValue);
}

bool IsSoftVegetationEnabled()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    // Without a current quality level, soft vegetation counts as off.
    return level != nullptr && level->softVegetation != 0;
}

bool IsPassEnabledByQuality(int32_t passIndex, const Material& material)
{
    const Shader* shader = material.GetShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    // Where no pass can be looked up, the answer is true: a missing shader or runtime, or an index
    // out of range, does not switch a pass off.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return true;
    const SubShader& subShader = runtime->GetActiveSubShader();
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return true;
    const ShaderPass* pass = subShader.GetPass(passIndex);
    if (pass == nullptr || (pass->GetFlags() & kShaderPassFlagSoftVegetation) == 0)
        return true;
    return IsSoftVegetationEnabled();
}
} // namespace morix
