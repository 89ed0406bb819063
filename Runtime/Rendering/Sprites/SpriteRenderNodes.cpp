/*
 * Turns sprite renderers into render nodes and draws those nodes singly, in merged runs or
 * instanced. The prepare functions, one for jobs and one for the main thread, share a template
 * that fills a node and attaches a SpriteNodeData record holding references to the mesh and its
 * buffers. The draw callbacks read only that record and the node, and ReleaseSpriteNodeData drops
 * the references afterwards. Tint and flip are written into the vertices, which lets sprites with
 * different values share one draw. Register the callbacks before nodes are drawn, because
 * registration also sets the property names the batch path uses.
 */
#include "Runtime/Rendering/Sprites/SpriteRenderNodes.h"

#include <bit>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"
#include "Runtime/Rendering/Instancing/InstancedDraws.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

namespace morix
{
namespace
{
// Shared by the stride calculation and the vertex writer; if the two used different sizes,
// vertices would be written at the wrong offsets.
constexpr uint32_t kSpriteTexCoordBytes = 8;
constexpr const char* kIncompleteMeshWarning = "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.";

FastPropertyName s_RendererColorName;
FastPropertyName s_FlipName;

// An unchecked cast, valid only for nodes whose custom data was filled by FinishSpriteNode.
const SpriteNodeData* RecordOf(const RenderNode& node) { return static_cast<const SpriteNodeData*>(node.customData); }

const RenderNode* SpriteNodeAt(const RenderNodeQueue& queue, int64_t index)
{
    // The index is 64 bits wide so that an unsigned 32-bit entry index is compared without turning
    // negative.
    return index >= 0 && index < queue.GetNodeCount() ? &queue.GetNode(int32_t(index)) : nullptr;
}

// The index buffer is stored as bytes, so 12 bytes of 2-byte indices make 6 indices.
uint32_t IndexCountOf(const MeshSharedData& mesh) { return static_cast<uint32_t>(mesh.indexBuffer.size() / mesh.GetIndexSize()); }

bool HasMoreThanOneMaterial(SpriteRenderer& renderer, bool warn)
{
    // The job path passes warn as false and defers the renderer, so the warning is logged by the
    // main-thread pass, which may ask for the GameObject's name.
    if (renderer.GetMaterialCount() <= 1)
        return false;
    if (warn)
    {
        GameObject* gameObject = renderer.GetGameObjectPtr();
        MORIX_LOG_WARNING("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's "
                          "material list.",
                          gameObject != nullptr ? gameObject->GetName() : "");
    }
    return true;
}

// The record of a node: the values, the mask interaction, the holder with a reference of its
// own, and the mesh whose reference the caller hands over. False when no page room was given.
bool FinishSpriteNode(RenderNode& node, SpriteRenderer& renderer, const SpriteRenderData& data, MeshSharedData* mesh,
                      PageAllocationCursor& cursor)
{
    // Allocation comes first, so on failure the node is unchanged and the mesh reference still
    // belongs to the caller, who must release it.
    void* memory = AllocateFromNodeCursor(cursor, sizeof(SpriteNodeData));
    if (memory == nullptr)
        return false;
    // Built in place in page memory, so it is not deleted individually; its references are given
    // up through the cleanup callback instead.
    SpriteNodeData* record = new (memory) SpriteNodeData();
    const ColorRGBA& color = renderer.GetColor();
    record->values.color[0] = color.r;
    record->values.color[1] = color.g;
    record->values.color[2] = color.b;
    record->values.color[3] = color.a;
    record->values.flipX = renderer.GetFlipX() ? 1 : 0;
    record->values.flipY = renderer.GetFlipY() ? 1 : 0;
    record->maskInteraction = renderer.GetMaskInteraction();
    record->buffers = data.GetMeshBuffers();
    // The node may outlive the sprite's current render data, so it holds its own reference. The
    // mesh needs no extra one, because the caller's reference moves into the record.
    if (record->buffers != nullptr)
        RetainMeshBuffers(record->buffers);
    record->mesh = mesh;
    Sprite* sprite = renderer.GetCachedSprite();
    // Sprites with the same ID get the same key; 0 stands for no cached sprite.
    node.geometryKey = sprite != nullptr ? int32_t(sprite->GetSpriteID()) : 0;
    node.customData = record;
    node.drawCallback = &DrawSpriteNode;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = &DrawSpriteNodeBatch;
    node.cleanupCallback = &ReleaseSpriteNodeData;
    // Node type 3: batched through the callbacks, and never statically batched, which lets the
    // loops draw the node instanced.
    node.nodeFlags = kRenderNodeCustomCallbacks | kRenderNodeNotStaticBatched;
    return true;
}

// The mesh to draw, with a reference; null (and the warning when the mesh is incomplete) when
// the renderer yields no node.
MeshSharedData* AcquireDrawnMesh(const SpriteRenderData& data)
{
    // The reference is taken before any check, so each rejecting path below has to release it
    // again.
    MeshSharedData* mesh = data.AcquireMeshData();
    if (mesh == nullptr)
        return nullptr;
    // A drawable sprite has exactly one submesh and at least one index. The zero-vertex test comes
    // before the consistency test, so that an empty sprite does not log a warning.
    const bool shaped = mesh->subMeshes.size() == 1 && IndexCountOf(*mesh) != 0;
    // Zero vertices draw nothing silently, even with indices (which then point past them).
    if (shaped && mesh->vertexData.GetVertexCount() == 0)
    {
        ReleaseMeshSharedData(mesh);
        return nullptr;
    }
    if (!shaped || !data.IsMeshConsistent())
    {
        ReleaseMeshSharedData(mesh);
        MORIX_LOG_WARNING("%s", kIncompleteMeshWarning);
        return nullptr;
    }
    return mesh;
}

template<bool kOnJob>
void PrepareSpriteNodes(RenderNodeBuildContext& context)
{
    // Position advances for every renderer handled, outputIndex only for a finished node. Three
    // sprites with the middle one skipped move position by 3 and outputIndex by 2, leaving no gap,
    // because a rejected slot is reused.
    RenderNodeQueueBuildData& build = *context.buildData;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
        // Stops at the first renderer of another type without advancing, so the caller continues
        // from that entry.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererSprite)
            break;
        auto& renderer = static_cast<SpriteRenderer&>(*Renderer::FromCore(sceneNode.renderer));
        // These renderers are dropped and not deferred, because a pass on the main thread would
        // have nothing to draw either.
        if (sceneNode.IsRemovalPending() || renderer.GetCachedSprite() == nullptr)
        {
            ++context.position;
            continue;
        }
        if constexpr (kOnJob)
        {
            // Everything that needs the main thread (preparation, the material warning) goes there.
            if (!renderer.PrepareGeometry(true) || HasMoreThanOneMaterial(renderer, false))
            {
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        else
        {
            // The result is ignored here: the main thread does the preparation itself and has
            // nowhere to defer to.
            renderer.PrepareGeometry(false);
            if (HasMoreThanOneMaterial(renderer, true))
            {
                ++context.position;
                continue;
            }
        }
        // The argument tells the render data lookup whether it is running on the main thread.
        const SpriteRenderData* data = renderer.GetRenderDataForRendering(!kOnJob);
        MeshSharedData* mesh = data != nullptr ? AcquireDrawnMesh(*data) : nullptr;
        if (mesh == nullptr)
        {
            ++context.position;
            continue;
        }
        RenderNode& node = context.nodes[context.outputIndex];
        // The mesh is acquired before the slot is touched, so a sprite without a drawable mesh
        // leaves the slot alone.
        RenderNode::InitFromRenderer(renderer, node, 0.0f);
        if ((build.flags & kRenderNodeQueueLightProbes) != 0)
            FillRenderNodeProbes(renderer, renderer.GetRenderData(), build.probeContext, node);
        if constexpr (kOnJob)
        {
            // The strict variant can refuse on a job. Then the mesh reference and whatever the
            // node already holds are released, and the renderer is left to the main thread, which
            // fills the materials without that restriction.
            if (!FillRenderNodeMaterialsStrict(renderer, context.cursor, node))
            {
                ReleaseMeshSharedData(mesh);
                ReleaseRenderNodeReferences(node);
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        else
            FillRenderNodeMaterials(renderer, context.cursor, node);
        // The record did not fit, so the mesh reference is still held here and must be released
        // along with the node's own references. This sprite is counted as refused and not
        // deferred, on the job as well.
        if (!FinishSpriteNode(node, renderer, *data, mesh, context.cursor))
        {
            ReleaseMeshSharedData(mesh);
            ReleaseRenderNodeReferences(node);
            // Relaxed order is enough, because the counter is only added to here and guards no
            // other data.
            build.refusedSideData.fetch_add(1, std::memory_order_relaxed);
            ++context.position;
            continue;
        }
        ++context.outputIndex;
        ++context.position;
    }
}

BatchVertexFlags SpriteVertexFlags(const SpriteNodeData& record, uint32_t channelMask)
{
    // Color is written for every sprite; normals and tangents are generated only when the shader's
    // channel mask asks for them. Flipping is done by mirroring vertices, not through a shader
    // value.
    uint32_t flags = kBatchWriteColor;
    if ((channelMask & kShaderChannelMaskNormal) != 0)
        flags |= kBatchMakeNormal;
    if ((channelMask & kShaderChannelMaskTangent) != 0)
        flags |= kBatchMakeTangent;
    if (record.values.flipX != 0)
        flags |= kBatchMirrorX;
    if (record.values.flipY != 0)
        flags |= kBatchMirrorY;
    return static_cast<BatchVertexFlags>(flags);
}

uint32_t SpriteColorWord(const SpriteNodeData& record)
{
    const ColorRGBA32 color =
        ConvertSpriteColor32(ColorRGBA{record.values.color[0], record.values.color[1], record.values.color[2], record.values.color[3]});
    uint32_t word = 0;
    // Copies the four color bytes into one word without breaking aliasing rules; the byte order in
    // memory stays that of ColorRGBA32.
    std::memcpy(&word, &color, sizeof(word));
    return word;
}

// Writes the node's vertices (transformed by matrix) and its indices moved by baseVertex.
// Returns false when the mesh lacks the sprite layout (nothing written).
bool WriteSpriteGeometry(const SpriteNodeData& record, const Matrix4x4f& matrix, uint32_t channelMask, uint8_t* vertices, uint16_t* indices,
                         uint32_t baseVertex)
{
    const MeshSharedData& mesh = *record.mesh;
    const VertexData& data = mesh.vertexData;
    // Position and texture coordinate 0 are the only channels read from the mesh. Normal, tangent
    // and color come from the flags and the color word.
    if (data.GetDataPtr() == nullptr || !data.HasChannel(kShaderChannelVertex) || !data.HasChannel(kShaderChannelTexCoord0))
        return false;
    const uint32_t vertexCount = data.GetVertexCount();
    TransformVerticesForBatch(vertices, matrix, vertexCount, data.GetChannelDataPtr(kShaderChannelVertex), -1, -1,
                              data.GetChannelStride(kShaderChannelVertex), data.GetChannelDataPtr(kShaderChannelTexCoord0),
                              data.GetChannelStride(kShaderChannelTexCoord0), kSpriteTexCoordBytes, SpriteVertexFlags(record, channelMask),
                              SpriteColorWord(record));
    // Indices are read as 16-bit values and moved to the node's place in the chunk: with four
    // vertices already written, index 0 becomes 4.
    CopyShiftedBatchIndices(indices, reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data()), IndexCountOf(mesh), int32_t(baseVertex),
                            false, false);
    return true;
}

uint32_t SpriteVertexStride(uint32_t channelMask)
{
    // A default record is enough, because the stride follows from the channel mask. All nodes in a
    // chunk share it, whatever their flip values.
    const BatchVertexFlags flags = SpriteVertexFlags(SpriteNodeData(), channelMask);
    return GetBatchVertexSize(false, false, true, kSpriteTexCoordBytes, flags);
}

void ApplyPropertyBlock(GfxDevice& device, const RenderNode& node)
{
    if (node.renderData.propertyBlock != nullptr)
        device.SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
}

void ApplyMaskInteraction(GfxDevice& device, int32_t maskInteraction)
{
    // Returns without touching the device, so a sprite without mask interaction draws with the
    // stencil state its pass has set.
    if (maskInteraction == kSpriteMaskInteractionNone)
        return;
    // A stored value outside the table (or a device without the states yet) leaves the pass's
    // own stencil state in place rather than handing the device no state.
    if (const DeviceStencilState* state = GetMaskInteractionStencilState(maskInteraction))
        SetMaskInteractionStencilState(device, state);
}

// Draws one chunk of count nodes' geometry (each transformed by its matrix, or by the identity).
void DrawSpriteChunk(GfxDevice& device, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask,
                     bool worldSpace, uint32_t totalVertices, uint32_t totalIndices)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    const PredefinedVertexLayout& format = GetSpriteVertexFormat(channelMask);
    VertexLayout* layout = format.GetLayout();
    // The chunk is requested only once there is a buffer, a layout and something to write, so
    // these early exits have no chunk to give back.
    if (buffer == nullptr || layout == nullptr || totalVertices == 0 || totalIndices == 0)
        return;
    const uint32_t stride = SpriteVertexStride(channelMask);
    DynamicGeometryChunkHandle chunk;
    // Index size is 2 bytes, matching the 16-bit indices that WriteSpriteGeometry produces.
    if (!buffer->GetChunk(stride, totalVertices, 2, totalIndices, kPrimitiveTriangles, chunk))
        return;
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertexData);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indexData);
    Matrix4x4f identity;
    identity.SetIdentity();
    uint32_t vertexCount = 0, indexCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(int32_t(entries[i].nodeIndex));
        const SpriteNodeData& record = *RecordOf(node);
        const uint32_t nodeVertices = record.mesh->vertexData.GetVertexCount();
        const uint32_t nodeIndices = IndexCountOf(*record.mesh);
        // The chunk was sized from the totals, so a node that would pass them ends the loop before
        // anything is written past the mapped memory.
        if (vertexCount + nodeVertices > totalVertices || indexCount + nodeIndices > totalIndices)
            break;
        // A node without the sprite layout is skipped with the counters unchanged, and the next
        // node takes its place in the chunk.
        if (!WriteSpriteGeometry(record, worldSpace ? node.renderData.worldMatrix : identity, channelMask,
                                 vertices + size_t(vertexCount) * stride, indices + indexCount, vertexCount))
            continue;
        vertexCount += nodeVertices;
        indexCount += nodeIndices;
    }
    // Called with the counts really written and before the empty test, so the chunk is given back
    // even when there is nothing to draw. Drawing comes after the release, once the data is
    // complete.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return;
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, nullptr, 0);
}

// Adapts the record to the instanced draw's callback form. It uses the sprite's own mesh buffers,
// so tint and flip are not written into the vertices on this path.
bool PrepareSpriteNodeForInstancing(const void* customData, uint32_t channels, int32_t, MeshDrawStreams& streams, DrawBuffersRange& range)
{
    const auto* record = static_cast<const SpriteNodeData*>(customData);
    return record != nullptr && PrepareSpriteMeshDraw(record->mesh, record->buffers, channels, streams, range);
}

// The draw functions dereference record and mesh freely after this test. It also rejects nodes
// already cleaned up, because ReleaseSpriteNodeData sets the mesh to null.
bool IsUsableRecord(const RenderNode* node) { return node != nullptr && node->customData != nullptr && RecordOf(*node)->mesh != nullptr; }

bool MayStartRun(const SpriteNodeData& record, uint32_t channelCount)
{
    const uint32_t vertices = record.mesh->vertexData.GetVertexCount();
    const uint32_t indices = IndexCountOf(*record.mesh);
    // Large sprites are cheaper to draw alone than to transform on the CPU, so both vertex count
    // and vertices times channels are limited. Four vertices with three channels count as 12
    // against the second limit.
    return indices != 0 && vertices <= kSpriteBatchMaxNodeVertices && vertices * channelCount <= kSpriteBatchMaxNodeChannelVertices &&
           indices <= kSpriteBatchMaxNodeIndices;
}

bool MayJoinRun(const SpriteNodeData& first, const SpriteNodeData& next, uint32_t channelMask, uint32_t vertices, uint32_t indices)
{
    const VertexData& a = first.mesh->vertexData;
    const VertexData& b = next.mesh->vertexData;
    // Takes the run's totals so far and compares the candidate with the first node. Equal mask
    // interaction is needed because stencil state is set once per run; equal channels and formats
    // keep the sources alike.
    return next.maskInteraction == first.maskInteraction && vertices + b.GetVertexCount() <= kSpriteBatchMaxVertices &&
           indices + IndexCountOf(*next.mesh) <= kSpriteBatchMaxIndices &&
           (a.GetChannelMask() & channelMask) == (b.GetChannelMask() & channelMask) &&
           MatchesChannelFormats(b, channelMask & a.GetChannelMask(), a.GetChannelFormats());
}
} // namespace

void PrepareSpriteRenderNodesJob(RenderNodeBuildContext& context) { PrepareSpriteNodes<true>(context); }
void PrepareSpriteRenderNodesMainThread(RenderNodeBuildContext& context) { PrepareSpriteNodes<false>(context); }

int32_t AddSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    // These tests and the mesh checks below come before FillRenderNode, so a rejected sprite takes
    // no slot in the queue.
    if (HasMoreThanOneMaterial(renderer, true) || renderer.GetCachedSprite() == nullptr)
        return -1;
    renderer.PrepareGeometry(false);
    const SpriteRenderData* data = renderer.GetRenderDataForRendering(true);
    MeshSharedData* mesh = data != nullptr ? data->AcquireMeshData() : nullptr;
    if (mesh == nullptr)
        return -1;
    // Applies the same conditions as AcquireDrawnMesh but returns -1 without logging the
    // incomplete-mesh warning.
    if (mesh->subMeshes.size() != 1 || mesh->vertexData.GetVertexCount() == 0 || IndexCountOf(*mesh) == 0 || !data->IsMeshConsistent())
    {
        ReleaseMeshSharedData(mesh);
        return -1;
    }
    // The qualified call runs RendererCore's own version, without virtual dispatch.
    const int32_t index = renderer.RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    // Without a cursor there is no page memory for the record, so it counts as a failure. The slot
    // is already in the queue by then, so its references are released, and -1 tells the caller not
    // to use it.
    if (args.cursor == nullptr || !FinishSpriteNode(node, renderer, *data, mesh, *args.cursor))
    {
        ReleaseMeshSharedData(mesh);
        ReleaseRenderNodeReferences(node);
        if (args.cursor != nullptr)
            NoteRefusedNodeData(args);
        return -1;
    }
    return index;
}

void ReleaseSpriteNodeData(RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* record = static_cast<SpriteNodeData*>(node.customData);
    if (record == nullptr)
        return;
    ReleaseMeshSharedData(record->mesh);
    // Clearing the pointers marks the record as unusable for the draw functions. The record's
    // memory is not freed here, since it came from the page cursor.
    record->mesh = nullptr;
    if (record->buffers != nullptr)
        ReleaseMeshBuffers(record->buffers);
    record->buffers = nullptr;
}

void DrawSpriteNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = CurrentGfxDevice();
    const RenderNode* node = SpriteNodeAt(queue, nodeIndex);
    if (device == nullptr || !IsUsableRecord(node))
        return;
    const SpriteNodeData& record = *RecordOf(*node);
    ApplyPropertyBlock(*device, *node);
    ApplyMaskInteraction(*device, record.maskInteraction);
    // Wraps the node as a batch of one so that DrawSpriteChunk serves both paths. The vertices
    // stay in local space, so the caller must have set the node's world matrix first.
    const BatchEntry entry{uint32_t(nodeIndex), 0};
    DrawSpriteChunk(*device, queue, &entry, 1, channelMask, false, record.mesh->vertexData.GetVertexCount(), IndexCountOf(*record.mesh));
}

void DrawSpriteNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                         uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count == 0)
        return;
    // The whole batch is checked before any state changes, and one unusable entry cancels all of
    // it. The code below reads records without further tests.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!IsUsableRecord(SpriteNodeAt(queue, entries[i].nodeIndex)))
            return;
    }
    // Instancing replaces merging entirely: the entries go to the instanced draw and nothing below
    // runs.
    if (context.instancing != nullptr)
    {
        DrawRenderNodesInstanced(*context.instancing, queue, entries, count, channelMask, &PrepareSpriteNodeForInstancing);
        return;
    }
    ApplyPropertyBlock(*device, queue.GetNode(int32_t(entries[0].nodeIndex)));
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
    {
        // Neutral values, white and no flip, because color and mirroring are already in the
        // vertices. A value left from elsewhere would tint or mirror the sprites a second time.
        global->properties.SetVector(s_RendererColorName.GetId(), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), kShaderPropertyFlagsNone);
        global->properties.SetVector(s_FlipName.GetId(), Vector4f(1.0f, 1.0f, 0.0f, 0.0f), kShaderPropertyFlagsNone);
    }
    // Counts the channels the shader reads, one per set bit: a mask of 0b1011 gives 3.
    const uint32_t channelCount = static_cast<uint32_t>(std::popcount(channelMask));
    uint32_t at = 0;
    while (at < count)
    {
        const RenderNode& head = queue.GetNode(int32_t(entries[at].nodeIndex));
        const SpriteNodeData& first = *RecordOf(head);
        // A sprite that may not be merged is drawn alone with its own world matrix, and the scan
        // moves on by one entry.
        if (!context.allowDynamicBatching || !MayStartRun(first, channelCount))
        {
            device->SetWorldMatrixAndType(head.renderData.worldMatrix, head.renderData.transformType);
            DrawSpriteNode(queue, int32_t(entries[at].nodeIndex), channelMask, entries[at].subMeshIndex);
            ++at;
            continue;
        }
        uint32_t vertices = first.mesh->vertexData.GetVertexCount();
        uint32_t indices = IndexCountOf(*first.mesh);
        uint32_t length = 1;
        // Extends the run only with directly following entries, which preserves draw order. With
        // entries A, A, B, where B has another mask interaction, the first run has length 2 and B
        // starts the next one.
        while (at + length < count)
        {
            const SpriteNodeData& next = *RecordOf(queue.GetNode(int32_t(entries[at + length].nodeIndex)));
            if (!MayJoinRun(first, next, channelMask, vertices, indices))
                break;
            vertices += next.mesh->vertexData.GetVertexCount();
            indices += IndexCountOf(*next.mesh);
            ++length;
        }
        if (vertices != 0 && indices != 0)
        {
            if (first.maskInteraction != kSpriteMaskInteractionNone)
                ApplyMaskInteraction(*device, first.maskInteraction);
            Matrix4x4f identity;
            identity.SetIdentity();
            // The vertices of a merged run are written in world space, so the device matrix has to
            // be the identity; otherwise the transform left by an earlier single draw would be
            // applied on top.
            device->SetWorldMatrixAndType(identity, 0);
            DrawSpriteChunk(*device, queue, entries + at, length, channelMask, true, vertices, indices);
        }
        // The length is at least 1, so the loop moves on even when a run had nothing to draw.
        at += length;
    }
}

bool PrepareSpriteMeshDraw(const MeshSharedData* mesh, const MeshBuffers* buffers, uint32_t channelMask, MeshDrawStreams& streams,
                           DrawBuffersRange& range)
{
    // Refuses to draw until both the vertex layout and the index buffer exist, so the draw source
    // is not built from incomplete buffers.
    if (mesh == nullptr || buffers == nullptr || buffers->GetVertexLayout() == nullptr || mesh->vertexData.GetVertexCount() == 0 ||
        buffers->GetIndexBuffer() == nullptr)
        return false;
    MeshDrawSource source;
    // The source's fields are not const, so the casts are needed to fill it from const pointers;
    // it takes no references here and lives only for this call.
    source.sharedData = const_cast<MeshSharedData*>(mesh);
    source.buffers = const_cast<MeshBuffers*>(buffers);
    const bool prepared = source.PrepareDraw(channelMask, 0, streams, range, false);
    // A successful preparation with no vertex stream also counts as failure, since there would be
    // nothing to bind.
    return prepared && streams.streamCount > 0;
}

void RegisterSpriteRenderNodeCallbacks()
{
    // The names are set before the callbacks are registered, because DrawSpriteNodeBatch reads
    // their IDs as soon as it can be called.
    s_RendererColorName.SetName("_RendererColor");
    s_FlipName.SetName("_Flip");
    RegisterRenderNodeCallbacks(kRendererSprite, &PrepareSpriteRenderNodesMainThread, &PrepareSpriteRenderNodesJob);
    SetSpriteRendererNodeDrawCallback(&DrawSpriteNode);
}

void UnregisterSpriteRenderNodeCallbacks()
{
    // Undoes the registration in reverse order. Nodes already built keep their own callback
    // pointers, so only the creation of new ones is affected.
    SetSpriteRendererNodeDrawCallback(nullptr);
    RegisterRenderNodeCallbacks(kRendererSprite, nullptr, nullptr);
}
} // namespace morix
