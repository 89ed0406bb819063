/*
 * Tests the String class across its three kinds of storage: an inline buffer for up to 15
 * characters, an owned heap buffer, and borrowed outside characters that the string must neither
 * write nor free. Most tests put a string into one of these states, apply one operation, and check
 * text, terminator, capacity and storage together. Allocation counts taken before and after show
 * whether a buffer was reused, replaced or freed. Outside text is mostly held in ReadOnlyText, so
 * that a write into it faults. Labels are followed through copies, moves and swaps, because a heap
 * buffer belongs to the label it was allocated under.
 */
#include "Foundation/Strings/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A plain int after the text would be read either as a label or as a count; it is refused.
static_assert(!std::is_constructible_v<String, const char*, int>);
// A count and a label have types of their own, so a literal count needs a cast at the call, as in
// size_t(5).
static_assert(std::is_constructible_v<String, const char*, size_t>);
static_assert(std::is_constructible_v<String, const char*, MemoryLabelId>);
using test::LiveAllocationCount;
using test::ReadOnlyText;

// Uses the stored length, so a NUL inside the text or a wrong length is not hidden from the
// comparison.
std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

std::string Repeated(size_t count, char first = 'a')
{
    std::string text;
    // Neighbouring characters differ, so a copy that is off by one position does not compare
    // equal. After 26 letters the run starts again: 40 characters are a to z and then a to n.
    for (size_t i = 0; i < count; ++i)
        text.push_back(static_cast<char>(first + i % 26));
    return text;
}

bool IsAligned16(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % 16 == 0; }

// An owned string of the given length and exact capacity.
String OwnedString(size_t length, size_t capacity, MemoryLabel label = kMemString)
{
    const std::string text = Repeated(length);
    String s(text.c_str(), text.size(), label);
    // Reserve sets the capacity exactly, upwards or downwards, but with 15 or less it would put
    // the text inline. Callers that need an owned string must therefore ask for at least 16;
    // OwnedString(0, 20) gives an empty string on the heap.
    s.Reserve(capacity);
    return s;
}

TEST(String, NewStringIsInlineEmptyAndTerminatedUnderStringLabel)
{
    const String s;
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.capacity(), 15u);
    // Even an empty string has a terminator, so c_str() can be read without a check.
    EXPECT_EQ(s.c_str()[0], '\0');
    EXPECT_EQ(s.GetLabel(), kMemString);
    EXPECT_EQ(String(kMemTempAlloc).GetLabel(), kMemTempAlloc);
}

// The limit lies between 15 and 16 characters: 15 plus the terminator fill the inline buffer, and
// 16 take a heap block with a capacity of exactly 16. Capacity never counts the terminator.
TEST(String, ConstructionKeepsUpTo15CharactersInlineAndSizesHeapBuffersExactly)
{
    struct Case
    {
        size_t length;
        bool inlineExpected;
        size_t capacity;
    };
    const Case cases[] = {{0, true, 15}, {1, true, 15}, {15, true, 15}, {16, false, 16}, {40, false, 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::string text = Repeated(c.length);
        // Form 0 finds the length from the terminator, form 1 is given it; both must end in the
        // same storage.
        for (int form = 0; form < 2; ++form)
        {
            // Taken once the reference text exists, so that the difference below shows the
            // string's own block.
            const int64_t before = LiveAllocationCount();
            {
                const String s = form == 0 ? String(text.c_str(), kMemTest) : String(text.c_str(), text.size(), kMemTest);
                EXPECT_EQ(LiveAllocationCount() - before, c.inlineExpected ? 0 : 1);
                EXPECT_EQ(s.IsInline(), c.inlineExpected);
                EXPECT_EQ(s.IsOwned(), !c.inlineExpected);
                EXPECT_EQ(s.capacity(), c.capacity);
                EXPECT_EQ(Text(s), text);
                EXPECT_EQ(s.c_str()[c.length], '\0');
                EXPECT_EQ(s.GetLabel(), kMemTest);
                if (!c.inlineExpected)
                {
                    EXPECT_TRUE(IsAligned16(s.c_str()));
                }
            }
            EXPECT_EQ(LiveAllocationCount(), before);
        }
    }
}

// Every heap buffer must hold capacity characters and the terminator: writing all of them
// stays inside the block (AddressSanitizer reports the first byte past it).
TEST(String, HeapBufferHoldsCapacityCharactersAndTerminatorAndIs16ByteAligned)
{
    // Each entry reaches a heap buffer by a different route, because each route computes the block
    // size and has to add room for the terminator.
    const std::vector<std::pair<const char*, std::function<String()>>> makers = {
        {"constructed", [] { return String(Repeated(16).c_str()); }},
        {"appended past inline",
         [] {
             String s(Repeated(15).c_str());
             s.push_back('x');
             return s;
         }},
        {"reserved",
         [] {
             String s("abc");
             s.Reserve(33);
             return s;
         }},
        {"resized",
         [] {
             String s("abc");
             s.resize(21);
             return s;
         }},
        {"reallocated",
         [] {
             String s(Repeated(20).c_str());
             s.Reserve(70);
             return s;
         }},
        {"made owned",
         [] {
             static const std::string outside = Repeated(18);
             String s = String::Borrow(outside.c_str(), outside.size());
             s.MakeOwned();
             return s;
         }},
    };
    for (const auto& [name, make] : makers)
    {
        SCOPED_TRACE(name);
        String s = make();
        ASSERT_TRUE(s.IsOwned());
        const size_t capacity = s.capacity();
        char* data = s.GetMutableData();
        EXPECT_TRUE(IsAligned16(data));
        for (size_t i = 0; i < capacity; ++i)
            data[i] = 'z';
        // Writing through the data pointer bypasses the string, so the terminator is put back by
        // hand. Its place is index capacity, which makes the block capacity + 1 bytes long.
        data[capacity] = '\0';
        // The string still has its old length. Resizing to the capacity takes in the written
        // characters and must not allocate or clear them.
        s.resize(capacity);
        EXPECT_EQ(Text(s), std::string(capacity, 'z'));
    }
}

// A copy is sized by the length of the source and not by its capacity: 20 characters with room for
// 40 give a copy of capacity 20. Spare room is not handed on.
TEST(String, CopyOfStringIsExactlySizedAndTakesTheSourceLabel)
{
    struct Case
    {
        size_t length;
        size_t capacity;
        bool copyInline;
    };
    // An owned 3-character string with room for 40 copies into the inline buffer.
    const Case cases[] = {{3, 40, true}, {15, 40, true}, {20, 40, false}, {16, 16, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const String source = OwnedString(c.length, c.capacity, kMemTest);
        const String copy(source);
        EXPECT_EQ(Text(copy), Text(source));
        EXPECT_EQ(copy.GetLabel(), kMemTest);
        EXPECT_EQ(copy.IsInline(), c.copyInline);
        EXPECT_EQ(copy.capacity(), c.copyInline ? 15u : c.length);
        EXPECT_NE(copy.c_str(), source.c_str());
    }
}

TEST(String, CopiesAndAssignmentsOfBorrowedStringShareCharactersAndFreeNothing)
{
    const ReadOnlyText outside("borrowed characters of some length");
    const int64_t before = LiveAllocationCount();
    {
        const String borrowed = String::Borrow(outside.c_str(), outside.length(), kMemTest);
        const String copy(borrowed);
        String assigned("short");
        // The string held inline text before; now it points at the outside characters like the
        // source does.
        assigned = borrowed;
        String moved(std::move(assigned));
        // Constructed, assigned and moved copies all hold the same address, so the outside text
        // has to outlive every one of them.
        for (const String* s : std::initializer_list<const String*>{&borrowed, &copy, &moved})
        {
            EXPECT_TRUE(s->IsBorrowed());
            EXPECT_EQ(s->c_str(), outside.c_str());
            EXPECT_EQ(s->length(), outside.length());
            // Capacity equals length for a borrowed string: there is no spare room, so growth
            // always leaves the borrowed characters.
            EXPECT_EQ(s->capacity(), outside.length());
        }
        EXPECT_EQ(copy.GetLabel(), kMemTest);
        EXPECT_EQ(LiveAllocationCount(), before);
    }
    EXPECT_EQ(LiveAllocationCount(), before);
}

TEST(String, AssigningBorrowedStringToOwnedStringFreesTheOwnedBuffer)
{
    const ReadOnlyText outside("outside");
    String s = OwnedString(30, 30);
    const int64_t before = LiveAllocationCount();
    s = String::Borrow(outside.c_str(), outside.length());
    // One block less: the owned buffer is freed and nothing is allocated, since the new text is
    // only pointed at.
    EXPECT_EQ(LiveAllocationCount() - before, -1);
    EXPECT_TRUE(s.IsBorrowed());
    EXPECT_EQ(s.c_str(), outside.c_str());
}

TEST(String, AssignmentKeepsOwnedBufferThatIsLargeEnough)
{
    String s = OwnedString(20, 40);
    const char* buffer = s.c_str();
    const int64_t before = LiveAllocationCount();
    // Three characters would fit inline, yet the string stays in its heap buffer. Assignment does
    // not shrink; Reserve does.
    s = "abc";
    EXPECT_EQ(Text(s), "abc");
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(s.capacity(), 40u);
    EXPECT_EQ(s.c_str(), buffer);
    // This string needs a heap block itself, which is the one extra block counted at the end. Its
    // 40 characters exactly fill the other string's buffer.
    const String longest(Repeated(40).c_str());
    s = longest;
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_EQ(LiveAllocationCount() - before, 1);
}

// Assignment sizes a new buffer by the text alone: an owned string of capacity 20 goes to 33 and
// not to the 40 that doubling would give. All three kinds of storage end in the same owned state.
TEST(String, AssignmentBeyondCapacityTakesExactlySizedBuffer)
{
    struct Case
    {
        const char* name;
        std::function<String()> make;
    };
    const ReadOnlyText outside("tiny");
    const Case cases[] = {
        {"owned", [] { return OwnedString(20, 20); }},
        {"inline", [] { return String("inline"); }},
        {"borrowed", [&] { return String::Borrow(outside.c_str(), outside.length()); }},
    };
    const std::string text = Repeated(33);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = c.make();
        s.AssignChars(text.c_str(), text.size());
        EXPECT_EQ(Text(s), text);
        EXPECT_TRUE(s.IsOwned());
        EXPECT_EQ(s.capacity(), 33u);
    }
    EXPECT_STREQ(outside.c_str(), "tiny");
}

TEST(String, AssigningStringToItselfChangesNothing)
{
    String s = OwnedString(20, 40);
    const char* buffer = s.c_str();
    const String& alias = s;
    // Source and target are one object here, so releasing or clearing the target first would
    // destroy the text to be copied.
    s = alias;
    EXPECT_EQ(Text(s), Repeated(20));
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_EQ(s.capacity(), 40u);
}

// Source and target share one buffer, so the copy must allow overlap. In the case 40, 3, 30
// characters 3 to 32 move to 0 to 29, which a plain memcpy may not do. No new buffer is needed,
// since a part is never longer than the whole.
TEST(String, AssigningPartOfItsOwnTextMovesInPlaceWithoutAllocating)
{
    struct Case
    {
        size_t length;
        size_t offset;
        size_t count;
    };
    const Case cases[] = {
        {11, 6, 5},   // inline tail
        {11, 0, 4},   // inline head: source is the data address itself
        {40, 25, 15}, // owned tail
        {40, 3, 30},  // owned, overlapping move
        {40, 40 - 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.offset << " " << c.count);
        const std::string text = Repeated(c.length);
        String s(text.c_str());
        const char* data = s.c_str();
        const size_t capacity = s.capacity();
        const int64_t before = LiveAllocationCount();
        s.AssignChars(s.c_str() + c.offset, c.count);
        EXPECT_EQ(LiveAllocationCount(), before);
        EXPECT_EQ(Text(s), text.substr(c.offset, c.count));
        EXPECT_EQ(s.c_str(), data);
        EXPECT_EQ(s.capacity(), capacity);
        // The terminator has to follow the shorter text; otherwise the old tail would still be
        // read through c_str().
        EXPECT_EQ(s.c_str()[c.count], '\0');
    }
}

// Assigning characters always gives the string its own copy, even when they come from the text it
// borrows. 5 and 3 characters fit inline, while 18 need the heap.
TEST(String, AssignCharsFromItsBorrowedTextCopiesAndLeavesOutsideUntouched)
{
    struct Case
    {
        size_t offset;
        size_t count;
        bool inlineExpected;
    };
    const Case cases[] = {{2, 5, true}, {0, 3, true}, {1, 18, false}};
    const std::string text = Repeated(20);
    const ReadOnlyText outside(text.c_str());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        String s = String::Borrow(outside.c_str(), outside.length());
        s.AssignChars(s.c_str() + c.offset, c.count);
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_EQ(s.IsInline(), c.inlineExpected);
        EXPECT_EQ(Text(s), text.substr(c.offset, c.count));
        EXPECT_EQ(std::string(outside.c_str()), text);
    }
}

TEST(String, AssigningBorrowedViewOfItsOwnTextCopiesInsteadOfDangling)
{
    struct Case
    {
        size_t length;
        size_t offset;
    };
    const Case cases[] = {{30, 10}, {12, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::string text = Repeated(c.length);
        String s(text.c_str());
        // The view runs to the end of the text, so the string's own terminator ends it, as
        // borrowing requires.
        const String view = String::Borrow(s.c_str() + c.offset, c.length - c.offset);
        // Assigning a borrowed string normally shares its address. Here that address lies in the
        // target's own buffer, which would be freed or overwritten, so the characters are copied.
        // The view is not read afterwards, because the characters under it may have changed.
        s = view;
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_EQ(Text(s), text.substr(c.offset));
    }
}

// Worked through: inline 15 + 1 needs 16 but doubles to 30; empty + 40 needs 40, more than 30;
// owned 20 + 50 needs 70, more than 40. If the text fits, the capacity stays. Leaving the inline
// buffer adds a block, while growing an owned buffer replaces one block by another and changes the
// count by 0.
TEST(String, AppendGrowsToTheLargerOfDoubleCapacityAndNeededLength)
{
    struct Case
    {
        const char* name;
        size_t length;
        size_t capacity; // 15 means inline
        size_t appended;
        size_t expectedCapacity;
        int expectedNewBlocks;
    };
    const Case cases[] = {
        {"inline 15 + 1", 15, 15, 1, 30, 1}, {"empty + 40", 0, 15, 40, 40, 1},     {"inline 5 + 10 fits", 5, 15, 10, 15, 0},
        {"owned 16 + 1", 16, 16, 1, 32, 0},  {"owned 20 + 50", 20, 20, 50, 70, 0}, {"owned with room", 20, 40, 20, 40, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string start = Repeated(c.length);
        String s = c.capacity == 15 ? String(start.c_str()) : OwnedString(c.length, c.capacity);
        const std::string appended = Repeated(c.appended, 'A');
        const int64_t before = LiveAllocationCount();
        s.Append(appended.c_str(), appended.size());
        EXPECT_EQ(LiveAllocationCount() - before, c.expectedNewBlocks);
        EXPECT_EQ(s.capacity(), c.expectedCapacity);
        EXPECT_EQ(Text(s), start + appended);
        // Checked at the new length, which in the rows that fill the buffer is the last byte of
        // the block.
        EXPECT_EQ(s.c_str()[s.length()], '\0');
    }
}

TEST(String, AppendToSelfAfterReallocationDuplicatesText)
{
    for (size_t length : {10u, 15u, 20u})
    {
        SCOPED_TRACE(length);
        const std::string text = Repeated(length);
        String s(text.c_str());
        // Leaves a heap string without spare room, so that the next append must reallocate while
        // its source lies in the old buffer.
        s.Reserve(length < 16 ? 15 : length);
        s.Append(s);
        EXPECT_EQ(Text(s), text + text);
        // Now the source is a part of the string's own text. From lengths 15 and 20 the buffer is
        // full again, 30 of 30 and 40 of 40, so this append reallocates too; from length 10 it
        // fits in 30.
        s.Append(s.c_str() + 2, 3);
        EXPECT_EQ(Text(s), text + text + text.substr(2, 3));
    }
    const ReadOnlyText outside("borrowed text!");
    String borrowed = String::Borrow(outside.c_str(), outside.length());
    // The 14 borrowed characters are both target and source; the doubled text goes to a buffer of
    // the string's own.
    borrowed.Append(borrowed);
    EXPECT_EQ(Text(borrowed), "borrowed text!borrowed text!");
    EXPECT_STREQ(outside.c_str(), "borrowed text!");
}

TEST(String, AppendingNothingLeavesBorrowedStringBorrowed)
{
    const ReadOnlyText outside("outside");
    String s = String::Borrow(outside.c_str(), outside.length());
    const String empty;
    // The count decides, not the text: with 0 characters nothing has to be written, so there is no
    // reason to leave the borrowed storage.
    s.Append("xyz", 0);
    s.AppendCString("");
    s.Append(empty);
    s += "";
    EXPECT_TRUE(s.IsBorrowed());
    EXPECT_EQ(s.c_str(), outside.c_str());
}

// Doubling starts from the capacity of a borrowed string, which is its length, and the result
// decides between inline and heap.
TEST(String, AppendToBorrowedStringMovesIntoOwnStorageAndLeavesOutsideUntouched)
{
    struct Case
    {
        const char* text;
        bool inlineExpected;
        size_t expectedCapacity;
    };
    // 5 + 1 asks for capacity 10, which fits inline; 12 + 1 asks for 24.
    const Case cases[] = {{"abcde", true, 15}, {"abcdefghijkl", false, 24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ReadOnlyText outside(c.text);
        String s = String::Borrow(outside.c_str(), outside.length());
        s.push_back('!');
        EXPECT_EQ(s.IsInline(), c.inlineExpected);
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_EQ(s.capacity(), c.expectedCapacity);
        EXPECT_EQ(Text(s), std::string(c.text) + "!");
        EXPECT_STREQ(outside.c_str(), c.text);
    }
}

TEST(String, PushBackBuildsLongTextWithDoublingCapacity)
{
    String s;
    std::vector<size_t> capacities;
    std::string expected;
    for (int i = 0; i < 100; ++i)
    {
        const char c = static_cast<char>('0' + i % 10);
        s += c;
        expected.push_back(c);
        // Records a capacity only when it changes, so the list shows each growth step once.
        if (capacities.empty() || capacities.back() != s.capacity())
            capacities.push_back(s.capacity());
    }
    EXPECT_EQ(Text(s), expected);
    // Three allocations serve 100 single appends. Growth to the exact length would have needed one
    // for each character after the fifteenth.
    EXPECT_EQ(capacities, (std::vector<size_t>{15, 30, 60, 120}));
}

// Reserve works in both directions: 40 goes down to 25 when asked, with one block replacing the
// other. A request of 15 or less moves the text inline, frees the heap block, and reports 15 even
// if 10 was asked for.
TEST(String, ReserveSetsExactCapacityAndMovesShortTextsInline)
{
    struct Case
    {
        const char* name;
        std::function<String()> make;
        size_t reserve;
        bool inlineExpected;
        size_t expectedCapacity;
        int blockChange;
    };
    const Case cases[] = {
        {"owned 8 to 10", [] { return OwnedString(8, 40); }, 10, true, 15, -1},
        {"owned 8 to 15", [] { return OwnedString(8, 40); }, 15, true, 15, -1},
        {"owned 20 to 100", [] { return OwnedString(20, 20); }, 100, false, 100, 0},
        {"owned 20 shrunk to 25", [] { return OwnedString(20, 40); }, 25, false, 25, 0},
        {"inline to 20", [] { return String("abc"); }, 20, false, 20, 1},
        {"inline to 12", [] { return String("abc"); }, 12, true, 15, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = c.make();
        const std::string text = Text(s);
        const int64_t before = LiveAllocationCount();
        s.Reserve(c.reserve);
        EXPECT_EQ(LiveAllocationCount() - before, c.blockChange);
        EXPECT_EQ(s.IsInline(), c.inlineExpected);
        EXPECT_EQ(s.capacity(), c.expectedCapacity);
        EXPECT_EQ(Text(s), text);
        EXPECT_EQ(s.c_str()[s.length()], '\0');
    }
}

TEST(String, ResizeGrowsToExactlyTheAskedLengthAndTerminates)
{
    String s("abc");
    // An explicit size is taken as it is: 21, where an append would have doubled the inline 15 to
    // 30.
    s.resize(21);
    EXPECT_EQ(s.capacity(), 21u);
    EXPECT_EQ(s.length(), 21u);
    // Only the old characters are compared; the test makes no statement about the 18 new ones.
    EXPECT_EQ(std::string(s.c_str(), 3), "abc");
    EXPECT_EQ(s.c_str()[21], '\0');

    const char* buffer = s.c_str();
    // Shrinking and clearing keep the heap buffer, even though the text would now fit inline, so
    // later growth up to 21 characters needs no allocation.
    s.resize(2);
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(s.c_str(), buffer);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(s.c_str()[0], '\0');
}

// Borrowed characters sit on a read-only page: any write into them faults.
TEST(String, OperationsOnBorrowedStringNeverWriteIntoBorrowedCharacters)
{
    const std::string text = Repeated(20);
    const ReadOnlyText outside(text.c_str());
    struct Case
    {
        const char* name;
        std::function<void(String&)> change;
        std::string expected;
        // Set for the one operation that has nothing to change, resizing to the length the string
        // already has. The others have to end in storage of the string's own.
        bool mayStayBorrowed = false;
    };
    // Shortening is a write too, since the terminator has to go to the new end. Clear and resize
    // must therefore leave the borrowed text, the latter for the heap when more than 15 characters
    // remain.
    const Case cases[] = {
        {"clear", [](String& s) { s.clear(); }, ""},
        {"resize shorter", [](String& s) { s.resize(3); }, text.substr(0, 3)},
        {"resize shorter to heap", [](String& s) { s.resize(17); }, text.substr(0, 17)},
        {"resize to same length", [](String& s) { s.resize(20); }, text, true},
        {"resize longer",
         [](String& s) {
             // The two added characters are filled in by hand, because the text expected
             // afterwards must not depend on what resize puts there.
             s.resize(22);
             s.GetMutableData()[20] = '+';
             s.GetMutableData()[21] = '+';
         },
         text + "++"},
        {"MakeOwned", [](String& s) { s.MakeOwned(); }, text},
        {"indexed write", [](String& s) { s[0] = '#'; }, "#" + text.substr(1)},
        {"writable iteration",
         [](String& s) {
             // Iterating over a non-const string hands out writable characters, so the text must
             // already be in the string's own storage when the loop gets its first pointer, and
             // both ends must lie in that storage.
             for (char& c : s)
                 c = '.';
         },
         std::string(20, '.')},
        {"push_back", [](String& s) { s.push_back('!'); }, text + "!"},
        {"Reserve", [](String& s) { s.Reserve(64); }, text},
        {"assign own tail", [](String& s) { s.AssignChars(s.c_str() + 15, 5); }, text.substr(15)},
        {"assign text", [](String& s) { s = "new"; }, "new"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = String::Borrow(outside.c_str(), outside.length());
        c.change(s);
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(s.c_str()[s.length()], '\0');
        if (!c.mayStayBorrowed)
        {
            // Without this check an operation could give the right text and still point at
            // characters it does not own.
            EXPECT_FALSE(s.IsBorrowed());
        }
        EXPECT_EQ(std::string(outside.c_str()), text);
    }
}

TEST(String, MakeOwnedCopiesBorrowedTextIntoExactStorageAndLeavesOthersAlone)
{
    const ReadOnlyText shortText("short");
    const std::string longText = Repeated(20);
    const ReadOnlyText longOutside(longText.c_str());

    String shortString = String::Borrow(shortText.c_str(), shortText.length());
    // Five characters need no heap block and go into the inline buffer; the 20 below take a block
    // of exactly that capacity.
    shortString.MakeOwned();
    EXPECT_TRUE(shortString.IsInline());
    EXPECT_EQ(Text(shortString), "short");

    String longString = String::Borrow(longOutside.c_str(), longOutside.length());
    longString.MakeOwned();
    EXPECT_TRUE(longString.IsOwned());
    EXPECT_EQ(longString.capacity(), 20u);
    EXPECT_EQ(Text(longString), longText);

    String owned = OwnedString(20, 40);
    const char* buffer = owned.c_str();
    const int64_t before = LiveAllocationCount();
    // Owned and inline strings already have their own storage, so the call does nothing; in
    // particular it does not trim the capacity of 40.
    owned.MakeOwned();
    String inlineString("x");
    inlineString.MakeOwned();
    EXPECT_EQ(LiveAllocationCount(), before);
    EXPECT_EQ(owned.c_str(), buffer);
    EXPECT_EQ(owned.capacity(), 40u);
    EXPECT_TRUE(inlineString.IsInline());
}

TEST(String, LessOrdersByUnsignedBytesWithProperPrefixesFirst)
{
    struct Case
    {
        std::string a;
        std::string b;
        bool less;
    };
    // The byte C3 is 195 unsigned and sorts after 'z', 122; compared as signed char it would be
    // negative and sort first. The last row differs only behind a NUL, so a comparison that stops
    // there would call the texts equal. Its length is given because C text would end at the NUL.
    const Case cases[] = {
        {"ab", "abc", true},      {"abc", "ab", false},
        {"abc", "abd", true},     {"abd", "abc", false},
        {"ab\xC3", "abz", false}, {"abz", "ab\xC3", true},
        {"abc", "abc", false},    {"", "a", true},
        {"", "", false},          {std::string("a\0b", 3), std::string("a\0c", 3), true},
    };
    const ReadOnlyText outside("abc");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a + " < " + c.b);
        const String a(c.a.data(), c.a.size(), kMemTest);
        const String b(c.b.data(), c.b.size());
        EXPECT_EQ(String::Less(a, b), c.less);
        EXPECT_EQ(a < b, c.less);
    }
    // Storage plays no part: a borrowed "abc" equals an owned one in the order.
    const String borrowed = String::Borrow(outside.c_str(), 3);
    ASSERT_TRUE(borrowed.IsBorrowed());
    // Starting from an empty string with a reserved buffer keeps the short text on the heap,
    // because assignment does not move it inline. Built directly, "abc" would be inline.
    String ownedAbc = OwnedString(0, 20, kMemTest);
    ownedAbc = "abc";
    ASSERT_TRUE(ownedAbc.IsOwned());
    EXPECT_FALSE(String::Less(borrowed, ownedAbc));
    EXPECT_FALSE(String::Less(ownedAbc, borrowed));
    EXPECT_FALSE(String::Less(borrowed, String("abc")));
    EXPECT_TRUE(String::Less(borrowed, String("abd")));
}

TEST(String, EqualityComparesTheWholeTextIncludingEmbeddedNuls)
{
    const String withNul("ab\0cd", size_t(5));
    // The C text has length 2 and the string 5; a comparison that stopped at the NUL would find
    // them equal.
    EXPECT_FALSE(withNul == "ab");
    EXPECT_TRUE(withNul == String("ab\0cd", size_t(5)));
    EXPECT_FALSE(withNul == String("ab\0ce", size_t(5)));
    EXPECT_TRUE(String("hello") == "hello");
    // Comparing with a null pointer is allowed and gives false.
    EXPECT_FALSE(String("hello") == static_cast<const char*>(nullptr));
}

TEST(String, MoveTransfersHeapBufferWithoutAllocating)
{
    String source = OwnedString(30, 30, kMemTest);
    const char* buffer = source.c_str();
    const int64_t before = LiveAllocationCount();

    String moved(std::move(source));
    EXPECT_EQ(moved.c_str(), buffer);
    EXPECT_EQ(moved.GetLabel(), kMemTest);
    // The source gave up its buffer and must be a valid empty string again, or both destructors
    // would free the same block.
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(source.IsInline());

    String sameLabel(kMemTest);
    // Source and target have the same label, so the buffer can change hands as it is.
    sameLabel = std::move(moved);
    EXPECT_EQ(sameLabel.c_str(), buffer);
    EXPECT_EQ(LiveAllocationCount(), before);

    // A buffer never changes label: another label copies instead.
    String otherLabel(kMemDefault);
    otherLabel = std::move(sameLabel);
    // The text arrives in a block allocated under the target's label, so that it is later freed
    // under the same label.
    EXPECT_EQ(Text(otherLabel), Repeated(30));
    EXPECT_NE(otherLabel.c_str(), buffer);
    EXPECT_EQ(otherLabel.GetLabel(), kMemDefault);
}

TEST(String, DestructionFreesOnlyOwnedBuffers)
{
    const ReadOnlyText outside("a borrowed text longer than fifteen");
    const int64_t before = LiveAllocationCount();
    {
        String inlineString("inline");
        String owned(Repeated(50).c_str());
        String borrowed = String::Borrow(outside.c_str(), outside.length());
        String assignedOwned(Repeated(20).c_str());
        assignedOwned = borrowed;
        // Of the four strings only the one with 50 characters still owns a block: the first is
        // inline, the third borrows, and the last freed its buffer when the borrowed text was
        // assigned.
        EXPECT_EQ(LiveAllocationCount() - before, 1);
    }
    EXPECT_EQ(LiveAllocationCount(), before);
}

TEST(String, SetLabelMovesOwnedBufferToABlockOfTheNewLabel)
{
    String s = OwnedString(30, 30, kMemDefault);
    const char* buffer = s.c_str();
    const int64_t before = LiveAllocationCount();
    // The text is copied to a new block of the same capacity and the old one is freed, which is
    // why the address changes and the count does not.
    s.SetLabel(kMemTest);
    EXPECT_EQ(s.GetLabel(), kMemTest);
    EXPECT_NE(s.c_str(), buffer);
    EXPECT_EQ(Text(s), Repeated(30));
    EXPECT_EQ(s.capacity(), 30u);
    EXPECT_EQ(LiveAllocationCount(), before);
}

// Labels travel with the texts, so the heap buffer stays under the label it came from. One side is
// inline and has characters to move, not just a pointer.
TEST(String, SwapExchangesTextsAndLabels)
{
    String a("short", kMemTest);
    String b(Repeated(25).c_str(), kMemDefault);
    a.swap(b);
    EXPECT_EQ(Text(a), Repeated(25));
    EXPECT_EQ(a.GetLabel(), kMemDefault);
    EXPECT_EQ(Text(b), "short");
    EXPECT_EQ(b.GetLabel(), kMemTest);
}

TEST(String, BadArgumentsAreLoggedAndLeaveTheStringUnchanged)
{
    struct Case
    {
        const char* name;
        std::function<void(String&)> change;
        const char* message;
    };
    // A refused call has to log its reason and leave the text as it was. In the two overrun rows
    // the source starts at index 8 of a 10-character string, so 2 characters are left where 20 are
    // asked for.
    const Case cases[] = {
        {"null C text", [](String& s) { s = static_cast<const char*>(nullptr); }, "null text"},
        {"null characters", [](String& s) { s.AssignChars(nullptr, 3); }, "null characters"},
        {"null append", [](String& s) { s.Append(nullptr, 2); }, "null characters"},
        {"null C append", [](String& s) { s.AppendCString(nullptr); }, "null text"},
        {"reserve below length", [](String& s) { s.Reserve(4); }, "below the length"},
        {"own text overrun", [](String& s) { s.AssignChars(s.c_str() + 8, 20); }, "run past its end"},
        {"own text append overrun", [](String& s) { s.Append(s.c_str() + 8, 20); }, "run past its end"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row, so a message from an earlier row cannot satisfy this one.
        test::LogCapture capture;
        String s("ten chars!");
        c.change(s);
        EXPECT_EQ(Text(s), "ten chars!");
        EXPECT_TRUE(capture.Contains(c.message)) << c.message;
    }
    test::LogCapture capture;
    // A constructor has no old text to keep, so null input gives an empty string, even with a
    // count of 4.
    EXPECT_TRUE(String(nullptr, size_t(4)).empty());
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).empty());
    // One record for each of the two constructors: the error is reported once and not repeated
    // further down.
    EXPECT_EQ(capture.Records().size(), 2u);
}

TEST(String, BorrowingUnterminatedCharactersCopiesThemWithAnError)
{
    // The fourth character stands where a terminator would be expected, so the check after the 3
    // borrowed ones reads inside the array and finds 'd'.
    const char characters[] = {'a', 'b', 'c', 'd'};
    test::LogCapture capture;
    // Borrowing relies on the outside text having its own terminator, since c_str() returns that
    // address unchanged. Here the string copies the 3 characters and adds a terminator itself.
    const String s = String::Borrow(characters, 3);
    EXPECT_FALSE(s.IsBorrowed());
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(s.c_str()[3], '\0');
    EXPECT_TRUE(capture.Contains("not NUL-terminated"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
