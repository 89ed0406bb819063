// The store's growth with the live particles: the capacity doubles up to the maximum and never
// jumps to it, a growth the allocator refuses (all arrays or none) or the machine could not
// hold leaves the store as it was, without a line of its own.
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/PhysicalMemory.h"
#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A counting heap that hands out a given number of further blocks, then refuses.
class RationedHeap final : public AllocatorBase
{
public:
    RationedHeap() : AllocatorBase("TEST_RATIONED_HEAP") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Ration == 0)
            return nullptr;
        if (m_Ration > 0)
            --m_Ration;
        return m_Heap.Allocate(size, alignment);
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* block) override { m_Heap.Deallocate(block); }
    bool Contains(const void* pointer) const override { return m_Heap.Contains(pointer); }
    size_t GetBlockSize(const void* block) const override { return m_Heap.GetBlockSize(block); }

    // -1: no limit.
    void SetRation(int blocks) { m_Ration = blocks; }
    size_t LiveBlocks() const { return m_Heap.LiveBlocks(); }

private:
    test::CountingTestHeap m_Heap;
    int m_Ration = -1;
};

// The heap under a label of its own for the test's duration.
class ParticleStoreGrowth : public testing::Test
{
protected:
    void SetUp() override { label = GetMemorySystem().AddCustomAllocator(&heap); }
    void TearDown() override
    {
        SetPhysicalMemoryOverrideMB(0);
        GetMemorySystem().RemoveCustomAllocator(label);
    }

    RationedHeap heap;
    MemoryLabel label = 0;
};

size_t RoundUp32(size_t n) { return (n + 31) / 32 * 32; }

TEST_F(ParticleStoreGrowth, TheCapacityDoublesWithTheLiveCountUpToTheMaximum)
{
    struct Row
    {
        size_t maximum;
        size_t grownTo;
        std::vector<size_t> capacities; // every capacity the store passes through, in order
    };
    // One particle more at a time: 32, then doubling, capped by the maximum rounded up to 32.
    const Row rows[] = {
        {1000000000u, 1000, {32, 64, 128, 256, 512, 1024}},
        {70, 70, {32, 64, 96}},
        {100, 100, {32, 64, 128}},
        {40, 100, {32, 64, 96, 128}}, // past a lowered maximum: only what is needed
    };
    for (const Row& row : rows)
    {
        ParticleStore store(label);
        std::vector<size_t> seen;
        for (size_t count = 1; count <= row.grownTo; ++count)
        {
            ASSERT_TRUE(store.GrowFor(count, row.maximum)) << count;
            store.Resize(count);
            if (seen.empty() || seen.back() != store.GetCapacity())
                seen.push_back(store.GetCapacity());
            ASSERT_LE(store.GetCapacity(), RoundUp32(2 * count + 32)) << "the capacity follows the live count";
        }
        EXPECT_EQ(seen, row.capacities) << "maximum " << row.maximum;
    }
}

TEST_F(ParticleStoreGrowth, ARefusedGrowthLeavesEveryArrayAsItWas)
{
    ParticleStore store(label);
    store.EnableRotationAxis();
    ASSERT_TRUE(store.GrowFor(12, 1000));
    store.Resize(12);
    for (size_t i = 0; i < 12; ++i)
        store.Floats(kParticlePositionX)[i] = static_cast<float>(i) + 0.5f;
    const size_t blocks = heap.LiveBlocks();
    const float* positions = store.Floats(kParticlePositionX);
    // Refused at the first array, then half-way through the arrays: nothing of the growth stays.
    for (const int ration : {0, 5})
    {
        heap.SetRation(ration);
        test::LogCapture log;
        EXPECT_FALSE(store.GrowFor(1000, 1000));
        EXPECT_TRUE(log.Messages().empty()) << "the caller names the system";
        EXPECT_EQ(store.GetCapacity(), 32u);
        EXPECT_EQ(store.GetCount(), 12u);
        EXPECT_EQ(heap.LiveBlocks(), blocks) << "the arrays taken for the growth are given back";
        EXPECT_EQ(store.Floats(kParticlePositionX), positions);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(store.Floats(kParticlePositionX)[i], static_cast<float>(i) + 0.5f);
    }
    heap.SetRation(-1);
    EXPECT_TRUE(store.GrowFor(1000, 1000));
    EXPECT_EQ(store.GetCapacity(), 1024u);
    EXPECT_EQ(store.Floats(kParticlePositionX)[11], 11.5f) << "content kept";
    EXPECT_EQ(store.Floats(kParticlePositionX)[12], 0.0f) << "new slots start at 0";
}

TEST_F(ParticleStoreGrowth, AGrowthBeyondWhatTheMachineHoldsIsNotAttempted)
{
    ParticleStore store(label);
    ASSERT_TRUE(store.GrowFor(12, 1000000000u));
    size_t arrays = 0;
    for (int id = 0; id < kParticleArrayCount; ++id)
        arrays += store.HasArray(static_cast<ParticleArrayId>(id)) ? 1 : 0;
    ASSERT_GT(arrays, 8u);
    EXPECT_EQ(store.BytesAtCapacity(64), static_cast<uint64_t>(arrays) * 64 * 4);
    const size_t blocks = heap.LiveBlocks();
    SetPhysicalMemoryOverrideMB(64);
    // Half of 64 MB holds this many slots of every array.
    const size_t fits = (size_t(32) << 20) / (arrays * 4) / 32 * 32;
    // 1e9 particles are far beyond it; a million too, with more than eight arrays of 4 MB.
    EXPECT_FALSE(store.GrowFor(1000000000u, 1000000000u));
    EXPECT_FALSE(store.GrowFor(1000000u, 1000000000u));
    EXPECT_FALSE(store.GrowFor(fits + 1, 1000000000u));
    EXPECT_EQ(heap.LiveBlocks(), blocks) << "nothing was asked of the allocator";
    EXPECT_EQ(store.GetCapacity(), 32u);
    // Three quarters of it, then one more particle: doubling would not fit, so the store takes
    // just the next step of 32.
    const size_t large = fits / 4 * 3 / 32 * 32;
    EXPECT_TRUE(store.GrowFor(large, 1000000000u));
    EXPECT_EQ(store.GetCapacity(), large);
    EXPECT_TRUE(store.GrowFor(large + 1, 1000000000u));
    EXPECT_EQ(store.GetCapacity(), large + 32);
    SetPhysicalMemoryOverrideMB(0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
