/*
 * Fills one draw node from a renderer in stages and later drops what the node took.
 * InitFromRenderer copies the render data block and retains its property block,
 * FillRenderNodeProbes adds probe results, and the material fillers resolve the slots into an
 * array cut from the cursor's page. Initialisation has to come first, because probe filling reads
 * and rewrites usage bits in the node's copy. ReleaseRenderNodeReferences gives back the property
 * block and material references, while the entry array stays with its page.
 */
#include "Runtime/Rendering/Renderers/RenderNode.h"

#include <cstring>

#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/RenderNodeMaterials.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// Only an anchor already in memory counts (nodes are built on job threads, which never load).
const Transform* ResolveProbeAnchor(InstanceID anchorID)
{
    Object* anchor = anchorID != 0 ? FindInInstanceIDMap(anchorID, true) : nullptr;
    // An instance ID can name an object of another type, so the type is tested before the cast; a
    // mismatch counts as no anchor.
    return anchor != nullptr && anchor->IsDerivedFrom(Transform::GetStaticTypeRecord()) ? static_cast<const Transform*>(anchor) : nullptr;
}
} // namespace

RenderNodeLightingHooks& GetRenderNodeLightingHooks()
{
    static constinit RenderNodeLightingHooks s_Hooks;
    return s_Hooks;
}

void RenderNode::InitFromRenderer(RendererCore& renderer, RenderNode& node, float lodFade)
{
    // The queue grows its array with uninitialised slots, so the member initialisers cannot be
    // relied on and the fields are written here. The probe bounds and the anchor's importance are
    // left to FillRenderNodeProbes.
    node.secondarySortKey = 0;
node.lightProbeProxyVolume = -1;
    node.geometryKey = 0;
    node.anchorReflectionProbe = -1;
    node.reservedWord = 0;
    node.nodeFlags = 0;
    node.spareWord = 0;
    node.lodMask = 0;

    // One block copy: everything drawing needs of the renderer.
    std::memcpy(static_cast<void*>(&node.renderData), &renderer.GetRenderData(), sizeof(RendererRenderData));
    // The byte copy duplicates the pointer without counting it. The node takes its own reference
    // here, which ReleaseRenderNodeReferences drops.
    if (ShaderPropertyStore* block = node.renderData.propertyBlock)
    {
        block->Retain();
        node.propertyBlockSummary[0] = static_cast<int32_t>(block->GetContentHash());
        node.propertyBlockSummary[1] = static_cast<int32_t>(block->GetLayoutHash());
    }
    else
    {
        node.propertyBlockSummary[0] = 0;
        node.propertyBlockSummary[1] = 0;
    }

    node.builderWord = 0;
    node.lodFade = lodFade;
    node.rendererInstanceID = 0;
    // A core without an owner keeps instance ID 0 and the LOD mask cleared above. Only the mask is
    // kept from the group query; the index is discarded.
    if (const Renderer* owner = Renderer::FromCore(&renderer))
    {
        int32_t lodIndex = -1;
        owner->GetLODGroupInfo(lodIndex, node.lodMask);
        node.rendererInstanceID = owner->GetInstanceID();
    }
    node.layer = renderer.GetLayer();
    node.renderer = &renderer;
    // With no materials and no callbacks yet, a node whose later stages fail can still be
    // released: there are no entries to walk and no cleanup to call.
    node.materialCount = 0;
    node.materials = nullptr;
    node.customData = nullptr;
    node.drawCallback = nullptr;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
}

void RenderNode::DisableProbes(RenderNode& node)
{
    node.renderData.SetReflectionProbeUsage(0);
    node.renderData.SetLightProbeUsage(0);
    node.lightProbeProxyVolume = -1;
    node.anchorReflectionProbe = -1;
}

void* AllocateFromNodeCursor(PageAllocationCursor& cursor, uint32_t size)
{
    // Rounds up to a multiple of 16, which keeps the next offset aligned: 20 becomes 32, and 32
    // stays 32.
    const uint32_t aligned = (size + 15u) & ~15u;
    if (cursor.page == nullptr || cursor.usedBytes + aligned > cursor.pageSize)
    {
        // A refused page stays refused for this cursor: asking again would only log again.
        if (cursor.page == nullptr && cursor.pageSize != 0)
            return nullptr;
        // A request above the default size gets a page of its own size, so one large array never
        // has to be split.
        const uint32_t pageSize = aligned > PageAllocationCursor::kDefaultPageSize ? aligned : PageAllocationCursor::kDefaultPageSize;
        PageAllocationCursor::AcquirePage(cursor, pageSize);
        if (cursor.page == nullptr)
            return nullptr;
    }
    void* result = cursor.page + cursor.usedBytes;
    cursor.usedBytes += aligned;
    return result;
}

void GetRenderNodeProbeBlend(const ReflectionProbeDataSet& set, const RenderNode& node, const ReflectionProbeBlendData& defaultBlend,
                             ReflectionProbeBlendData& out)
{
    const int32_t usage = static_cast<int32_t>(node.renderData.GetReflectionProbeUsage());
    if (usage == kReflectionProbeUsageOff)
    {
        out = defaultBlend;
        return;
    }
    // Works from the bounds and anchor results that FillRenderNodeProbes stored in the node, so
    // that call must come first.
    set.ComputeBlendData(node.probeBounds, node.anchorReflectionProbe, node.anchorProbeImportance, usage, out);
}

void FillRenderNodeProbes(RendererCore& renderer, const RendererRenderData& data, const ProbeSamplingContext& context, RenderNode& node)
{
    ComputeProbeSampleBounds(ResolveProbeAnchor(renderer.GetProbeAnchor()), data.worldAABB, node.probeBounds, node.anchorReflectionProbe,
                             node.anchorProbeImportance);

    // Usage 2 takes the renderer's light probe proxy volume; without one it falls back to plain
    // probes on the node.
    const RenderNodeLightingHooks& hooks = GetRenderNodeLightingHooks();
    // The renderer is asked whatever its usage, but the index only decides anything below when the
    // usage is 2.
    node.lightProbeProxyVolume = hooks.getProxyVolumeIndex != nullptr ? hooks.getProxyVolumeIndex(renderer) : -1;
    uint32_t usage = node.renderData.GetLightProbeUsage();
    if (usage == 2)
    {
        if (node.lightProbeProxyVolume >= 0)
        {
            // The volume carries the probe light: the node blends no probes. Node memory is
            // reused from earlier queues, so the blend is cleared rather than left as found,
            // where the light blocks and the deferred passes would read a stale cell.
            node.lightProbeBlend = RenderNodeProbeBlend{};
            return;
        }
        usage = 1;
        // Changes the node's copy only; the renderer keeps usage 2. With index -1 the node goes on
        // to be sampled as usage 1, while index 3 would have returned above with a cleared blend.
        node.renderData.SetLightProbeUsage(1);
    }
    if (usage != 1)
        return;
    // Skips the sampling: the weights are zeroed and the last known cell is still recorded.
    if (data.GetProbesNotInterpolated())
    {
        for (float& weight : node.lightProbeBlend.weights)
            weight = 0.0f;
        node.lightProbeBlend.tetrahedron = data.lastTetrahedron;
        return;
    }
    // At the anchor, else the bounds' centre, from the cell the renderer was found in last.
    Vector3f position = data.worldAABB.GetCenter();
    if (const Transform* anchor = ResolveProbeAnchor(renderer.GetProbeAnchor()))
        position = anchor->GetPosition();
    // The search takes and updates a local, since data is const here. The new cell is then stored
    // in the renderer, where the next fill starts from it; the node's own block keeps the cell it
    // was copied with.
    int32_t lastTetrahedron = data.lastTetrahedron;
    SampleNodeProbeBlend(context, position, lastTetrahedron, node.lightProbeBlend);
    renderer.GetRenderData().lastTetrahedron = lastTetrahedron;
}

namespace
{
bool FillMaterials(RendererCore& renderer, PageAllocationCursor& cursor, RenderNode& node, bool strict)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    if (count < 1)
        return true;
    auto* entries = static_cast<RenderNodeMaterial*>(AllocateFromNodeCursor(cursor, static_cast<uint32_t>(count) * sizeof(RenderNodeMaterial)));
    if (entries == nullptr)
    {
        // No page was available. Strict filling reports failure, while the other form accepts a
        // node with zero materials.
        node.materialCount = 0;
        return !strict;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        entries[i] = RenderNodeMaterial{};
        if (!ResolveRenderNodeMaterial(renderer.GetMaterialID(i), strict, entries[i]))
        {
            // The failed slot holds no reference, so only the earlier ones are released: a failure
            // at slot 2 releases slots 0 and 1. The node's pointer is still null, so a later
            // release cannot drop them again.
            for (int32_t j = 0; j < i; ++j)
                ReleaseRenderNodeMaterial(entries[j]);
            node.materialCount = 0;
            return false;
        }
    }
    // Published only after all slots resolved, so the node never points at a half-filled array.
    node.materials = entries;
    return true;
}
} // namespace

bool FillRenderNodeMaterials(RendererCore& renderer, PageAllocationCursor& cursor, RenderNode& node)
{
    // The result can be ignored: without strict, a missing page and an unresolved slot both count
    // as success.
    FillMaterials(renderer, cursor, node, false);
    return true;
}

bool FillRenderNodeMaterialsStrict(RendererCore& renderer, PageAllocationCursor& cursor, RenderNode& node)
{
    return FillMaterials(renderer, cursor, node, true);
}

void ReleaseRenderNodeReferences(RenderNode& node)
{
    // Pointers and count are reset along with the release, so a second call does nothing.
    // RenderNodeQueue::Clear relies on this when a cleanup callback has already released the node.
    if (ShaderPropertyStore* block = node.renderData.propertyBlock)
    {
        node.renderData.propertyBlock = nullptr;
        block->Release();
    }
    if (node.materials != nullptr)
    {
        for (int32_t i = 0; i < node.materialCount; ++i)
            ReleaseRenderNodeMaterial(node.materials[i]);
        node.materials = nullptr;
    }
    node.materialCount = 0;
}
} // namespace morix
