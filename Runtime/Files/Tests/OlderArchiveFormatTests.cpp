/*
 * Builds older archive files byte by byte in memory and checks how their headers, block tables and
 * directories are read. "MorixWeb" and "MorixRaw" files share one header layout, while
 * "MorixArchive" has its own with a block table. Header tests go through OpenLegacy, which reads
 * the signature and then picks the header reader; a compressed web archive gets its directory
 * later, from decoded data. Results are 0 for success, 1 for incomplete input and -1 for refused
 * input. The last test covers the 8 bytes skipped inside a web archive's stored stream.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/OlderArchiveFormat.h"
#include "Runtime/Files/Compression/LzmaDecompressor.h"
#include "Runtime/Files/Tests/Fixtures/ArchiveBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = test::ArchiveBytes;

// The data of a "MorixWeb" archive: an LZMA-alone stream (5 property bytes, an 8-byte size
// and the LZMA data, made with Python's lzma module) of the older directory, entries "a"
// (20 bytes at 45), "b.assets" (240 bytes at 65) and "c.txt" (8 bytes at 305), followed by
// the entries' bytes.
const uint8_t kWebStream[] = {
    // clang-format off
    0x5d, 0x00, 0x10, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x67,
    0xff, 0x2c, 0x9d, 0xcf, 0x60, 0x01, 0x09, 0x74, 0xe6, 0x29, 0xca, 0xae, 0x1f, 0x59, 0x93, 0x1e,
    0x0e, 0x4a, 0x1d, 0xba, 0x57, 0xcd, 0xb5, 0x1e, 0x54, 0x0c, 0xc9, 0xee, 0x58, 0x42, 0xc1, 0x6d,
    0x1b, 0x44, 0x8d, 0x47, 0x7e, 0x64, 0xf8, 0x2a, 0xd2, 0x4a, 0x53, 0x4f, 0x55, 0x7d, 0x96, 0x69,
    0x1d, 0x56, 0x30, 0xfe, 0xab, 0x92, 0x9a, 0xdd, 0xfe, 0x37, 0xfe, 0xee, 0x18, 0xa5, 0xe5, 0x7a,
    0xe4, 0x7a, 0x1d, 0x36, 0x9c, 0x82, 0xfb, 0x77, 0xff, 0xc4, 0x11, 0xc0, 0x00,
    // clang-format on
};
// The directory and the contents after it: 45 + 20 + 240 + 8. The directory takes 4 bytes for the
// count and, for each entry, its name plus 9: 4 + 10 + 17 + 14 = 45.
constexpr uint32_t kWebDataSize = 313;

std::string Repeat(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// One size pair of a web or raw header: the stored size, then the decoded size, as in {93, 313}.
struct Pair
{
    uint32_t first;
    uint32_t second;
};

// A "MorixWeb" or "MorixRaw" header whose header-size field is its own length.
Bytes WebOrRawHeader(const std::string& signature, uint32_t version, const std::vector<Pair>& pairs, uint32_t totalSize,
                     uint32_t usedCount = 1)
{
    // Built twice, because the header holds its own length: the first pass writes 0 there just to
    // measure, the second writes the measured size. The field takes 4 bytes whatever its value, so
    // both passes are equally long. With version 3 and one pair that is 27 bytes up to the engine
    // version, 16 for four numbers, 8 for the pair and 8 for the last two fields, 59 in all.
    auto build = [&](uint32_t headerSize) {
        Bytes bytes;
        bytes.Text(signature).U32(version).Text("5.x.x").Text("3.5.7f1");
        // From version 4 on, 20 more bytes stand here; a reader that missed them would take every
        // later field from the wrong place.
        if (version >= 4)
            bytes.Raw(std::string(16, '\xEE')).U32(0xDEADBEEF);
        bytes.U32(0x12345678).U32(headerSize).U32(usedCount).U32(static_cast<uint32_t>(pairs.size()));
        for (const Pair& pair : pairs)
            bytes.U32(pair.first).U32(pair.second);
        // Version 1 ends after the pairs, version 2 adds the total size and version 3 one more
        // number.
        if (version >= 2)
            bytes.U32(totalSize);
        if (version >= 3)
            bytes.U32(0xCAFEF00D);
        return bytes;
    };
    return build(static_cast<uint32_t>(build(0).data.size()));
}

// Writes the older directory: a count, then name, offset and size for each entry. The contents are
// appended to the caller's string, which is not cleared, so the caller decides whether they follow
// the directory.
Bytes LegacyDirectory(const std::vector<std::pair<std::string, std::string>>& entries, std::string& contents)
{
    // Offsets count from the directory's first byte, so the length of the whole directory has to
    // be known before an entry is written. Each entry takes its name, a closing zero and two
    // 4-byte numbers, hence size + 9. For "level0" and "notes.txt" that is 4 + 15 + 18 = 37, where
    // the first contents start; after their 11 bytes the second start at 48.
    uint32_t offset = 4;
    for (const auto& entry : entries)
        offset += static_cast<uint32_t>(entry.first.size() + 9);
    Bytes bytes;
    bytes.U32(static_cast<uint32_t>(entries.size()));
    for (const auto& entry : entries)
    {
        bytes.Text(entry.first).U32(offset).U32(static_cast<uint32_t>(entry.second.size()));
        offset += static_cast<uint32_t>(entry.second.size());
        contents += entry.second;
    }
    return bytes;
}

// One row of a "MorixArchive" block table. Rows hold running offsets, not sizes: a block's sizes
// are the differences between its row and the next, so n blocks need n + 1 rows and the last row
// only marks the end.
struct LegacyBlockRow
{
    uint64_t uncompressedOffset;
    uint64_t storedOffset;
    uint32_t kind;
    uint32_t streamed;
};

// A "MorixArchive": body at 30, tables at 30 + 64, data at 400.
Bytes LegacyArchive(uint32_t version, const std::vector<LegacyBlockRow>& rows)
{
    Bytes bytes;
    // The signature with its zero takes 13 bytes and the body position 8, so 9 filler bytes lead
    // up to 30. They mislead a reader that reads straight on instead of going to the stored
    // position.
    bytes.Text("MorixArchive").U64(30).Raw(std::string(30 - 21, '\x55'));
    // The final 64 is the distance of the tables from the body, not from the start of the file.
    // These fields end at 74, so 20 filler bytes follow up to 94.
    bytes.U32(version).Text("5.x.x").Text("4.0.0").Raw(std::string(16, '\x11')).U32(1).U32(2).U32(64);
    bytes.Raw(std::string(30 + 64 - bytes.data.size(), '\x66'));
    // The data position and the node count. The bytes built here end well before 400, since
    // opening needs the tables but none of the data.
    bytes.U32(400).U32(2);
    bytes.U64(0).U64(1000).U32(4).Text("CAB-0123");
    bytes.U64(1000).U64(500).U32(0x100).Text("CAB-0123.resS");
    // The count is of blocks, one less than the rows. Without rows the subtraction would wrap
    // around to a huge count, so 0 is written instead.
    bytes.U32(rows.empty() ? 0 : static_cast<uint32_t>(rows.size() - 1));
    // The table comes in two runs: the uncompressed offsets of all rows first, then the other
    // three values row by row.
    for (const LegacyBlockRow& row : rows)
        bytes.U64(row.uncompressedOffset);
    for (const LegacyBlockRow& row : rows)
        bytes.U64(row.storedOffset).U32(row.kind).U32(row.streamed);
    return bytes;
}

// Signature, then the header reader the archive reader would route to.
int32_t OpenLegacy(const uint8_t* data, size_t size, ArchiveHeader& header, ArchiveBlockInfo& blocks, ArchiveDirectory& directory)
{
    // One reader serves both steps, so the header reader starts from where reading the signature
    // left it.
    ArchiveByteReader reader(data, size);
    const int32_t signature = ReadArchiveSignature(reader, header);
    if (signature != 0)
        return signature;
    // A raw archive goes the same way as a "MorixArchive": its directory is not compressed and can
    // be filled at once. The web reader is not even given a directory.
    if (header.IsArchiveOrRaw())
        return ReadLegacyArchiveHeader(reader, header, blocks, directory);
    return ReadLegacyWebHeader(reader, header, blocks);
}

TEST(OlderArchiveFormat, WebHeadersCarryTheFieldsOfTheirVersion)
{
    const struct
    {
        uint32_t version;
        uint32_t totalSize;
        // Version 1 has no total size field, so its 777 is never written and 0 is expected.
        uint32_t expectedTotal;
    } cases[] = {{1, 777, 0}, {2, 777, 777}, {3, 778, 778}, {4, 779, 779}, {5, 780, 780}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // Three pairs with a used count of 2: the block must still come from the third pair, so
        // the used count does not select it.
        const Bytes file = WebOrRawHeader("MorixWeb", c.version, {{1, 2}, {3, 4}, {93, 313}}, c.totalSize, 2);
        ArchiveHeader header;
        ArchiveBlockInfo blocks;
        ArchiveDirectory directory(kMemFile);
        ASSERT_EQ(OpenLegacy(file.data.data(), file.data.size(), header, blocks, directory), 0);
        EXPECT_STREQ(header.signature.c_str(), "MorixWeb");
        EXPECT_EQ(header.version, c.version);
        EXPECT_STREQ(header.playerVersion.c_str(), "5.x.x");
        EXPECT_STREQ(header.engineVersion.c_str(), "3.5.7f1");
        EXPECT_EQ(header.totalSize, c.expectedTotal);
        EXPECT_EQ(header.flags, 0u);
        // Both block info sizes are expected to hold the header's own length, which is also where
        // the data starts.
        EXPECT_EQ(header.compressedBlockInfoSize, file.data.size());
        EXPECT_EQ(header.uncompressedBlockInfoSize, file.data.size());
        EXPECT_EQ(header.GetDataOffset(), file.data.size());
        EXPECT_EQ(header.GetRequiredPrefixSize(), file.data.size());
        // Only the last pair describes the data.
        ASSERT_EQ(blocks.blocks.size(), 1u);
        EXPECT_EQ(blocks.blocks[0].compressedSize, 93u);
        EXPECT_EQ(blocks.blocks[0].uncompressedSize, 313u);
        EXPECT_EQ(blocks.blocks[0].flags, kArchiveBlockStreamed | kCompressionLzma);
        EXPECT_TRUE(directory.empty());
    }
}

TEST(OlderArchiveFormat, WebArchiveDirectoryComesFromTheFirstDecodedBytes)
{
    // The single pair describes the real stream: 93 stored bytes that decode to 313. A total size
    // of 0 does not keep the archive from opening.
    Bytes file = WebOrRawHeader("MorixWeb", 3, {{sizeof(kWebStream), kWebDataSize}}, 0);
    const size_t dataPosition = file.data.size();
    file.Append(std::vector<uint8_t>(std::begin(kWebStream), std::end(kWebStream)));

    ArchiveHeader header;
    ArchiveBlockInfo blocks;
    ArchiveDirectory directory(kMemFile);
    ASSERT_EQ(OpenLegacy(file.data.data(), file.data.size(), header, blocks, directory), 0);
    ASSERT_EQ(header.GetDataOffset(), dataPosition);
    // Has to come before stored bytes are mapped: it takes the 8 size bytes off the block, 93 - 8
    // = 85, and the ranges below are asked for in that shortened numbering.
    ASSERT_TRUE(ApplyLegacyWebSkip(header, blocks));
    ASSERT_EQ(blocks.blocks[0].compressedSize, sizeof(kWebStream) - 8);

    // Raw reads of the stored block, the 8 size bytes after the properties skipped.
    std::vector<uint8_t> stored;
    // Two ranges are enough, as there is one gap to step over: the first 5 bytes stay in place and
    // the other 80 come from position 13 on.
    ArchiveStoredRange ranges[2];
    const uint32_t rangeCount = MapLegacyWebStoredRange(0, blocks.blocks[0].compressedSize, ranges);
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        const uint8_t* begin = file.data.data() + dataPosition + ranges[i].position;
        stored.insert(stored.end(), begin, begin + ranges[i].size);
    }
    ASSERT_EQ(stored.size(), blocks.blocks[0].compressedSize);

    LzmaDecompressor decompressor;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(&context));
    std::vector<uint8_t> decoded(blocks.blocks[0].uncompressedSize);
    uint64_t sourceSize = stored.size();
    // Goes in as the room in the buffer and is checked after the call, where it must be the number
    // of bytes decoded.
    uint64_t decodedSize = decoded.size();
    ASSERT_TRUE(decompressor.DecompressStream(context, stored.data(), &sourceSize, decoded.data(), &decodedSize, true));
    decompressor.DestroyStreamContext(context);
    ASSERT_EQ(decodedSize, kWebDataSize);

    // Too few decoded bytes to hold the directory yet, then enough.
    ArchiveByteReader early(decoded.data(), 30);
    EXPECT_EQ(ReadArchiveDirectory(early, header, directory), 1);
    ArchiveByteReader reader(decoded.data(), 45);
    ASSERT_EQ(ReadArchiveDirectory(reader, header, directory), 0);
    const struct
    {
        const char* path;
        uint64_t offset;
        uint64_t size;
        uint32_t flags;
        std::string contents;
    } expected[] = {
        {"a", 45, 20, kArchiveNodeSerializedFile, "alpha file contents\n"},
        {"b.assets", 65, 240, kArchiveNodeSerializedFile, Repeat("bravo ", 40)},
        {"c.txt", 305, 8, 0, "charlie\n"},
    };
    ASSERT_EQ(directory.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(directory[i].path.c_str(), expected[i].path);
        EXPECT_EQ(directory[i].offset, expected[i].offset);
        EXPECT_EQ(directory[i].size, expected[i].size);
        EXPECT_EQ(directory[i].flags, expected[i].flags);
        // Offsets count from the start of the decoded data, directory included, so they index the
        // buffer directly.
        EXPECT_EQ(std::string(decoded.begin() + directory[i].offset, decoded.begin() + directory[i].offset + directory[i].size),
                  expected[i].contents);
    }
}

TEST(OlderArchiveFormat, SerializedFileFlagFollowsTheNameExtension)
{
    // The extension after the last dot of the last path part decides, and case matters. No
    // extension, an empty one, "assets" and "sharedAssets" give the flag. The dot in
    // "folder.d/name" belongs to the folder, and "x.assets.bak" counts as "bak".
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {
        // clang-format off
        {"a", 4}, {"level0", 4}, {"x.assets", 4}, {"x.sharedAssets", 4}, {"folder.d/name", 4}, {"x.", 4},
        {"x.txt", 0}, {"x.Assets", 0}, {"x.resS", 0}, {"x.assets.bak", 0}, {"dir/x.sharedassets", 0},
        // clang-format on
    };
    for (const auto& c : cases)
    {
        std::string contents;
        const Bytes bytes = LegacyDirectory({{c.name, "z"}}, contents);
        ArchiveByteReader reader(bytes.data.data(), bytes.data.size());
        ArchiveDirectory directory(kMemFile);
        ASSERT_EQ(ReadLegacyDirectory(reader, directory), 0) << c.name;
        ASSERT_EQ(directory.size(), 1u);
        EXPECT_EQ(directory[0].flags, c.flags) << c.name;
    }
}

TEST(OlderArchiveFormat, RawArchiveInsideALargerFileReadsItsDirectoryAtOnce)
{
    std::string contents;
    const Bytes directoryBytes = LegacyDirectory({{"level0", "first level"}, {"notes.txt", "plain notes"}}, contents);
    // 37 directory bytes and 22 bytes of contents make 59. The pair below repeats the number
    // because raw data is stored uncompressed.
    const uint32_t dataSize = static_cast<uint32_t>(directoryBytes.data.size() + contents.size());
    Bytes archive = WebOrRawHeader("MorixRaw", 3, {{dataSize, dataSize}}, 0);
    const size_t dataPosition = archive.data.size();
    archive.Append(directoryBytes.data).Raw(contents);

    // The archive starts 100 bytes into the file; everything is read from there.
    Bytes file;
    file.Raw(std::string(100, 'J')).Append(archive.data);
    const uint8_t* start = file.data.data() + 100;
    ArchiveHeader header;
    ArchiveBlockInfo blocks;
    ArchiveDirectory directory(kMemFile);
    ASSERT_EQ(OpenLegacy(start, archive.data.size(), header, blocks, directory), 0);
    EXPECT_STREQ(header.signature.c_str(), "MorixRaw");
    EXPECT_EQ(header.GetDataOffset(), dataPosition);
    ASSERT_EQ(blocks.blocks.size(), 1u);
    EXPECT_EQ(blocks.blocks[0].flags, kArchiveBlockStreamed);
    // Raw data has no size bytes to drop, so the skip must leave this block alone.
    EXPECT_FALSE(ApplyLegacyWebSkip(header, blocks));
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_EQ(directory[0].flags, kArchiveNodeSerializedFile);
    EXPECT_EQ(directory[1].flags, 0u);
    // Entry offsets are relative to the data, and the data offset to the archive's first byte, so
    // the 100 leading bytes enter only through start.
    const uint8_t* data = start + header.GetDataOffset();
    EXPECT_EQ(std::string(data + directory[0].offset, data + directory[0].offset + directory[0].size), "first level");
    EXPECT_EQ(std::string(data + directory[1].offset, data + directory[1].offset + directory[1].size), "plain notes");

    // Its header alone does not hold the directory: incomplete.
    ArchiveHeader cutHeader;
    ArchiveBlockInfo cutBlocks;
    ArchiveDirectory cutDirectory(kMemFile);
    // The 6 bytes past the header hold the count and two letters of the first name.
    EXPECT_EQ(OpenLegacy(start, dataPosition + 6, cutHeader, cutBlocks, cutDirectory), 1);
}

TEST(OlderArchiveFormat, LegacyArchiveMapsItsBlockTable)
{
    // Three rows give two blocks: 1000 - 0 and 400 - 0, then 1500 - 1000 and 900 - 400. A block's
    // flags come from the row it starts at, so the last row's 7 and 1 must show up nowhere.
    const Bytes file = LegacyArchive(5, {
                                            {0, 0, kCompressionLz4, 0},
                                            {1000, 400, 0xC1, 3},
                                            {1500, 900, 7, 1},
                                        });
    ArchiveHeader header;
    ArchiveBlockInfo blocks;
    ArchiveDirectory directory(kMemFile);
    ASSERT_EQ(OpenLegacy(file.data.data(), file.data.size(), header, blocks, directory), 0);
    EXPECT_EQ(header.version, 5u);
    EXPECT_STREQ(header.playerVersion.c_str(), "5.x.x");
    EXPECT_STREQ(header.engineVersion.c_str(), "4.0.0");
    EXPECT_EQ(header.flags, kArchiveDirectoryFollowsBlocks);
    EXPECT_EQ(header.compressedBlockInfoSize, 400u);
    EXPECT_EQ(header.uncompressedBlockInfoSize, 400u);
    EXPECT_EQ(header.GetDataOffset(), 400u);
    ASSERT_EQ(blocks.blocks.size(), 2u);
    EXPECT_EQ(blocks.blocks[0].uncompressedSize, 1000u);
    EXPECT_EQ(blocks.blocks[0].compressedSize, 400u);
    EXPECT_EQ(blocks.blocks[0].flags, kCompressionLz4);
    EXPECT_EQ(blocks.blocks[1].uncompressedSize, 500u);
    EXPECT_EQ(blocks.blocks[1].compressedSize, 500u);
    // The stored kind 0xC1 has to come out as LZMA, and the streamed value 3 as the one streamed
    // flag.
    EXPECT_EQ(blocks.blocks[1].flags, kArchiveBlockStreamed | kCompressionLzma);
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_STREQ(directory[1].path.c_str(), "CAB-0123.resS");
    EXPECT_EQ(directory[1].offset, 1000u);
    EXPECT_EQ(directory[1].size, 500u);
    // Flags are carried as stored.
    EXPECT_EQ(directory[1].flags, 0x100u);

    // Its directory is read only with its header.
    ArchiveByteReader reader(file.data.data(), file.data.size());
    EXPECT_EQ(ReadArchiveDirectory(reader, header, directory), -1);
}

TEST(OlderArchiveFormat, LegacyArchiveWithoutBlocksOpensWithItsNodes)
{
    // A block count of 0 with no rows after it is valid. The nodes stand before the count and are
    // read as usual.
    const Bytes file = LegacyArchive(5, {});
    ArchiveHeader header;
    ArchiveBlockInfo blocks;
    ArchiveDirectory directory(kMemFile);
    ASSERT_EQ(OpenLegacy(file.data.data(), file.data.size(), header, blocks, directory), 0);
    EXPECT_TRUE(blocks.blocks.empty());
    EXPECT_EQ(directory.size(), 2u);
}

TEST(OlderArchiveFormat, MalformedHeadersAreRefused)
{
    // Versions 4 and 6 are refused on either side of 5. A row smaller than the one before would
    // give a negative size, such as 900 - 1000, and a difference of 0x100000000 does not fit a
    // 32-bit size: cut short, it would become 0.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // A used count of 2 over a single pair gives 1, the same answer as a cut header, and not
        // -1.
        int32_t result;
    } cases[] = {
        {"archive version 6", LegacyArchive(6, {}).data, -1},
        {"archive version 4", LegacyArchive(4, {}).data, -1},
        {"archive offsets going back", LegacyArchive(5, {{0, 0, 0, 0}, {1000, 400, 0, 0}, {900, 500, 0, 0}}).data, -1},
        {"archive stored offsets going back", LegacyArchive(5, {{0, 500, 0, 0}, {1000, 400, 0, 0}}).data, -1},
        {"archive block over 32 bits", LegacyArchive(5, {{0, 0, 0, 0}, {0x1'0000'0000ull, 10, 0, 0}}).data, -1},
        {"web with more used than pairs", WebOrRawHeader("MorixWeb", 3, {{1, 2}}, 0, 2).data, 1},
        {"web without pairs", WebOrRawHeader("MorixWeb", 3, {}, 0, 0).data, -1},
    };
    for (const auto& c : cases)
    {
        ArchiveHeader header;
        ArchiveBlockInfo blocks;
        ArchiveDirectory directory(kMemFile);
        EXPECT_EQ(OpenLegacy(c.bytes.data(), c.bytes.size(), header, blocks, directory), c.result) << c.name;
    }
}

TEST(OlderArchiveFormat, EveryCutOfAnOlderHeaderReadsAsIncomplete)
{
    std::string contents;
    // The pair promises 50 bytes, but only the 14 directory bytes follow, without contents:
    // opening a raw archive needs nothing past its directory, so the longest cuts fall inside it.
    Bytes raw = WebOrRawHeader("MorixRaw", 4, {{50, 50}}, 0);
    raw.Append(LegacyDirectory({{"a", "b"}}, contents).data);
    const std::vector<uint8_t> files[] = {
        WebOrRawHeader("MorixWeb", 1, {{93, 313}}, 0).data,
        WebOrRawHeader("MorixWeb", 5, {{1, 2}, {93, 313}}, 400).data,
        raw.data,
        LegacyArchive(5, {{0, 0, 2, 0}, {10, 5, 0, 0}}).data,
    };
    for (const std::vector<uint8_t>& file : files)
    {
        // Each length from 0 to one byte short must give 1. With -1 a caller that gets the file in
        // pieces would give up too early, and with 0 it would go on with fields missing.
        for (size_t cut = 0; cut < file.size(); ++cut)
        {
            ArchiveHeader header;
            ArchiveBlockInfo blocks;
            ArchiveDirectory directory(kMemFile);
            EXPECT_EQ(OpenLegacy(file.data(), cut, header, blocks, directory), 1) << cut << " of " << file.size();
        }
        // The uncut file has to open, or the cuts would say nothing about a valid header.
        ArchiveHeader header;
        ArchiveBlockInfo blocks;
        ArchiveDirectory directory(kMemFile);
        EXPECT_EQ(OpenLegacy(file.data(), file.size(), header, blocks, directory), 0);
    }
}

TEST(OlderArchiveFormat, OverstatedDirectoryCountsAreIncomplete)
{
    // The count claims 4,294,967,295 entries and one follows. The reader must run out of bytes,
    // keep not even the complete first entry and return to position 0, so the same read can be
    // repeated with more data.
    const std::vector<uint8_t> bytes = Bytes().U32(0xFFFFFFFFu).Text("a").U32(0).U32(1).data;
    ArchiveByteReader reader(bytes.data(), bytes.size());
    ArchiveDirectory directory(kMemFile);
    EXPECT_EQ(ReadLegacyDirectory(reader, directory), 1);
    EXPECT_TRUE(directory.empty());
    EXPECT_EQ(reader.Position(), 0u);
}

TEST(OlderArchiveFormat, WebSkipMovesEveryStoredByteFromFiveOn)
{
    // Positions are in the numbering without the 8 size bytes: 0 to 4 stay, and from 5 on 8 is
    // added. {3, 4} covers 3 to 6, so 3 and 4 stay while 5 and 6 move to 13 and 14. A request on
    // one side of the gap gives a single range.
    const struct
    {
        uint64_t position;
        uint64_t size;
        std::vector<ArchiveStoredRange> ranges;
    } cases[] = {
        {0, 3, {{0, 3}}}, {0, 5, {{0, 5}}},    {0, 10, {{0, 5}, {13, 5}}}, {3, 4, {{3, 2}, {13, 2}}},
        {4, 1, {{4, 1}}}, {5, 10, {{13, 10}}}, {100, 1, {{108, 1}}},
    };
    for (const auto& c : cases)
    {
        ArchiveStoredRange ranges[2] = {};
        const uint32_t count = MapLegacyWebStoredRange(c.position, c.size, ranges);
        ASSERT_EQ(count, c.ranges.size()) << c.position << "+" << c.size;
        for (uint32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].position, c.ranges[i].position);
            EXPECT_EQ(ranges[i].size, c.ranges[i].size);
        }
    }

    ArchiveHeader web;
    web.signature = "MorixWeb";
    ArchiveBlockInfo blocks;
    // Something must be left after the skip: a block of 8 stored bytes is not changed, one of 9
    // becomes 1.
    blocks.blocks.push_back(ArchiveBlock{100, 8, kArchiveBlockStreamed | kCompressionLzma});
    EXPECT_FALSE(ApplyLegacyWebSkip(web, blocks));
    EXPECT_EQ(blocks.blocks[0].compressedSize, 8u);
    blocks.blocks[0].compressedSize = 9;
    EXPECT_TRUE(ApplyLegacyWebSkip(web, blocks));
    EXPECT_EQ(blocks.blocks[0].compressedSize, 1u);
    ArchiveHeader raw;
    raw.signature = "MorixRaw";
    blocks.blocks[0].compressedSize = 50;
    EXPECT_FALSE(ApplyLegacyWebSkip(raw, blocks));
    // With the right signature but no block there is nothing to shorten, and the answer is false.
    ArchiveBlockInfo noBlocks;
    EXPECT_FALSE(ApplyLegacyWebSkip(web, noBlocks));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
