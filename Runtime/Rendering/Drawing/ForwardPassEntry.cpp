/*
 * Turns draw items into one entry per shader pass to draw, then orders those entries.
 * BuildForwardPassEntries picks a sub-shader and material for each item and has
 * AppendForwardPassEntries add the passes that qualify. SortForwardPassEntries then sorts with
 * either the opaque or the transparent comparison, which share their state rules but rank them
 * differently against depth. Entries refer to items by index, so the item array has to keep its
 * order from building through sorting.
 */
#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"

#include <algorithm>
#include <bit>

#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// A sorting group whose upper 20 bits are all set means no group; the lower 12 bits are ignored in
// that test.
constexpr uint32_t kSortingGroupNoneMask = 0xFFFFF000u;

// Both passes over a sub-shader in AppendForwardPassEntries use this test, so the number counted
// and the entries added follow the same rules.
bool PassQualifies(const ShaderPass& pass, const SharedMaterialData& material, const ForwardPassQualification& rules)
{
    if ((pass.GetFlags() & kShaderPassFlagSoftVegetation) != 0 && !rules.softVegetation)
        return false;
    const ShaderPassType lightMode = static_cast<ShaderPassType>(pass.GetLightMode());
    return IsForwardLightModeQualified(lightMode, rules) && !IsLightModeDisabledByMaterial(material, lightMode);
}

// -1: a first, 1: b first, 0: undecided.
template<class T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Keeps the sign and the upper seven exponent bits of the float, so one bucket spans a factor of
// four. Keys from 2.0 up to just under 8.0 all give 0x40, and 8.0 gives 0x41. Negative keys have
// the top bit set and land after the positive ones.
uint32_t CoarseDepth(float sortKey) { return std::bit_cast<uint32_t>(sortKey) >> 24; }

// The state-change rules both orderings share: first passes first, static batches (grouped by
// material and mesh) before the rest, then coarse depth, lightmaps, shader, material and pass.
int CompareStateRules(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b, const LoopDrawItem& itemA,
                      const LoopDrawItem& itemB, const RenderNode& nodeA, const RenderNode& nodeB)
{
    const bool firstA = (a.flags & kForwardPassFirst) != 0;
    const bool firstB = (b.flags & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA ? -1 : 1;

    const bool staticA = IsLoopNodeStaticBatched(nodeA);
    const bool staticB = IsLoopNodeStaticBatched(nodeB);
    // Two static batches are settled here, ties included, so their depth, lightmaps and pass index
    // are not compared.
    if (staticA && staticB)
    {
        if (int order = Order(itemA.materialKey, itemB.materialKey))
            return order;
        if (int order = Order(static_cast<int32_t>(GetLoopNodeMeshKey(nodeA)), static_cast<int32_t>(GetLoopNodeMeshKey(nodeB))))
            return order;
        return Order(nodeA.renderData.staticBatchFirstSubMesh, nodeB.renderData.staticBatchFirstSubMesh);
    }
    if (staticA != staticB)
        return staticA ? -1 : 1;

    // Ranks above lightmaps and shader, so state is grouped only within one depth bucket when the
    // flag is on.
    if (context.coarseDepth)
        if (int order = Order(CoarseDepth(itemA.sortKey), CoarseDepth(itemB.sortKey)))
            return order;
    if (int order = Order(GetLoopNodeLightmapIndices(nodeA), GetLoopNodeLightmapIndices(nodeB)))
        return order;
    if (itemA.shader != itemB.shader)
    {
        // Instance ids are compared instead of addresses, so the order does not depend on where
        // shaders sit in memory. A null shader counts as 0.
        const InstanceID shaderA = itemA.shader != nullptr ? itemA.shader->GetInstanceID() : 0;
        const InstanceID shaderB = itemB.shader != nullptr ? itemB.shader->GetInstanceID() : 0;
        if (int order = Order(shaderA, shaderB))
            return order;
    }
    if (int order = Order(itemA.materialKey, itemB.materialKey))
        return order;
    return Order(a.GetPassIndex(), b.GetPassIndex());
}
} // namespace

// The vertex-lit branch relies on the numeric order of the pass types: anything above VertexLM is
// refused. Of Vertex and VertexLM, a lightmapped object gets only the second and any other object
// only the first. In the pixel-lit branch additive passes need additional pixel lights.
bool IsForwardLightModeQualified(ShaderPassType lightMode, const ForwardPassQualification& rules)
{
    if (rules.vertexLit)
    {
        if (lightMode > kShaderPassTypeVertexLM)
            return false;
        if (lightMode == kShaderPassTypeVertex && rules.lightmapped)
            return false;
        return !(lightMode == kShaderPassTypeVertexLM && !rules.lightmapped);
    }
    if (lightMode == kShaderPassTypeAlways || lightMode == kShaderPassTypeForwardBase)
        return true;
    return lightMode == kShaderPassTypeForwardAdd && rules.hasAdditionalPixelLights;
}

bool IsLightModeDisabledByMaterial(const SharedMaterialData& material, ShaderPassType lightMode)
{
    if (material.disabledShaderPasses.empty())
        return false;
    const ShaderTagID value = GetShaderPassTypeTagID(lightMode);
    const auto& disabled = material.disabledShaderPasses;
    // A tag id of 0 never counts as disabled, even if the list holds a 0.
    return value != 0 && std::find(disabled.begin(), disabled.end(), value) != disabled.end();
}

// Returns whether an added entry is a grab pass, not whether entries were added.
bool AppendForwardPassEntries(const SubShader& subShader, const SharedMaterialData& material, int32_t itemIndex,
                              const ForwardPassQualification& rules, dynamic_array<ForwardPassEntry>& entries)
{
    const int32_t passCount = subShader.GetPassCount();
    int32_t qualifying = 0;
    // Counting runs ahead of the adding because the multi-pass flag goes on every entry, the first
    // included. It stops at two, as only none, one or several matters.
    for (int32_t index = 0; index < passCount && qualifying < 2; ++index)
        if (PassQualifies(*subShader.GetPass(index), material, rules))
            ++qualifying;
    if (qualifying == 0)
        return false;

    uint32_t itemFlags = rules.lightmappedOrProbeLit ? kForwardPassLightmappedOrProbeLit : 0u;
    if (qualifying >= 2)
        itemFlags |= kForwardPassMultiPass;
    bool grab = false;
    bool first = true;
    // Pass indices are stored in 8 bits; passes past that cannot be named by an entry.
    const int32_t lastIndex = std::min<int32_t>(passCount, kForwardPassIndexMask + 1);
    for (int32_t index = 0; index < lastIndex; ++index)
    {
        ShaderPass* pass = subShader.GetPass(index);
        if (!PassQualifies(*pass, material, rules))
            continue;
        ForwardPassEntry entry;
        entry.pass = pass;
        entry.itemIndex = itemIndex;
        // The pass index fills the low 8 bits and the light mode another 8 bits higher up. The
        // loop's limit keeps the index from spilling into the flags.
        entry.flags =
            itemFlags | static_cast<uint32_t>(index) | (static_cast<uint32_t>(pass->GetLightMode() & 0xFF) << kForwardPassLightModeShift);
        // Marks the first pass that qualified, which need not be pass 0 of the sub-shader.
        if (first)
            entry.flags |= kForwardPassFirst;
        if (pass->GetKind() == kShaderPassGrab)
        {
            entry.flags |= kForwardPassGrab;
            grab = true;
        }
        first = false;
        entries.push_back(entry);
    }
    return grab;
}

// A sub-shader already set on the item wins over the render path and leaves usesVertexLit false.
// Otherwise the forward slot is tried unless the vertex-lit path was asked for, and the vertex-lit
// slot is the fallback. The result can be negative even with usesVertexLit set, so callers have to
// test it.
int32_t ChooseForwardSubShader(const Shader& shader, int32_t itemSubShader, bool vertexLitPath, bool lightmapped, bool& usesVertexLit)
{
    usesVertexLit = false;
    const ShaderRuntime* runtime = shader.GetRuntime();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    if (itemSubShader >= 0)
        return itemSubShader < runtime->GetSubShaderCount() ? itemSubShader : -1;
    if (!vertexLitPath)
        if (const int32_t pixelLit = runtime->GetRenderPathSlot(kShaderRenderPathForward); pixelLit >= 0)
            return pixelLit;
    usesVertexLit = true;
    return runtime->GetRenderPathSlot(lightmapped ? kShaderRenderPathVertexLitLightmaps : kShaderRenderPathVertexLit);
}

// Items that lack a shader, a usable sub-shader or a material add no entries but keep their place,
// so entry indices still match the array. The return value tells whether a grab pass was added for
// any item.
bool BuildForwardPassEntries(LoopDrawItem* items, int32_t itemCount, const RenderNodeQueue& queue, const ForwardPassBuildSettings& settings,
                             dynamic_array<ForwardPassEntry>& entries)
{
    bool grab = false;
    for (int32_t index = 0; index < itemCount; ++index)
    {
        LoopDrawItem& item = items[index];
        if (item.shader == nullptr)
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        // The two highest 16-bit values, 0xFFFE and 0xFFFF, mean that the object has no lightmap.
        const bool lightmapped = node.renderData.lightmapIndex[0] < 0xFFFE;
        bool usesVertexLit = false;
        const int32_t subShader =
            ChooseForwardSubShader(*item.shader, item.subShaderIndex, settings.vertexLitPath, lightmapped, usesVertexLit);
        // Written back even when it is -1. A chosen index would count as set explicitly if the
        // same items were built again, and usesVertexLit would then come back false.
        item.subShaderIndex = static_cast<int16_t>(subShader);
        if (subShader < 0)
            continue;
        const SharedMaterialData* material =
            node.materials != nullptr && item.materialIndex < node.materialCount ? node.materials[item.materialIndex].sharedData : nullptr;
        if (material == nullptr)
            continue;
        ForwardPassQualification rules;
        rules.vertexLit = usesVertexLit;
        rules.lightmapped = lightmapped;
        rules.softVegetation = settings.softVegetation;
        // The optional arrays run parallel to the items and are read at the item's index; a null
        // array means no for every item.
        rules.hasAdditionalPixelLights = settings.hasAdditionalPixelLights != nullptr && settings.hasAdditionalPixelLights[index] != 0;
        rules.lightmappedOrProbeLit = lightmapped || (settings.probeLit != nullptr && settings.probeLit[index] != 0);
        // The |= evaluates its right side every time. A short-circuiting || would stop adding
        // entries after the first grab pass.
        grab |= AppendForwardPassEntries(item.shader->GetRuntime()->GetSubShader(subShader), *material, index, rules, entries);
    }
    return grab;
}

// Mode 1 turns coarse depth on regardless, mode 0 only when the capability is not set, and other
// modes leave it off.
bool ComputeCoarseDepthFlag(int32_t opaqueSortMode, bool capabilitySet)
{
    if (opaqueSortMode == 1)
        return true;
    return opaqueSortMode == 0 && !capabilitySet;
}

// State changes rank above exact depth here: the full sort key is compared only once state rules
// and batch sub-key tie. Since first passes lead the state rules, within one sorting order and
// queue all first passes come before any later pass.
bool CompareOpaquePassEntries(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const LoopDrawItem& itemA = context.items[a.itemIndex];
    const LoopDrawItem& itemB = context.items[b.itemIndex];
    if (int order = Order(itemA.sortingOrder, itemB.sortingOrder))
        return order < 0;
    if (int order = Order(itemA.renderQueue, itemB.renderQueue))
        return order < 0;
    const RenderNode& nodeA = context.queue->GetNode(static_cast<int32_t>(itemA.nodeIndex));
    const RenderNode& nodeB = context.queue->GetNode(static_cast<int32_t>(itemB.nodeIndex));
    // A tie between two static batches has to give false in both directions, which tells the sort
    // that they are equivalent.
    const bool bothStatic = IsLoopNodeStaticBatched(nodeA) && IsLoopNodeStaticBatched(nodeB);
    if (int order = CompareStateRules(context, a, b, itemA, itemB, nodeA, nodeB))
        return order < 0;
    // Static batches are ordered by their own rules alone.
    if (bothStatic)
        return false;
    if (int order = Order(itemA.batchSubKey, itemB.batchSubKey))
        return order < 0;
    if (int order = Order(itemA.sortKey, itemB.sortKey))
        return order < 0;
    if (int order = Order(GetLoopNodeSubmissionOrder(nodeA, itemA.nodeIndex), GetLoopNodeSubmissionOrder(nodeB, itemB.nodeIndex)))
        return order < 0;
    // Passes of one item were already separated by pass index, so the item index only has to
    // settle ties between different items.
    return a.itemIndex < b.itemIndex;
}

// Here the full sort key ranks above every state rule, so state is grouped only among entries that
// tie on depth, group and submission order.
bool CompareTransparentPassEntries(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const LoopDrawItem& itemA = context.items[a.itemIndex];
    const LoopDrawItem& itemB = context.items[b.itemIndex];
    if (int order = Order(itemA.sortingOrder, itemB.sortingOrder))
        return order < 0;
    if (int order = Order(itemA.renderQueue, itemB.renderQueue))
        return order < 0;
    if (int order = Order(itemA.sortKey, itemB.sortKey))
        return order < 0;
    const bool noGroupA = (itemA.sortingGroup & kSortingGroupNoneMask) == kSortingGroupNoneMask;
    const bool noGroupB = (itemB.sortingGroup & kSortingGroupNoneMask) == kSortingGroupNoneMask;
    // Groups are compared when at least one side has one. Without this test, two ungrouped items
    // could be ordered by their leftover low bits.
    if (!(noGroupA && noGroupB))
        if (int order = Order(itemA.sortingGroup, itemB.sortingGroup))
            return order < 0;
    const RenderNode& nodeA = context.queue->GetNode(static_cast<int32_t>(itemA.nodeIndex));
    const RenderNode& nodeB = context.queue->GetNode(static_cast<int32_t>(itemB.nodeIndex));
    if (int order = Order(GetLoopNodeSubmissionOrder(nodeA, itemA.nodeIndex), GetLoopNodeSubmissionOrder(nodeB, itemB.nodeIndex)))
        return order < 0;
    // Sub-draws of one node are put in material order before the state rules run, so first-pass
    // flags cannot interleave passes of its different materials.
    if (itemA.nodeIndex == itemB.nodeIndex)
    {
        if (int order = Order(itemA.materialKey, itemB.materialKey))
            return order < 0;
        if (int order = Order(itemA.materialIndex, itemB.materialIndex))
            return order < 0;
    }
    if (int order = CompareStateRules(context, a, b, itemA, itemB, nodeA, nodeB))
        return order < 0;
    return a.itemIndex < b.itemIndex;
}

// Sorts in place and moves only the entries. std::sort needs a strict weak ordering, so a rule
// added to either comparison has to give false for equal entries and treat both sides alike. A
// count of 0 is an empty range and does nothing.
void SortForwardPassEntries(const ForwardSortContext& context, bool opaque, ForwardPassEntry* entries, int32_t count)
{
    if (opaque)
        std::sort(entries, entries + count,
                  [&context](const ForwardPassEntry& a, const ForwardPassEntry& b) { return CompareOpaquePassEntries(context, a, b); });
    else
        std::sort(entries, entries + count, [&context](const ForwardPassEntry& a, const ForwardPassEntry& b) {
            return CompareTransparentPassEntries(context, a, b);
        });
}
} // namespace morix
