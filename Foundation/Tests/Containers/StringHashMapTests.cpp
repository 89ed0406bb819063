/*
 * Checks a hash map with string keys: how the text is hashed, which forms of a key a lookup
 * accepts, and that entries own their text. Literals, String objects and views with a pointer and
 * a length must lead to the same entry when the text is the same. The longer runs repeat each
 * operation on a std::unordered_map and compare the results. Live allocation counts taken before
 * and after show that erased entries, rebuilds and the destructor release what the strings
 * allocated.
 */
#include "Foundation/Containers/StringHashMap.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <unordered_map>

#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Map = StringHashMap<int>;

TEST(StringHashMap, KeysAreHashedWithSeededXXHash32)
{
    // Published XXH32 values of the empty input and of "abc" with seed 0 check the library;
    // the map uses its own seed.
    EXPECT_EQ(XXH32("", 0, 0), 0x02CC5D05u);
    EXPECT_EQ(XXH32("abc", 3, 0), 0x32D153FFu);
    // HashStringKey gives the full 32-bit hash; only the word stored in the bucket has its two low
    // bits cleared.
    EXPECT_EQ(HashStringKey("abc", 3), XXH32("abc", 3, 0x8F37154Bu));
    Map map;
    map["m_Name"] = 1;
    EXPECT_EQ(map.find("m_Name")->hash, static_cast<uint32_t>(XXH32("m_Name", 6, 0x8F37154Bu)) & ~3u);
}

TEST(StringHashMap, FindOrInsertGivesTheValueAndInsertsEmptyOnes)
{
    const int64_t before = test::LiveAllocationCount();
    {
        StringHashMap<String> map(kMemTest);
        // Both texts are too long to be stored inline, so the allocation count at the end also
        // covers memory owned by keys and values, not just the bucket array.
        map["key that is longer than the inline text"] = String("value that is also longer than inline");
        String& fresh = map["fresh"];
        EXPECT_TRUE(fresh.empty());
        EXPECT_EQ(map.size(), 2u);
        const auto found = map.find(String("key that is longer than the inline text"));
        ASSERT_NE(found, map.end());
        EXPECT_EQ(found->value(), "value that is also longer than inline");
        // The stored key is a String made with the map's own label, although it came from a plain
        // literal.
        EXPECT_EQ(found->key().GetLabel(), kMemTest);
        EXPECT_EQ(map.find(StringKeyView{"fresh", 5}), map.find("fresh"));
        EXPECT_EQ(map.find("fres"), map.end());
        EXPECT_EQ(map.find(""), map.end());
        map[""] = "empty key";
        // A null pointer is looked up as the empty key. That key is an ordinary one: it was absent
        // until the line above added it.
        EXPECT_EQ(map.find(static_cast<const char*>(nullptr))->value(), "empty key");

        EXPECT_TRUE(map.erase("key that is longer than the inline text"));
        EXPECT_FALSE(map.erase("key that is longer than the inline text"));
        EXPECT_EQ(map.size(), 2u);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

// The explicit length keeps the bytes after the NUL. If hashing and comparison stopped there, all
// three keys would read as "a" and share one entry.
TEST(StringHashMap, KeysWithEmbeddedNulsAreDistinct)
{
    Map map;
    map[String("a\0b", size_t(3))] = 1;
    map[String("a\0c", size_t(3))] = 2;
    map["a"] = 3;
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.find(StringKeyView{"a\0b", 3})->value(), 1);
    EXPECT_EQ(map.find(StringKeyView{"a\0c", 3})->value(), 2);
    EXPECT_EQ(map.find("a")->value(), 3);
}

// Compares every entry of the map with the reference.
void ExpectSameEntries(StringHashMap<String>& map, const std::unordered_map<std::string, std::string>& reference)
{
    // Hash maps iterate in different orders, so both sides are sorted first. Texts are read up to
    // their first NUL, so this suits only keys and values without embedded ones.
    std::map<std::string, std::string> iterated;
    for (const auto& bucket : map)
        iterated.emplace(bucket.key().c_str(), bucket.value().c_str());
    const std::map<std::string, std::string> expected(reference.begin(), reference.end());
    EXPECT_EQ(iterated, expected);
}

TEST(StringHashMap, SeededRandomOperationsMatchUnorderedMap)
{
    const int64_t before = test::LiveAllocationCount();
    {
        std::mt19937 random(77);
        StringHashMap<String> map(kMemTest);
        std::unordered_map<std::string, std::string> reference;
        std::uniform_int_distribution<int> choice(0, 99);
        std::uniform_int_distribution<int> keys(0, 3000);
        for (int step = 0; step < 40000; ++step)
        {
            // The 3,001 numbers, with or without the tail, give 6,002 possible keys, few enough
            // for repeated inserts and successful erases. The string is gone after this step, so
            // the map must copy the text it is shown.
            const std::string key = "name/" + std::to_string(keys(random)) + (step % 3 == 0 ? "/with a long tail" : "");
            const int roll = choice(random);
            if (roll < 55)
            {
                const std::string value = "v" + std::to_string(step);
                const auto result = map.insert(StringKeyView{key.data(), key.size()}, String(value.c_str()));
                const auto expected = reference.insert({key, value});
                // A present key keeps its old value in both containers, so the values are compared
                // even when nothing was added.
                ASSERT_EQ(result.second, expected.second);
                ASSERT_EQ(std::string(result.first->value().c_str()), expected.first->second);
            }
            else if (roll < 75)
            {
                const auto found = map.find(String(key.c_str()));
                const auto expected = reference.find(key);
                ASSERT_EQ(found == map.end(), expected == reference.end());
                if (expected != reference.end())
                {
                    ASSERT_EQ(std::string(found->value().c_str()), expected->second);
                }
            }
            else
                ASSERT_EQ(map.erase(key.c_str()), reference.erase(key) == 1);
            ASSERT_EQ(map.size(), reference.size());
        }
        ExpectSameEntries(map, reference);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

// The limit of 64 buckets, 42, is reached with 30 live and 12 deleted entries, so the array
// doubles. The limit of 128, 85, is reached with 30 live and 55 deleted ones, so it does not.
TEST(StringHashMap, ChurnThroughFreshKeysKeepsTheTableSmall)
{
    const int64_t before = test::LiveAllocationCount();
    {
        StringHashMap<String> map(kMemTest);
        std::unordered_map<std::string, std::string> reference;
        // Holds the live keys oldest first, so the front is the next one to erase.
        std::deque<std::string> live;
        for (int step = 0; step < 50000; ++step)
        {
            const std::string key = "fresh key number " + std::to_string(step);
            map[key.c_str()] = String(key.c_str());
            reference[key] = key;
            live.push_back(key);
            if (live.size() > 30)
            {
                ASSERT_TRUE(map.erase(live.front().c_str()));
                reference.erase(live.front());
                live.pop_front();
            }
            ASSERT_EQ(map.size(), reference.size());
        }
        // Thirty live keys double the first 64 buckets once; from then on the deleted
        // buckets dominate and each rebuild keeps the size.
        EXPECT_EQ(map.bucket_count(), 128u);
        ExpectSameEntries(map, reference);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
