/*
 * Draws a camera's motion vector texture: a full-view quad writes the motion caused by the camera,
 * then the opaque items that move by themselves are drawn over it. RenderCameraMotionVectors runs
 * the sequence: it checks support, picks a target and depth surface, draws the quad, collects one
 * record per item that needs its own draw, sorts the records on a job, draws them in chunks and
 * puts the target and matrices back. The records, the draw items and the built-in material data
 * live in a reference-counted MotionVectorObjectPass, which the sort job and the caller each hold.
 * Collecting must come before sorting, and the sort must be waited for before the records are read
 * in order. The hidden material is kept between calls by instance ID.
 */
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// Indexes the device's format support table and is also the format requested for the texture, so
// the check and the request must go on using the same value.
constexpr int32_t kMotionVectorFormat = 13;
constexpr int32_t kMotionVectorOwnDepthFormat = 2;
// Tested in the second flags word of a node, both when choosing records and when telling the
// shader whether last positions exist.
constexpr uint8_t kNodeLastPositionsBit = 1u << 1;
constexpr float kDynamicBatchingDepthBias = -0.001f;

// Held by instance ID: the hidden material may go with the objects around it.
constinit InstanceID s_MotionMaterial = 0;

// The IDs are looked up when the struct is constructed, which MotionNames does once, on its first
// call.
struct MotionVectorNames
{
    int32_t previousVP = ShaderPropertyNameToID("_PreviousVP");
    int32_t nonJitteredVP = ShaderPropertyNameToID("_NonJitteredVP");
    int32_t previousM = ShaderPropertyNameToID("_PreviousM");
    int32_t hasLastPositions = ShaderPropertyNameToID("_HasLastPositionData");
    int32_t forceNoMotion = ShaderPropertyNameToID("_ForceNoMotion");
    int32_t depthBias = ShaderPropertyNameToID("_MotionVectorDepthBias");
    int32_t texture = ShaderPropertyNameToID("_CameraMotionVectorsTexture");
};

const MotionVectorNames& MotionNames()
{
    static const MotionVectorNames names;
    return names;
}

// The first MOTIONVECTORS pass of the shader's active sub-shader.
ShaderPass* FindMotionVectorPass(const Shader* shader, int32_t& passIndex)
{
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    const SubShader& subShader = runtime->GetActiveSubShader();
    for (int32_t index = 0; index < subShader.GetPassCount(); ++index)
    {
        // Null passes are skipped, and passIndex is written only on success, so callers initialise
        // it themselves.
        ShaderPass* pass = subShader.GetPass(index);
        if (pass != nullptr && pass->GetLightMode() == kShaderPassTypeMotionVectors)
        {
            passIndex = index;
            return pass;
        }
    }
    return nullptr;
}

// Gives 0 for a null shader, a missing runtime or no sub-shaders, so a caller comparing with a
// minimum needs no separate null checks.
int32_t ActiveSubShaderPassCount(const Shader* shader)
{
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetActiveSubShader().GetPassCount() : 0;
}

bool MatricesAgree(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
    {
        // Written as a negated <= so that a NaN in either matrix counts as a difference; a plain >
        // would let it pass as equal. The tolerance is absolute and applies to each element on its
        // own, translation included.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= kMotionVectorStaticTolerance))
            return false;
    }
    return true;
}

// An item without a valid node gets key 0, which CompareMotionVectorItems places after larger keys
// because it sorts this key in descending order.
uint16_t SecondaryOrder(const BuiltinLoopState* state, const LoopDrawItem& item)
{
    const RenderNodeQueue* queue = state != nullptr ? state->mainQueue : nullptr;
    if (queue == nullptr || static_cast<int32_t>(item.nodeIndex) >= queue->GetNodeCount())
        return 0;
    return queue->GetNode(static_cast<int32_t>(item.nodeIndex)).secondarySortKey;
}

struct SortJobArguments
{
    MotionVectorObjectPass* pass = nullptr;
};

// The job's argument block and the reference on the pass it holds are its own to free.
void SortMotionVectorRecordsJob(void* userData)
{
    SortJobArguments* arguments = static_cast<SortJobArguments*>(userData);
    MotionVectorObjectPass* pass = arguments->pass;
    // The pass pointer was copied out above, so the argument block can go before the sort. The
    // pass reference is given up last, since that release may delete the records being sorted.
    MORIX_DELETE(arguments, kMemTempJobAlloc);
    SortMotionVectorRecords(*pass);
    ReleaseMotionVectorObjectPass(pass);
}

// The projection first: setting the view is what recomputes the view-projection.
void SetMotionViewAndProjection(GfxDevice& device, const Matrix4x4f& view, const Matrix4x4f& projection)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}
} // namespace

// The new pass takes a reference on the loop state and the opaque items. The caller still has to
// set builtinMaterial before collecting, and ends its use with ReleaseMotionVectorObjectPass.
MotionVectorObjectPass* CreateMotionVectorObjectPass(BuiltinLoopState& state)
{
    MotionVectorObjectPass* pass = MORIX_NEW(MotionVectorObjectPass, kMemTempJobAlloc);
    state.AddRef();
    pass->loopState = &state;
    pass->items = state.opaque;
    return pass;
}

void ReleaseMotionVectorObjectPass(MotionVectorObjectPass* pass)
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference. The acquire-release order makes writes by the other holder, such as the sort job,
    // visible before the teardown.
    if (pass == nullptr || pass->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Null when the pass is released before a material was assigned; otherwise this gives back the
    // reference the renderer added.
    if (pass->builtinMaterial != nullptr)
        pass->builtinMaterial->Release();
    ReleaseBuiltinLoopStateReference(pass->loopState);
    MORIX_DELETE(pass, kMemTempJobAlloc);
}

bool SupportsMotionVectors()
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    if (setting.m_Mode == kBuiltinShaderModeDisabled)
        return false;
    const Shader* shader = setting.GetShader();
    return shader != nullptr && shader->HasUsableRuntime() &&
           GraphicsCapabilitiesInstance().supportsRenderTextureFormat[kMotionVectorFormat];
}

// Decides whether an object needs its own draw on top of the camera motion. An object in camera
// mode never does. Last positions or a motion pass of its own force a record even when the
// matrices match, because the vertices can move while the transform stays still.
bool NeedsMotionVectorRecord(MotionVectorGenerationMode mode, bool hasLastPositions, bool shaderHasMotionPass, const Matrix4x4f& current,
                             const Matrix4x4f& previous)
{
    if (mode == kMotionVectorCamera)
        return false;
    if (hasLastPositions || shaderHasMotionPass)
        return true;
    // Reads as: the matrices differ, or the mode is force-no-motion. An unmoved object in that
    // mode still gets a record, as its draw is what carries the _ForceNoMotion flag; an unmoved
    // object in an ordinary mode is left to the full-view quad.
    return !(MatricesAgree(current, previous) && mode != kMotionVectorForceNoMotion);
}

// Appends at most one record per draw item, in item order. An item with its own motion pass is
// drawn with its own material and shader, the others with the built-in ones passed in here and in
// the pass.
void CollectMotionVectorRecords(MotionVectorObjectPass& pass, const MotionVectorCameraData& cameraData, Shader* builtinShader,
                                ShaderPass* defaultPass, int32_t defaultPassIndex)
{
    const RenderNodeQueue* queue = pass.loopState != nullptr ? pass.loopState->mainQueue : nullptr;
    if (queue == nullptr)
        return;
    pass.records.reserve(pass.items.size());
    for (size_t index = 0; index < pass.items.size(); ++index)
    {
        const LoopDrawItem& item = pass.items[index];
        if (static_cast<int32_t>(item.nodeIndex) >= queue->GetNodeCount())
            continue;
        const RenderNode& node = queue->GetNode(static_cast<int32_t>(item.nodeIndex));
        const MotionVectorGenerationMode mode = static_cast<MotionVectorGenerationMode>(node.renderData.GetMotionVectorMode());
        // NeedsMotionVectorRecord would refuse this mode too; leaving here saves the search
        // through the shader's passes.
        if (mode == kMotionVectorCamera)
            continue;
        int32_t ownIndex = 0;
        ShaderPass* own = FindMotionVectorPass(item.shader, ownIndex);
        const bool lastPositions = (node.renderData.flags[1] & kNodeLastPositionsBit) != 0;
        if (!NeedsMotionVectorRecord(mode, lastPositions, own != nullptr, node.renderData.worldMatrix, node.renderData.previousWorldMatrix))
            continue;
        SharedMaterialData* itemMaterial =
            node.materials != nullptr && item.materialIndex < node.materialCount ? node.materials[item.materialIndex].sharedData : nullptr;
        // An item's own pass cannot be drawn without the item's material. With the built-in pass
        // the item's material is not used, so a missing one does not matter there.
        if (own != nullptr && itemMaterial == nullptr)
            continue;
        // Each record starts as a copy of the camera data, so both view-projection matrices travel
        // with it and only the per-object fields are filled below.
        MotionVectorCameraData& record = pass.records.emplace_back(cameraData);
        record.previousModel = node.renderData.previousWorldMatrix;
        // An index into pass.items, not a node index. Sorting and drawing look the item up through
        // it, so the item list must not be reordered once records exist.
        record.itemIndex = static_cast<int32_t>(index);
        if (own != nullptr)
        {
            record.material = itemMaterial;
            record.shader = item.shader;
            record.pass = own;
            record.passIndex = ownIndex;
        }
        else
        {
            record.material = pass.builtinMaterial;
            record.shader = builtinShader;
            record.pass = defaultPass;
            record.passIndex = defaultPassIndex;
        }
    }
}

// Sorting order and render queue ascend, then the key's top byte ascends, while the batch sub-key,
// the full key and the secondary key descend.
bool CompareMotionVectorItems(const LoopDrawItem& a, uint16_t secondaryA, int32_t indexA, const LoopDrawItem& b, uint16_t secondaryB,
                              int32_t indexB)
{
    if (a.sortingOrder != b.sortingOrder)
        return a.sortingOrder < b.sortingOrder;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    // Only the top eight bits of the raw key take part here. Keys with the bits 0x41000000 and
    // 0x41800000 share bucket 0x41, so the batch sub-key decides between them before the full key
    // does.
    const uint32_t bucketA = std::bit_cast<uint32_t>(a.sortKey) >> 24;
    const uint32_t bucketB = std::bit_cast<uint32_t>(b.sortKey) >> 24;
    if (bucketA != bucketB)
        return bucketA < bucketB;
    if (a.batchSubKey != b.batchSubKey)
        return a.batchSubKey > b.batchSubKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey > b.sortKey;
    if (secondaryA != secondaryB)
        return secondaryA > secondaryB;
    // Item indices differ between records, so no two records tie. std::sort is not stable, and
    // this last step is what makes the order repeatable.
    return indexA < indexB;
}

bool CompareMotionVectorRecords(const MotionVectorObjectPass& pass, const MotionVectorCameraData& a, const MotionVectorCameraData& b)
{
    const LoopDrawItem& itemA = pass.items[static_cast<size_t>(a.itemIndex)];
    const LoopDrawItem& itemB = pass.items[static_cast<size_t>(b.itemIndex)];
    return CompareMotionVectorItems(itemA, SecondaryOrder(pass.loopState, itemA), a.itemIndex, itemB, SecondaryOrder(pass.loopState, itemB),
                                    b.itemIndex);
}

void SortMotionVectorRecords(MotionVectorObjectPass& pass)
{
    std::sort(pass.records.begin(), pass.records.end(),
              [&pass](const MotionVectorCameraData& a, const MotionVectorCameraData& b) { return CompareMotionVectorRecords(pass, a, b); });
}

// The + 1 keeps the number of chunks from exceeding the number of workers. For 1000 records and 4
// workers the size is 1000 / 4 + 1 = 251, unless the minimum chunk is larger; a worker count of 0
// is treated as 1.
int32_t MotionVectorChunkSize(int32_t recordCount, int32_t workerCount)
{
    const int32_t workers = std::max(1, workerCount);
    return std::max(kMotionVectorMinimumChunk, recordCount / workers + 1);
}

void SplitMotionVectorChunks(int32_t recordCount, int32_t workerCount, dynamic_array<MotionVectorChunkRange>& out)
{
    out.clear();
    const int32_t size = MotionVectorChunkSize(recordCount, workerCount);
    if (recordCount <= 0)
    {
        // No records still give one empty range, so the list is never empty; MotionVectorDrawJob
        // returns at once for it.
        out.push_back(MotionVectorChunkRange{0, 0});
        return;
    }
    // The last range is cut to the record count: at a size of 251, 1000 records give [0, 251),
    // [251, 502), [502, 753) and [753, 1000).
    for (int32_t first = 0; first < recordCount; first += size)
        out.push_back(MotionVectorChunkRange{first, std::min(recordCount, first + size)});
}

void FillMotionVectorCameraData(const BuiltinLoopCamera& camera, MotionVectorCameraData& data)
{
    // Stereo eyes are not driven by any device here: the camera's own matrices hold. The GL
    // devices take projections as they are (texture coordinates start at the bottom).
    data.previousViewProjection = camera.motion.previousViewProjection;
    // The right-hand matrix applies first, so a world point goes to camera space and then through
    // the projection without jitter. The renderer later hands this same product to
    // storeViewProjection.
    data.nonJitteredViewProjection = camera.motion.nonJitteredProjection * camera.inputs.worldToCamera;
}

// Each chunk owns a copy of the shader context, so the keywords and properties set per object
// while drawing go into that copy and not into the caller's context. It also holds a loop state
// reference until it is destroyed.
MotionVectorChunk::MotionVectorChunk(const ShaderPassContext& source, BuiltinLoopState& state, int32_t firstRecord, int32_t endRecord)
    : first(firstRecord)
    , end(endRecord)
{
    context = MORIX_NEW(ShaderPassContext, kMemTempJobAlloc, kMemTempJobAlloc);
    context->CopyFrom(source);
    state.AddRef();
    loopState = &state;
}

MotionVectorChunk::~MotionVectorChunk()
{
    MORIX_DELETE(context, kMemTempJobAlloc);
    ReleaseBuiltinLoopStateReference(loopState);
}

// Waits for the sort, draws every range in order and returns the number of ranges, which is 1 even
// when there are no records.
int32_t DrawMotionVectorObjectPass(MotionVectorObjectPass& pass, const ShaderPassContext& context)
{
    // The device runs the chunk bodies in order after the sort (no device here records them on
    // workers), so the shader state each copies is the one at this moment either way.
    dynamic_array<MotionVectorChunkRange> ranges(kMemTempAlloc);
    // Only the record count is read before the wait below; the sort reorders the records but does
    // not change how many there are.
    SplitMotionVectorChunks(static_cast<int32_t>(pass.records.size()), GetJobWorkerCount(), ranges);
    SyncJobGroup(pass.sortJob);
    for (const MotionVectorChunkRange& range : ranges)
    {
        MotionVectorChunk chunk(context, *pass.loopState, range.first, range.end);
        MotionVectorDrawJob(chunk, pass);
    }
    return static_cast<int32_t>(ranges.size());
}

void MotionVectorDrawJob(MotionVectorChunk& chunk, const MotionVectorObjectPass& pass)
{
    GfxDevice* device = CurrentGfxDevice();
    const RenderNodeQueue* queue = pass.loopState != nullptr ? pass.loopState->mainQueue : nullptr;
    if (device == nullptr || queue == nullptr || chunk.first >= chunk.end)
        return;
    ShaderPassContext& context = *chunk.context;
    RenderNodeBatcher batcher;
    batcher.Init(*queue, false, false);
    LODFadeTracker fade;
    fade.Begin(batcher, device->GetBuiltinParamValues());
    const BuildSettings* build = GetBuildSettingsIfPresent();
    // Without build settings dynamic batching is taken as enabled, so the bias applies; it is 0
    // only when the settings are present and turn batching off.
    const float depthBias = build == nullptr || build->enableDynamicBatching ? kDynamicBatchingDepthBias : 0.0f;
    const MotionVectorNames& names = MotionNames();
    const int32_t end = std::min(chunk.end, static_cast<int32_t>(pass.records.size()));
    for (int32_t index = chunk.first; index < end; ++index)
    {
        const MotionVectorCameraData& record = pass.records[static_cast<size_t>(index)];
        const LoopDrawItem& item = pass.items[static_cast<size_t>(record.itemIndex)];
        // Records left without a material or pass are skipped here, as are items whose node index
        // lies beyond the queue.
        if (static_cast<int32_t>(item.nodeIndex) >= queue->GetNodeCount() || record.material == nullptr || record.pass == nullptr)
            continue;
        const RenderNode& node = queue->GetNode(static_cast<int32_t>(item.nodeIndex));
        // Whatever the batcher still holds must go out before the fade, keywords, winding and
        // properties below change for the next object.
        batcher.Flush();
        fade.Update(node.lodFade);
        // Only the sign of the fade picks the keyword state: 0.5 gives 1, -0.5 gives -1 and
        // exactly 0 gives 0.
        LODFadeTracker::SetKeywords(context.keywords, node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? -1 : 0);
        SetWorldTransformSign(*device, (node.renderData.transformType & kTransformMirroredBit) != 0);
        const bool lastPositions = (node.renderData.flags[1] & kNodeLastPositionsBit) != 0;
        // Set for every record, both ways, because the context is shared by the whole chunk and a
        // value left by the previous object would otherwise carry over.
        context.properties.SetFloat(names.hasLastPositions, kShaderPropertyFlagsNone, lastPositions ? 1.0f : 0.0f);
        context.properties.SetFloat(names.forceNoMotion, kShaderPropertyFlagsNone,
                                    node.renderData.GetMotionVectorMode() == kMotionVectorForceNoMotion ? 1.0f : 0.0f);
        context.properties.SetFloat(names.depthBias, kShaderPropertyFlagsNone, depthBias);
        context.properties.SetMatrix(names.nonJitteredVP, record.nonJitteredViewProjection, kShaderPropertyFlagsNone);
        context.properties.SetMatrix(names.previousVP, record.previousViewProjection, kShaderPropertyFlagsNone);
        context.properties.SetMatrix(names.previousM, record.previousModel, kShaderPropertyFlagsNone);
        batcher.DrawSingle(context, *record.material, record.shader, record.pass, record.passIndex, item.nodeIndex, item.subMeshIndex,
                           lastPositions);
    }
    // The last draw has no following iteration to flush it, and the chunk's context is destroyed
    // soon after this returns.
    batcher.Flush();
}

Material* GetMotionVectorMaterial()
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // The ID is resolved on each call, so a material destroyed in the meantime comes back as null
    // rather than as a dangling pointer.
    Material* material = s_MotionMaterial != 0 ? PPtr<Material>::FromInstanceID(s_MotionMaterial).Get() : nullptr;
    setting.CreateMaterialIfNeeded(material, kMotionVectorMinimumPasses);
    // Stored again after the creation step, since the material may now be a different one; with no
    // material the ID returns to 0.
    s_MotionMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void ReleaseMotionVectorMaterial()
{
    if (Material* material = s_MotionMaterial != 0 ? PPtr<Material>::FromInstanceID(s_MotionMaterial).Get() : nullptr)
        Object::Delete(material);
    // Clearing the ID makes a second release do nothing and lets the next GetMotionVectorMaterial
    // start afresh.
    s_MotionMaterial = 0;
}

// Returns true once the texture is drawn and published as a global property. A false return means
// the camera did not ask for motion vectors or something needed is missing, and then neither the
// global texture nor the stored view-projection is updated.
bool RenderCameraMotionVectors(BuiltinLoopState& state)
{
    // 1.
    const BuiltinLoopCamera* camera = state.loopCamera;
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (camera == nullptr || camera->camera == nullptr || device == nullptr || global == nullptr || state.mainQueue == nullptr)
        return false;
    constexpr int32_t kDepthAndMotion = 1 | 4;
    // Both bits must be set: a mode of 5 passes, while 4 alone gives 4 & 5 = 4 and is refused.
    if ((camera->target.depthTextureMode & kDepthAndMotion) != kDepthAndMotion || !SupportsMotionVectors())
        return false;

    // 2.
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // Checked before the material is fetched, because the camera passes used below are chosen by
    // fixed index and must exist.
    if (ActiveSubShaderPassCount(setting.GetShader()) < kMotionVectorMinimumPasses)
        return false;
    Material* material = GetMotionVectorMaterial();
    if (material == nullptr || material->GetSharedData() == nullptr)
        return false;
    int32_t defaultPassIndex = 0;
    ShaderPass* defaultPass = FindMotionVectorPass(material->GetShader(), defaultPassIndex);
    if (defaultPass == nullptr)
        return false;

    // 3.
    MotionVectorCameraData cameraData;
    FillMotionVectorCameraData(*camera, cameraData);

    // 4. The target: with the camera target's depth when that has a single sample.
    if (camera->steps.getBuiltinTemporary == nullptr)
        return false;
    RenderTexture* current = camera->target.currentTarget;
    // Taken before the target changes; it is the colour surface to go back to when explicit
    // buffers are in use and there is no current target texture.
    const RenderSurfaceHandle boundColor = device->GetActiveRenderColorSurface(0);
    // Three cases follow. Explicit buffers bring their own depth, so both flags are false. A
    // current target with fewer than 2 samples shares its depth. A multisampled target, or none at
    // all, makes the motion texture carry its own depth.
    const bool sharedDepth = current != nullptr && current->GetAntiAliasing() < 2 && !camera->motion.explicitTargetBuffers;
    const bool ownDepth = !sharedDepth && !camera->motion.explicitTargetBuffers;
    RenderTexture* texture = camera->steps.getBuiltinTemporary(
        *camera->camera, kBuiltinTemporaryMotionVectors, ownDepth ? kMotionVectorOwnDepthFormat : 0, kMotionVectorFormat, kTempRequestNone);
    if (texture == nullptr)
        return false;
    texture->SetName("Motion Vectors");
    // Nearest filtering keeps the motion of neighbouring texels apart; blending across an object's
    // edge would give a motion that belongs to neither side.
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated() && !texture->Create())
        return false;
    RenderSurfaceHandle depthSurface;
    if (camera->motion.explicitTargetBuffers)
        depthSurface = camera->motion.explicitDepth;
    else if (sharedDepth)
    {
        // A target not yet created is created now, before its depth surface is taken.
        if (!current->IsCreated())
            current->Create();
        depthSurface = current->GetDepthSurfaceHandle();
    }
    else
        depthSurface = texture->GetDepthSurfaceHandle();
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderTexture* textures[1] = {texture};
    RenderTexture::SetActiveMultiple(1, &color, depthSurface, 0, -1, 0, kActivateNone, textures);

    // 5. The camera's own motion over the whole view.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    Matrix4x4f ortho;
    // The quad's corner positions run from 0 to 1, so this projection with identity view and world
    // matrices spreads it over the whole target. The world points the shader needs come in through
    // the normals.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, camera->view.farClip);
    device->SetWorldMatrix(Matrix4x4f::Identity());
    SetMotionViewAndProjection(*device, Matrix4x4f::Identity(), ortho);
    material->SetMatrix(FastPropertyName("_PreviousVP"), cameraData.previousViewProjection);
    material->SetMatrix(FastPropertyName("_NonJitteredVP"), cameraData.nonJitteredViewProjection);
    // The explicit-buffer case uses the shared-depth pass too, as there also the depth comes from
    // outside the motion texture.
    const int32_t cameraPass = ownDepth ? kMotionVectorCameraPassOwnDepth : kMotionVectorCameraPassSharedDepth;
    const Shader* motionShader = material->GetShader();
    const int32_t channels = material->SetPassOfSubShader(cameraPass, *global, motionShader->GetActiveSubShaderIndex(), true);
    // A negative result means the pass could not be set; the quad is then left out, but the
    // objects are still drawn.
    if (channels >= 0)
        DrawViewportQuadForPass(*device, camera->view, static_cast<uint32_t>(channels), Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                                camera->view.nearClip);
    // The objects are drawn with the camera's matrices, whatever an earlier pass left.
    SetMotionViewAndProjection(*device, state.worldToCamera, camera->view.projection);

    // 6. Records of the objects that move by themselves.
    MotionVectorObjectPass* pass = CreateMotionVectorObjectPass(state);
    // Must be set before collecting, which copies this pointer into the records that use the
    // built-in pass. The added reference is dropped when the pass is deleted.
    pass->builtinMaterial = material->GetSharedData();
    pass->builtinMaterial->AddReference();
    CollectMotionVectorRecords(*pass, cameraData, material->GetShader(), defaultPass, defaultPassIndex);

    // 7. Sorted on a job that holds its own reference on the pass.
    SortJobArguments* arguments = MORIX_NEW(SortJobArguments, kMemTempJobAlloc);
    arguments->pass = pass;
    // Added before the job is submitted: the job may run at once and releases one reference, which
    // without this would be the one still needed for drawing below.
    pass->AddRef();
    pass->sortJob.SubmitOrRunHere(&SortMotionVectorRecordsJob, arguments, kJobFlagStartAtOnce);
    DrawMotionVectorObjectPass(*pass, *global);
    // Drawing has already waited for the job, so the handle has nothing left to track.
    pass->sortJob = JobGroupHandle();
    ReleaseMotionVectorObjectPass(pass);

    SetMotionViewAndProjection(*device, savedView, savedProjection);

    // 8. The camera's target again.
    if (camera->motion.explicitTargetBuffers)
    {
        // A null current target has no surface to ask, so the colour surface recorded before the
        // switch is bound again.
        RenderSurfaceHandle targetColor = current != nullptr ? current->GetColorSurfaceHandle() : boundColor;
        RenderTexture::SetActiveMultiple(1, &targetColor, camera->motion.explicitDepth, 0, -1, 0, kActivateNone, &current);
    }
    else
        RenderTexture::SetActive(current, 0, -1, 0, kActivateNone);

    // 9-10.
    global->properties.SetTextureByNameId(MotionNames().texture, texture);
    // An optional step; it receives this frame's view-projection only after the texture has been
    // drawn with it.
    if (camera->steps.storeViewProjection != nullptr)
        camera->steps.storeViewProjection(*camera->camera, cameraData.nonJitteredViewProjection);
    return true;
}
} // namespace morix
