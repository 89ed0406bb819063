/*
 * Pins the fixed label numbers to their names, so that renumbering a row or renaming it fails
 * here. One table of spot checks is read through both name lookups, and loops over the whole range
 * then settle which rows have an empty name and which count as temporary. The last checks tie
 * enumerators to the same numbers, and the custom test fixes where the table ends.
 */
#include "Foundation/Memory/MemoryLabel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One row of the expected table. Rows may be left out, since the checks look up the stored number
// and not the position in the array.
struct LabelCase
{
    MemoryLabel label;
    const char* name;
};

TEST(MemoryLabel, NamesFollowTheFixedNumbering)
{
    const LabelCase cases[] = {
        // clang-format off
        {0, "TempLabels"},      {1, "TempAlloc"},      {2, "TempJobAlloc"},  {3, "TempOverflow"},
        {4, "TempBackgroundJobAlloc"}, {5, "RegularLabels"}, {6, "Default"}, {9, "NewDelete"},
        {11, "Thread"},         {13, "Manager"},       {20, "Texture"},      {51, "BaseObject"},
        {68, "String"},         {70, "DynamicArray"},  {72, "UTF16String"},  {83, "Mnet"},
        {117, "Yaml"},          {119, "MorixConnect"}, {123, "DrivenProperties"}, {125, "WebSocketClient"},
        // clang-format on
        {135, "InvalidAlloc"},
        {143, "CachingManager"},
    };
    for (const LabelCase& c : cases)
    {
        EXPECT_STREQ(GetMemoryLabelName(c.label), c.name) << "label " << c.label;
        EXPECT_STREQ(MemorySystem::GetLabelName(c.label), c.name) << "label " << c.label;
    }
}

TEST(MemoryLabel, EditorOnlyRowsStayUnnamedAndEveryOtherRowIsNamed)
{
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
    {
        // Unnamed rows yield an empty string and not null, which is why strlen can be called on
        // the result.
        const bool unnamed = label == 118 || label == 121 || label == 122 || label == 124;
        EXPECT_EQ(std::strlen(GetMemoryLabelName(label)) == 0, unnamed) << "label " << label;
    }
}

TEST(MemoryLabel, LabelsBeyondTheTableAreCustom)
{
    EXPECT_STREQ(GetMemoryLabelName(144), "Custom");
    // 144 + 511 = 655 is the label of the last of the 512 custom slots, and 143 below is the last
    // fixed row.
    EXPECT_STREQ(GetMemoryLabelName(144 + 511), "Custom");
    EXPECT_TRUE(MemorySystem::IsCustomLabel(144));
    EXPECT_FALSE(MemorySystem::IsCustomLabel(143));
}

TEST(MemoryLabel, OnlyTheFirstFiveLabelsAreTemporary)
{
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
        EXPECT_EQ(IsTemporaryLabel(label), label <= 4) << "label " << label;
}

TEST(MemoryLabel, EnumeratorsMatchTheirRows)
{
    EXPECT_EQ(kMemTempAlloc, 1);
    EXPECT_EQ(kMemNewDelete, 9);
    EXPECT_EQ(kMemString, 68);
    EXPECT_EQ(kMemMorixConnect, 119);
    EXPECT_EQ(kMemCachingManager, 143);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
