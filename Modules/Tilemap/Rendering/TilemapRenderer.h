#pragma once
// TilemapRenderer (class 483693784, base Renderer, renderer type 4, module "Tilemap"): the
// renderer of the Tilemap on its game object. It divides the tilemap's cells into chunks of
// "m_ChunkSize" cells (x and y; z is kept and validated but not used), keeps the chunks it built
// in a cache bounded by "m_MaxChunkCount" and "m_MaxFrameAge", and learns of changes only through
// the tilemap's messages: a bounds or grid change updates its local bounds and, with a colour,
// anchor, orientation or clearing change, makes every chunk stale (the dirty stamp, a frame
// number: a chunk built before it is stale); one cell's change makes only its chunk stale.
//
// Stored form: Renderer's fields, then "m_ChunkSize" ("int3_storage"), "m_MaxChunkCount",
// "m_MaxFrameAge", "m_SortOrder" and "m_MaskInteraction"; a loaded chunk size below 1 is
// clamped to 1, and so is one set at run time (the chunk arithmetic divides by it).
//
// After each camera's cull it finds the chunks the camera sees (frustum jobs over the chunk
// blocks of the tilemap's bounds, or a search of the seen blocks' extremes when the bounds hold
// too many blocks to walk: tiles far apart), reports that rectangle to the tilemap for animation
// and schedules the stale chunks for rebuilding (TilemapVisibility.cpp); render nodes take the
// visible chunks and the main-thread node builder trims the cache by count and age.
//
// Threads: main thread, but for the world-bounds job of renderer type 4 and the job-side node
// builder (chunk look-ups, last-used frames) on job workers.

#include <cstdint>

#include "Foundation/Math/VectorInt.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"

namespace morix
{
class Camera;
class Material;
class Tilemap;
struct CameraCullData;
struct DeviceStencilState;
struct PlanesSoA;
struct TilemapRenderNodeData;

// Where drawing starts: rows bottom to top or top to bottom, cells left to right or right to left.
enum TilemapSortOrder : int32_t
{
    kTilemapSortBottomLeft = 0,
    kTilemapSortBottomRight = 1,
    kTilemapSortTopLeft = 2,
    kTilemapSortTopRight = 3,
};

// A chunk coordinate range, both ends inclusive; empty when last lies before first.
struct TilemapChunkRange
{
    int32_t firstX = 0;
    int32_t firstY = 0;
    int32_t lastX = -1;
    int32_t lastY = -1;

    bool IsEmpty() const { return lastX < firstX || lastY < firstY; }
    uint64_t GetCount() const { return IsEmpty() ? 0 : uint64_t(int64_t(lastX) - firstX + 1) * uint64_t(int64_t(lastY) - firstY + 1); }
};

// The visible cell rectangle: minimum and maximum cell, inclusive, as floats.
struct TilemapCellRect
{
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

class TilemapRenderer final : public Renderer
{
public:
    static constexpr int32_t kClassID = 483693784;

    explicit TilemapRenderer(MemoryLabel label);
    ~TilemapRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void ResetDefaults() override;
    // The node of a pass outside the visible lists: -1 (with a warning) for two or more
    // materials, -1 without a visible chunk.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    bool CanBatchNodes() const { return true; }

    const Vector3Int& GetChunkSize() const { return m_ChunkSize; }
    // Stores a different size (components below 1 become 1) and makes every chunk stale.
    void SetChunkSize(const Vector3Int& size);
    uint32_t GetMaxChunkCount() const { return m_MaxChunkCount; }
    void SetMaxChunkCount(uint32_t count) { m_MaxChunkCount = count; }
    uint32_t GetMaxFrameAge() const { return m_MaxFrameAge; }
    void SetMaxFrameAge(uint32_t age) { m_MaxFrameAge = age; }
    int32_t GetSortOrder() const { return m_SortOrder; }
    // Stores a different order and makes every chunk stale.
    void SetSortOrder(int32_t order);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    // Stores the value, then ApplyMaskInteraction.
    void SetMaskInteraction(int32_t interaction);
    // "_MaskInteraction" of the renderer's property block.
    void ApplyMaskInteraction();
    // The tilemap's local bounds; without a tilemap they stay as they are.
    void UpdateLocalBounds();

    Tilemap* GetTilemap() const;
    int32_t GetDirtyStamp() const { return m_DirtyStamp; }
    uint32_t GetMaterialStamp() const { return m_MaterialStamp; }
    // The cached chunk at chunk coordinates, made when missing.
    TilemapChunk& FindOrAddChunk(int32_t x, int32_t y);
    TilemapChunk* FindChunk(int32_t x, int32_t y) const { return m_Chunks.Find(x, y); }
    bool IsChunkStale(const TilemapChunk& chunk) const { return chunk.builtStamp == -1 || chunk.builtStamp < m_DirtyStamp; }
    size_t GetChunkCount() const { return m_Chunks.GetCount(); }
    const TilemapChunkMap& GetChunkMap() const { return m_Chunks; }
    // Every chunk released and the storage freed.
    void ClearChunkCache();

    // ---- Visibility (TilemapVisibility.cpp).

    // The chunk range of a cell rectangle under the current chunk size.
    TilemapChunkRange GetChunkRange(const TilemapCellRect& rect) const;
    const TilemapCellRect& GetVisibleCellRect() const { return m_VisibleCellRect; }
    void SetVisibleCellRect(const TilemapCellRect& rect) { m_VisibleCellRect = rect; }
    // After a camera's cull: the visible rectangle the camera sees (kept without a camera), the
    // animation region, the material check and the rebuild of stale visible chunks.
    void UpdateVisibleChunks(Camera* camera);
    // The rectangle of cells in chunk blocks the world-to-clip matrix sees; false (rectangle
    // unchanged) without a tilemap or without blocks to test. Up to mostBlocksWalked blocks are
    // each tested on the job workers; a larger range (tiles far apart) is searched for the seen
    // blocks' extremes instead (TilemapBlockCulling.h), with the same answer.
    static constexpr uint64_t kMostChunkBlocksWalked = 65536;
    bool ComputeVisibleCellRect(const Matrix4x4f& worldToClip, uint64_t mostBlocksWalked = kMostChunkBlocksWalked);
    // The chunks of the visible range, in the sort order, present ones retained and stamped
    // with the frame; the node data's list has room for GetVisibleChunkCount entries.
    void CollectVisibleChunks(TilemapRenderNodeData& data);
    uint32_t GetVisibleChunkCount() const;
    // The room a node's chunk list needs: the visible count, but no more than the cache holds
    // (a view over far apart tiles has a range of up to 2^64 chunks, most never made).
    uint32_t GetVisibleChunkCapacity() const;
    // Above "m_MaxChunkCount", the least recently used chunks older than "m_MaxFrameAge" go.
    void TrimChunkCache();
    // Creates absent chunks of the range and schedules every stale one for rebuilding; a range
    // of more than kMostChunkBlocksWalked chunks only those that hold tiles or are cached.
    void ScheduleChunkRebuild(const TilemapChunkRange& range, const Material* material);

    // The post-cull callback of renderer type 4.
    static void UpdateRenderersAfterCull(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondary);

    // Message handling.
    void OnTilemapChanged(int32_t code);
    void OnTileChanged(const Vector3Int& cell);
    void OnComponentAdded(Object* component);
    void OnComponentRemoved(Object* component);

    static void InitializeClass();
    static void CleanupClass();
    static void UpdateTransformJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits, uint32_t count);
    static void CreateStencilStates();
    static void ClearStencilStates();
    // The shared stencil state of a mask interaction (0 to 2), null before the device made them.
    static const DeviceStencilState* GetStencilState(int32_t maskInteraction);

private:
    void MakeAllChunksStale();

    Vector3Int m_ChunkSize{32, 32, 32};
    uint32_t m_MaxChunkCount = 16;
    uint32_t m_MaxFrameAge = 16;
    int32_t m_SortOrder = kTilemapSortBottomLeft;
    int32_t m_MaskInteraction = 0;
    InstanceID m_TilemapID = 0;
    TilemapCellRect m_VisibleCellRect;
    TilemapChunkMap m_Chunks;
    int32_t m_DirtyStamp = 0;
    uint32_t m_MaterialStamp = 0;
};

void RegisterClass_TilemapRenderer();
} // namespace morix
