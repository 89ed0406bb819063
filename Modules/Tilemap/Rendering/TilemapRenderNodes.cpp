/*
 * Turns tilemap renderers into render nodes and draws those nodes. Building a node stores the
 * renderer's visible chunk geometries in its side data and installs the draw and clean-up
 * callbacks. Drawing waits for each chunk's mesh build, sorts the chunk meshes into one open group
 * per texture, and hands each full or finished group to a block of fill jobs that write one shared
 * vertex and index range. References follow the same path: each node entry holds one until
 * clean-up, and each draw item takes its own, so geometry outlives the node while jobs still read
 * it. The callbacks have to be registered before drawing, because registration also sets the
 * shader property names used here.
 */
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Rendering/Masking/MaskInteraction.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"

namespace morix
{
namespace
{
// Channels a pass may ask the draw to make up: normal, colour and tangent.
constexpr uint32_t kDrawMadeUpChannels = kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTangent;

// Both names are set in RegisterTilemapRenderNodeCallbacks and read for each group drawn.
FastPropertyName s_MainTexName;
FastPropertyName s_MainTexTexelSizeName;

// One chunk mesh waiting to be copied into a group's range. The counts are taken when the item is
// queued, and the room asked from the device is based on them. vertexOffset is the sum of the
// vertices of the items before it: after meshes of 8 and 4 vertices the third item starts at 12.
struct TilemapDrawItem
{
    uint32_t meshChannels = 0;
    uint32_t drawChannels = 0;
    uint32_t vertexOffset = 0;
    uint32_t meshIndex = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    Matrix4x4f worldMatrix;
    // One reference; given back by the fill job (or by the clean-up when the job never ran).
    TilemapChunkGeometry* geometry = nullptr;
};

// The meshes of one texture collected so far. vertexTotal and indexTotal are the sums over items,
// so vertexTotal is also the offset the next item gets. DrawTilemapGroup empties the items and
// totals but leaves texture, texel size and mask interaction, so the same group can be filled
// again.
struct TilemapDrawGroup
{
    dynamic_array<TilemapDrawItem*> items{kMemTempAlloc};
    int32_t textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    int32_t maskInteraction = 0;
};

// The block a group's fill jobs share: the device's records, then the items.
struct TilemapDrawJobs
{
    // Has to stay the first member: the scheduler is given the address of head, and the fill and
    // free functions cast that pointer back to the whole block.
    DynamicGeometryJobData head;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t channels = 0;
    DynamicGeometryJobRecord* records = nullptr;
    TilemapDrawItem** items = nullptr;
};

const TilemapRenderNodeData* DataOf(const RenderNode& node) { return static_cast<const TilemapRenderNodeData*>(node.customData); }

// Picks the vertex data the copy has to make up: channels the group's layout has and this mesh
// lacks. For a group with normal and colour and a mesh with colour only, missing is just the
// normal, so only kBatchMakeNormal is added.
BatchVertexFlags DrawTransformFlags(uint32_t groupChannels, uint32_t meshChannels)
{
    const uint32_t missing = groupChannels & ~meshChannels;
    uint32_t flags = kBatchNegateMadeUp;
    if ((missing & kShaderChannelMaskNormal) != 0)
        flags |= kBatchMakeNormal;
    if ((missing & kShaderChannelMaskColor) != 0)
        flags |= kBatchWriteColor;
    if ((missing & kShaderChannelMaskTangent) != 0)
        flags |= kBatchMakeTangent;
    return static_cast<BatchVertexFlags>(flags);
}

// Bytes per vertex of a group's layout: 12 for the position, 12 for a normal, 16 for a tangent,
// and the default format size of each present channel from colour to the fourth texture
// coordinate. Position, normal and tangent alone give 12 + 12 + 16 = 40. The fill job compares
// this with the stride the copy works out for itself.
uint32_t GroupVertexStride(uint32_t channels)
{
    const bool normal = (channels & kShaderChannelMaskNormal) != 0;
    const bool tangent = (channels & kShaderChannelMaskTangent) != 0;
    uint32_t block = 0;
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
        if ((channels & (1u << c)) != 0)
            block += GetChannelElementSize(DefaultChannelFormats[c].format, DefaultChannelFormats[c].dimension);
    return 12 + (normal ? 12 : 0) + block + (tangent ? 16 : 0);
}

// Frees an item along with the geometry reference it may still hold. A fill job that ran has
// nulled the pointer, so the reference is not dropped twice.
void ReleaseItem(TilemapDrawItem* item)
{
    if (item == nullptr)
        return;
    if (item->geometry != nullptr)
        item->geometry->Release();
    MORIX_DELETE(item, kMemTempJobAlloc);
}

// Copies the item at this index into the room the device granted its record. Each index has its
// own item and record, so parallel calls share only the geometries, whose reference counts are
// atomic. With no room, no geometry or a mesh index past the end nothing is written, but the
// geometry reference is still given back below.
void FillTilemapDrawItemJob(void* jobData, uint32_t index)
{
    TilemapDrawJobs& jobs = *static_cast<TilemapDrawJobs*>(jobData);
    if (index >= jobs.count)
        return;
    const DynamicGeometryJobRecord& target = jobs.records[index];
    TilemapDrawItem& item = *jobs.items[index];
    if (target.vertexData != nullptr && target.indexData != nullptr && item.geometry != nullptr &&
        item.meshIndex < item.geometry->meshes.size())
    {
        MeshSharedData* mesh = item.geometry->meshes[item.meshIndex].mesh;
        if (mesh != nullptr)
        {
            // The mesh is held for the length of the copy and given back right after it.
            RetainMeshSharedData(mesh);
            const DynamicBatchVertexSource source = TilemapMeshVertexSource(mesh->vertexData);
            const BatchVertexFlags flags = DrawTransformFlags(jobs.channels, item.meshChannels);
            BatchVertexCopy pieces;
            // The lower count wins, so the copy never writes past the room reserved from the
            // item's counts.
            const uint32_t vertices = std::min(item.vertexCount, mesh->vertexData.GetVertexCount());
            const uint32_t indices = std::min(item.indexCount, TilemapMeshIndexCount(*mesh));
            // The stride has to match because the room was sized with jobs.stride, and the index
            // format has to be 16-bit because the index bytes are read as uint16_t below.
            if (PrepareBatchVertexCopy(source, jobs.channels, flags, pieces) && pieces.stride == jobs.stride &&
                mesh->indexFormat == kMeshIndexFormat16)
            {
                CopyPreparedBatchVertices(target.vertexData, item.worldMatrix, source, pieces, 0, vertices, flags, 0xFFFFFFFFu);
                // Mesh indices count from the mesh's own first vertex, while the group is one
                // vertex range. Adding the item's offset moves them: with vertexOffset 12, index 3
                // becomes 15.
                CopyShiftedBatchIndices(static_cast<uint16_t*>(target.indexData), reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data()),
                                        indices, int32_t(item.vertexOffset), false, false);
            }
            else
            {
                // A mesh the group's layout cannot hold draws nothing.
                std::memset(target.vertexData, 0, size_t(target.vertexCount) * jobs.stride);
                // The group's draw covers the index room of all its items, so this item's part has
                // to be filled too. Repeating one index makes every triangle collapse to a point,
                // and pointing it at the item's own first vertex keeps it inside the group.
                uint16_t* out = static_cast<uint16_t*>(target.indexData);
                std::fill(out, out + target.indexCount, static_cast<uint16_t>(item.vertexOffset));
            }
            ReleaseMeshSharedData(mesh);
        }
    }
    if (item.geometry != nullptr)
        item.geometry->Release();
    // Tells ReleaseItem in the later clean-up that this reference is already gone.
    item.geometry = nullptr;
}

// After the fill jobs (or at once when no room was granted): the references the jobs did not
// give back, the items and the block.
void FreeTilemapDrawJobs(void* jobData)
{
    TilemapDrawJobs* jobs = static_cast<TilemapDrawJobs*>(jobData);
    for (uint32_t i = 0; i < jobs->count; ++i)
        ReleaseItem(jobs->items[i]);
    MORIX_FREE(kMemTempJobAlloc, jobs);
}

// Draws all items of a group with one draw call and leaves the group empty. The items pass to the
// job block, or are freed at once when that block cannot be allocated; the meshes are then not
// drawn.
void DrawTilemapGroup(GfxDevice& device, TilemapDrawGroup& group, uint32_t channelMask)
{
    if (group.items.empty())
        return;
    // The pass can add only normal, colour and tangent, which the copy is able to make up. Other
    // channels come from the first item's mesh, so that mesh fixes the layout for the whole group.
    const uint32_t channels = (channelMask & kDrawMadeUpChannels) | group.items[0]->meshChannels;
    const uint32_t count = uint32_t(group.items.size());
    // One allocation holds the TilemapDrawJobs header, then count records, then count item
    // pointers, so a single free in FreeTilemapDrawJobs gives back all three.
    const size_t bytes = sizeof(TilemapDrawJobs) + count * (sizeof(DynamicGeometryJobRecord) + sizeof(TilemapDrawItem*));
    void* memory = MORIX_MALLOC(kMemTempJobAlloc, bytes);
    if (memory == nullptr)
    {
        for (TilemapDrawItem* item : group.items)
            ReleaseItem(item);
        group.items.clear();
        group.vertexTotal = group.indexTotal = 0;
        return;
    }
    TilemapDrawJobs* jobs = new (memory) TilemapDrawJobs();
    jobs->count = count;
    jobs->channels = channels;
    jobs->stride = GroupVertexStride(channels);
    jobs->records = reinterpret_cast<DynamicGeometryJobRecord*>(jobs + 1);
    jobs->items = reinterpret_cast<TilemapDrawItem**>(jobs->records + count);
    jobs->head.records = jobs->records;
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&jobs->records[i]) DynamicGeometryJobRecord();
        jobs->records[i].vertexCount = group.items[i]->vertexCount;
        jobs->records[i].indexCount = group.items[i]->indexCount;
        jobs->records[i].vertexStride = jobs->stride;
        // Two bytes for each 16-bit index.
        jobs->records[i].indexStride = 2;
        jobs->items[i] = group.items[i];
    }
    // Kept for the draw range below, since the group is reset before the draw call is made.
    const uint32_t vertexTotal = group.vertexTotal;
    const uint32_t indexTotal = group.indexTotal;
    // The block owns the items now. Clearing the list keeps a later draw of this group from
    // queuing them a second time.
    group.items.clear();
    group.vertexTotal = group.indexTotal = 0;

    // From here the block belongs to the jobs.
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&FillTilemapDrawItemJob, &FreeTilemapDrawJobs, nullptr, &jobs->head, count, kPrimitiveTriangles,
                                       chunk);
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    VertexLayout* layout = GetSpriteVertexFormat(channels).GetLayout();
    if (buffer == nullptr || layout == nullptr || !buffer->IsChunkValid(chunk))
        return;

    // Texture and texel size are set per group because they are what sets one group apart from
    // another in the same pass.
    ShaderPropertyStore properties(kMemTempAlloc);
    properties.Reserve(2);
    properties.SetTextureId(s_MainTexName.GetId(), group.textureID, kTexDim2D, 0);
    properties.SetVector(s_MainTexTexelSizeName.GetId(), group.texelSize, kShaderPropertyFlagsNone);
    device.SetShaderPropertiesCopied(AsPropertyBlock(properties));
    // Only the values 1 and 2 set a stencil state here; with other values the device's current
    // state is left as it is.
    if (group.maskInteraction == 1 || group.maskInteraction == 2)
        SetMaskInteractionStencilState(device, TilemapRenderer::GetStencilState(group.maskInteraction));
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channels, nullptr, kVertexLayoutFlagsNone);
    const DynamicChunkRange range{jobs->stride, 0, vertexTotal, 2, 0, indexTotal};
    buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, &range, 1);
}

// Builds nodes for the run of tilemap renderers at the context's position. Position moves past
// each renderer handled, while outputIndex moves only when a node is complete, so an abandoned
// slot is reused by the next renderer. The job variant fills materials with the strict function
// and leaves renderers over their chunk limit to the deferred path.
template<bool kOnJob>
void PrepareTilemapNodes(RenderNodeBuildContext& context)
{
    RenderNodeQueueBuildData& build = *context.buildData;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
        // Ends the run without moving position, so the list stays at the first renderer that is
        // not a tilemap.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererTilemap)
            break;
        auto& renderer = static_cast<TilemapRenderer&>(*Renderer::FromCore(sceneNode.renderer));
        const uint32_t visible = renderer.GetVisibleChunkCount();
        if (sceneNode.IsRemovalPending() || renderer.GetMaterialCount() >= 2 || visible == 0)
        {
            ++context.position;
            continue;
        }
        if constexpr (kOnJob)
        {
            // Only the main thread trims the cache.
            if (renderer.GetChunkCount() > renderer.GetMaxChunkCount())
            {
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        RenderNode& node = context.nodes[context.outputIndex];
        RenderNode::InitFromRenderer(renderer, node, 0.0f);
        RenderNode::DisableProbes(node);
        bool filled = true;
        if constexpr (kOnJob)
            filled = FillRenderNodeMaterialsStrict(renderer, context.cursor, node);
        else
            filled = FillRenderNodeMaterials(renderer, context.cursor, node);
        if (!filled)
        {
            // The node may hold references from a partial fill. They are dropped here because the
            // slot is about to be reused, and the renderer is deferred instead of lost.
            ReleaseRenderNodeReferences(node);
            context.DeferCurrentRenderer();
            ++context.position;
            continue;
        }
        // The side data lives in the node cursor's memory, but the pointer array is a separate
        // heap block. That is why only the array is freed, both on the failure path here and in
        // CleanupTilemapNode.
        void* memory = AllocateFromNodeCursor(context.cursor, sizeof(TilemapRenderNodeData));
        auto* chunks = static_cast<TilemapChunkGeometry**>(
            MORIX_MALLOC(kMemTempJobAlloc, sizeof(TilemapChunkGeometry*) * size_t(renderer.GetVisibleChunkCapacity())));
        if (memory == nullptr || chunks == nullptr)
        {
            if (chunks != nullptr)
                MORIX_FREE(kMemTempJobAlloc, chunks);
            ReleaseRenderNodeReferences(node);
            build.refusedSideData.fetch_add(1, std::memory_order_relaxed);
            ++context.position;
            continue;
        }
        TilemapRenderNodeData* data = new (memory) TilemapRenderNodeData();
        data->chunks = chunks;
        data->capacity = renderer.GetVisibleChunkCapacity();
        // Collecting comes before trimming. Each collected entry has its own reference, so a chunk
        // that leaves the cache afterwards keeps its geometry alive for this node.
        renderer.CollectVisibleChunks(*data);
        if constexpr (!kOnJob)
            renderer.TrimChunkCache();
        node.customData = data;
        node.drawCallback = &DrawTilemapNode;
        node.secondDrawCallback = nullptr;
        node.batchDrawCallback = &DrawTilemapNodes;
        node.cleanupCallback = &CleanupTilemapNode;
        node.nodeFlags = kRenderNodeCustomCallbacks;
        ++context.outputIndex;
        ++context.position;
    }
}
} // namespace

void PrepareTilemapRenderNodesJob(RenderNodeBuildContext& context) { PrepareTilemapNodes<true>(context); }
void PrepareTilemapRenderNodes(RenderNodeBuildContext& context) { PrepareTilemapNodes<false>(context); }

// Adds one renderer to a queue and returns its node index, or -1 when there are two or more
// materials, no visible chunk, no cursor or no memory. The base class fills the common part first;
// the tilemap side data and callbacks are then put on that node.
int32_t FillTilemapRenderNode(TilemapRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (renderer.GetMaterialCount() >= 2)
    {
        const GameObject* gameObject = renderer.GetGameObjectPtr();
        MORIX_LOG_WARNING("%s has more than 1 material attached to its TilemapRenderer. Use Debug Inspector to reset the TilemapRenderer's "
                          "material list.",
                          gameObject != nullptr ? gameObject->GetName() : "");
        return -1;
    }
    const uint32_t visible = renderer.GetVisibleChunkCount();
    if (visible == 0 || args.cursor == nullptr)
        return -1;
    const int32_t index = renderer.RendererCore::FillRenderNode(queue, args);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(TilemapRenderNodeData));
    auto* chunks = static_cast<TilemapChunkGeometry**>(
        MORIX_MALLOC(kMemTempJobAlloc, sizeof(TilemapChunkGeometry*) * size_t(renderer.GetVisibleChunkCapacity())));
    if (memory == nullptr || chunks == nullptr)
    {
        if (chunks != nullptr)
            MORIX_FREE(kMemTempJobAlloc, chunks);
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    TilemapRenderNodeData* data = new (memory) TilemapRenderNodeData();
    data->chunks = chunks;
    data->capacity = renderer.GetVisibleChunkCapacity();
    renderer.CollectVisibleChunks(*data);
    node.customData = data;
    node.drawCallback = &DrawTilemapNode;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = &DrawTilemapNodes;
    node.cleanupCallback = &CleanupTilemapNode;
    // A renderer that may not share a draw gets kRenderNodeDoNotBatch in place of the custom
    // callback flag.
    node.nodeFlags = renderer.CanBatchNodes() ? kRenderNodeCustomCallbacks : kRenderNodeDoNotBatch;
    return index;
}

// Gives back the node's chunk references and its pointer array. Nulling chunks and zeroing the
// count makes a second call return early, and the draw functions skip a node in that state.
void CleanupTilemapNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<TilemapRenderNodeData*>(node.customData);
    if (data == nullptr || data->chunks == nullptr)
        return;
    for (int32_t i = 0; i < data->chunkCount; ++i)
        data->chunks[i]->Release();
    MORIX_FREE(kMemTempJobAlloc, data->chunks);
    data->chunks = nullptr;
    data->chunkCount = 0;
}

// Draws a single node as a batch of one entry, so both paths share the grouping code.
void DrawTilemapNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const BatchEntry entry{uint32_t(nodeIndex), 0};
    DrawTilemapNodes(queue, &entry, 1, RenderNodeBatchContext(), channelMask);
}

// Collects the meshes of all entries into texture groups and draws them. Groups are drawn when
// they are full, when the mask interaction changes, after a node that leaves more than one open,
// and at the end. At most one group is carried from one node to the next.
void DrawTilemapNodes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext&,
                      uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count == 0)
        return;
    // The fill jobs already apply each node's world matrix to the vertices, so the device has to
    // use identity or they would be transformed twice.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrixAndType(identity, 0);
    // The first entry's property block serves the whole call; the blocks of later entries are not
    // looked at.
    const RenderNode* first = entries[0].nodeIndex < uint32_t(queue.GetNodeCount()) ? &queue.GetNode(int32_t(entries[0].nodeIndex)) : nullptr;
    if (first != nullptr && first->renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*first->renderData.propertyBlock));

    dynamic_array<TilemapDrawGroup> groups(kMemTempAlloc);
    auto drawAll = [&]() {
        for (TilemapDrawGroup& group : groups)
            DrawTilemapGroup(*device, group, channelMask);
    };
    for (uint32_t e = 0; e < count; ++e)
    {
        if (entries[e].nodeIndex >= uint32_t(queue.GetNodeCount()))
            continue;
        const RenderNode& node = queue.GetNode(int32_t(entries[e].nodeIndex));
        const TilemapRenderNodeData* data = DataOf(node);
        if (data == nullptr || data->chunks == nullptr)
            continue;
        // The stencil state is set once per group, so a group cannot mix mask interactions.
        // Comparing with groups[0] is enough because all open groups have the same value.
        if (!groups.empty() && data->maskInteraction != groups[0].maskInteraction)
        {
            drawAll();
            groups.clear();
        }
        int32_t lastTexture = 0;
        bool anyMesh = false;
        for (int32_t c = 0; c < data->chunkCount; ++c)
        {
            TilemapChunkGeometry* geometry = data->chunks[c];
            // The mesh list is filled by the build job, so even its size may be read only after
            // the fence is done.
            if (geometry->buildFence.IsSet())
                geometry->buildFence.Wait();
            for (uint32_t k = 0; k < geometry->meshes.size(); ++k)
            {
                const TilemapChunkMesh& chunkMesh = geometry->meshes[k];
                if (chunkMesh.mesh == nullptr)
                    continue;
                TilemapDrawGroup* group = nullptr;
                for (TilemapDrawGroup& candidate : groups)
                    if (candidate.textureID == chunkMesh.textureID)
                    {
                        group = &candidate;
                        break;
                    }
                if (group == nullptr)
                {
                    // The pointer is valid only until the array grows again, which is why the
                    // group is looked up anew for each mesh.
                    group = &groups.emplace_back();
                    group->textureID = chunkMesh.textureID;
                    group->texelSize = chunkMesh.texelSize;
                    group->maskInteraction = data->maskInteraction;
                }
                const uint32_t vertices = chunkMesh.mesh->vertexData.GetVertexCount();
                const uint32_t indices = TilemapMeshIndexCount(*chunkMesh.mesh);
                // Draws the group first when this mesh would push it over a limit. With 3990
                // indices queued and 12 more to come, 4002 passes 3999, so the group is drawn and
                // this mesh starts again at vertex offset 0. An empty group skips the test, having
                // nothing to draw.
                if (!group->items.empty() &&
                    (group->vertexTotal + vertices > kTilemapBatchMaxVertices || group->indexTotal + indices > kTilemapBatchMaxIndices))
                    DrawTilemapGroup(*device, *group, channelMask);
                TilemapDrawItem* item = MORIX_NEW(TilemapDrawItem, kMemTempJobAlloc);
                if (item == nullptr)
                    continue;
                item->meshChannels = chunkMesh.mesh->vertexData.GetChannelMask();
                item->drawChannels = channelMask;
                item->vertexOffset = group->vertexTotal;
                item->meshIndex = k;
                item->vertexCount = vertices;
                item->indexCount = indices;
                item->worldMatrix = node.renderData.worldMatrix;
                // Each item has its own reference: a chunk with three texture batches is retained
                // three times, and each fill job gives back one.
                item->geometry = geometry->Retain();
                group->items.push_back(item);
                group->vertexTotal += vertices;
                group->indexTotal += indices;
                lastTexture = chunkMesh.textureID;
                anyMesh = true;
            }
        }
        if (groups.size() > 1)
        {
            // Only the group that would be drawn last may stay open for the next node, and only if
            // the node's last mesh went into it. After textures 5, 7 group 5 is drawn and group 7
            // waits; after 5, 7, 5 the last mesh is in the first group, so both are drawn.
            const bool keepLast = anyMesh && groups.back().textureID == lastTexture;
            const size_t drawn = keepLast ? groups.size() - 1 : groups.size();
            for (size_t g = 0; g < drawn; ++g)
                DrawTilemapGroup(*device, groups[g], channelMask);
            if (keepLast)
            {
                // Moved out before the clear, which would otherwise destroy the items list still
                // waiting to be drawn.
                TilemapDrawGroup kept = std::move(groups.back());
                groups.clear();
                groups.push_back(std::move(kept));
            }
            else
                groups.clear();
        }
    }
    drawAll();
}

void RegisterTilemapRenderNodeCallbacks()
{
    s_MainTexName.SetName("_MainTex");
    s_MainTexTexelSizeName.SetName("_MainTex_TexelSize");
    RegisterRenderNodeCallbacks(kRendererTilemap, &PrepareTilemapRenderNodes, &PrepareTilemapRenderNodesJob);
}

// Null callbacks take the place of both builders; the property names stay set.
void UnregisterTilemapRenderNodeCallbacks() { RegisterRenderNodeCallbacks(kRendererTilemap, nullptr, nullptr); }
} // namespace morix
