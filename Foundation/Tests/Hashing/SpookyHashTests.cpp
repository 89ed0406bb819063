/*
 * Checks the 128-bit SpookyHash functions against a fixed table and against each other. MakeInput
 * builds a repeatable byte pattern, and the first test hashes it at many lengths and compares both
 * 64-bit halves with stored values. The later tests lean on that anchor: they compare one call
 * with another, for shifted memory, for input fed in pieces through Init, Update and Final, and
 * for hashes chained one into the next. Throughout, the two hash variables carry the seeds into a
 * call and the result out of it, so they must be loaded afresh before each independent hash.
 */
#include "Foundation/Hashing/SpookyHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/Hash128.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One row of the table: a length and two seeds go in, two hash halves must come out. The input
// bytes are not stored, because MakeInput derives them from the length alone.
struct SpookyCase
{
    size_t length;
    uint64_t seed1;
    uint64_t seed2;
    uint64_t hash1;
    uint64_t hash2;
};

// Reference values from an independent SpookyHash V2 build (which also reproduces the
// published test vectors), for the input bytes (i * 7 + 3) & 0xFF.
const SpookyCase kSpookyCases[] = {
    {0, 0x0ULL, 0x0ULL, 0x232706fc6bf50919ULL, 0x8b72ee65b4e851c7ULL},
    {1, 0x0ULL, 0x0ULL, 0x4b87fa4c899cff30ULL, 0x81b68b651a1176a5ULL},
    {2, 0x0ULL, 0x0ULL, 0x87de1bc1920ea120ULL, 0xbb3367a02a17b138ULL},
    {3, 0x0ULL, 0x0ULL, 0x5770d2148ccb1962ULL, 0x130bcab08ad82f45ULL},
    {4, 0x0ULL, 0x0ULL, 0xfd22a0b73e207989ULL, 0x2757e5a7749819a1ULL},
    {5, 0x0ULL, 0x0ULL, 0xb885a13dfe959716ULL, 0x492475b59bc6cd65ULL},
    {7, 0x0ULL, 0x0ULL, 0xa99e9412beb02c42ULL, 0x688a0dbbb53289ebULL},
    {8, 0x0ULL, 0x0ULL, 0x93fa88e896a3c5fdULL, 0xd5695d769aef7819ULL},
    {9, 0x0ULL, 0x0ULL, 0x0a8a835fa235aef0ULL, 0x4721cd530cba0b00ULL},
    {11, 0x0ULL, 0x0ULL, 0xbda337a6dfff4456ULL, 0x4fc72efcea28b077ULL},
    {12, 0x0ULL, 0x0ULL, 0x55c0306fc907b8e3ULL, 0x88580fb4eec096a4ULL},
    {13, 0x0ULL, 0x0ULL, 0x711e5d011841c19cULL, 0xc5a1548a5c57ce39ULL},
    {15, 0x0ULL, 0x0ULL, 0x80ff2557a5f3fce9ULL, 0x9f9124303074ed55ULL},
    {16, 0x0ULL, 0x0ULL, 0x996b234d7cd0c4edULL, 0x8a808f0f205dfad7ULL},
    {17, 0x0ULL, 0x0ULL, 0xe0fdf7e05d4532b1ULL, 0x7eec84bc0a6d79fdULL},
    {31, 0x0ULL, 0x0ULL, 0xb8cc43d889b92e0cULL, 0x833b8c390ccc43c5ULL},
    {32, 0x0ULL, 0x0ULL, 0xe10b9985690e40f4ULL, 0x28554cf193842d36ULL},
    {33, 0x0ULL, 0x0ULL, 0x126b358fac1ab794ULL, 0x7d7471da8cecbd07ULL},
    {47, 0x0ULL, 0x0ULL, 0xc3eb8b9737232ebdULL, 0x0bc3957d311ec26aULL},
    {48, 0x0ULL, 0x0ULL, 0xf091978edcfaf617ULL, 0x918b6eb70dd4be18ULL},
    {63, 0x0ULL, 0x0ULL, 0xca1cae9c64df1f4dULL, 0x50085c8ff26e412dULL},
    {64, 0x0ULL, 0x0ULL, 0x5345591ecf7c6e35ULL, 0x9a9760e466b05a95ULL},
    {95, 0x0ULL, 0x0ULL, 0x0a04c3f05543399dULL, 0xbbb50efe8502cfffULL},
    {96, 0x0ULL, 0x0ULL, 0x1f928ec4e1b51a12ULL, 0x5a481a7089a84595ULL},
    {97, 0x0ULL, 0x0ULL, 0x2700a2ae8303333cULL, 0xc1e96df79b0937d4ULL},
    {143, 0x0ULL, 0x0ULL, 0xf5e9a044ea440e58ULL, 0x4315376b4729a29eULL},
    {191, 0x0ULL, 0x0ULL, 0x5a8b556721e70004ULL, 0xbfbe8ba61a7acb43ULL},
    {192, 0x0ULL, 0x0ULL, 0x4bd5231fc1b3b9cfULL, 0xf70d440762d6f476ULL},
    {193, 0x0ULL, 0x0ULL, 0x898f9ebe5674b3c2ULL, 0xe9529fbaf0941aa2ULL},
    {200, 0x0ULL, 0x0ULL, 0x46897e1d30e09f68ULL, 0x0255641f19d14a6aULL},
    {287, 0x0ULL, 0x0ULL, 0xef60b12696bcb0ecULL, 0x4b891c4440f99a7cULL},
    {288, 0x0ULL, 0x0ULL, 0x70a2ef669478aefbULL, 0x338f2a05aa705160ULL},
    {289, 0x0ULL, 0x0ULL, 0x979e2c0df0d87bf0ULL, 0x946c95c8a2daaf2cULL},
    {300, 0x0ULL, 0x0ULL, 0x5fed2a2acbdfb6a4ULL, 0x11142dfa3d3e2a8cULL},
    {383, 0x0ULL, 0x0ULL, 0x47ee214bcee6a16dULL, 0xe779095b19912d2eULL},
    {384, 0x0ULL, 0x0ULL, 0x6ae62d3d99a56f77ULL, 0xff469e686f266026ULL},
    {385, 0x0ULL, 0x0ULL, 0xc2c77e8f0788293aULL, 0xbaa20c86a4675899ULL},
    {511, 0x0ULL, 0x0ULL, 0x7c19dc57bb373166ULL, 0xa22ea6cb0b336fbbULL},
    {0, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x9650bc819f542799ULL, 0xf0d126948b81e07fULL},
    {1, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x6ade68f26e400c16ULL, 0x457ddd82c25dc1aaULL},
    {2, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x867f80bf70c1032cULL, 0xaa80b8acf503224aULL},
    {3, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x6bd800578c1d9f62ULL, 0x4f3d2d007658e5f3ULL},
    {4, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xc3dc4787d3982c2cULL, 0xd92f2e1f8fafb636ULL},
    {5, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x1e619a8988825c13ULL, 0x38cab722e2ec0ae9ULL},
    {7, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x48feb5ac2ff96eb4ULL, 0x9361e451b8ac9c7fULL},
    {8, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x07a550598fbf32bdULL, 0x476a85d026c13831ULL},
    {9, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x1c56d0a7d7353be7ULL, 0x00c192fce7073634ULL},
    {11, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x235460e9a707e808ULL, 0x667cf41631edf6c5ULL},
    {12, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x78f4f1fae09046d1ULL, 0xb1a45e714e09e182ULL},
    {13, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x8645da0f336a3947ULL, 0x2682973f2fab2381ULL},
    {15, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x360014c17ab22875ULL, 0xd95ceaf8ff2bde85ULL},
    {16, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x2791c3e8eb1cee78ULL, 0xb0f05056d78e2769ULL},
    {17, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xdce0f927bc09dfacULL, 0x4599091b6e36a892ULL},
    {31, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x3704407225c88fbfULL, 0x6767d93025c3fd92ULL},
    {32, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xf9464044804c82e2ULL, 0x3c5cef32d10607aeULL},
    {33, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x21006feb768dc660ULL, 0xabe7efaaa81afea7ULL},
    {47, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x3a11ab2ec1f4cd33ULL, 0x6901c50612b55186ULL},
    {48, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x49036bb128b2b620ULL, 0x4002e65929885330ULL},
    {63, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x67850c3799caff49ULL, 0xf0ab24ce6e010b2fULL},
    {64, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x40388f4e857ce83fULL, 0x0606acd6fc083354ULL},
    {95, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xc8d22aa45aae11edULL, 0xa2d73bb64f524a50ULL},
    {96, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xdbee5a9a02748d45ULL, 0xf41bb2bfd4bb57c2ULL},
    {97, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xf68ccddf8b9dbee3ULL, 0x781895da0d286165ULL},
    {143, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x7a078b78e12fff5aULL, 0x4b70178a18f437b3ULL},
    {191, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x2b384eaed405d0ccULL, 0x5448a02b3b5169ebULL},
    {192, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x1ab0f7a71b553f7dULL, 0x7a88093acaba1f8eULL},
    {193, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xb6622d3b8739037eULL, 0xd5d457611858f34bULL},
    {200, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x5fcb4ccc070c3762ULL, 0xf07d65820dd3de1dULL},
    {287, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xb12f917a864b0c67ULL, 0xf538cadd13c0b9b2ULL},
    {288, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x254c2ab568e7f970ULL, 0xdfc441d8fd14ed08ULL},
    {289, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x6493cdb37bb96b5eULL, 0x638b004b70fd32d7ULL},
    {300, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x9c7fc24ceb776cedULL, 0xe6acf47e978a09baULL},
    {383, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x371ae866a80991f0ULL, 0xc713df5c86665a10ULL},
    {384, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x3e83eeb4dc29e639ULL, 0x69a097e803bed4aeULL},
    {385, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0xde8f83f7798f5063ULL, 0x6bc6e564d64ad248ULL},
    {511, 0x123456789abcdefULL, 0xfedcba9876543210ULL, 0x86e709e6d181e641ULL, 0x4eefa7d586aee8f9ULL},
};

// Builds the input the table was computed for, so a change to this formula invalidates every row.
// The bytes run 3, 10, 17 and so on; index 36 gives 255 and index 37 gives 262, which the mask
// wraps to 6. As 7 is odd, the pattern repeats only after 256 bytes, so two neighbouring 96-byte
// blocks differ and a block read from the wrong offset changes the hash.
std::vector<uint8_t> MakeInput(size_t length)
{
    // With length 0 the vector is empty and its data() may be null, so the zero-length rows also
    // pass a pointer that must not be read.
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    return bytes;
}

TEST(SpookyHash, Hash128MatchesTheReferenceOnBothPathsAndTheirBoundaries)
{
    // Each length appears twice in the table, once with zero seeds and once with non-zero ones.
    // SpookyHash V2 takes its short path below 192 bytes and works in 96-byte blocks from there
    // on, which is why lengths such as 95, 96, 97 and 191, 192, 193 stand side by side.
    for (const SpookyCase& c : kSpookyCases)
    {
        const std::vector<uint8_t> input = MakeInput(c.length);
        // The call overwrites these two with the result, so they are set from the row on every
        // pass; declared outside the loop and not reset, one row's hash would seed the next.
        uint64_t hash1 = c.seed1;
        uint64_t hash2 = c.seed2;
        SpookyHash128(input.data(), c.length, &hash1, &hash2);
        // The seed in the message tells the two rows of one length apart: it prints 0 for the
        // first half of the table.
        EXPECT_EQ(hash1, c.hash1) << "length " << c.length << " seed " << c.seed1;
        EXPECT_EQ(hash2, c.hash2) << "length " << c.length << " seed " << c.seed1;
    }
}

TEST(SpookyHash, EmptyInputWithZeroSeedsGivesThePublishedValue)
{
    uint64_t hash1 = 0;
    uint64_t hash2 = 0;
    // A null pointer is a valid argument when the length is 0, and the result must equal the first
    // row of the table, which reaches the function through an empty vector instead.
    SpookyHash128(nullptr, 0, &hash1, &hash2);
    // The cast keeps the low 32 bits of the first half, which is what SpookyHash's 32-bit variant
    // returns.
    EXPECT_EQ(static_cast<uint32_t>(hash1), 0x6bf50919u);
    EXPECT_EQ(hash1, 0x232706fc6bf50919ULL);
    EXPECT_EQ(hash2, 0x8b72ee65b4e851c7ULL);
}

// Hashes the same bytes from two addresses and expects equal results, so the value may depend on
// the content only, not on how the words are read from memory. Three of the lengths lie below 192
// bytes and two at or above it, which covers both paths.
TEST(SpookyHash, UnalignedInputHashesLikeAlignedInput)
{
    for (size_t length : {15, 33, 191, 192, 300})
    {
        const std::vector<uint8_t> input = MakeInput(length);
        // The vector's storage is aligned for the basic types, so starting 5 bytes in gives an odd
        // address, which no 2, 4 or 8 byte read finds aligned. The extra 5 bytes keep the copy
        // inside the buffer.
        std::vector<uint8_t> shifted(length + 5);
        std::memcpy(shifted.data() + 5, input.data(), length);
        // Both pairs need the same seeds, otherwise the hashes would differ whatever the
        // alignment.
        uint64_t a1 = 1, a2 = 2, b1 = 1, b2 = 2;
        SpookyHash128(input.data(), length, &a1, &a2);
        SpookyHash128(shifted.data() + 5, length, &b1, &b2);
        EXPECT_EQ(a1, b1) << length;
        EXPECT_EQ(a2, b2) << length;
    }
}

TEST(SpookyHash, IncrementalUpdatesMatchOneCallForEverySplit)
{
    // Splits that leave remainders below one block, between one and two blocks, and exact
    // multiples, so every branch of Update and Final runs.
    for (size_t length : {0, 1, 95, 96, 191, 192, 193, 288, 385, 511})
    {
        const std::vector<uint8_t> input = MakeInput(length);
        uint64_t expected1 = 0x0123456789abcdefULL;
        uint64_t expected2 = 0xfedcba9876543210ULL;
        // The single call supplies the expected value, so this test shows agreement between the
        // two interfaces; that the value itself is right rests on the table test.
        SpookyHash128(input.data(), length, &expected1, &expected2);
        // A length of 385 in pieces of 191 arrives as 191, 191 and 3 bytes, while pieces of 1000
        // deliver any of these lengths in one Update. Pieces of 1 and 7 make the state collect
        // many small parts before it has a full block.
        for (size_t pieceSize : {size_t(1), size_t(7), size_t(96), size_t(100), size_t(191), size_t(192), size_t(1000)})
        {
            SpookyHash state;
            state.Init(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
            // For length 0 the loop body does not run, so Final follows Init directly and must
            // still match the hash of empty input. The min cuts the last piece to what is left, as
            // with 192 bytes in pieces of 100, which gives 100 and 92.
            for (size_t start = 0; start < length; start += pieceSize)
                state.Update(input.data() + start, std::min(pieceSize, length - start));
            // The seeds went in through Init, so these start at 0 and are only outputs here.
            uint64_t hash1 = 0;
            uint64_t hash2 = 0;
            state.Final(&hash1, &hash2);
            EXPECT_EQ(hash1, expected1) << "length " << length << " pieces of " << pieceSize;
            EXPECT_EQ(hash2, expected2) << "length " << length << " pieces of " << pieceSize;
        }
    }
}

// Shows that the Hash128 overload reads its argument as the seed and then replaces it with the
// result, by repeating the second step with the two halves passed separately.
TEST(SpookyHash, ChainedHashingSeedsEachValueWithTheRunningHash)
{
    const uint32_t first = 0x11223344u;
    const uint64_t second = 0x5566778899AABBCCULL;

    Hash128 chained;
    SpookyHash128(&first, sizeof(first), chained);
    // The copy must be taken between the two calls, since the second one overwrites the running
    // hash.
    const Hash128 afterFirst = chained;
    SpookyHash128(&second, sizeof(second), chained);

    uint64_t h1 = afterFirst.hash1;
    uint64_t h2 = afterFirst.hash2;
    SpookyHash128(&second, sizeof(second), &h1, &h2);
    EXPECT_EQ(chained.hash1, h1);
    EXPECT_EQ(chained.hash2, h2);

    // Not the hash of the concatenation, and the order matters.
    uint8_t concatenated[12];
    // The two values are copied back to back into 4 + 8 = 12 bytes. A struct holding both would
    // usually have padding between them, and the padding would be hashed too.
    std::memcpy(concatenated, &first, 4);
    std::memcpy(concatenated + 4, &second, 8);
    Hash128 whole;
    SpookyHash128(concatenated, sizeof(concatenated), whole);
    EXPECT_NE(whole, chained);
    // Starts from the same default value as the first chain and feeds the same two values in the
    // other order, so the order is the only difference.
    Hash128 reversed;
    SpookyHash128(&second, sizeof(second), reversed);
    SpookyHash128(&first, sizeof(first), reversed);
    EXPECT_NE(reversed, chained);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
