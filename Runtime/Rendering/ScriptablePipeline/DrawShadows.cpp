// DrawShadows' checks of its settings and the split masks of a light's casters.
#include "Runtime/Rendering/ScriptablePipeline/DrawShadows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"

namespace morix
{
// The script side fills this record by raw layout, so a moved or resized member would make the
// fields below read the wrong bytes. The split data starts right after the 4-byte index at 8,
// which leaves 192 - 12 = 180 bytes for it, tail padding included.
static_assert(sizeof(DrawShadowsSettings) == 192, "the managed DrawShadowsSettings is 192 bytes");
static_assert(offsetof(DrawShadowsSettings, lightIndex) == 8);
static_assert(offsetof(DrawShadowsSettings, splitData) == 12);

namespace
{
// Tests, plane by plane, the box corner that lies farthest along the normal; if even that one is
// behind, the whole box is. With normal (1,0,0), distance 0 and extent 2, a centre at x = -3 gives
// -3 + 2 = -1 and is outside, while x = -1 gives 1 and is kept. A count of zero keeps the box.
bool BoxOutsidePlanes(const AABB& box, const Plane* planes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Plane& plane = planes[i];
        if (Dot(plane.normal, box.m_Center) + Dot(Abs(plane.normal), box.m_Extent) + plane.distance < 0.0f)
            return true;
    }
    return false;
}

// The distance along direction from point to the first of the planes it leaves through
// (inside: n.p + d >= 0), and that plane; false when the ray leaves through none.
bool FindExitPlane(const Vector3f& point, const Vector3f& direction, const Plane planes[6], float& t, const Plane*& exit)
{
    t = std::numeric_limits<float>::infinity();
    exit = nullptr;
    for (int i = 0; i < 6; ++i)
    {
        const float approach = Dot(planes[i].normal, direction);
        // Planes the ray runs along or enters through are skipped, which also keeps the divisor
        // below above zero; the negated test drops NaN as well.
        if (!(approach < 0.0f))
            continue;
        // For normal (-1,0,0), distance 10, a point at x = 4 and direction +x, approach is -1 and
        // the result (-4 + 10) / 1 = 6. A negative result means the point is already outside that
        // plane, so it can't be the exit.
        const float distance = (Dot(planes[i].normal, point) + planes[i].distance) / -approach;
        if (distance >= 0.0f && distance < t)
        {
            t = distance;
            exit = &planes[i];
        }
    }
    return exit != nullptr;
}
} // namespace

ShadowedLightRecord* CheckDrawShadowsSettings(const DrawShadowsSettings& settings)
{
    // The order matters: the pointer comes from script memory, so it is dereferenced only after
    // the liveness test, and the light lookup below relies on that.
    if (settings.cullResults == nullptr || !IsLiveScriptableCullResults(settings.cullResults))
    {
        MORIX_LOG_ERROR("%s", "A valid CullResults must be assigned to DrawShadows");
        return nullptr;
    }
    const ShadowedLightRecord* record = GetShadowCasterRecord(*settings.cullResults, settings.lightIndex);
    if (record == nullptr)
    {
        MORIX_LOG_ERROR("%s", "Light index must be a valid shadow casting light");
        return nullptr;
    }
    if (!HasShadowCasters(*record))
    {
        MORIX_LOG_ERROR(
            "%s",
            "No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster for the light");
        return nullptr;
    }
    return const_cast<ShadowedLightRecord*>(record);
}

uint32_t ComputeShadowCasterSplitMask(const AABB& casterBounds, const ShadowSplitData* splits, int32_t splitCount,
                                      const Plane cameraPlanes[6], const Matrix4x4f& lightMatrix)
{
    // Besides giving an empty mask, this guards the read of splits[0] below.
    if (splitCount <= 0)
        return 0;
    uint32_t mask = 0;
    // Only the first split's radius chooses the branch, and a NaN radius lands here too. Bits wrap
    // at 32, so split 32 shares bit 0 with split 0.
    if (!(splits[0].cullingSphere.w > 0.0f))
    {
        for (int32_t i = 0; i < splitCount; ++i)
            mask |= 1u << (uint32_t(i) % 32u);
    }
    else
    {
        // Dot products with the light's axes turn positions into light space, where z runs along
        // the light. The distance tests below count on these axes having unit length.
        const Vector3f axisX = lightMatrix.GetAxisX();
        const Vector3f axisY = lightMatrix.GetAxisY();
        const Vector3f direction = lightMatrix.GetAxisZ();
        const Vector3f& centre = casterBounds.m_Center;
        // Half the box's diagonal, the radius of the sphere around it: an extent of (1,2,2) gives
        // 3.
        const float radius = Magnitude(casterBounds.m_Extent);
        const Vector3f lightCentre(Dot(centre, axisX), Dot(centre, axisY), Dot(centre, direction));

        // How far the caster's shadow reaches along the light before it leaves the view.
        float extrusion = 0.0f;
        float t = 0.0f;
        const Plane* exit = nullptr;
        if (FindExitPlane(centre, direction, cameraPlanes, t, exit))
        {
            // Distance to the plane over distance along the ray is the sine of the angle between
            // them. The cap of 0.9999 keeps s above zero, and the small added terms keep the
            // divisions finite for a centre on the plane or a grazing ray.
            const float m = std::min(std::fabs(Dot(exit->normal, centre) + exit->distance) / (t + 0.0001f), 0.9999f);
            const float s = std::sqrt(1.0f - m * m);
            // The centre reaches the plane at t; the sphere around it needs radius / tangent more
            // to get through. With t = 10, m = 0.6, s = 0.8 and radius 3 that is about 3 / 0.75 +
            // 10 = 14.
            extrusion = radius / (m / s + 0.0001f) + t;
        }
        const Vector3f farEnd = centre + direction * extrusion;

        for (int32_t i = 0; i < splitCount; ++i)
        {
            const Vector4f& sphere = splits[i].cullingSphere;
            const Vector3f sphereCentre(sphere.x, sphere.y, sphere.z);
            const float R = sphere.w;
            const Vector3f lightSphere(Dot(sphereCentre, axisX), Dot(sphereCentre, axisY), Dot(sphereCentre, direction));
            const float dx = lightCentre.x - lightSphere.x;
            const float dy = lightCentre.y - lightSphere.y;
            const float reach = (R + radius) * (R + radius);
            const float across = dx * dx + dy * dy;
            // Sweeps the caster's sphere down the light against the split's sphere. With R = 4,
            // radius 1 and dx = 3, reach is 25 and across 9, so the caster may lie up to 4 past
            // the sphere's centre; any distance before it passes. The first comparison also keeps
            // the root's argument from going negative.
            if (across <= reach && lightCentre.z <= lightSphere.z + std::sqrt(reach - across))
                mask |= 1u << (uint32_t(i) % 32u);
            // A caster whose whole shadow stays in this split's inner part is in no later one.
            const float inner = (0.6f * R) * (0.6f * R);
            // Both ends of the swept path must pass, and the loop then gives later splits no bit,
            // so splits have to come ordered from the innermost outwards. The sum of squares is
            // looser than distance + radius < 0.6 R, yet it still holds the caster's sphere within
            // about 0.85 R.
            if (SqrMagnitude(centre - sphereCentre) + radius * radius < inner &&
                SqrMagnitude(farEnd - sphereCentre) + radius * radius < inner)
                break;
        }
    }
    // This stage only takes bits away, and it runs after either branch above. A split without
    // planes keeps its bit, and the count is clamped because it arrives with the caller's record.
    for (int32_t i = 0; i < splitCount; ++i)
    {
        const uint32_t bit = 1u << (uint32_t(i) % 32u);
        // The box is tested where the caster stands, not extruded, so the planes must already
        // leave room for casters between the light and the split.
        if ((mask & bit) != 0 && splits[i].cullingPlaneCount > 0 &&
            BoxOutsidePlanes(casterBounds, splits[i].cullingPlanes,
                             std::min(splits[i].cullingPlaneCount, ShadowSplitData::kMaxCullingPlanes)))
            mask &= ~bit;
    }
    return mask;
}

// State shared by the commands of one run. Preparation fills the queue, planes, matrix and splits;
// the caster job then writes casters and passes; drawing only reads them after waiting on
// casterFence. Casters point into the queue's nodes, so the node array must not change once they
// are built.
struct DrawShadowsJob
{
    explicit DrawShadowsJob(MemoryLabel label) : queue(label), casters(label), passes(label), splits(label) {}
    ~DrawShadowsJob() { queue.SyncDependentJobs(); }
    std::atomic<int32_t> refCount{1};
    JobGroupHandle casterFence;
    // Set only between the begin and the end of an asynchronous node build; null means there is
    // nothing left to complete.
    RenderNodeQueueBuildData* build = nullptr;
    RenderNodeQueue queue;
    dynamic_array<ShadowCaster> casters;
    dynamic_array<ShadowCasterPass> passes;
    Plane cameraPlanes[6];
    Matrix4x4f lightMatrix = Matrix4x4f::identity;
    dynamic_array<ShadowSplitData> splits;
    // The nodes are copies the job holds no references of: dropped without their clean-up.
    bool borrowedNodes = false;
};

namespace
{
constexpr int32_t kShadowScratchStackBytes = 2000;

// Passes of every node's slots whose shader has a shadow-caster pass the material does not
// disable, then each caster's split mask.
void BuildDrawShadowsCasters(void* userData)
{
    DrawShadowsJob& job = *static_cast<DrawShadowsJob*>(userData);
    const int32_t shadowCasterName = ShaderTagToID("SHADOWCASTER");
    const int32_t nodeCount = job.queue.GetNodeCount();
    // Reads the queue directly, so the node build must have ended before this runs.
    for (int32_t index = 0; index < nodeCount; ++index)
    {
        const RenderNode& node = job.queue.GetNode(index);
        const uint64_t first = job.passes.size();
        for (int32_t slot = 0; slot < node.materialCount && node.materials != nullptr; ++slot)
        {
            SharedMaterialData* material = node.materials[slot].sharedData;
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = material->shader;
            const int32_t subShader = shader->GetActiveSubShaderIndex();
            if (subShader < 0 || shader->GetShadowCasterPass(subShader, nullptr) == nullptr ||
                std::find(material->disabledShaderPasses.begin(), material->disabledShaderPasses.end(), shadowCasterName) !=
                    material->disabledShaderPasses.end())
                continue;
            ShadowCasterPass pass;
            // A statically batched renderer's slots start at its own first sub-mesh in the shared
            // mesh: slot 1 with a first sub-mesh of 5 draws sub-mesh 6.
            pass.subMeshIndex = slot + node.renderData.staticBatchFirstSubMesh;
            pass.subShaderIndex = subShader;
            pass.shader = shader;
            pass.material = material;
            job.passes.push_back(pass);
        }
        // A node that added no pass gets no caster, so no caster has an empty range. If 4 passes
        // exist and a node adds 2, its range is 4 up to but not including 6.
        if (job.passes.size() == first)
            continue;
        ShadowCaster caster;
        caster.bounds = &node.renderData.worldAABB;
        caster.nodeIndex = static_cast<uint32_t>(index);
        // A placeholder that the loop below overwrites; a caster whose mask comes out as 0 stays
        // in the array but is drawn in no split.
        caster.cascadeMask = 1;
        caster.firstPass = first;
        caster.endPass = job.passes.size();
        job.casters.push_back(caster);
    }
    const int32_t splitCount = static_cast<int32_t>(job.splits.size());
    for (ShadowCaster& caster : job.casters)
        caster.cascadeMask = ComputeShadowCasterSplitMask(*caster.bounds, job.splits.data(), splitCount, job.cameraPlanes, job.lightMatrix);
}

bool IsNodeMirrored(const RenderNode& node) { return (node.renderData.transformType & kTransformMirroredBit) != 0; }
} // namespace

DrawShadowsJob* PrepareDrawShadows(const DrawShadowsSettings* run, int32_t runLength, JobBatcher*)
{
    if (run == nullptr || runLength <= 0)
        return nullptr;
    // Only the run's first settings are checked, and the later ones supply nothing but their split
    // data, so a run must not mix cull results or lights.
    ShadowedLightRecord* record = CheckDrawShadowsSettings(run[0]);
    if (record == nullptr)
        return nullptr;
    CullResults& results = *run[0].cullResults;
    DrawShadowsJob* job = MORIX_NEW(DrawShadowsJob, kMemTempJobAlloc, kMemTempJobAlloc);
    RenderNodeSceneData scene[kNodeSourceCount];
    RenderNodeVisibleList lists[kNodeSourceCount];
    const NodeSource* sources = record->lightParameters.sources;
    // Scene data and visible lists are paired by source: the indices in list i refer to the nodes
    // of source i.
    for (int i = 0; i < kNodeSourceCount; ++i)
    {
        scene[i] = RenderNodeSceneData{sources[i].bounds, sources[i].nodes, sources[i].count};
        lists[i] = RenderNodeVisibleList{record->casterLists[i].indices, record->casterLists[i].size, 0};
    }
    // The asynchronous path leaves a build that StartDrawShadowsNodes must end before the nodes
    // are read. The other path fills the queue at once and leaves build null, which turns that
    // stage into a no-op.
    if (GetJobQueue() != nullptr)
        job->build = BeginBuildRenderNodeQueue(job->queue, scene, lists, nullptr, kRenderNodeQueueNone, nullptr);
    else
    {
        // Without a job system the build's jobs would never run: the casters are added here.
        dynamic_array<RendererCore*> renderers(kMemTempAlloc);
        for (int i = 0; i < kNodeSourceCount; ++i)
            for (int32_t k = 0; k < lists[i].count; ++k)
            {
                const int32_t nodeIndex = lists[i].indices[k];
                if (nodeIndex >= 0 && nodeIndex < scene[i].nodeCount && scene[i].nodes[nodeIndex].renderer != nullptr &&
                    !scene[i].nodes[nodeIndex].IsRemovalPending())
                    renderers.push_back(scene[i].nodes[nodeIndex].renderer);
            }
        job->queue.AddRenderers(renderers.data(), static_cast<int32_t>(renderers.size()), nullptr);
    }
    if (results.shadowCullData != nullptr)
        std::copy(results.shadowCullData->shadowCullPlanes, results.shadowCullData->shadowCullPlanes + 6, job->cameraPlanes);
    const VisibleLight& light = results.visibleLights.entries[size_t(run[0].lightIndex)];
    // Without light data the matrix stays identity, so the light's direction is +Z.
    if (light.lightData != nullptr)
        job->lightMatrix = light.lightData->localToWorld;
    // Position in this array is position in the run: the third command's split is index 2, so its
    // casters carry bit value 4.
    for (int32_t i = 0; i < runLength; ++i)
        job->splits.push_back(run[i].splitData);
    return job;
}

void StartDrawShadowsNodes(DrawShadowsJob* job)
{
    if (job == nullptr || job->build == nullptr)
        return;
    // Clearing the pointer afterwards makes repeated calls harmless; both scheduling and release
    // call this.
    EndBuildRenderNodeQueue(job->build);
    job->build = nullptr;
}

void ScheduleDrawShadowsCasters(DrawShadowsJob* job, JobBatcher* batcher)
{
    if (job == nullptr)
        return;
    // The caster job walks the finished nodes, so the build has to end first.
    StartDrawShadowsNodes(job);
    if (batcher != nullptr)
        batcher->AddOrRunHere(job->casterFence, &BuildDrawShadowsCasters, job);
    else
        BuildDrawShadowsCasters(job);
}

void ExecuteDrawShadows(DrawShadowsJob* job, uint32_t splitMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (job == nullptr || device == nullptr)
        return;
    // The caster job writes the arrays read below, so nothing of them may be touched before this
    // wait.
    SyncJobGroup(job->casterFence);
    if (job->queue.GetNodeCount() == 0 || job->casters.empty())
        return;
    // The depth term orders by the view the pipeline set up for this split.
    const Matrix4x4f viewProjection = device->GetDeviceProjectionMatrix() * device->GetViewMatrix();

    // Sizes the item array with the same mask test that fills it later; if the two tests differed,
    // the fill could run past the end. A caster mask of 6 counts for split masks 2 and 4 but not
    // for 1.
    size_t passCount = 0;
    for (const ShadowCaster& caster : job->casters)
        if ((caster.cascadeMask & splitMask) != 0)
            passCount += static_cast<size_t>(caster.endPass - caster.firstPass);
    if (passCount == 0)
        return;
    ShadowCasterSortItem stackItems[kShadowScratchStackBytes / sizeof(ShadowCasterSortItem)];
    // The bound is stricter than the stack array's capacity, so a count that passes it fits;
    // larger ones go to the heap and are freed at the end.
    const bool onStack = passCount * sizeof(ShadowCasterSortItem) + alignof(ShadowCasterSortItem) < size_t(kShadowScratchStackBytes);
    ShadowCasterSortItem* items =
        onStack ? stackItems : static_cast<ShadowCasterSortItem*>(MORIX_MALLOC(kMemTempAlloc, passCount * sizeof(ShadowCasterSortItem)));
    int32_t count = 0;
    for (size_t i = 0; i < job->casters.size(); ++i)
        if ((job->casters[i].cascadeMask & splitMask) != 0)
            AddShadowCasterSortItems(job->casters[i], static_cast<uint32_t>(i), job->queue, job->passes.data(), viewProjection, count,
                                     items);
    // Items with equal keys may come out in any order, as std::sort isn't stable.
    std::sort(items, items + count, [](const ShadowCasterSortItem& a, const ShadowCasterSortItem& b) { return a.key < b.key; });

    ShaderPassContext* global = GetGlobalShaderPassContext();
    // A local copy, so the fade keywords set in the loop don't change the global context.
    ShaderPassContext context(kMemTempJobAlloc);
    if (global != nullptr)
        context.CopyFrom(*global);
    RenderNodeBatcher batcher;
    batcher.Init(job->queue, false, true);
    LODFadeTracker fade;
    fade.Begin(batcher, device->GetBuiltinParamValues());
    bool hasPrevious = false;
    uint64_t previousTop = 0;
    int32_t previousFade = 0;
    int32_t previousInstancing = 0;
    bool flipped = false;
    ShaderPass* pass = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const ShadowCasterSortItem& item = items[i];
        const ShadowCaster& caster = job->casters[item.casterIndex];
        const RenderNode& node = job->queue.GetNode(static_cast<int32_t>(caster.nodeIndex));
        const ShadowCasterPass& casterPass = job->passes[item.passIndex];
        fade.Update(node.lodFade);
        const int32_t fadeMode = node.lodFade > 0.0f ? 1 : (node.lodFade < 0.0f ? -1 : 0);
        // The top 24 bits of the key decide which items may share a batch: keys 2^40 + 5 and 2^40
        // + 9 both give 1. Pass, material and mirroring are read only when a batch starts, so
        // items equal in these bits are drawn with the first one's.
        const uint64_t top = item.key >> 40;
        const bool instancingChanged = batcher.IsDrawingInstanced() && (node.nodeFlags & 6) != previousInstancing;
        if (!hasPrevious || top != previousTop || fadeMode != previousFade || instancingChanged)
        {
            // Queued nodes must be drawn before keywords, transform sign, cull mode or pass
            // change, or they would be drawn with the next batch's state.
            batcher.Flush();
            LODFadeTracker::SetKeywords(context.keywords, fadeMode);
            SetWorldTransformSign(*device, IsNodeMirrored(node));
            // Mirrored nodes are drawn with culling off; the device is told only when this changes
            // or on the first item.
            if (!hasPrevious || IsNodeMirrored(node) != flipped)
            {
                flipped = IsNodeMirrored(node);
                device->SetForcedCullMode(flipped ? kGfxCullOff : kGfxCullUnforced);
            }
            int32_t passIndex = 0;
            // When the shader yields no pass, the items up to the next state change are skipped,
            // since the pass is fetched again only there.
            pass = casterPass.shader->GetShadowCasterPass(casterPass.subShaderIndex, &passIndex);
            if (pass != nullptr)
                batcher.ApplyPass(context, *casterPass.material, casterPass.shader, pass, passIndex, node.nodeFlags, false);
            previousInstancing = node.nodeFlags & 6;
        }
        hasPrevious = true;
        previousTop = top;
        previousFade = fadeMode;
        if (pass != nullptr)
            batcher.AddNode(caster.nodeIndex, casterPass.subMeshIndex);
    }
    // Draws the last open batch while its state still holds; the forced cull mode is lifted only
    // afterwards, so it doesn't leak into later drawing.
    batcher.FlushEnd();
    device->SetForcedCullMode(kGfxCullUnforced);
    if (!onStack)
        MORIX_FREE(kMemTempAlloc, items);
}

void ReleaseDrawShadowsJob(DrawShadowsJob* job)
{
    if (job == nullptr)
        return;
    // Finishes whatever stage the job had reached, even if it was never scheduled or drawn, so no
    // work still uses it when it is deleted.
    StartDrawShadowsNodes(job);
    SyncJobGroup(job->casterFence);
    job->queue.SyncDependentJobs();
    // fetch_sub returns the count before the decrement, so 1 marks the last holder, the one that
    // deletes.
    if (job->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (job->borrowedNodes)
    {
        job->queue.GetNodes().clear();
        job->queue.SetRendererNodeCount(0);
    }
    MORIX_DELETE(job, kMemTempJobAlloc);
}

DrawShadowsJob* CreateDrawShadowsJobOverNodes(const RenderNode* nodes, int32_t count, const Plane cameraPlanes[6],
                                              const Matrix4x4f& lightMatrix, const ShadowSplitData* splits, int32_t splitCount)
{
    DrawShadowsJob* job = MORIX_NEW(DrawShadowsJob, kMemTempJobAlloc, kMemTempJobAlloc);
    job->borrowedNodes = true;
    job->queue.GetNodes().assign(nodes, nodes + std::max(count, 0));
    job->queue.SetRendererNodeCount(std::max(count, 0));
    std::copy(cameraPlanes, cameraPlanes + 6, job->cameraPlanes);
    job->lightMatrix = lightMatrix;
    job->splits.assign(splits, splits + std::max(splitCount, 0));
    // Comes last because it reads the nodes, planes, matrix and splits set above; it runs here
    // directly, so build and casterFence stay unused.
    BuildDrawShadowsCasters(job);
    return job;
}
} // namespace morix
