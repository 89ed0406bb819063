/*
 * Compares the CityHash functions with Abseil's internal copy over generated bytes, for the
 * 32-bit, 64-bit and seeded 64-bit forms. The 128-bit forms are checked differently: the unseeded
 * one against the seeded one it must be equal to, and the seeded one for a changed result when a
 * bit of the input or the seed changes. MakeInput is deterministic, so a failing length and salt
 * can be reproduced.
 */
#include "Foundation/Hashing/CityHash.h"

#include <gtest/gtest.h>

#include <absl/hash/internal/city.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Bytes that vary in every bit position, so that a wrong load width or byte order shows.
std::vector<uint8_t> MakeInput(size_t length, uint32_t salt)
{
    // Eight bytes more than asked for, so the buffer is never empty, even for length 0.
    std::vector<uint8_t> bytes(length + 8);
    uint32_t state = 0x9E3779B9u ^ salt;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

const char* AsChars(const uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }

TEST(CityHash, EmptyInputHashesToK2)
{
    // With no bytes to read, the constant comes back unmixed and the pointer, null here, must not
    // be followed.
    EXPECT_EQ(CityHash64(nullptr, 0), 0x9ae16a3b2f90404fULL);
    EXPECT_EQ(CityHash64("", 0), 0x9ae16a3b2f90404fULL);
}

// Every length through the short routines (0-3, 4-8, 9-16, 17-32, 33-64), the 64-byte
// loop and its boundaries, at an aligned and an unaligned start.
TEST(CityHash, SixtyFourAndThirtyTwoBitMatchTheReferenceForLengthsUpTo300)
{
    for (size_t offset : {size_t(0), size_t(3)})
    {
        for (size_t length = 0; length <= 300; ++length)
        {
            // The length doubles as the salt, so each length hashes different bytes and not just a
            // longer prefix of the same ones.
            const std::vector<uint8_t> input = MakeInput(length + offset, static_cast<uint32_t>(length));
            const uint8_t* data = input.data() + offset;
            ASSERT_EQ(CityHash64(data, length), absl::hash_internal::CityHash64(AsChars(data), length))
                << "length " << length << " offset " << offset;
            ASSERT_EQ(CityHash32(data, length), absl::hash_internal::CityHash32(AsChars(data), length))
                << "length " << length << " offset " << offset;
        }
    }
}

TEST(CityHash, SeededFormsMatchTheReference)
{
    // The seeds with the high bits set make the arithmetic on them wrap. The form with a single
    // seed uses only the first of each pair.
    const uint64_t seeds[][2] = {{0, 0}, {1, 2}, {0xFFFFFFFFFFFFFFFFULL, 0x8000000000000000ULL}, {0x0123456789abcdefULL, 42}};
    for (size_t length : {0, 1, 4, 8, 16, 17, 32, 33, 64, 65, 128, 255, 4096})
    {
        const std::vector<uint8_t> input = MakeInput(length, 7);
        for (const auto& seed : seeds)
        {
            EXPECT_EQ(CityHash64WithSeed(input.data(), length, seed[0]),
                      absl::hash_internal::CityHash64WithSeed(AsChars(input.data()), length, seed[0]))
                << "length " << length;
            EXPECT_EQ(CityHash64WithSeeds(input.data(), length, seed[0], seed[1]),
                      absl::hash_internal::CityHash64WithSeeds(AsChars(input.data()), length, seed[0], seed[1]))
                << "length " << length;
        }
    }
}

TEST(CityHash, HighBitBytesAreReadAsSignedInTheShortThirtyTwoBitPath)
{
    // The 0-4 byte routine of the 32-bit hash sign-extends each byte.
    const uint8_t bytes[] = {0x80, 0xFF, 0x7F, 0x01};
    // Length 1 already tells the two readings apart: 0x80 is -128 when signed and 128 when not.
    for (size_t length = 1; length <= 4; ++length)
        EXPECT_EQ(CityHash32(bytes, length), absl::hash_internal::CityHash32(AsChars(bytes), length)) << length;
}

TEST(CityHash, Len0to16AgreesWithTheSixtyFourBitHashOnShortInputs)
{
    const std::vector<uint8_t> input = MakeInput(16, 3);
    // Stops at 16, the last length this routine covers; 17 goes to the next one.
    for (size_t length = 0; length <= 16; ++length)
        EXPECT_EQ(CityHashLen0to16(input.data(), length), CityHash64(input.data(), length)) << length;
}

TEST(CityHash, TheHashOfThreeWordsIsTheHashOfTheirTwelveBytes)
{
    const std::vector<uint8_t> input = MakeInput(12 * 64, 7);
    std::vector<uint32_t> words(input.size() / 4);
    std::memcpy(words.data(), input.data(), input.size());
    // Signed cell coordinates as the collision cache keys them, and the extremes.
    const int32_t cells[][3] = {{0, 0, 0}, {-1, 2, -3}, {INT32_MIN, INT32_MAX, -1}, {7, -2147483647, 65536}};
    for (const auto& cell : cells)
        words.insert(words.end(), {static_cast<uint32_t>(cell[0]), static_cast<uint32_t>(cell[1]), static_cast<uint32_t>(cell[2])});
    for (size_t i = 0; i + 3 <= words.size(); i += 3)
    {
        uint8_t bytes[12];
        // The copy keeps the words' memory order, so the word form must agree with hashing the
        // same twelve bytes where they lie.
        std::memcpy(bytes, &words[i], sizeof(bytes));
        const uint64_t expected = absl::hash_internal::CityHash64(AsChars(bytes), sizeof(bytes));
        EXPECT_EQ(CityHash64OfWords(words[i], words[i + 1], words[i + 2]), expected) << i;
        // Both forms are held against the reference and not only against each other, so an error
        // they shared would still show.
        EXPECT_EQ(CityHash64(bytes, sizeof(bytes)), expected) << i;
    }
}

TEST(CityHash, OneTwentyEightSeedsShortInputsWithK0K1AndLongerOnesWithTheirFirstSixteenBytes)
{
    const std::vector<uint8_t> input = MakeInput(300, 11);
    // Inputs under 16 bytes cannot supply a seed of two 64-bit words, so two fixed constants take
    // its place and all the bytes are hashed.
    for (size_t length : {0, 5, 15})
        EXPECT_EQ(CityHash128(input.data(), length),
                  CityHash128WithSeed(input.data(), length, CityHash128Value{0xc3a5c85c97cb3127ULL, 0xb492b66fbe98f273ULL}));
    // From 16 bytes on, the first 16 become the seed and only the rest is hashed. Length 16 leaves
    // nothing, and 143, 144 and 145 leave 127, 128 and 129, on both sides of the switch to the
    // unrolled loop.
    for (size_t length : {16, 17, 100, 143, 144, 145, 300})
    {
        uint64_t first;
        uint64_t second;
        std::memcpy(&first, input.data(), 8);
        std::memcpy(&second, input.data() + 8, 8);
        // The constant is added to the second word only; the first is used as read.
        EXPECT_EQ(CityHash128(input.data(), length),
                  CityHash128WithSeed(input.data() + 16, length - 16, CityHash128Value{first, second + 0xc3a5c85c97cb3127ULL}));
    }
}

TEST(CityHash, OneTwentyEightDependsOnEveryByteAcrossItsPaths)
{
    // Murmur path below 128 bytes, the unrolled loop from 128, and the 32-byte tail steps.
    for (size_t length : {1, 16, 17, 127, 128, 129, 160, 255, 256, 300})
    {
        std::vector<uint8_t> input = MakeInput(length, 5);
        const CityHash128Value original = CityHash128WithSeed(input.data(), length, CityHash128Value{1, 2});
        // Samples the first, middle and last byte. For length 1 all three are byte 0. Length 0
        // must stay out of the list, since length - 1 would wrap.
        for (size_t position : {size_t(0), length / 2, length - 1})
        {
            // Flips one bit, and the same XOR after the check puts it back, so each position is
            // tried against the original input alone.
            input[position] ^= 0x10;
            EXPECT_NE(CityHash128WithSeed(input.data(), length, CityHash128Value{1, 2}), original)
                << "length " << length << " position " << position;
            input[position] ^= 0x10;
        }
        // The input is intact again here, so only the second seed word differs.
        EXPECT_NE(CityHash128WithSeed(input.data(), length, CityHash128Value{1, 3}), original) << length;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
