/*
 * Checks that DescriptorSetCache finds sets by the bytes of their key, calls the creator once per
 * key, grows and drops its table properly and holds up under concurrent misses. The handles are
 * made-up numbers that never reach a driver, so no Vulkan device is needed. KeyNumber makes keys
 * that differ only in one buffer handle, and the fixture's Get sends them through FindOrCreate
 * with CountingCreator, whose counters tell hits from misses. Growth hands the old table to the
 * deferred release queues, so tests that grow the table finish with two release passes.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/Hashing/CityHash.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keys of one layout whose highest binding is 3: binding 1 names "buffer" number n.
DescriptorSetKey KeyNumber(uint64_t n)
{
    DescriptorSetKey key;
    // The key is hashed and compared as raw bytes, so whatever is not set below needs a fixed
    // value first.
    key.Clear();
    key.layout = 0x1234;
    key.mask = 0b10;
    // Covers the infos of bindings 0 to 3. Only binding 1 is filled, but the cleared slots of the
    // other three are compared as well.
    key.compareLength = kDescriptorInfoSize * 4;
    key.types[1] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    key.SetInfo(1, VkDescriptorBufferInfo{reinterpret_cast<VkBuffer>(0x1000 + n), 0, 64});
    return key;
}

// Answers a new fake set per call and counts the calls per key.
struct CountingCreator
{
    // Guards callsByBuffer only; the two counters are atomic because several threads may be in
    // Create at once.
    std::mutex mutex;
    std::map<uint64_t, int> callsByBuffer;
    std::atomic<uint64_t> next{0x500};
    std::atomic<int> calls{0};
    bool fail = false;

    static VkDescriptorSet Create(void* object, const DescriptorSetKey& key)
    {
        CountingCreator& self = *static_cast<CountingCreator*>(object);
        // Counted before the failure check, so a failed creation shows in calls too.
        ++self.calls;
        {
            std::lock_guard<std::mutex> lock(self.mutex);
            ++self.callsByBuffer[reinterpret_cast<uint64_t>(key.GetInfo<VkDescriptorBufferInfo>(1).buffer)];
        }
        if (self.fail)
            return VK_NULL_HANDLE;
        // Counts up from 0x500, so a handle is never null or repeated and tells which creation it
        // came from.
        return reinterpret_cast<VkDescriptorSet>(self.next.fetch_add(1));
    }
};

class DescriptorSetCacheTest : public testing::Test
{
protected:
    void SetUp() override { m_Cache.Create(); }
    VkDescriptorSet Get(uint64_t n) { return m_Cache.FindOrCreate(KeyNumber(n), &CountingCreator::Create, &m_Creator); }

    DescriptorSetCache m_Cache;
    CountingCreator m_Creator;
};

TEST_F(DescriptorSetCacheTest, CreatesOncePerKey)
{
    const VkDescriptorSet first = Get(1);
    EXPECT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(Get(1), first);
    const VkDescriptorSet second = Get(2);
    EXPECT_NE(second, first);
    EXPECT_EQ(Get(2), second);
    EXPECT_EQ(Get(1), first);
    // Five lookups of two keys: three of them were hits.
    EXPECT_EQ(m_Creator.calls, 2);
    EXPECT_EQ(m_Cache.GetSize(), 2u);
    EXPECT_EQ(m_Cache.Find(KeyNumber(1)), first);
    // Find takes no creator, so an unknown key gives null and leaves the cache as it was.
    EXPECT_EQ(m_Cache.Find(KeyNumber(3)), VK_NULL_HANDLE);
}

TEST_F(DescriptorSetCacheTest, OnlyTheComparedBytesMakeTheKey)
{
    const VkDescriptorSet set = Get(1);
    // Past the compare length: the layout handle, mask, types and infos of higher bindings.
    DescriptorSetKey beyond = KeyNumber(1);
    beyond.types[1] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    beyond.mask = 0b11;
    beyond.layout = 0x9999;
    beyond.SetInfo(5, VkDescriptorBufferInfo{reinterpret_cast<VkBuffer>(0x77), 0, 1});
    EXPECT_EQ(m_Cache.FindOrCreate(beyond, &CountingCreator::Create, &m_Creator), set);
    // Within it: binding 3's info.
    DescriptorSetKey within = KeyNumber(1);
    // The mask still names binding 1 alone. Keys are told apart by their bytes, so a difference in
    // an info the mask does not name makes another key.
    within.SetInfo(3, VkDescriptorBufferInfo{reinterpret_cast<VkBuffer>(0x77), 0, 1});
    EXPECT_NE(m_Cache.FindOrCreate(within, &CountingCreator::Create, &m_Creator), set);
    // One creation for the first key and one for the changed binding 3; the key that differs only
    // past the compare length was a hit.
    EXPECT_EQ(m_Creator.calls, 2);
}

TEST_F(DescriptorSetCacheTest, HashesTheComparedBytesUnlessTheKeyBringsItsOwn)
{
    const DescriptorSetKey key = KeyNumber(7);
    // The low 32 bits of the 64-bit hash, taken from the key's first byte on; this needs the infos
    // to lie at the start of the key.
    EXPECT_EQ(DescriptorSetCache::HashKey(key), static_cast<uint32_t>(CityHash64(&key, kDescriptorInfoSize * 4)));
    DescriptorSetKey hashed = key;
    hashed.hash = 0xC0FFEE;
    EXPECT_EQ(DescriptorSetCache::HashKey(hashed), 0xC0FFEEu);
}

TEST_F(DescriptorSetCacheTest, AFailedCreationIsCachedAsNull)
{
    m_Creator.fail = true;
    EXPECT_EQ(Get(1), VK_NULL_HANDLE);
    m_Creator.fail = false;
    // The creator would succeed now but is not asked: a null entry counts as found.
    EXPECT_EQ(Get(1), VK_NULL_HANDLE);
    EXPECT_EQ(m_Creator.calls, 1);
}

TEST_F(DescriptorSetCacheTest, TheSeventeenthKeyGrowsTheTableAndTheOldOneWaitsAFrame)
{
    ASSERT_NE(GetDeferredReleaseQueues(), nullptr) << "the deferred release is made by the start-up pass";
    // Two passes let go of tables that earlier tests retired, so the pending count starts from a
    // steady value.
    ProcessDeferredReleases();
    ProcessDeferredReleases();
    const int pendingBefore = GetRetiredDescriptorSetTablesPendingForTesting();

    std::vector<VkDescriptorSet> sets;
    for (uint64_t n = 0; n < 16; ++n)
        sets.push_back(Get(n));
    const void* table = m_Cache.GetTableForTesting();
    // 16 keys fill exactly half of the 32 buckets, which does not yet make the table grow.
    EXPECT_EQ(m_Cache.GetBucketCount(), 32u);

    sets.push_back(Get(16));
    EXPECT_NE(m_Cache.GetTableForTesting(), table);
    EXPECT_EQ(m_Cache.GetBucketCount(), 64u);
    for (uint64_t n = 0; n < sets.size(); ++n)
        EXPECT_EQ(m_Cache.Find(KeyNumber(n)), sets[n]) << n;
    // 17 creations for 17 keys: the growth moved the sets over and made none of them again.
    EXPECT_EQ(m_Creator.calls, 17);

    // Retired to the next frame: the first pass keeps it, the second frees it.
    EXPECT_EQ(GetRetiredDescriptorSetTablesPendingForTesting(), pendingBefore + 1);
    ProcessDeferredReleases();
    EXPECT_EQ(GetRetiredDescriptorSetTablesPendingForTesting(), pendingBefore + 1);
    ProcessDeferredReleases();
    EXPECT_EQ(GetRetiredDescriptorSetTablesPendingForTesting(), pendingBefore);
}

TEST_F(DescriptorSetCacheTest, RemovedEntriesAreGoneAndDroppedByTheNextCopy)
{
    for (uint64_t n = 0; n < 10; ++n)
        Get(n);
    const uint64_t removedBuffer = 0x1000 + 4;
    std::vector<VkDescriptorSet> freed;
    // Both callbacks are plain function pointers, each with a context pointer of its own. The
    // first picks entries by their key, here the buffer 0x1004 of key 4; the second receives the
    // set of each removed entry.
    const size_t removed = m_Cache.RemoveIf(
        [](const void* argument, const DescriptorSetKey& key) {
            return reinterpret_cast<uint64_t>(key.GetInfo<VkDescriptorBufferInfo>(1).buffer) == *static_cast<const uint64_t*>(argument);
        },
        &removedBuffer, [](void* object, VkDescriptorSet set) { static_cast<std::vector<VkDescriptorSet>*>(object)->push_back(set); },
        &freed);
    EXPECT_EQ(removed, 1u);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(m_Cache.Find(KeyNumber(4)), VK_NULL_HANDLE);
    EXPECT_EQ(m_Cache.GetSize(), 9u);

    // A removed key comes back as a new set; the deleted bucket is not reused in place.
    EXPECT_NE(Get(4), freed[0]);
    // More keys copy the table; the copy holds the live entries only.
    for (uint64_t n = 10; n < 17; ++n)
        Get(n);
    EXPECT_EQ(m_Cache.GetBucketCount(), 64u);
    // 9 entries left after the removal, key 4 again and 7 new keys make 17, one more than half of
    // 32 buckets.
    EXPECT_EQ(m_Cache.GetSize(), 17u);
    for (uint64_t n = 0; n < 17; ++n)
        EXPECT_NE(m_Cache.Find(KeyNumber(n)), VK_NULL_HANDLE) << n;
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

TEST_F(DescriptorSetCacheTest, EightThreadsMissingTogetherCreateEachSetOnce)
{
    constexpr int kThreads = 8;
    constexpr uint64_t kKeys = 200;
    std::atomic<int> ready{0};
    std::vector<std::vector<VkDescriptorSet>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread waits here until all eight have started, so that they miss on the same
            // keys together.
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (uint64_t n = 0; n < kKeys; ++n)
                seen[t].push_back(Get(n));
        });
    // After the joins the creator's map and the seen vectors can be read without the mutex.
    for (std::thread& thread : threads)
        thread.join();

    // 8 x 200 lookups lead to 200 creations.
    EXPECT_EQ(m_Creator.calls, int(kKeys));
    for (const auto& [buffer, calls] : m_Creator.callsByBuffer)
        EXPECT_EQ(calls, 1) << buffer;
    // A thread that loses the race for a key must get the winner's set, so all eight lists are
    // equal.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    for (uint64_t n = 0; n < kKeys; ++n)
        EXPECT_EQ(m_Cache.Find(KeyNumber(n)), seen[0][n]);
    // The tables the growth retired.
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
