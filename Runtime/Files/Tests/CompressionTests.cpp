/*
 * Checks the two factories that make a compressor or a decompressor from a format number. One test
 * walks a table that says, for each number, whether an object or a log message must come back; the
 * other checks the alignment of the objects. What a factory returns goes to the destroy function
 * of its kind, with the same memory label.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/Files/Compression/Compression.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A null message means that nothing may be logged. `decompressorKind` is read only when a
// decompressor is expected, so its 0 in the other rows has no effect.
struct FactoryCase
{
    int32_t type;
    bool compressorExpected;
    const char* compressorMessage;
    bool decompressorExpected;
    int32_t decompressorKind;
    const char* decompressorMessage;
};

// Formats 1 and 3 can be decompressed but not compressed. Format 3 yields a decompressor that
// reports kCompressionLz4, so the reported kind need not equal the number asked for. Format 0
// gives no object and no message either.
const FactoryCase kFactoryCases[] = {
    {0, false, nullptr, false, 0, nullptr},
    {1, false, "Compressing this format (1) is not supported on this platform.", true, kCompressionLzma, nullptr},
    {2, true, nullptr, true, kCompressionLz4, nullptr},
    {3, false, "Compressing this format (3) is not supported on this platform.", true, kCompressionLz4, nullptr},
    {4, false, "Compressing this format (4) is not supported on this platform.", false, 0,
     "Decompressing this format (4) is not supported on this platform."},
    {-1, false, "Compressing this format (-1) is not supported on this platform.", false, 0,
     "Decompressing this format (-1) is not supported on this platform."},
    {63, false, "Compressing this format (63) is not supported on this platform.", false, 0,
     "Decompressing this format (63) is not supported on this platform."},
};

// Comparing whole lists makes a second, unexpected message fail as well as a missing one.
std::vector<std::string> Expected(const char* message)
{
    return message != nullptr ? std::vector<std::string>{message} : std::vector<std::string>{};
}

TEST(Compression, FactoriesAnswerEachTypeWithItsCodecOrOneMessage)
{
    // These are the beginnings of the eight messages in the table, in the order of its rows; keep
    // the two in step.
    test::ExpectedLogRecords expected({"Compressing this format (1) is not supported", "Compressing this format (3) is not supported",
                                       "Compressing this format (4) is not supported", "Decompressing this format (4) is not supported",
                                       "Compressing this format (-1) is not supported", "Decompressing this format (-1) is not supported",
                                       "Compressing this format (63) is not supported", "Decompressing this format (63) is not supported"});
    for (const FactoryCase& c : kFactoryCases)
    {
        SCOPED_TRACE(c.type);
        {
            // Each factory has its own capture in its own block, so a message from the compressor
            // cannot turn up in the comparison for the decompressor.
            test::LogCapture log;
            Compressor* compressor = CreateCompressor(c.type, kMemFile);
            EXPECT_EQ(compressor != nullptr, c.compressorExpected);
            if (compressor != nullptr)
            {
                EXPECT_EQ(compressor->GetCompressionType(), kCompressionLz4);
            }
            EXPECT_EQ(log.Messages(), Expected(c.compressorMessage));
            // Null for a refused format, which the destroy function has to accept.
            DestroyCompressor(compressor, kMemFile);
        }
        {
            test::LogCapture log;
            Decompressor* decompressor = CreateDecompressor(c.type, kMemFile);
            EXPECT_EQ(decompressor != nullptr, c.decompressorExpected);
            if (decompressor != nullptr)
            {
                EXPECT_EQ(decompressor->GetCompressionType(), c.decompressorKind);
            }
            EXPECT_EQ(log.Messages(), Expected(c.decompressorMessage));
            DestroyDecompressor(decompressor, kMemFile);
        }
    }
}

TEST(Compression, FactoryObjectsAreSixteenByteAligned)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemFile);
    Decompressor* lzma = CreateDecompressor(kCompressionLzma, kMemFile);
    Decompressor* lz4 = CreateDecompressor(kCompressionLz4Variant, kMemFile);
    // Null must be ruled out first, because address 0 would pass the checks for a multiple of 16.
    ASSERT_NE(compressor, nullptr);
    ASSERT_NE(lzma, nullptr);
    ASSERT_NE(lz4, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(compressor) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lzma) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lz4) % 16, 0u);
    DestroyCompressor(compressor, kMemFile);
    DestroyDecompressor(lzma, kMemFile);
    DestroyDecompressor(lz4, kMemFile);
    DestroyCompressor(nullptr, kMemFile);
    DestroyDecompressor(nullptr, kMemFile);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
