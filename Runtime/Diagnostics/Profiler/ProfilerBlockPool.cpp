/*
 * Recycles profiler blocks through two lock-free stacks, one of free blocks with their bytes, one
 * of bare descriptors. Acquire pops a free block or makes a new one; Release pushes it back or
 * frees its bytes, depending on the free-bytes count. Only making and freeing change the total, so
 * only these can trigger the pressure callback.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
ProfilerBlockPool::ProfilerBlockPool(uint32_t blockSize, uint32_t initialBlockCount, MemoryLabel label)
    : m_BlockSize(blockSize)
    , m_Label(label)
{
    for (uint32_t i = 0; i < initialBlockCount; ++i)
    {
        ProfilerBlock* block = MakeBlock(blockSize);
        if (block == nullptr)
            break;
        m_TotalBytes.fetch_add(static_cast<int32_t>(blockSize));
        m_FreeBytes.fetch_add(static_cast<int32_t>(blockSize));
        m_FreeBlocks.Push(block);
    }
    m_InitialBytes = m_TotalBytes.load();
    // The cap starts as the bytes really made, which is less than asked for if memory ran out in
    // the loop.
    m_FreeBytesCap = m_InitialBytes;
}

ProfilerBlockPool::~ProfilerBlockPool()
{
    // This loop must run first, since FreeBlock pushes the descriptors that the next loop frees.
    // Blocks still held by a user are on neither stack.
    while (LockFreeNode* node = m_FreeBlocks.Pop())
        FreeBlock(static_cast<ProfilerBlock*>(node));
    while (LockFreeNode* node = m_SpareDescriptors.Pop())
        MORIX_FREE(m_Label, node);
}

ProfilerBlock* ProfilerBlockPool::MakeBlock(uint32_t capacity)
{
    uint8_t* data = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(m_Label, capacity, 16));
    if (data == nullptr)
        return nullptr;
    ProfilerBlock* block = static_cast<ProfilerBlock*>(m_SpareDescriptors.Pop());
    if (block == nullptr)
    {
        void* memory = MORIX_MALLOC_MAY_FAIL(m_Label, sizeof(ProfilerBlock), 16);
        if (memory == nullptr)
        {
            MORIX_FREE(m_Label, data);
            return nullptr;
        }
        block = new (memory) ProfilerBlock;
    }
    block->SetNext(nullptr);
    block->data = data;
    block->used = 0;
    // Capacity sits above the low byte and the count starts at 1: 65,536 gives 0x01000001. The
    // largest block, 2^23, becomes 2^31 and still fits.
    block->capacityAndReferences = capacity * 256u + 1u;
    return block;
}

void ProfilerBlockPool::FreeBlock(ProfilerBlock* block)
{
    MORIX_FREE(m_Label, block->data);
    block->data = nullptr;
    m_SpareDescriptors.Push(block);
}

ProfilerBlock* ProfilerBlockPool::Acquire(uint32_t size)
{
    if (size <= m_BlockSize)
    {
        if (LockFreeNode* node = m_FreeBlocks.Pop())
        {
            ProfilerBlock* block = static_cast<ProfilerBlock*>(node);
            m_FreeBytes.fetch_sub(static_cast<int32_t>(block->GetCapacity()));
            block->used = 0;
            block->SetReferenceCount(1);
            return block;
        }
    }
    else if (size > kLargestBlock)
        return nullptr;
    const uint32_t capacity = size > m_BlockSize ? size : m_BlockSize;
    ProfilerBlock* block = MakeBlock(capacity);
    if (block == nullptr)
        return nullptr;
    // Because fetch_add returns the earlier total, only the thread whose own step spans the limit
    // calls back.
    const int32_t before = m_TotalBytes.fetch_add(static_cast<int32_t>(capacity));
    const int32_t after = before + static_cast<int32_t>(capacity);
    if (m_PressureCallback != nullptr && before <= m_SoftLimit && m_SoftLimit < after)
        m_PressureCallback(true, m_UserData);
    return block;
}

// Does not consult the reference count, so only the last holder may call it.
void ProfilerBlockPool::Release(ProfilerBlock* block)
{
    if (block == nullptr)
        return;
    const int32_t capacity = static_cast<int32_t>(block->GetCapacity());
    if (m_FreeBytes.load() < m_FreeBytesCap)
    {
        m_FreeBytes.fetch_add(capacity);
        m_FreeBlocks.Push(block);
        return;
    }
    FreeBlock(block);
    const int32_t before = m_TotalBytes.fetch_sub(capacity);
    const int32_t after = before - capacity;
    // With a cap of 16 MB and a soft limit of 64 MB, the all-clear comes at 40 MB. The sum is
    // 64-bit because two int32 values could overflow.
    const int32_t middle = static_cast<int32_t>((int64_t(m_SoftLimit) + m_FreeBytesCap) / 2);
    if (m_PressureCallback != nullptr && after <= middle && middle < before)
        m_PressureCallback(false, m_UserData);
}
} // namespace morix
