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
// The chunks' geometry and their drawing are not built: the renderer gives no render node.
//
// Threads: main thread, but for the world-bounds job of renderer type 4 on job workers.

#include <cstdint>
#include <unordered_map>

#include "Runtime/Foundation/Math/VectorInt.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
class Tilemap;
struct DeviceStencilState;

// Where drawing starts: rows bottom to top or top to bottom, cells left to right or right to left.
enum TilemapSortOrder : int32_t
{
    kTilemapSortBottomLeft = 0,
    kTilemapSortBottomRight = 1,
    kTilemapSortTopLeft = 2,
    kTilemapSortTopRight = 3,
};

// One cached chunk: the frame it was built in (-1: to be rebuilt) and the frame it was last used.
struct TilemapChunk
{
    int32_t builtStamp = -1;
    int32_t lastUsedFrame = 0;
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
    // The chunks' drawing is not built: no node.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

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
    // The cached chunk at chunk coordinates, made when missing.
    TilemapChunk& FindOrAddChunk(int32_t x, int32_t y);
    const TilemapChunk* FindChunk(int32_t x, int32_t y) const;
    bool IsChunkStale(const TilemapChunk& chunk) const { return chunk.builtStamp == -1 || chunk.builtStamp < m_DirtyStamp; }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    void ClearChunkCache() { m_Chunks.clear(); }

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
    static uint64_t ChunkKey(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
    void MakeAllChunksStale();

    Vector3Int m_ChunkSize{32, 32, 32};
    uint32_t m_MaxChunkCount = 16;
    uint32_t m_MaxFrameAge = 16;
    int32_t m_SortOrder = kTilemapSortBottomLeft;
    int32_t m_MaskInteraction = 0;
    InstanceID m_TilemapID = 0;
    std::unordered_map<uint64_t, TilemapChunk> m_Chunks;
    int32_t m_DirtyStamp = 0;
    uint32_t m_MaterialStamp = 0;
};

void RegisterClass_TilemapRenderer();
} // namespace morix
