/*
 * Draws the main queue's opaque objects into depth with their shadow-caster pass, or draws objects
 * with the passes of a replacement shader. A Render function creates a reference-counted
 * PassJobData, a Collect function fills its item list from the queue's nodes or from existing draw
 * items, and an Execute function sorts the list and draws it range by range. The sort has to be
 * complete before the first range is drawn, because the draw bodies read the list by position. The
 * sort job and the caller hold separate references, and whoever drops the last one also gives back
 * the loop state.
 */
#include "Runtime/Rendering/BuiltinLoop/DepthPasses.h"

#include <algorithm>
#include <bit>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredItemSort.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Fourteen one bits, the largest value the static batch field of the sort key can hold, so nodes
// outside a static batch sort behind the batched ones of the same sub-shader.
constexpr uint64_t kNoStaticBatchKey = 0x3FFF;

bool DeviceRecordsGraphicsJobs()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs;
}

// Signed view-space z of the centre of the node's world bounds: the matrix's third row times
// (centre, 1). One value per node is enough, since it feeds a coarse sort field and not the
// drawing itself.
float NodeCameraDepth(const Matrix4x4f& worldToCamera, const RenderNode& node)
{
    const Vector3f centre = node.renderData.worldAABB.GetCenter();
    return worldToCamera.Get(2, 0) * centre.x + worldToCamera.Get(2, 1) * centre.y + worldToCamera.Get(2, 2) * centre.z +
           worldToCamera.Get(2, 3);
}

int32_t SlotRenderQueue(const RenderNodeMaterial& slot)
{
    // Zero counts as an override; a negative value defers to the shader's own queue, and a slot
    // without a shader or runtime gets the default queue.
    if (slot.customRenderQueue >= 0)
        return slot.customRenderQueue;
    const Shader* shader = slot.sharedData != nullptr ? slot.sharedData->shader : nullptr;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->GetRenderQueue() : kDefaultRenderQueue;
}

// The shader and sub-shader a slot draws its depth with: the replacement's matching sub-shader,
// or the material's shader's active one; false when none, or when it casts no shadows.
bool ChooseDepthSubShader(const SharedMaterialData& material, const LoopReplacement& replacement, Shader*& shader, int32_t& subShader)
{
    if (replacement.shader != nullptr)
    {
        // The material's own shader and data take part in the match, so two slots under one
        // replacement can get different sub-shaders, or none.
        subShader = FindReplacementSubShader(material.shader, replacement.shader, replacement.tag, material);
        shader = const_cast<Shader*>(replacement.shader);
    }
    else
    {
        shader = material.shader;
        subShader = shader != nullptr && shader->GetRuntime() != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    }
    return subShader >= 0 && shader != nullptr && shader->GetShadowCasterPass(subShader, nullptr) != nullptr;
}

// A non-null result guarantees that sharedData is non-null too, which lets the callers dereference
// it without another test. An index out of range, a node without materials and an empty slot all
// give null.
const RenderNodeMaterial* NodeSlot(const RenderNode& node, int32_t materialIndex)
{
    if (node.materials == nullptr || materialIndex < 0 || materialIndex >= node.materialCount)
        return nullptr;
    const RenderNodeMaterial& slot = node.materials[materialIndex];
    return slot.sharedData != nullptr ? &slot : nullptr;
}

// Adds at most one item. Slots past the last opaque queue and slots without a shadow-caster pass
// are left out without a message, so the list can end up shorter than its source.
void AppendDepthItem(PassJobData& data, const RenderNode& node, uint32_t nodeIndex, int32_t materialIndex, int32_t queue, float z,
                     const LoopReplacement& replacement)
{
    const RenderNodeMaterial* slot = NodeSlot(node, materialIndex);
    if (slot == nullptr || queue > kLastOpaqueRenderQueue)
        return;
    Shader* shader = nullptr;
    int32_t subShader = -1;
    if (!ChooseDepthSubShader(*slot->sharedData, replacement, shader, subShader))
        return;
    DepthPassItem& item = data.depthItems.emplace_back();
    item.sortKey = MakePassSortKey(node, slot->sharedData->ownerMaterial, z, subShader);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = subShader;
    item.shader = shader;
    item.materialIndex = materialIndex;
}

// Applies no render queue limit and asks for no shadow-caster pass, unlike the depth variant: a
// matching sub-shader in the replacement is the one condition beyond a filled slot.
void AppendReplacementItem(PassJobData& data, const RenderNode& node, uint32_t nodeIndex, int32_t materialIndex, float z,
                           const LoopReplacement& replacement)
{
    const RenderNodeMaterial* slot = NodeSlot(node, materialIndex);
    if (slot == nullptr)
        return;
    const int32_t subShader = FindReplacementSubShader(slot->sharedData->shader, replacement.shader, replacement.tag, *slot->sharedData);
    if (subShader < 0)
        return;
    ReplacementPassItem& item = data.replacementItems.emplace_back();
    item.sortKey = MakePassSortKey(node, slot->sharedData->ownerMaterial, z, subShader);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = subShader;
    item.shader = const_cast<Shader*>(replacement.shader);
    item.materialIndex = materialIndex;
    // Fade and sorting fields are copied into the item, so the comparison and the fade update work
    // from the item without going back to the node.
    item.lodFade = node.lodFade;
    item.sortingOrder = node.renderData.sortingKey;
    item.sortingGroup = node.renderData.sortingGroup;
    item.secondarySortKey = node.secondarySortKey;
}

const RenderNodeQueue* MainQueue(const PassJobData& data) { return data.loopState != nullptr ? data.loopState->mainQueue : nullptr; }

// Runs with the reference SortAndDraw took for it and drops it as its last step; data must not be
// touched after that, as this may have been the final reference.
void SortDepthItemsJob(void* userData)
{
    PassJobData& data = *static_cast<PassJobData*>(userData);
    SortDeferredItems(data.depthItems.data(), data.depthItems.data() + data.depthItems.size(), DepthPassItemLess);
    ReleasePassJobData(&data);
}

void SortReplacementItemsJob(void* userData)
{
    PassJobData& data = *static_cast<PassJobData*>(userData);
    SortDeferredItems(data.replacementItems.data(), data.replacementItems.data() + data.replacementItems.size(), ReplacementPassItemLess);
    ReleasePassJobData(&data);
}

// Static-batched nodes clamp the material index to their last sub-mesh, so surplus materials draw
// that sub-mesh again. With first sub-mesh 5, a count of 2 and material index 3, the slot becomes
// min(3, 1) = 1 and the result 6; a node outside a batch would give 5 + 3 = 8.
uint32_t MaterialSubMesh(const RenderNode& node, int32_t materialIndex)
{
    int32_t slot = materialIndex;
    if (IsLoopNodeStaticBatched(node))
        slot = std::min<int32_t>(materialIndex, node.renderData.staticBatchSubMeshCount - 1);
    return static_cast<uint32_t>(node.renderData.staticBatchFirstSubMesh + slot);
}

// Sort on a job, then run one body per range once the sort is done: devices that record
// graphics jobs would run them in parallel, the others (all of this build's) in order.
template<typename Body>
int32_t SortAndDraw(PassJobData& data, int32_t itemCount, void (*sortJob)(void*), const ShaderPassContext& context, Body body)
{
    // Taken before submitting, because the job may run right here or finish at once and drops this
    // reference itself.
    data.AddRef();
    data.sortJob.SubmitOrRunHere(sortJob, &data, kJobFlagStartAtOnce);
    const int32_t jobCount = ComputePassJobCount(itemCount, GetDeviceDrawJobCount());
    // The ranges are positions in the sorted list, so drawing before this wait would read items
    // while they are still being moved.
    SyncJobGroup(data.sortJob);
    for (int32_t job = 0; job < jobCount; ++job)
    {
        // Each range gets a fresh copy of the pass context, so keywords one body changes do not
        // carry over into the next range or into the caller's context.
        PassDrawJobContext jobContext(context);
        SplitPassJobRange(itemCount, jobCount, job, jobContext.firstItem, jobContext.itemCount);
        body(data, jobContext);
    }
    return jobCount;
}

// The shadow state a depth draw sees: no bias, the keywords of a directional light with hard
// shadows.
void SetDepthShadowState(GfxDevice& device, ShaderKeywordSet& keywords, int32_t shadowProjection)
{
    // The name is looked up once, on the first call, and the index kept for later ones; it stays
    // -1 when the parameter is not found, and the bias write is then skipped.
    static const int32_t biasIndex = [] {
        int32_t index = -1;
        FindBuiltinVectorParam("morix_LightShadowBias", &index);
        return index;
    }();
    // This writes into the device's own parameter values, not into the job's context copy, so the
    // zero bias stays in place after the pass until something sets it again.
    if (biasIndex >= 0)
        device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(biasIndex)) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    keywords.Enable(kShaderKeywordShadowsDepth);
    keywords.Disable(kShaderKeywordShadowsScreen);
    keywords.Disable(kShaderKeywordShadowsCube);
    keywords.Disable(kShaderKeywordShadowsSoft);
    // The split-spheres keyword is set or cleared explicitly in both cases, so the outcome does
    // not depend on what the copied context held.
    if (shadowProjection == 1)
        keywords.Enable(kShaderKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kShaderKeywordShadowsSplitSpheres);
}
} // namespace

// Takes a reference on the loop state, which keeps the queue pointer's owner alive while jobs use
// the record, and copies the camera matrix so that collecting and drawing use the same one. The
// caller pairs this with ReleasePassJobData.
PassJobData* CreatePassJobData(BuiltinLoopState& state, PassKind kind)
{
    PassJobData* data = MORIX_NEW(PassJobData, kMemTempJobAlloc);
    data->kind = kind;
    state.AddRef();
    data->loopState = &state;
    data->worldToCamera = state.worldToCamera;
    return data;
}

void ReleasePassJobData(PassJobData* data)
{
    // Null is accepted. The acquire-release decrement makes the other holders' writes visible to
    // the one that deletes.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Read out first, since the record is gone after the delete; the state is released last, so it
    // outlives the record that points to it.
    BuiltinLoopState* state = data->loopState;
    MORIX_DELETE(data, kMemTempJobAlloc);
    ReleaseBuiltinLoopStateReference(state);
}

PassDrawJobContext::PassDrawJobContext(const ShaderPassContext& source)
{
    // The first label places the object, the second is passed to its constructor. The job context
    // owns this copy and frees it in its destructor.
    context = MORIX_NEW(ShaderPassContext, kMemTempJobAlloc, kMemTempJobAlloc);
    context->CopyFrom(source);
}

PassDrawJobContext::~PassDrawJobContext() { MORIX_DELETE(context, kMemTempJobAlloc); }

// Packs the order into 64 bits, most significant first: sub-shader (bits 56-63), static batch
// (42-55), depth (32-41), material (24-31), first static sub-mesh (16-23), batch id (0-15).
// Comparing two keys as integers therefore groups by sub-shader and batch before depth, and by
// material among items of similar depth.
uint64_t MakePassSortKey(const RenderNode& node, int32_t materialInstanceID, float z, int32_t subShaderIndex)
{
    const uint16_t batchId = GetLoopNodeStaticBatchId(node);
    const uint64_t staticKey = IsLoopNodeStaticBatched(node) ? (batchId & 0x3FFFu) : kNoStaticBatchKey;
    // Keeps the float's sign, its 8 exponent bits and the top mantissa bit. Depths of -1, -1.5, -2
    // and -3 give 766, 767, 768 and 769, so among values of one sign the field grows with
    // distance, in steps that widen with it. Negative values sort behind positive ones.
    const uint32_t depthBits = std::bit_cast<uint32_t>(z) >> 22;
    return static_cast<uint64_t>(batchId) | (static_cast<uint64_t>(node.renderData.staticBatchFirstSubMesh & 0xFFu) << 16) |
           (static_cast<uint64_t>((static_cast<uint32_t>(materialInstanceID) >> 1) & 0xFFu) << 24) |
           (static_cast<uint64_t>(depthBits & 0x3FFu) << 32) | (staticKey << 42) |
           (static_cast<uint64_t>(static_cast<uint32_t>(subShaderIndex) & 0xFFu) << 56);
}

// Absent build settings count as enabled. The caller's veto or a device that records graphics jobs
// turns batching off regardless of the setting.
bool PassAllowsDynamicBatching(bool noDynamicBatching)
{
    const BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    const bool enabled = buildSettings == nullptr || buildSettings->enableDynamicBatching;
    return enabled && !noDynamicBatching && !DeviceRecordsGraphicsJobs();
}

// Returns at least 1, even for no items or a device count of 0. An exact multiple of
// kPassItemsPerJob asks for one job more than it would fill, because the division is followed by +
// 1.
int32_t ComputePassJobCount(int32_t itemCount, int32_t deviceJobCount)
{
    const int32_t wanted = std::max(itemCount, 0) / kPassItemsPerJob + 1;
    return std::max(1, std::min(wanted, deviceJobCount));
}

// Equal shares, with the remainder going to the last job: 10 items over 4 jobs give 2, 2, 2 and 4.
// With fewer items than jobs the share is 0, so 3 items over 4 jobs leave the first three ranges
// empty and the last takes all 3.
void SplitPassJobRange(int32_t itemCount, int32_t jobCount, int32_t job, uint32_t& firstItem, uint32_t& count)
{
    const int32_t n = std::max(itemCount, 0);
    const int32_t c = std::max(jobCount, 1);
    const int32_t each = n / c;
    firstItem = static_cast<uint32_t>(each * job);
    count = static_cast<uint32_t>(job == c - 1 ? n - each * job : each);
}

void CollectDepthItemsFromNodes(PassJobData& data, const LoopReplacement& replacement, bool noDynamicBatching)
{
    const QualitySetting* quality = GetCurrentQualityLevel();
    // Stored in the record at collection time, so every range of the pass sets the same shadow
    // keywords.
    data.shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
    data.dynamicBatching = PassAllowsDynamicBatching(noDynamicBatching);
    data.instancing = true;
    const RenderNodeQueue* queue = MainQueue(data);
    if (queue == nullptr)
        return;
    const int32_t nodeCount = queue->GetNodeCount();
    // A starting size, not a limit: a node adds one item per usable material, so the list can grow
    // past the node count.
    data.depthItems.reserve(static_cast<size_t>(nodeCount));
    for (int32_t nodeIndex = 0; nodeIndex < nodeCount; ++nodeIndex)
    {
        const RenderNode& node = queue->GetNode(nodeIndex);
        if (IsLoopNodeShadowsOnly(node))
            continue;
        const float z = NodeCameraDepth(data.worldToCamera, node);
        for (int32_t materialIndex = 0; materialIndex < node.materialCount; ++materialIndex)
        {
            const RenderNodeMaterial* slot = NodeSlot(node, materialIndex);
            // Tested here as well as in AppendDepthItem, because SlotRenderQueue needs a slot to
            // read from.
            if (slot != nullptr)
                AppendDepthItem(data, node, static_cast<uint32_t>(nodeIndex), materialIndex, SlotRenderQueue(*slot), z, replacement);
        }
    }
}

// Reuses the queue and sort key the draw items already carry, the latter as the depth, instead of
// computing them from the node. Each draw item gives at most one depth item, so the reservation is
// enough.
void CollectDepthItemsFromDrawItems(PassJobData& data, const dynamic_array<LoopDrawItem>& items, const LoopReplacement& replacement,
                                    bool noDynamicBatching)
{
    const QualitySetting* quality = GetCurrentQualityLevel();
    data.shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
    data.dynamicBatching = PassAllowsDynamicBatching(noDynamicBatching);
    data.instancing = true;
    const RenderNodeQueue* queue = MainQueue(data);
    if (queue == nullptr)
        return;
    data.depthItems.reserve(items.size());
    for (const LoopDrawItem& drawItem : items)
    {
        // An index beyond the current queue is skipped, as GetNode is called on the assumption of
        // a valid one.
        if (static_cast<int32_t>(drawItem.nodeIndex) >= queue->GetNodeCount())
            continue;
        const RenderNode& node = queue->GetNode(static_cast<int32_t>(drawItem.nodeIndex));
        if (IsLoopNodeShadowsOnly(node))
            continue;
        AppendDepthItem(data, node, drawItem.nodeIndex, drawItem.materialIndex, drawItem.renderQueue, drawItem.sortKey, replacement);
    }
}

// Without a main queue or a replacement shader the list stays empty and the pass draws nothing.
// Shadows-only nodes are not filtered out here, which differs from the depth collection.
void CollectReplacementItemsFromNodes(PassJobData& data, const LoopReplacement& replacement)
{
    data.dynamicBatching = PassAllowsDynamicBatching(false);
    const RenderNodeQueue* queue = MainQueue(data);
    if (queue == nullptr || replacement.shader == nullptr)
        return;
    const int32_t nodeCount = queue->GetNodeCount();
    data.replacementItems.reserve(static_cast<size_t>(nodeCount));
    for (int32_t nodeIndex = 0; nodeIndex < nodeCount; ++nodeIndex)
    {
        const RenderNode& node = queue->GetNode(nodeIndex);
        const float z = NodeCameraDepth(data.worldToCamera, node);
        for (int32_t materialIndex = 0; materialIndex < node.materialCount; ++materialIndex)
            AppendReplacementItem(data, node, static_cast<uint32_t>(nodeIndex), materialIndex, z, replacement);
    }
}

void CollectReplacementItemsFromDrawItems(PassJobData& data, const dynamic_array<LoopDrawItem>& items, const LoopReplacement& replacement)
{
    data.dynamicBatching = PassAllowsDynamicBatching(false);
    const RenderNodeQueue* queue = MainQueue(data);
    if (queue == nullptr || replacement.shader == nullptr)
        return;
    data.replacementItems.reserve(items.size());
    for (const LoopDrawItem& drawItem : items)
    {
        if (static_cast<int32_t>(drawItem.nodeIndex) >= queue->GetNodeCount())
            continue;
        const RenderNode& node = queue->GetNode(static_cast<int32_t>(drawItem.nodeIndex));
        AppendReplacementItem(data, node, drawItem.nodeIndex, drawItem.materialIndex, drawItem.sortKey, replacement);
    }
}

bool DepthPassItemLess(const DepthPassItem& a, const DepthPassItem& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    // Separates the material slots of one node when their keys are equal. Two nodes can still tie
    // on both fields, and their relative order is then not defined by this comparison.
    return a.materialIndex < b.materialIndex;
}

// Sorting order outranks the packed key, so grouping by sub-shader or batch happens only within
// one sorting order. The last tie-break runs the other way: the larger secondary key comes first.
bool ReplacementPassItemLess(const ReplacementPassItem& a, const ReplacementPassItem& b)
{
    if (a.sortingOrder != b.sortingOrder)
        return a.sortingOrder < b.sortingOrder;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.secondarySortKey > b.secondarySortKey;
}

int32_t ExecuteDepthPass(PassJobData& data, const ShaderPassContext& context)
{
    return SortAndDraw(data, static_cast<int32_t>(data.depthItems.size()), &SortDepthItemsJob, context, &RunDepthDrawJob);
}

int32_t ExecuteReplacementPass(PassJobData& data, const ShaderPassContext& context)
{
    return SortAndDraw(data, static_cast<int32_t>(data.replacementItems.size()), &SortReplacementItemsJob, context,
                       &RunDepthAllPassesDrawJob);
}

// Draws a sorted range while merging neighbours: items that share all the compared state are
// handed to the batcher together, and a difference flushes what was gathered and applies the pass
// anew. An empty range returns before touching the device.
void RunDepthDrawJob(const PassJobData& data, PassDrawJobContext& job)
{
    GfxDevice* device = CurrentGfxDevice();
    const RenderNodeQueue* queue = MainQueue(data);
    if (device == nullptr || queue == nullptr || job.itemCount == 0)
        return;
    ShaderPassContext& context = *job.context;
    RenderNodeBatcher batcher;
    batcher.Init(*queue, data.dynamicBatching, data.instancing);
    device->SetViewMatrix(data.worldToCamera);
    SetDepthShadowState(*device, context.keywords, data.shadowProjection);
    LODFadeTracker fade;
    fade.Begin(batcher, device->GetBuiltinParamValues());

    const SharedMaterialData* lastMaterial = nullptr;
    const ShaderPass* lastPass = nullptr;
    int32_t lastSubShader = -1;
    bool lastMirrored = false;
    bool lastFading = false;
    uint32_t lastBlockHash = 0;
    bool hasLast = false;
    // Clamped to the list size, so a range that reaches too far cannot index past the end.
    const uint32_t end = std::min<uint32_t>(job.firstItem + job.itemCount, static_cast<uint32_t>(data.depthItems.size()));
    for (uint32_t i = job.firstItem; i < end; ++i)
    {
        const DepthPassItem& item = data.depthItems[i];
        if (static_cast<int32_t>(item.nodeIndex) >= queue->GetNodeCount() || item.shader == nullptr)
            continue;
        const RenderNode& node = queue->GetNode(static_cast<int32_t>(item.nodeIndex));
        const RenderNodeMaterial* slot = NodeSlot(node, item.materialIndex);
        if (slot == nullptr)
            continue;
        int32_t passIndex = 0;
        // Fetched again because the item stores no pass; this call also yields the pass index that
        // ApplyPass needs.
        ShaderPass* pass = item.shader->GetShadowCasterPass(item.subShaderIndex, &passIndex);
        if (pass == nullptr)
            continue;
        fade.Update(node.lodFade);
        const bool mirrored = (node.renderData.transformType & kTransformMirroredBit) != 0;
        // Just zero or non-zero matters for the keyword, so fades of 0.3 and 0.6 do not end a run
        // here; the actual value goes through the tracker's update.
        const bool fading = node.lodFade != 0.0f;
        const uint32_t blockHash = GetLoopNodePropertyBlockHash(node);
        // Skipped items leave the last-state values alone, so a run can continue across them.
        const bool continues = hasLast && lastMaterial == slot->sharedData && lastPass == pass && lastSubShader == item.subShaderIndex &&
                               lastMirrored == mirrored && lastFading == fading && lastBlockHash == blockHash;
        if (!continues)
        {
            // The gathered nodes belong to the previous state, so they have to be drawn before the
            // keywords, the transform sign or the pass change.
            batcher.Flush();
            LODFadeTracker::SetKeywords(context.keywords, fading ? 1 : 0);
            SetWorldTransformSign(*device, mirrored);
            batcher.ApplyPass(context, *slot->sharedData, item.shader, pass, passIndex, node.nodeFlags, false);
        }
        lastMaterial = slot->sharedData;
        lastPass = pass;
        lastSubShader = item.subShaderIndex;
        lastMirrored = mirrored;
        lastFading = fading;
        lastBlockHash = blockHash;
        hasLast = true;
        batcher.AddNode(item.nodeIndex, static_cast<int32_t>(MaterialSubMesh(node, item.materialIndex)));
    }
    // Draws what the last run still holds; without it the final group of the range would be lost.
    batcher.FlushEnd();
    context.keywords.Disable(kShaderKeywordInstancingOn);
}

// Draws every pass of an item's sub-shader before moving to the next item, which keeps the sorted
// order between items intact. State is set per item with no run detection, and instancing is
// switched off in the batcher.
void RunDepthAllPassesDrawJob(const PassJobData& data, PassDrawJobContext& job)
{
    GfxDevice* device = CurrentGfxDevice();
    const RenderNodeQueue* queue = MainQueue(data);
    if (device == nullptr || queue == nullptr || job.itemCount == 0)
        return;
    ShaderPassContext& context = *job.context;
    RenderNodeBatcher batcher;
    batcher.Init(*queue, data.dynamicBatching, false);
    device->SetViewMatrix(data.worldToCamera);
    LODFadeTracker fade;
    fade.Begin(batcher, device->GetBuiltinParamValues());
    const uint32_t end = std::min<uint32_t>(job.firstItem + job.itemCount, static_cast<uint32_t>(data.replacementItems.size()));
    for (uint32_t i = job.firstItem; i < end; ++i)
    {
        const ReplacementPassItem& item = data.replacementItems[i];
        if (static_cast<int32_t>(item.nodeIndex) >= queue->GetNodeCount() || item.shader == nullptr || item.shader->GetRuntime() == nullptr)
            continue;
        const ShaderRuntime& runtime = *item.shader->GetRuntime();
        // Keeps GetSubShader within the runtime's current count.
        if (item.subShaderIndex < 0 || item.subShaderIndex >= runtime.GetSubShaderCount())
            continue;
        const RenderNode& node = queue->GetNode(static_cast<int32_t>(item.nodeIndex));
        const RenderNodeMaterial* slot = NodeSlot(node, item.materialIndex);
        if (slot == nullptr)
            continue;
        fade.Update(item.lodFade);
        SetWorldTransformSign(*device, (node.renderData.transformType & kTransformMirroredBit) != 0);
        const SubShader& subShader = runtime.GetSubShader(item.subShaderIndex);
        const int32_t subMesh = static_cast<int32_t>(MaterialSubMesh(node, item.materialIndex));
        for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
            batcher.DrawSingle(context, *slot->sharedData, item.shader, subShader.GetPass(passIndex), passIndex, item.nodeIndex, subMesh,
                               false);
    }
    batcher.FlushEnd();
}

// Returns the number of draw ranges, or 0 for a missing or empty queue. A queue whose nodes all
// get filtered out still returns 1, for a single range that draws nothing.
int32_t RenderDepthPassForNodes(BuiltinLoopState& state, const LoopReplacement& replacement, bool noDynamicBatching,
                                const ShaderPassContext& context)
{
    if (state.mainQueue == nullptr || state.mainQueue->GetNodeCount() == 0)
        return 0;
    PassJobData* data = CreatePassJobData(state, PassKind::Depth);
    CollectDepthItemsFromNodes(*data, replacement, noDynamicBatching);
    const int32_t jobs = ExecuteDepthPass(*data, context);
    ReleasePassJobData(data);
    return jobs;
}

int32_t RenderDepthPass(const dynamic_array<LoopDrawItem>& items, BuiltinLoopState& state, const LoopReplacement& replacement,
                        bool noDynamicBatching, const ShaderPassContext& context)
{
    if (items.empty())
        return 0;
    PassJobData* data = CreatePassJobData(state, PassKind::Depth);
    CollectDepthItemsFromDrawItems(*data, items, replacement, noDynamicBatching);
    const int32_t jobs = ExecuteDepthPass(*data, context);
    ReleasePassJobData(data);
    return jobs;
}

int32_t RenderReplacementPassForNodes(BuiltinLoopState& state, const Shader* replacementShader, const char* tagName,
                                      const ShaderPassContext& context)
{
    // A null or empty tag name becomes tag id 0 and is not looked up.
    const LoopReplacement replacement{replacementShader, tagName != nullptr && tagName[0] != '\0' ? ShaderTagToID(tagName) : 0};
    PassJobData* data = CreatePassJobData(state, PassKind::Replacement);
    CollectReplacementItemsFromNodes(*data, replacement);
    const int32_t jobs = ExecuteReplacementPass(*data, context);
    ReleasePassJobData(data);
    return jobs;
}

// Has no early return for an empty list, unlike the depth counterpart: it then runs one empty
// range and returns 1.
int32_t RenderReplacementPass(const dynamic_array<LoopDrawItem>& items, BuiltinLoopState& state, const Shader* replacementShader,
                              const char* tagName, const ShaderPassContext& context)
{
    const LoopReplacement replacement{replacementShader, tagName != nullptr && tagName[0] != '\0' ? ShaderTagToID(tagName) : 0};
    PassJobData* data = CreatePassJobData(state, PassKind::Replacement);
    CollectReplacementItemsFromDrawItems(*data, items, replacement);
    const int32_t jobs = ExecuteReplacementPass(*data, context);
    ReleasePassJobData(data);
    return jobs;
}
} // namespace morix
