#pragma once
// A block writer over a test pool that keeps a copy of every block it releases, in release
// order, and gives the block back to the pool.

#include <cstdint>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlockWriter.h"
#include "Runtime/Diagnostics/Tests/Fixtures/ProfilerBlockParser.h"

namespace morix::test
{
class RecordingBlockWriter : public ProfilerBlockWriter
{
public:
    explicit RecordingBlockWriter(uint32_t blockSize = 16384, bool shared = false) : m_Pool(blockSize, 2, kMemProfiler)
    {
        SetShared(shared);
        SetThreadId(42);
    }
    ~RecordingBlockWriter() override { CloseBlock(); }

    ProfilerBlock* AcquireBlock(uint32_t minimumSize) override
    {
        ++acquired;
        lastRequest = minimumSize;
        return m_Pool.Acquire(minimumSize);
    }
    void ReleaseBlock(ProfilerBlock* block) override
    {
        rawBlocks.emplace_back(block->data, block->data + block->used);
        released.push_back(ParseBlock(block->data, block->used));
        capacities.push_back(block->GetCapacity());
        m_Pool.Release(block);
    }

    // Every released block, checked, joined.
    std::vector<uint8_t> Stream() const { return JoinPayloads(released); }

    ProfilerBlockPool& Pool() { return m_Pool; }

    std::vector<std::vector<uint8_t>> rawBlocks;
    std::vector<ParsedBlock> released;
    std::vector<uint32_t> capacities;
    int acquired = 0;
    uint32_t lastRequest = 0;

private:
    ProfilerBlockPool m_Pool;
};
} // namespace morix::test
