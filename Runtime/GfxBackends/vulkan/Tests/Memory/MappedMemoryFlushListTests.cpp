/*
 * These tests cover the list that gathers written ranges of non-coherent memory and sends them to
 * the driver in one flush call. Ranges come in through AddRange, either directly or from a
 * registered ring buffer that the threaded list asks during its own Flush. The unthreaded list
 * sends its pending ranges once and forgets them, while the threaded one sends them again with
 * every Flush until Reset. The fixture allocates real memory, presents it as non-coherent and
 * hooks the driver's flush, so that each test can compare whole calls.
 */
#include "Runtime/GfxBackends/vulkan/Memory/MappedMemoryFlushList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One element stands for one driver call and owns a copy of its ranges, so the tests can tell one
// call with three ranges from three calls with one.
struct FlushCall
{
    std::vector<VkMappedMemoryRange> ranges;
};
std::vector<FlushCall> s_FlushListCalls;
PFN_vkFlushMappedMemoryRanges s_RealFlushMappedMemoryRanges = nullptr;
// The vector has no lock. That is enough here because the worker threads only add ranges, and
// Flush is called from the test's own thread.
VKAPI_ATTR VkResult VKAPI_CALL RecordFlushCall(VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges)
{
    s_FlushListCalls.push_back(FlushCall{std::vector<VkMappedMemoryRange>(ranges, ranges + count)});
    return s_RealFlushMappedMemoryRanges(device, count, ranges);
}

// A ring buffer of our own: its Flush adds what the test queued, and it records its turn.
class TestRingBuffer final : public MappedMemoryFlushList::RingBuffer
{
public:
    // The list and the turn log are held by reference and must outlive the ring.
    TestRingBuffer(MappedMemoryFlushList& list, std::vector<int>& turns, int name) : m_List(list), m_Turns(turns), m_Name(name) {}
    // Runs from inside the list's Flush and calls back into AddRange, so the list must accept
    // ranges while it is asking its rings. The turn is noted even when nothing was written, and
    // the clear keeps a range from being queued twice.
    void Flush() override
    {
        m_Turns.push_back(m_Name);
        for (const VkMappedMemoryRange& range : written)
            m_List.AddRange(range);
        written.clear();
    }
    std::vector<VkMappedMemoryRange> written;

private:
    MappedMemoryFlushList& m_List;
    std::vector<int>& m_Turns;
    int m_Name;
};

// The seam profile of a device whose host memory is not coherent: lavapipe's one type without
// the coherent bit. The flushes still reach the real driver, with ranges on the atom size.
class MappedMemoryFlushListTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        g_Vulkan.vkGetPhysicalDeviceMemoryProperties(Context()->physicalDevice, &m_Properties);
        // The bit is cleared in this copy of the properties alone. The allocation takes its flags
        // from the copy, which the assert further down confirms.
        m_Properties.memoryTypes[0].propertyFlags &= ~VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        VkPhysicalDeviceProperties device = {};
        g_Vulkan.vkGetPhysicalDeviceProperties(Context()->physicalDevice, &device);
        m_Atom = device.limits.nonCoherentAtomSize;
        // With an atom of 64 bytes, 64 KiB holds 1024 atoms, enough for the highest atom index
        // that the tests ask for.
        m_Allocator.Allocate(m_Memory, Context()->device, m_Properties, 64 * 1024, 0, m_Atom);
        ASSERT_TRUE(m_Memory.IsValid());
        ASSERT_EQ(m_Memory.propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0u);
        s_FlushListCalls.clear();
        // After the context exists: making it fills the table, over an override made before.
        m_Flush.emplace(g_Vulkan.vkFlushMappedMemoryRanges, &RecordFlushCall);
        s_RealFlushMappedMemoryRanges = m_Flush->Original();
    }
    void TearDown() override
    {
        m_Flush.reset();
        m_Allocator.Free(Context()->device, m_Memory);
    }

    // Counts in atoms from the start of m_Memory: with an atom of 64, Range(4, 1) is the 64 bytes
    // from byte 256 on. Whole atoms keep the ranges valid for the real flush.
    VkMappedMemoryRange Range(uint64_t atoms, uint64_t count) const { return MakeMappedRange(m_Memory, atoms * m_Atom, count * m_Atom); }
    static void ExpectRanges(const FlushCall& call, const std::vector<VkMappedMemoryRange>& expected)
    {
        // Has to be an ASSERT: it leaves the function when the counts differ, and the loop would
        // otherwise index past the shorter vector.
        ASSERT_EQ(call.ranges.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(call.ranges[i].memory, expected[i].memory) << i;
            EXPECT_EQ(call.ranges[i].offset, expected[i].offset) << i;
            EXPECT_EQ(call.ranges[i].size, expected[i].size) << i;
        }
    }

    VkPhysicalDeviceMemoryProperties m_Properties = {};
    VkDeviceSize m_Atom = 0;
    BlockMemoryAllocator m_Allocator{256, 0x40000, 128};
    DeviceMemoryAllocation m_Memory;
    std::optional<test::VulkanEntryPointOverride<PFN_vkFlushMappedMemoryRanges>> m_Flush;
    std::vector<int> m_Turns;
};

TEST_F(MappedMemoryFlushListTest, WithoutARingBufferRangesAreDroppedAndNothingIsFlushed)
{
    for (const bool threaded : {false, true})
    {
        MappedMemoryFlushList list(threaded, Context()->device);
        list.AddRange(Range(0, 1));
        // The count is 0 before any Flush, so the range was turned away by AddRange and not thrown
        // out later.
        EXPECT_EQ(list.GetPendingCountForTesting(), 0u);
        list.Flush();
        list.Reset();
        EXPECT_TRUE(s_FlushListCalls.empty());
    }
}

TEST_F(MappedMemoryFlushListTest, UnthreadedFlushSendsThePendingRangesOnce)
{
    MappedMemoryFlushList list(false, Context()->device);
    TestRingBuffer ring(list, m_Turns, 1);
    list.RegisterRingBuffer(&ring);
    // Registering null must not undo the ring registered before it: the ranges added below are
    // still kept.
    list.RegisterRingBuffer(nullptr);
    // The unthreaded list never calls the ring's Flush, so this range must be missing from the
    // expected call.
    ring.written.push_back(Range(5, 1));
    list.AddRange(Range(0, 2));
    list.AddRange(Range(4, 1));
    // Written bytes 10 to 137 of the block, rounded out to the atoms (the validation layer
    // checks the driver gets whole atoms).
    list.AddRange(MakeAtomAlignedRange(m_Memory, 10, 2 * m_Atom + 10, m_Atom));
    list.Flush();
    // The first Flush emptied the list, so this one must not reach the driver.
    list.Flush();
    ASSERT_EQ(s_FlushListCalls.size(), 1u);
    // The ranges come out in the order they were added and are not merged, although the last
    // overlaps the first two. With an atom of 64, bytes 10 to 138 widen to 0 to 192, which is
    // Range(0, 3).
    ExpectRanges(s_FlushListCalls[0], {Range(0, 2), Range(4, 1), Range(0, 3)});
    EXPECT_TRUE(m_Turns.empty()) << "the unthreaded list does not ask its rings";
    EXPECT_EQ(list.GetPendingCountForTesting(), 0u);
}

TEST_F(MappedMemoryFlushListTest, ThreadedFlushesRepeatTheFramesRangesUntilReset)
{
    MappedMemoryFlushList list(true, Context()->device);
    TestRingBuffer first(list, m_Turns, 1);
    TestRingBuffer second(list, m_Turns, 2);
    list.RegisterRingBuffer(&first);
    list.RegisterRingBuffer(&second);

    // The rings are asked even with nothing pending, since the list cannot know beforehand what
    // they will add.
    list.Flush();
    EXPECT_TRUE(s_FlushListCalls.empty()) << "nothing pending, nothing flushed";
    EXPECT_EQ(m_Turns, (std::vector<int>{1, 2}));

    // The second ring is filled first on purpose. The expected order, atom 0 before atom 8,
    // therefore comes from the order of registration.
    second.written.push_back(Range(8, 2));
    first.written.push_back(Range(0, 1));
    list.Flush();
    ASSERT_EQ(s_FlushListCalls.size(), 1u);
    ExpectRanges(s_FlushListCalls[0], {Range(0, 1), Range(8, 2)});

    first.written.push_back(Range(3, 1));
    list.Flush();
    ASSERT_EQ(s_FlushListCalls.size(), 2u);
    // The two ranges of the earlier flush are sent again and the new one follows them.
    ExpectRanges(s_FlushListCalls[1], {Range(0, 1), Range(8, 2), Range(3, 1)});

    list.Reset();
    list.Flush();
    EXPECT_EQ(s_FlushListCalls.size(), 2u) << "a reset ends the frame's ranges";
    // Four flushes, each asking both rings in turn; the one after Reset asks them too, though it
    // sends nothing.
    EXPECT_EQ(m_Turns, (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2}));
}

// Four workers add 200 ranges each while this thread keeps flushing. A range lost to a race
// between AddRange and Flush would show in the final count.
TEST_F(MappedMemoryFlushListTest, ThreadedRangesFromWorkersAreAllKept)
{
    MappedMemoryFlushList list(true, Context()->device);
    TestRingBuffer ring(list, m_Turns, 1);
    list.RegisterRingBuffer(&ring);
    constexpr int kWorkers = 4;
    constexpr int kRangesEach = 200;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker)
    {
        workers.emplace_back([&, worker] {
            // Holds the workers back until all are started, so that their additions overlap each
            // other and the flushes.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kRangesEach; ++i)
                list.AddRange(Range(static_cast<uint64_t>(worker * kRangesEach + i) % 1000, 1));
        });
    }
    go = true;
    for (int flush = 0; flush < 20; ++flush)
        list.Flush();
    for (std::thread& worker : workers)
        worker.join();
    // How much the earlier flushes caught depends on timing. After the joins nothing more can
    // arrive, and as Reset is never called this last call must carry all 4 * 200 = 800 ranges.
    list.Flush();
    ASSERT_FALSE(s_FlushListCalls.empty());
    EXPECT_EQ(s_FlushListCalls.back().ranges.size(), size_t(kWorkers * kRangesEach));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
