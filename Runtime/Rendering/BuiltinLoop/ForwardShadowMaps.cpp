/*
 * Gathers the shadow-casting lights that touch visible receivers, gives each a shadow map, and
 * supplies the keywords and constants for drawing with it. The functions share one
 * ForwardShadowState and run in a fixed order: gather, prepare, render, then lookup and apply
 * during the draws, and release last. Preparation uses the union of the receivers' bounds, so
 * gathering must be complete before it. A newly drawn map ends up either in the camera's cache or
 * in the record's ownedMap, and release gives back only what the records own.
 */
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowMaps.h"

#include <algorithm>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
bool CastsShadows(const VisibleLight* light)
{
    // Gathering admits only lights that pass this test, which is why later steps read
    // record.light->lightData without checking it again. A negative shadowedLightIndex rules a
    // light out even when its shadow type is set.
    return light != nullptr && light->lightData != nullptr && light->lightData->shadows.m_Type != 0 && light->shadowedLightIndex >= 0;
}

void AddReceiver(ForwardShadowState& state, const VisibleLight& light, const AABB& bounds)
{
    AddShadowReceiver(bounds, light, state.worldToCamera, state.additional, state.shadowDistance);
}

void CopyJobData(const ShadowMapJob& job, ShadowMapData& out)
{
    for (int k = 0; k < kMaxShadowCascades; ++k)
    {
        out.worldToShadow[k] = job.worldToShadow[k];
        out.splitSpheres[k] = job.splitSpheres[k];
    }
    // Five split distances become two vectors shifted by one, so cascade k runs from near[k] to
    // far[k]. Distances 0, 5, 15, 30, 60 give near (0, 5, 15, 30) and far (5, 15, 30, 60).
    out.splitNear = Vector4f(job.splitDistances[0], job.splitDistances[1], job.splitDistances[2], job.splitDistances[3]);
    out.splitFar = Vector4f(job.splitDistances[1], job.splitDistances[2], job.splitDistances[3], job.splitDistances[4]);
    out.cascadeCount = job.cascadeCount;
}

// Looks the light up in the cache or prepares its map; false when neither gives one.
bool PrepareLight(ForwardShadowLight& record, CullResults& results, const CameraShadowMapCache* cache,
                  const ScriptableCullingParameters* camera)
{
    const InstanceID id = record.light->lightData->ownerID;
    if (cache != nullptr)
    {
        if (const CameraShadowMapEntry* hit = cache->Find(id))
        {
            // A hit prepares no job. The record keeps a pointer to the cache's entry, so the cache
            // must not be cleared before RenderForwardShadowMaps has read it.
            record.cachedMap = hit;
            record.shadowTexture = hit->texture;
            record.shadowData = hit->data;
            return true;
        }
    }
    record.preparedJob = PrepareShadowMapJob(results, *record.light, GetShadowPreparationBounds(record), camera);
    return record.preparedJob != nullptr;
}

// The map's cascades resolved into the camera's mask: the camera's matrices and built-ins
// again, the light's shadow and cascade constants, then the collection (which gives the map
// back to the pool for a mono camera).
RenderTexture* CollectForwardScreenSpaceShadows(ForwardShadowState& state, ForwardShadowLight& record, RenderTexture* map,
                                                ShaderPassContext& context)
{
    const LightRenderData& light = *record.light->lightData;
    const BuiltinLoopCamera* camera = state.camera;
    if (camera != nullptr && camera->camera != nullptr && camera->steps.setupRender != nullptr)
        camera->steps.setupRender(*camera->camera, kRenderFlagNone);
    if (GfxDevice* device = CurrentGfxDevice())
    {
        // The record's texture still describes the plain map here; RenderLightShadowMap switches
        // it to the mask after the collection.
        SetForwardLightShadowConstants(state.fade, light, record.shadowTexture, record.shadowData.worldToShadow[0], context,
                                       device->GetBuiltinParamValues());
        const ShadowMapData& data = record.shadowData;
        // Undoes the packing of CopyJobData: the four near values and the last far value are the
        // five distances again.
        const float splits[kMaxShadowCascades + 1] = {data.splitNear.x, data.splitNear.y, data.splitNear.z, data.splitNear.w,
                                                      data.splitFar.w};
        SetCascadedShadowConstants(data.worldToShadow, data.cascadeCount, splits, data.splitSpheres, context);
    }
    return CollectScreenSpaceShadows(camera != nullptr ? &camera->view : nullptr, light, map, light.shadows.m_Type, state.shadowProjection,
                                     context, kActivateNone);
}

// The mask flag given to SetShadowKeywords is false throughout, since the map itself is drawn or
// read here; ApplyForwardShadowLight passes the record's own flag.
void RenderLightShadowMap(ForwardShadowState& state, ForwardShadowLight& record, ShaderPassContext& context, CameraShadowMapCache* cache)
{
    const LightRenderData& light = *record.light->lightData;
    SetShadowKeywords(context, light.type, light.shadows.m_Type, state.shadowProjection, false, state.softAllowed);
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetViewMatrix(state.worldToCamera);
    RenderTexture* map = nullptr;
    if (record.cachedMap != nullptr)
    {
        map = record.cachedMap->shadowMap;
        record.shadowData = record.cachedMap->data;
        record.screenSpaceMask = record.cachedMap->screenSpaceMask;
    }
    else if (ShadowMapJob* job = static_cast<ShadowMapJob*>(record.preparedJob))
    {
        map = RenderShadowMap(*job, context, kActivateNone);
        CopyJobData(*job, record.shadowData);
    }
    FillLightTextureInfo(record.shadowTexture, map);
    // A cached entry of a directional light already holds its mask: it is not collected again
    // (that would read the mask as a map and give the cached texture back to the pool).
    const bool collect = light.type == LightType::Directional && map != nullptr && state.tierCascades && record.cachedMap == nullptr;
    bool mapIsMask = false;
    if (collect)
    {
        SetShadowKeywords(context, light.type, light.shadows.m_Type, state.shadowProjection, false, state.softAllowed);
        const bool stereo = state.camera != nullptr && state.camera->view.stereo;
        RenderTexture* mask = CollectForwardScreenSpaceShadows(state, record, map, context);
        if (stereo)
        {
            // Both eyes keep the map in the cache; the record owns the mask it draws with.
            record.screenSpaceShadows = mask;
            record.releaseScreenSpaceShadows = mask != nullptr;
        }
        else
        {
            // For a single view the mask takes the map's place from here on, so the entry stored
            // below holds the mask and later passes skip the collection.
            map = mask;
            mapIsMask = true;
        }
        // With a null mask the texture id becomes 0, and ApplyForwardShadowLight then treats the
        // light as having no map.
        FillLightTextureInfo(record.shadowTexture, mask);
        record.screenSpaceMask = mask != nullptr;
    }
    ClearShadowKeywords(context);
    // A map that came from the cache is not stored again. A new one is offered to it; when there
    // is no cache, or it has an entry for the light already, the record becomes the owner and
    // ReleaseForwardShadowData returns the map.
    if (record.cachedMap == nullptr && map != nullptr)
    {
        CameraShadowMapEntry entry;
        entry.shadowMap = map;
        // Described from the stored map, not copied from the record, because with stereo the
        // record's texture is the mask while the entry holds the map.
        FillLightTextureInfo(entry.texture, map);
        entry.data = record.shadowData;
        entry.screenSpaceMask = mapIsMask;
        if (cache == nullptr || !cache->Store(light.ownerID, entry))
            record.ownedMap = map;
    }
}
} // namespace

bool ReceivesForwardShadows(const ForwardShadowState& state, const RenderNode& node)
{
    if (!state.gather || !node.renderData.GetReceiveShadows())
        return false;
    return state.shadowCullData == nullptr || IsBoundsInCameraRange(*state.shadowCullData, node.renderData.worldAABB);
}

// The first receiver with a shadow-casting main light fixes the main light for the whole call. A
// different main light of another node goes to the additional list, even when additionalAllowed is
// off, since that flag is tested afterwards.
void GatherForwardShadowReceiver(ForwardShadowState& state, const ForwardLightsBlock& block, const RenderNode& node)
{
    const AABB& bounds = node.renderData.worldAABB;
    const VisibleLight* main = block.mainLight;
    if (CastsShadows(main))
    {
        if (!state.hasMain)
        {
            state.main = ForwardShadowLight();
            state.main.light = main;
            state.main.receiverMin = bounds.GetMin();
            state.main.receiverMax = bounds.GetMax();
            state.hasMain = true;
        }
        else if (state.main.light == main)
        {
            const Vector3f low = bounds.GetMin();
            const Vector3f high = bounds.GetMax();
            // Union per axis: with x from -2 to 1 so far and a receiver from 0 to 4, the record
            // covers -2 to 4.
            state.main.receiverMin = Vector3f(std::min(state.main.receiverMin.x, low.x), std::min(state.main.receiverMin.y, low.y),
                                              std::min(state.main.receiverMin.z, low.z));
            state.main.receiverMax = Vector3f(std::max(state.main.receiverMax.x, high.x), std::max(state.main.receiverMax.y, high.y),
                                              std::max(state.main.receiverMax.z, high.z));
        }
        else
            AddReceiver(state, *main, bounds);
    }
    if (!state.additionalAllowed)
        return;
    const VisibleLight* const* lights = block.GetLights();
    for (int32_t i = 0; i < block.pixelLightCount; ++i)
    {
        const VisibleLight* light = lights[i];
        // The main light has its record already; a second one would get a job of its own for the
        // same light.
        if (CastsShadows(light) && !(state.hasMain && state.main.light == light))
            AddReceiver(state, *light, bounds);
    }
}

void PrepareForwardShadowLights(ForwardShadowState& state, CullResults& results, const CameraShadowMapCache* cache)
{
    const ScriptableCullingParameters* camera = state.camera != nullptr ? &state.camera->cullingParameters : nullptr;
    // Clearing hasMain takes the record out of rendering, lookup and release at once. It holds
    // neither a job nor a map at this point.
    if (state.hasMain && !PrepareLight(state.main, results, cache, camera))
        state.hasMain = false;
    // A record that gets neither stays in the list with texture id 0: rendering passes over it,
    // and applying it clears the shadow keywords.
    for (ForwardShadowLight& record : state.additional)
        PrepareLight(record, results, cache, camera);
}

bool RenderForwardShadowMaps(ForwardShadowState& state, ShaderPassContext& context, CameraShadowMapCache* cache)
{
    ClearShadowKeywords(context);
    // Taken after preparation, so a dropped main light no longer counts. FindForwardShadowLight
    // gives null while this is false.
    state.any = state.hasMain || !state.additional.empty();
    if (GfxDevice* device = CurrentGfxDevice())
    {
        int32_t index = -1;
        if (FindBuiltinVectorParam("morix_ShadowFadeCenterAndType", &index) && index >= 0)
        {
            device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = state.fadeCenterAndType;
            device->SetBuiltinStateDirty(true);
        }
    }
    if (state.hasMain)
        RenderLightShadowMap(state, state.main, context, cache);
    for (ForwardShadowLight& record : state.additional)
        if (record.cachedMap != nullptr || record.preparedJob != nullptr)
            RenderLightShadowMap(state, record, context, cache);
    ClearShadowKeywords(context);
    return state.any;
}

void ReleaseForwardShadowData(ForwardShadowState& state)
{
    // Pointers are cleared as they are given back, so no record keeps a job or texture it has
    // released. The cached map is merely forgotten, because its texture belongs to the cache.
    auto release = [](ForwardShadowLight& record) {
        ReleaseShadowMapJob(static_cast<ShadowMapJob*>(record.preparedJob));
        record.preparedJob = nullptr;
        ReleaseShadowMapTexture(record.ownedMap);
        record.ownedMap = nullptr;
        record.cachedMap = nullptr;
        if (record.releaseScreenSpaceShadows)
            ReleaseShadowMapTexture(record.screenSpaceShadows);
        record.screenSpaceShadows = nullptr;
        record.releaseScreenSpaceShadows = false;
    };
    if (state.hasMain)
        release(state.main);
    for (ForwardShadowLight& record : state.additional)
        release(record);
    state.additional.clear();
    state.hasMain = false;
}

// Lights are matched by address, so the argument must be the same VisibleLight object that was
// gathered, not a copy.
const ForwardShadowLight* FindForwardShadowLight(const ForwardShadowState& state, const VisibleLight* light)
{
    if (light == nullptr || !state.any)
        return nullptr;
    if (state.hasMain && state.main.light == light)
        return &state.main;
    for (const ForwardShadowLight& record : state.additional)
        if (record.light == light)
            return &record;
    return nullptr;
}

void ApplyForwardShadowLight(const ForwardShadowState& state, const ForwardShadowLight* record, ShaderPassContext& context,
                             GfxDevice& device)
{
    if (record == nullptr || record->shadowTexture.textureId == 0 || record->light == nullptr || record->light->lightData == nullptr)
    {
        ClearShadowKeywords(context);
        return;
    }
    const LightRenderData& light = *record->light->lightData;
    SetShadowKeywords(context, light.type, light.shadows.m_Type, state.shadowProjection, record->screenSpaceMask, state.softAllowed);
    // The keywords are on by now, so a failure has to take them back; otherwise the object would
    // sample shadows with whatever constants were there before.
    if (!SetForwardLightShadowConstants(state.fade, light, record->shadowTexture, record->shadowData.worldToShadow[0], context,
                                        device.GetBuiltinParamValues()))
        ClearShadowKeywords(context);
}
} // namespace morix
