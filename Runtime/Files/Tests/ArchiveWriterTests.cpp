/*
 * Writes archives with ArchiveWriter and reads them back with the layout reader and LZ4
 * decompressor, so that both sides have to agree on the format. The usual path is Open, begin a
 * chunked or streamed block, add nodes and data, then Finish, which writes what is still staged
 * and the block information. Block information goes either after the data, written straight to the
 * target, or ahead of it, by way of a ".tmp" file that is copied over. Real files in a temporary
 * folder serve the format tests, an in-memory handler serves short transfers and injected faults,
 * and a sink that only counts large writes serves archives beyond 4 GiB.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Files/Archive/ArchiveLayout.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/Compression/Lz4Compression.h"
#include "Runtime/Files/Tests/Fixtures/ArchiveBytes.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Op = test::MemoryTreeHandler::Operation;

// A file that cannot be opened gives an empty vector rather than a failure here; the comparison or
// parse that follows has to notice it.
Bytes ReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text repeats after 37 rows, which gives LZ4 long matches. Whole rows are appended until the
// size is reached and the excess is cut off, so the result has exactly the size asked for.
Bytes Compressible(size_t size)
{
    Bytes bytes;
    for (size_t i = 0; bytes.size() < size; ++i)
    {
        const std::string row = "entry " + std::to_string(i % 37) + " of the table\n";
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    bytes.resize(size);
    return bytes;
}

// Takes the low byte of each mt19937 output. The standard fixes that generator's sequence, so a
// given seed yields the same bytes on every run and platform, and the expectations about stored
// chunks do not vary.
Bytes Incompressible(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// An archive parsed back with the reading side: its layout and all its data decoded.
struct ReadBack
{
    bool ok = false;
    ArchiveLayout layout;
    Bytes data;

    // Node offsets count uncompressed bytes from the start of the data, so they index the decoded
    // data directly, whatever blocks it was split into. A missing path records a failure as well
    // as returning nothing; otherwise a check for an empty node would pass without the node.
    // Callers assert ok first, because after a broken parse the data may be shorter than a node's
    // range.
    Bytes Node(const std::string& path) const
    {
        for (const ArchiveNode& node : layout.directory)
            if (node.path == path.c_str())
                return Bytes(data.begin() + static_cast<std::ptrdiff_t>(node.offset),
                             data.begin() + static_cast<std::ptrdiff_t>(node.offset + node.size));
        ADD_FAILURE() << "no node " << path;
        return {};
    }
};

// Walks the blocks with two cursors: the position in the archive advances by compressed sizes
// while the decoded data grows by uncompressed sizes. An early return leaves ok false. The EXPECT
// checks on the way mark the test as failed but do not stop the parse or clear ok.
ReadBack Parse(const Bytes& archive)
{
    ReadBack result;
    if (ReadArchiveLayout(archive.data(), archive.size(), "archive", result.layout) != kArchiveReadOk)
    {
        ADD_FAILURE() << "layout not read";
        return result;
    }
    EXPECT_TRUE(result.layout.directoryLoaded);
    EXPECT_EQ(result.layout.header.totalSize, archive.size());
    uint64_t position = result.layout.header.GetDataOffset();
    Lz4Decompressor lz4;
    for (const ArchiveBlock& block : result.layout.blockInfo.blocks)
    {
        // Checked before anything is read, so a wrong compressed size ends in a message instead of
        // a read past the archive's bytes.
        if (position + block.compressedSize > archive.size())
        {
            ADD_FAILURE() << "block beyond the archive";
            return result;
        }
        const size_t start = result.data.size();
        result.data.resize(start + block.uncompressedSize);
        if (block.GetCompressionType() == kCompressionNone)
        {
            // A stored block is copied as it is, so its two sizes have to agree for the copy and
            // the cursor step to cover the same bytes.
            EXPECT_EQ(block.compressedSize, block.uncompressedSize);
            std::memcpy(result.data.data() + start, archive.data() + position, block.uncompressedSize);
        }
        else
        {
            EXPECT_EQ(block.GetCompressionType(), kCompressionLz4);
            uint64_t sourceSize = block.compressedSize;
            // Goes in as the room available and is compared afterwards with the block's recorded
            // size, so a block that decodes to fewer bytes is caught.
            uint64_t destinationSize = block.uncompressedSize;
            EXPECT_TRUE(lz4.Decompress(archive.data() + position, &sourceSize, result.data.data() + start, &destinationSize));
            EXPECT_EQ(destinationSize, block.uncompressedSize);
        }
        position += block.compressedSize;
    }
    result.ok = true;
    return result;
}

// Fixture for archives written to real files; each test gets a temporary folder of its own, and
// SetUp stops the test if that folder could not be made.
class ArchiveWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetVirtualFileSystem(), nullptr);
        ASSERT_FALSE(m_Folder.Path().empty());
    }

    test::TempFolder m_Folder;
};

struct RoundTripCase
{
    const char* name;
    bool blockInfoFirst;
    bool streamed;
    CompressionType type;
    uint32_t chunkSize;
};

// Writes the same 5004 bytes, 3500 of text, 1500 of noise and 4 of tail, in six ways, then checks
// the contents, the node table, the header and the block table of each archive.
TEST_F(ArchiveWriterTest, NodesReadBackWithTheirBytesInEveryLayoutAndKind)
{
    const RoundTripCase cases[] = {
        {"lz4 chunks, info last", false, false, kCompressionLz4, 1000},
        {"lz4 chunks, info first", true, false, kCompressionLz4, 1000},
        {"stored chunks, info last", false, false, kCompressionNone, 700},
        {"stored chunks, info first", true, false, kCompressionNone, 700},
        {"stored stream, info last", false, true, kCompressionNone, 0},
        {"stored stream, info first", true, true, kCompressionNone, 0},
    };
    const Bytes text = Compressible(3500);
    const Bytes noise = Incompressible(1500, 7);
    const Bytes tail = {'t', 'a', 'i', 'l'};

    for (const RoundTripCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The position of the case in the table names the file, so no case writes over another's
        // archive.
        const std::string path = m_Folder.Join(std::string("archive-") + std::to_string(&c - cases));
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), c.blockInfoFirst));
        // Only the chosen call runs, so the chunk size of 0 in the streamed rows is never passed
        // on.
        ASSERT_TRUE(c.streamed ? writer.BeginStreamedBlock(c.type, 5) : writer.BeginChunkedBlock(c.type, 5, c.chunkSize));
        // Nodes declared ahead of their data, with data, and a folder between them.
        ASSERT_TRUE(writer.AddNode("CAB-text", kArchiveNodeSerializedFile, 0, text.size()));
        ASSERT_TRUE(writer.AddData(text.data(), text.size()));
        ASSERT_TRUE(writer.AddNode("folder", kArchiveNodeDirectory, text.size(), 0));
        ASSERT_TRUE(writer.AddNodeData("CAB-text.resS", kArchiveNodeNone, noise.data(), noise.size()));
        // The second half of the tail comes in a second piece.
        ASSERT_TRUE(writer.AppendNode("tail", kArchiveNodeNone, tail.size()));
        ASSERT_TRUE(writer.AddData(tail.data(), 2));
        ASSERT_TRUE(writer.AddData(tail.data() + 2, 2));
        // Starts with a value that is wrong for every case, so the 0 expected when the information
        // comes last shows that Finish really stored it.
        uint32_t crc = 12345;
        ASSERT_TRUE(writer.Finish(&crc));

        Bytes all = text;
        all.insert(all.end(), noise.begin(), noise.end());
        all.insert(all.end(), tail.begin(), tail.end());
        // The CRC covers the uncompressed data in order, not the bytes in the file, and is only
        // computed when the block information comes first; otherwise Finish reports 0.
        EXPECT_EQ(crc, c.blockInfoFirst ? ComputeCrc32(all.data(), all.size()) : 0u);
        EXPECT_EQ(fs::exists(path + ".tmp"), false);

        const Bytes archive = ReadDiskFile(path);
        const ReadBack back = Parse(archive);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.data, all);
        EXPECT_EQ(back.Node("CAB-text"), text);
        EXPECT_EQ(back.Node("CAB-text.resS"), noise);
        EXPECT_EQ(back.Node("tail"), tail);
        ASSERT_EQ(back.layout.directory.size(), 4u);
        const char* order[] = {"CAB-text", "folder", "CAB-text.resS", "tail"};
        const ArchiveNodeFlags flags[] = {kArchiveNodeSerializedFile, kArchiveNodeDirectory, kArchiveNodeNone, kArchiveNodeNone};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(back.layout.directory[i].path, order[i]);
            EXPECT_EQ(back.layout.directory[i].flags, flags[i]);
        }

        const ArchiveHeader& header = back.layout.header;
        EXPECT_EQ(header.version, 6u);
        EXPECT_EQ(header.playerVersion, "5.x.x");
        // The directory follows the block list in both layouts; the other flag tells a reader to
        // look for the information at the end of the archive.
        EXPECT_EQ(header.flags, kArchiveDirectoryFollowsBlocks | (c.blockInfoFirst ? 0u : kArchiveBlockInfoAtEnd));
        // Equal sizes mean that the block information itself is stored uncompressed, even when the
        // data blocks use LZ4.
        EXPECT_EQ(header.compressedBlockInfoSize, header.uncompressedBlockInfoSize);
        EXPECT_EQ(writer.GetDataOffset(), header.GetDataOffset());
        for (uint8_t byte : back.layout.blockInfo.hash)
            EXPECT_EQ(byte, 0);

        const dynamic_array<ArchiveBlock>& blocks = back.layout.blockInfo.blocks;
        if (c.streamed)
        {
            // A streamed block has no chunk limit, so all the nodes share one block of 5004 bytes.
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].flags, kArchiveBlockStreamed);
            EXPECT_EQ(blocks[0].uncompressedSize, all.size());
            continue;
        }
        // Division rounded up. 5004 bytes in chunks of 1000 give (5004 + 999) / 1000 = 6 blocks,
        // and in chunks of 700 they give 8. Chunks ignore node borders, so one block can hold the
        // end of one node and the start of the next.
        const size_t expectedBlocks = (all.size() + c.chunkSize - 1) / c.chunkSize;
        ASSERT_EQ(blocks.size(), expectedBlocks);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            SCOPED_TRACE(i);
            const uint64_t start = i * c.chunkSize;
            // The last block takes what is left: 5004 - 5000 = 4 bytes with chunks of 1000, and
            // 5004 - 4900 = 104 with chunks of 700.
            EXPECT_EQ(blocks[i].uncompressedSize, std::min<uint64_t>(c.chunkSize, all.size() - start));
            EXPECT_FALSE(blocks[i].IsStreamed());
            // With chunks of 1000, blocks 0 to 2 are pure text and must shrink. Block 3 covers
            // 3000 to 4000, half text and half noise, and its kind is left open. Blocks 4 and 5
            // start past the text and must be stored; block 5 is really the 4 bytes of the tail,
            // too short for LZ4 to gain anything.
            const bool allText = start + blocks[i].uncompressedSize <= text.size();
            const bool allNoise = start >= text.size();
            if (c.type == kCompressionLz4 && allText)
            {
                EXPECT_EQ(blocks[i].GetCompressionType(), kCompressionLz4);
                EXPECT_LT(blocks[i].compressedSize, blocks[i].uncompressedSize);
            }
            if (c.type == kCompressionNone || allNoise)
            {
                // LZ4 cannot shrink the noise: those chunks are stored.
                EXPECT_EQ(blocks[i].GetCompressionType(), kCompressionNone);
                EXPECT_EQ(blocks[i].compressedSize, blocks[i].uncompressedSize);
            }
        }
    }
}

TEST_F(ArchiveWriterTest, EmptyArchiveHoldsNoBlocksAndNoNodes)
{
    for (bool blockInfoFirst : {false, true})
    {
        SCOPED_TRACE(blockInfoFirst);
        const std::string path = m_Folder.Join(blockInfoFirst ? "first" : "last");
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), blockInfoFirst));
        ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 64));
        // Any value but 0 will do, to show that Finish writes the result even when there is no
        // data.
        uint32_t crc = 1;
        ASSERT_TRUE(writer.Finish(&crc));
        // The CRC of no bytes is 0 as well.
        EXPECT_EQ(crc, 0u);

        const Bytes archive = ReadDiskFile(path);
        // A default header carries the same version strings as the one the writer fills in, so its
        // size matches the written header.
        const ArchiveHeader header;
        // What follows the header is only the block information: a 16-byte hash and a block count
        // of 4 bytes make 20, and the node count adds 4.
        EXPECT_EQ(archive.size(), header.GetHeaderSize() + 20 + 4);
        const ReadBack back = Parse(archive);
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(back.layout.blockInfo.blocks.empty());
        EXPECT_TRUE(back.layout.directory.empty());
    }
}

// Compares the whole file byte for byte with an image built by hand. The other tests read archives
// back through the project's own reader and would miss a change made alike on both sides; this one
// would not.
TEST_F(ArchiveWriterTest, TinyArchiveIsTheHandWrittenImage)
{
    const std::string path = m_Folder.Join("tiny");
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), false));
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 16));
    ASSERT_TRUE(writer.AddNodeData("a/b", kArchiveNodeSerializedFile, "hi!", 3));
    ASSERT_TRUE(writer.Finish(nullptr));

    // Taken from a default header rather than written out, so the expected image follows the
    // engine version.
    const std::string engineVersion = ArchiveHeader().engineVersion.c_str();
    // The fields in order: "MorixFS" and its terminator 8, version 4, "5.x.x" and its terminator
    // 6, engine version and its terminator, total size 8, two information sizes of 4 each, flags
    // 4.
    const uint64_t headerSize = 8 + 4 + 6 + engineVersion.size() + 1 + 8 + 4 + 4 + 4;
    // Hash 16, block count 4, one block of 4 + 4 + 2, node count 4, then one node: offset 8, size
    // 8, flags 4 and "a/b" with its terminator 4. That makes 58 bytes.
    const uint32_t infoSize = 16 + 4 + 10 + 4 + 8 + 8 + 4 + 4;
    test::ArchiveBytes expected;
    expected.Text("MorixFS").U32(6).Text("5.x.x").Text(engineVersion);
    // The total is the header, the 3 data bytes and the information. The information size appears
    // twice because its compressed and uncompressed sizes are equal.
    expected.U64(headerSize + 3 + infoSize).U32(infoSize).U32(infoSize).U32(0xC0);
    // Three bytes LZ4 cannot shrink: stored.
    expected.Raw("hi!");
    // One block whose two sizes are both 3 and whose flags are 0, which is how a stored chunk
    // looks although the block was begun with LZ4.
    expected.Zeros(16).U32(1).U32(3).U32(3).U16(0);
    expected.U32(1).U64(0).U64(3).U32(kArchiveNodeSerializedFile).Text("a/b");
    EXPECT_EQ(ReadDiskFile(path), expected.data);
}

TEST_F(ArchiveWriterTest, TwoAndAHalfChunksWriteTwoBlocksAndStageTheHalf)
{
    const std::string path = m_Folder.Join("chunks");
    const Bytes data = Compressible(250);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), false));
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 100));
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    // 250 bytes fill two chunks of 100. The remaining 50 are only staged, so neither the block
    // list nor the total counts them yet.
    ASSERT_EQ(writer.GetBlocks().size(), 2u);
    EXPECT_EQ(writer.GetUncompressedTotal(), 200u);
    // The staged half fills up with the next data before it is written.
    ASSERT_TRUE(writer.AddData(data.data(), 30));
    EXPECT_EQ(writer.GetBlocks().size(), 2u);
    // Ending the block writes the 50 staged bytes and the 30 added since as a short third block of
    // 80, which brings the total to 280.
    ASSERT_TRUE(writer.EndBlock(false));
    ASSERT_EQ(writer.GetBlocks().size(), 3u);
    EXPECT_EQ(writer.GetBlocks()[2].uncompressedSize, 80u);
    EXPECT_EQ(writer.GetUncompressedTotal(), 280u);
    ASSERT_TRUE(writer.Finish(nullptr));

    const ReadBack back = Parse(ReadDiskFile(path));
    ASSERT_TRUE(back.ok);
    Bytes expected = data;
    expected.insert(expected.end(), data.begin(), data.begin() + 30);
    EXPECT_EQ(back.data, expected);
}

// Cuts 900 bytes into three nodes, each under a different kind of block, and expects them to join
// up again seamlessly.
TEST_F(ArchiveWriterTest, BlocksOfDifferentKindsFollowOneAnother)
{
    const std::string path = m_Folder.Join("mixed");
    const Bytes text = Compressible(900);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true));
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 400));
    // 500 bytes in chunks of 400 write one full block and leave 100 bytes staged.
    ASSERT_TRUE(writer.AddNodeData("one", kArchiveNodeNone, text.data(), 500));
    // Beginning the next block writes the staged 100 bytes first.
    ASSERT_TRUE(writer.BeginStreamedBlock(kCompressionNone, 0));
    ASSERT_TRUE(writer.AddNodeData("two", kArchiveNodeNone, text.data() + 500, 300));
    // The 100 bytes that follow never fill a chunk of 4096; Finish writes them as the last, short
    // block.
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 4096));
    ASSERT_TRUE(writer.AddNodeData("three", kArchiveNodeNone, text.data() + 800, 100));
    ASSERT_TRUE(writer.Finish(nullptr));

    const ReadBack back = Parse(ReadDiskFile(path));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.data, text);
    const dynamic_array<ArchiveBlock>& blocks = back.layout.blockInfo.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    // Chunk, remainder of the first node, streamed block, last node. Had the staged 100 bytes been
    // written late or merged into the next block, these sizes would differ and so would the order
    // of the data.
    const uint32_t sizes[] = {400, 100, 300, 100};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(blocks[i].uncompressedSize, sizes[i]);
    EXPECT_EQ(blocks[2].flags, kArchiveBlockStreamed);
    EXPECT_EQ(blocks[0].GetCompressionType(), kCompressionLz4);
}

// AddNode checks names and ranges without any data, so no block is begun here and the archive is
// never finished. Ranges are half open: a node may start exactly where another ends.
TEST_F(ArchiveWriterTest, NodePathsAreUniqueAndRangesDoNotOverlap)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(m_Folder.Join("nodes").c_str(), false));
    ASSERT_TRUE(writer.AddNode("data", kArchiveNodeNone, 100, 50));

    {
        test::ExpectedLogRecords expected({"Node 'data' already exists in the archive"});
        EXPECT_FALSE(writer.AddNode("data", kArchiveNodeNone, 400, 10));
    }
    {
        // [140, 160) shares the bytes 140 to 149 with "data".
        test::ExpectedLogRecords expected({"Node 'late' overlaps with existing node 'data' in the archive"});
        EXPECT_FALSE(writer.AddNode("late", kArchiveNodeNone, 140, 20));
    }
    // A refused node leaves nothing behind, which is why the name "late" is still free for the
    // next call.
    EXPECT_EQ(writer.GetNodes().size(), 1u);
    EXPECT_TRUE(writer.AddNode("late", kArchiveNodeNone, 150, 20));

    struct FolderCase
    {
        uint64_t offset;
        bool accepted;
    };
    // Size-0 nodes against "data" [100, 150) and "late" [150, 170).
    const FolderCase folders[] = {{100, true}, {150, true}, {170, true}, {0, true}, {101, false}, {149, false}, {160, false}};
    int index = 0;
    for (const FolderCase& c : folders)
    {
        SCOPED_TRACE(c.offset);
        const std::string name = "folder" + std::to_string(index++);
        // The message names the node that is in the way, and the refused offsets below 150 all lie
        // within "data".
        const std::vector<std::string> refusal = {"Node '" + name + "' overlaps with existing node '" + (c.offset < 150 ? "data" : "late") +
                                                  "' in the archive"};
        // An accepted node expects no log record at all.
        test::ExpectedLogRecords expected(c.accepted ? std::vector<std::string>() : refusal);
        EXPECT_EQ(writer.AddNode(name.c_str(), kArchiveNodeDirectory, c.offset, 0), c.accepted);
    }
    // A size-0 node already there never blocks a later range.
    EXPECT_TRUE(writer.AddNode("after", kArchiveNodeNone, 170, 30));

    {
        // The offset is UINT64_MAX - 5. Adding 10 in 64 bits would wrap round to 4 and look like a
        // small, free range, so the end has to be checked for overflow before ranges are compared.
        test::ExpectedLogRecords expected({"Node 'huge' at 18446744073709551610 with 10 bytes lies beyond the largest archive size"});
        EXPECT_FALSE(writer.AddNode("huge", kArchiveNodeNone, UINT64_MAX - 5, 10));
    }
    // "data", "late", the four accepted folders and "after".
    EXPECT_EQ(writer.GetNodes().size(), 7u);
}

// Goes through the calls a writer refuses and ends with a normal archive from the same writer,
// which shows that a refusal does not leave it unusable.
TEST_F(ArchiveWriterTest, CallsOutOfOrderAreRefusedWithTheirMessages)
{
    const std::string path = m_Folder.Join("order");
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), false));
    const std::string beginBlock = "BeginBlock must be called before adding any data to the archive '" + path + "'!";
    {
        test::ExpectedLogRecords expected({beginBlock});
        EXPECT_FALSE(writer.AddData("x", 1));
        EXPECT_FALSE(writer.EndBlock(true));
    }
    {
        test::ExpectedLogRecords expected({beginBlock, "Unable to process final block of to archive file: '" + path + "'"});
        // Captures the records as well, because the order matters: the cause comes first, then the
        // message from Finish about what it could not do.
        test::LogCapture log;
        EXPECT_FALSE(writer.Finish(nullptr));
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find("BeginBlock must be called"), std::string::npos);
        EXPECT_NE(messages[1].find("Unable to process final block of to archive file: '" + path + "'"), std::string::npos);
    }
    {
        // Listed in the order of the calls. AddData in between still reports a missing block,
        // since a refused begin does not open one. The number in each compression message is the
        // value of the kind that was passed.
        test::ExpectedLogRecords expected({"Streamed blocks of compression kind 2 cannot be written to the archive '" + path + "'",
                                           beginBlock, "Compressing this format (1) is not supported on this platform.",
                                           "A chunk size of 0 cannot be used in the archive '" + path + "'"});
        EXPECT_FALSE(writer.BeginStreamedBlock(kCompressionLz4, 5));
        EXPECT_FALSE(writer.AddData("x", 1));
        EXPECT_FALSE(writer.BeginChunkedBlock(kCompressionLzma, 5, 64));
        EXPECT_FALSE(writer.BeginChunkedBlock(kCompressionNone, 5, 0));
    }
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionNone, 5, 64));
    EXPECT_TRUE(writer.AddNodeData("x", kArchiveNodeNone, "x", 1));
    EXPECT_TRUE(writer.Finish(nullptr));
}

// The folder "missing" does not exist, so no file can be created in it. The two messages show
// which file is opened first: the archive itself when the information comes last, the ".tmp" file
// when it comes first.
TEST_F(ArchiveWriterTest, OpeningWhereNoFileCanBeMadeFails)
{
    const std::string path = m_Folder.Join("missing/archive");
    ArchiveWriter writer;
    {
        test::ExpectedLogRecords expected({"Unable to open archive file for writing: '" + path + "'"});
        EXPECT_FALSE(writer.Open(path.c_str(), false));
    }
    test::ExpectedLogRecords expected({"Unable to open archive file for writing: '" + path + ".tmp'"});
    EXPECT_FALSE(writer.Open(path.c_str(), true));
}

TEST_F(ArchiveWriterTest, FilesAndFoldersAreAddedFromTheirSource)
{
    const Bytes text = Compressible(2600);
    const Bytes noise = Incompressible(300, 3);
    {
        // Each stream is a temporary that is destroyed at the end of its statement, so the files
        // are flushed and closed before the writer opens them.
        std::ofstream(m_Folder.Join("text"), std::ios::binary)
            .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
        std::ofstream(m_Folder.Join("noise"), std::ios::binary)
            .write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size()));
        std::ofstream(m_Folder.Join("empty"), std::ios::binary);
        fs::create_directory(m_Folder.Join("sub"));
    }
    for (bool streamed : {false, true})
    {
        SCOPED_TRACE(streamed);
        const std::string path = m_Folder.Join(streamed ? "streamed" : "chunked");
        ArchiveWriter writer;
        // The flag also selects the layout, so the streamed run goes through the temporary file
        // and the chunked run writes directly to the archive.
        ASSERT_TRUE(writer.Open(path.c_str(), streamed));
        ASSERT_TRUE(streamed ? writer.BeginStreamedBlock(kCompressionNone, 5) : writer.BeginChunkedBlock(kCompressionLz4, 5, 1024));
        ASSERT_TRUE(writer.AddFile(m_Folder.Join("text").c_str(), "text", kArchiveNodeSerializedFile));
        // The node is passed as an ordinary one; the source being a folder is what turns it into a
        // directory node. It has no bytes and sits at offset 2600, where the text ends.
        ASSERT_TRUE(writer.AddFile(m_Folder.Join("sub").c_str(), "sub", kArchiveNodeNone));
        ASSERT_TRUE(writer.AddFile(m_Folder.Join("empty").c_str(), "empty", kArchiveNodeNone));
        ASSERT_TRUE(writer.AddFile(m_Folder.Join("noise").c_str(), "noise", kArchiveNodeNone));
        {
            // A source that cannot be opened adds no node and does not spoil the archive: Finish
            // succeeds afterwards and the directory still counts four nodes.
            test::ExpectedLogRecords expected({"Unable to open file '" + m_Folder.Join("absent") + "' for adding to the archive '"});
            EXPECT_FALSE(writer.AddFile(m_Folder.Join("absent").c_str(), "absent", kArchiveNodeNone));
        }
        ASSERT_TRUE(writer.Finish(nullptr));

        const ReadBack back = Parse(ReadDiskFile(path));
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.Node("text"), text);
        EXPECT_EQ(back.Node("noise"), noise);
        EXPECT_TRUE(back.Node("empty").empty());
        ASSERT_EQ(back.layout.directory.size(), 4u);
        EXPECT_EQ(back.layout.directory[1].path, "sub");
        EXPECT_EQ(back.layout.directory[1].flags, kArchiveNodeDirectory);
        EXPECT_EQ(back.layout.directory[1].offset, text.size());
        if (!streamed)
        {
            // 2600 + 300 bytes in chunks of 1024.
            const dynamic_array<ArchiveBlock>& blocks = back.layout.blockInfo.blocks;
            ASSERT_EQ(blocks.size(), 3u);
            // 2900 - 2048 = 852 bytes, so text and noise share the last two blocks rather than
            // each file starting a new one.
            EXPECT_EQ(blocks[2].uncompressedSize, 2900u - 2048u);
        }
    }
}

// Fixture for archives written to an in-memory tree mounted under "wt:", which can shorten
// transfers and make single operations fail.
class ArchiveWriterHandlerTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(GetVirtualFileSystem(), nullptr); }

    ReadBack ParseMemory(const std::string& path)
    {
        // A file that was never written is recorded as a failure and then parsed as empty bytes,
        // so the caller's check of ok stops the test.
        const std::optional<std::string> contents = m_Memory.Contents(path);
        EXPECT_TRUE(contents.has_value());
        return Parse(contents ? Bytes(contents->begin(), contents->end()) : Bytes());
    }

    test::MemoryTreeHandler m_Memory{"wt:"};
    // Declared after the handler, so it is destroyed first and the handler leaves the mount list
    // while it still exists.
    test::ScopedMount m_Mount{*GetVirtualFileSystem(), m_Memory};
};

// The handler moves only a few bytes per call, so the writer has to go on from the count each call
// reports. Treating one call as the whole transfer would leave gaps in the archive.
TEST_F(ArchiveWriterHandlerTest, ShortWritesAndReadsAreContinued)
{
    m_Memory.AddFolder("wt:");
    m_Memory.SetWriteChunk(7);
    // Reading matters when the block information comes first, because Finish then copies the data
    // back out of the temporary file.
    m_Memory.SetReadChunk(5);
    const Bytes text = Compressible(5000);
    const Bytes noise = Incompressible(700, 11);
    for (bool blockInfoFirst : {false, true})
    {
        SCOPED_TRACE(blockInfoFirst);
        const std::string path = blockInfoFirst ? "wt:/first" : "wt:/last";
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), blockInfoFirst));
        ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 2048));
        ASSERT_TRUE(writer.AddNodeData("text", kArchiveNodeNone, text.data(), text.size()));
        ASSERT_TRUE(writer.AddNodeData("noise", kArchiveNodeNone, noise.data(), noise.size()));
        ASSERT_TRUE(writer.Finish(nullptr));
        // The temporary file has to be gone after Finish; in the other layout there never was one.
        EXPECT_FALSE(m_Memory.HasAny(path + ".tmp"));

        const ReadBack back = ParseMemory(path);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.Node("text"), text);
        EXPECT_EQ(back.Node("noise"), noise);
    }
}

// Makes one operation on one file fail per case and expects the failure from the right call with
// the right message. The messages name the archive even when the fault lies in its temporary file.
TEST_F(ArchiveWriterHandlerTest, FailedFileOperationsAreReported)
{
    m_Memory.AddFolder("wt:");
    struct FaultCase
    {
        const char* name;
        bool blockInfoFirst;
        Op operation;
        std::string faultyPath;
        // Tells which call meets the fault. 3000 bytes in chunks of 1024 write two full chunks
        // during AddNodeData, so a fault in the data write shows there. Opening, writing or
        // closing the final file and reading the temporary one happen only in Finish.
        bool failsAtAdd;
        std::string message;
    };
    const FaultCase cases[] = {
        {"data write", false, Op::Write, "wt:/a", true, "Failed to write compressed chunk to the archive 'wt:/a'!"},
        {"temporary write", true, Op::Write, "wt:/a.tmp", true, "Failed to write compressed chunk to the archive 'wt:/a'!"},
        {"final write", true, Op::Write, "wt:/a", false, "Unable to write directory to archive file: 'wt:/a'"},
        {"temporary close", true, Op::Close, "wt:/a.tmp", false, "Failed to close temporary archive file: 'wt:/a'"},
        {"final open", true, Op::Open, "wt:/a", false, "Unable to open final archive file for writing: wt:/a"},
        {"temporary reopen", true, Op::Read, "wt:/a.tmp", false, "Copying data failed when creating archive file: 'wt:/a'"},
        {"archive close", false, Op::Close, "wt:/a", false, "Failed to close archive file: 'wt:/a'"},
    };
    const Bytes text = Compressible(3000);
    for (const FaultCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Memory.SetFault(nullptr);
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open("wt:/a", c.blockInfoFirst));
        ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 5, 1024));
        // Faults hit only after the files are open, so that the chosen step is the one that fails.
        bool armed = true;
        m_Memory.SetFault(
            [&c, &armed](Op operation, const std::string& path) { return armed && operation == c.operation && path == c.faultyPath; });
        test::ExpectedLogRecords expected({c.message});
        if (c.failsAtAdd)
        {
            EXPECT_FALSE(writer.AddNodeData("text", kArchiveNodeNone, text.data(), text.size()));
        }
        else
        {
            EXPECT_TRUE(writer.AddNodeData("text", kArchiveNodeNone, text.data(), text.size()));
            EXPECT_FALSE(writer.Finish(nullptr));
        }
        // The fault function refers to this local and to the case. It is disarmed and then removed
        // before either goes out of scope, because the writer, declared earlier, is destroyed
        // after the flag and may still use its file.
        armed = false;
        m_Memory.SetFault(nullptr);
    }
}

// One file whose large writes are only counted, so that an archive of more than 4 GiB can
// be written without keeping it: small writes (header, block information) are kept by
// position. One open file at a time.
class SparseSinkHandler final : public VfsHandler
{
public:
    // Writes of up to this many bytes are kept. The 64 MiB pieces in the tests lie far above it,
    // while block information for a few blocks and a 1000-byte file lie below.
    static constexpr uint64_t kKeptWrite = 4096;

    // Keyed by the position in the file at which each write began. Neighbouring writes are not
    // joined, so a test can see where one write ended and the next started; a second kept write at
    // the same position replaces the first.
    std::map<uint64_t, Bytes> kept;
    uint64_t size = 0;

    // Opens for writing only and starts an empty file each time. That rules out the layout with
    // the information first, which has to read its temporary file back.
    bool Open(VfsEntry&, VfsOpenMode mode, VfsOpenFlags) override
    {
        if (mode != kVfsOpenWrite)
            return false;
        kept.clear();
        size = 0;
        m_Position = 0;
        return true;
    }
    bool ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead) override { return Nothing(bytesRead); }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t* bytesRead) override { return Nothing(bytesRead); }
    bool WriteAt(VfsEntry& entry, uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten) override
    {
        // Moves the shared position, so a plain Write afterwards continues behind this one.
        m_Position = position;
        return Write(entry, count, data, bytesWritten);
    }
    bool Write(VfsEntry&, uint64_t count, const void* data, uint64_t* bytesWritten) override
    {
        if (count <= kKeptWrite)
            kept[m_Position] = Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        m_Position += count;
        // Writing again at an earlier position must not shrink the file, so the size only follows
        // the furthest end reached.
        size = std::max(size, m_Position);
        *bytesWritten = count;
        return true;
    }
    bool Close(VfsEntry&) override { return true; }
    bool Seek(VfsEntry&, int64_t offset, VfsSeekOrigin origin) override
    {
        // The offset is signed and may lead backwards from the end or the current position, so the
        // sum is formed in signed numbers and converted afterwards.
        m_Position = static_cast<uint64_t>((origin == kVfsSeekEnd       ? static_cast<int64_t>(size)
                                            : origin == kVfsSeekCurrent ? static_cast<int64_t>(m_Position)
                                                                        : 0) +
                                           offset);
        return true;
    }
    int64_t Position(VfsEntry&) override { return static_cast<int64_t>(m_Position); }
    bool SetLength(VfsEntry&, uint64_t length) override
    {
        size = length;
        return true;
    }
    uint64_t Size(VfsEntry&) override { return size; }
    bool HandlesPath(const char* path) override { return std::strncmp(path, "sink:", 5) == 0; }
    String ToLocalPath(const char* path) override { return String(path); }
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void Attach(VfsEntry& entry) override { entry.SetHandlerAndStream(this, this); }
    void Detach(VfsEntry&) override {}
    bool IsDirectory(VfsEntry&) override { return false; }
    bool CreateDirectory(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Enumerate(VfsEntry&, VfsDirectoryList&, bool, VfsListingFilter) override { return false; }
    bool Exists(VfsEntry&) override { return false; }

private:
    // Answer for both kinds of read: failure with a count of 0, since the large writes were not
    // kept and there is nothing to give back.
    static bool Nothing(uint64_t* bytesRead)
    {
        *bytesRead = 0;
        return false;
    }

    uint64_t m_Position = 0;
};

// Block sizes are 32-bit fields, so one streamed block cannot describe more than 0xFFFFFFFF bytes.
// 65 pieces of 64 MiB make 4 GiB and 64 MiB, which has to become two blocks while the single node
// keeps its full 64-bit size.
TEST(ArchiveWriterLargeTest, StreamedBlockIsSplitAtTheLargestBlockSize)
{
    SparseSinkHandler sink;
    test::ScopedMount mount(*GetVirtualFileSystem(), sink);
    const uint64_t piece = 64ull << 20;
    // One buffer serves as every piece, so the test needs 64 MiB of memory rather than the whole
    // archive.
    const Bytes zeros(piece, 0);
    const uint64_t pieces = 65;

    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open("sink:/big", false));
    ASSERT_TRUE(writer.BeginStreamedBlock(kCompressionNone, 0));
    ASSERT_TRUE(writer.AppendNode("big", kArchiveNodeNone, piece * pieces));
    for (uint64_t i = 0; i < pieces; ++i)
        ASSERT_TRUE(writer.AddData(zeros.data(), zeros.size()));
    ASSERT_TRUE(writer.Finish(nullptr));

    const uint64_t total = piece * pieces;
    const dynamic_array<ArchiveBlock>& blocks = writer.GetBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].uncompressedSize, 0xFFFFFFFFu);
    // The split falls one byte short of 4 GiB, so the second block holds 64 MiB and 1 byte:
    // 4362076160 - 4294967295 = 67108865.
    EXPECT_EQ(blocks[1].uncompressedSize, total - 0xFFFFFFFFu);
    for (const ArchiveBlock& block : blocks)
    {
        EXPECT_EQ(block.flags, kArchiveBlockStreamed);
        EXPECT_EQ(block.compressedSize, block.uncompressedSize);
    }

    // The block information at the end reads back with both blocks.
    const ArchiveHeader& header = writer.GetHeader();
    EXPECT_EQ(sink.size, header.totalSize);
    // With the information last, the file is the header, the data and then the information. A kept
    // write beginning at exactly this position also shows that the sizes of the large writes added
    // up.
    const uint64_t infoPosition = header.GetHeaderSize() + total;
    ASSERT_EQ(sink.kept.count(infoPosition), 1u);
    const Bytes& info = sink.kept[infoPosition];
    ArchiveBlockInfo readInfo;
    ArchiveDirectory directory(kMemFile);
    bool directoryLoaded = false;
    // The sink has no data to read back, so only the block information is parsed, with the header
    // taken from the writer.
    ASSERT_EQ(ReadArchiveBlockInformation(header, info.data(), info.size(), readInfo, directory, directoryLoaded), kArchiveReadOk);
    ASSERT_EQ(readInfo.blocks.size(), 2u);
    EXPECT_EQ(readInfo.blocks[1].uncompressedSize, total - 0xFFFFFFFFu);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0].size, total);
}

// Places a file across the border between two streamed blocks and looks at the separate writes, to
// see that the first block is filled to its limit before the second begins.
TEST(ArchiveWriterLargeTest, StagedStreamDataCompletesTheFullBlockFirst)
{
    SparseSinkHandler sink;
    test::ScopedMount mount(*GetVirtualFileSystem(), sink);
    test::TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const Bytes fileBytes = Incompressible(1000, 5);
    std::ofstream(folder.Join("source"), std::ios::binary)
        .write(reinterpret_cast<const char*>(fileBytes.data()), static_cast<std::streamsize>(fileBytes.size()));

    const uint64_t piece = 64ull << 20;
    const Bytes zeros(piece, 0);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open("sink:/big", false));
    ASSERT_TRUE(writer.BeginStreamedBlock(kCompressionNone, 0));
    // 100 bytes short of a full block, then a file of 1000 bytes.
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(writer.AddData(zeros.data(), piece));
    // 63 full pieces and one that is 101 bytes short make 4294967195 bytes, which is 100 below the
    // largest block size.
    ASSERT_TRUE(writer.AddData(zeros.data(), piece - 101));
    const uint64_t before = writer.GetUncompressedTotal();
    // The total already holds all the bytes added so far, which makes it the offset at which the
    // file's data will start.
    ASSERT_EQ(before, 0xFFFFFFFFu - 100);
    ASSERT_TRUE(writer.AddFile(folder.Join("source").c_str(), "file", kArchiveNodeNone));
    ASSERT_TRUE(writer.Finish(nullptr));

    const dynamic_array<ArchiveBlock>& blocks = writer.GetBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].uncompressedSize, 0xFFFFFFFFu);
    // 1000 bytes less the 100 that completed the first block.
    EXPECT_EQ(blocks[1].uncompressedSize, 900u);
    // The file's bytes went out as the end of the first block and the whole second one.
    const uint64_t fileStart = writer.GetHeader().GetHeaderSize() + before;
    // The file must go out as two writes, 100 bytes at its start and 900 right behind them. Both
    // are small enough to be kept, so joining them gives back the whole file.
    ASSERT_EQ(sink.kept.count(fileStart), 1u);
    ASSERT_EQ(sink.kept.count(fileStart + 100), 1u);
    Bytes written = sink.kept[fileStart];
    written.insert(written.end(), sink.kept[fileStart + 100].begin(), sink.kept[fileStart + 100].end());
    EXPECT_EQ(written, fileBytes);
    EXPECT_EQ(sink.size, writer.GetHeader().totalSize);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
