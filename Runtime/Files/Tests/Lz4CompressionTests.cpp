/*
 * Checks LZ4 block compression and decompression for size bounds, round trips and damaged input. A
 * size variable passed by pointer carries two values: the caller puts the available room or input
 * length in, and the call writes the resulting length back. TextBytes and RandomBytes make
 * repeatable input, and Compress turns such input into a block of exact length. The decoding tests
 * then feed that block to the decompressor whole, cut short, or with too little room for the
 * result. Stream calls are expected to be refused, so the rest works on whole blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Files/Compression/Lz4Compression.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Appends numbered lines until there are at least size bytes, then cuts the last line to fit.
// TextBytes(1) is just the letter n, and a size of 0 gives an empty vector.
std::vector<uint8_t> TextBytes(size_t size)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; bytes.size() < size; ++i)
    {
        const std::string line = "node " + std::to_string(i) + " of the block\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(size);
    return bytes;
}

// Keeps the low eight bits of each generator output. The standard fixes the sequence of
// std::mt19937, so a seed gives the same bytes on every run.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& source)
{
    Lz4Compressor compressor;
    std::vector<uint8_t> compressed(compressor.GetMaxCompressedSize(source.size()));
    // Goes in as the room in the buffer and comes back as the length of the block; the resize
    // below relies on that to drop the unused tail.
    uint64_t size = compressed.size();
    EXPECT_TRUE(compressor.Compress(source.data(), source.size(), compressed.data(), &size, 5));
    compressed.resize(size);
    return compressed;
}

// The bound is n + n / 255 + 16 in whole numbers: 254 gives 254 + 0 + 16 = 270, and 255 gives 255
// + 1 + 16 = 272. Above 0x7E000000 the answer is 0, which means too large and must not be used as
// a buffer size.
TEST(Lz4Compression, MaxCompressedSizeFollowsTheBlockBound)
{
    const struct
    {
        uint64_t source;
        uint64_t bound;
    } cases[] = {
        {0, 16},
        {254, 270},
        {255, 272},
        {65536, 65536 + 257 + 16},
        {0x7E000000u, 0x7E000000u + 0x7E000000u / 255 + 16},
        {0x7E000001u, 0},
        {0xFFFFFFFFu, 0},
        // Taken as a 32-bit count.
        {(uint64_t(1) << 32) + 10, 26},
    };
    Lz4Compressor compressor;
    for (const auto& c : cases)
        EXPECT_EQ(compressor.GetMaxCompressedSize(c.source), c.bound) << c.source;
}

TEST(Lz4Compression, RoundTripsTextRandomAndRepeatedBytes)
{
    const std::vector<uint8_t> sources[] = {
        TextBytes(1),
        TextBytes(100000),
        RandomBytes(5000, 7),
        std::vector<uint8_t>(70000, 0xAB),
    };
    Lz4Decompressor decompressor;
    for (const std::vector<uint8_t>& source : sources)
    {
        const std::vector<uint8_t> compressed = Compress(source);
        std::vector<uint8_t> decoded(source.size());
        // The input length is an in-out value too: after success it must still equal the whole
        // block, which shows that no trailing bytes were left unread.
        uint64_t sourceSize = compressed.size();
        uint64_t decodedSize = decoded.size();
        ASSERT_TRUE(decompressor.Decompress(compressed.data(), &sourceSize, decoded.data(), &decodedSize));
        EXPECT_EQ(sourceSize, compressed.size());
        EXPECT_EQ(decodedSize, source.size());
        EXPECT_EQ(decoded, source);
    }
}

TEST(Lz4Compression, CompressIntoTooSmallDestinationFailsWithSizeZero)
{
    const std::vector<uint8_t> source = RandomBytes(4096, 3);
    Lz4Compressor compressor;
    // Random bytes do not shrink, so the source's own size is too little room.
    std::vector<uint8_t> destination(source.size());
    uint64_t size = destination.size();
    EXPECT_FALSE(compressor.Compress(source.data(), source.size(), destination.data(), &size, 0));
    EXPECT_EQ(size, 0u);
}

TEST(Lz4Compression, SizesFromTwoToTheThirtyOneMinusOneAreRefusedUntouched)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    uint8_t byte = 0;
    // The largest signed 32-bit value. The pointers lead to a single byte, so the refusal has to
    // come before any memory is touched, and it leaves the size as it was instead of setting it to
    // 0.
    const uint64_t limit = 2147483647u;

    uint64_t size = 16;
    EXPECT_FALSE(compressor.Compress(&byte, limit, &byte, &size, 0));
    EXPECT_EQ(size, 16u);
    size = limit;
    EXPECT_FALSE(compressor.Compress(&byte, 1, &byte, &size, 0));
    EXPECT_EQ(size, limit);

    uint64_t sourceSize = limit;
    size = 1;
    EXPECT_FALSE(decompressor.Decompress(&byte, &sourceSize, &byte, &size));
    EXPECT_EQ(size, 1u);
    sourceSize = 1;
    size = limit;
    EXPECT_FALSE(decompressor.Decompress(&byte, &sourceSize, &byte, &size));
    EXPECT_EQ(size, limit);
}

// Compressing nothing still gives a block of at least one byte, but decoding it yields zero bytes
// and counts as failure. By result and size alone a caller can't tell this block from a damaged
// one.
TEST(Lz4Compression, BlockThatDecodesToNothingReportsFailure)
{
    const std::vector<uint8_t> compressed = Compress({});
    ASSERT_FALSE(compressed.empty());
    Lz4Decompressor decompressor;
    uint8_t destination[16];
    uint64_t sourceSize = compressed.size();
    uint64_t size = sizeof(destination);
    EXPECT_FALSE(decompressor.Decompress(compressed.data(), &sourceSize, destination, &size));
    EXPECT_EQ(size, 0u);
}

TEST(Lz4Compression, TruncatedOrTooLargeBlocksFailWithoutOverrun)
{
    const std::vector<uint8_t> source = TextBytes(3000);
    const std::vector<uint8_t> compressed = Compress(source);
    Lz4Decompressor decompressor;
    // Every cut of the block, into a destination exactly as large as the data: heap buffers
    // of the exact size let the address sanitizer see any byte read or written past them.
    for (size_t cut = 0; cut < compressed.size(); ++cut)
    {
        std::vector<uint8_t> input(compressed.begin(), compressed.begin() + cut);
        std::vector<uint8_t> decoded(source.size());
        uint64_t sourceSize = input.size();
        uint64_t size = decoded.size();
        // An empty vector may return null from data(), so the cut at 0 passes a valid pointer
        // together with a size of 0.
        const bool ok = decompressor.Decompress(input.empty() ? compressed.data() : input.data(), &sourceSize, decoded.data(), &size);
        // A cut can fall where the shortened block still decodes, so success is allowed, but it
        // must yield fewer than the 3000 source bytes.
        if (ok)
        {
            EXPECT_LT(size, source.size()) << cut;
        }
        else
        {
            EXPECT_EQ(size, 0u);
        }
    }
    // The whole block into a destination one byte short.
    std::vector<uint8_t> shortDestination(source.size() - 1);
    uint64_t sourceSize = compressed.size();
    uint64_t size = shortDestination.size();
    EXPECT_FALSE(decompressor.Decompress(compressed.data(), &sourceSize, shortDestination.data(), &size));
}

TEST(Lz4Compression, HostileBlocksNeverWritePastTheDestination)
{
    // A match whose offset reaches before the start of the output.
    const uint8_t backReference[] = {0x1F, 'a', 0xFF, 0x00, 0x00, 0x00, 0x00};
    // A literal run longer than the input holds.
    const uint8_t longLiterals[] = {0xF0, 0xFF, 0xFF, 0x10, 'x'};
    Lz4Decompressor decompressor;
    for (const auto& block : {std::vector<uint8_t>(std::begin(backReference), std::end(backReference)),
                              std::vector<uint8_t>(std::begin(longLiterals), std::end(longLiterals))})
    {
        std::vector<uint8_t> decoded(64);
        uint64_t sourceSize = block.size();
        uint64_t size = decoded.size();
        EXPECT_FALSE(decompressor.Decompress(block.data(), &sourceSize, decoded.data(), &size));
        EXPECT_EQ(size, 0u);
    }
    std::mt19937 generator(11);
    for (int round = 0; round < 2000; ++round)
    {
        // Blocks are 1 to 64 bytes and destinations 1 to 256. Lengths come from a fixed seed and
        // contents from the round number, so a failing round can be repeated.
        const std::vector<uint8_t> block = RandomBytes(1 + generator() % 64, static_cast<uint32_t>(round));
        std::vector<uint8_t> decoded(1 + generator() % 256);
        uint64_t sourceSize = block.size();
        uint64_t size = decoded.size();
        // Random bytes may happen to form a valid block, so either result is accepted and just the
        // reported size is bounded.
        if (decompressor.Decompress(block.data(), &sourceSize, decoded.data(), &size))
        {
            EXPECT_LE(size, decoded.size());
        }
    }
}

TEST(Lz4Compression, StreamOperationsAreRefused)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    // Must stay null after both refused creations. The calls below, destruction included,
    // therefore run with a null context and have to accept it.
    void* context = nullptr;
    EXPECT_FALSE(compressor.CreateStreamContext(&context, 5));
    EXPECT_FALSE(decompressor.CreateStreamContext(&context));
    EXPECT_EQ(context, nullptr);
    uint8_t buffer[8] = {};
    uint64_t sourceSize = sizeof(buffer);
    uint64_t size = sizeof(buffer);
    EXPECT_FALSE(compressor.CompressStream(context, buffer, &sourceSize, buffer, &size, true));
    EXPECT_FALSE(decompressor.DecompressStream(context, buffer, &sourceSize, buffer, &size, true));
    compressor.DestroyStreamContext(context);
    decompressor.DestroyStreamContext(context);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
