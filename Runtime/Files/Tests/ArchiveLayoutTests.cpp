/*
 * Checks what ReadArchiveLayout makes of archives held in memory, both whole ones and prefixes
 * that are too short. BuildArchive joins header, block information and chunks by means of the
 * engine's writer functions and returns the prefix size the header computes; the first test looks
 * for the reader's result to turn from 1 to 0 exactly there. A result of 0 means the layout was
 * read, 1 that more bytes are needed and -1 that the format is refused. Refused and older
 * containers are spelled out field by field with ArchiveBytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/ArchiveLayout.h"
#include "Runtime/Files/Compression/Lz4Compression.h"
#include "Runtime/Files/Tests/Fixtures/ArchiveBytes.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = test::ArchiveBytes;

struct BuiltArchive
{
    std::vector<uint8_t> bytes;
    // Count of leading bytes that ReadArchiveLayout needs, asked of the header once all its sizes
    // and flags are set.
    uint64_t requiredPrefix;
};

// A "MorixFS" archive as the writer lays it out: one LZ4 chunk and one stored chunk, three
// nodes, the block information first or at the end, itself stored or LZ4-compressed.
BuiltArchive BuildArchive(bool blockInfoAtEnd, bool compressBlockInfo)
{
    std::string first;
    // Fifty different rows repeat, so LZ4 finds long matches. The last row may overshoot 4000,
    // which is why the code below uses first.size().
    for (int i = 0; first.size() < 4000; ++i)
        first += "row " + std::to_string(i % 50) + "\n";
    const std::string second = "stored bytes";

    Lz4Compressor compressor;
    std::vector<uint8_t> chunk(compressor.GetMaxCompressedSize(first.size()));
    // Goes in as the room in the buffer and comes out as the bytes written; the resize must
    // therefore come after the call.
    uint64_t chunkSize = chunk.size();
    EXPECT_TRUE(compressor.Compress(first.data(), first.size(), chunk.data(), &chunkSize, 0));
    chunk.resize(chunkSize);

    ArchiveBlockInfo blockInfo;
    blockInfo.blocks.push_back(ArchiveBlock{static_cast<uint32_t>(first.size()), static_cast<uint32_t>(chunkSize), kCompressionLz4});
    blockInfo.blocks.push_back(ArchiveBlock{static_cast<uint32_t>(second.size()), static_cast<uint32_t>(second.size()), kCompressionNone});
    ArchiveDirectory directory(kMemFile);
    directory.push_back(ArchiveNode(0, first.size(), kArchiveNodeSerializedFile, "CAB-first"));
    // Offsets count uncompressed bytes across the chunks, so this node starts at first.size()
    // however small the LZ4 chunk became. The empty folder after it shares the offset.
    directory.push_back(ArchiveNode(first.size(), second.size(), kArchiveNodeNone, "CAB-first.resS"));
    directory.push_back(ArchiveNode(first.size(), 0, kArchiveNodeDirectory, "folder"));

    dynamic_array<uint8_t> info(kMemFile);
    ArchiveByteWriter infoWriter(info);
    EXPECT_TRUE(WriteArchiveBlockList(infoWriter, blockInfo));
    EXPECT_TRUE(WriteArchiveDirectory(infoWriter, directory));
    std::vector<uint8_t> storedInfo(info.begin(), info.end());
    ArchiveHeader header;
    header.flags = kArchiveDirectoryFollowsBlocks | (blockInfoAtEnd ? kArchiveBlockInfoAtEnd : 0u);
    // Taken from the unpacked bytes, whereas the compressed size below has to wait until
    // storedInfo has its final content.
    header.uncompressedBlockInfoSize = static_cast<uint32_t>(info.size());
    if (compressBlockInfo)
    {
        std::vector<uint8_t> packed(compressor.GetMaxCompressedSize(info.size()));
        uint64_t packedSize = packed.size();
        EXPECT_TRUE(compressor.Compress(info.data(), info.size(), packed.data(), &packedSize, 0));
        packed.resize(packedSize);
        storedInfo = packed;
        header.flags |= kCompressionLz4;
    }
    header.compressedBlockInfoSize = static_cast<uint32_t>(storedInfo.size());
    // Uses the size of the information as stored and of the packed chunk. Where the information
    // sits does not change the sum.
    header.totalSize = header.GetHeaderSize() + storedInfo.size() + chunk.size() + second.size();

    dynamic_array<uint8_t> headerBytes(kMemFile);
    ArchiveByteWriter headerWriter(headerBytes);
    EXPECT_TRUE(WriteArchiveHeader(headerWriter, header));
    Bytes archive;
    archive.Append(std::vector<uint8_t>(headerBytes.begin(), headerBytes.end()));
    if (!blockInfoAtEnd)
        archive.Append(storedInfo);
    archive.Append(chunk).Raw(second);
    if (blockInfoAtEnd)
        archive.Append(storedInfo);
    // The header was written before the body was joined, so its total is compared with the bytes
    // really appended.
    EXPECT_EQ(archive.data.size(), header.totalSize);
    return BuiltArchive{archive.data, header.GetRequiredPrefixSize()};
}

TEST(ArchiveLayout, ReadsEveryWrittenLayoutOnceItsPrefixIsAtHand)
{
    const struct
    {
        bool atEnd;
        bool compressed;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at end " << c.atEnd << ", compressed " << c.compressed);
        const BuiltArchive archive = BuildArchive(c.atEnd, c.compressed);
        // Tries each length short of the prefix, down to 0 bytes; a new layout per cut keeps one
        // attempt from leaving anything to the next.
        for (uint64_t cut = 0; cut < archive.requiredPrefix; ++cut)
        {
            ArchiveLayout layout;
            ASSERT_EQ(ReadArchiveLayout(archive.bytes.data(), cut, "cut.morix", layout), 1) << cut;
        }
        ArchiveLayout layout;
        // Passes exactly the required prefix, so with the information first the reader gets none
        // of the chunk data.
        ASSERT_EQ(ReadArchiveLayout(archive.bytes.data(), archive.requiredPrefix, "whole.morix", layout), 0);
        // Header and block information first; the whole archive with the information last.
        EXPECT_EQ(archive.requiredPrefix,
                  c.atEnd ? archive.bytes.size() : layout.header.GetHeaderSize() + layout.header.compressedBlockInfoSize);
        EXPECT_TRUE(layout.directoryLoaded);
        EXPECT_FALSE(layout.webSkip);
        ASSERT_EQ(layout.blockInfo.blocks.size(), 2u);
        EXPECT_EQ(layout.blockInfo.blocks[0].GetCompressionType(), kCompressionLz4);
        EXPECT_EQ(layout.blockInfo.blocks[1].compressedSize, 12u);
        ASSERT_EQ(layout.directory.size(), 3u);
        EXPECT_STREQ(layout.directory[1].path.c_str(), "CAB-first.resS");
        EXPECT_EQ(layout.directory[1].offset, layout.directory[2].offset);

        // The stored chunk sits where the data offset and the stored sizes put it.
        const uint64_t secondBlock = layout.header.GetDataOffset() + layout.blockInfo.blocks[0].compressedSize;
        EXPECT_EQ(std::string(archive.bytes.begin() + secondBlock, archive.bytes.begin() + secondBlock + 12), "stored bytes");
    }
}

TEST(ArchiveLayout, BlockInformationAtTheEndNeedsAKnownTotalSize)
{
    BuiltArchive archive = BuildArchive(true, false);
    // Total size field: after "MorixFS\0", the version and the two version strings.
    ArchiveLayout probe;
    ASSERT_EQ(ReadArchiveLayout(archive.bytes.data(), archive.bytes.size(), "probe", probe), 0);
    // Each string counts one more byte for its terminator. Strings of 5 and 1 characters would
    // give 8 + 4 + 6 + 2 = 20.
    const size_t totalPosition = 8 + 4 + probe.header.playerVersion.length() + 1 + probe.header.engineVersion.length() + 1;
    for (size_t i = 0; i < 8; ++i)
        archive.bytes[totalPosition + i] = 0;

    test::LogCapture log;
    ArchiveLayout layout;
    // All bytes are passed and the result is still 1: without a total size, the reader cannot tell
    // where the end is.
    EXPECT_EQ(ReadArchiveLayout(archive.bytes.data(), archive.bytes.size(), "unknown-size", layout), 1);
    EXPECT_EQ(layout.header.totalSize, 0u);
    EXPECT_EQ(layout.header.GetRequiredPrefixSize(), 0u);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(ArchiveLayout, BadFormatsAreLoggedWithThePath)
{
    test::ExpectedLogRecords expected({"Unable to read header from archive file: /data/bundle.morix",
                                       "Decompressing this format (9) is not supported on this platform."});
    // In order: a foreign signature, format version 7, two block information sizes that differ (25
    // and 24), compression type 9 in the flags, and another signature with a short body. The
    // fourth gives the "format (9)" record.
    const std::vector<uint8_t> cases[] = {
        Bytes().Text("NotAnArchive").Zeros(40).data,
        Bytes().Text("MorixFS").U32(7).Text("5.x.x").Text("e").U64(100).U32(24).U32(24).U32(0x40).data,
        Bytes().Text("MorixFS").U32(6).Text("5.x.x").Text("e").U64(100).U32(25).U32(24).U32(0x40).data,
        Bytes().Text("MorixFS").U32(6).Text("5.x.x").Text("e").U64(100).U32(24).U32(24).U32(0x40 | 9).Zeros(24).data,
        Bytes().Text("MorixArchive").U64(21).U32(6).data,
    };
    for (const std::vector<uint8_t>& bytes : cases)
    {
        test::LogCapture log;
        ArchiveLayout layout;
        EXPECT_EQ(ReadArchiveLayout(bytes.data(), bytes.size(), "/data/bundle.morix", layout), -1);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_FALSE(messages.empty());
        // The record with the path comes last, after any record about the cause, so the end of the
        // list is compared.
        EXPECT_EQ(messages.back(), "Unable to read header from archive file: /data/bundle.morix");
    }
}

TEST(ArchiveLayout, OlderContainersReportWhetherTheirDirectoryIsKnown)
{
    auto webOrRaw = [](const std::string& signature, const Bytes& data) {
        Bytes bytes;
        // Signature and terminator, version, the two strings with terminators, then eight 32-bit
        // fields as 4 * 6 + 8. "MorixRaw" gives 9 + 4 + 6 + 2 + 32 = 53.
        const uint32_t headerSize = static_cast<uint32_t>(signature.size() + 1 + 4 + 6 + 2 + 4 * 6 + 8);
        bytes.Text(signature).U32(3).Text("5.x.x").Text("e").U32(0).U32(headerSize).U32(1).U32(1);
        bytes.U32(static_cast<uint32_t>(data.data.size())).U32(static_cast<uint32_t>(data.data.size())).U32(0).U32(0);
        EXPECT_EQ(bytes.data.size(), headerSize);
        return bytes.Append(data.data);
    };
    // Begins with the entry count and a terminated name. Stored data can be parsed at once, so the
    // raw container knows its directory on opening.
    const Bytes directory = Bytes().U32(1).Text("level0").U32(18).U32(2).Raw("hi");

    ArchiveLayout raw;
    const Bytes rawBytes = webOrRaw("MorixRaw", directory);
    ASSERT_EQ(ReadArchiveLayout(rawBytes.data.data(), rawBytes.data.size(), "raw", raw), 0);
    EXPECT_TRUE(raw.directoryLoaded);
    EXPECT_FALSE(raw.webSkip);
    ASSERT_EQ(raw.directory.size(), 1u);
    EXPECT_STREQ(raw.directory[0].path.c_str(), "level0");

    // The web container's data would be LZMA; its layout is known before any of it is.
    ArchiveLayout web;
    const Bytes webBytes = webOrRaw("MorixWeb", Bytes().Zeros(20));
    // Leaves out the 20 data bytes and passes just the header, which is enough for result 0.
    ASSERT_EQ(ReadArchiveLayout(webBytes.data.data(), webBytes.data.size() - 20, "web", web), 0);
    EXPECT_FALSE(web.directoryLoaded);
    EXPECT_TRUE(web.webSkip);
    // The web skip takes 8 bytes off the first block: 20 - 8 = 12.
    EXPECT_EQ(web.blockInfo.blocks[0].compressedSize, 12u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
