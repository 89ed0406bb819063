/*
 * Hands out pieces of mapped Vulkan buffers by advancing a counter, and swaps in another buffer
 * when the current one runs out. Requests the inline fast path cannot serve reach AllocateSlow,
 * which retires the current chunk under the mutex and asks NewChunk for a reused or newly created
 * one. The last-use values stamped on a chunk's buffers decide when it may be reused, so they are
 * set before it joins the retired list. Flushing and copying advance per-chunk offsets, so bytes
 * already handed over are normally not sent again.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// In a ring with a device copy, allocations bind this buffer, so they can serve as uniform data
// and the copy needs the transfer destination bit.
constexpr VkBufferUsageFlags kDeviceCopyUsage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
} // namespace

VKRingBuffer::VKRingBuffer(BufferManager& manager, VkBufferUsageFlags usage, uint32_t firstChunkSize, bool deviceCopy, uint32_t alignment,
                           RingMemoryMode memoryMode, MappedMemoryFlushList* flushList)
    : m_MemoryMode(memoryMode)
    , m_DeviceCopy(deviceCopy)
    , m_Manager(manager)
    , m_Usage(usage)
    , m_Alignment(alignment != 0 ? alignment : 1)
    , m_AlignmentMask(uint64_t(m_Alignment) - 1)
    , m_FlushList(flushList)
{
    RingChunk* first = NewChunk(firstChunkSize);
    m_Current.store(first, std::memory_order_release);
    // Only host visibility was requested, so coherence is read from the memory actually obtained.
    if (first != nullptr)
        m_NeedsFlush = (first->hostBuffer->GetPropertyFlags() & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0;
    if (m_NeedsFlush && m_FlushList != nullptr)
        m_FlushList->RegisterRingBuffer(this);
}

VKRingBuffer::~VKRingBuffer()
{
    if (RingChunk* current = m_Current.exchange(nullptr))
        ReleaseChunk(current);
    ReleaseRetired();
}

bool VKRingBuffer::TryAllocate(RingChunk& chunk, uint64_t alignedSize, uint64_t size, RingAllocation& result)
{
    // The add is not undone on failure. With capacity 1024 and the counter at 960, a request of
    // 128 moves it to 1088 and fails, and a later request of 64 fails too.
    const uint64_t offset = chunk.allocatedOffset.fetch_add(alignedSize, std::memory_order_relaxed);
    if (offset + alignedSize > chunk.capacity)
        return false;
    result.cpuAddress = chunk.mapped + offset;
    result.buffer = chunk.boundBuffer;
    result.offset = offset;
    result.size = size;
    return true;
}

RingAllocation VKRingBuffer::AllocateSlow(uint64_t size, VKCommandBuffer* recorder, uint64_t frameValue)
{
    RingAllocation result;
    // Refused before the lock, so a request that cannot be served does not retire the current
    // chunk.
    if (size > kMaximumRequest)
        return result;
    // With alignment 64, a size of 100 becomes (100 + 63) & ~63 = 128.
    const uint64_t aligned = (size + m_AlignmentMask) & ~m_AlignmentMask;

    // Another thread may have replaced the chunk meanwhile: one more try on the current one.
    MutexLock lock(m_Mutex);
    RingChunk* chunk = m_Current.load(std::memory_order_acquire);
    if (chunk != nullptr && TryAllocate(*chunk, aligned, size, result))
        return result;
    uint64_t capacity = 4 * aligned;
    if (chunk != nullptr)
    {
        // Stamped before NewChunk runs, because this chunk may be the oldest retired one and would
        // otherwise be judged by an older value.
        SetLastUse(*chunk->hostBuffer->GetLastUse(), frameValue);
        if (chunk->deviceBuffer != nullptr)
            SetLastUse(*chunk->deviceBuffer->GetLastUse(), frameValue);
        // Flush and FlushAndCopy look only at the current chunk, so pending bytes must be handed
        // over before it is retired.
        FlushAndCopyChunk(*chunk, recorder);
        m_Retired.push_back(chunk);
        // While this is null, other threads fall through to the slow path and wait on the mutex.
        // If NewChunk fails it stays null, and the next allocation tries again.
        m_Current.store(nullptr, std::memory_order_release);
        // For a request of 2048 a 4096 chunk size is kept; for 3000 it is below 6000, so the new
        // size is 12000.
        if (chunk->capacity >= 2 * aligned)
            capacity = chunk->capacity;
    }
    RingChunk* fresh = NewChunk(static_cast<uint32_t>(capacity));
    if (fresh == nullptr)
        return result;
    // Taken before the chunk is published, so other threads cannot use up its space first.
    if (!TryAllocate(*fresh, aligned, size, result))
        result = RingAllocation();
    m_Current.store(fresh, std::memory_order_release);
    return result;
}

RingChunk* VKRingBuffer::NewChunk(uint32_t capacity)
{
    if (GetRetiredCount() != 0)
    {
        RingChunk* oldest = m_Retired[m_RetiredHead];
        // A chunk last used at value 12 is reusable once the completed value reaches 12.
        const bool pastGpu = m_Manager.GetReleaseQueue().GetCompletedValue() >= *oldest->hostBuffer->GetLastUse();
        if (oldest->capacity >= capacity && pastGpu)
        {
            ++m_RetiredHead;
            if (m_RetiredHead == m_Retired.size())
            {
                m_Retired.clear();
                m_RetiredHead = 0;
            }
            oldest->allocatedOffset.store(0, std::memory_order_relaxed);
            // Left at their old values, these two offsets would make new bytes below them look
            // already copied or flushed.
            oldest->copiedOffset = 0;
            oldest->flushedOffset = 0;
            return oldest;
        }
        // An oldest chunk that is large enough but still in use stays retired, and a new one is
        // created beside it.
        if (oldest->capacity < capacity)
            ReleaseRetired();
    }
    return CreateChunk(capacity);
}

RingChunk* VKRingBuffer::CreateChunk(uint32_t capacity)
{
    VkMemoryPropertyFlags flags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    if (m_MemoryMode == RingMemoryMode::HostCached && GraphicsCapabilitiesInstance().vkHasHostCachedMemory)
        flags |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    VulkanBuffer* host = m_Manager.CreateBuffer(capacity, m_Usage, flags);
    if (host == nullptr || host->GetMapped() == nullptr)
    {
        if (host != nullptr)
            host->Release();
        return nullptr;
    }
    VulkanBuffer* device = nullptr;
    if (m_DeviceCopy)
    {
        device = m_Manager.CreateBuffer(capacity, kDeviceCopyUsage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        if (device == nullptr)
        {
            host->Release();
            return nullptr;
        }
    }
    RingChunk* chunk = MORIX_NEW(RingChunk, kMemGfxDevice);
    chunk->capacity = capacity;
    chunk->hostBuffer = host;
    chunk->deviceBuffer = device;
    chunk->mapped = static_cast<uint8_t*>(host->GetMapped());
    chunk->boundBuffer = (device != nullptr ? device : host)->GetBuffer();
    return chunk;
}

void VKRingBuffer::ReleaseChunk(RingChunk* chunk)
{
    chunk->hostBuffer->Release();
    if (chunk->deviceBuffer != nullptr)
        chunk->deviceBuffer->Release();
    MORIX_DELETE(chunk, kMemGfxDevice);
}

void VKRingBuffer::ReleaseRetired()
{
    // Entries before the head have been taken back into use, so releasing them here would free a
    // live chunk.
    for (size_t i = m_RetiredHead; i < m_Retired.size(); ++i)
        ReleaseChunk(m_Retired[i]);
    m_Retired.clear();
    m_RetiredHead = 0;
}

void VKRingBuffer::FlushChunk(RingChunk& chunk)
{
    if (!m_NeedsFlush)
        return;
    const uint64_t allocated = chunk.allocatedOffset.load(std::memory_order_relaxed);
    // The counter can overshoot after a failed try, so 1088 in a chunk of 1024 counts as 1024.
    const uint32_t used = allocated < chunk.capacity ? static_cast<uint32_t>(allocated) : chunk.capacity;
    if (chunk.flushedOffset >= used)
        return;
    // Rounded out to whole atoms, and held inside the chunk's memory.
    const VkMappedMemoryRange range =
        MakeAtomAlignedRange(chunk.hostBuffer->GetAllocation(), chunk.flushedOffset, used, m_Manager.GetNonCoherentAtomSize());
    if (range.memory != VK_NULL_HANDLE && m_FlushList != nullptr)
        m_FlushList->AddRange(range);
    // Kept unrounded, so the next range starts at the first unflushed byte and is rounded out
    // again.
    chunk.flushedOffset = used;
}

void VKRingBuffer::FlushAndCopyChunk(RingChunk& chunk, VKCommandBuffer* recorder)
{
    FlushChunk(chunk);
    if (!m_DeviceCopy || recorder == nullptr)
        return;
    const uint64_t allocated = chunk.allocatedOffset.load(std::memory_order_relaxed);
    const uint32_t used = allocated < chunk.capacity ? static_cast<uint32_t>(allocated) : chunk.capacity;
    if (chunk.copiedOffset >= used)
        return;
    // Source and destination offsets match, so an allocation's offset is valid in both buffers.
    // With 256 copied and 1024 used, 768 bytes are copied at 256.
    const VkBufferCopy region = {chunk.copiedOffset, chunk.copiedOffset, uint64_t(used - chunk.copiedOffset)};
    recorder->CopyBuffer(chunk.hostBuffer->GetBuffer(), chunk.deviceBuffer->GetBuffer(), 1, &region);
    chunk.copiedOffset = used;
    // The copy itself uses both buffers, so reuse must also wait for the recorder's frame.
    SetLastUse(*chunk.hostBuffer->GetLastUse(), recorder->GetFrameValue());
    SetLastUse(*chunk.deviceBuffer->GetLastUse(), recorder->GetFrameValue());
}

void VKRingBuffer::Flush()
{
    // The flushed and copied offsets are plain integers, so the mutex keeps this from racing with
    // a chunk being retired.
    MutexLock lock(m_Mutex);
    if (RingChunk* chunk = m_Current.load(std::memory_order_acquire))
        FlushChunk(*chunk);
}

void VKRingBuffer::FlushAndCopy(VKCommandBuffer* recorder)
{
    MutexLock lock(m_Mutex);
    if (RingChunk* chunk = m_Current.load(std::memory_order_acquire))
        FlushAndCopyChunk(*chunk, recorder);
}
} // namespace morix
