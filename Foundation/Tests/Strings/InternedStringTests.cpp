/*
 * Checks that a name from the common string table is held as a pointer into that table, with no
 * block of its own, while other text lives in a heap block that copies share by reference count.
 * Many checks compare addresses instead of text, and most tests end by requiring the live
 * allocation count to be back at its starting value. The parameterised tests run with the
 * process-wide name index built and again without it, and expect the same results.
 */
#include "Foundation/Strings/InternedString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/CommonStringTable.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The names are checked with the process-wide index built, as after start-up, and without.
class InternedStringTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The state has to be read before it is changed, because TearDown uses it to restore the
        // index for tests that run later.
        m_HadIndex = GetCommonNameIndex() != nullptr;
        if (GetParam())
            CreateCommonNameIndex();
        else if (m_HadIndex)
            DestroyCommonNameIndex();
    }
    void TearDown() override
    {
        if (m_HadIndex)
            CreateCommonNameIndex();
        else
            DestroyCommonNameIndex();
    }

private:
    bool m_HadIndex = false;
};

INSTANTIATE_TEST_SUITE_P(IndexBuilt, InternedStringTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithIndex" : "BeforeIndex"; });

TEST_P(InternedStringTest, CommonNamesPointIntoTheTableAndCostNothing)
{
    const int64_t before = test::LiveAllocationCount();
    {
        // The std::string puts the text at an address outside the table, so the name has to be
        // matched by content. The check on c_str() then compares addresses.
        const std::string mName("m_Name");
        InternedString name;
        name.Assign(mName.c_str(), kMemTest);
        EXPECT_EQ(name.c_str(), kCommonString_m_Name);
        InternedString other("Transform");
        EXPECT_EQ(other.c_str(), kCommonString_Transform);
        EXPECT_EQ(other.GetReferenceCount(), 0);
        InternedString copy(other);
        EXPECT_TRUE(copy.IsSameAs(other));
        EXPECT_EQ(test::LiveAllocationCount(), before);
        name.Clear();
        EXPECT_EQ(name.c_str(), nullptr);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST_P(InternedStringTest, AnUncommonNameIsOneCountedBlockSharedByCopies)
{
    const int64_t before = test::LiveAllocationCount();
    {
        InternedString name;
        name.Assign("Player Ship", kMemTest);
        ASSERT_NE(name.c_str(), nullptr);
        EXPECT_STREQ(name.c_str(), "Player Ship");
        EXPECT_FALSE(name.IsCommonString());
        EXPECT_EQ(name.GetReferenceCount(), 1);
        EXPECT_EQ(name.GetHeapLabel(), kMemTest);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(name.c_str()) % 16, 8u);
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);

        InternedString copy;
        copy.CopyFrom(name);
        EXPECT_TRUE(copy.IsSameAs(name));
        EXPECT_EQ(name.GetReferenceCount(), 2);
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);

        // The same text assigned separately is a copy of its own.
        InternedString separate("Player Ship");
        EXPECT_FALSE(separate.IsSameAs(name));
        EXPECT_EQ(separate.GetHeapLabel(), kMemString);
        EXPECT_EQ(test::LiveAllocationCount(), before + 2);

        // Dropping the first owner only lowers the count from 2 to 1. The block goes when copy,
        // its last holder, is cleared, which leaves just the block of separate.
        name.Clear();
        EXPECT_EQ(copy.GetReferenceCount(), 1);
        EXPECT_STREQ(copy.c_str(), "Player Ship");
        EXPECT_EQ(test::LiveAllocationCount(), before + 2);
        copy.Clear();
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST_P(InternedStringTest, EmptyTextAndClearToEmptyGiveTheTablesEmptyEntry)
{
    InternedString name;
    // Empty text is a value of its own, distinct from the null pointer that Clear leaves.
    name.Assign("");
    EXPECT_EQ(name.c_str(), kCommonStringEmpty);
    InternedString other("something uncommon");
    other.ClearToEmpty();
    EXPECT_EQ(other.c_str(), kCommonStringEmpty);
    EXPECT_TRUE(other.IsSameAs(name));
}

TEST_P(InternedStringTest, ATableAddressIsKeptAsItIs)
{
    // A text inside the table that is not one of its entries: the tail of "m_GameObject".
    const char* inside = kCommonString_m_GameObject + 2;
    InternedString name;
    // The address alone decides here: a pointer into the table is kept, neither exchanged for
    // another entry nor copied to the heap.
    name.Assign(inside);
    EXPECT_EQ(name.c_str(), inside);
    EXPECT_TRUE(name.IsCommonString());
}

TEST_P(InternedStringTest, AssigningATextFromInsideItsOwnCopyKeepsTheText)
{
    const int64_t before = test::LiveAllocationCount();
    {
        InternedString name("prefix-and-the-rest");
        // The source lies inside the block being replaced, seven characters in, after "prefix-".
        // That block may be released only once the tail has been copied, otherwise the copy would
        // read freed memory.
        name.Assign(name.c_str() + 7);
        EXPECT_STREQ(name.c_str(), "and-the-rest");
        EXPECT_EQ(name.GetReferenceCount(), 1);
        // A tail that is a common name switches to the table.
        InternedString typed("xxint");
        typed.Assign(typed.c_str() + 2);
        EXPECT_EQ(typed.c_str(), kCommonString_int);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST_P(InternedStringTest, CopyingOntoItselfKeepsNameAndCount)
{
    InternedString name("self copy");
    const char* before = name.c_str();
    // name holds the sole reference, so releasing it before adding one would take the count from 1
    // to 0 and free the text still in use.
    name.CopyFrom(name);
    InternedString& alias = name;
    name = alias;
    EXPECT_EQ(name.c_str(), before);
    EXPECT_EQ(name.GetReferenceCount(), 1);
}

TEST_P(InternedStringTest, MovingHandsTheReferenceOver)
{
    const int64_t before = test::LiveAllocationCount();
    {
        InternedString name("moved name");
        InternedString target(std::move(name));
        EXPECT_EQ(name.c_str(), nullptr);
        EXPECT_EQ(target.GetReferenceCount(), 1);
        InternedString other("other name");
        other = std::move(target);
        EXPECT_STREQ(other.c_str(), "moved name");
        // Three objects exist but one block: the move into other also had to release the block of
        // "other name".
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST(InternedString, CopiesMadeAndDroppedOnManyThreadsFreeTheBlockOnce)
{
    const int64_t before = test::LiveAllocationCount();
    {
        InternedString shared("shared between threads", kMemTest);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&shared] {
                for (int i = 0; i < 20000; ++i)
                {
                    // Each round takes two references and drops both, copy through Clear and
                    // second at the end of the scope. Over 4 threads and 20,000 rounds that is
                    // 160,000 of each, and a lost update would leave the count off 1 or free the
                    // block early.
                    InternedString copy(shared);
                    InternedString second;
                    second.CopyFrom(copy);
                    copy.Clear();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(shared.GetReferenceCount(), 1);
        EXPECT_STREQ(shared.c_str(), "shared between threads");
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
