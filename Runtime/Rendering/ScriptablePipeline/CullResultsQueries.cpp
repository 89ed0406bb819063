// Visible lights and probes as script records, the per-object light indices and their map,
// and shadow-caster bounds of a scriptable cull.
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
// Answers script questions about a cull by copying its lights, probes and light lists into flat
// records, and lets script renumber the lights those lists refer to. The light queries first wait
// on the light fence, then on the fence of the light lists or of one shadow record when they read
// those. SetLightIndexMap writes both the stored map and the per-object entries, so
// GetLightIndexMap and the index queries called afterwards see the new numbering. The asserts pin
// the record layouts, because managed code reads the same bytes by offset.
static_assert(sizeof(ScriptVisibleLight) == 116, "the managed VisibleLight is 116 bytes");
static_assert(offsetof(ScriptVisibleLight, finalColor) == 4);
static_assert(offsetof(ScriptVisibleLight, screenRect) == 20);
static_assert(offsetof(ScriptVisibleLight, localToWorld) == 36);
static_assert(offsetof(ScriptVisibleLight, range) == 100);
static_assert(offsetof(ScriptVisibleLight, spotAngle) == 104);
static_assert(offsetof(ScriptVisibleLight, lightInstanceID) == 108);
static_assert(offsetof(ScriptVisibleLight, flags) == 112);
static_assert(sizeof(ScriptVisibleReflectionProbe) == 136, "the managed VisibleReflectionProbe is 136 bytes");
// The offsets follow from the field sizes: a 24-byte box, then 64 bytes of matrix to 88, 16 of
// decode values to 104 and 12 of box offset to 116.
static_assert(offsetof(ScriptVisibleReflectionProbe, localToWorld) == 24);
static_assert(offsetof(ScriptVisibleReflectionProbe, decodeValues) == 88);
static_assert(offsetof(ScriptVisibleReflectionProbe, boxOffset) == 104);
static_assert(offsetof(ScriptVisibleReflectionProbe, blendDistance) == 116);
static_assert(offsetof(ScriptVisibleReflectionProbe, importance) == 120);
static_assert(offsetof(ScriptVisibleReflectionProbe, boxProjection) == 124);
static_assert(offsetof(ScriptVisibleReflectionProbe, probeInstanceID) == 128);
static_assert(offsetof(ScriptVisibleReflectionProbe, textureInstanceID) == 132);

namespace
{
// Up to this many bytes of light indices are staged on the stack.
constexpr size_t kLightIndexStackBytes = 1996;

void WaitForLights(CullResults& results) { SyncJobGroup(results.lightFence); }

// The per-object light lists of the cull, after their job; null before the render data exists.
RendererLightLists* WaitForLightLists(CullResults& results)
{
    // The light fence comes first, so renderData is tested only once the light job is done.
    WaitForLights(results);
    if (results.renderData == nullptr)
        return nullptr;
    // The lists have a fence of their own; reading entries or offsets before it completes would
    // race with the job that fills them.
    SyncJobGroup(results.renderData->lightLists.fence);
    return &results.renderData->lightLists;
}

int32_t VisibleLightCount(CullResults& results)
{
    WaitForLights(results);
    // The size is read after the wait, since the count is not final while the light job runs.
    return static_cast<int32_t>(results.visibleLights.entries.size());
}

// The squared length orders boxes just as the length would and saves the root: an extent of (3, 4,
// 0) gives 25.
float ProbeSize(const AABB& bounds) { return SqrMagnitude(bounds.m_Extent); }
} // namespace

void ConvertVisibleLight(const VisibleLight& light, ScriptVisibleLight& out)
{
    // Starting from the defaults matters for a light without render data: it keeps the identity
    // matrix and zero colour, range, spot angle and instance ID.
    out = ScriptVisibleLight();
    out.lightType = light.lightType;
    // Just the first of the light's screen rectangles is handed out, as 16 raw bytes.
    std::memcpy(out.screenRect, &light.screenRects[0], sizeof(out.screenRect));
    // The two bits are independent: a light that crosses both planes gets 1 | 2 = 3.
    out.flags = (light.crossesNearPlane ? kScriptVisibleLightIntersectsNearPlane : 0) |
                (light.crossesFarPlane ? kScriptVisibleLightIntersectsFarPlane : 0);
    if (const LightRenderData* data = light.lightData)
    {
        // The type in the render data replaces the one taken from the cull entry above.
        out.lightType = static_cast<int32_t>(data->type);
        out.finalColor[0] = data->finalColor.r;
        out.finalColor[1] = data->finalColor.g;
        out.finalColor[2] = data->finalColor.b;
        out.finalColor[3] = data->finalColor.a;
        out.localToWorld = data->localToWorld;
        out.range = data->GetEffectiveRange();
        out.spotAngle = data->spotAngle;
        out.lightInstanceID = data->ownerID;
    }
}

void CollectVisibleLights(CullResults& results, bool offscreen, dynamic_array<ScriptVisibleLight>& out)
{
    out.clear();
    WaitForLights(results);
    for (const VisibleLight& light : results.visibleLights.entries)
    {
        // A light matches exactly one value of offscreen, so two calls, one with each value, split
        // the visible lights without overlap.
        if (light.offScreen != offscreen)
            continue;
        ScriptVisibleLight record;
        ConvertVisibleLight(light, record);
        out.push_back(record);
    }
}

void CollectVisibleReflectionProbes(ReflectionProbeSortMode probeSortMode, CullResults& results,
                                    dynamic_array<ScriptVisibleReflectionProbe>& out)
{
    out.clear();
    const CullRenderData* renderData = results.PrepareRenderData();
    const ReflectionProbeDataSet& probes = renderData->reflectionProbes;
    // Indices are sorted instead of records, so the data and bounds arrays stay untouched and
    // parallel.
    dynamic_array<int32_t> order(kMemTempAlloc);
    for (size_t i = 0; i < probes.data.size(); ++i)
        if (probes.data[i].visible != 0)
            order.push_back(static_cast<int32_t>(i));
    auto importance = [&](int32_t i) { return probes.data[size_t(i)].importance; };
    auto size = [&](int32_t i) { return ProbeSize(probes.bounds[size_t(i)]); };
    // Stable sorts keep probes that tie in their original order, so the result does not depend on
    // the sort's internals.
    if (probeSortMode == kReflectionProbeSortImportance)
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return importance(a) < importance(b); });
    else if (probeSortMode == kReflectionProbeSortImportanceThenSize)
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            // Importance decides first and size breaks ties. Probes given as (importance, size) of
            // (1, 4), (1, 9), (0, 1) come out as (0, 1), (1, 9), (1, 4).
            if (importance(a) != importance(b))
                return importance(a) < importance(b);
            return size(a) > size(b);
        });
    else if (probeSortMode != kReflectionProbeSortNone)
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return size(a) > size(b); });

    for (int32_t index : order)
    {
        const ReflectionProbeRecord& probe = probes.data[size_t(index)];
        ScriptVisibleReflectionProbe record;
        record.bounds = probes.bounds[size_t(index)];
        record.localToWorld = probe.localToWorld;
        std::memcpy(record.decodeValues, &probe.hdrDecode, sizeof(record.decodeValues));
        record.boxOffset = probe.boxOffset;
        record.blendDistance = probe.blendDistance;
        record.importance = probe.importance;
        // Any non-zero value becomes 1, so managed code sees 0 or 1.
        record.boxProjection = probe.boxProjection != 0 ? 1 : 0;
        record.probeInstanceID = probe.probeInstanceID;
        record.textureInstanceID = probe.textureInstanceID;
        out.push_back(record);
    }
}

int32_t GetLightIndicesCount(CullResults& results)
{
    const RendererLightLists* lists = WaitForLightLists(results);
    // This counts entries over all objects, so a light that touches three objects counts three
    // times; without render data the answer is 0.
    return lists != nullptr ? static_cast<int32_t>(lists->entries.size()) : 0;
}

void FillLightIndices(CullResults& results, ComputeBuffer* buffer)
{
    const RendererLightLists* lists = WaitForLightLists(results);
    const size_t count = lists != nullptr ? lists->entries.size() : 0;
    // The product is taken in 64 bits, so a large entry count cannot wrap and slip past the size
    // test below.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(int32_t);
    // A null buffer is an error even when there is nothing to upload, since this test precedes the
    // one for an empty list.
    if (buffer == nullptr || buffer->GetCount() * buffer->GetStride() < bytes)
    {
        MORIX_LOG_ERROR("%s", "FillLightIndices Compute buffer size must be big enough to hold the full light index count.");
        return;
    }
    if (count == 0)
        return;
    int32_t stackIndices[kLightIndexStackBytes / sizeof(int32_t)];
    // 499 indices take 1996 bytes and still fit the stack array; 500 take 2000 and go to the temp
    // allocator.
    int32_t* indices = bytes <= kLightIndexStackBytes ? stackIndices : static_cast<int32_t*>(MORIX_MALLOC(kMemTempAlloc, bytes));
    for (size_t i = 0; i < count; ++i)
        indices[i] = lists->entries[i].lightIndex;
    buffer->SetData(indices, bytes, 0);
    // The pointer comparison tells the two stagings apart, so the stack array is never passed to
    // the free call.
    if (indices != stackIndices)
        MORIX_FREE(kMemTempAlloc, indices);
}

void GetLightIndexMap(CullResults& results, dynamic_array<int32_t>& out)
{
    const int32_t count = VisibleLightCount(results);
    out.resize_uninitialized(size_t(count));
    // Lights past the end of the stored map read as themselves: with a map of 3 entries and 5
    // lights, the last two are 3 and 4.
    for (int32_t i = 0; i < count; ++i)
        out[size_t(i)] = size_t(i) < results.lightIndexMap.size() ? results.lightIndexMap[size_t(i)] : i;
}

void SetLightIndexMap(CullResults& results, const int32_t* map, int32_t count)
{
    const int32_t lightCount = VisibleLightCount(results);
    // This check runs before any write, so a refused call leaves both map and lists as they were.
    // A longer array is accepted and its surplus ignored; a null one passes only when there are no
    // lights.
    if (count < lightCount || (map == nullptr && lightCount > 0))
    {
        MORIX_LOG_ERROR("SetLightIndexMap needs one entry per visible light: %d given for %d lights.", count, lightCount);
        return;
    }
    results.lightIndexMap.assign(map, map + lightCount);

    RendererLightLists* lists = WaitForLightLists(results);
    if (lists == nullptr || lists->entries.empty())
        return;
    // newPosition[i]: the kept entries before entry i; the end holds the kept total.
    const size_t entryCount = lists->entries.size();
    // With entries for lights 0, 1, 2 and the map {5, -1, 7}, newPosition becomes 0, 1, 1, 2 and
    // the kept lights are 5 and 7. An object that owned just the middle entry, range [1, 2), ends
    // up with the empty range [1, 1).
    dynamic_array<int32_t> newPosition(kMemTempAlloc);
    newPosition.resize_uninitialized(entryCount + 1);
    // The array uses the label of the list it is swapped with at the end.
    dynamic_array<RendererLightEntry> kept(lists->entries.GetLabel());
    kept.reserve(entryCount);
    for (size_t i = 0; i < entryCount; ++i)
    {
        newPosition[i] = static_cast<int32_t>(kept.size());
        const RendererLightEntry& entry = lists->entries[i];
        const int32_t light = entry.lightIndex;
        // An entry whose light lies outside the visible lights is dropped as well, which also
        // keeps the read of map in bounds.
        const int32_t mapped = light >= 0 && light < lightCount ? map[light] : -1;
        if (mapped < 0)
            continue;
        RendererLightEntry copy = entry;
        copy.lightIndex = mapped;
        kept.push_back(copy);
    }
    newPosition[entryCount] = static_cast<int32_t>(kept.size());

    // Each object's range [s, e) shrinks to the entries it keeps; its flag bit stays, since the
    // per-object light setup reads it.
    dynamic_array<uint32_t>& offsets = lists->offsets;
    for (size_t j = 0; j < offsets.size(); ++j)
    {
        // An offset may equal entryCount, the end of the last range; the extra last element of
        // newPosition covers it. The clamp keeps larger offsets within the table.
        const uint32_t start = std::min<uint32_t>(offsets[j] & kRendererLightListOffsetMask, static_cast<uint32_t>(entryCount));
        offsets[j] = (offsets[j] & kRendererLightListOffScreenBit) | static_cast<uint32_t>(newPosition[start]);
    }
    lists->entries.swap(kept);
}

const ShadowedLightRecord* GetShadowCasterRecord(CullResults& results, int32_t visibleLightIndex)
{
    const int32_t count = VisibleLightCount(results);
    if (visibleLightIndex < 0 || visibleLightIndex >= count)
        return nullptr;
    const int32_t record = results.visibleLights.entries[size_t(visibleLightIndex)].shadowedLightIndex;
    if (record < 0 || size_t(record) >= results.shadowedLights.size())
        return nullptr;
    ShadowedLightRecord& shadowed = results.shadowedLights[size_t(record)];
    // The wait covers this light's record alone; caster jobs of other lights may still be running.
    SyncJobGroup(shadowed.fence);
    return &shadowed;
}

bool HasShadowCasters(const ShadowedLightRecord& record)
{
    // This does not wait itself, so the record should come from GetShadowCasterRecord, which has
    // synced its fence.
    int64_t total = 0;
    for (const VisibleIndexList& list : record.casterLists)
        total += list.size;
    return total != 0;
}

bool GetShadowCasterBounds(CullResults& results, int32_t visibleLightIndex, AABB& out)
{
    // The zero box is written first, so each failing return below leaves a defined result.
    out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (visibleLightIndex < 0 || visibleLightIndex >= VisibleLightCount(results))
    {
        MORIX_LOG_ERROR("%s", "Out of range light index");
        return false;
    }
    const ShadowedLightRecord* record = GetShadowCasterRecord(results, visibleLightIndex);
    if (record == nullptr || !HasShadowCasters(*record))
        return false;
    // The record stores corners while AABB takes centre and extent: corners (2, 0, 0) and (6, 2,
    // 6) give centre (4, 1, 3) and extent (2, 1, 3).
    out = AABB((record->casterBounds.m_Min + record->casterBounds.m_Max) * 0.5f,
               (record->casterBounds.m_Max - record->casterBounds.m_Min) * 0.5f);
    return true;
}
} // namespace morix
