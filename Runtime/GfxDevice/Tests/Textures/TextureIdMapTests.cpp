/*
 * Checks the map from texture ids to pointers: its hash and probing, the reuse of erased buckets,
 * resizing, iteration, and lookups that run beside a writer. The tests go through Insert, Remove
 * and Find, and some also read the raw table to see where a key sits. An insert that resizes the
 * map puts a new table in place and leaves the old one to the deferred release queues, which free
 * it at the second processing. Tests that resize the map therefore end with two calls of
 * ProcessDeferredReleases.
 */
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes distinct pointers that are only compared and must not be dereferenced: 1 gives 24 and 5
// gives 88. Adding 8 keeps even Value(0) from being null, which the map reads as absent.
void* Value(uintptr_t n) { return reinterpret_cast<void*>(n * 16 + 8); }

// The bucket an id sits in, found by scanning the table.
int64_t BucketOf(const TextureIdMap& map, TextureID id)
{
    const TextureIdMap::Table* table = map.GetTable();
    // Looks at each bucket instead of probing from the hash, so the answer does not depend on the
    // code under test.
    for (uint64_t i = 0; i < table->bucketCount; ++i)
    {
        if (table->buckets[i].key.load() == id)
            return static_cast<int64_t>(i);
    }
    return -1;
}

// The written-out hash is the library's XXH32 of the four bytes with the seed.
TEST(TextureIdMap, HashIsTheLibrarysXxh32)
{
    std::mt19937 random(53);
    for (int i = 0; i < 10000; ++i)
    {
        // Covers the small ids 0 to 15 first, then random ones; the fixed seed makes a failure
        // repeatable.
        const TextureID id = i < 16 ? static_cast<TextureID>(i) : static_cast<TextureID>(random());
        EXPECT_EQ(TextureIdMap::HashKey(id), static_cast<uint32_t>(XXH32(&id, sizeof(id), TextureIdMap::kHashSeed))) << id;
    }
}

// XXH32 of the id's four bytes with the map's seed, computed apart from the library: id 1
// hashes to 0xBF38210F, ids 2 and 9 to 0x53C1A692 and 0x6BC8D3F2 (both bucket 18 of 32).
TEST(TextureIdMap, HashPicksTheFirstBucketAndCollisionsProbeOnward)
{
    EXPECT_EQ(TextureIdMap::HashKey(1), 0xBF38210Fu);
    TextureIdMap map;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    map.Insert(1, Value(1));
    // With 32 buckets the low five bits of the hash pick the bucket: 0xBF38210F ends in 0x0F,
    // which is 15.
    EXPECT_EQ(BucketOf(map, 1), 15);
    // The order matters: id 2 takes bucket 18, so id 9, which hashes there too, has to move on to
    // 19.
    map.Insert(2, Value(2));
    map.Insert(9, Value(9));
    EXPECT_EQ(BucketOf(map, 2), 18);
    EXPECT_EQ(BucketOf(map, 9), 19);
    EXPECT_EQ(map.Find(9), Value(9));
    EXPECT_EQ(map.Find(3), nullptr);
}

TEST(TextureIdMap, FirstRegistrationWinsAndRemovedIdsReuseTheirBucket)
{
    TextureIdMap map;
    std::atomic<void*>* slot = map.Insert(7, Value(7));
    ASSERT_NE(slot, nullptr);
    // The second insert returns the slot that already exists and leaves its value alone, so the 70
    // is dropped.
    EXPECT_EQ(map.Insert(7, Value(70)), slot);
    EXPECT_EQ(map.Find(7), Value(7));
    // Noted before the removal, because the scan cannot find the id once its key is gone.
    const int64_t bucket = BucketOf(map, 7);
    map.Remove(7);
    EXPECT_EQ(map.Find(7), nullptr);
    // The bucket is marked as deleted, not as empty: an empty key would end the probe for an id
    // that had moved past this bucket.
    EXPECT_EQ(map.GetTable()->buckets[bucket].key.load(), TextureIdMap::kDeletedKey);
    map.Remove(12345); // never registered: nothing changes
    EXPECT_EQ(map.GetTable()->deletedCount, 1u);
    map.Insert(7, Value(71));
    EXPECT_EQ(BucketOf(map, 7), bucket);
    EXPECT_EQ(map.Find(7), Value(71));
    EXPECT_EQ(map.GetTable()->deletedCount, 0u);
    // A null value reads as absent.
    map.Insert(8, nullptr);
    EXPECT_EQ(map.Find(8), nullptr);
}

TEST(TextureIdMap, ReservedIdsAreRefusedWithAnError)
{
    TextureIdMap map;
    test::LogCapture log;
    EXPECT_EQ(map.Insert(TextureIdMap::kEmptyKey, Value(1)), nullptr);
    EXPECT_EQ(map.Insert(TextureIdMap::kDeletedKey, Value(1)), nullptr);
    EXPECT_EQ(log.Records().size(), 2u);
    EXPECT_TRUE(log.Contains("reserved"));
    EXPECT_EQ(map.GetLiveCount(), 0u);
    // Free buckets carry this key, so a plain comparison of keys would match one; the lookup must
    // still report nothing.
    EXPECT_EQ(map.Find(TextureIdMap::kEmptyKey), nullptr);
}

TEST(TextureIdMap, GrowsAtTheSeventeenthIdAndFreesTheOldTableAFrameLater)
{
    ASSERT_NE(GetDeferredReleaseQueues(), nullptr);
    TextureIdMap map;
    for (TextureID id = 1; id <= 16; ++id)
        map.Insert(id, Value(id));
    EXPECT_EQ(map.GetBucketCount(), 32u) << "16 ids fit in 32 buckets";
    // Kept across the resize on purpose. It may be read until the second processing below and not
    // after it.
    const TextureIdMap::Table* old = map.GetTable();
    map.Insert(17, Value(17));
    EXPECT_EQ(map.GetBucketCount(), 64u);
    EXPECT_NE(map.GetTable(), old);
    // A reader that held the old table still finds its ids until the release runs.
    EXPECT_EQ(TextureIdMap::FindInTable(old, 5), Value(5));
    ProcessDeferredReleases();
    EXPECT_EQ(TextureIdMap::FindInTable(old, 5), Value(5)) << "released at the second processing, not the first";
    ProcessDeferredReleases();
    for (TextureID id = 1; id <= 17; ++id)
        EXPECT_EQ(map.Find(id), Value(id)) << id;
}

TEST(TextureIdMap, ErasingMostIdsShrinksOnTheNextInsertButNeverBelow32)
{
    TextureIdMap map;
    for (TextureID id = 1; id <= 200; ++id)
        map.Insert(id, Value(id));
    // At most half the buckets may be filled, so 200 ids need at least 400, and the next power of
    // two is 512.
    EXPECT_EQ(map.GetBucketCount(), 512u);
    for (TextureID id = 1; id <= 195; ++id)
        map.Remove(id);
    EXPECT_EQ(map.GetBucketCount(), 512u) << "erasing alone never rebuilds";
    // Six ids are live after this insert, and the table goes from 512 to 32 in a single step.
    map.Insert(1000, Value(1000));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    for (TextureID id = 196; id <= 200; ++id)
        EXPECT_EQ(map.Find(id), Value(id));
    EXPECT_EQ(map.Find(1000), Value(1000));
    for (TextureID id = 196; id <= 200; ++id)
        map.Remove(id);
    // Only two ids are left now, yet the table stays at its smallest size.
    map.Insert(1001, Value(1001));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

TEST(TextureIdMap, IterationSkipsFreeBuckets)
{
    TextureIdMap map;
    for (TextureID id : {3u, 11u, 40u})
        map.Insert(id, Value(id));
    // Leaves a deleted marker, so the iteration has both kinds of free bucket to skip.
    map.Remove(11);
    std::vector<TextureID> seen;
    for (TextureIdMap::Iterator it = map.Begin(); it != map.End(); ++it)
        seen.push_back(it.Key());
    // Iteration follows the buckets and not the order of insertion.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<TextureID>{3, 40}));
}

TEST(TextureIdMap, RandomOperationsAgreeWithAStandardMap)
{
    TextureIdMap map;
    std::unordered_map<TextureID, void*> reference;
    std::mt19937 random(53);
    for (int step = 0; step < 100000; ++step)
    {
        // Only 3000 ids for 100000 steps, so ids are often inserted twice, removed and inserted
        // again.
        const TextureID id = random() % 3000 + 1;
        const uint32_t choice = random() % 10;
        if (choice < 5)
        {
            map.Insert(id, Value(id + step));
            // Like Insert, emplace keeps the value of an id that is present. Adding the step makes
            // repeated values differ, so an overwrite in either container would show up in a
            // lookup.
            reference.emplace(id, Value(id + step));
        }
        else if (choice < 8)
        {
            map.Remove(id);
            reference.erase(id);
        }
        else
        {
            const auto found = reference.find(id);
            ASSERT_EQ(map.Find(id), found != reference.end() ? found->second : nullptr) << "step " << step;
        }
        if (step % 1000 == 0)
            ProcessDeferredReleases();
    }
    EXPECT_EQ(map.GetLiveCount(), reference.size());
    for (const auto& [id, value] : reference)
        EXPECT_EQ(map.Find(id), value);
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

// Readers look up without the mutex while a writer inserts, erases and rebuilds; the tables a
// reader may hold are released only at frame ends, which the writer runs while no reader is
// inside a lookup (as the main loop does after rendering).
TEST(TextureIdMap, ReadersRaceAWriter)
{
    TextureIdMap map;
    for (TextureID id = 1; id <= 64; ++id)
        map.Insert(id, Value(id));
    std::atomic<bool> stop{false};
    std::atomic<int> readersInside{0};
    std::atomic<bool> pauseReaders{false};
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
    {
        readers.emplace_back([&, r] {
            uint32_t id = static_cast<uint32_t>(r);
            while (!stop.load())
            {
                if (pauseReaders.load())
                    continue;
                readersInside.fetch_add(1);
                // Asks again after announcing itself. The writer may have set the pause and seen a
                // count of zero just before the increment; without this second look the reader
                // could enter a table that is being released.
                if (!pauseReaders.load())
                {
                    // Walks through 1 to 64 in a circle, and each thread starts at a different id.
                    id = id % 64 + 1;
                    // Ids 1 to 64 never leave the map and keep their first value.
                    if (map.Find(id) != Value(id))
                        wrongAnswers.fetch_add(1);
                }
                readersInside.fetch_sub(1);
            }
        });
    }
    for (int round = 0; round < 20; ++round)
    {
        // Together with the 64 fixed ids this makes more than 400 live ones, enough to force
        // growth while the readers are looking up.
        for (TextureID id = 1000; id < 1400; ++id)
            map.Insert(id, Value(id));
        for (TextureID id = 1000; id < 1400; ++id)
            map.Remove(id);
        // Erasing never rebuilds, so this insert is what lets the table shrink again in each
        // round.
        map.Insert(5000 + static_cast<TextureID>(round), Value(5));
        pauseReaders.store(true);
        // The pause only stops new lookups; those already running may still hold an old table and
        // have to finish first.
        while (readersInside.load() != 0)
        {
            std::this_thread::yield();
        }
        ProcessDeferredReleases();
        pauseReaders.store(false);
    }
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
