#pragma once
// VKDynamicGeometryBuffer: the Vulkan device's dynamic geometry buffer. A chunk's vertices and
// indices are bump-allocated from the device's geometry ring at the current frame value and never
// freed one by one (the ring reuses them once the frame's fence has passed).
//
// Each chunk handle has a DynamicChunkRecord in one of three process-wide registries: two for
// main-thread handles chosen by the parity of the handle's frame stamp, one for render-thread
// handles (the top bit of the handle's frame word). Records live in blocks of 64 that never
// move, so a record found stays put while the registry grows. Lookups take the registry lock
// word shared (a count of holders); growth and the per-frame reset take it exclusively (a ReadWriteSpinLock:
// the word holds 0xFFFFFFF1). A lookup without create of an index the registry does not hold
// (a handle not reserved this frame) finds no record, and the chunk is skipped.
//
// Draws go to the device's draw function (installed by the device that owns the buffer): the
// chunk's ring memory as stream 0 and the index buffer, the device's default-value stream for
// channels the shader reads that the chunk lacks, and the ranges rewritten into vertex numbers
// and index bytes of the ring buffers.
//
// Threads: reserves and draws from the recording threads; AdvanceFrame and SetFrameValue between
// frames on the thread that drives the device.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"

namespace morix
{
constexpr uint32_t kChunkRecordsPerBlock = 64;

struct DynamicChunkRecord
{
    // What the base fills and reads (counts, stride, topology; -1 while fresh).
    DynamicChunkInfo info;
    RingAllocation vertices;
    RingAllocation indices;
};

// One stream of a chunk draw: ring memory, or (buffer null) a device buffer the draw resolves.
struct VKGeometryStream
{
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint32_t stride = 0;
    GfxBuffer* deviceBuffer = nullptr;
};

struct VKChunkDraw
{
    // Null for a chunk without indices.
    VkBuffer indexBuffer = VK_NULL_HANDLE;
    uint64_t indexOffset = 0;
    uint32_t indexSize = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    const VKGeometryStream* streams = nullptr;
    int streamCount = 0;
    const DrawBuffersRange* ranges = nullptr;
    int rangeCount = 0;
    VertexDeclaration* declaration = nullptr;
};

class VKDynamicGeometryBuffer final : public DynamicGeometryBuffer
{
public:
    using DrawFunction = void (*)(void* context, const VKChunkDraw& draw);

    // device: whose default vertex buffers fill missing channels (may be null: none added).
    VKDynamicGeometryBuffer(GfxDevice* device, VKRingBuffer& geometryRing, uint64_t frameValue);
    // Every record block of the three registries is freed.
    ~VKDynamicGeometryBuffer() override;

    void SetFrameValue(uint64_t value) { m_FrameValue.store(value, std::memory_order_relaxed); }
    uint64_t GetFrameValue() const { return m_FrameValue.load(std::memory_order_relaxed); }
    void SetDrawFunction(DrawFunction draw, void* context)
    {
        m_Draw = draw;
        m_DrawContext = context;
    }

    // The base stamps the frame frame + 1; the per-frame registry of parity frame & 1 and the
    // render-thread registry are emptied (their blocks kept).
    void AdvanceFrame(uint32_t frame) override;
    DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create) override;
    void* AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override;
    void* AcquireIndexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override;
    void DrawChunkBuffers(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                          VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t vertexStride,
                          uint32_t indexSize) override;
    // The bytes are in the ring already: nothing to do.
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    DynamicChunkRecord* GetChunkRecord(const DynamicGeometryChunkHandle& chunk, bool create);
    // Records in use in a registry: 0 and 1 by parity, 2 the render-thread one (tests).
    static uint32_t GetRegistryCountForTesting(int registry);
    static uint32_t GetRegistryBlockCountForTesting(int registry);

private:
    VKRingBuffer& m_Ring;
    std::atomic<uint64_t> m_FrameValue;
    DrawFunction m_Draw = nullptr;
    void* m_DrawContext = nullptr;
};
} // namespace morix
