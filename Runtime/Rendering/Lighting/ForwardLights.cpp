/*
 * Splits the lights that reach one renderer, sorted by importance, into a main light, per-pixel
 * lights, per-vertex lights and a spherical harmonics remainder, and later loads the result into
 * shader parameters. BuildForwardLightsBlock gathers the roles on the stack, then appends one
 * variable-sized block to a shared byte buffer and returns its offset. The block stores pointers
 * into the visible light list, so that list must stay in place until the block has been used.
 * SetupForwardBaseLights and ForwardLightsBlock::SetupVertexLit read a block back, turn its fades
 * and occlusion factors into colour weights and set the matching keywords. The rest are small
 * helpers for attenuation, scissor rectangles, bake modes and debug-like hue colours.
 */
#include "Runtime/Rendering/Lighting/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
namespace
{
constexpr float kFadeSpreadLimit = 1000.0f;
// Rounded up to 8 bytes because the light pointers start right behind the header and need their
// alignment.
constexpr size_t kBlockHeaderSize = (sizeof(ForwardLightsBlock) + 7u) & ~size_t(7u);

const LightRenderData& DataOf(const VisibleLight& light) { return *light.lightData; }

// Where a light list may be copied without its excluded lights; lists longer than this take a
// temporary block.
constexpr int kInlineLightCount = 64;

float ClampFade(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The fade of the light at sorted index b between its neighbours, 1 when none applies.
bool ComputeBoundaryFade(const SortedLight* lights, int32_t count, int32_t b, float& fade)
{
    // A fade needs a neighbour on both sides, so the first and last lights never fade, and neither
    // does the index -1 that stands for no boundary. On false the output is left untouched, which
    // is why callers preset it to 1.
    if (b < 1 || b >= count - 1)
        return false;
    // Neighbours 1000 or more apart get no fade; the render mode biases below have that same size.
    // The negated comparison also turns away a NaN spread.
    const float spread = lights[b - 1].importance - lights[b + 1].importance;
    if (!(spread < kFadeSpreadLimit))
        return false;
    // Importances 5, 3 and 1 give (3 - 1) / 4.001, about 0.5. The fade nears 1 when the light is
    // as important as the one before it and reaches 0 when it ties with the one after it, so
    // lights swap roles without a jump. The 0.001 avoids dividing by zero when all three are
    // equal.
    fade = ClampFade((lights[b].importance - lights[b + 1].importance) / (spread + 0.001f));
    return true;
}

float OcclusionOf(const VisibleLight* light, const RenderNode& renderer, const ForwardLightsSettings& settings, float bias)
{
    // Without the pass's probe set every factor is 1.
    if (light == nullptr || light->occlusionMaskChannel < 0 || settings.probes == nullptr)
        return 1.0f;
    return GetNodeProbeOcclusion(*settings.probes, renderer, light->occlusionMaskChannel, bias);
}

BuiltinShaderParamValues* CurrentBuiltinValues()
{
    // Null without a current device; callers then skip the parameter writes but still set
    // keywords.
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}
} // namespace

const VisibleLight* const* ForwardLightsBlock::GetLights() const
{
    // The array lies outside the struct, in the buffer bytes behind the header, so a block is only
    // usable inside an allocation of GetByteSize bytes and cannot be copied by value.
    return reinterpret_cast<const VisibleLight* const*>(reinterpret_cast<const uint8_t*>(this) + kBlockHeaderSize);
}

// The factors follow the last pointer, so their address depends on the light count. Both counts
// must be written before this is called, and changing them later would move the array.
const float* ForwardLightsBlock::GetOcclusion() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }

float* ForwardLightsBlock::GetOcclusion() { return const_cast<float*>(static_cast<const ForwardLightsBlock*>(this)->GetOcclusion()); }

size_t ForwardLightsBlock::GetByteSize(int32_t lightCount)
{
    const size_t count = static_cast<size_t>(std::max(lightCount, 0));
    // With 8-byte pointers, three lights need 3 * (8 + 4) = 36 bytes, rounded up to 40 behind the
    // header. The rounding keeps the next block appended to the buffer aligned.
    return (kBlockHeaderSize + count * (sizeof(const VisibleLight*) + sizeof(float)) + 7u) & ~size_t(7u);
}

float GetLightRenderModeImportanceBias(LightRenderMode renderMode)
{
    switch (renderMode)
    {
        case kLightRenderModeForcePixel: return kFadeSpreadLimit;
        case kLightRenderModeForceVertex: return -kFadeSpreadLimit;
        default: return 0.0f;
    }
}

// The factor k in 1 / (1 + k * d * d). A range of 10 gives 0.25, and at the full range the light
// is down to 1/26 whatever the range is. The range must not be zero.
float LightAttenuationQuadratic(float range) { return 25.0f / (range * range); }

Vector4f LightAttenuationQuadratic4(const Vector4f& squaredRanges)
{
    return Vector4f(25.0f / squaredRanges.x, 25.0f / squaredRanges.y, 25.0f / squaredRanges.z, 25.0f / squaredRanges.w);
}

Vector4f LightAttenuation4(const Vector4f& d2, const Vector4f& r2)
{
    // Four lights at once, one per component, from squared distances and squared ranges; equal
    // values give 1/26.
    return Vector4f(1.0f / (1.0f + 25.0f * d2.x / r2.x), 1.0f / (1.0f + 25.0f * d2.y / r2.y), 1.0f / (1.0f + 25.0f * d2.z / r2.z),
                    1.0f / (1.0f + 25.0f * d2.w / r2.w));
}

int32_t GetLightBakeMode(const LightRenderData& light)
{
    // Area lights count as fully baked whatever their own baking mode says.
    if (light.type == LightType::Area)
        return 2;
    const LightmapBakeMode mode = light.GetBakingMode();
    switch (mode.lightmapBakeType)
    {
        // Of the mixed lights only the subtractive ones get a mode of their own, 1; the others
        // share 0 with the lights that are not baked.
        case kLightmapBakeMixed: return mode.mixedLightingMode == kMixedLightingSubtractive ? 1 : 0;
        case kLightmapBakeBaked: return 2;
        default: return 0;
    }
}

int32_t GetQualityMSAASampleCount()
{
    if (!GraphicsCapabilitiesInstance().hasMultiSample)
        return 1;
    const QualitySetting* level = GetCurrentQualityLevel();
    // The clamp turns a quality setting of 0 into one sample.
    return std::clamp(level != nullptr ? level->antiAliasing : 1, 1, 8);
}

void SetLightScissorRect(const Rectf perEyeRects[2], bool useEye, const RectInt& viewport, bool addOffset, GfxDevice& device)
{
    // Clamped because the rectangle array has just two entries; without per-eye use the first one
    // serves.
    const int eye = useEye ? std::clamp(int(device.GetStereoActiveEye()), 0, 1) : 0;
    const Rectf& source = perEyeRects[eye];
    // The source rectangle is in fractions of the viewport: x 0.25 in a viewport 800 wide becomes
    // pixel 200.
    Rectf rect(source.x * static_cast<float>(viewport.width), source.y * static_cast<float>(viewport.height),
               source.width * static_cast<float>(viewport.width), source.height * static_cast<float>(viewport.height));
    // Without the offset the rectangle stays relative to the viewport's corner instead of the
    // render target's.
    if (addOffset)
    {
        rect.x += static_cast<float>(viewport.x);
        rect.y += static_cast<float>(viewport.y);
    }
    device.SetScissorRect(RectRoundToInt(rect));
}

void SetLightScissor(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

namespace
{
ColorRGBA HueToColor(uint32_t word, float value)
{
    // The low 23 bits scaled by about 2^-23 give a fraction of the colour circle. The word
    // 0x400000 is one half, so hue 180, sector 3 and f near 0, which gives cyan.
    const float hue = static_cast<float>(word & 0x7FFFFFu) * 1.192093e-7f * 360.0f;
    const float sector = hue / 60.0f;
    // The largest words can round up to sector 6. The clamp keeps them in the last case with f at
    // 1, which is red and so joins up with hue 0.
    const int index = std::clamp(static_cast<int>(sector), 0, 5);
    const float f = sector - static_cast<float>(index);
    const float rising = value * f;
    const float falling = value * (1.0f - f);
    switch (index)
    {
        case 0: return ColorRGBA(value, rising, 0.0f, 1.0f);
        case 1: return ColorRGBA(falling, value, 0.0f, 1.0f);
        case 2: return ColorRGBA(0.0f, value, rising, 1.0f);
        case 3: return ColorRGBA(0.0f, falling, value, 1.0f);
        case 4: return ColorRGBA(rising, 0.0f, value, 1.0f);
        default: return ColorRGBA(value, 0.0f, falling, 1.0f);
    }
}

uint32_t XorshiftStep(XorshiftRandomState& state)
{
    // One step of the xorshift generator with 128 bits of state. A state of four zeros would yield
    // zero forever, so a seed must set at least one bit.
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}
} // namespace

// Advances the caller's state by one step, so successive calls walk through a repeatable sequence.
ColorRGBA RandomHueColor(XorshiftRandomState& state, float value) { return HueToColor(XorshiftStep(state), value); }

ColorRGBA HashedHueColor(uint32_t seed)
{
    // Each word is derived from the one before with wrapping 32-bit arithmetic. The added constant
    // keeps the state from being all zero even for seed 0, and equal seeds give equal colours.
    XorshiftRandomState state{seed, seed * 1790253981u + 1900727103u, 0u, 0u};
    state.z = state.y * 1790253981u + 1900727103u;
    state.w = state.z * 1790253981u + 1900727103u;
    return HueToColor(XorshiftStep(state), 0.5f);
}

void AddLightToSH(const VisibleLight& light, const AABB& rendererBounds, SphericalHarmonicsL2& sh, float weight)
{
    const LightRenderData& data = DataOf(light);
    Vector3f direction;
    ColorRGBA color = data.finalColor;
    if (data.type == LightType::Directional)
    {
        direction = -data.GetForward();
    }
    else
    {
        // A local light is treated as a directional one seen from the centre of the bounds, since
        // harmonics hold no position.
        const Vector3f toLight = data.GetPosition() - rendererBounds.GetCenter();
        const float distanceSquared = SqrMagnitude(toLight);
        // A light sitting at the centre has no direction; zero avoids a division by zero.
        direction = distanceSquared < 1e-30f ? Vector3f(0.0f, 0.0f, 0.0f) : toLight / std::sqrt(distanceSquared);
        const float range = data.GetEffectiveRange();
        const float rangeSquared = range * range;
        const float extentSquared = SqrMagnitude(rendererBounds.GetExtent());
        // The distance counts as no shorter than the bounds' extent, so a light inside a large
        // renderer does not light all of it at full strength.
        float attenuation = 1.0f / (25.0f / rangeSquared * std::max(distanceSquared, extentSquared) + 1.0f);
        // A light smaller than the renderer reaches only part of it and is dimmed again. Range 2,
        // squared extent 16 and distance 0 give 1/101, times 4/16.
        if (rangeSquared < extentSquared)
            attenuation *= rangeSquared / extentSquared;
        color = ColorRGBA(color.r * attenuation, color.g * attenuation, color.b * attenuation, color.a * attenuation);
    }
    sh.AddDirectionalLight(direction, ColorRGBA(color.r * weight, color.g * weight, color.b * weight, color.a * weight));
}

void ComputeForwardLightOcclusion(ForwardLightsBlock& block, int32_t count, const RenderNode& renderer,
                                  const ForwardLightsSettings& settings, float bias)
{
    // The main light is not in the block's list and has its own factor. The pointers must already
    // be written, and count must not exceed the number of lights listed.
    block.mainLightOcclusion = OcclusionOf(block.mainLight, renderer, settings, bias);
    const VisibleLight* const* lights = block.GetLights();
    float* occlusion = block.GetOcclusion();
    for (int32_t i = 0; i < count; ++i)
        occlusion[i] = OcclusionOf(lights[i], renderer, settings, bias);
}

void SetForwardLightOcclusion(ForwardLightsBlock& block, float value)
{
    // Covers the listed lights only; the main light's factor stays at the 1 given when the block
    // was written.
    float* occlusion = block.GetOcclusion();
    for (int32_t i = 0, count = block.GetLightCount(); i < count; ++i)
        occlusion[i] = value;
}

namespace
{
// The lights' roles in a block being built: its pixel and vertex lights, the main light, the
// two fades and the harmonics the rest add up to.
struct ForwardLightRoles
{
    // Storage belongs to the builder and needs room for every light, because forced pixel lights
    // are not held to the limit.
    const VisibleLight** pixel = nullptr;
    // Not initialised; only the first vertexCount entries are valid.
    const VisibleLight* vertex[kMaxVertexLitLights + 1];
    int32_t pixelCount = 0;
    int32_t vertexCount = 0;
    const VisibleLight* mainLight = nullptr;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;
    SphericalHarmonicsL2 sh;
};

// 1. The sorted lights without the excluded ones, copied into copy (or heapCopy when more
// than fit); lightCount becomes the number kept.
const SortedLight* WithoutExcludedLights(const SortedLight* sortedLights, int32_t& lightCount, const VisibleLight* entries,
                                         SortedLight* copy, dynamic_array<SortedLight>& heapCopy)
{
    if (lightCount > kInlineLightCount)
    {
        // The storage is the caller's, since the returned pointer may lead into it.
        heapCopy.resize_uninitialized(static_cast<size_t>(lightCount));
        copy = heapCopy.data();
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < lightCount; ++i)
    {
        // Order is kept, so the list stays sorted and the fades compare only lights that take
        // part.
        if (!entries[sortedLights[i].lightIndex].isExcluded)
            copy[kept++] = sortedLights[i];
    }
    lightCount = kept;
    return copy;
}

// 4. to 7. The roles of a forward (not vertex-lit) renderer's lights: the main light, then in
// importance order the pixel lights up to the limit, the vertex lights and the harmonics,
// with the fades at the two boundaries.
void AssignForwardLightRoles(const SortedLight* lights, int32_t lightCount, const VisibleLightList& activeLights,
                             const RenderNode& renderer, const ForwardLightsSettings& settings, NodeLightingMode shMode,
                             ForwardLightRoles& roles)
{
    const VisibleLight* entries = activeLights.entries.data();
    // 4. The scene's main light when it reaches the renderer's layer.
    if (activeLights.hasMainLight && !activeLights.entries.empty())
    {
        const VisibleLight& candidate = entries[0];
        // A cookie rules a light out as main light here. The mask with 31 keeps the shift within
        // the 32 bits.
        if ((static_cast<uint32_t>(candidate.cullingMask) & (1u << (renderer.layer & 31))) != 0 && !candidate.hasCookie)
            roles.mainLight = &candidate;
    }
    // The same mode test decides in BuildForwardLightsBlock whether probe lighting and occlusion
    // are computed, so the pass's harmonics and the renderer's probe are not both summed.
    if (shMode <= 1 && settings.sh != nullptr)
        roles.sh = *settings.sh;

    // 5. Roles in importance order.
    int32_t boundary = -1;
    // With this flag, lights that miss a pixel slot are dropped instead of going to vertex slots
    // or harmonics.
    const bool addToSH = (settings.flags & kForwardLightsNoVertexOrSH) == 0;
    // Skipping leaves the lists empty, but a main light chosen above stays.
    if ((settings.flags & kForwardLightsSkipAssignment) == 0)
    {
        for (int32_t i = 0; i < lightCount; ++i)
        {
            const VisibleLight& light = entries[lights[i].lightIndex];
            const int32_t mode = light.renderMode;
            const bool directional = light.lightType == static_cast<int32_t>(LightType::Directional);
            // Without a scene main light, the first fitting directional light in importance order
            // takes the part and uses up no pixel slot.
            if (roles.mainLight == nullptr && directional && mode != kLightRenderModeForceVertex && !light.hasCookie)
            {
                roles.mainLight = &light;
                continue;
            }
            // The scene's main light is entry 0. It never takes a pixel, vertex or harmonics role,
            // so it is not added a second time.
            if (lights[i].lightIndex == 0 && activeLights.hasMainLight)
                continue;
            // Forced pixel lights ignore the limit but still count towards it: with a limit of 2
            // and two forced lights ahead, an automatic light gets no slot.
            const bool pixelCandidate =
                mode == kLightRenderModeForcePixel || (mode == kLightRenderModeAuto && roles.pixelCount < settings.maxPixelLights);
            if (pixelCandidate && (settings.flags & kForwardLightsNoPixelLights) == 0)
            {
                roles.pixel[roles.pixelCount++] = &light;
                // Remembers the sorted index of the automatic light that filled the last slot. A
                // forced light filling it sets no boundary, so it is not faded.
                if (roles.pixelCount == settings.maxPixelLights && mode != kLightRenderModeForcePixel)
                    boundary = i;
                continue;
            }
            if (!addToSH)
                continue;
            // Vertex slots carry positions, so directional lights go straight to the harmonics, as
            // do local lights once the slots are full.
            if (directional || roles.vertexCount == kMaxForwardVertexLights)
                AddLightToSH(light, renderer.renderData.worldAABB, roles.sh, 1.0f);
            else
                roles.vertex[roles.vertexCount++] = &light;
        }
    }

    // 6. The last pixel light fades out into the per-vertex (or harmonics) share.
    const int32_t vertexCountBefore = roles.vertexCount;
    bool insertionOverflowed = false;
    // The fade is evaluated first, so pixelFade is written even if a later condition stops the
    // light from getting a second share.
    if (ComputeBoundaryFade(lights, lightCount, boundary, roles.pixelFade) && addToSH && roles.pixelCount > 0)
    {
        const VisibleLight& boundaryLight = entries[lights[boundary].lightIndex];
        if (boundaryLight.lightType == static_cast<int32_t>(LightType::Directional))
        {
            // With pixelFade at 0.7, the remaining 0.3 goes here.
            AddLightToSH(boundaryLight, renderer.renderData.worldAABB, roles.sh, 1.0f - roles.pixelFade);
        }
        else
        {
            // The boundary light is put in front of the vertex lights. When the slots are already
            // full, the last one gives up its place and the count stays at the maximum.
            const int32_t shifted = std::min(roles.vertexCount, kMaxForwardVertexLights - 1);
            for (int32_t k = shifted; k > 0; --k)
                roles.vertex[k] = roles.vertex[k - 1];
            // It must be slot 0, because SetupForwardBaseLights weights that slot by 1 -
            // pixelFade.
            roles.vertex[0] = roles.pixel[roles.pixelCount - 1];
            insertionOverflowed = roles.vertexCount == kMaxForwardVertexLights;
            roles.vertexCount = shifted + 1;
        }
    }

    // 7. The last vertex light fades out into the harmonics.
    if (roles.vertexCount > 0)
    {
        // An index into the sorted list, counted before the insertion, because the inserted light
        // is already among the pixel lights. Two pixel and three vertex lights at the head of the
        // list give index 4; if the insertion pushed the last one out, 3 is the last that remains.
        int32_t last = roles.pixelCount + vertexCountBefore - 1;
        if (insertionOverflowed)
            --last;
        ComputeBoundaryFade(lights, lightCount, last, roles.vertexFade);
    }
}

// 2. The block at the end of the buffer: header, light pointers (pixel lights first) and room
// for the occlusion factors.
ForwardLightsBlock& WriteForwardLightsBlock(dynamic_array<uint8_t>& buffer, size_t offset, const ForwardLightRoles& roles,
                                            NodeLightingMode shMode, bool vertexLit)
{
    const int32_t listed = roles.pixelCount + roles.vertexCount;
    const size_t size = ForwardLightsBlock::GetByteSize(listed);
    // Growing at least twofold keeps a long run of appended blocks from reallocating each time.
    if (buffer.capacity() < offset + size)
        buffer.reserve(std::max(buffer.capacity() * 2, offset + size));
    // The new bytes hold garbage, so every header field is written below and the occlusion factors
    // are filled in by BuildForwardLightsBlock.
    buffer.resize_uninitialized(offset + size);
    // This reference holds only until the buffer grows again.
    ForwardLightsBlock& block = *reinterpret_cast<ForwardLightsBlock*>(buffer.data() + offset);
    std::memcpy(block.sh, vertexLit ? SphericalHarmonicsL2().sh : roles.sh.sh, sizeof(block.sh));
    block.shMode = shMode;
    block.mainLight = roles.mainLight;
    block.mainLightOcclusion = 1.0f;
    // Both counts have to be in place before the occlusion array can be located.
    block.pixelLightCount = roles.pixelCount;
    block.vertexLightCount = roles.vertexCount;
    block.pixelFade = roles.pixelFade;
    block.vertexFade = roles.vertexFade;
    const VisibleLight** listedLights = const_cast<const VisibleLight**>(block.GetLights());
    for (int32_t i = 0; i < roles.pixelCount; ++i)
        listedLights[i] = roles.pixel[i];
    for (int32_t i = 0; i < roles.vertexCount; ++i)
        listedLights[roles.pixelCount + i] = roles.vertex[i];
    return block;
}

// 8. The renderer's probe harmonics added to the block's when it samples probes.
void AddRendererProbeLighting(ForwardLightsBlock& block, const RenderNode& renderer, const ForwardLightsSettings& settings,
                              NodeLightingMode shMode)
{
    const uint32_t probeUsage = renderer.renderData.GetLightProbeUsage();
    if ((probeUsage != 1 && probeUsage != 2) || settings.probes == nullptr)
        return;
    SphericalHarmonicsL2 probe;
    // Sampled into a local first, so the block changes only when the call reports success.
    if (AddNodeProbeSH(*settings.probes, renderer, static_cast<ProbeSHFlags>(shMode), probe.sh))
    {
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            block.sh[k] += probe.sh[k];
    }
}
} // namespace

size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const SortedLight* sortedLights, int32_t lightCount,
                               const VisibleLightList& activeLights, const RenderNode& renderer, bool exclude,
                               const ForwardLightsSettings& settings, float occlusionBias)
{
    const bool vertexLit = (settings.flags & kForwardLightsVertexLit) != 0;
    const auto shMode = static_cast<NodeLightingMode>(settings.GetSHMode());
    const VisibleLight* entries = activeLights.entries.data();
    lightCount = std::max(lightCount, 0);

    // 1. Without the excluded lights.
    SortedLight inlineCopy[kInlineLightCount];
    // Declared at this level because the light list may point into it until the block is written.
    dynamic_array<SortedLight> heapCopy(kMemTempAlloc);
    const SortedLight* lights = sortedLights;
    if (exclude && !vertexLit)
        lights = WithoutExcludedLights(sortedLights, lightCount, entries, inlineCopy, heapCopy);

    // Roles are gathered here first; the block's size follows from them.
    ForwardLightRoles roles;
    // Like the copy above, up to 64 lights stay on the stack and longer lists use a temporary
    // allocation.
    const VisibleLight* pixelInline[kInlineLightCount];
    dynamic_array<const VisibleLight*> pixelHeap(kMemTempAlloc);
    roles.pixel = pixelInline;
    if (lightCount > kInlineLightCount)
    {
        pixelHeap.resize_uninitialized(static_cast<size_t>(lightCount));
        roles.pixel = pixelHeap.data();
    }
    if (vertexLit)
    {
        // 3. The first eight lights, all per vertex.
        roles.vertexCount = std::min(lightCount, kMaxVertexLitLights);
        // Taken straight from the head of the sorted list, without a main light, fades or
        // exclusion.
        for (int32_t i = 0; i < roles.vertexCount; ++i)
            roles.vertex[i] = &entries[lights[i].lightIndex];
    }
    else
        AssignForwardLightRoles(lights, lightCount, activeLights, renderer, settings, shMode, roles);

    // 2. The block.
    const size_t offset = buffer.size();
    ForwardLightsBlock& block = WriteForwardLightsBlock(buffer, offset, roles, shMode, vertexLit);

    // 8. Baked occlusion, and the renderer's probe lighting when it uses probes.
    if (shMode <= 1)
    {
        // These modes take no baked occlusion, but the factors are still uninitialised and are
        // multiplied into colours later.
        SetForwardLightOcclusion(block, 1.0f);
        return offset;
    }
    // Vertex-lit blocks keep their default harmonics.
    if (!vertexLit)
        AddRendererProbeLighting(block, renderer, settings, shMode);
    ComputeForwardLightOcclusion(block, roles.pixelCount + roles.vertexCount, renderer, settings, occlusionBias);
    // An offset and not a pointer, since building the next block may move the buffer.
    return offset;
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context, const LightCookieRecord* defaultSpotCookie,
                            const LightCookieRecord* defaultPointCookie)
{
    BuiltinShaderParamValues* values = CurrentBuiltinValues();
    // A vertex-lit block can list more lights than the base pass has slots for.
    const int32_t vertexCount = std::min(block.vertexLightCount, kMaxForwardVertexLights);
    const VisibleLight* const* vertexLights = block.GetVertexLights();
    // Pixel lights come first in the list, so the vertex lights' factors start behind theirs.
    const float* occlusion = block.GetOcclusion() + block.pixelLightCount;
    if (values != nullptr)
    {
        Vector4f& posX = values->GetWritableVector(kShaderVec4LightPosX0);
        Vector4f& posY = values->GetWritableVector(kShaderVec4LightPosY0);
        Vector4f& posZ = values->GetWritableVector(kShaderVec4LightPosZ0);
        Vector4f& atten = values->GetWritableVector(kShaderVec4LightAtten0);
        // Every slot is written, used or not, so no light of the previously drawn renderer
        // lingers. Positions are stored by axis, with one component per light.
        for (int32_t i = 0; i < kMaxForwardVertexLights; ++i)
        {
            Vector4f& color = values->GetWritableVector(static_cast<BuiltinShaderVector>(kShaderVecLightColor0 + i));
            if (i >= vertexCount)
            {
                posX[i] = posY[i] = posZ[i] = 0.0f;
                atten[i] = 1.0f;
                color = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            float weight = 1.0f;
            // With pixelFade 0.7, vertexFade 0.4 and three lights, the weights are 0.3, 1 and 0.4.
            // A single light that is both first and last takes only the first rule. Occlusion is
            // multiplied in afterwards.
            if (i == 0 && block.pixelFade != 1.0f)
                weight = 1.0f - block.pixelFade;
            else if (i == vertexCount - 1)
                weight = block.vertexFade;
            weight *= occlusion[i];
            const VertexLightRecord& record = DataOf(*vertexLights[i]).vertexLightRecord;
            posX[i] = record.position.x;
            posY[i] = record.position.y;
            posZ[i] = record.position.z;
            atten[i] = LightAttenuationQuadratic(record.range);
            color = Vector4f(record.color.r * weight, record.color.g * weight, record.color.b * weight, record.color.a * weight);
        }
    }
    if (vertexCount > 0)
        context.keywords.Enable(kShaderKeywordVertexLightOn);
    else
        context.keywords.Disable(kShaderKeywordVertexLightOn);

    if (block.mainLight == nullptr)
    {
        if (values != nullptr)
        {
            // Zeros replace the previous renderer's main light, so it adds nothing here.
            values->GetWritableVector(kShaderVecWorldSpaceLightPos0) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            values->GetWritableVector(kShaderVecLightColor) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        return;
    }
    const LightRenderData& main = DataOf(*block.mainLight);
    if (values != nullptr)
    {
        const Vector3f forward = main.GetForward();
        // Points towards the light, hence the minus; w = 0 marks a direction instead of a
        // position.
        values->GetWritableVector(kShaderVecWorldSpaceLightPos0) = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
        main.ComputeWorldToLightMatrix(values->GetWritableMatrix(kShaderMatWorldToLight));
    }
    main.SetLightKeywords(context.keywords);
    main.SetupCookieAndColor(context, &block.mainLight->cookie, defaultSpotCookie, defaultPointCookie, block.mainLightOcclusion);
}

void SetupVertexLights(int32_t count, const VertexLightRecord* records, ShaderPassContext& context)
{
    count = std::clamp(count, 0, kMaxVertexLitLights);
    bool anySpot = false;
    bool anyLocal = false;
    if (BuiltinShaderParamValues* values = CurrentBuiltinValues())
    {
        const Matrix4x4f& view = CurrentGfxDevice()->GetViewMatrix();
        // Slots past the count get a black colour so that earlier lights do not show through.
        for (int32_t i = 0; i < kMaxVertexLitLights; ++i)
        {
            Vector4f& color = values->GetWritableVector(static_cast<BuiltinShaderVector>(kShaderVecLightColor0 + i));
            Vector4f& position = values->GetWritableVector(static_cast<BuiltinShaderVector>(kShaderVecLightPosition0 + i));
            if (i >= count)
            {
                position = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
                color = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            const VertexLightRecord& record = records[i];
            color = Vector4f(record.color.r, record.color.g, record.color.b, record.color.a);
            const Vector3f where(record.position.x, record.position.y, record.position.z);
            if (record.type == static_cast<int32_t>(LightType::Directional))
            {
                // For a directional record the position field holds its direction. It is rotated
                // into view space without translation and negated to point at the light, with w =
                // 0; local lights get w = 1.
                const Vector3f d = view.MultiplyVector3(where);
                position = Vector4f(-d.x, -d.y, -d.z, 0.0f);
            }
            else
            {
                const Vector3f p = view.MultiplyPoint3(where);
                position = Vector4f(p.x, p.y, p.z, 1.0f);
                anyLocal = true;
            }
            Vector4f& spotDirection = values->GetWritableVector(static_cast<BuiltinShaderVector>(kShaderVecSpotDirection0 + i));
            Vector4f& attenuation = values->GetWritableVector(static_cast<BuiltinShaderVector>(kShaderVecLightAtten0 + i));
            const float rangeSquared = record.range * record.range;
            // A positive spot angle is what marks a record as a spot light here, not its type.
            if (record.spotAngle > 0.0f)
            {
                anySpot = true;
                const Vector3f s = view.MultiplyVector3(Vector3f(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z));
                spotDirection = Vector4f(-s.x, -s.y, -s.z, 0.0f);
                // Degrees to radians; the angle is the full cone, so half of it is the angle from
                // the axis to the edge.
                const float angle = record.spotAngle / 360.0f * 2.0f * 3.14159265358979f;
                const float cosHalf = std::cos(angle * 0.5f);
                const float difference = std::cos(angle * 0.25f) - cosHalf;
                // For 60 degrees, cosHalf is cos 30 = 0.866 and the difference to cos 15 is
                // 0.0999, so k is about 10. Then (c - cosHalf) * k runs from 0 at the cone's edge
                // to 1 at half that angle. Very small angles can make both cosines equal, and then
                // 1 stands in for the division.
                const float k = difference != 0.0f ? 1.0f / difference : 1.0f;
                attenuation = Vector4f(cosHalf, k, record.quadraticAttenuation, rangeSquared);
            }
            else
            {
                spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
                // A cosine limit of -1 lies below that of every direction, so no cone cuts the
                // light off.
                attenuation = Vector4f(-1.0f, 1.0f, record.quadraticAttenuation, rangeSquared);
            }
        }
        values->GetWritableVector(kShaderVecVertexLightParams) = Vector4f(static_cast<float>(count), 0.0f, 1.0f, 0.0f);
    }
    else
    {
        // Without a device the loop above does not run, so the keyword choice is worked out from
        // the records alone.
        for (int32_t i = 0; i < count; ++i)
        {
            anySpot = anySpot || records[i].spotAngle > 0.0f;
            anyLocal = anyLocal || records[i].type != static_cast<int32_t>(LightType::Directional);
        }
    }
    // Relies on the keyword values between these two being contiguous light keywords. All are
    // cleared first so that at most one of the two below remains; spot wins over point, and
    // directional lights alone enable neither.
    for (int keyword = kShaderKeywordSpot; keyword <= kShaderKeywordPointCookie; ++keyword)
        context.keywords.Disable(keyword);
    if (anySpot)
        context.keywords.Enable(kShaderKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kShaderKeywordPoint);
}

void ForwardLightsBlock::SetupVertexLit(ShaderPassContext& context) const
{
    const int32_t count = std::min(vertexLightCount, kMaxVertexLitLights);
    VertexLightRecord records[kMaxVertexLitLights];
    // Indexed from 0 because a vertex-lit block has no pixel lights ahead of its vertex lights.
    const VisibleLight* const* lights = GetLights();
    const float* occlusion = GetOcclusion();
    for (int32_t i = 0; i < count; ++i)
    {
        // A copy, so the scaling below does not alter the light's own record, which other
        // renderers share.
        records[i] = DataOf(*lights[i]).vertexLightRecord;
        const float scale = lights[i]->vertexIntensity * occlusion[i];
        ColorRGBA& color = records[i].color;
        // Alpha becomes the scale itself; the record's alpha is not used.
        color = ColorRGBA(color.r * scale, color.g * scale, color.b * scale, 1.0f * scale);
    }
    SetupVertexLights(count, records, context);
}
} // namespace morix
