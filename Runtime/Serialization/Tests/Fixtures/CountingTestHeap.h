/*
 * Serves blocks from the C runtime's aligned allocation and keeps a map from each block's address
 * to the size and alignment requested, which lookups and frees consult. One mutex guards both the
 * map and the refusal switch. The fixture registers the heap before a test and, afterwards,
 * expects the map to be empty before it removes the label.
 */
#pragma once
// A memory-system allocator for the blob allocator tests, installed under a label of its own:
// it records every block it hands out (size and alignment asked for), can be told to refuse,
// and tells how many blocks are still taken.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::test
{
class CountingTestHeap final : public AllocatorBase
{
public:
    struct Block
    {
        size_t size;
        size_t alignment;
    };

    CountingTestHeap() : AllocatorBase("TEST_COUNTING_HEAP") {}
    // Frees whatever a test left behind, so a failed leak expectation does not also leak the
    // memory itself.
    ~CountingTestHeap() override
    {
        for (auto& entry : m_Blocks)
            std::free(entry.first);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A refused request leaves no entry, so the live count stays as it was.
        if (m_Refuse)
            return nullptr;
        // Rounds up to a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 * 16 =
        // 32, while the map still records 20.
        const size_t rounded = (size + alignment - 1) / alignment * alignment;
        void* block = std::aligned_alloc(alignment < sizeof(void*) ? sizeof(void*) : alignment, rounded == 0 ? alignment : rounded);
        if (block != nullptr)
            m_Blocks[block] = Block{size, alignment};
        return block;
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* block) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Blocks.find(block);
        // A second free of the same block also lands here, since its entry is gone; std::free is
        // not reached.
        if (found == m_Blocks.end())
        {
            ADD_FAILURE() << "a block this heap did not hand out was freed";
            return;
        }
        std::free(block);
        m_Blocks.erase(found);
    }
    bool Contains(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Matches only a block's start address; a pointer into its middle yields false.
        return m_Blocks.count(const_cast<void*>(pointer)) != 0;
    }
    size_t GetBlockSize(const void* block) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Blocks.find(const_cast<void*>(block));
        return found == m_Blocks.end() ? 0 : found->second.size;
    }

    size_t LiveBlocks() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Blocks.size();
    }
    Block BlockOf(const void* block) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Blocks.find(const_cast<void*>(block));
        // An unknown address gives size 0 and alignment 0.
        return found == m_Blocks.end() ? Block{0, 0} : found->second;
    }
    void SetRefuse(bool refuse)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Refuse = refuse;
    }

private:
    mutable std::mutex m_Mutex;
    std::map<void*, Block> m_Blocks;
    bool m_Refuse = false;
};

// The heap installed under a fresh label for the test's duration.
class CountingTestHeapTest : public testing::Test
{
protected:
    void SetUp() override { m_Label = GetMemorySystem().AddCustomAllocator(&m_Heap); }
    void TearDown() override
    {
        // A non-fatal expectation, so the label is removed even when blocks remain.
        EXPECT_EQ(m_Heap.LiveBlocks(), 0u);
        GetMemorySystem().RemoveCustomAllocator(m_Label);
    }

    CountingTestHeap m_Heap;
    MemoryLabel m_Label = kMemDefault;
};
} // namespace morix::test
