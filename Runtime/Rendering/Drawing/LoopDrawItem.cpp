/*
 * Flattens a queue of render nodes into per-material draw items and works out what they are sorted
 * and batched by. BuildLoopDrawLists computes one sort key per node, then walks its material
 * slots, resolving shader, sub-shader and queue for each before appending to the opaque or
 * transparent list. A slot without a material, a shader or a matching replacement sub-shader
 * yields no item. The sort mode has to be resolved beforehand, because ComputeSortKeys doesn't
 * handle the default one.
 */
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
constexpr uint32_t kNoSortingGroup = 0xFFFFFu;

// Queues are stored in 16 bits; a value outside that range keeps its side of the split.
int16_t StoreRenderQueue(int32_t queue) { return static_cast<int16_t>(std::clamp<int32_t>(queue, INT16_MIN, INT16_MAX)); }
} // namespace

void LoopSortParameters::ComputeSortKeys(const Vector3f& position, float bias, float& sortKeyOut, float& depthOut) const
{
    const float depth = worldToCamera.Get(2, 0) * position.x + worldToCamera.Get(2, 1) * position.y + worldToCamera.Get(2, 2) * position.z +
                        worldToCamera.Get(2, 3);
    switch (sortMode)
    {
        case kTransparencySortPerspective:
        {
            // The square root is taken only when there is a bias, as squared distances already
            // order like distances.
            float squared = SqrMagnitude(position - cameraPosition);
            if (bias != 0.0f)
            {
                // Squaring would lose the sign of a bias that reaches past the camera. With
                // distance 3 and bias -5, biased is -2, squared becomes -4 and the key 4, which
                // still sorts nearer than a key of 0 at the camera itself.
                const float biased = std::sqrt(squared) + bias;
                squared = biased * biased * (biased < 0.0f ? -1.0f : 1.0f);
            }
            sortKeyOut = -squared;
            break;
        }
        // Camera-space z is negative in front of the camera, so it already grows towards it: z -10
        // with bias 2 gives -12, slightly farther.
        case kTransparencySortOrthographic: sortKeyOut = depth - bias; break;
        case kTransparencySortCustomAxis: sortKeyOut = -(Dot(sortAxis, position) + bias); break;
        default: return;
    }
    depthOut = depth;
}

TransparencySortMode ResolveTransparencySortMode(TransparencySortMode mode, bool orthographic)
{
    if (mode == kTransparencySortDefault)
        return orthographic ? kTransparencySortOrthographic : kTransparencySortPerspective;
    return mode;
}

int32_t FindReplacementSubShader(const Shader* shader, const Shader* replacementShader, ShaderTagID replacementTag,
                                 const SharedMaterialData& material)
{
    if (replacementShader == nullptr || replacementShader->GetRuntime() == nullptr)
        return -1;
    if (replacementTag == 0)
        return 0;
    // The material's own override wins; the shader's tag is read only when there is none.
    ShaderTagID value = material.FindOverrideTag(replacementTag);
    if (value == 0 && shader != nullptr && shader->GetRuntime() != nullptr)
        value = shader->GetRuntime()->FindTagValue(replacementTag, true);
    if (value == 0)
        return -1;
    // The result may again be -1, which callers take as "do not draw this slot".
    return replacementShader->FindSubShaderWithTag(replacementTag, value);
}

void BuildLoopDrawLists(const RenderNodeQueue& queue, const LoopSortParameters& sort, const LoopReplacement& replacement,
                        const LoopSortingGroupEntry* groups, int32_t groupCount, dynamic_array<LoopDrawItem>& opaque,
                        dynamic_array<LoopDrawItem>& transparent)
{
    const int32_t nodeCount = queue.GetNodeCount();
    for (int32_t nodeIndex = 0; nodeIndex < nodeCount; ++nodeIndex)
    {
        const RenderNode& node = queue.GetNode(nodeIndex);
        if (IsLoopNodeShadowsOnly(node) || node.materials == nullptr)
            continue;

        const RendererRenderData& data = node.renderData;
        Vector3f centre = data.worldAABB.GetCenter();
        uint32_t sortingOrder = data.sortingKey;
        uint32_t sortingGroup = data.sortingGroup;
        // The top 20 bits index the group table and the low 12 stay with the node. An index beyond
        // the table leaves the node its own centre and order.
        const uint32_t groupIndex = data.sortingGroup >> 12;
        if (groupIndex != kNoSortingGroup && groups != nullptr && static_cast<int64_t>(groupIndex) < groupCount)
        {
            // A member sorts as its group: the group's place and order, then its own inside it.
            if (TestFaultTakesEffect(kTestFaultSortingGroupIgnored))
                sortingGroup |= kNoSortingGroup << 12;
            else
            {
                // Taking the group's centre gives all members the same distance, so nodes of other
                // objects don't sort in between by depth. The node's sorting-group word is kept to
                // order members among themselves.
                centre = groups[groupIndex].bounds.GetCenter();
                sortingOrder = groups[groupIndex].sortingOrder;
            }
        }
        // These zeros reach the items unchanged if the sort mode is none of the three that
        // ComputeSortKeys handles.
        float sortKey = 0.0f;
        float depth = 0.0f;
        sort.ComputeSortKeys(centre, GetLoopNodeSortBias(node), sortKey, depth);

        const uint32_t blockHash = GetLoopNodePropertyBlockHash(node);
        const uint32_t meshKey = GetLoopNodeMeshKey(node);
        for (int32_t materialIndex = 0; materialIndex < node.materialCount; ++materialIndex)
        {
            const RenderNodeMaterial& slot = node.materials[materialIndex];
            const SharedMaterialData* material = slot.sharedData;
            if (material == nullptr || material->shader == nullptr)
                continue;

            Shader* shader = material->shader;
            int32_t subShader = -1;
            // A negative custom queue means none was set; the queue then comes from the
            // replacement sub-shader or the shader. A value of 0 or more wins even under
            // replacement.
            int32_t renderQueue = slot.customRenderQueue;
            if (replacement.shader != nullptr)
            {
                subShader = FindReplacementSubShader(material->shader, replacement.shader, replacement.tag, *material);
                if (subShader < 0)
                    continue;
                shader = const_cast<Shader*>(replacement.shader);
                // The runtime can be used unchecked here: a replacement shader without one has
                // already given -1 above.
                if (renderQueue < 0)
                    renderQueue = replacement.shader->GetRuntime()->GetSubShaderQueue(subShader);
            }
            else if (renderQueue < 0)
            {
                const ShaderRuntime* runtime = shader->GetRuntime();
                renderQueue = runtime != nullptr ? runtime->GetRenderQueue() : kDefaultRenderQueue;
            }

            int32_t subMeshSlot = materialIndex;
            // Surplus materials redraw the last sub-mesh instead of running into the batch's next
            // ones: three materials on two sub-meshes use slots 0, 1, 1.
            if (IsLoopNodeStaticBatched(node))
                subMeshSlot = std::min<int32_t>(materialIndex, data.staticBatchSubMeshCount - 1);

            LoopDrawItem item;
            item.shader = shader;
            item.materialKey = (static_cast<uint32_t>(material->ownerMaterial) & 0xFFFu) << 20;
            // Instanced materials leave the block hash out, so nodes that differ only in their
            // property values still get equal keys.
            if (!material->HasFlag(kInstancingEnabled))
                item.materialKey |= blockHash & 0xFFFFFu;
            item.nodeIndex = static_cast<uint32_t>(nodeIndex);
            // Only the stored copy is clamped, 40000 to 32767 for example; the choice of list
            // below uses the full value.
            item.renderQueue = StoreRenderQueue(renderQueue);
            item.subMeshIndex = static_cast<uint16_t>(data.staticBatchFirstSubMesh + subMeshSlot);
            item.subShaderIndex = static_cast<int16_t>(subShader);
            item.materialIndex = static_cast<uint16_t>(materialIndex);
            item.sortKey = sortKey;
            item.cameraDepth = -depth;
            // Sub-mesh 3 of mesh key 0x12345 gives 0x23450003.
            item.batchSubKey = static_cast<uint32_t>(item.subMeshIndex) | ((meshKey & 0xFFFFu) << 16);
            item.sortingOrder = sortingOrder;
            item.sortingGroup = sortingGroup;
            (renderQueue <= kLastOpaqueRenderQueue ? opaque : transparent).push_back(item);
        }
    }
}
int32_t GetDeviceDrawJobCount()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    // The floor of 1 keeps the count usable as a divisor when there are no job workers.
    if (mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs)
        return std::max(1, GetJobWorkerCount());
    return 1;
}
} // namespace morix
