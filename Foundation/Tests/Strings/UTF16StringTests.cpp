/*
 * Checks who owns the units of a UTF-16 string as it decodes, borrows, copies and takes over
 * buffers, and how it passes text to and from the script runtime. The allocation checks share one
 * pattern: the live count is read first, strings live in an inner scope, and the count must return
 * to its start once that scope has run their destructors. The script-side checks use a hand-laid
 * object and a hook table that stays installed between calls, so the test using it sets and clears
 * it itself.
 */
#include "Foundation/Strings/UTF16String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/ManagedStringAccess.h"

#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint16_t> UnitsOf(const UTF16String& text)
{
    return std::vector<uint16_t>(text.GetUnits(), text.GetUnits() + text.GetLength());
}

TEST(UTF16String, DecodesUTF8IntoAnOwnedAlignedBuffer)
{
    const int64_t before = test::LiveAllocationCount();
    {
        // The ten bytes hold characters of 1, 2, 3 and 4 bytes. The last lies beyond U+FFFF and
        // becomes one 0xFFFD, not a surrogate pair, so four units result.
        UTF16String text("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kMemTest);
        EXPECT_EQ(UnitsOf(text), (std::vector<uint16_t>{0x41, 0xE9, 0x20AC, 0xFFFD}));
        EXPECT_TRUE(text.IsOwned());
        EXPECT_EQ(text.GetLabel(), kMemTest);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(text.GetUnits()) % 16, 0u);
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);

        text.AssignUTF8("second");
        EXPECT_EQ(UnitsOf(text), (std::vector<uint16_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST(UTF16String, EmptyOrMalformedTextGivesTheEmptyString)
{
    const int64_t before = test::LiveAllocationCount();
    // The overlong C0 80 discards the valid "ok" before it too, while the lone lead C3 is a cut
    // sequence that leaves no units. All four rows must also release the buffer holding
    // "previous".
    const char* texts[] = {"", nullptr, "ok\xC0\x80", "\xC3"};
    for (const char* utf8 : texts)
    {
        UTF16String text("previous", kMemUTF16String);
        text.AssignUTF8(utf8);
        EXPECT_EQ(text.GetUnits(), nullptr);
        EXPECT_EQ(text.GetLength(), 0);
        EXPECT_FALSE(text.IsOwned());
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST(UTF16String, CopiesOwnTheirUnitsUnderTheirOwnLabel)
{
    const int64_t before = test::LiveAllocationCount();
    {
        const uint16_t outside[] = {'h', 'i', 0x263A};
        UTF16String borrowed;
        // Borrowing stores the caller's address, so the array has to outlive every use of the
        // borrowed units.
        borrowed.Borrow(outside, 3);
        EXPECT_FALSE(borrowed.IsOwned());
        EXPECT_EQ(borrowed.GetUnits(), outside);

        UTF16String copy(borrowed, kMemTest);
        EXPECT_TRUE(copy.IsOwned());
        EXPECT_NE(copy.GetUnits(), outside);
        EXPECT_EQ(copy.GetLabel(), kMemTest);
        EXPECT_EQ(UnitsOf(copy), UnitsOf(borrowed));

        // Copying onto itself makes a borrowing string own its units.
        borrowed.AssignCopy(borrowed);
        EXPECT_TRUE(borrowed.IsOwned());
        EXPECT_NE(borrowed.GetUnits(), outside);
        EXPECT_EQ(UnitsOf(borrowed), (std::vector<uint16_t>{'h', 'i', 0x263A}));

        UTF16String empty;
        copy.AssignCopy(empty);
        EXPECT_EQ(copy.GetUnits(), nullptr);
        EXPECT_FALSE(copy.IsOwned());
        // The one live buffer belongs to the formerly borrowing string, since copying an empty
        // string released the other one.
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST(UTF16String, TakingOwnershipFreesThePreviousBufferAndLaterTheNewOne)
{
    const int64_t before = test::LiveAllocationCount();
    {
        UTF16String text("old", kMemTest);
        // Once handed over, this buffer belongs to the string and must not be freed here.
        uint16_t* buffer = UTF16String::AllocateUnits(2, kMemTest);
        ASSERT_NE(buffer, nullptr);
        buffer[0] = 'o';
        buffer[1] = 'k';
        text.TakeOwnership(buffer, 2);
        EXPECT_EQ(text.GetUnits(), buffer);
        EXPECT_TRUE(text.IsOwned());
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);
        // A null buffer with length -1 changes nothing: the string keeps its current buffer and
        // still frees it once at the end of the scope.
        text.TakeOwnership(nullptr, -1);
        EXPECT_EQ(text.GetUnits(), buffer);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

// A script-side string laid out by hand: 16 header bytes, the length, the units.
struct FakeManagedString
{
    alignas(8) unsigned char bytes[64] = {};
    // The units start at byte 20 of 64, which leaves room for at most 22 of them.
    explicit FakeManagedString(const std::u16string& units)
    {
        const int32_t length = static_cast<int32_t>(units.size());
        std::memcpy(bytes + 16, &length, sizeof(length));
        std::memcpy(bytes + 20, units.data(), units.size() * 2);
    }
};

// Keeps the text last passed to the hook, and its address doubles as the returned object, so a
// test can recognise both.
std::string s_MadeFrom;
void* FakeNewManagedString(const char* text)
{
    s_MadeFrom = text;
    return &s_MadeFrom;
}
const ManagedStringHooks kFakeStringHooks = {&FakeNewManagedString};

TEST(UTF16String, ScriptSideStringsAreBorrowedOrCopiedInPlace)
{
    const FakeManagedString managed(u"h\u00e9llo");
    UTF16String borrowed;
    borrowed.BorrowManagedString(managed.bytes);
    EXPECT_EQ(borrowed.GetUnits(), reinterpret_cast<const uint16_t*>(managed.bytes + 20));
    EXPECT_EQ(borrowed.GetLength(), 5);
    EXPECT_FALSE(borrowed.IsOwned());
    borrowed.BorrowManagedString(nullptr);
    EXPECT_TRUE(borrowed.IsEmpty());

    const int64_t before = test::LiveAllocationCount();
    {
        UTF16String copy;
        copy.InitFromManagedString(managed.bytes, kMemTest);
        EXPECT_TRUE(copy.IsOwned());
        EXPECT_EQ(copy.GetLabel(), kMemTest);
        ASSERT_EQ(copy.GetLength(), 5);
        EXPECT_EQ(copy.GetUnits()[1], 0xE9);
        // Initialising from null also releases the buffer made by the previous call, which the
        // count below confirms.
        copy.InitFromManagedString(nullptr, kMemTest);
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_FALSE(copy.IsOwned());
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST(UTF16String, ToManagedStringGoesThroughUTF8AndNeedsTheRuntime)
{
    UTF16String text("h\xc3\xa9llo \xe2\x82\xac", kMemTest);
    SetManagedStringHooks(nullptr);
    EXPECT_EQ(text.ToManagedString(), nullptr);
    SetManagedStringHooks(&kFakeStringHooks);
    EXPECT_EQ(text.ToManagedString(), &s_MadeFrom);
    EXPECT_EQ(s_MadeFrom, "h\xc3\xa9llo \xe2\x82\xac");
    // An empty string answers null even while the hooks are installed.
    EXPECT_EQ(UTF16String().ToManagedString(), nullptr);
    SetManagedStringHooks(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
