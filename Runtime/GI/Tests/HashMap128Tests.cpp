// HashMap128: lazily sorted keys with values, equal keys kept once, a digest over the keys
// alone (equal to a HashSet128's of the same keys), removals and differences.
#include "Runtime/GI/Enlighten/HashMap128.h"

#include <gtest/gtest.h>

#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Map = HashMap128<int32_t>;

// Copies the keys' first words in the order of the array it is given and sorts nothing, so
// RawEntries() passed here shows the stored order and Entries() the sorted one.
std::vector<uint64_t> FirstWords(const dynamic_array<Map::Entry>& entries)
{
    std::vector<uint64_t> words;
    for (const Map::Entry& entry : entries)
        words.push_back(entry.key.hash1);
    return words;
}

TEST(HashMap128, KeepsOneOfEqualKeysInOrderAndDigestsTheKeysAloneAsTheSetDoes)
{
    Map map;
    HashSet128 set;
    EXPECT_EQ(map.GetDigest(), Hash128()) << "empty";
    for (uint64_t word : {5u, 1u, 9u, 1u, 3u})
    {
        // The words come unsorted and 1 comes twice, with the value 10 both times, so the checks
        // below do not depend on which of the two entries is kept.
        map.Append(Hash128{word, 7}, int32_t(word * 10));
        set.Insert(Hash128{word, 7});
    }
    EXPECT_EQ(FirstWords(map.Entries()), (std::vector<uint64_t>{1, 3, 5, 9}));
    EXPECT_EQ(map.GetDigest(), set.GetDigest());
    // Keys compare first word first, both unsigned.
    Map words;
    // The word ~0 would be -1 and sort first if it were compared as signed. Unsigned, the order is
    // (1, 2), (1, ~0), (~0, 0), whose values are 2, 0, 1.
    words.Append(Hash128{1, ~0ull}, 0);
    words.Append(Hash128{~0ull, 0}, 1);
    words.Append(Hash128{1, 2}, 2);
    EXPECT_EQ(words.Entries()[0].value, 2);
    EXPECT_EQ(words.Entries()[1].value, 0);
    EXPECT_EQ(words.Entries()[2].value, 1);
    ASSERT_NE(map.Find(Hash128{9, 7}), nullptr);
    EXPECT_EQ(map.Find(Hash128{9, 7})->value, 90);
    EXPECT_EQ(map.Find(Hash128{9, 8}), nullptr);
    Map otherValues;
    for (uint64_t word : {1u, 3u, 5u, 9u})
        otherValues.Append(Hash128{word, 7}, -1);
    EXPECT_EQ(otherValues.GetDigest(), map.GetDigest()) << "values take no part";
    HashMap128Difference<int32_t> list;
    EXPECT_EQ(map.Difference(otherValues, list), 0u);
    EXPECT_EQ(list.GetTotalCount(), 0u);
}

TEST(HashMap128, RemoveKeysFillsEachGapWithTheLastEntryFromTheHighestIndexDown)
{
    Map map;
    for (uint64_t word = 0; word < 7; ++word)
        map.Append(Hash128{word, 0}, int32_t(word));
    map.Normalise();
    const Hash128 keys[] = {Hash128{5, 0}, Hash128{2, 0}, Hash128{42, 0}};
    // The keys are neither sorted nor all present: 42 is not in the map and changes nothing.
    map.RemoveKeys(keys, 3);
    // Index 5 takes the last (6), then index 2 the new last (that 6 again).
    EXPECT_EQ(FirstWords(map.RawEntries()), (std::vector<uint64_t>{0, 1, 6, 3, 4}));
    EXPECT_EQ(FirstWords(map.Entries()), (std::vector<uint64_t>{0, 1, 3, 4, 6})) << "normalised at the next read";
    // The read above left the array sorted as 0, 1, 3, 4, 6, so the gap at index 0 is filled with
    // the last entry, 6.
    map.Remove(Hash128{0, 0});
    EXPECT_EQ(FirstWords(map.RawEntries()), (std::vector<uint64_t>{6, 1, 3, 4}));
    map.Remove(Hash128{77, 0});
    EXPECT_EQ(map.Size(), 4u);
}

TEST(HashMap128, DifferenceListsAdditionsWithTheWantedValuesAndRemovalsWithTheirOwn)
{
    struct Case
    {
        std::vector<uint64_t> have, want, added, removed;
    };
    const Case cases[] = {
        {{1, 2, 3}, {2, 3, 4}, {4}, {1}},
        {{}, {5, 6}, {5, 6}, {}},
        {{5, 6}, {}, {}, {5, 6}},
        {{1, 3, 5}, {2, 4}, {2, 4}, {1, 3, 5}},
    };
    for (const Case& c : cases)
    {
        Map have, want;
        HashSet128 wantSet;
        for (uint64_t word : c.have)
            have.Append(Hash128{word, 0}, int32_t(word));
        // The wanted values are the word plus 100 and the own values the word itself, so an
        // entry's value tells which map it was copied from. For {1, 2, 3} against {2, 3, 4}, 4 is
        // added with 104 and 1 removed with 1; 2 and 3 are in neither list although their values
        // differ.
        for (uint64_t word : c.want)
            want.Append(Hash128{word, 0}, int32_t(100 + word)), wantSet.Insert(Hash128{word, 0});
        HashMap128Difference<int32_t> list, setList;
        EXPECT_EQ(have.Difference(want, list), c.added.size() + c.removed.size());
        EXPECT_EQ(FirstWords(list.added), c.added);
        EXPECT_EQ(FirstWords(list.removed), c.removed);
        for (const Map::Entry& entry : list.added)
            EXPECT_EQ(entry.value, int32_t(100 + entry.key.hash1));
        for (const Map::Entry& entry : list.removed)
            EXPECT_EQ(entry.value, int32_t(entry.key.hash1));
        have.Difference(wantSet, setList);
        EXPECT_EQ(FirstWords(setList.added), c.added);
        EXPECT_EQ(FirstWords(setList.removed), c.removed);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
