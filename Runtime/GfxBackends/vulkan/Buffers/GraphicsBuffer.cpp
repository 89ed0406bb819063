/*
 * Keeps an engine buffer writable while the GPU may still be reading its earlier contents. Update
 * and BeginWrite compare the current VulkanBuffer's last use with the queue's completed value and,
 * while that use is pending, go through Rename, which sets the old buffer aside and finds or makes
 * a successor. GetBufferForUse, Transition and TransitionCounter stamp the last use that this test
 * reads, so GPU work recorded around them goes unnoticed. Barriers come from
 * TransitionBufferAccess, with one tracked state for the contents and one for the counter.
 * VulkanBuffer::Upload writes the bytes and GetData reads them back.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"

#include <cstring>

#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"

namespace morix
{
namespace
{
constexpr uint64_t kCounterSize = 4;
constexpr VkBufferUsageFlags kComputeUsage =
    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

bool IsHostVisible(const VulkanBuffer* buffer) { return (buffer->GetPropertyFlags() & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0; }

// The bytes of [offset, offset + length) that lie inside a buffer of the size.
uint64_t ClampedLength(uint64_t size, uint64_t offset, uint64_t length)
{
    // An offset past the end would make the unsigned size - offset below wrap to a huge length.
    if (offset >= size)
        return 0;
    // Comparing with the room left avoids the sum offset + length, which could overflow. Size 100,
    // offset 90 and length 20 give 10.
    return length < size - offset ? length : size - offset;
}
} // namespace

void TransitionBufferAccess(BufferAccessState& state, VKCommandBuffer& commandBuffer, VkBuffer buffer, VkPipelineStageFlags stages,
                            VkAccessFlags access)
{
    if (state.access == 0)
    {
        state = {stages, access};
        return;
    }
    const bool trackedWrites = (state.access & kBufferWriteAccess) != 0;
    const bool newWrites = (access & kBufferWriteAccess) != 0;
    if (!trackedWrites && !newWrites)
    {
        // Reads are gathered so that the next write waits for all of them: a vertex-input read
        // followed by an indirect read leaves both stages set, and both become source stages of
        // the write's barrier.
        state.stages |= stages;
        state.access |= access;
        return;
    }
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    // After reads only an execution dependency is needed before the write.
    barrier.srcAccessMask = trackedWrites ? state.access : 0;
    // A transfer write followed by a shader read gives transfer write to shader read. A shader
    // read followed by a transfer write gives 0 to 0, and the stages alone order the two.
    barrier.dstAccessMask = trackedWrites ? access : 0;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    commandBuffer.BufferBarrier(state.stages, stages, 1, &barrier);
    // The new use replaces the tracked one instead of joining it, because the barrier above has
    // already put the earlier uses before it.
    state = {stages, access};
}

GraphicsBuffer::GraphicsBuffer(const GraphicsBufferServices& services, const GfxBufferDesc& description, int32_t bufferId,
                               const void* initialData, VKCommandBuffer* commandBuffer, VKRingBuffer* stagingRing, uint64_t frameValue)
    : m_Services(services)
    , m_BufferId(bufferId)
    , m_Dynamic(description.usage == 1)
{
    // Rename and IsComputeKind read desc, so it must be set before either is called.
    desc = description;
    // Without initial data only the compute kinds get a backing buffer here; vertex and index
    // buffers wait for the first Update or BeginWrite. A failed Rename is not reported: m_Current
    // stays null, the transition calls return null, and the next Update or BeginWrite tries again.
    if (initialData != nullptr)
    {
        if (Rename())
        {
            // Later accesses of a compute buffer must see this write as the last one.
            if (IsComputeKind() && commandBuffer != nullptr)
                TransitionForWrite(m_Current, m_Access, *commandBuffer);
            m_Current->Upload(initialData, desc.size, 0, commandBuffer, stagingRing, frameValue);
        }
    }
    else if (IsComputeKind())
        Rename();
}

GraphicsBuffer::~GraphicsBuffer()
{
    if (m_Services.computeBuffers != nullptr && m_Services.computeBuffers->FindBuffer(m_BufferId) == this)
        m_Services.computeBuffers->UnregisterBuffer(m_BufferId);
    // This comes before ReleaseRetired because a dynamic buffer's current one is moved into
    // m_Retired here, and the call below then releases it with the rest.
    ReleaseBacking();
    if (m_Dynamic)
        ReleaseRetired();
    m_Retired.clear();
    m_Retired.shrink_to_fit();
}

// A buffer is idle once the completed value has reached its last use: with 7 completed, a last use
// of 7 is idle and one of 8 is still in use.
bool GraphicsBuffer::IsInUse(VulkanBuffer* buffer) const { return buffer->GetQueue().GetCompletedValue() < *buffer->GetLastUse(); }

// Puts an idle retired buffer or a new one in place of the current one. The old contents are not
// carried over, and on false m_Current is null.
bool GraphicsBuffer::Rename()
{
    const bool hadCurrent = m_Current != nullptr;
    DropCurrent();

    if (GetRetiredCount() != 0)
    {
        // Only the head of the queue is tested. It was retired first, so it is normally the first
        // the GPU finishes with; if it is still in use, a new buffer is made rather than waiting.
        VulkanBuffer* oldest = m_Retired[m_RetiredHead];
        if (oldest->GetSize() >= desc.size && !IsInUse(oldest))
        {
            ++m_RetiredHead;
            // Taking an entry only moves the head index. Once the head reaches the end, the array
            // is emptied so that used-up entries do not pile up.
            if (m_RetiredHead == m_Retired.size())
            {
                m_Retired.clear();
                m_RetiredHead = 0;
            }
            m_Current = oldest;
            return true;
        }
        // A head that is too small cannot serve desc.size and would block the entries behind it,
        // so the whole queue is let go.
        if (oldest->GetSize() < desc.size && m_Dynamic)
            ReleaseRetired();
    }

    const uint32_t target = static_cast<uint32_t>(desc.target);
    VkBufferUsageFlags usage = 0;
    if ((target & kGraphicsBufferVertex) != 0)
        usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    else if ((target & kGraphicsBufferIndex) != 0)
        usage = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    const bool compute = IsComputeKind();
    const bool isStatic = desc.usage != 1 && desc.usage != 2;
    VkMemoryPropertyFlags memory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    // Host-visible memory lets Upload write in place. With split memory, static and compute
    // buffers go to device-local memory, where bytes normally arrive by a staging copy, hence the
    // transfer-destination usage. A vertex buffer with usage mode 2 stays host-visible either way.
    if (m_Services.discreteMemory && (isStatic || compute))
    {
        memory = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    }
    BufferManager& manager = *m_Services.bufferManager;
    if (compute)
    {
        usage |= kComputeUsage;
        if ((target & kGraphicsBufferIndirectArguments) != 0)
            usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
        // The count lives in a buffer of its own beside the contents. If it cannot be made, Rename
        // still succeeds and the counter calls do nothing. Kinds without a counter take the texel
        // usages instead.
        if ((target & (kGraphicsBufferAppend | kGraphicsBufferCounter)) != 0)
            m_Counter = manager.CreateBuffer(kCounterSize, kComputeUsage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        else
            usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    m_Current = manager.CreateBuffer(desc.size, usage, memory);
    // A rename from an existing buffer skips this: the registry entry points to this object, not
    // to its VulkanBuffer, so it stays valid.
    if (compute && !hadCurrent && m_Current != nullptr && m_Services.computeBuffers != nullptr)
        m_Services.computeBuffers->RegisterBuffer(m_BufferId, this);
    return m_Current != nullptr;
}

void GraphicsBuffer::ReleaseRetired()
{
    // Entries before the head were taken back by Rename, and one of them may be the current
    // buffer, so they must not be released here.
    for (size_t i = m_RetiredHead; i < m_Retired.size(); ++i)
        m_Retired[i]->Release();
    m_Retired.clear();
    m_RetiredHead = 0;
}

// A dynamic buffer's current one is retired (the GPU may still read it); a static one's is
// released; the counter always goes.
void GraphicsBuffer::DropCurrent()
{
    if (m_Current != nullptr)
    {
        if (m_Dynamic)
            m_Retired.push_back(m_Current);
        else
            m_Current->Release();
        m_Current = nullptr;
    }
    if (m_Counter != nullptr)
    {
        m_Counter->Release();
        m_Counter = nullptr;
    }
}

void GraphicsBuffer::ReleaseBacking()
{
    DropCurrent();
    if (IsComputeKind() && m_Services.computeBuffers != nullptr)
        m_Services.computeBuffers->UnregisterBuffer(m_BufferId);
}

void GraphicsBuffer::TransitionForWrite(VulkanBuffer* buffer, BufferAccessState& state, VKCommandBuffer& commandBuffer)
{
    if (IsHostVisible(buffer))
        TransitionBufferAccess(state, commandBuffer, buffer->GetBuffer(), VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_WRITE_BIT);
    else
        TransitionBufferAccess(state, commandBuffer, buffer->GetBuffer(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    // The stamp makes IsInUse report the buffer busy until this command buffer's frame value
    // completes.
    SetLastUse(*buffer->GetLastUse(), commandBuffer.GetFrameValue());
}

void GraphicsBuffer::Update(const void* source, VKCommandBuffer* commandBuffer, VKRingBuffer* stagingRing, uint64_t frameValue,
                            uint64_t length, uint64_t offset)
{
    const bool writableMode = IsComputeKind() || desc.usage == 1 || desc.usage == 2;
    // Only compute and often-updated buffers are written in place, and only when idle. A static
    // vertex or index buffer gets a new backing buffer on each Update.
    const bool inPlace = m_Current != nullptr && m_Current->GetBuffer() != VK_NULL_HANDLE && writableMode && !IsInUse(m_Current);
    if (!inPlace && !Rename())
        return;
    if (source == nullptr)
        return;
    if (length == 0)
        length = desc.size;
    // A 256-byte buffer with offset 200 and length 100 takes 56 bytes. With offset 256 nothing is
    // written, though the Rename above may already have replaced the buffer.
    length = ClampedLength(m_Current->GetSize(), offset, length);
    if (length == 0)
        return;
    // The barrier must be recorded ahead of the copy that Upload may record, or that copy could
    // overtake earlier GPU uses.
    if (IsComputeKind() && commandBuffer != nullptr)
        TransitionForWrite(m_Current, m_Access, *commandBuffer);
    m_Current->Upload(source, length, offset, commandBuffer, stagingRing, frameValue);
}

void* GraphicsBuffer::BeginWrite(uint64_t offset)
{
    // Unlike Update, this also reuses an idle static buffer in place.
    const bool reusable = m_Current != nullptr && m_Current->GetBuffer() != VK_NULL_HANDLE && !IsInUse(m_Current);
    if (!reusable && !Rename())
        return nullptr;
    // Device-local memory may have no mapping, so callers must expect null even when a buffer
    // exists.
    if (m_Current->GetMapped() == nullptr || offset >= m_Current->GetSize())
        return nullptr;
    return static_cast<uint8_t*>(m_Current->GetMapped()) + offset;
}

void GraphicsBuffer::EndWrite()
{
    if (m_Current == nullptr || m_Current->GetMapped() == nullptr ||
        (m_Current->GetPropertyFlags() & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0)
        return;
    // Nothing tells this method which bytes were written after BeginWrite, so the whole allocation
    // is flushed.
    const DeviceMemoryAllocation& allocation = m_Current->GetAllocation();
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = allocation.memory;
    range.offset = allocation.offset;
    range.size = allocation.size;
    g_Vulkan.vkFlushMappedMemoryRanges(m_Current->GetQueue().GetDevice(), 1, &range);
}

VkBuffer GraphicsBuffer::GetBufferForUse(VKCommandBuffer& commandBuffer)
{
    if (m_Current == nullptr)
        return VK_NULL_HANDLE;
    SetLastUse(*m_Current->GetLastUse(), commandBuffer.GetFrameValue());
    return m_Current->GetBuffer();
}

// Stamps no last use, unlike GetBufferForUse, so IsInUse does not learn of GPU work recorded with
// this handle.
VkBuffer GraphicsBuffer::GetNativeBuffer() const { return m_Current != nullptr ? m_Current->GetBuffer() : VK_NULL_HANDLE; }

VulkanBuffer* GraphicsBuffer::Transition(VKCommandBuffer& commandBuffer, VkPipelineStageFlags stages, VkAccessFlags access)
{
    if (m_Current == nullptr)
        return nullptr;
    TransitionBufferAccess(m_Access, commandBuffer, m_Current->GetBuffer(), stages, access);
    SetLastUse(*m_Current->GetLastUse(), commandBuffer.GetFrameValue());
    return m_Current;
}

VulkanBuffer* GraphicsBuffer::TransitionCounter(VKCommandBuffer& commandBuffer, VkPipelineStageFlags stages, VkAccessFlags access)
{
    if (m_Counter == nullptr)
        return nullptr;
    TransitionBufferAccess(m_CounterAccess, commandBuffer, m_Counter->GetBuffer(), stages, access);
    SetLastUse(*m_Counter->GetLastUse(), commandBuffer.GetFrameValue());
    return m_Counter;
}

void GraphicsBuffer::SetCounterValue(uint32_t value, VKCommandBuffer& commandBuffer, VKRingBuffer* stagingRing, uint64_t frameValue)
{
    if (m_Counter == nullptr)
        return;
    TransitionForWrite(m_Counter, m_CounterAccess, commandBuffer);
    // Upload copies the four bytes before it returns, so the address of the parameter is enough.
    m_Counter->Upload(&value, kCounterSize, 0, &commandBuffer, stagingRing, frameValue);
}

void GraphicsBuffer::CopyCount(GraphicsBuffer& destination, uint64_t offset, VKCommandBuffer& commandBuffer)
{
    VulkanBuffer* target = destination.m_Current;
    // A count that fits only in part is not copied: in a 64-byte buffer offset 60 works, while
    // offset 61 leaves 3 bytes and the call does nothing.
    if (m_Counter == nullptr || target == nullptr || ClampedLength(target->GetSize(), offset, kCounterSize) < kCounterSize)
        return;
    // Both transitions precede the copy, so that it waits for earlier uses of the destination and
    // earlier writes of the count. They also stamp both buffers as in use.
    destination.Transition(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    TransitionCounter(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    const VkBufferCopy region = {0, offset, kCounterSize};
    commandBuffer.CopyBuffer(m_Counter->GetBuffer(), target->GetBuffer(), 1, &region);
}

bool GraphicsBuffer::GetData(void* destination, uint64_t length, uint64_t offset, VKCommandBuffer& commandBuffer, FinishFunction finish,
                             void* finishUserData)
{
    if (m_Current == nullptr || destination == nullptr)
        return false;
    // A shortened read still returns true: size 100, offset 80 and length 50 deliver 20 bytes.
    length = ClampedLength(m_Current->GetSize(), offset, length);
    if (length == 0)
        return false;
    VulkanBuffer* source = m_Current;
    VulkanBuffer* temporary = nullptr;
    uint64_t readOffset = offset;
    if (IsHostVisible(m_Current))
        Transition(commandBuffer, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
    else
    {
        // The temporary holds just the requested bytes, so reading it starts at 0 instead of at
        // offset. It is made before anything is recorded, so a failure leaves the command buffer
        // untouched.
        temporary = m_Services.bufferManager->CreateBuffer(length, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (temporary == nullptr)
            return false;
        Transition(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        const VkBufferCopy region = {offset, 0, length};
        commandBuffer.CopyBuffer(m_Current->GetBuffer(), temporary->GetBuffer(), 1, &region);
        // The host reads it once the copy is done.
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = temporary->GetBuffer();
        barrier.size = VK_WHOLE_SIZE;
        commandBuffer.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &barrier);
        SetLastUse(*temporary->GetLastUse(), commandBuffer.GetFrameValue());
        source = temporary;
        readOffset = 0;
    }
    // This must run after the recording above and before the read below, since a recorded copy
    // delivers its bytes only once the GPU has executed it.
    if (finish != nullptr)
        finish(finishUserData);
    // Invalidating comes after the GPU has finished and before the memcpy; done earlier, the CPU
    // could still read stale cached bytes.
    if ((source->GetPropertyFlags() & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0)
    {
        const DeviceMemoryAllocation& allocation = source->GetAllocation();
        VkMappedMemoryRange range = {};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = allocation.memory;
        range.offset = allocation.offset;
        range.size = allocation.size;
        g_Vulkan.vkInvalidateMappedMemoryRanges(source->GetQueue().GetDevice(), 1, &range);
    }
    bool copied = false;
    if (source->GetMapped() != nullptr)
    {
        std::memcpy(destination, static_cast<const uint8_t*>(source->GetMapped()) + readOffset, length);
        copied = true;
    }
    // Released only now because the memcpy above reads through its mapping.
    if (temporary != nullptr)
        temporary->Release();
    return copied;
}
} // namespace morix
