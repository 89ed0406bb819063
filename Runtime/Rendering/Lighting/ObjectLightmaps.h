#pragma once
// What drawing sets up per object beside its material: the object's lightmaps and shadow mask as built-in textures with their keywords, a light's
// shadow-mask channel and mixing keywords, the lightmap decode values, the replacement
// sub-shader an object draws with, and whether a pass is on at the current quality level.
//
// Built-in textures go into the calling thread's device (CurrentGfxDevice); keywords and
// properties into the caller's pass context. Threads: the thread that records the draw.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector4.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"

namespace morix
{
class Material;
class Matrix4x4f;
class Shader;
class ShaderPassContext;
struct LightRenderData;

// False for the two reserved values that mean "no lightmap" (0xFFFE and 0xFFFF).
inline bool IsLightmapIndexSet(uint16_t index) { return index != 0xFFFE && index != 0xFFFF; }

// The three device texture ids of one lightmap: colour, directionality and shadow mask (of a
// realtime entry: lightmap, directionality and a third map).
struct LightmapTextureEntry
{
    int32_t lightmap = 0;
    int32_t directional = 0;
    int32_t shadowMask = 0;
};

// The lightmap table as the lightmap settings hold it for drawing.
struct LightmapTable
{
    // 2 keeps "DIRLIGHTMAP_COMBINED" off.
    int32_t directionalityMode = 0;
    // 1 turns "DIRLIGHTMAP_COMBINED" on; non-zero binds the dynamic directionality map.
    int32_t directional = 0;
    const LightmapTextureEntry* staticEntries = nullptr;
    int32_t staticCount = 0;
    const LightmapTextureEntry* dynamicEntries = nullptr;
    int32_t dynamicCount = 0;

    // An index at or past the count reads as an all-zero entry.
    LightmapTextureEntry GetStatic(uint16_t index) const;
    LightmapTextureEntry GetDynamic(uint16_t index) const;
};

// A renderer's {static, dynamic} lightmap indices.
struct LightmapIndices
{
    uint16_t staticIndex = 0xFFFF;
    uint16_t dynamicIndex = 0xFFFF;
};

// "LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON" and the lightmap textures.
void SetupObjectLightmaps(const LightmapTable& table, LightmapIndices indices, ShaderPassContext& context);
inline void SetLightmapKeywords(const LightmapTable& table, LightmapIndices indices, ShaderPassContext& context)
{
    SetupObjectLightmaps(table, indices, context);
}
// "SHADOWS_SHADOWMASK" and "morix_ShadowMask" (the white texture when off or missing).
void SetupShadowMaskTexture(bool enabled, const LightmapTable& table, LightmapIndices indices, ShaderPassContext& context);
// "morix_OcclusionMaskSelector", "SHADOWS_SHADOWMASK" and "LIGHTMAP_SHADOW_MIXING" of a light.
void SetupLightShadowMaskKeywords(bool mixing, const LightRenderData& light, ShaderPassContext& context);
// The keywords above, then the shadow mask, on exactly for a mixed shadow-mask light.
void SetupLightShadowMask(bool mixing, const LightRenderData& light, const LightmapTable& table, LightmapIndices indices,
                          ShaderPassContext& context);
inline void SetLightShadowMaskChannel(bool mixing, const LightRenderData& light, const LightmapTable& table, LightmapIndices indices,
                                      ShaderPassContext& context)
{
    SetupLightShadowMask(mixing, light, table, indices, context);
}
// "morix_Lightmap_HDR" and "morix_DynamicLightmap_HDR" into the context's properties.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context);
inline void SetLightmapGlobals(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context)
{
    SetLightmapDecodeValues(staticDecode, dynamicDecode, context);
}

// The shader a camera replaces objects' shaders with, and the tag that picks its sub-shader.
struct ReplacementShader
{
    const Shader* shader = nullptr;
    int32_t tagId = 0;
};
// The sub-shader of the replacement an object draws with (-1: not drawn); the object's own
// active sub-shader without a replacement. overrides: the material's {tag, value} pairs sorted
// by tag.
int32_t GetReplacementSubShaderIndex(const Shader* shader, const ReplacementShader& replacement,
                                     const SharedMaterialData::TagPair* overrides, size_t overrideCount);
// tagValue 0 or less: the object shader's own value of the tag.
int32_t GetReplacementSubShaderIndexNoOverrides(const Shader* shader, const Shader* replacement, int32_t tagId, int32_t tagValue);

// The current quality level's "softVegetation".
bool IsSoftVegetationEnabled();
// False only for a pass that requires soft vegetation while the quality level has it off.
bool IsPassEnabledByQuality(int32_t passIndex, const Material& material);
} // namespace morix
