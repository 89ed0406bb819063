/*
 * Checks the hash table that maps surface handles to their render textures: its hash, its growth
 * by a two-thirds limit, the reuse of deleted buckets, and lookups that run beside a writer. The
 * single-threaded tests compare exact counts or a standard map holding the same entries, while the
 * threaded one can only check that a found value belongs to its key. The last test deals with the
 * process-wide instance, which may already exist when it starts.
 */
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Made-up addresses serve as keys and values because the map treats them as plain pointer values;
// nothing may dereference them.
RenderSurfaceHandle SurfaceAt(uintptr_t address) { return reinterpret_cast<RenderSurfaceHandle>(address); }
RenderTexture* TextureAt(uintptr_t address) { return reinterpret_cast<RenderTexture*>(address); }

TEST(RenderTextureSurfaceMap, HashIsTheKeyTimesTheConstantWithTheLowBitsCleared)
{
    // 0x10 x 1419247029 = 22707952464 = 0x5_497F_DB50: low 32 bits 0x497FDB50, low two bits already 0.
    EXPECT_EQ(RenderTextureSurfaceMap::HashOf(reinterpret_cast<void*>(0x10)), 0x497FDB50u);
    // 1 x 1419247029 = 0x5497_FDB5: the low bits 01 are cleared.
    EXPECT_EQ(RenderTextureSurfaceMap::HashOf(reinterpret_cast<void*>(0x1)), 0x5497FDB4u);
    // Only the low 32 bits of the key count.
    EXPECT_EQ(RenderTextureSurfaceMap::HashOf(reinterpret_cast<void*>(0x700000010ull)), 0x497FDB50u);
}

TEST(RenderTextureSurfaceMap, StartsEmptyAndGrowsTo64Then128AtThe43rdInsert)
{
    RenderTextureSurfaceMap map(kMemRenderer);
    EXPECT_EQ(map.GetBucketCount(), 1u);
    EXPECT_EQ(map.Find(SurfaceAt(0x1000)), nullptr);
    for (uintptr_t i = 1; i <= 42; ++i)
    {
        map.Insert(SurfaceAt(i * 0x40), TextureAt(i * 8));
        EXPECT_EQ(map.GetBucketCount(), 64u) << i;
    }
    // 64 buckets allow 64 * 2 / 3 = 42 used ones, so the 42nd insert takes the last free one and
    // the 43rd doubles the table. The new limit is 85, which leaves 85 - 43 = 42 free.
    EXPECT_EQ(map.GetFreeCount(), 0u);
    map.Insert(SurfaceAt(43 * 0x40), TextureAt(43 * 8));
    EXPECT_EQ(map.GetBucketCount(), 128u);
    EXPECT_EQ(map.GetFreeCount(), 128u * 2 / 3 - 43);
    for (uintptr_t i = 1; i <= 43; ++i)
        EXPECT_EQ(map.Find(SurfaceAt(i * 0x40)), TextureAt(i * 8)) << i;
    // Replacing a value takes no bucket.
    map.Insert(SurfaceAt(0x40), TextureAt(0x999));
    EXPECT_EQ(map.Find(SurfaceAt(0x40)), TextureAt(0x999));
    EXPECT_EQ(map.GetLiveCount(), 43u);
}

TEST(RenderTextureSurfaceMap, RemovedBucketsAreReusedAndTheTableNeverShrinks)
{
    RenderTextureSurfaceMap map(kMemRenderer);
    map.Insert(SurfaceAt(0x100), TextureAt(1));
    // With one of the 42 allowed buckets taken this is 41, and neither the removal nor the
    // re-insert below may change it.
    const uint32_t free = map.GetFreeCount();
    map.Remove(SurfaceAt(0x100));
    EXPECT_EQ(map.Find(SurfaceAt(0x100)), nullptr);
    EXPECT_EQ(map.GetFreeCount(), free) << "a deleted bucket still blocks probes";
    map.Insert(SurfaceAt(0x100), TextureAt(2));
    EXPECT_EQ(map.GetFreeCount(), free) << "the deleted bucket is taken again";
    // 201 entries are far past the limit of 42 for 64 buckets, so the table grows on the way and
    // the entry for 0x100 has to be carried over.
    for (uintptr_t i = 0; i < 200; ++i)
        map.Insert(SurfaceAt(0x2000 + i * 16), TextureAt(i + 1));
    const uint32_t grown = map.GetBucketCount();
    for (uintptr_t i = 0; i < 200; ++i)
        map.Remove(SurfaceAt(0x2000 + i * 16));
    EXPECT_EQ(map.GetBucketCount(), grown);
    EXPECT_EQ(map.Find(SurfaceAt(0x100)), TextureAt(2));
}

TEST(RenderTextureSurfaceMap, AgreesWithAStandardMapOverRandomOperations)
{
    RenderTextureSurfaceMap map(kMemRenderer);
    std::unordered_map<uintptr_t, uintptr_t> reference;
    // The fixed seed makes a failing step repeatable with the same standard library.
    std::mt19937_64 random(78);
    // Keys from a small range so that inserts, removals and re-inserts hit each other.
    std::uniform_int_distribution<uintptr_t> keys(1, 3000);
    std::uniform_int_distribution<int> operation(0, 2);
    for (int step = 0; step < 100000; ++step)
    {
        const uintptr_t key = keys(random) * 16;
        switch (operation(random))
        {
        case 0:
            // The value is different at each step and never null, so a stale entry cannot pass for
            // a fresh one and null can only mean absent.
            map.Insert(SurfaceAt(key), TextureAt(uintptr_t(step) + 1));
            reference[key] = uintptr_t(step) + 1;
            break;
        case 1:
            map.Remove(SurfaceAt(key));
            reference.erase(key);
            break;
        default:
        {
            const auto found = reference.find(key);
            ASSERT_EQ(map.Find(SurfaceAt(key)), found == reference.end() ? nullptr : TextureAt(found->second)) << "step " << step;
        }
        }
    }
    // Equal counts rule out leftover entries, and the loop then looks up each expected one.
    EXPECT_EQ(map.GetLiveCount(), reference.size());
    for (const auto& [key, value] : reference)
        EXPECT_EQ(map.Find(SurfaceAt(key)), TextureAt(value));
}

// Readers and a writer at once (run under ThreadSanitizer with MORIX_SANITIZE=thread): readers
// only ever see a key's absence or its one value.
TEST(RenderTextureSurfaceMap, FourReadersAndAWriterSeeConsistentEntries)
{
    RenderTextureSurfaceMap map(kMemRenderer);
    constexpr uintptr_t kKeys = 500;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
    {
        readers.emplace_back([&map, &done, &wrong, r] {
            uintptr_t i = uintptr_t(r);
            while (!done.load(std::memory_order_acquire))
            {
                // Cycles through the keys 32 to 16000, each reader starting one key further on.
                const uintptr_t key = (i++ % kKeys + 1) * 32;
                RenderTexture* value = map.Find(SurfaceAt(key));
                // Null is allowed, as the writer may not have inserted the key yet or may have
                // just removed it. Each value is its key plus 1, so a value from another entry is
                // caught.
                if (value != nullptr && value != TextureAt(key + 1))
                    wrong.fetch_add(1);
            }
        });
    }
    // The first round also grows the table under the readers, as it starts from an empty map. Each
    // round ends with the odd k removed, so 250 of the 500 entries remain.
    for (int round = 0; round < 20; ++round)
    {
        for (uintptr_t k = 1; k <= kKeys; ++k)
            map.Insert(SurfaceAt(k * 32), TextureAt(k * 32 + 1));
        for (uintptr_t k = 1; k <= kKeys; k += 2)
            map.Remove(SurfaceAt(k * 32));
    }
    done.store(true, std::memory_order_release);
    // The readers hold references to map and both atomics, so they must be joined before these go
    // out of scope.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(map.GetLiveCount(), kKeys / 2);
}

TEST(RenderTextureSurfaceMap, ProcessWideMapIsMadeAndFreedOnce)
{
    const bool existed = RenderTextureSurfaceMap::Instance() != nullptr;
    RenderTextureSurfaceMap::Create();
    RenderTextureSurfaceMap* map = RenderTextureSurfaceMap::Instance();
    ASSERT_NE(map, nullptr);
    RenderTextureSurfaceMap::Create();
    EXPECT_EQ(RenderTextureSurfaceMap::Instance(), map);
    // Only a map made by this test is known to be empty, so the count of 1 is asked of that one
    // alone.
    EXPECT_EQ(map->GetBucketCount(), existed ? map->GetBucketCount() : 1u);
    // A map that was there before is not this test's to free.
    if (!existed)
    {
        RenderTextureSurfaceMap::Destroy();
        EXPECT_EQ(RenderTextureSurfaceMap::Instance(), nullptr);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
