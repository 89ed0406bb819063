/*
 * Checks the id-to-object table through its public calls. Both tests fill a table out of id order
 * and use Ids to read the ids back by index, so each comparison covers order, uniqueness and size
 * at once. The first test covers insertion and overwriting, the second covers clearing and lookup.
 */
#include "Runtime/Director/ExposedReferenceTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<int32_t> Ids(const ExposedReferenceTable& table)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < table.size(); ++i)
        ids.push_back(table[i].id);
    return ids;
}

TEST(ExposedReferenceTable, KeepsIdsSortedAndUnique)
{
    ExposedReferenceTable table;
    table.SetReferenceInstanceID(5, 50);
    table.SetReferenceInstanceID(1, 10);
    table.SetReferenceInstanceID(3, 30);
    EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 3, 5}));
    // Id 3 is already at index 1, so setting it again replaces its object, 30 becoming 31, and
    // adds no entry.
    table.SetReferenceInstanceID(3, 31);
    EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(table[1].object, 31);
    // Ids are signed: a negative one sorts first.
    table.SetReferenceInstanceID(-7, 70);
    EXPECT_EQ(Ids(table), (std::vector<int32_t>{-7, 1, 3, 5}));
}

TEST(ExposedReferenceTable, ClearMovesLaterEntriesDownAndLookupsFindOnlyExactIds)
{
    ExposedReferenceTable table;
    for (int32_t id : {5, 1, 3})
        table.SetReferenceValue(id, nullptr);
    table.ClearReferenceValue(3);
    EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 5}));
    // Id 2 is absent but would sort between 1 and 5, so clearing it must not remove either
    // neighbour.
    table.ClearReferenceValue(2);
    EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 5}));
    // Starts as true so that the first EXPECT_FALSE proves the lookup writes the flag on a miss.
    bool found = true;
    EXPECT_EQ(table.GetReferenceValue(2, found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(table.GetReferenceValue(9, found), nullptr);
    EXPECT_FALSE(found);
    // A reference set to null stays: found, with no object.
    EXPECT_EQ(table.GetReferenceValue(5, found), nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(table[1].object, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
