#pragma once
// Drawing a light's shadow map once its ShadowMapJob is set up, and the small shadow services
// the lit passes use around it: the shadow keywords of a pass context, the cascade constants
// and the soft-shadow and shadow-support queries.
//
// RenderShadowMap takes a temporary render texture ("Shadowmap"), writes the light's shadow
// built-ins, cuts the casters into batches of at most one per 128 casters and never more than
// the device runs in parallel, and draws them face by face (point lights, into a cube map),
// cascade tile by tile (directional) or once (spot), running the light's command-buffer events
// around each pass (masks: face f 1 << f, cascade k 0x40 << k, spot 0x400).
//
// Threads: main thread; the batch bodies run on the device's thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
class RenderTexture;
enum RenderTextureActivationFlags : uint32_t;
struct ShadowCaster;
struct ShadowMapJob;

// Light events the shadow passes run.
enum ShadowLightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};

// Runs the light's command buffers of one event whose pass mask meets the mask. Installed by
// the command-buffer layer; without it no event runs.
using ShadowLightEventFunction = void (*)(const LightRenderData& light, int32_t event, int32_t passMask, ShaderPassContext& context);
void SetShadowLightEventFunction(ShadowLightEventFunction function);
// Runs the light's buffers of one event through the installed function (nothing without one).
void RunShadowLightEvent(const LightRenderData& light, int32_t event, int32_t passMask, ShaderPassContext& context);
// The pass mask of every pass of a light: 0x3F point, 0x3C0 directional, 0x400 spot.
int32_t GetShadowLightPassMask(LightType type);

// One slice of a face's, cascade's or spot pass's casters.
struct alignas(16) ShadowCasterBatch
{
    explicit ShadowCasterBatch(const ShaderPassContext& context);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

    MemoryLabel memoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> refCount{1};
    ShaderPassContext context;
    const ShadowCaster* casters = nullptr;
    int32_t casterCount = 0;
    bool dynamicBatching = false;
    int32_t faceOrCascade = 0;
};
void ReleaseShadowCasterBatch(ShadowCasterBatch* batch);

// Batch sizes for count casters: n = min(suggested, ceil(count / 128)) batches of
// floor(count / n) consecutive casters, the last taking the rest. Zero casters: none.
void SplitShadowCasterBatches(int32_t casterCount, int32_t suggestedBatches, dynamic_array<int32_t>& sizes);

// Copies the context into every batch with stereo instancing and multiview off and the
// command-buffer flag clear.
void CopyPassContextToShadowBatches(ShadowCasterBatch* const* batches, int32_t count, const ShaderPassContext& context);

// "SHADOWS_SOFT" exactly for shadow type 2 with soft allowed; "SHADOWS_SPLIT_SPHERES" exactly
// for a directional light with shadows and stable fit; then exactly one of "SHADOWS_SCREEN"
// (screen-space), "SHADOWS_CUBE" (point) or "SHADOWS_DEPTH".
void SetShadowKeywords(ShaderPassContext& context, LightType lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace,
                       bool softAllowed);
// Turns off the six shadow keywords.
void ClearShadowKeywords(ShaderPassContext& context);

// The cascade built-ins ("morix_WorldToShadow1" to 3, the split distances and spheres, the
// cascade scales) and "SHADOWS_SINGLE_CASCADE" below two cascades.
void SetCascadedShadowConstants(const Matrix4x4f* worldToShadow, int32_t cascadeCount, const float* splitDistances,
                                const Vector4f* splitSpheres, ShaderPassContext& context);

bool SoftShadowsAllowed(int32_t qualityShadows, float qualityShadowDistance);
bool SupportsShadows();
bool ShadowsEnabledForQuality(bool requireDistance);

// Draws the job's map; null (nothing drawn, no event run) when no texture can be had. The
// caller gives the texture back with ReleaseShadowMapTexture.
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context, RenderTextureActivationFlags renderTargetFlags);
// Back to the temporary pool.
void ReleaseShadowMapTexture(RenderTexture* texture);
} // namespace morix
