#pragma once
// GraphicsBuffer: an engine graphics buffer on Vulkan (vertex and index buffers, compute
// buffers). It keeps a current VulkanBuffer and replaces it (Rename) when new contents must be
// written while the GPU may still read the old ones; dynamic buffers (usage mode 1) keep the
// replaced ones in a first-in first-out queue and reuse the oldest once the GPU is past it.
//
// Access tracking: the buffer remembers the stages and accesses of its last GPU use and records
// the one whole-buffer barrier a new access needs:
//
//   tracked access     new access      barrier                                 tracked after
//   none (0)           any             none                                    new
//   has a write bit    any             stages and accesses, old to new         new
//   reads only         has a write     stages old to new, accesses 0 (execution dependency)  new
//   reads only         reads only      none                                    both merged
//
// Append and counter buffers carry a 4-byte counter buffer with its own tracked access. Offsets
// and lengths of Update, GetData, SetCounterValue and CopyCount are held to the buffer; the
// counter calls leave buffers without a counter alone.
//
// Threads: the thread that records the command buffer using it; no lock of its own.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class BufferManager;
class GraphicsBuffer;
class VKCommandBuffer;
class VKRingBuffer;
class VulkanBuffer;

enum GraphicsBufferTarget : uint32_t
{
    kGraphicsBufferVertex = 0x01,
    kGraphicsBufferIndex = 0x02,
    kGraphicsBufferStructured = 0x04,
    kGraphicsBufferRaw = 0x08,
    kGraphicsBufferAppend = 0x10,
    kGraphicsBufferCounter = 0x20,
    kGraphicsBufferIndirectArguments = 0x40,
    kGraphicsBufferComputeKinds = 0x7C,
};

constexpr VkAccessFlags kBufferWriteAccess = 0x15540;
constexpr VkAccessFlags kBufferReadAccess = 0xAABF;

// The registry compute buffers are found in by id (the image manager keeps it, beside the
// textures that compute resources name the same way): a buffer of a compute kind enters it when
// made and leaves it when destroyed.
class ComputeBufferRegistry
{
public:
    virtual void RegisterBuffer(int32_t id, GraphicsBuffer* buffer) = 0;
    virtual GraphicsBuffer* FindBuffer(int32_t id) const = 0;
    virtual void UnregisterBuffer(int32_t id) = 0;

protected:
    ~ComputeBufferRegistry() = default;
};

// What the device gives every graphics buffer: where buffers come from, the registry compute
// buffers are found in by id (null: none), and whether memory is split between host and device.
struct GraphicsBufferServices
{
    BufferManager* bufferManager = nullptr;
    ComputeBufferRegistry* computeBuffers = nullptr;
    bool discreteMemory = false;
};

// The tracked last use of one VkBuffer.
struct BufferAccessState
{
    VkPipelineStageFlags stages = 0;
    VkAccessFlags access = 0;
};

// The access rule above on one buffer: records the barrier (if any) on the command buffer and
// updates the state.
void TransitionBufferAccess(BufferAccessState& state, VKCommandBuffer& commandBuffer, VkBuffer buffer, VkPipelineStageFlags stages,
                            VkAccessFlags access);

class GraphicsBuffer : public GfxBuffer
{
public:
    // Waits until the GPU has finished everything recorded so far (the device's finish).
    using FinishFunction = void (*)(void* userData);

    // desc.target: the target flags above; desc.usage: 1 and 2 update often, others are
    // static; bufferId: the id compute buffers register under. initialData may be null.
    GraphicsBuffer(const GraphicsBufferServices& services, const GfxBufferDesc& desc, int32_t bufferId, const void* initialData,
                   VKCommandBuffer* commandBuffer, VKRingBuffer* stagingRing, uint64_t frameValue);
    ~GraphicsBuffer();
    GraphicsBuffer(const GraphicsBuffer&) = delete;
    GraphicsBuffer& operator=(const GraphicsBuffer&) = delete;

    // length 0: the whole buffer. A null source only makes sure of a writable current buffer.
    void Update(const void* source, VKCommandBuffer* commandBuffer, VKRingBuffer* stagingRing, uint64_t frameValue, uint64_t length,
                uint64_t offset);
    // The mapped address of a current buffer the GPU is done with (renamed when needed) plus
    // the offset; null without one or when the offset lies outside it.
    void* BeginWrite(uint64_t offset);
    void EndWrite();
    VkBuffer GetBufferForUse(VKCommandBuffer& commandBuffer);
    VkBuffer GetNativeBuffer() const;
    // The access rule on the current buffer (or the counter buffer); stamps its last use and
    // returns it (null when there is none).
    VulkanBuffer* Transition(VKCommandBuffer& commandBuffer, VkPipelineStageFlags stages, VkAccessFlags access);
    VulkanBuffer* TransitionCounter(VKCommandBuffer& commandBuffer, VkPipelineStageFlags stages, VkAccessFlags access);
    void SetCounterValue(uint32_t value, VKCommandBuffer& commandBuffer, VKRingBuffer* stagingRing, uint64_t frameValue);
    // Copies this buffer's count (4 bytes) into the destination at the offset.
    void CopyCount(GraphicsBuffer& destination, uint64_t offset, VKCommandBuffer& commandBuffer);
    // Reads length bytes at offset into destination; finish runs the recorded work first.
    // False (destination untouched) when there is nothing to read.
    bool GetData(void* destination, uint64_t length, uint64_t offset, VKCommandBuffer& commandBuffer, FinishFunction finish,
                 void* finishUserData);

    bool Rename();
    void ReleaseRetired();

    bool IsComputeKind() const { return (static_cast<uint32_t>(desc.target) & kGraphicsBufferComputeKinds) != 0; }
    bool IsDynamic() const { return m_Dynamic; }
    VulkanBuffer* GetCurrentBuffer() const { return m_Current; }
    VulkanBuffer* GetCounterBuffer() const { return m_Counter; }
    const BufferAccessState& GetAccessState() const { return m_Access; }
    const BufferAccessState& GetCounterAccessState() const { return m_CounterAccess; }
    size_t GetRetiredCount() const { return m_Retired.size() - m_RetiredHead; }
    int32_t GetBufferId() const { return m_BufferId; }

private:
    void DropCurrent();
    void ReleaseBacking();
    bool IsInUse(VulkanBuffer* buffer) const;
    // Host write when the memory is host-visible, else transfer write.
    void TransitionForWrite(VulkanBuffer* buffer, BufferAccessState& state, VKCommandBuffer& commandBuffer);

    GraphicsBufferServices m_Services;
    int32_t m_BufferId;
    bool m_Dynamic;
    VulkanBuffer* m_Current = nullptr;
    VulkanBuffer* m_Counter = nullptr;
    BufferAccessState m_Access;
    BufferAccessState m_CounterAccess;
    // Oldest first from m_RetiredHead on.
    dynamic_array<VulkanBuffer*> m_Retired{kMemGfxDevice};
    size_t m_RetiredHead = 0;
};
} // namespace morix
