/*
 * Checks how an archive's header, block list and directory turn into bytes and back. Small helpers
 * build sample values and the bytes they should produce, and the tests compare writer output with
 * those bytes, feed it to the readers, or cut and corrupt it first. Readers answer with a result
 * code and writers with a bool, so refusals are checked as closely as successes. Reading goes in a
 * fixed order: signature, remaining header fields, then the block information at the offset the
 * header derives. The samples are shared, so changing one also changes the hand-written bytes and
 * sizes expected of it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Compression/Lz4Compression.h"
#include "Runtime/Files/Tests/Fixtures/ArchiveBytes.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = test::ArchiveBytes;

// Spells out the stored header field by field, independently of WriteArchiveHeader, so a mistake
// in the writer cannot hide in the expectation. The two version strings are fixed here and must
// match the default playerVersion and the engineVersion set in MakeHeader, or the byte comparisons
// fail.
Bytes HeaderBytes(const std::string& signature, uint32_t version, uint64_t total, uint32_t stored, uint32_t uncompressed, uint32_t flags)
{
    Bytes bytes;
    bytes.Text(signature).U32(version).Text("5.x.x").Text("2026.1.0f1").U64(total).U32(stored).U32(uncompressed).U32(flags);
    return bytes;
}

// Leaves signature and playerVersion at their defaults, "MorixFS" and "5.x.x".
ArchiveHeader MakeHeader(uint32_t version, uint32_t flags)
{
    ArchiveHeader header;
    header.version = version;
    header.engineVersion = "2026.1.0f1";
    // Every byte of the three sizes differs from its neighbours, so a swapped byte order or a
    // field read at the wrong place changes the value. The compressed size must stay no larger
    // than the uncompressed one, because ReadArchiveHeader refuses the reverse.
    header.totalSize = 0x0102030405060708ull;
    header.compressedBlockInfoSize = 0x11223344;
    header.uncompressedBlockInfoSize = 0x55667788;
    header.flags = flags;
    return header;
}

// Runs the two reading steps in the order they depend on: the signature step fills
// header.signature and leaves the reader at the version, where the header step starts. The result
// is 0 for success, 1 when more bytes are needed and -1 for a bad format; a nonzero signature
// result is returned before the other fields are touched.
int32_t ParseHeader(const std::vector<uint8_t>& bytes, ArchiveHeader& header)
{
    ArchiveByteReader reader(bytes.data(), bytes.size());
    const int32_t signature = ReadArchiveSignature(reader, header);
    if (signature != 0)
        return signature;
    return ReadArchiveHeader(reader, header);
}

// Uses EXPECT rather than ASSERT, so one run reports every differing field. Failures are located
// in this helper, so a caller that loops needs a SCOPED_TRACE to tell its cases apart.
void ExpectSameHeader(const ArchiveHeader& actual, const ArchiveHeader& expected)
{
    EXPECT_STREQ(actual.signature.c_str(), expected.signature.c_str());
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_STREQ(actual.playerVersion.c_str(), expected.playerVersion.c_str());
    EXPECT_STREQ(actual.engineVersion.c_str(), expected.engineVersion.c_str());
    EXPECT_EQ(actual.totalSize, expected.totalSize);
    EXPECT_EQ(actual.compressedBlockInfoSize, expected.compressedBlockInfoSize);
    EXPECT_EQ(actual.uncompressedBlockInfoSize, expected.uncompressedBlockInfoSize);
    EXPECT_EQ(actual.flags, expected.flags);
}

// Copies the written bytes into the container type of Bytes::data, so EXPECT_EQ can compare the
// two whole.
std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Takes 123 bytes when stored: 4 for the count, then 20 plus the path and its NUL for each node,
// which gives 29, 27 and 63.
ArchiveDirectory SampleDirectory()
{
    ArchiveDirectory directory(kMemFile);
    directory.push_back(ArchiveNode(0, 1000, kArchiveNodeSerializedFile, "CAB-main"));
    // A folder at the same offset as a node with data.
    directory.push_back(ArchiveNode(0, 0, kArchiveNodeDirectory, "Assets"));
    // Bits without a name travel unchanged.
    directory.push_back(
        ArchiveNode(0x1'0000'0000ull, 70000, static_cast<ArchiveNodeFlags>(0x80000002u), "Assets/resources/a long file name.resource"));
    return directory;
}

// Takes 50 bytes when stored: a 16-byte hash, a 4-byte count and 10 bytes for each of three
// blocks.
ArchiveBlockInfo SampleBlocks()
{
    ArchiveBlockInfo blockInfo;
    for (int i = 0; i < 16; ++i)
        blockInfo.hash[i] = static_cast<uint8_t>(0xA0 + i);
    blockInfo.blocks.push_back(ArchiveBlock{131072, 40000, kCompressionLz4});
    // Equal sizes with a compression flag set: the flag has to survive as it is, not be inferred
    // from the sizes.
    blockInfo.blocks.push_back(ArchiveBlock{65536, 65536, kCompressionLz4});
    // The largest 32-bit size catches any signed or narrowed handling, and the combined flags are
    // stored as 0x41, the compression type in the low bits and the streamed bit above them.
    blockInfo.blocks.push_back(ArchiveBlock{0xFFFFFFFFu, 123, uint16_t(kCompressionLzma | kArchiveBlockStreamed)});
    return blockInfo;
}

TEST(ArchiveFormat, DefaultHeaderDescribesANewArchive)
{
    const ArchiveHeader header;
    EXPECT_STREQ(header.signature.c_str(), "MorixFS");
    EXPECT_EQ(header.version, 6u);
    EXPECT_STREQ(header.playerVersion.c_str(), "5.x.x");
    // The version alone, without the revision the start-up log shows.
    EXPECT_STREQ(header.engineVersion.c_str(), GetEngineVersionWithoutRevision());
    EXPECT_EQ(header.totalSize, 0u);
    EXPECT_EQ(header.compressedBlockInfoSize, 0u);
    EXPECT_EQ(header.uncompressedBlockInfoSize, 0u);
    EXPECT_EQ(header.flags, 0u);
    EXPECT_TRUE(header.IsArchive());
    EXPECT_FALSE(header.IsWebOrRaw());
    // False although IsArchive is true for the same header, so the two predicates cannot stand in
    // for each other.
    EXPECT_FALSE(header.IsArchiveOrRaw());
}

// Pins the stored layout itself. A round trip alone would still pass if writer and reader changed
// together, while existing archives would stop loading.
TEST(ArchiveFormat, HeaderIsWrittenByteForByteBigEndian)
{
    const ArchiveHeader header = MakeHeader(6, kArchiveDirectoryFollowsBlocks | kCompressionLz4);
    dynamic_array<uint8_t> written(kMemFile);
    ArchiveByteWriter writer(written);
    ASSERT_TRUE(WriteArchiveHeader(writer, header));
    // The last argument is the flags word: 0x40 for the directory that follows the blocks, plus 2
    // for LZ4.
    const Bytes expected = HeaderBytes("MorixFS", 6, 0x0102030405060708ull, 0x11223344, 0x55667788, 0x42);
    EXPECT_EQ(ToVector(written), expected.data);
    // L + P + E + 27 with L = 7, P = 5, E = 10.
    EXPECT_EQ(header.GetHeaderSize(), 49u);
    EXPECT_EQ(written.size(), header.GetHeaderSize());
}

// Versions 0 to 6 are all accepted and share one layout; 7 is the first one refused. The flags
// pass through unchanged, even with every bit set.
TEST(ArchiveFormat, HeaderRoundTripsForEveryReadableVersionAndFlag)
{
    const uint32_t flagCases[] = {
        0,
        kCompressionLz4,
        kCompressionLzma | kArchiveDirectoryFollowsBlocks,
        kArchiveBlockInfoAtEnd,
        kArchiveDirectoryFollowsBlocks | kArchiveBlockInfoAtEnd | kCompressionLz4Variant,
        kArchiveOldWebHeaderSize | kArchiveDirectoryFollowsBlocks,
        0xFFFFFFFFu,
    };
    for (uint32_t version = 0; version <= 6; ++version)
    {
        for (uint32_t flags : flagCases)
        {
            SCOPED_TRACE(testing::Message() << "version " << version << " flags " << flags);
            const ArchiveHeader header = MakeHeader(version, flags);
            dynamic_array<uint8_t> written(kMemFile);
            ArchiveByteWriter writer(written);
            ASSERT_TRUE(WriteArchiveHeader(writer, header));
            // The old header-size rule pads two bytes after a "MorixFS" flags word.
            EXPECT_EQ(written.size(), header.GetHeaderSize());
            ArchiveHeader read;
            ASSERT_EQ(ParseHeader(ToVector(written), read), 0);
            ExpectSameHeader(read, header);
            // Only the old header-size flag changes the length. With P = 5 and E = 10 it gives 51
            // instead of 49, and the all-ones case falls under that rule too because it contains
            // the bit.
            EXPECT_EQ(read.GetHeaderSize(), (flags & kArchiveOldWebHeaderSize) != 0 ? 5u + 10u + 36u : 49u);
        }
    }
}

TEST(ArchiveFormat, EveryCutOfAHeaderReadsAsIncomplete)
{
    // The full header is 49 bytes, so the cuts run from 0 to 48. The first is an empty prefix, for
    // which the vector's data pointer may be null.
    const std::vector<uint8_t> full = HeaderBytes("MorixFS", 6, 1000, 24, 24, 0x40).data;
    for (size_t cut = 0; cut < full.size(); ++cut)
    {
        const std::vector<uint8_t> prefix(full.begin(), full.begin() + cut);
        ArchiveHeader header;
        EXPECT_EQ(ParseHeader(prefix, header), 1) << cut;
    }
    ArchiveHeader header;
    EXPECT_EQ(ParseHeader(full, header), 0);
    // A cut "MorixWeb" signature cannot yet tell its layout either.
    const std::vector<uint8_t> web = Bytes().Text("MorixWeb").U32(6).data;
    for (size_t cut = 0; cut < web.size(); ++cut)
    {
        const std::vector<uint8_t> prefix(web.begin(), web.begin() + cut);
        ArchiveHeader webHeader;
        ArchiveByteReader reader(prefix.data(), prefix.size());
        EXPECT_EQ(ReadArchiveSignature(reader, webHeader), 1) << cut;
        // An incomplete read puts the reader back at the start, so a caller can try again from the
        // same place once more bytes have arrived.
        EXPECT_EQ(reader.Position(), 0u);
    }
}

TEST(ArchiveFormat, UnknownSignaturesAreBadFormat)
{
    // These give -1 and not 1: further bytes could never turn them into a known signature. The
    // match is exact, so a longer name or different letter case is refused, and even the two bytes
    // of the last case are enough to decide.
    const std::vector<uint8_t> cases[] = {
        Bytes().Text("MorixFSX").U32(6).data,
        Bytes().Text("morixfs").U32(6).data,
        Bytes().Text("").U32(6).data,
        Bytes().Text("OtherFS").U32(6).data,
        // No NUL among the first bytes, so no signature can follow.
        Bytes().Raw("MorixArchiveMorixArchive").data,
        Bytes().Raw("PK").data,
    };
    for (const std::vector<uint8_t>& bytes : cases)
    {
        ArchiveHeader header;
        ArchiveByteReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(ReadArchiveSignature(reader, header), -1) << header.signature.c_str();
    }
}

TEST(ArchiveFormat, SignaturesAreClassifiedAndWebVersionSixReadsAsTheNewLayout)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        // The signature expected in the header after reading, which is not always the stored one:
        // "MorixWeb" with version 6 is reported as "MorixFS", with version 5 it keeps its name.
        const char* signature;
    } cases[] = {
        {Bytes().Text("MorixFS").U32(3).data, "MorixFS"},
        {Bytes().Text("MorixWeb").U32(6).data, "MorixFS"},
        {Bytes().Text("MorixWeb").U32(5).data, "MorixWeb"},
        {Bytes().Text("MorixRaw").U32(6).data, "MorixRaw"},
        {Bytes().Text("MorixArchive").U64(13).data, "MorixArchive"},
    };
    for (const auto& c : cases)
    {
        ArchiveHeader header;
        ArchiveByteReader reader(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(ReadArchiveSignature(reader, header), 0) << c.signature;
        // The step looks ahead at the version but does not consume it. What remains is the 4-byte
        // version, or the 8 bytes that follow the signature in a legacy archive.
        EXPECT_STREQ(header.signature.c_str(), c.signature);
        // Left after the stored signature's NUL, so the version is read again.
        EXPECT_EQ(reader.Position(), c.bytes.size() - (header.IsLegacyArchive() ? 8u : 4u));
        // A fresh reader is needed because the first one has already moved past the signature.
        ArchiveByteReader again(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(IsArchiveFile(again));
    }
}

TEST(ArchiveFormat, BadVersionsAndBlockInformationSizesAreBadFormat)
{
    ArchiveHeader header;
    EXPECT_EQ(ParseHeader(HeaderBytes("MorixFS", 7, 100, 24, 24, 0).data, header), -1);
    EXPECT_EQ(ParseHeader(HeaderBytes("MorixFS", 0xFFFFFFFFu, 100, 24, 24, 0).data, header), -1);
    // The stored size of 25 exceeds the unpacked size of 24, which no valid block information can
    // have.
    EXPECT_EQ(ParseHeader(HeaderBytes("MorixFS", 6, 100, 25, 24, 0).data, header), -1);
    // The version is decided before the rest is needed.
    EXPECT_EQ(ParseHeader(Bytes().Text("MorixFS").U32(7).data, header), -1);
    // A header of another container has no "MorixFS" fields.
    ArchiveHeader raw;
    raw.signature = "MorixRaw";
    const std::vector<uint8_t> fields = HeaderBytes("MorixFS", 6, 100, 24, 24, 0).data;
    // Skips the 7 letters and the NUL, placing the reader at the version as ReadArchiveSignature
    // would. The fields are valid, so the refusal comes from the signature in the header object
    // alone.
    ArchiveByteReader reader(fields.data() + 8, fields.size() - 8);
    EXPECT_EQ(ReadArchiveHeader(reader, raw), -1);
}

TEST(ArchiveFormat, OldHeaderSizeRuleSkipsOneByteInWebFilesAndTwoInNewOnes)
{
    Bytes blockInfo;
    // One uncompressed block of 100 bytes and a directory without nodes, 34 bytes in all: 16 for
    // the hash, 4 for the count, 10 for the block and 4 for the node count.
    blockInfo.Zeros(16).U32(1).U32(100).U32(100).U16(0).U32(0);
    const uint32_t size = static_cast<uint32_t>(blockInfo.data.size());
    const struct
    {
        const char* signature;
        size_t padding;
    } cases[] = {{"MorixWeb", 1}, {"MorixFS", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.signature);
        Bytes file = HeaderBytes(c.signature, 6, 0, size, size, kArchiveOldWebHeaderSize | kArchiveDirectoryFollowsBlocks);
        // This is 50 for "MorixWeb" and 49 for "MorixFS", whose signature is one letter shorter.
        // Padding of 1 and 2 bytes brings both to 51.
        const size_t flagsEnd = file.data.size();
        // The padding is deliberately not zero: its content must not matter to the reader.
        file.Raw(std::string(c.padding, '\x7F')).Append(blockInfo.data);

        ArchiveHeader header;
        ASSERT_EQ(ParseHeader(file.data, header), 0);
        // Holds for the web file as well, because version 6 has been reclassified. From here on
        // both cases use the same size formula.
        EXPECT_TRUE(header.IsArchive());
        uint64_t offset = 0;
        ASSERT_TRUE(header.GetBlockInfoOffset(offset));
        EXPECT_EQ(offset, 5u + 10u + 36u);
        EXPECT_EQ(offset, flagsEnd + c.padding);
        // The data starts right behind the block information, at 51 + 34 = 85.
        EXPECT_EQ(header.GetDataOffset(), offset + size);

        ArchiveBlockInfo blocks;
        ArchiveDirectory directory(kMemFile);
        bool directoryLoaded = false;
        ASSERT_EQ(
            ReadArchiveBlockInformation(header, file.data.data() + offset, file.data.size() - offset, blocks, directory, directoryLoaded),
            0);
        ASSERT_EQ(blocks.blocks.size(), 1u);
        EXPECT_EQ(blocks.blocks[0].uncompressedSize, 100u);
        EXPECT_TRUE(directoryLoaded);
        EXPECT_TRUE(directory.empty());
    }
}

TEST(ArchiveFormat, EmptyArchiveIsTheHeaderAndTwentyFourBytes)
{
    ArchiveHeader header = MakeHeader(6, kArchiveDirectoryFollowsBlocks);
    const ArchiveBlockInfo blockInfo;
    const ArchiveDirectory directory(kMemFile);
    // The sizes are worked out before anything is written, because the header comes first in the
    // file and has to carry them. The 24 bytes are a 16-byte hash and two zero counts, which makes
    // the total 49 + 24 = 73.
    const uint64_t infoSize = blockInfo.GetBlockListSize() + ArchiveBlockInfo::GetArchiveDirectorySize(directory);
    EXPECT_EQ(infoSize, 24u);
    header.compressedBlockInfoSize = header.uncompressedBlockInfoSize = static_cast<uint32_t>(infoSize);
    header.totalSize = header.GetHeaderSize() + infoSize;

    dynamic_array<uint8_t> archive(kMemFile);
    ArchiveByteWriter writer(archive);
    ASSERT_TRUE(WriteArchiveHeader(writer, header));
    ASSERT_TRUE(WriteArchiveBlockList(writer, blockInfo));
    ASSERT_TRUE(WriteArchiveDirectory(writer, directory));
    EXPECT_EQ(archive.size(), header.totalSize);
    const std::vector<uint8_t> tail(archive.begin() + header.GetHeaderSize(), archive.end());
    EXPECT_EQ(tail, Bytes().Zeros(16).U32(0).U32(0).data);
    EXPECT_EQ(header.GetDataOffset(), archive.size());
    // With the block information directly behind the header, the prefix needed to read it ends
    // where the data starts. This archive has no data, so that is the whole file.
    EXPECT_EQ(header.GetRequiredPrefixSize(), archive.size());
}

TEST(ArchiveFormat, BlockListAndDirectoryRoundTripExactly)
{
    const ArchiveBlockInfo blockInfo = SampleBlocks();
    const ArchiveDirectory directory = SampleDirectory();
    ArchiveHeader header;
    header.flags = kArchiveDirectoryFollowsBlocks;

    dynamic_array<uint8_t> written(kMemFile);
    ArchiveByteWriter writer(written);
    ASSERT_TRUE(WriteArchiveBlockList(writer, blockInfo));
    EXPECT_EQ(written.size(), blockInfo.GetBlockListSize());
    ASSERT_TRUE(WriteArchiveDirectory(writer, directory));
    EXPECT_EQ(written.size(), blockInfo.GetBlockListSize() + ArchiveBlockInfo::GetArchiveDirectorySize(directory));

    // The expected bytes are written out by hand: the block count and 10 bytes per block, then the
    // node count and offset, size, flags and path for each node. Block flags take 16 bits, while
    // node flags take 32.
    Bytes expected;
    expected.data.assign(blockInfo.hash, blockInfo.hash + 16);
    expected.U32(3).U32(131072).U32(40000).U16(2).U32(65536).U32(65536).U16(2).U32(0xFFFFFFFFu).U32(123).U16(0x41);
    expected.U32(3).U64(0).U64(1000).U32(4).Text("CAB-main").U64(0).U64(0).U32(1).Text("Assets");
    expected.U64(0x1'0000'0000ull).U64(70000).U32(0x80000002u).Text("Assets/resources/a long file name.resource");
    EXPECT_EQ(ToVector(written), expected.data);

    ArchiveByteReader reader(written.data(), written.size());
    ArchiveBlockInfo readBlocks;
    ArchiveDirectory readDirectory(kMemFile);
    ASSERT_EQ(ReadArchiveBlockList(reader, readBlocks), 0);
    ASSERT_EQ(ReadArchiveDirectory(reader, header, readDirectory), 0);
    // Nothing may be left over: the directory reader continues exactly where the block list reader
    // stopped.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(std::memcmp(readBlocks.hash, blockInfo.hash, 16), 0);
    ASSERT_EQ(readBlocks.blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(readBlocks.blocks[i].uncompressedSize, blockInfo.blocks[i].uncompressedSize);
        EXPECT_EQ(readBlocks.blocks[i].compressedSize, blockInfo.blocks[i].compressedSize);
        EXPECT_EQ(readBlocks.blocks[i].flags, blockInfo.blocks[i].flags);
    }
    EXPECT_TRUE(readBlocks.blocks[2].IsStreamed());
    // The streamed bit must be masked off, so 0x41 still reports LZMA.
    EXPECT_EQ(readBlocks.blocks[2].GetCompressionType(), kCompressionLzma);
    ASSERT_EQ(readDirectory.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(readDirectory[i].offset, directory[i].offset);
        EXPECT_EQ(readDirectory[i].size, directory[i].size);
        EXPECT_EQ(readDirectory[i].flags, directory[i].flags);
        EXPECT_STREQ(readDirectory[i].path.c_str(), directory[i].path.c_str());
    }
}

// Both readers must be all or nothing on short input: result 1, with the reader back where it
// started.
TEST(ArchiveFormat, CutOrOverstatedListsReadAsIncomplete)
{
    dynamic_array<uint8_t> written(kMemFile);
    ArchiveByteWriter writer(written);
    ASSERT_TRUE(WriteArchiveBlockList(writer, SampleBlocks()));
    const size_t blockListSize = written.size();
    ASSERT_TRUE(WriteArchiveDirectory(writer, SampleDirectory()));
    ArchiveHeader header;

    for (size_t cut = 0; cut < blockListSize; ++cut)
    {
        ArchiveByteReader reader(written.data(), cut);
        ArchiveBlockInfo blocks;
        EXPECT_EQ(ReadArchiveBlockList(reader, blocks), 1) << cut;
        EXPECT_EQ(reader.Position(), 0u);
    }
    for (size_t cut = blockListSize; cut < written.size(); ++cut)
    {
        // The directory is read through its own reader starting at its first byte, so position 0
        // below means the start of the directory, not of the buffer.
        ArchiveByteReader reader(written.data() + blockListSize, cut - blockListSize);
        ArchiveDirectory directory(kMemFile);
        EXPECT_EQ(ReadArchiveDirectory(reader, header, directory), 1) << cut;
        EXPECT_EQ(reader.Position(), 0u);
    }
    // Counts far beyond what the bytes can hold are refused before anything is sized.
    const std::vector<uint8_t> hugeBlocks = Bytes().Zeros(16).U32(0xFFFFFFFFu).U32(1).U32(1).U16(0).data;
    ArchiveByteReader blockReader(hugeBlocks.data(), hugeBlocks.size());
    ArchiveBlockInfo blocks;
    EXPECT_EQ(ReadArchiveBlockList(blockReader, blocks), 1);
    EXPECT_TRUE(blocks.blocks.empty());
    const std::vector<uint8_t> hugeNodes = Bytes().U32(0x7FFFFFFFu).U64(0).U64(0).U32(0).Text("a").data;
    ArchiveByteReader nodeReader(hugeNodes.data(), hugeNodes.size());
    ArchiveDirectory directory(kMemFile);
    EXPECT_EQ(ReadArchiveDirectory(nodeReader, header, directory), 1);
    EXPECT_TRUE(directory.empty());
}

TEST(ArchiveFormat, DerivedOffsetsFollowWhereTheBlockInformationLies)
{
    const struct
    {
        uint32_t flags;
        uint64_t totalSize;
        // False when the block information lies at the end and the total size is too small to hold
        // it, so no offset can be derived.
        bool hasOffset;
        uint64_t blockInfoOffset;
        uint64_t dataOffset;
        // How many bytes from the start must be present before the block information can be read.
        // With the information at the end this is the total size, 5000, and its offset is 5000 -
        // 100 = 4900, while the data moves up to 49.
        uint64_t requiredPrefix;
    } cases[] = {
        // Header size 49, block information 100 bytes.
        {kArchiveDirectoryFollowsBlocks, 5000, true, 49, 149, 149},
        {kArchiveDirectoryFollowsBlocks | kArchiveBlockInfoAtEnd, 5000, true, 4900, 49, 5000},
        {kArchiveBlockInfoAtEnd, 0, false, 0, 49, 0},
        {kArchiveBlockInfoAtEnd, 99, false, 0, 49, 99},
        {kArchiveOldWebHeaderSize, 5000, true, 51, 151, 151},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        ArchiveHeader header = MakeHeader(6, c.flags);
        header.totalSize = c.totalSize;
        header.compressedBlockInfoSize = 100;
        header.uncompressedBlockInfoSize = 100;
        uint64_t offset = 0;
        EXPECT_EQ(header.GetBlockInfoOffset(offset), c.hasOffset);
        if (c.hasOffset)
        {
            EXPECT_EQ(offset, c.blockInfoOffset);
        }
        EXPECT_EQ(header.GetDataOffset(), c.dataOffset);
        EXPECT_EQ(header.GetRequiredPrefixSize(), c.requiredPrefix);
    }
}

TEST(ArchiveFormat, CompressedBlockInformationIsDecodedBeforeParsing)
{
    ArchiveBlockInfo blockInfo = SampleBlocks();
    const ArchiveDirectory directory = SampleDirectory();
    dynamic_array<uint8_t> plain(kMemFile);
    ArchiveByteWriter writer(plain);
    ASSERT_TRUE(WriteArchiveBlockList(writer, blockInfo));
    ASSERT_TRUE(WriteArchiveDirectory(writer, directory));

    Lz4Compressor compressor;
    std::vector<uint8_t> compressed(compressor.GetMaxCompressedSize(plain.size()));
    // Goes in as the capacity of the buffer and comes out as the number of bytes produced. The
    // buffer is cut to that length afterwards, so the header and the span passed below agree.
    uint64_t compressedSize = compressed.size();
    ASSERT_TRUE(compressor.Compress(plain.data(), plain.size(), compressed.data(), &compressedSize, 0));
    compressed.resize(compressedSize);

    ArchiveHeader header;
    header.compressedBlockInfoSize = static_cast<uint32_t>(compressedSize);
    header.uncompressedBlockInfoSize = static_cast<uint32_t>(plain.size());
    // Both LZ4 kinds are decoded from the same compressed bytes.
    for (uint32_t kind : {uint32_t(kCompressionLz4), uint32_t(kCompressionLz4Variant)})
    {
        header.flags = kind | kArchiveDirectoryFollowsBlocks;
        ArchiveBlockInfo blocks;
        ArchiveDirectory nodes(kMemFile);
        bool directoryLoaded = false;
        ASSERT_EQ(ReadArchiveBlockInformation(header, compressed.data(), compressed.size(), blocks, nodes, directoryLoaded), 0);
        EXPECT_TRUE(directoryLoaded);
        EXPECT_EQ(blocks.blocks.size(), 3u);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_STREQ(nodes[2].path.c_str(), "Assets/resources/a long file name.resource");
    }

    // Without the directory flag the directory stays empty but counts as loaded.
    header.flags = kCompressionLz4;
    ArchiveBlockInfo blocks;
    ArchiveDirectory nodes(kMemFile);
    // An old entry shows that the directory is emptied rather than left alone. The decoded bytes
    // still contain all three nodes, and they are ignored because the flag is missing.
    nodes.push_back(ArchiveNode(1, 2, kArchiveNodeNone, "stale"));
    bool directoryLoaded = false;
    ASSERT_EQ(ReadArchiveBlockInformation(header, compressed.data(), compressed.size(), blocks, nodes, directoryLoaded), 0);
    EXPECT_TRUE(directoryLoaded);
    EXPECT_TRUE(nodes.empty());
}

// Result 1 also covers data that fails to decode, not just data that is too short; only the
// unknown compression type gives -1. A caller therefore cannot take 1 as a promise that more bytes
// will help.
TEST(ArchiveFormat, UndecodableBlockInformationIsRefused)
{
    test::ExpectedLogRecords expected({"Decompressing this format (5) is not supported on this platform."});
    const std::vector<uint8_t> garbage(64, 0xEE);
    ArchiveHeader header;
    header.compressedBlockInfoSize = 64;
    const struct
    {
        uint32_t flags;
        uint32_t uncompressedSize;
        // The length passed to the reader, kept apart from the 64 bytes the header claims, so that
        // one case can fall a single byte short.
        uint64_t available;
        int32_t result;
        // Null means that nothing may be logged: only the unsupported type is reported.
        const char* message;
    } cases[] = {
        {kCompressionLz4 | kArchiveDirectoryFollowsBlocks, 200, 64, 1, nullptr},
        {kCompressionLzma | kArchiveDirectoryFollowsBlocks, 200, 64, 1, nullptr},
        {5 | kArchiveDirectoryFollowsBlocks, 200, 64, -1, "Decompressing this format (5) is not supported on this platform."},
        // Fewer bytes at hand than the header says are stored.
        {kArchiveDirectoryFollowsBlocks, 200, 63, 1, nullptr},
        // More than LZ4 can expand 64 bytes to.
        {kCompressionLz4 | kArchiveDirectoryFollowsBlocks, 0xFFFFFFFFu, 64, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        test::LogCapture log;
        header.flags = c.flags;
        header.uncompressedBlockInfoSize = c.uncompressedSize;
        ArchiveBlockInfo blocks;
        ArchiveDirectory nodes(kMemFile);
        // Starts as true so that the check below proves the call itself clears it on failure.
        bool directoryLoaded = true;
        EXPECT_EQ(ReadArchiveBlockInformation(header, garbage.data(), c.available, blocks, nodes, directoryLoaded), c.result);
        EXPECT_FALSE(directoryLoaded);
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST(ArchiveFormat, WritersRefuseWhatDoesNotFitOrCannotBeWritten)
{
    test::ExpectedLogRecords expected({"Only \"MorixFS\" archive headers can be written, not \"MorixWeb\"."});
    const ArchiveHeader header = MakeHeader(6, 0);
    // One byte less than the 49 the header needs, so the failure comes from the last field.
    std::vector<uint8_t> buffer(header.GetHeaderSize() - 1, 0xCC);
    ArchiveByteWriter small(buffer.data(), buffer.size());
    EXPECT_FALSE(WriteArchiveHeader(small, header));

    // Exactly the header size: the writer must succeed without a spare byte.
    std::vector<uint8_t> exact(header.GetHeaderSize());
    ArchiveByteWriter fits(exact.data(), exact.size());
    EXPECT_TRUE(WriteArchiveHeader(fits, header));
    EXPECT_EQ(exact, HeaderBytes("MorixFS", 6, 0x0102030405060708ull, 0x11223344, 0x55667788, 0).data);

    // Opened only now, so the count below covers the refused signature alone.
    test::LogCapture log;
    ArchiveHeader web = header;
    web.signature = "MorixWeb";
    dynamic_array<uint8_t> written(kMemFile);
    ArchiveByteWriter writer(written);
    EXPECT_FALSE(WriteArchiveHeader(writer, web));
    // The signature is checked before the first byte goes out, so a refusal leaves no partial
    // header behind.
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(log.Messages().size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
