/*
 * Builds, for each render node lit per object, a list of the lights that reach it, sorted by
 * descending score. ScheduleRendererLightLists decides on the calling thread which nodes need a
 * list, then splits the nodes into contiguous ranges for the jobs. Each job collects, scores and
 * sorts lights into its own entry array and records starts relative to that array. The combine
 * step joins the arrays in job order, rebases the starts and frees the shared job data.
 * GetNodeLights then reads a node's list as the span between two neighbouring offsets, which is
 * valid once the fence is done.
 */
#include "Runtime/Rendering/Culling/RendererLightLists.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Sphere.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
constexpr int32_t kPairsPerJob = 500;
// Both values mean that the node has no baked lightmap as far as CollectNodeLights is concerned;
// any lower index counts as lightmapped.
constexpr uint16_t kLightmapIndexNotLightmapped = 0xFFFF;
constexpr uint16_t kLightmapIndexDynamicOnly = 0xFFFE;

struct LightListJob
{
    JobRange range;
    dynamic_array<RendererLightEntry> entries{kMemTempJobAlloc};
};

// Shared by all jobs of one build. It is allocated when scheduling and freed, with its two arrays,
// at the end of CombineRendererLightLists. The queue, lights and output are borrowed and must
// outlive the jobs.
struct LightListsJobData
{
    const RenderNodeQueue* queue = nullptr;
    const VisibleLightList* lights = nullptr;
    RendererLightLists* out = nullptr;
    int32_t nodeCount = 0;
    uint8_t* needsList = nullptr;
    // One slot per node. The job ranges do not overlap, so jobs write here without locking. Until
    // the combine step a value is relative to the entries of the job that wrote it.
    uint32_t* offsets = nullptr;
    uint32_t jobCount = 0;
    LightListJob jobs[kMaxJobRanges];
};

int32_t MaterialRenderQueue(const RenderNodeMaterial& material)
{
    // A custom queue of 0 or more overrides the shader's; a negative one means none is set. A
    // material without a shader runtime counts as queue 2000.
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    const Shader* shader = material.sharedData != nullptr ? material.sharedData->shader : nullptr;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->GetRenderQueue() : 2000;
}

bool MaterialHasPassFor(const RenderNodeMaterial& material, ShaderRenderPath path)
{
    const Shader* shader = material.sharedData != nullptr ? material.sharedData->shader : nullptr;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    // Checked first because the active subshader can be asked for only when there is one. A
    // material without a shader thus has no pass, which makes RenderNodeNeedsLightList ask for a
    // list.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return false;
    return runtime->GetActiveSubShader().HasCategory(path);
}

void BuildRendererLightListsJob(void* userData, uint32_t jobIndex)
{
    LightListsJobData& data = *static_cast<LightListsJobData*>(userData);
    LightListJob& job = data.jobs[jobIndex];
    const int32_t first = static_cast<int32_t>(job.range.start);
    const int32_t end = first + static_cast<int32_t>(job.range.count);
    // Five entries per node is a starting size, not a limit; the array grows when nodes have more
    // lights.
    job.entries.reserve(static_cast<size_t>(end - first) * 5);
    for (int32_t i = first; i < end; ++i)
    {
        const uint32_t start = static_cast<uint32_t>(job.entries.size());
        if (data.needsList[i] == 0)
        {
            // A skipped node still records a start. The next node begins at the same place, so the
            // difference, and with it the count, is 0.
            data.offsets[i] = start;
            continue;
        }
        const RenderNode& node = const_cast<RenderNodeQueue*>(data.queue)->GetNode(i);
        const bool offScreen = CollectNodeLights(node, *data.lights, job.entries);
        // Sorts just the entries this node added; those before start belong to earlier nodes of
        // the job. Lights with equal scores come out in no particular order.
        std::sort(job.entries.begin() + start, job.entries.end(),
                  [](const RendererLightEntry& a, const RendererLightEntry& b) { return a.score > b.score; });
        data.offsets[i] = start | (offScreen ? kRendererLightListOffScreenBit : 0u);
    }
}

// Runs after all build jobs. Joining in job order matters: the ranges follow node order, so the
// combined starts never decrease and the next node's start is also this node's end.
void CombineRendererLightLists(void* userData)
{
    LightListsJobData* data = static_cast<LightListsJobData*>(userData);
    RendererLightLists& out = *data->out;
    size_t total = 0;
    for (uint32_t j = 0; j < data->jobCount; ++j)
        total += data->jobs[j].entries.size();
    out.entries.clear();
    out.entries.reserve(total);
    // One slot more than there are nodes, so that the last node has an end to read too.
    out.offsets.resize_uninitialized(static_cast<size_t>(data->nodeCount) + 1);
    for (uint32_t j = 0; j < data->jobCount; ++j)
    {
        const LightListJob& job = data->jobs[j];
        const uint32_t base = static_cast<uint32_t>(out.entries.size());
        for (uint64_t k = 0; k < job.range.count; ++k)
        {
            const size_t i = static_cast<size_t>(job.range.start + k);
            const uint32_t offset = data->offsets[i];
            // Rebases the low 31 bits and carries the off-screen bit over unchanged. If the jobs
            // before hold 7 entries and a node starts at 3 in its own job, its final offset is 10,
            // with bit 31 as the job set it.
            out.offsets[i] = (((offset & kRendererLightListOffsetMask) + base) & kRendererLightListOffsetMask) |
                             (offset & kRendererLightListOffScreenBit);
        }
        out.entries.insert(out.entries.end(), job.entries.begin(), job.entries.end());
    }
    out.offsets[static_cast<size_t>(data->nodeCount)] = static_cast<uint32_t>(out.entries.size());
    MORIX_FREE(kMemTempJobAlloc, data->offsets);
    MORIX_FREE(kMemTempJobAlloc, data->needsList);
    // Last use of the shared data; nothing may touch it after the combine step.
    MORIX_DELETE(data, kMemTempJobAlloc);
}
} // namespace

const RendererLightEntry* RendererLightLists::GetNodeLights(int32_t node, int32_t& count) const
{
    count = 0;
    // Needs the slot after the node's as well, so with 3 nodes and 4 offsets node 2 is the last
    // one accepted. Lists that were never built have no offsets and give null with a count of 0.
    if (node < 0 || static_cast<size_t>(node) + 1 >= offsets.size())
        return nullptr;
    // The off-screen bit is masked from both ends; left in, it would turn the start or end into a
    // huge index.
    const uint32_t first = offsets[static_cast<size_t>(node)] & kRendererLightListOffsetMask;
    const uint32_t end = offsets[static_cast<size_t>(node) + 1] & kRendererLightListOffsetMask;
    if (end < first || end > entries.size())
        return nullptr;
    count = static_cast<int32_t>(end - first);
    return entries.data() + first;
}

bool RenderNodeNeedsLightList(CameraRenderingPath renderingPath, const RenderNode& node, const VisibleLightList& lights, int32_t maxRenderTargets)
{
    if (renderingPath < kCameraRenderingPathDeferredLighting)
        return true;
    const uint16_t lightmap = node.renderData.lightmapIndex[0];
    // With fewer than 5 render targets, a node with any lightmap index other than 0xFFFF gets a
    // list, which includes 0xFFFE.
    if (maxRenderTargets < 5 && lightmap != kLightmapIndexNotLightmapped)
        return true;
    // The main light is read from entry 0, so it has to be first in the light list. Here 0xFFFE
    // does not count as lightmapped, unlike in the test above.
    if (lights.hasMainLight && !lights.entries.empty() && lights.entries[0].bakeModeForRendering == 1 &&
        lightmap < kLightmapIndexDynamicOnly)
        return true;
    if (node.renderData.GetLightProbeUsage() != 0)
        return true;
    const ShaderRenderPath path = renderingPath == kCameraRenderingPathDeferredLighting ? kShaderRenderPathLegacyDeferred : kShaderRenderPathDeferred;
    // One material is enough to need a list: queue 2501 or higher, or no pass for the deferred
    // path in use. A node without materials falls through to false.
    for (int32_t m = 0; m < node.materialCount && node.materials != nullptr; ++m)
    {
        const RenderNodeMaterial& material = node.materials[m];
        if (MaterialRenderQueue(material) > 2500 || !MaterialHasPassFor(material, path))
            return true;
    }
    return false;
}

// The render mode term is added after attenuation, so it normally outweighs brightness and
// distance: an important light with luminance 2 scores up to 1002, a not important one at most
// -998.
float ScoreLightForNode(const VisibleLight& light, const AABB& nodeBounds)
{
    const LightRenderData* data = light.lightData;
    float score = light.weightedLuminance;
    if (data != nullptr && data->type == LightType::Directional)
    {
        if (data->shadows.m_Type != 0)
            score *= 16.0f;
    }
    else if (data != nullptr)
    {
        const float range = data->GetEffectiveRange();
        const float sqrDistance = SqrMagnitude(data->GetPosition() - nodeBounds.m_Center);
        // Falls off with the squared distance relative to the range. With range 10 and distance 5
        // the factor is 1 / (1 + 25 * 25 / 100), about 0.14; at the full range it is 1/26. A range
        // of 0 gives 0 and avoids the division.
        score *= range > 0.0f ? 1.0f / (1.0f + 25.0f * sqrDistance / (range * range)) : 0.0f;
    }
    if (light.renderMode == 1)
        score += 1000.0f;
    else if (light.renderMode == 2)
        score -= 1000.0f;
    return score;
}

// Tests the node's box against the six planes of the light's perspective frustum. A box that
// crosses no single plane fully is kept, so a node near a frustum corner may stay although the
// cone misses it.
bool IsSpotLightOutsideNode(const LightRenderData& light, const AABB& localBounds, const Matrix4x4f& worldMatrix)
{
    const float range = light.GetEffectiveRange();
    // Near scales with the range (100 gives 0.001) but stays at 0.0001 or more, and far stays
    // beyond near, so a tiny or zero range still gives a usable projection.
    const float nearDistance = std::max(range * 0.00001f, 0.0001f);
    const float farDistance = std::max(range, nearDistance + 0.0001f);
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.spotCotangent, nearDistance, farDistance);
    // The light looks along its +z; the projection looks along -z.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // Read from right to left: node local, world, light local, flipped z, clip. Planes extracted
    // from this matrix are in the node's local space, so the local box is tested directly, without
    // the looser world box.
    const Matrix4x4f toClip = projection * flip * light.worldToLocal * worldMatrix;
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(toClip, planes);
    return !IntersectAABBPlanes(localBounds, planes, kFrustumPlaneCount);
}

// Relies on the order of the light entries: directional, visible spot, visible point, off-screen
// spot, off-screen point. The kind of a light is taken from its position alone, so a list in
// another order would get the wrong tests.
bool CollectNodeLights(const RenderNode& node, const VisibleLightList& lights, dynamic_array<RendererLightEntry>& out)
{
    const uint32_t layerBit = 1u << (static_cast<uint32_t>(node.layer) & 31u);
    const uint16_t lightmap = node.renderData.lightmapIndex[0];
    const bool lightmapped = lightmap != kLightmapIndexNotLightmapped && lightmap != kLightmapIndexDynamicOnly;
    const AABB& bounds = node.renderData.worldAABB;
    // Running ends of the five groups, each clamped to the entry count. Counts of 1, 2, 3, 1 and 1
    // give ends 1, 3, 6, 7 and 8, so entry 6 is an off-screen spot light.
    const size_t directionalEnd = std::min<size_t>(lights.directionalCount, lights.entries.size());
    const size_t visibleSpotEnd = std::min<size_t>(directionalEnd + lights.visibleSpotCount, lights.entries.size());
    const size_t visiblePointEnd = std::min<size_t>(visibleSpotEnd + lights.visiblePointCount, lights.entries.size());
    const size_t offSpotEnd = std::min<size_t>(visiblePointEnd + lights.offScreenSpotCount, lights.entries.size());
    const size_t offPointEnd = std::min<size_t>(offSpotEnd + lights.offScreenPointCount, lights.entries.size());
    bool offScreen = false;
    for (size_t i = 0; i < offPointEnd; ++i)
    {
        const VisibleLight& light = lights.entries[i];
        // A lightmapped node skips lights with a non-zero bake mode, and any node skips lights
        // whose culling mask lacks its layer.
        if ((lightmapped && light.bakeModeForRendering != 0) || (static_cast<uint32_t>(light.cullingMask) & layerBit) == 0)
            continue;
        const bool spot = (i >= directionalEnd && i < visibleSpotEnd) || (i >= visiblePointEnd && i < offSpotEnd);
        const bool point = (i >= visibleSpotEnd && i < visiblePointEnd) || i >= offSpotEnd;
        if (spot)
        {
            // The cheap box test comes first, so the frustum is built just for spot lights whose
            // bounds meet the node's.
            if (light.lightData == nullptr || !IntersectAABBAABB(bounds, light.bounds) ||
                IsSpotLightOutsideNode(*light.lightData, node.renderData.localAABB, node.renderData.worldMatrix))
                continue;
        }
        else if (point)
        {
            const Vector3f centre(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z);
            const float radius = light.boundingSphere.w;
            // A sphere that merely touches the box is rejected, as is one with a NaN distance,
            // because the comparison is negated.
            if (!(SqrDistancePointAABB(centre, bounds) < radius * radius))
                continue;
            // The world box of a rotated node is larger than the node. This second test uses the
            // local box with its matrix and drops lights that reach only the empty corners.
            if (!IntersectTransformedAABBSphere(node.renderData.localAABB, node.renderData.worldMatrix, kNonUniformScaleTransform,
                                                Sphere(centre, radius)))
                continue;
        }
        // Directional lights arrive here after the bake mode and mask test alone. The stored index
        // refers to lights.entries.
        out.push_back(RendererLightEntry{static_cast<int32_t>(i), ScoreLightForNode(light, bounds)});
        if (i >= visiblePointEnd)
            offScreen = true;
    }
    return offScreen;
}

void ScheduleRendererLightLists(CameraRenderingPath renderingPath, const RenderNodeQueue& queue, const VisibleLightList& lights,
                                RendererLightLists& out)
{
    const int32_t nodeCount = queue.GetNodeCount();
    const int32_t lightCount = static_cast<int32_t>(lights.entries.size());
    // Leaves the output untouched and its fence unset; lists that were empty before stay empty for
    // GetNodeLights.
    if (nodeCount == 0 || lightCount == 0)
        return;
    LightListsJobData* data = MORIX_NEW(LightListsJobData, kMemTempJobAlloc);
    data->queue = &queue;
    data->lights = &lights;
    data->out = &out;
    data->nodeCount = nodeCount;
    data->needsList = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempJobAlloc, static_cast<size_t>(nodeCount)));
    data->offsets = static_cast<uint32_t*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(uint32_t) * static_cast<size_t>(nodeCount)));
    const int32_t maxRenderTargets = GraphicsCapabilitiesInstance().maxMRTs;
    RenderNodeQueue& nodes = const_cast<RenderNodeQueue&>(queue);
    // Decided before any job starts, so the jobs just read a byte per node.
    for (int32_t i = 0; i < nodeCount; ++i)
        data->needsList[i] = RenderNodeNeedsLightList(renderingPath, nodes.GetNode(i), lights, maxRenderTargets) ? 1 : 0;

    // About 500 node-light pairs per job.
    const int64_t pairs = static_cast<int64_t>(lightCount) * nodeCount;
    // Rounded up. For 2000 nodes and 10 lights there are 20000 pairs, so 40 jobs are wanted with
    // 50 nodes each. For 3 nodes and 2000 lights 12 are wanted, the division gives 0, and the
    // minimum of 1 node per job applies.
    const int64_t wanted = (pairs + kPairsPerJob - 1) / kPairsPerJob;
    const int32_t perJob = std::max<int32_t>(1, static_cast<int32_t>(nodeCount / std::max<int64_t>(wanted, 1)));
    JobRange ranges[kMaxJobRanges];
    data->jobCount = SplitWorkIntoJobRanges(ranges, nodeCount, perJob);
    for (uint32_t j = 0; j < data->jobCount; ++j)
        data->jobs[j].range = ranges[j];
    // Without a job queue the same steps run here in order, and the lists are ready on return.
    if (GetJobQueue() == nullptr)
    {
        for (uint32_t j = 0; j < data->jobCount; ++j)
            BuildRendererLightListsJob(data, j);
        CombineRendererLightLists(data);
        return;
    }
    // From here on the jobs own the data, since the combine step frees it.
    out.fence.SubmitIterationsOrRunHere(&BuildRendererLightListsJob, data, data->jobCount, &CombineRendererLightLists, kJobFlagStartAtOnce);
}
} // namespace morix
