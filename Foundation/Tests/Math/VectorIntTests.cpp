/*
 * Checks the type names, field kinds and values that the integer vectors transfer, plus addition
 * and the constants.
 */
#include "Foundation/Math/VectorInt.h"

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(VectorInt, TransferUsesTheStorageTypeNamesAndIntFields)
{
    Vector2Int a(3, -4);
    Vector3Int b(1, 2, -3);
    // One recorder per vector keeps the two field lists apart.
    test::RecordingTransfer transferA, transferB;
    a.Transfer(transferA);
    b.Transfer(transferB);
    EXPECT_EQ(transferA.Names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(transferB.Names(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(transferA.fields[1].kind, "int");
    // Compared with a double, which holds an integer this small exactly.
    EXPECT_EQ(transferB.fields[2].value, -3.0);
    EXPECT_STREQ(Vector2Int::kTypeName, "int2_storage");
    EXPECT_STREQ(Vector3Int::kTypeName, "int3_storage");
    EXPECT_EQ(b + Vector3Int(1, 1, 1), Vector3Int(2, 3, -2));
}
TEST(Vector2Int, ConstantsHoldTheirValuesFromLoad)
{
    EXPECT_EQ(Vector2Int::zero, Vector2Int(0, 0));
    EXPECT_EQ(Vector2Int::one, Vector2Int(1, 1));
}

} // namespace morix
