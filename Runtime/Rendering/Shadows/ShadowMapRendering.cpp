/*
 * Draws one light's shadow map into a pooled render texture and supplies the shadow keywords,
 * constants and support queries used around it. RenderShadowMap waits for the set-up job, takes
 * the texture, writes the light's built-in vectors, cuts the casters into batches and hands a
 * ShadowMapPasses record to the drawing routine for the light type. That routine sets target and
 * matrices, then runs a light event, the casters and another light event per pass. Batches lie in
 * one array, group after group, so a pass finds its own by group index times batches per group.
 * Device state such as matrices, bias and keywords must be in place before a pass copies the
 * context into its batches.
 */
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"
#include "Runtime/Rendering/Billboards/BillboardCameraState.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"

namespace morix
{
namespace
{
// Null until SetShadowLightEventFunction installs a function; RunShadowLightEvent tests it on each
// call, so events are simply skipped before that.
constinit ShadowLightEventFunction s_LightEvents = nullptr;

// Used to derive the number of batches, not to cap their size: when fewer batches are suggested
// than this divisor asks for, a batch holds more than 128 casters.
constexpr int32_t kCastersPerBatch = 128;

int32_t VectorIndex(const char* name)
{
    // Starts at -1 so that a name the lookup does not resolve can be told apart from index 0,
    // which is a valid parameter.
    int32_t index = -1;
    FindBuiltinVectorParam(name, &index);
    return index;
}

// Marks the device's built-in state dirty before handing out the reference, because the caller's
// write through that reference gives no notice of its own. The index must be valid; SetNamedVector
// filters out negative ones.
Vector4f& Vector(GfxDevice& device, int32_t index)
{
    device.SetBuiltinStateDirty(true);
    return device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index));
}

void SetNamedVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    // An unknown name is dropped silently, so a misspelt parameter shows up as a stale shader
    // value and not as an error.
    const int32_t index = VectorIndex(name);
    if (index >= 0)
        Vector(device, index) = value;
}

// Passes a job's event on only when the job carries light data; a job without it draws the same
// passes with no events.
void RunLightEvent(const ShadowMapJob& job, int32_t event, int32_t mask, ShaderPassContext& context)
{
    if (job.lightData != nullptr)
        RunShadowLightEvent(*job.lightData, event, mask, context);
}

// OpenGL clip depth spans -1 to 1, twice the 0 to 1 span of the other conventions, which is why
// LocalShadowBias doubles the bias for it.
bool ClipDepthMinusOneToOne(const GfxDevice& device) { return IsOpenGLRenderer(device.GetRenderer()); }

// Devices that keep the job's depth format; every other kind (this player's back ends among
// them) draws shadow maps with a 16-bit depth buffer.
bool KeepsShadowDepthFormat(GfxDeviceRenderer renderer)
{
    const int32_t kind = RendererNumber(renderer);
    return kind == 2 || kind == 13 || kind == 18 || kind == 22 || kind == 23;
}

void DrawGroup(ShadowCasterBatch* const* batches, int32_t count, const ShadowMapJob& job, ShaderPassContext& context)
{
    // Copied again for every pass and not just at batch creation: light events and the billboard
    // scope can change the context in between, and the batches draw from their own copies.
    CopyPassContextToShadowBatches(batches, count, context);
    // The device runs the batches in order on this thread.
    for (int32_t i = 0; i < count; ++i)
        ShadowCasterBatchJob(*batches[i], job);
}

// One caster pass, with the billboard values a caster pass turns billboards by: toward the
// light's position for a point light's cube faces, against the pass's view otherwise. The
// camera's values come back after the pass.
void DrawCasterPass(ShadowCasterBatch* const* batches, int32_t count, const ShadowMapJob& job, ShaderPassContext& context, GfxDevice& device,
                    const Matrix4x4f& passView)
{
    // Has to be alive before DrawGroup copies the context, since it works on the context's
    // keywords; its destructor puts the earlier state back once the batches have run.
    BillboardShaderStateScope billboards(context.keywords, device.GetBuiltinParamValues());
    if (job.lightType == LightType::Point)
        billboards.Set(true, Matrix4x4f::Identity(), job.position);
    else
        billboards.Set(false, passView, Vector3f(0.0f, 0.0f, 0.0f));
    DrawGroup(batches, count, job, context);
}

// Both matrices are set before the clip planes are updated, because the planes are computed from
// the device's current matrices. Reversing the order would leave the previous pass's planes in
// use.
void SetFaceMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    UpdateCameraWorldClipPlanes(device);
}

// A point or spot light's depth bias as clip z gains it over clip w: twice the shadow bias where
// clip depth spans -1 .. 1, and negated on a reversed-depth device, whose far plane is at 0, so
// that it pushes casters away from the light under every convention.
float LocalShadowBias(const GfxDevice& device, const ShadowMapJob& job)
{
    // With a shadow bias of 0.01 the result is 0.02 for a -1 to 1 clip range, 0.01 for a 0 to 1
    // range, and -0.01 when that 0 to 1 range is reversed.
    const float bias = ClipDepthMinusOneToOne(device) ? job.shadowBias * 2.0f : job.shadowBias;
    return job.reversedDepth ? -bias : bias;
}
} // namespace

void SetShadowLightEventFunction(ShadowLightEventFunction function) { s_LightEvents = function; }

void RunShadowLightEvent(const LightRenderData& light, int32_t event, int32_t passMask, ShaderPassContext& context)
{
    if (s_LightEvents != nullptr)
        s_LightEvents(light, event, passMask, context);
}

int32_t GetShadowLightPassMask(LightType type)
{
    // The bits do not overlap, so one mask can address passes of several light kinds: 0x3F is bits
    // 0 to 5 for six faces, 0x3C0 is bits 6 to 9 for four cascades, and 0x400 is bit 10. Any type
    // other than point or directional gets the spot bit.
    switch (type)
    {
        case LightType::Point: return 0x3F;
        case LightType::Directional: return 0x3C0;
        default: return 0x400;
    }
}

// Starts with one reference, held by the creator, and with a private copy of the context, so that
// changes to the source do not reach the batch until CopyPassContextToShadowBatches runs.
ShadowCasterBatch::ShadowCasterBatch(const ShaderPassContext& source) : context(kMemTempJobAlloc) { context.CopyFrom(source); }

void ReleaseShadowCasterBatch(ShadowCasterBatch* batch)
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference. Acquire-release ordering makes writes by other holders visible before the batch
    // is deleted.
    if (batch == nullptr || batch->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label must match the one given to MORIX_NEW in MakeShadowCasterBatches.
    MORIX_DELETE(batch, kMemTempJobAlloc);
}

void SplitShadowCasterBatches(int32_t casterCount, int32_t suggestedBatches, dynamic_array<int32_t>& sizes)
{
    sizes.clear();
    if (casterCount <= 0)
        return;
    // Rounds the caster count up to whole 128s and limits that by the suggestion, with at least
    // one batch. 1000 casters need 8 batches; with 3 suggested, n is 3, giving sizes 333, 333 and
    // 334. 300 casters with 8 suggested give three batches of 100.
    const int32_t n = std::max(1, std::min(std::max(suggestedBatches, 1), (casterCount + kCastersPerBatch - 1) / kCastersPerBatch));
    const int32_t each = casterCount / n;
    // The last batch takes the remainder, so the sizes add up to casterCount exactly and the
    // slices built from them cover every caster once.
    for (int32_t b = 0; b < n; ++b)
        sizes.push_back(b == n - 1 ? casterCount - each * (n - 1) : each);
}

void CopyPassContextToShadowBatches(ShadowCasterBatch* const* batches, int32_t count, const ShaderPassContext& context)
{
    for (int32_t i = 0; i < count; ++i)
    {
        ShaderPassContext& copy = batches[i]->context;
        copy.CopyFrom(context);
        // Switched off on the copy only; the caller's context keeps its stereo keywords for the
        // passes that follow the shadow map.
        copy.keywords.Disable(kShaderKeywordStereoInstancingOn);
        copy.keywords.Disable(kShaderKeywordStereoMultiviewOn);
    }
}

void SetShadowKeywords(ShaderPassContext& context, LightType lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace,
                       bool softAllowed)
{
    ShaderKeywordSet& keywords = context.keywords;
    // Both branches write the keyword, as does the split-sphere choice below, so nothing left over
    // from a previous light survives in the context.
    if (shadowType == 2 && softAllowed)
        keywords.Enable(kShaderKeywordShadowsSoft);
    else
        keywords.Disable(kShaderKeywordShadowsSoft);
    if (lightType == LightType::Directional && shadowType != 0 && shadowProjection == 1)
        keywords.Enable(kShaderKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kShaderKeywordShadowsSplitSpheres);
    // The three sampling keywords are mutually exclusive: they are cleared together before one is
    // enabled. Screen space is tested first and therefore wins over the point-light case.
    keywords.Disable(kShaderKeywordShadowsScreen);
    keywords.Disable(kShaderKeywordShadowsCube);
    keywords.Disable(kShaderKeywordShadowsDepth);
    if (screenSpace)
        keywords.Enable(kShaderKeywordShadowsScreen);
    else if (lightType == LightType::Point)
        keywords.Enable(kShaderKeywordShadowsCube);
    else
        keywords.Enable(kShaderKeywordShadowsDepth);
}

void ClearShadowKeywords(ShaderPassContext& context)
{
    // Walks the keyword numbers as one range, so the shadow keywords must stay consecutive from
    // Depth to SingleCascade; a keyword numbered in between would be switched off too.
    for (int32_t keyword = kShaderKeywordShadowsDepth; keyword <= kShaderKeywordShadowsSingleCascade; ++keyword)
        context.keywords.Disable(keyword);
}

void SetCascadedShadowConstants(const Matrix4x4f* worldToShadow, int32_t cascadeCount, const float* splitDistances,
                                const Vector4f* splitSpheres, ShaderPassContext& context)
{
    // Without a device the constants are skipped, but the single-cascade keyword below is still
    // updated. The arrays are read in full whatever cascadeCount says: four matrices, four spheres
    // and five split distances.
    if (GfxDevice* device = CurrentGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        int32_t first = -1;
        FindBuiltinMatrixParam("morix_WorldToShadow0", &first);
        // Matrices 1 to 3 are addressed by offset from matrix 0, which relies on the four
        // parameters having consecutive indices. Matrix 0 itself is not written here.
        if (first >= 0)
            for (int32_t k = 1; k < kMaxShadowCascades; ++k)
                values.GetWritableMatrix(static_cast<BuiltinShaderMatrix>(first + k)) = worldToShadow[k];
        SetNamedVector(*device, "_LightSplitsNear", Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
        // Near and far share one list of boundaries shifted by one: with distances 0, 10, 25, 50,
        // 100 the near vector is 0, 10, 25, 50 and the far vector 10, 25, 50, 100.
        SetNamedVector(*device, "_LightSplitsFar", Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
        const char* sphereNames[kMaxShadowCascades] = {"morix_ShadowSplitSpheres0", "morix_ShadowSplitSpheres1",
                                                       "morix_ShadowSplitSpheres2", "morix_ShadowSplitSpheres3"};
        for (int32_t k = 0; k < kMaxShadowCascades; ++k)
            SetNamedVector(*device, sphereNames[k], splitSpheres[k]);
        // The w component of each sphere is passed on as it is, so the caller must already have
        // stored the squared radius there.
        SetNamedVector(*device, "morix_ShadowSplitSqRadii",
                       Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
        float lengths[kMaxShadowCascades];
        // The small constant keeps the divisions below finite when a matrix is all zeros, as for
        // an unused cascade. A length of 0.1 for cascade 0 and 0.05 for cascade 1 gives cascade 1
        // a scale of 2.
        for (int32_t k = 0; k < kMaxShadowCascades; ++k)
            lengths[k] = 1e-6f + Magnitude(Vector3f(worldToShadow[k].Get(0, 0), worldToShadow[k].Get(1, 0), worldToShadow[k].Get(2, 0)));
        SetNamedVector(*device, "morix_ShadowCascadeScales",
                       Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    }
    if (cascadeCount < 2)
        context.keywords.Enable(kShaderKeywordShadowsSingleCascade);
    else
        context.keywords.Disable(kShaderKeywordShadowsSingleCascade);
}

// Needs quality shadow level 2 exactly and a positive distance; a distance of 0 turns soft shadows
// off even at that level.
bool SoftShadowsAllowed(int32_t qualityShadows, float qualityShadowDistance) { return qualityShadows == 2 && qualityShadowDistance > 0.0f; }

bool SupportsShadows()
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // Cube map rendering is required for every light type, not just point lights, so a device
    // lacking it reports no shadow support at all.
    return caps.hasShadows && caps.hasRenderToCubemap;
}

bool ShadowsEnabledForQuality(bool requireDistance)
{
    const QualitySetting* quality = GetCurrentQualityLevel();
    // The null test comes before the level is read, so a missing quality level counts as shadows
    // disabled.
    if (!SupportsShadows() || quality == nullptr || quality->shadows == 0)
        return false;
    return !requireDistance || quality->shadowDistance > 0.0f;
}

void ReleaseShadowMapTexture(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // When the pool no longer exists the texture is left alone, since there is nothing to return
    // it to.
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(texture);
}

namespace
{
// The job's map from the temporary pool, named, filtered and created; null when it cannot be had.
RenderTexture* GetShadowMapTexture(const ShadowMapJob& job, const GfxDevice& device, TempRenderTexturePool& pool)
{
    const int32_t depthFormat = KeepsShadowDepthFormat(device.GetRenderer()) ? job.depthFormat : 1;
    RenderTexture* map = pool.GetWithParameters(job.width, job.height, depthFormat, job.renderTextureFormat,
                                                job.cube ? kTempRequestCube : kTempRequestNone, 1, 1, kRTMemorylessNone);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    // Only the shadow-map format may be filtered bilinearly, and then only with tier cascades or
    // shadow type 2. Other formats are read with nearest filtering, so that stored depths of
    // neighbouring texels are not blended.
    const bool bilinear = job.renderTextureFormat == kShadowFormatShadowmap && (job.tierCascades || job.shadowType == 2);
    map->SetFilterMode(bilinear ? kTexFilterBilinear : kTexFilterNearest);
    map->ApplySettings();
    // A pooled texture may already exist on the device, so creation is tried only when needed. If
    // it fails the texture goes back to the pool here, because the caller sees only null and could
    // not return it.
    if (!map->IsCreated() && !map->Create())
    {
        pool.Release(map);
        return nullptr;
    }
    return map;
}

// The light's position (or direction) and, for point lights, its range, projection and bias
// values, as the casters' passes read them.
void SetShadowLightVectors(const ShadowMapJob& job, GfxDevice& device)
{
    const LightType type = job.lightType;
    if (type == LightType::Point)
    {
        // The far plane lies 1 percent beyond the range. With a range of 10 and a near plane of
        // 0.1, far is 10.1 and depth is -10, so the projection parameters start with -1.01 and
        // -0.101.
        const float near = GetLocalShadowNearPlane(job.range, job.shadowNearPlane);
        const float far = 1.01f * job.range;
        const float depth = near - far;
        // A range of 0 stores 0 as its reciprocal instead of dividing by zero; the projection
        // parameters guard equal near and far planes in the same way.
        SetNamedVector(device, "_LightPositionRange",
                       Vector4f(job.position.x, job.position.y, job.position.z, job.range != 0.0f ? 1.0f / job.range : 0.0f));
        SetNamedVector(device, "_LightProjectionParams",
                       depth != 0.0f ? Vector4f(far / depth, near * far / depth, job.shadowBias, 0.97f)
                                     : Vector4f(0, 0, job.shadowBias, 0.97f));
        // The w component tells the shaders how to read xyz: 1 marks a position, 0 a direction, as
        // in the directional branch below.
        SetNamedVector(device, "_WorldSpaceLightPos0", Vector4f(job.position.x, job.position.y, job.position.z, 1.0f));
        SetNamedVector(device, "morix_LightShadowBias", Vector4f(LocalShadowBias(device, job), 0.0f, 0.0f, 0.0f));
    }
    else if (type == LightType::Directional)
        SetNamedVector(device, "_WorldSpaceLightPos0", Vector4f(job.direction.x, job.direction.y, job.direction.z, 0.0f));
    else
        SetNamedVector(device, "_WorldSpaceLightPos0", Vector4f(job.position.x, job.position.y, job.position.z, 1.0f));
}

// The casters' batches: one group per face, per produced cascade or the single spot pass, each
// split as the device's draw jobs take them. Returns the batches per group.
int32_t MakeShadowCasterBatches(const ShadowMapJob& job, ShaderPassContext& context, dynamic_array<ShadowCasterBatch*>& batches)
{
    const LightType type = job.lightType;
    const int32_t casterCount = static_cast<int32_t>(job.casters.size());
    dynamic_array<int32_t> sizes(kMemTempAlloc);
    // The split is computed once and reused for every group, because each face or cascade draws
    // the same caster list. With no casters perGroup is 0, and the passes still clear the map and
    // run their events.
    SplitShadowCasterBatches(casterCount, GetDeviceDrawJobCount(), sizes);
    const int32_t perGroup = static_cast<int32_t>(sizes.size());
    // Invalid cascades get a group as well, which keeps the batch offset of cascade k at k *
    // perGroup even when an earlier cascade is skipped.
    const int32_t groups = type == LightType::Point ? kShadowCubeFaceCount : (type == LightType::Directional ? job.producedCascades : 1);
    const BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    const GfxThreadingMode threading = GetGfxThreadingMode();
    // Batching is on when no build settings exist, but the two job-based threading modes turn it
    // off regardless of the setting.
    const bool dynamicBatching = (buildSettings == nullptr || buildSettings->enableDynamicBatching) &&
                                 threading != kGfxThreadingModeLegacyJobs && threading != kGfxThreadingModeNativeJobs;
    batches.reserve(static_cast<size_t>(groups * perGroup));
    for (int32_t g = 0; g < groups; ++g)
    {
        int32_t first = 0;
        for (int32_t b = 0; b < perGroup; ++b)
        {
            ShadowCasterBatch* batch = MORIX_NEW(ShadowCasterBatch, kMemTempJobAlloc, context);
            batch->faceOrCascade = g;
            batch->dynamicBatching = dynamicBatching;
            // Points into the job's own caster array without copying, so job.casters must not be
            // resized or freed until the batches have been drawn.
            batch->casters = job.casters.data() + first;
            batch->casterCount = sizes[static_cast<size_t>(b)];
            first += batch->casterCount;
            batches.push_back(batch);
        }
    }
    return perGroup;
}

// What drawing the map's passes needs: the map and its activation, the batches, the light's
// pass mask and the device.
struct ShadowMapPasses
{
    // The references and pointers are borrowed from RenderShadowMap's arguments and locals, so the
    // record is valid only during that call.
    const ShadowMapJob& job;
    ShaderPassContext& context;
    GfxDevice& device;
    RenderTexture* map;
    RenderTextureActivationFlags activation;
    // Holds perGroup pointers per face or cascade, one group after another; the drawing routines
    // index it on that basis.
    ShadowCasterBatch* const* batches;
    int32_t perGroup;
    int32_t allPasses;
};

void BeginShadowMapTarget(const ShadowMapPasses& passes, int32_t face)
{
    // Activation declares the old contents irrelevant, so the clear right after it is what gives
    // the target defined contents. A face of -1 is used for maps that are not cubes.
    RenderTexture::SetActive(passes.map, 0, face, 0, passes.activation);
    passes.device.Clear(kGfxClearAll, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
}

// A point light's six cube faces, each cleared and drawn with its matrices.
void DrawPointShadowFaces(const ShadowMapPasses& passes)
{
    const ShadowMapJob& job = passes.job;
    for (int32_t face = 0; face < kShadowCubeFaceCount; ++face)
    {
        BeginShadowMapTarget(passes, face);
        // The whole-map event runs once, after face 0 is active and cleared, so its commands find
        // the shadow map already bound.
        if (face == 0)
            RunLightEvent(job, kLightEventBeforeShadowMap, passes.allPasses, passes.context);
        SetFaceMatrices(passes.device, job.faceProjections[face], job.faceViews[face]);
        RunLightEvent(job, kLightEventBeforeShadowMapPass, 1 << face, passes.context);
        DrawCasterPass(passes.batches + face * passes.perGroup, passes.perGroup, job, passes.context, passes.device, job.faceViews[face]);
        RunLightEvent(job, kLightEventAfterShadowMapPass, 1 << face, passes.context);
    }
}

// A directional light's valid cascades, each in its tile with its bias.
void DrawDirectionalShadowCascades(const ShadowMapPasses& passes)
{
    const ShadowMapJob& job = passes.job;
    GfxDevice& device = passes.device;
    // The map is cleared once for all cascades. A clear inside the loop could wipe tiles that are
    // already drawn.
    BeginShadowMapTarget(passes, -1);
    RunLightEvent(job, kLightEventBeforeShadowMap, passes.allPasses, passes.context);
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The larger normal bias applies only when soft type, shader capability, tier cascades and
    // quality all agree; if one fails the factor is 1.
    const bool softFactor = job.shadowType == 2 && (caps.shaderCaps & kShaderRequireSoftShadowSampling) != 0 && job.tierCascades &&
                            job.qualityShadows > 1 && job.qualityShadowDistance > 0.0f;
    const float normalBias = job.shadowNormalBias * (softFactor ? 3.65f : 1.0f);
    for (int32_t k = 0; k < job.producedCascades; ++k)
    {
        const ShadowCascade& cascade = job.cascades[k];
        if (!cascade.valid)
            continue;
        // Tiles fill the map row by row: with 2 columns, cascade 3 lands in column 1, row 1.
        // Limiting columns to at least 1 avoids division by zero.
        const int32_t column = k % std::max(job.columns, 1);
        const int32_t row = k / std::max(job.columns, 1);
        SetFaceMatrices(device, cascade.projection, cascade.view);
        // Read after SetFaceMatrices, because it comes from the projection just set. This element
        // is the clip depth gained per unit of view depth, so the bias is scaled to the cascade's
        // own depth range.
        const float depthScale = device.GetDeviceProjectionMatrix().Get(2, 2);
        SetNamedVector(device, "morix_LightShadowBias",
                       Vector4f(-job.shadowBias * depthScale, 1.0f, normalBias * std::max(cascade.texelWidth, cascade.texelHeight), 0.0f));
        const RectInt tile(column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight);
        device.SetViewport(tile);
        // With a single cascade the scissor leaves a one-texel border at its cleared depth; a 2048
        // tile is drawn from 1,1 with size 2046. It stays on for both pass events and is removed
        // at the end of the iteration.
        if (job.cascadeCount == 1)
            device.SetScissorRect(RectInt(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2));
        RunLightEvent(job, kLightEventBeforeShadowMapPass, 0x40 << k, passes.context);
        DrawCasterPass(passes.batches + k * passes.perGroup, passes.perGroup, job, passes.context, device, cascade.view);
        RunLightEvent(job, kLightEventAfterShadowMapPass, 0x40 << k, passes.context);
        if (job.cascadeCount == 1)
            device.DisableScissor();
    }
}

// A spot light's one pass.
void DrawSpotShadow(const ShadowMapPasses& passes)
{
    const ShadowMapJob& job = passes.job;
    BeginShadowMapTarget(passes, -1);
    RunLightEvent(job, kLightEventBeforeShadowMap, passes.allPasses, passes.context);
    SetFaceMatrices(passes.device, job.spotProjection, job.spotWorldToLight);
    // Written after the target is active and before the batches draw, because the casters read the
    // bias from the device's built-in values.
    SetNamedVector(passes.device, "morix_LightShadowBias", Vector4f(LocalShadowBias(passes.device, job), 0.0f, 0.0f, 0.0f));
    RunLightEvent(job, kLightEventBeforeShadowMapPass, 0x400, passes.context);
    DrawCasterPass(passes.batches, passes.perGroup, job, passes.context, passes.device, job.spotWorldToLight);
    RunLightEvent(job, kLightEventAfterShadowMapPass, 0x400, passes.context);
}
} // namespace

RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context, RenderTextureActivationFlags renderTargetFlags)
{
    // The set-up job writes the light's values (its shadow type among them) and the casters:
    // it has finished before any of them is read, and before any early return leaves the job
    // record to its owner.
    SyncJobGroup(job.setupHandle);
    GfxDevice* device = CurrentGfxDevice();
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    // These exits come before any batch exists or any event has run, so there is nothing to undo.
    if (device == nullptr || pool == nullptr || job.width <= 0 || job.height <= 0)
        return nullptr;
    RenderTexture* map = GetShadowMapTexture(job, *device, *pool);
    if (map == nullptr)
        return nullptr;
    SetShadowLightVectors(job, *device);
    dynamic_array<ShadowCasterBatch*> batches(kMemTempAlloc);
    const int32_t perGroup = MakeShadowCasterBatches(job, context, batches);

    const LightType type = job.lightType;
    // The previous state is remembered and put back after the passes, so a caller that already
    // draws with inverted culling is not disturbed.
    const bool invertCulling = device->GetInvertCulling();
    device->SetInvertCulling(type == LightType::Point);
    const int32_t allPasses = GetShadowLightPassMask(type);
    // Loading old color or depth would be wasted work, since BeginShadowMapTarget clears right
    // after each activation.
    const RenderTextureActivationFlags activation = renderTargetFlags | kActivateDontCareColor | kActivateDontCareDepth;
    const ShadowMapPasses passes{job, context, *device, map, activation, batches.data(), perGroup, allPasses};
    if (type == LightType::Point)
        DrawPointShadowFaces(passes);
    else if (type == LightType::Directional)
        DrawDirectionalShadowCascades(passes);
    else
        DrawSpotShadow(passes);

    device->SetInvertCulling(invertCulling);
    // Runs with the caller's culling state already restored and the shadow map still the last
    // target activated here.
    RunLightEvent(job, kLightEventAfterShadowMap, allPasses, context);
    // Drops the creation reference; a batch outlives this loop only if something else took a
    // reference with AddRef.
    for (ShadowCasterBatch* batch : batches)
        ReleaseShadowCasterBatch(batch);
    return map;
}
} // namespace morix
