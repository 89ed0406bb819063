#pragma once
// Forward lighting of one renderer: which of the lights that reach it are drawn per pixel,
// which per vertex (at most four) and which are folded into its spherical harmonics, with
// cross-fades at the two role boundaries so that lights do not pop when their importance
// order changes; and the writes of that assignment into the device's built-in light values and
// the pass context's light keywords.
//
// BuildForwardLightsBlock appends one ForwardLightsBlock per renderer to a byte buffer the
// caller keeps across frames (its capacity only grows, so building allocates nothing once it
// has warmed up). A block holds pointers into the VisibleLightList it was built from: the list
// must outlive the blocks. The block's offset is returned, since a later append may move the
// buffer; read it back with GetForwardLightsBlock.
//
// Threads: blocks are built on any thread, each thread appending to its own buffer; the setup
// functions write the calling thread's device (CurrentGfxDevice) and the caller's context.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
class GfxDevice;
class ShaderPassContext;
struct AABB;
struct ProbeSamplingContext;
struct RenderNode;
struct VisibleLight;
struct VisibleLightList;

// One light of a renderer's list: its index among the visible lights and its importance. Lists
// are sorted by decreasing importance.
struct SortedLight
{
    int32_t lightIndex;
    float importance;
};

enum ForwardLightsFlags : uint8_t
{
    kForwardLightsNoVertexOrSH = 1u << 0,
    kForwardLightsVertexLit = 1u << 1,
    kForwardLightsNoPixelLights = 1u << 5,
    kForwardLightsSkipAssignment = 1u << 6,
};
constexpr int kForwardLightsSHModeShift = 2;
constexpr uint8_t kForwardLightsSHModeMask = 0x7u << kForwardLightsSHModeShift;

struct ForwardLightsSettings
{
    // ForwardLightsFlags, with the SH mode (0..7) in bits 2-4.
    uint8_t flags = 0;
    int32_t maxPixelLights = 4;
    // The caller's harmonics, used when the SH mode is 0 or 1; null reads as zero.
    const SphericalHarmonicsL2* sh = nullptr;
    // The pass's probe set, which renderers of SH modes above 1 sample; null: none.
    const ProbeSamplingContext* probes = nullptr;

    int32_t GetSHMode() const { return (flags & kForwardLightsSHModeMask) >> kForwardLightsSHModeShift; }
};

constexpr int kMaxForwardVertexLights = 4;
constexpr int kMaxVertexLitLights = 8;

// Laid out in one run of the byte buffer: this header, then the light pointers (pixel lights
// first, then vertex lights), then one occlusion factor per listed light.
struct ForwardLightsBlock
{
    float sh[SphericalHarmonicsL2::kCoefficientCount];
    int32_t shMode;
    const VisibleLight* mainLight;
    float mainLightOcclusion;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelFade;
    float vertexFade;

    int32_t GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const VisibleLight* const* GetLights() const;
    const VisibleLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    const float* GetOcclusion() const;
    float* GetOcclusion();
    // The bytes of the whole block, a multiple of 8.
    size_t GetByteSize() const { return GetByteSize(GetLightCount()); }
    static size_t GetByteSize(int32_t lightCount);

    // Vertex-lit drawing: the first eight listed lights through SetupVertexLights, each colour
    // (alpha 1) scaled by the light's vertex intensity and its occlusion.
    void SetupVertexLit(ShaderPassContext& context) const;
};

// Added to a light's importance by light culling: 0 auto, +1000 force pixel, -1000 force vertex.
float GetLightRenderModeImportanceBias(LightRenderMode renderMode);
// 25 / range².
float LightAttenuationQuadratic(float range);
// 25 / r for each of four squared ranges.
Vector4f LightAttenuationQuadratic4(const Vector4f& squaredRanges);
// 1 / (1 + 25 d² / r²) for each of four lights.
Vector4f LightAttenuation4(const Vector4f& squaredDistances, const Vector4f& squaredRanges);
// The bake category: 0 lit in real time, 1 mixed subtractive, 2 baked (and every area light).
int32_t GetLightBakeMode(const LightRenderData& light);
// 1 without multisampling, else the current quality level's anti-aliasing in 1..8.
int32_t GetQualityMSAASampleCount();
inline bool IsNonZero(int32_t value) { return value != 0; }
// The light's rectangle (viewport units) of the eye in pixels of the viewport.
void SetLightScissorRect(const Rectf perEyeRects[2], bool useEye, const RectInt& viewport, bool addOffset, GfxDevice& device);
void SetLightScissor(bool enable, const RectInt& rect, GfxDevice& device);
// A fully saturated colour of a random hue (one xorshift step) at the value.
ColorRGBA RandomHueColor(XorshiftRandomState& state, float value);
// The same hue rule on a generator seeded from the seed, value 0.5.
ColorRGBA HashedHueColor(uint32_t seed);

// Appends the block of one renderer and returns its offset in buffer. exclude drops the lights
// flagged excluded (not in vertex-lit mode); occlusionBias goes to interpolated occlusion.
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const SortedLight* sortedLights, int32_t lightCount,
                               const VisibleLightList& activeLights, const RenderNode& renderer, bool exclude,
                               const ForwardLightsSettings& settings, float occlusionBias);
inline size_t BuildForwardLightBlock(dynamic_array<uint8_t>& buffer, const SortedLight* sortedLights, int32_t lightCount,
                                     const VisibleLightList& activeLights, const RenderNode& renderer, bool exclude,
                                     const ForwardLightsSettings& settings, float occlusionBias)
{
    return BuildForwardLightsBlock(buffer, sortedLights, lightCount, activeLights, renderer, exclude, settings, occlusionBias);
}
inline const ForwardLightsBlock& GetForwardLightsBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}
inline ForwardLightsBlock& GetForwardLightsBlock(dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<ForwardLightsBlock*>(buffer.data() + offset);
}

// The baked occlusion of the main light and of every listed light of the block.
void ComputeForwardLightOcclusion(ForwardLightsBlock& block, int32_t count, const RenderNode& renderer,
                                  const ForwardLightsSettings& settings, float bias);
// One value into every listed light's factor.
void SetForwardLightOcclusion(ForwardLightsBlock& block, float value);
// The light as a directional light into the harmonics, attenuated over the renderer's bounds.
void AddLightToSH(const VisibleLight& light, const AABB& rendererBounds, SphericalHarmonicsL2& sh, float weight);

// The four vertex lights ("morix_4LightPosX0".., "morix_LightColor0"..3, "VERTEXLIGHT_ON") and
// the main light ("_WorldSpaceLightPos0", "_LightColor0", "morix_WorldToLight", its type
// keywords and cookie) of a block.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context, const LightCookieRecord* defaultSpotCookie,
                            const LightCookieRecord* defaultPointCookie);
inline void SetMainLightConstants(const ForwardLightsBlock& block, ShaderPassContext& context, const LightCookieRecord* defaultSpotCookie,
                                  const LightCookieRecord* defaultPointCookie)
{
    SetupForwardBaseLights(block, context, defaultSpotCookie, defaultPointCookie);
}
inline void SetAdditionalLightConstants(const LightRenderData& light, ShaderPassContext& context, const LightCookieRecord* cookieTexture,
                                        const LightCookieRecord* defaultSpotCookie, const LightCookieRecord* defaultPointCookie, float fade)
{
    light.SetupForwardAddLight(context, cookieTexture, defaultSpotCookie, defaultPointCookie, fade);
}
// Legacy per-vertex lighting of up to eight records, in view space.
void SetupVertexLights(int32_t count, const VertexLightRecord* records, ShaderPassContext& context);
inline void SetVertexLights(int32_t count, const VertexLightRecord* records, ShaderPassContext& context)
{
    SetupVertexLights(count, records, context);
}
inline void SetVertexLightsFromBlock(const ForwardLightsBlock& block, ShaderPassContext& context) { block.SetupVertexLit(context); }
} // namespace morix
