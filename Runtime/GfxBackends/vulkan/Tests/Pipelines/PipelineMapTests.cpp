/*
 * Checks the pipeline map against real pipeline creation: keys that differ only in their variant
 * mask go in, and the handles, the number of creations and the table's size come out. A capture
 * placed in the Vulkan entry points counts creations and can make them fail, so a test can tell a
 * lookup from a second creation. Growth is followed through the table pointer, the bucket count
 * and the number of retired tables, which falls again only when deferred releases are processed.
 * One test reads from eight threads while the main thread inserts.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class PipelineMapTest : public test::PipelineTest
{
protected:
    void SetUp() override
    {
        test::PipelineTest::SetUp();
        m_Capture.emplace();
    }
    // The capture ends first, while the context that owns the entry-point table still exists; the
    // base class goes last for the same reason.
    void TearDown() override
    {
        m_Capture.reset();
        // The retired tables go with the deferred release's passes.
        ProcessDeferredReleases();
        // Two passes, as in the growth test, which expects the pending count to be back down after
        // the second.
        ProcessDeferredReleases();
        test::PipelineTest::TearDown();
    }
    // Keys that differ in the variant mask only.
    PipelineKey KeyWithMask(uint64_t mask)
    {
        PipelineKey key = MakeKey(m_Program);
        key.variantMask = mask;
        return key;
    }
    // Asks for the pipeline and makes it when the key is new, unlike Find, which gets neither
    // device nor render passes and can only look up.
    VkPipeline Get(const PipelineKey& key) { return m_Pipelines.GetOrCreate(key, *m_RenderPasses, m_Device, VK_NULL_HANDLE); }

    // Made once the context exists: creating it fills the entry-point table anew.
    std::optional<test::PipelineCapture> m_Capture;
};

TEST_F(PipelineMapTest, TheSameKeyMakesOnePipeline)
{
    const PipelineKey key = KeyWithMask(0);
    const VkPipeline first = Get(key);
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(Get(key), first);
    EXPECT_EQ(test::PipelineCapture::Captured().size(), 1u);
    EXPECT_EQ(m_Pipelines.GetSize(), 1u);
    EXPECT_EQ(m_Pipelines.Find(key), first);
}

TEST_F(PipelineMapTest, KeysThatDifferInOneMaskByteMakeTwoPipelines)
{
    // The two masks share their low 32 bits and differ only in the top byte, so a hash and
    // comparison that dropped the upper half would return one pipeline for both.
    const VkPipeline low = Get(KeyWithMask(0x0000000000000100ull));
    const VkPipeline high = Get(KeyWithMask(0x0100000000000100ull));
    EXPECT_NE(low, VK_NULL_HANDLE);
    EXPECT_NE(high, VK_NULL_HANDLE);
    EXPECT_NE(low, high);
    EXPECT_EQ(test::PipelineCapture::Captured().size(), 2u);
}

TEST_F(PipelineMapTest, AFailedCreationIsLoggedOnceAndStaysNull)
{
    test::PipelineCapture::FailWith() = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    test::ConsoleCapture console(true);
    const PipelineKey key = KeyWithMask(7);
    EXPECT_EQ(Get(key), VK_NULL_HANDLE);
    // Creation would succeed from here on, so the second null can come only from the failure
    // remembered for this key; the single captured creation confirms it.
    test::PipelineCapture::FailWith() = VK_SUCCESS;
    EXPECT_EQ(Get(key), VK_NULL_HANDLE);
    EXPECT_EQ(test::PipelineCapture::Captured().size(), 1u);
    const std::string text = console.Text();
    // -2 is the value of VK_ERROR_OUT_OF_DEVICE_MEMORY, the result set above.
    const std::string message = "Vulkan: could not create a pipeline object [-2]\n";
    ASSERT_NE(text.find(message), std::string::npos) << text;
    // The search restarts one character past the first match, so a second copy of the message
    // would be found.
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << text;
    // Another key is made as usual.
    EXPECT_NE(Get(KeyWithMask(8)), VK_NULL_HANDLE);
}

TEST_F(PipelineMapTest, GrowthPublishesACopyAndTheOldTableStillFindsItsKeys)
{
    EXPECT_EQ(m_Pipelines.GetBucketCount(), PipelineMap::kInitialBucketCount);
    std::vector<PipelineKey> keys;
    std::vector<VkPipeline> pipelines;
    for (uint64_t i = 0; i < 16; ++i)
    {
        keys.push_back(KeyWithMask(i));
        pipelines.push_back(Get(keys.back()));
    }
    // Taken with 16 keys in 32 buckets. The 17th key doubles the table to 64, so this pointer then
    // names the retired table, which holds the first 16 keys only.
    const void* before = m_Pipelines.GetTableForTesting();
    EXPECT_EQ(m_Pipelines.GetBucketCount(), 32u);
    const int retiredBefore = GetRetiredPipelineTablesPendingForTesting();
    keys.push_back(KeyWithMask(16));
    pipelines.push_back(Get(keys.back()));
    EXPECT_EQ(m_Pipelines.GetBucketCount(), 64u);
    EXPECT_NE(m_Pipelines.GetTableForTesting(), before);
    EXPECT_EQ(GetRetiredPipelineTablesPendingForTesting(), retiredBefore + 1);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(m_Pipelines.Find(keys[i]), pipelines[i]) << i;
        if (i < 16)
        {
            // The old table may be read only until the deferred releases below have run; this
            // check has to stay ahead of them.
            EXPECT_EQ(PipelineMap::FindInTableForTesting(before, keys[i]), pipelines[i]) << i;
        }
    }
    EXPECT_EQ(test::PipelineCapture::Captured().size(), keys.size());
    ProcessDeferredReleases();
    ProcessDeferredReleases();
    EXPECT_EQ(GetRetiredPipelineTablesPendingForTesting(), retiredBefore);
}

TEST_F(PipelineMapTest, ReadersDuringGrowthFindEveryKey)
{
    // 12 keys are in before the readers start, and 40 more make 52. By the counts in the growth
    // test the 17th key, the fifth one added here, already replaces the table under the readers.
    constexpr uint64_t kPresent = 12;
    constexpr uint64_t kAdded = 40;
    std::vector<PipelineKey> keys;
    std::vector<VkPipeline> pipelines;
    for (uint64_t i = 0; i < kPresent; ++i)
    {
        keys.push_back(KeyWithMask(i));
        pipelines.push_back(Get(keys.back()));
    }
    std::atomic<bool> done{false};
    // Readers only count here; the main thread checks the total after joining them.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 8; ++reader)
    {
        readers.emplace_back([&, reader] {
            size_t round = 0;
            // At least 48 rounds, so a reader that starts after the writer has finished still asks
            // for each key four times.
            while (!done.load(std::memory_order_acquire) || round < 4 * kPresent)
            {
                // Readers start at different keys: reader 3 begins at index 3 and wraps to 0 in
                // its tenth round.
                const size_t index = (round++ + size_t(reader)) % kPresent;
                // Get and not Find: a reader that missed a present key would create it again,
                // which the count of captured creations would show as well.
                if (Get(keys[index]) != pipelines[index])
                    mismatches.fetch_add(1);
            }
        });
    }
    std::vector<PipelineKey> added;
    for (uint64_t i = 0; i < kAdded; ++i)
    {
        added.push_back(KeyWithMask(1000 + i));
        // EXPECT and not ASSERT while the readers run: an early return would destroy joinable
        // threads, which ends the process.
        EXPECT_NE(Get(added.back()), VK_NULL_HANDLE);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(m_Pipelines.GetSize(), size_t(kPresent + kAdded));
    EXPECT_EQ(test::PipelineCapture::Captured().size(), size_t(kPresent + kAdded));
    for (const PipelineKey& key : added)
        EXPECT_NE(m_Pipelines.Find(key), VK_NULL_HANDLE);
}

TEST_F(PipelineMapTest, GetGraphicsPipelineGoesThroughTheKeysProgram)
{
    PipelineKey key = KeyWithMask(3);
    const VkPipeline pipeline = GetGraphicsPipeline(key, *m_RenderPasses);
    EXPECT_NE(pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(m_Pipelines.Find(key), pipeline);
    // A program with no map, and below it a key with no program, both give the null handle instead
    // of a pipeline.
    PipelineProgram withoutMap = MakeProgram(false);
    withoutMap.pipelines = nullptr;
    key.program = &withoutMap;
    EXPECT_EQ(GetGraphicsPipeline(key, *m_RenderPasses), VK_NULL_HANDLE);
    key.program = nullptr;
    EXPECT_EQ(GetGraphicsPipeline(key, *m_RenderPasses), VK_NULL_HANDLE);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
