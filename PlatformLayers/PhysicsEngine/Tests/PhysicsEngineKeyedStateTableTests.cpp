#include "PlatformLayers/PhysicsEngine/Foundation/KeyedStateTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace MORIX_TEST_LOCAL
{
using physx::engine::KeyedStateTable;

struct Entry
{
    uint64_t key = 0;
    int value = 0;
    std::vector<int> payload; // moved, not copied, when the last entry fills a hole
};

uint64_t PackedKey(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(std::max(a, b)) << 32) | std::min(a, b); }

// Every key of the model is found at a position holding its own state and key, and each position
// belongs to exactly one key.
void ExpectSameAsModel(const KeyedStateTable<Entry>& table, const std::map<uint64_t, int>& model, const char* phase)
{
    ASSERT_EQ(table.size(), model.size()) << phase;
    std::set<uint32_t> positions;
    for (const auto& [key, value] : model)
    {
        const uint32_t position = table.find(key);
        ASSERT_NE(position, KeyedStateTable<Entry>::kNotFound) << phase << " key " << key;
        EXPECT_EQ(table.keyAt(position), key) << phase;
        EXPECT_EQ(table.at(position).key, key) << phase;
        EXPECT_EQ(table.at(position).value, value) << phase;
        EXPECT_EQ(table.at(position).payload.size(), static_cast<size_t>(value % 5)) << phase;
        positions.insert(position);
        // A guess, right or wrong or past the end, finds the same position.
        for (const uint32_t guess : {position, position + 1, position - 1, 0u, table.size(), KeyedStateTable<Entry>::kNotFound})
            EXPECT_EQ(table.findNear(key, guess), position) << phase << " guess " << guess;
    }
    EXPECT_EQ(positions.size(), model.size()) << phase;
    // A key not held is not found at any guess, even where a guess names a held position.
    const uint64_t absent = PackedKey(0xFFFFFF00u, 0xFFFFFF01u);
    for (uint32_t guess = 0; guess <= table.size(); ++guess)
        EXPECT_EQ(table.findNear(absent, guess), KeyedStateTable<Entry>::kNotFound) << phase;
}

// Random inserts, look-ups and removals against an ordered map. The keys are few and packed
// like the scene's (two ids, the larger one high), so runs of probes meet, wrap around the end
// of the index and are broken by removals.
TEST(PhysicsEngineKeyedStateTable, MatchesAnOrderedMapThroughInsertsAndRemovals)
{
    struct Row
    {
        uint32_t ids;
        int operations;
        int insertPercent;
    };
    const Row rows[] = {{6, 400, 60}, {40, 6000, 55}, {40, 6000, 80}, {120, 20000, 50}};
    for (const Row& row : rows)
    {
        std::mt19937 random(row.ids * 31u + static_cast<uint32_t>(row.operations));
        std::uniform_int_distribution<uint32_t> id(0, row.ids - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        KeyedStateTable<Entry> table;
        std::map<uint64_t, int> model;
        for (int op = 0; op < row.operations; ++op)
        {
            const uint64_t key = PackedKey(id(random), id(random));
            if (percent(random) < row.insertPercent)
            {
                bool inserted = false;
                Entry& entry = table.findOrInsert(key, inserted);
                EXPECT_EQ(inserted, model.count(key) == 0) << "key " << key;
                if (inserted)
                {
                    entry.key = key;
                    entry.value = op;
                    entry.payload.assign(static_cast<size_t>(op % 5), op);
                    model[key] = op;
                }
            }
            else if (const uint32_t position = table.find(key); position != KeyedStateTable<Entry>::kNotFound)
            {
                ASSERT_EQ(model.count(key), 1u) << "found a removed key " << key;
                table.removeAt(position);
                model.erase(key);
            }
            else
            {
                EXPECT_EQ(model.count(key), 0u) << "lost key " << key;
            }
        }
        ExpectSameAsModel(table, model, "random");
        // Every possible key of the row: found exactly when the model holds it.
        for (uint32_t hi = 0; hi < row.ids; ++hi)
            for (uint32_t lo = 0; lo <= hi; ++lo)
                EXPECT_EQ(table.find(PackedKey(hi, lo)) != KeyedStateTable<Entry>::kNotFound, model.count(PackedKey(hi, lo)) == 1)
                    << "ids " << hi << ", " << lo;
    }
}

// The walk the scene makes: by position, staying on a removed position, so that every state is
// seen once and the kept ones stay found.
TEST(PhysicsEngineKeyedStateTable, RemovingWhileWalkingSeesEveryStateOnce)
{
    KeyedStateTable<Entry> table;
    std::map<uint64_t, int> model;
    constexpr uint32_t kKeys = 700;
    for (uint32_t i = 0; i < kKeys; ++i)
    {
        bool inserted = false;
        Entry& entry = table.findOrInsert(PackedKey(i, i + 1), inserted);
        ASSERT_TRUE(inserted);
        entry.key = PackedKey(i, i + 1);
        entry.value = static_cast<int>(i);
        entry.payload.assign(i % 5, 1);
        model[entry.key] = entry.value;
    }
    std::vector<int> seen(kKeys, 0);
    for (uint32_t position = 0; position < table.size();)
    {
        const Entry& entry = table.at(position);
        ++seen[static_cast<size_t>(entry.value)];
        if (entry.value % 3 != 1)
        {
            model.erase(entry.key);
            table.removeAt(position);
        }
        else
        {
            ++position;
        }
    }
    for (uint32_t i = 0; i < kKeys; ++i)
    {
        EXPECT_EQ(seen[i], 1) << "state " << i;
        EXPECT_EQ(table.find(PackedKey(i, i + 1)) != KeyedStateTable<Entry>::kNotFound, i % 3 == 1) << "state " << i;
    }
    ExpectSameAsModel(table, model, "walk");
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(PackedKey(1, 2)), KeyedStateTable<Entry>::kNotFound);
    bool inserted = false;
    table.findOrInsert(5, inserted).value = 9;
    EXPECT_TRUE(inserted);
    EXPECT_EQ(table.at(table.find(5)).value, 9);
}
} // namespace MORIX_TEST_LOCAL
