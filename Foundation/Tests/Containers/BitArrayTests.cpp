/*
 * Checks free functions that treat a plain array of 32-bit words as a bit array, where bit i is
 * bit i % 32 of word i / 32. Size arithmetic, single bits and allocation come first, then
 * operations on whole arrays and on bit ranges. The range copies and moves are compared with a
 * slow bit-by-bit model built from SetBit and IsBitSet or from a vector of bools, so those two
 * accessors have to be right for the later results to mean anything.
 */
#include "Foundation/Containers/BitArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Unpacks the words through IsBitSet, so two arrays can be compared bit by bit without relying on
// the range functions under test.
std::vector<bool> ToBools(const uint32_t* words, uint64_t bitCount)
{
    std::vector<bool> bits;
    for (uint64_t i = 0; i < bitCount; ++i)
        bits.push_back(IsBitSet(words, i));
    return bits;
}

// The fixed seed gives the same words on each run, so a failing case can be repeated.
std::vector<uint32_t> RandomWords(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint32_t> words(count);
    for (uint32_t& word : words)
        word = generator();
    return words;
}

TEST(BitArray, WordCountsAroundWordBoundariesAndBeyond32Bits)
{
    struct Case
    {
        uint64_t bits;
        uint64_t words;
    };
    // The count is bits / 32 rounded up. The largest input, 2^64 - 1, gives 2^59 words, so adding
    // 31 before dividing would overflow even in 64 bits.
    const Case cases[] = {
        // clang-format off
        {0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {63, 2}, {64, 2}, {65, 3},
        // clang-format on
        // A 32-bit (n + 31) / 32 wraps to 0 here.
        // clang-format off
        {0xFFFFFFFFull, 0x8000000ull}, {0xFFFFFFE1ull, 0x8000000ull}, {0x100000000ull, 0x8000000ull},
        // clang-format on
        {0x100000001ull, 0x8000001ull},
        {UINT64_MAX, 0x800000000000000ull},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BitArrayWordCount(c.bits), c.words) << c.bits;
        EXPECT_EQ(BitArrayByteSize(c.bits), c.words * 4) << c.bits;
    }
}

TEST(BitArray, BitLayoutIsWordThenLowBitFirst)
{
    uint32_t words[3] = {};
    SetBit(words, 0, true);
    SetBit(words, 31, true);
    SetBit(words, 32, true);
    // Bit 69 is 2 * 32 + 5, so it lands in the third word as 1 << 5.
    SetBit(words, 69, true);
    EXPECT_EQ(words[0], 0x80000001u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 1u << 5);
    SetBit(words, 31, false);
    EXPECT_EQ(words[0], 1u);
}

TEST(BitArray, AllocateClearsAndFreeForgetsThePointer)
{
    // Zero bits need no words, yet the allocation still has to return a non-null, 16-byte aligned
    // pointer.
    for (uint64_t bits : {uint64_t(0), uint64_t(1), uint64_t(33), uint64_t(1000)})
    {
        uint32_t* words = AllocateBitArray(bits, kMemManager);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(words) % 16, 0u);
        for (uint64_t i = 0; i < BitArrayWordCount(bits); ++i)
            EXPECT_EQ(words[i], 0u);
        FreeBitArray(words, kMemManager);
        EXPECT_EQ(words, nullptr);
        // FreeBitArray takes the pointer by reference and nulls it, so this second call gets null
        // and has to accept it.
        FreeBitArray(words, kMemManager);
    }
}

TEST(BitArray, WholeArrayOperationsCoverTheLastPartialWord)
{
    const uint64_t bits = 40; // two words, the second holds 24 bits past the count
    uint32_t target[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t mask[2] = {0x0000FF00u, 0x80000001u};
    // The mask's set bits are cleared in the target. Bit 31 of the second word is bit 63, past the
    // count of 40, and is cleared too: the operation works on whole words.
    ClearBitsOf(mask, bits, target);
    EXPECT_EQ(target[0], 0xFFFF00FFu);
    EXPECT_EQ(target[1], 0x7FFFFFFEu);

    // The third word is a guard: 40 bits take two words, so neither the copy nor the clear may
    // touch it.
    uint32_t copy[3] = {0, 0, 0xABCDu};
    CopyBitArray(target, bits, copy);
    EXPECT_EQ(copy[0], target[0]);
    EXPECT_EQ(copy[1], target[1]);
    EXPECT_EQ(copy[2], 0xABCDu);

    ClearBitArray(copy, bits);
    EXPECT_EQ(copy[0], 0u);
    EXPECT_EQ(copy[1], 0u);
    EXPECT_EQ(copy[2], 0xABCDu);
}

TEST(BitArray, SetBitRangeTouchesOnlyTheRange)
{
    uint32_t words[3] = {};
    // Bits 30 to 65 span three words: the top two bits of the first, all of the second and the low
    // two of the third.
    SetBitRange(words, 30, 36, true);
    EXPECT_EQ(words[0], 0xC0000000u);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_EQ(words[2], 0x3u);
    // Two bits from 31 cross a word boundary, clearing the top bit of the first word and the
    // lowest of the second.
    SetBitRange(words, 31, 2, false);
    EXPECT_EQ(words[0], 0x40000000u);
    EXPECT_EQ(words[1], 0xFFFFFFFEu);
    SetBitRange(words, 0, 0, true);
    EXPECT_EQ(words[0], 0x40000000u);
}

TEST(BitArray, CopyBitRangeMatchesABitByBitCopy)
{
    struct Case
    {
        uint64_t source;
        uint64_t count;
        uint64_t destination;
    };
    // Same position within a word (the whole-word path), different positions, short
    // counts, aligned starts and counts that end inside a word.
    const Case cases[] = {{3, 100, 35}, {3, 100, 4}, {0, 64, 32}, {32, 128, 64}, {5, 63, 37}, {7, 200, 7}, {0, 0, 9}, {31, 65, 63}};
    // Twelve words hold 384 bits, enough for the furthest range in the table, which ends at bit
    // 207.
    const std::vector<uint32_t> source = RandomWords(12, 7);
    for (const Case& c : cases)
    {
        // The destination starts with random bits, not zeros, so the full comparison also catches
        // damage just outside the copied range.
        std::vector<uint32_t> destination = RandomWords(12, 11);
        std::vector<uint32_t> expected = destination;
        for (uint64_t i = 0; i < c.count; ++i)
            SetBit(expected.data(), c.destination + i, IsBitSet(source.data(), c.source + i));
        EXPECT_EQ(CopyBitRange(source.data(), c.source, c.count, destination.data(), c.destination), destination.data());
        EXPECT_EQ(destination, expected) << c.source << " " << c.count << " " << c.destination;
    }
}

TEST(BitArray, MoveBitRangeHandlesOverlapInBothDirections)
{
    struct Case
    {
        uint64_t from;
        uint64_t count;
        uint64_t to;
    };
    // The table covers overlapping moves up (0 to 5) and down (5 to 0), longer ones across words,
    // an empty one and a move onto itself.
    const Case cases[] = {{0, 10, 5}, {5, 10, 0}, {3, 100, 35}, {40, 90, 1}, {10, 0, 20}, {12, 30, 12}};
    const std::vector<uint32_t> original = RandomWords(6, 3);
    for (const Case& c : cases)
    {
        std::vector<uint32_t> words = original;
        std::vector<bool> expected = ToBools(original.data(), 192);
        // The model reads from this snapshot. Reading from expected while writing it would go
        // wrong for 0 to 5, where bit 5 is overwritten before it is read.
        const std::vector<bool> before = expected;
        for (uint64_t i = 0; i < c.count; ++i)
            expected[c.to + i] = before[c.from + i];
        MoveBitRange(words.data(), c.from, c.count, c.to);
        EXPECT_EQ(ToBools(words.data(), 192), expected) << c.from << " " << c.count << " " << c.to;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
